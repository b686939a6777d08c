// The sound registers $4000-$4013 and $4015: stored bytes, which the CPU
// reads back at $4000-$4013 and which the snapshot keeps. The sound unit
// (sound/sound.h) hears the same writes and $4017 with their time in the
// frame, and answers the reads of $4015.
#pragma once

#include <cstdint>

namespace nes1 {

// Stores the byte; a length-register write ($4003, $4007, $400B, $400F)
// sets its channel's bit of the stored $4015 byte when the channel's first
// register has bit 5. `lineCycle` is the cycles spent in the current line.
void WriteSoundRegister(uint16_t addr, uint8_t value, int32_t lineCycle = 0);

// Passes a write to the sound unit.
void HearSoundWrite(uint16_t addr, uint8_t value, int32_t lineCycle);

// A read of $4015: the sound unit's status at that time.
uint8_t ReadSoundStatus(int32_t lineCycle);

} // namespace nes1
