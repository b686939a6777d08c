// Boards that give each bank window a register of its own, told apart by the
// address of the write: mappers 9, 10, 15, 16, 18, 19, 21/22 and 33. A write
// to an address a board does not decode has no effect.
//
// The mirroring bits of mappers 9, 10, 15 and 33 mean 0 = vertical,
// 1 = horizontal, the opposite of the header's bit that SetMirroring takes.
#include <algorithm>
#include <iterator>

#include "mapper/boards.h"
#include "mapper/mapper.h"
#include "nes1/cartridge.h"

namespace mapper {

uint8_t NibbleRegs[5];

namespace {

void SetBoardMirroring(uint8_t bit) { SetMirroring(1 - (bit & 1)); }

} // namespace

// $8000 8 KB bank 0; $A000-$FFFF the last three 8 KB banks.
void Mapper9Init() {
    MapPrg16(0x8000, static_cast<uint8_t>(nes1::PrgBankCount - 2));
    MapPrg16(0xC000, static_cast<uint8_t>(nes1::PrgBankCount - 1));
    MapPrg8(0x8000, 0);
}

void Mapper9Write(uint16_t addr, uint8_t value) {
    switch (addr & 0xF000) {
    case 0xA000: MapPrg8(0x8000, value); break;
    case 0xB000:
    case 0xC000: MapChr4(0x0000, value); break;
    case 0xE000: MapChr4(0x1000, value); break;
    case 0xF000: SetBoardMirroring(value); break;
    }
}

void Mapper10Write(uint16_t addr, uint8_t value) {
    switch (addr & 0xF000) {
    case 0xA000: MapPrg16(0x8000, value); break;
    case 0xC000: MapChr4(0x0000, value); break;
    case 0xE000: MapChr4(0x1000, value); break;
    case 0xF000: SetBoardMirroring(value); break;
    }
}

void Mapper15Init() {
    MapPrg32(0x8000, 0);
    MapChr8(0x0000, 0);
}

void Mapper15Write(uint16_t addr, uint8_t value) {
    const uint8_t bank = value & 0x3F;
    switch (addr) {
    case 0x8000:
        SetBoardMirroring(value >> 6);
        MapPrg16(0x8000, bank);
        MapPrg16(0xC000, static_cast<uint8_t>(bank + 1));
        break;
    case 0x8001:
        // Bit 7: the two 8 KB halves of 16 KB bank `bank`, swapped.
        if (value & 0x80) {
            MapPrg8(0xC000, static_cast<uint8_t>(bank * 2 + 1));
            MapPrg8(0xE000, static_cast<uint8_t>(bank * 2));
        } else {
            MapPrg16(0xC000, value);
        }
        break;
    case 0x8002: MapPrg8(0x8000, value); break;
    case 0x8003: SetBoardMirroring(value >> 6); break;
    }
}

// Registers 0-7: 1 KB pattern banks; 8: the 16 KB bank at $8000.
void Mapper16Write(uint16_t addr, uint8_t value) {
    const int reg = addr & 0x0F;
    if (reg < 8)
        MapChr1(static_cast<uint16_t>(reg * 0x400), value);
    else if (reg == 8)
        MapPrg16(0x8000, value);
}

void Mapper18Init() { std::fill(std::begin(NibbleRegs), std::end(NibbleRegs), 0); }

void Mapper18Write(uint16_t addr, uint8_t value) {
    struct Decode {
        uint16_t Addr;
        bool Chr;
        uint16_t Window;
    };
    // R0-R4 in pairs of addresses: low nibble, then high nibble.
    static constexpr Decode Regs[5] = {{0x8000, false, 0x8000},
                                       {0x8002, false, 0xA000},
                                       {0x9000, false, 0xC000},
                                       {0xA000, true, 0x0000},
                                       {0xA002, true, 0x0400}};
    for (int r = 0; r < 5; ++r) {
        const Decode& reg = Regs[r];
        if ((addr & ~1) != reg.Addr) continue;
        uint8_t& nibbles = NibbleRegs[r];
        if (addr & 1)
            nibbles = static_cast<uint8_t>((nibbles & 0x0F) | ((value & 0x0F) << 4));
        else
            nibbles = static_cast<uint8_t>((nibbles & 0xF0) | (value & 0x0F));
        if (reg.Chr)
            MapChr1(reg.Window, nibbles);
        else
            MapPrg8(reg.Window, nibbles);
        return;
    }
}

// $8000-$BFFF in steps of $800: 1 KB pattern banks for $0000-$1C00. The
// name-table registers at $C000-$DFFF have nothing to switch here.
void Mapper19Write(uint16_t addr, uint8_t value) {
    const uint16_t range = addr & 0xF800;
    if (range < 0xC000)
        MapChr1(static_cast<uint16_t>(((range - 0x8000) >> 11) * 0x400), value);
    else if (range == 0xE000)
        MapPrg8(0x8000, value);
    else if (range == 0xE800)
        MapPrg8(0xA000, value);
    else if (range == 0xF000)
        MapPrg8(0xC000, value);
}

// Pattern bank numbers are the value shifted right by one.
void Mapper21Write(uint16_t addr, uint8_t value) {
    const uint8_t chr = value >> 1;
    switch (addr) {
    case 0x8000: MapPrg8(0x8000, value); break;
    case 0x9000:
    case 0xA000: MapPrg8(0xA000, value); break;
    case 0xB000: MapChr1(0x0000, chr); break;
    case 0xB001: MapChr1(0x0400, chr); break;
    case 0xC000: MapChr1(0x0800, chr); break;
    case 0xC001: MapChr1(0x0C00, chr); break;
    case 0xD000: MapChr1(0x1000, chr); break;
    case 0xD001: MapChr1(0x1400, chr); break;
    case 0xE000: MapChr1(0x1800, chr); break;
    case 0xE001: MapChr1(0x1C00, chr); break;
    }
}

void Mapper33Write(uint16_t addr, uint8_t value) {
    const uint8_t twice = static_cast<uint8_t>(2 * value);
    switch (addr) {
    case 0x8000:
        MapPrg8(0x8000, value & 0x1F);
        SetBoardMirroring(value >> 6);
        break;
    case 0x8001: MapPrg8(0xA000, value & 0x1F); break;
    case 0x8002:
        MapChr1(0x0000, twice);
        MapChr1(0x0400, static_cast<uint8_t>(twice + 1));
        break;
    case 0x8003:
        MapChr1(0x0800, twice);
        MapChr1(0x0C00, static_cast<uint8_t>(twice + 1));
        break;
    case 0xA000:
    case 0xA001:
    case 0xA002:
    case 0xA003: MapChr1(static_cast<uint16_t>(0x1000 + (addr - 0xA000) * 0x400), value); break;
    // Unlike $8000, $E000 takes the bit in the header's sense.
    case 0xE000: SetMirroring(value & 1); break;
    }
}

} // namespace mapper
