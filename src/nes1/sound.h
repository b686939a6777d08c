// The sound registers $4000-$4013 and $4015: stored bytes, no audio.
#pragma once

#include <cstdint>

namespace nes1 {

// Stores the byte; a length-register write ($4003, $4007, $400B, $400F)
// sets its channel's status bit when the channel's first register has bit 5.
void WriteSoundRegister(uint16_t addr, uint8_t value);

} // namespace nes1
