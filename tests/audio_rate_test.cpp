// The sound outputs' rate control, with the desktop's marks (10 ms to 30 ms
// at 48 kHz) and the web page's (30 ms to 70 ms): over 1000 frames of 799
// samples the output is the input stretched or shrunk in proportion to the
// level's distance from the middle of the marks, never by more than 0.5 %,
// the fractions carried so that nothing is lost to rounding.
#include <gtest/gtest.h>

#include "platform/audio_rate.h"

namespace {

TEST(AudioRate, StretchesInProportionWithinHalfAPercent) {
    const struct {
        int Low, High, Queued;
        double Ratio;
    } cases[] = {
        {480, 1440, 0, 1.005},      {480, 1440, 480, 1.005},    {480, 1440, 720, 1.0025},
        {480, 1440, 960, 1.0},      {480, 1440, 1200, 0.9975},  {480, 1440, 1440, 0.995},
        {480, 1440, 5000, 0.995},   {1440, 3360, 0, 1.005},     {1440, 3360, 1920, 1.0025},
        {1440, 3360, 2400, 1.0},    {1440, 3360, 2880, 0.9975}, {1440, 3360, 3360, 0.995},
        {1440, 3360, 99999, 0.995},
    };
    for (const auto& c : cases) {
        double carry = 0;
        long total = 0;
        for (int frame = 0; frame < 1000; ++frame) {
            const int n = platform::RateControlledCount(799, c.Queued, c.Low, c.High, carry);
            EXPECT_TRUE(n >= 795 && n <= 803) << n << " samples";
            total += n;
        }
        EXPECT_NEAR(total, 799000 * c.Ratio, 1.0)
            << "marks " << c.Low << "-" << c.High << ", queued " << c.Queued;
    }
}

} // namespace
