// A machine for CPU tests: 32 KB of test ROM at $8000-$FFFF (all NOP, reset
// vector $8000, NMI $9000, IRQ/BRK $A000), work RAM in window 0 as insertion
// sets it, a mapper write handler that records, and no frame rendering.
// Step() runs single instructions through the real RunCpu and DoScanline.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "c6502/cpu.h"
#include "nes1/memory.h"
#include "nes1/ppu.h"
#include "nes1/scanline.h"
#include "platform/headless.h"

namespace cputest {

using c6502::Cpu;
using c6502::TCpu6502;

struct MapperWriteRecord {
    uint16_t Addr;
    uint8_t Value;
    bool operator==(const MapperWriteRecord&) const = default;
};

inline std::vector<MapperWriteRecord> MapperWrites;
inline void RecordMapperWrite(uint16_t addr, uint8_t value) {
    MapperWrites.push_back({addr, value});
}

// The registers before each instruction, as the trace sink sees them.
inline std::vector<TCpu6502> Trace;
inline void RecordTrace(const TCpu6502& cpu) { Trace.push_back(cpu); }

struct Regs {
    uint8_t A, X, Y, P, S;
};

// A RAM or ROM byte at a CPU address.
struct Byte {
    uint16_t Addr;
    uint8_t Value;
};

inline Regs RegsOf(const TCpu6502& cpu) { return {cpu.A, cpu.X, cpu.Y, cpu.P, cpu.S}; }

inline void ExpectRegs(const Regs& got, const Regs& want) {
    EXPECT_EQ(got.A, want.A) << "A";
    EXPECT_EQ(got.X, want.X) << "X";
    EXPECT_EQ(got.Y, want.Y) << "Y";
    EXPECT_EQ(got.P, want.P) << "P";
    EXPECT_EQ(got.S, want.S) << "S";
}

class CpuTest : public ::testing::Test {
  protected:
    static inline uint8_t Rom[0x8000];

    void SetUp() override {
        for (int i = 0; i < nes1::PageCount; ++i)
            SavedPages[i] = nes1::CpuPages[i];
        SavedMapperWrite = nes1::MapperWrite;
        Fresh();
    }

    void TearDown() override {
        c6502::SetTraceSink(nullptr);
        platform::headless::SetMessageHandler(nullptr);
        for (int i = 0; i < nes1::PageCount; ++i)
            nes1::CpuPages[i] = SavedPages[i];
        nes1::MapperWrite = SavedMapperWrite;
        nes1::Running = 0;
        nes1::CurrentLine = 0;
        nes1::DefaultLineResult = 0;
        nes1::FrameSkipCount = 0;
        nes1::Sprite0Line = 0;
        nes1::PpuCtrl = nes1::PpuMask = nes1::PpuStatus = nes1::OamAddr = 0;
        nes1::VramAddr = 0;
        nes1::VramReadSkip = 1;
        std::memset(nes1::CpuRam, 0, sizeof nes1::CpuRam);
        Cpu = {};
    }

    // Back to the state every test starts from; for loops over cases.
    void Fresh() {
        std::memset(Rom, 0xEA, sizeof Rom);
        Poke(0xFFFA, {0x00, 0x90, 0x00, 0x80, 0x00, 0xA0});
        std::memset(nes1::CpuRam, 0, sizeof nes1::CpuRam);
        nes1::CpuPages[0] = nes1::CpuRam;
        for (int i = 0; i < 4; ++i)
            nes1::CpuPages[4 + i] = Rom + i * 0x2000;
        nes1::MapperWrite = RecordMapperWrite;
        MapperWrites.clear();
        Trace.clear();
        c6502::SetTraceSink(nullptr);
        nes1::Running = 0;
        nes1::DefaultLineResult = 0;
        nes1::FrameSkipCount = 2; // the next line 238 draws nothing
        nes1::ScrollChanged = 0;
        nes1::PpuCtrl = nes1::PpuMask = 0;
        Cpu = {};
        Cpu.CyclesPerLine = 115;
        Cpu.Cycles = 115;
        Cpu.PC = 0x8000;
        Cpu.S = 0xFF;
        Cpu.P = 0x22;
    }

    // Bytes from a CPU address on: ROM for $8000-$FFFF, else the CpuRam entry
    // of that very index, which is what both a fetch and (below $0800) a data
    // access see.
    static void Poke(uint16_t addr, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            if (addr >= 0x8000)
                Rom[addr - 0x8000] = b;
            else
                nes1::CpuRam[addr] = b;
            ++addr;
        }
    }

    static void SetRegs(const Regs& r) {
        Cpu.A = r.A;
        Cpu.X = r.X;
        Cpu.Y = r.Y;
        Cpu.P = r.P;
        Cpu.S = r.S;
    }

    // Runs `count` instructions, each as one RunCpu call that the scanline
    // boundary after it ends (line 240 with Running clear).
    static void Step(int count = 1) {
        for (int i = 0; i < count; ++i) {
            Cpu.Cycles = 1;
            nes1::CurrentLine = 239;
            nes1::Running = 0;
            c6502::RunCpu(Cpu);
        }
    }

    // Runs with the trace sink recording, until the line boundary that
    // `cycles` of budget reach (line 240 with Running clear).
    static void RunTraced(int cycles) {
        Trace.clear();
        c6502::SetTraceSink(RecordTrace);
        Cpu.Cycles = cycles;
        nes1::CurrentLine = 239;
        nes1::Running = 0;
        c6502::RunCpu(Cpu);
        c6502::SetTraceSink(nullptr);
    }

    // The cycles the instruction at PC takes, from the budget seen before it
    // and before the next one.
    static int CostOfNext() {
        RunTraced(100);
        EXPECT_GE(Trace.size(), 2u);
        return Trace.size() < 2 ? -1 : Trace[0].Cycles - Trace[1].Cycles;
    }

  private:
    const uint8_t* SavedPages[nes1::PageCount] = {};
    void (*SavedMapperWrite)(uint16_t, uint8_t) = nullptr;
};

} // namespace cputest
