// The rate control's one formula.
#include "platform/audio_rate.h"

#include <algorithm>

namespace platform {

int RateControlledCount(int count, int queued, int low, int high, double& carry) {
    const double middle = (low + high) / 2.0;
    const double half = (high - low) / 2.0;
    const double off = std::clamp((middle - queued) / half, -1.0, 1.0);
    const double exact = count * (1.0 + 0.005 * off) + carry;
    const int whole = static_cast<int>(exact);
    carry = exact - whole;
    return whole;
}

} // namespace platform
