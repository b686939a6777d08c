// Any bytes as work RAM and program ROM, run for a bounded number of lines.
//
// Input layout (missing bytes read 0):
//   0          board: one of the 21 supported mapper numbers
//   1          first line: the run starts after this line (mod 240) and
//              stops at line 240 of the first or second frame
//   2          bit 0 mirroring, bit 1 8 KB of character ROM (else CHR RAM),
//              bit 2 run into the second frame
//   3..2050    work RAM $0000-$07FF
//   2051..     program ROM, two 16 KB banks (vectors at its end; zeros give
//              vector $0000, so a short input runs its work RAM)
#include <algorithm>
#include <cstring>

#include "fuzz_machine.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "nes1/ppu.h"

namespace {

constexpr uint8_t Boards[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                              11, 15, 16, 17, 18, 19, 21, 22, 33, 34};
constexpr size_t HeaderSize = 3;
constexpr size_t RamSize = 0x800;
constexpr size_t PrgSize = 2 * nes1::PrgBankSize;

uint8_t At(const uint8_t* data, size_t size, size_t i) { return i < size ? data[i] : 0; }

// Copies the part of the input at [offset, offset + length) into `to`.
void CopyPart(const uint8_t* data, size_t size, size_t offset, size_t length, uint8_t* to) {
    if (offset < size) std::memcpy(to, data + offset, std::min(length, size - offset));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::InWorkFolder inFolder;
    fuzz::ResetState();
    const uint8_t flags = At(data, size, 2);

    // A loaded cartridge, as LoadInesImage leaves one.
    nes1::ImageName = "cpu.nes";
    nes1::PrgBankCount = 2;
    nes1::ChrBankCount = (flags & 2) ? 1 : 0;
    nes1::RomFlags = flags & 1;
    nes1::MapperNumber = Boards[At(data, size, 0) % sizeof Boards];
    nes1::Mirroring = flags & 1;
    nes1::MirrorMask = 1024 << nes1::Mirroring;
    nes1::PrgRom.assign(PrgSize + 1, 0);
    nes1::ChrRom.assign(static_cast<size_t>(nes1::ChrBankCount) * nes1::ChrBankSize + 1, 0);
    CopyPart(data, size, HeaderSize + RamSize, PrgSize, nes1::PrgRom.data());
    if (!nes1::InsertCartridge()) fuzz::Fail("a supported board was refused");

    CopyPart(data, size, HeaderSize, RamSize, nes1::CpuRam);
    fuzz::RunFrames((flags & 4) ? 2 : 1, nullptr, At(data, size, 1) % 240);

    nes1::PowerOff();
    return 0;
}
