// The sound registers $4000-$4013 and $4015: stored bytes, which are all
// the CPU reads back. The sound unit (sound/sound.h), when enabled, hears the
// same writes and $4017 with their time in the frame.
#pragma once

#include <cstdint>

namespace nes1 {

// Stores the byte; a length-register write ($4003, $4007, $400B, $400F)
// sets its channel's status bit when the channel's first register has bit 5.
// `lineCycle` is the cycles spent in the current line.
void WriteSoundRegister(uint16_t addr, uint8_t value, int32_t lineCycle = 0);

// Passes a write to the sound unit when it is enabled.
void HearSoundWrite(uint16_t addr, uint8_t value, int32_t lineCycle);

} // namespace nes1
