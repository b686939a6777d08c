// Boards with one write-only register answering to all of $8000-$FFFF: the
// address of a write is ignored. Mappers 0, 5 and 6 have no register.
#include "mapper/boards.h"
#include "mapper/mapper.h"

namespace mapper {

// UNROM: 16 KB bank at $8000; $C000 keeps the last bank.
void Mapper2Write(uint16_t, uint8_t value) { MapPrg16(0x8000, value); }

// CNROM: 8 KB pattern bank, masked by the bank count.
void Mapper3Write(uint16_t, uint8_t value) {
    MapChr8(0x0000, static_cast<uint8_t>(value & ChrBankMask));
}

void Mapper7Init() { MapPrg32(0x8000, 0); }
void Mapper7Write(uint16_t, uint8_t value) { MapPrg32(0x8000, value & 0x0F); }

// 16 KB bank 1, not the last one, stays at $C000.
void Mapper8Init() {
    MapPrg16(0x8000, 0);
    MapPrg16(0xC000, 1);
}
void Mapper8Write(uint16_t, uint8_t value) {
    MapPrg16(0x8000, value >> 3);
    MapChr8(0x0000, value & 7);
}

void Mapper11Write(uint16_t, uint8_t value) {
    MapPrg32(0x8000, value & 0x0F);
    MapChr8(0x0000, value >> 4);
}

// BNROM: 32 KB bank from the whole byte; the common mapping until the first write.
void Mapper34Write(uint16_t, uint8_t value) { MapPrg32(0x8000, value); }

} // namespace mapper
