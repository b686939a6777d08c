// The sound-register stub.
#include "nes1/sound.h"

#include <algorithm>

#include "nes1/memory.h"
#include "nes1/scanline.h"
#include "sound/sound.h"

namespace nes1 {

void HearSoundWrite(uint16_t addr, uint8_t value, int32_t lineCycle) {
    if (!sound::SoundEnabled) return;
    // An instruction that overran the line's budget still sounds in its line.
    sound::QueueSoundWrite(addr, value,
                           CurrentLine * sound::LinePositions +
                               std::clamp(lineCycle, 0, sound::LinePositions));
}

void WriteSoundRegister(uint16_t addr, uint8_t value, int32_t lineCycle) {
    HearSoundWrite(addr, value, lineCycle);
    const int index = addr - 0x4000;
    IoRegs[index] = value;
    if (index < 0x10 && (index & 3) == 3) {
        const int channel = index >> 2;
        if (IoRegs[channel * 4] & 0x20) IoRegs[0x15] |= static_cast<uint8_t>(1 << channel);
    }
}

} // namespace nes1
