// Real-time speed of the desktop program: a run is held to the console's
// 60.0988 frames per second on average, whatever the display's refresh
// rate. Called once per emulated frame, at its line 240.
#pragma once

#include <chrono>

namespace mainwin {

using PaceClock = std::chrono::steady_clock;

inline constexpr std::chrono::nanoseconds FramePeriod{16639267}; // 1 s / 60.0988
// A frame later than this behind its due time (a pause, the first frame of a
// run) starts the timing afresh instead of being caught up with.
inline constexpr std::chrono::milliseconds MaxLag{100};

// The time the frame ending at `now` is due: one period after the previous
// frame's due time, or `now` itself when that is more than MaxLag ago.
// While `fast` (fast forward) every frame is due at once, `now`, so the
// first frame after it is due one period after the last fast one: no frames
// are caught up and none are waited for.
PaceClock::time_point NextFrameDue(PaceClock::time_point now, bool fast = false);

// Sleeps until the current frame is due.
void PaceFrame(bool fast);

} // namespace mainwin
