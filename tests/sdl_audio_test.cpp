// The SDL sound output: the queue's rate control over a simulated long run
// with the device's clock off the pacer's, and under SDL's dummy audio
// driver (no sound card needed) silence on demand, the bound on the delay,
// and a missing device reported once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl_audio.h"

namespace {

using namespace platform::sdl;

// Queue levels in samples: 10 ms and 30 ms are the marks.
TEST(SdlAudio, RateControlStaysWithinHalfAPercent) {
    const struct {
        int Queued;
        double Ratio;
    } cases[] = {
        {0, 1.005},     {480, 1.005},  {720, 1.0025}, {960, 1.0},
        {1200, 0.9975}, {1440, 0.995}, {5000, 0.995},
    };
    for (const auto& c : cases) {
        double carry = 0;
        long total = 0;
        for (int frame = 0; frame < 1000; ++frame)
            total += AudioFrameCount(799, c.Queued, carry);
        EXPECT_NEAR(total, 799000 * c.Ratio, 1.0) << "queued " << c.Queued;
    }
}

// An empty queue is filled with silence up to 20 ms first; a queue past
// the limit (36 ms) drops the frame.
TEST(SdlAudio, PlanFillsAnEmptyQueueAndDropsPastTheLimit) {
    const struct {
        int Queued;
        AudioPlan Plan;
    } cases[] = {
        {0, {960, 799}},  {1, {0, 802}},  {960, {0, 799}},  {1440, {0, 795}},
        {1728, {0, 795}}, {1729, {0, 0}}, {100000, {0, 0}},
    };
    for (const auto& c : cases) {
        double carry = 0;
        const AudioPlan plan = PlanAudioFrame(799, c.Queued, carry);
        EXPECT_EQ(plan.Silence, c.Plan.Silence) << "queued " << c.Queued;
        EXPECT_EQ(plan.Samples, c.Plan.Samples) << "queued " << c.Queued;
    }
}

// Ten minutes of frames from the pacer (60.0988 a second, each up to 3 ms
// late) into a device that takes 256 samples at a time at 48 kHz of its own
// clock, which runs fast or slow against the pacer's. Within the control's
// 0.5 % the queue never runs dry, never drops a frame, and its level, a
// minute at a time, stays between the marks without creeping.
struct LongRun {
    double Drift; // the device's clock against the pacer's
    const char* Name;
};

class RateControl : public ::testing::TestWithParam<LongRun> {};

TEST_P(RateControl, TenMinutesNeitherRunDryNorGrow) {
    const double framePeriod = 1 / 60.0988;
    const double chunkPeriod = 256 / (48000 * (1 + GetParam().Drift));
    const int frames = 10 * 60 * 60;
    double carry = 0, made = 0, nextChunk = 0;
    long queued = 0, dry = 0, dropped = 0, filled = 0;
    uint32_t noise = 12345;
    std::vector<double> minuteLevel(10, 0);
    for (int frame = 0; frame < frames; ++frame) {
        noise = noise * 1664525 + 1013904223;
        const double at = frame * framePeriod + (noise >> 8) % 3000 * 1e-6;
        for (; nextChunk <= at; nextChunk += chunkPeriod) {
            if (queued < 256 && frame > 0) ++dry;
            queued = std::max(0L, queued - 256);
        }
        // The sound unit's 798 or 799 samples.
        const int count = static_cast<int>(made + 48000 * framePeriod) - static_cast<int>(made);
        made += 48000 * framePeriod;
        const AudioPlan plan = PlanAudioFrame(count, static_cast<int>(queued), carry);
        EXPECT_LE(std::abs(plan.Samples - count), count * 0.005 + 1) << frame;
        if (plan.Samples == 0) ++dropped;
        if (plan.Silence && frame > 0) ++filled;
        minuteLevel[frame / 3600] += queued / 3600.0;
        queued += plan.Silence + plan.Samples;
    }
    EXPECT_EQ(dry, 0);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(filled, 0);
    for (int minute = 1; minute < 10; ++minute) {
        EXPECT_GE(minuteLevel[minute], AudioLowMark) << "minute " << minute;
        EXPECT_LE(minuteLevel[minute], AudioHighMark) << "minute " << minute;
        EXPECT_NEAR(minuteLevel[minute], minuteLevel[9], 48) << "minute " << minute;
    }
    std::cout << GetParam().Name << ": queue " << minuteLevel[9] / 48 << " ms in the last minute\n";
}

INSTANTIATE_TEST_SUITE_P(SdlAudio, RateControl,
                         ::testing::Values(LongRun{0, "Same"}, LongRun{0.004, "DeviceFast"},
                                           LongRun{-0.004, "DeviceSlow"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SdlAudio, NoDeviceRunsSilentAndSaysSoOnce) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenAudio());
    EXPECT_FALSE(OpenAudio());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("no sound"), err.rfind("no sound")) << err;
    EXPECT_NE(err.find("no sound"), std::string::npos) << err;
    const std::vector<int16_t> frame(799, 1000);
    QueueAudio(frame.data(), int(frame.size()));
    EXPECT_EQ(QueuedAudioSamples(), 0);
    SetAudioSilent(true);
}

class DummyDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(OpenAudio());
    }
    void TearDown() override { CloseAudio(); }
    std::vector<int16_t> Frame = std::vector<int16_t>(799, 1000);
};

// The device opens silent (the program starts at its menu).
TEST_F(DummyDevice, OpensSilentQueuesFramesAndSilenceEmptiesTheQueue) {
    QueueAudio(Frame.data(), int(Frame.size()));
    EXPECT_EQ(QueuedAudioSamples(), 0);
    SetAudioSilent(false);
    QueueAudio(Frame.data(), int(Frame.size()));
    EXPECT_GT(QueuedAudioSamples(), 960 - 2 * AudioDeviceBuffer);
    EXPECT_LE(QueuedAudioSamples(), 960 + 799); // 20 ms of silence, then the frame
    SetAudioSilent(true);
    EXPECT_EQ(QueuedAudioSamples(), 0);
    QueueAudio(Frame.data(), int(Frame.size()));
    EXPECT_EQ(QueuedAudioSamples(), 0);
    SetAudioSilent(false);
    QueueAudio(Frame.data(), int(Frame.size()));
    EXPECT_GT(QueuedAudioSamples(), 0);
}

// Frames coming faster than they play (a program catching up) never queue
// more than the limit and a frame: with the device's buffer and the wait for
// the frame's end, under 60 ms.
TEST_F(DummyDevice, TheDelayStaysBounded) {
    SetAudioSilent(false);
    for (int i = 0; i < 50; ++i) {
        QueueAudio(Frame.data(), int(Frame.size()));
        EXPECT_LE(QueuedAudioSamples(), AudioLimit + 804) << i;
    }
    EXPECT_LE(AudioLimit + AudioDeviceBuffer + 48000 / 60, 60 * 48); // 60 ms
}

} // namespace
