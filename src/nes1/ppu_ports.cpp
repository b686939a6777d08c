// The PPU's CPU-side ports. Name-table mirroring is applied on write: a byte
// written to $2000-$2FFF also lands at its mirror (address XOR MirrorMask).
#include "nes1/memory.h"
#include "nes1/ppu.h"

namespace nes1 {

uint8_t PpuRegs[PpuRegsSize];

uint16_t VramAddr = 0;
uint8_t VramReadSkip = 1;
uint8_t ScrollToggle = 0;
uint8_t ScrollX = 0;
uint8_t ScrollY = 0;
uint8_t ScrollChanged = 0;
uint8_t LatchedScrollX = 0;
uint8_t LatchedScrollY = 0;

int32_t MirrorMask = 0x400;

namespace {
void StepVramAddr() { VramAddr = static_cast<uint16_t>(VramAddr + ((PpuCtrl & 0x04) ? 32 : 1)); }
} // namespace

// The first read after an address write is a dummy read.
uint8_t ReadPpuData() {
    if (VramReadSkip) {
        VramReadSkip = 0;
        return 0xFF;
    }
    VramAddr &= 0x3FFF;
    const uint8_t value = VramAddr < 0x2000 ? PatternByte(VramAddr) : PpuMem[VramAddr];
    StepVramAddr();
    return value;
}

void WriteSpriteData(uint8_t v) {
    SpriteRam[OamAddr] = v;
    OamAddr = static_cast<uint8_t>(OamAddr + 1);
}

// Vertical values above 239 are dropped; the toggle flips regardless.
void WriteScroll(uint8_t v) {
    if (ScrollToggle == 0)
        ScrollX = v;
    else if (v <= 239)
        ScrollY = v;
    ScrollToggle = static_cast<uint8_t>(1 - ScrollToggle);
    ScrollChanged = 1;
}

// No write toggle: each write shifts the address left by a byte.
void WriteVramAddr(uint8_t v) {
    VramAddr = static_cast<uint16_t>((VramAddr << 8) | v);
    VramReadSkip = 1;
}

void WritePpuData(uint8_t v) {
    VramAddr &= 0x3FFF;
    PpuMem[VramAddr] = v;
    if ((VramAddr & 0x3000) == 0x2000) {
        PpuMem[(VramAddr ^ MirrorMask) & 0x2FFF] = v;
    } else if (VramAddr == 0x3F10) {
        // $3F10 sets the colour-0 entry of all eight palette groups.
        for (int entry = 0x3F00; entry < 0x3F20; entry += 4)
            PpuMem[entry] = v;
    }
    StepVramAddr();
    VramReadSkip = 0;
}

// Below $80 the source is work RAM page (v AND 7); from $80 on it is the
// program ROM as currently mapped. OamAddr is neither used nor changed.
void SpriteDma(uint8_t v) {
    if (v < 0x80) {
        const uint8_t* source = CpuRam + (v & 7) * 256;
        for (int i = 0; i < 256; ++i)
            SpriteRam[i] = source[i];
    } else {
        const uint8_t* page = CpuPages[v >> 5];
        const int offset = (v * 256) & 0x1FFF;
        for (int i = 0; i < 256; ++i)
            SpriteRam[i] = page[offset + i];
    }
}

} // namespace nes1
