// Bank-switch primitives, the common initial mapping and mapper selection.
//
// Every primitive stores, per covered page entry, the start of the selected
// bank within its buffer: (bank * size + the entry's offset in the window)
// modulo the buffer's data size, so no access can leave the buffer.
#pragma once

#include <cstdint>

namespace mapper {

void MapPrg8(uint16_t window, uint8_t bank);
void MapPrg16(uint16_t window, uint8_t bank);
void MapPrg32(uint16_t window, uint8_t bank);
void MapChr1(uint16_t window, uint8_t bank);
void MapChr4(uint16_t window, uint8_t bank);
void MapChr8(uint16_t window, uint8_t bank);
void SetMirroring(int bit);
void MapDefaultBanks();

// Installs the board of `number`; false when unsupported, after a message
// naming the image and the number.
bool SelectMapper(uint32_t number);

void IgnoreWrite(uint16_t addr, uint8_t value);

extern int32_t ChrBankMask;

} // namespace mapper
