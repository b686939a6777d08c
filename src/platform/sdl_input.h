// Keyboard and joystick 0 of the desktop back end.
#pragma once

#include <cstdint>

namespace platform::sdl {

// Samples the keyboard and joystick 0; with `focused` false every key and
// device state reads as released.
void SampleInput(bool focused);

bool SampledKeyDown(int virtualKey);

// Input states of joystick 0 (bit n: state n), the same for both pads.
uint64_t SampledDeviceStates(int pad);

} // namespace platform::sdl
