// The SDL sound output under SDL's dummy audio driver (no sound card
// needed): the queue's rate control, silence on demand, the bound on the
// delay, and a missing device reported once.
#include <gtest/gtest.h>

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

TEST_F(DummyDevice, FramesAreQueuedAndSilenceEmptiesTheQueue) {
    QueueAudio(Frame.data(), int(Frame.size()));
    EXPECT_GT(QueuedAudioSamples(), 0);
    EXPECT_LE(QueuedAudioSamples(), 804); // an empty queue asks for 0.5 % more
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
    for (int i = 0; i < 50; ++i) {
        QueueAudio(Frame.data(), int(Frame.size()));
        EXPECT_LE(QueuedAudioSamples(), AudioLimit + 804) << i;
    }
    EXPECT_LE(AudioLimit + AudioDeviceBuffer + 48000 / 60, 60 * 48); // 60 ms
}

} // namespace
