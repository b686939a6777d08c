// The sound-register stub, and the sound unit's place in the frame.
#include "nes1/sound.h"

#include <algorithm>

#include "nes1/memory.h"
#include "nes1/scanline.h"
#include "sound/sound.h"

namespace nes1 {

namespace {

// An instruction that overran the line's budget still counts in its line.
int32_t FramePosition(int32_t lineCycle) {
    return CurrentLine * sound::LinePositions + std::clamp(lineCycle, 0, sound::LinePositions);
}

} // namespace

void HearSoundWrite(uint16_t addr, uint8_t value, int32_t lineCycle) {
    sound::QueueSoundWrite(addr, value, FramePosition(lineCycle));
}

uint8_t ReadSoundStatus(int32_t lineCycle) {
    return sound::ReadSoundStatus(FramePosition(lineCycle));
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
