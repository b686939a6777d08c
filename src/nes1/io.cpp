// The I/O regions $2000-$5FFF: exact-address decode to the PPU ports, the
// sound registers, sprite DMA and the pads. Nothing is mirrored.
#include "nes1/memory.h"
#include "nes1/pads.h"
#include "nes1/ppu.h"
#include "nes1/scanline.h"
#include "nes1/sound.h"

namespace nes1 {

// $2007 and the pads move on with each read; the sound status counts its
// own reads that change anything (sound::StatusRuns).
uint8_t IoRead(uint16_t addr, int32_t lineCycle) {
    switch (addr) {
    case 0x2007: ++BusChanges; return ReadPpuData();
    case 0x4015: return ReadSoundStatus(lineCycle);
    case 0x4016: ++BusChanges; return ReadPad1();
    case 0x4017: ++BusChanges; return ReadPad2();
    default: return 0xFF;
    }
}

void IoWrite(uint16_t addr, uint8_t value, int32_t lineCycle) {
    switch (addr) {
    case 0x2000:
        // Name table, pattern tables and sprite size.
        if ((PpuCtrl ^ value) & 0x3B) BeforeRenderStateChange();
        PpuCtrl = value;
        break;
    case 0x2001:
        // Background and sprites shown.
        if ((PpuMask ^ value) & 0x18) BeforeRenderStateChange();
        PpuMask = value;
        break;
    case 0x2003: OamAddr = value; break;
    case 0x2004: WriteSpriteData(value); break;
    case 0x2005: WriteScroll(value); break;
    case 0x2006: WriteVramAddr(value); break;
    case 0x2007: WritePpuData(value); break;
    case 0x4014: SpriteDma(value); break;
    case 0x4016: WriteStrobe(value); break;
    case 0x4017:
        IoRegs[0x17] = value;
        HearSoundWrite(addr, value, lineCycle);
        break;
    default:
        if (addr >= 0x4000 && addr <= 0x4015) WriteSoundRegister(addr, value, lineCycle);
        break;
    }
}

} // namespace nes1
