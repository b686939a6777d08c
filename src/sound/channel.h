// Helpers the channel files share: timers, envelopes, the next event.
#pragma once

#include <cstdint>

#include "sound/sound.h"

namespace sound {

// No event of this channel in sight: its output cannot change until a write
// or a sequencer clock.
inline constexpr int32_t NoEvent = INT32_MAX;

// Runs a timer that nothing listens to for `cycles`, keeping its phase.
inline void WrapTimer(int32_t& timer, int32_t cycles, int32_t period) {
    timer -= cycles;
    if (timer <= 0) timer += ((-timer) / period + 1) * period;
}

// Runs a channel's timer for `cycles`, which reach at most its next event:
// true when it expires there and is reloaded, the moment the channel steps.
// A timer of a channel that does not run keeps its phase and never expires.
inline bool TimerExpires(int32_t& timer, int32_t cycles, int32_t period, bool runs) {
    if (!runs) {
        WrapTimer(timer, cycles, period);
        return false;
    }
    timer -= cycles;
    if (timer > 0) return false;
    timer += period;
    return true;
}

inline uint8_t EnvelopeLevel(const TEnvelope& e) { return e.Constant ? e.Volume : e.Decay; }

// Cycles to the channel's next output step, or NoEvent.
int32_t PulseEvent(const TPulse& p);
int32_t TriangleEvent(const TTriangle& t);
int32_t NoiseEvent(const TNoise& n);
int32_t DmcEvent(const TDmc& d);
// Cycles to the DMC's next sample byte read, or NoEvent when none is left.
int32_t DmcByteEvent(const TDmc& d);

void ClockLinearCounter(TTriangle& t);
// The DMC's sample starts again from its first byte.
void StartSample(TDmc& d);

} // namespace sound
