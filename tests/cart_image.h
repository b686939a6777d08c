// Synthetic iNES images and a fixture that loads them, for the cartridge
// and mapper tests.
//
// Every byte of an image's ROM says where it came from: byte o of the
// program ROM is (o / 8192 + o) mod 256, so the first byte of each 8 KB bank
// is the bank's number and the following bytes count up from it; the
// character ROM does the same per 1 KB bank. PrgBankAt and ChrBankAt read
// back which bank a window shows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace carttest {

uint8_t PrgPattern(size_t offset);
uint8_t ChrPattern(size_t offset);
uint8_t TrainerPattern(size_t offset);

struct ImageLayout {
    int Prg = 2;       // 16 KB banks
    int Chr = 1;       // 8 KB banks
    int Mapper = 0;    // written to bytes 6 and 7
    uint8_t Flags = 0; // low nibble of byte 6: mirroring, battery, trainer, four-screen
    uint8_t Byte8 = 0;
};

inline constexpr uint8_t MirrorBit = 0x01;
inline constexpr uint8_t BatteryBit = 0x02;
inline constexpr uint8_t TrainerBit = 0x04;

// Header, trainer (with TrainerBit), program ROM and character ROM.
std::vector<uint8_t> MakeImage(const ImageLayout& layout);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);
bool Exists(const std::string& path);
// File names in the current directory.
std::vector<std::string> DirectoryEntries();

// The 8 KB bank that CPU window $8000/$A000/$C000/$E000 shows (reads and
// fetches agree, every sampled byte fits), or -1.
int PrgBankAt(uint16_t window);
// The 1 KB bank of character ROM that a pattern window shows, or -1.
int ChrBankAt(uint16_t window);
std::array<int, 4> PrgLayout();
std::array<int, 8> ChrLayout();
// True when every pattern page shows CHR RAM (PpuMem at its own address).
bool PatternsOnChrRam();

// Layout shorthands: 16 KB banks at $8000 and $C000; 32 KB bank; 8 KB and
// 4 KB pattern banks.
std::array<int, 4> Prg16(int low, int high);
std::array<int, 4> Prg32(int bank);
std::array<int, 8> Chr8(int bank);
std::array<int, 8> Chr4(int low, int high);

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
// Writes through the CPU bus.
void Apply(const Writes& writes);

// Runs each test in a fresh temporary directory (battery files are relative
// to it) with an empty slot, the header fields and board registers as at
// program start, and message boxes captured quietly.
class CartridgeTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the image as `name` and loads it (after a power-off).
    bool Load(const ImageLayout& layout, const std::string& name = "game.nes");
    // Load, then insert; the result is InsertCartridge's.
    bool Insert(const ImageLayout& layout, const std::string& name = "game.nes");

    std::string Dir;

  private:
    std::string StartDir;
};

} // namespace carttest
