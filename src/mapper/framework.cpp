// Placeholder until the mapper framework lands.
#include "mapper/mapper.h"

namespace mapper {
void IgnoreWrite(uint16_t, uint8_t) {}
} // namespace mapper
