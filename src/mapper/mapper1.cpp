// Mapper 1, the serial shift-register board. Five writes carry one data bit
// each (bit 0); the fifth stores the five bits into the register its address
// selects. A write with bit 7 set aborts the transfer.
#include "mapper/boards.h"
#include "mapper/mapper.h"
#include "nes1/cartridge.h"
#include "nes1/ppu.h"

namespace mapper {

uint8_t SerialRegs[4];
uint8_t SerialCount = 0;
uint8_t SerialValue = 0;

namespace {

enum : uint8_t { Control, ChrBank0, ChrBank1, PrgBank };

// Control bits: 2 selects which 16 KB window the PRG register switches,
// 3 the 16 KB mode, 4 the 4 KB pattern mode.
constexpr uint8_t PrgLowWindow = 0x04;
constexpr uint8_t Prg16KMode = 0x08;
constexpr uint8_t Chr4KMode = 0x10;

// Sets the mirroring straight into MirrorMask; Mirroring keeps the header's
// bit. Bit 1 pairs $2000 with $2C00 and $2400 with $2800.
void SetControlMirroring(uint8_t v) {
    if (v & 2)
        nes1::MirrorMask = 0xC00;
    else
        nes1::MirrorMask = (v & 1) == nes1::Mirroring ? 0x800 : 0x400;
}

} // namespace

void Mapper1Init() {
    for (uint8_t& reg : SerialRegs)
        reg = 0;
    SerialCount = 0;
    SerialValue = 0;
}

void Mapper1Write(uint16_t addr, uint8_t value) {
    if (value & 0x80) {
        SerialCount = 0;
        SerialValue = 0;
        SerialRegs[Control] |= PrgLowWindow | Prg16KMode;
        return;
    }
    SerialValue = static_cast<uint8_t>(SerialValue | ((value & 1) << SerialCount));
    if (++SerialCount < 5) return;

    const int reg = (addr >> 13) - 4;
    const uint8_t v = SerialValue;
    SerialRegs[reg] = v;
    SerialCount = 0;
    SerialValue = 0;

    const uint8_t control = SerialRegs[Control];
    switch (reg) {
    case Control: SetControlMirroring(v); break;
    case ChrBank0:
        if (control & Chr4KMode)
            MapChr4(0x0000, v);
        else
            MapChr8(0x0000, v >> 1);
        break;
    case ChrBank1:
        if (control & Chr4KMode) MapChr4(0x1000, v);
        break;
    case PrgBank:
        if (control & Prg16KMode)
            MapPrg16((control & PrgLowWindow) ? 0x8000 : 0xC000, v);
        else
            MapPrg32(0x8000, v >> 1);
        break;
    }
}

} // namespace mapper
