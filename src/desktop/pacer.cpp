// Frame pacing by due times one period apart, so sleeping late on one frame
// is made up on the next and the average rate stays exact.
#include "desktop/pacer.h"

#include <thread>

namespace mainwin {

namespace {
PaceClock::time_point Due;
} // namespace

PaceClock::time_point NextFrameDue(PaceClock::time_point now, bool fast) {
    Due += FramePeriod;
    if (fast || now - Due > MaxLag) Due = now;
    return Due;
}

void PaceFrame(bool fast) { std::this_thread::sleep_until(NextFrameDue(PaceClock::now(), fast)); }

} // namespace mainwin
