// Mapper 4, the command-register board: a command at $8000 names the bank
// window that the next value at $8001 switches. Addresses are decoded
// exactly. $E000-$FFFF always show the last 8 KB bank.
//
// Commands: 0, 1 2 KB pattern banks at $0000, $0800 (value AND $FE, then +1);
// 2-5 1 KB pattern banks at $1000-$1C00; 6 the 8 KB program bank at $8000
// ($C000 with command bit 6); 7 the 8 KB program bank at $A000. Bit 7 swaps
// the pattern halves. Commands 6 and 7 also put the second-to-last 8 KB bank
// in whichever of $8000 and $C000 bit 6 leaves.
//
// The line counter is clocked once on lines 0-239 and on line 243 (the line
// before the picture) while rendering is on. When it reaches 0 while enabled
// it requests an IRQ, held in DefaultLineResult until $E000 acknowledges it,
// so a request refused while the CPU's I flag is set is taken later.
#include "mapper/boards.h"
#include "mapper/mapper.h"
#include "nes1/cartridge.h"
#include "nes1/ppu.h"
#include "nes1/scanline.h"

namespace mapper {

uint8_t BankCommand = 0;
uint8_t IrqLatch = 0;
uint8_t IrqCounter = 0;
uint8_t IrqReload = 0;
uint8_t IrqEnabled = 0;

namespace {

void MapPrgPair(uint16_t window, uint8_t bank) {
    const uint8_t secondToLast = static_cast<uint8_t>(2 * nes1::PrgBankCount - 2);
    const bool swapped = BankCommand & 0x40;
    MapPrg8(window, bank);
    MapPrg8(swapped ? 0x8000 : 0xC000, secondToLast);
}

void WriteBankData(uint8_t v) {
    const uint16_t chrSwap = (BankCommand & 0x80) ? 0x1000 : 0x0000;
    const uint8_t even = v & 0xFE;
    switch (BankCommand & 7) {
    case 0:
    case 1: {
        const uint16_t window = static_cast<uint16_t>(((BankCommand & 7) * 0x800) ^ chrSwap);
        MapChr1(window, even);
        MapChr1(static_cast<uint16_t>(window + 0x400), static_cast<uint8_t>(even + 1));
        break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
        MapChr1(static_cast<uint16_t>((0x1000 + ((BankCommand & 7) - 2) * 0x400) ^ chrSwap), v);
        break;
    case 6: MapPrgPair((BankCommand & 0x40) ? 0xC000 : 0x8000, v); break;
    case 7: MapPrgPair(0xA000, v); break;
    }
}

} // namespace

void Mapper4Init() { BankCommand = IrqLatch = IrqCounter = IrqReload = IrqEnabled = 0; }

void Mapper4Write(uint16_t addr, uint8_t value) {
    switch (addr) {
    case 0x8000: BankCommand = value; break;
    case 0x8001: WriteBankData(value); break;
    // The board's bit means 0 = vertical, 1 = horizontal.
    case 0xA000: SetMirroring(1 - (value & 1)); break;
    case 0xC000: IrqLatch = value; break;
    case 0xC001:
        IrqCounter = 0;
        IrqReload = 1;
        break;
    case 0xE000:
        IrqEnabled = 0;
        nes1::DefaultLineResult = 0;
        break;
    case 0xE001: IrqEnabled = 1; break;
    }
}

void Mapper4Line() {
    const int32_t line = nes1::CurrentLine;
    if ((line > 239 && line != 243) || !(nes1::PpuMask & 0x18)) return;
    if (IrqCounter == 0 || IrqReload) {
        IrqCounter = IrqLatch;
        IrqReload = 0;
    } else {
        --IrqCounter;
    }
    if (IrqCounter == 0 && IrqEnabled) nes1::DefaultLineResult = 1;
}

} // namespace mapper
