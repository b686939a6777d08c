// The SDL sound output: the queue's rate control over a simulated long run
// with the device's clock off the pacer's, and under SDL's dummy audio
// driver (no sound card needed) silence on demand, the bound on the delay,
// and a missing device reported once. Under SDL's disk driver, which writes
// what the device plays to a file, the desktop's sound ramps where it stops
// and starts.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/desktop_sound.h"
#include "nes1/memory.h"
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

// The disk driver plays at the device's pace into a file.
class DiskDevice : public ::testing::Test {
  protected:
    // A new file, and a game running.
    void Open() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", Path.c_str(), 1);
        mainwin::StartSound(true);
        ASSERT_TRUE(AudioOpen());
        nes1::Running = 1;
        mainwin::FollowRun();
    }
    void TearDown() override {
        CloseAudio();
        nes1::Running = 0;
        std::filesystem::remove(Path);
    }

    // Samples the device has played: at least what the file holds.
    size_t Played() const {
        std::error_code ignored;
        const auto size = std::filesystem::file_size(Path, ignored);
        return ignored ? 0 : size / sizeof(int16_t);
    }

    // Until `samples` more have been played, calls `idle`, and with `feed`
    // keeps the queue filled with frames of Level, as a running game does.
    void PlayOn(
        size_t samples, bool feed, void (*idle)() = [] {}) {
        const size_t until = Played() + samples;
        for (int ms = 0; Played() < until; ++ms) {
            ASSERT_LT(ms, 10000) << "the device played nothing for 10 s";
            idle();
            if (feed && QueuedAudioSamples() < AudioHighMark)
                QueueAudio(Frame.data(), int(Frame.size()));
            SDL_Delay(1);
        }
    }

    std::vector<int16_t> Output() const {
        std::ifstream in(Path, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
        std::copy_n(bytes.data(), samples.size() * sizeof(int16_t),
                    reinterpret_cast<char*>(samples.data()));
        return samples;
    }

    static constexpr int16_t Level = 12000;
    const std::string Path =
        ::testing::TempDir() + "vobix-disk-audio-" + std::to_string(getpid()) + ".raw";
    std::vector<int16_t> Frame = std::vector<int16_t>(799, Level);
};

// Where the desktop's sound stops and starts again, the output goes from
// the level it held to 0 and back in straight ramps of 3 ms (between 2 and
// 5 ms), never in a jump. A steady level is played around each place, so
// that every sample of a ramp lies on the line between 0 and Level.
TEST_F(DiskDevice, StopsAndStartsRampInsteadOfJumping) {
    const struct {
        const char* Place;
        void (*Stop)();
        void (*Idle)(); // what the program does while it is stopped
        bool Fed;       // frames go on coming meanwhile
        void (*Start)();
    } places[] = {
        {"the queue runs dry", [] {}, [] {}, false, [] {}},
        {"Esc, the menu, F1",
         [] {
             nes1::Running = 0;
             mainwin::FollowRun();
         },
         mainwin::SilenceSound, false,
         [] {
             nes1::Running = 1;
             mainwin::FollowRun();
         }},
        {"Tab held and let go", [] { mainwin::MuteSound(true); },
         [] {
             mainwin::MuteSound(true);
             mainwin::FollowRun();
         },
         true,
         [] {
             mainwin::MuteSound(false);
             mainwin::FollowRun();
         }},
        {"F7 at line 240",
         [] {
             mainwin::SilenceSound();
             mainwin::FollowRun();
         },
         [] {}, true, [] {}},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.Place);
        ASSERT_NO_FATAL_FAILURE(Open());
        PlayOn(4800, true);
        p.Stop();
        PlayOn(4800, p.Fed, p.Idle);
        p.Start();
        PlayOn(4800, true);
        nes1::Running = 0;
        mainwin::FollowRun();
        PlayOn(4800, false, mainwin::SilenceSound);
        CloseAudio();

        const std::vector<int16_t> out = Output();
        ASSERT_GT(out.size(), 4u * 4800);
        int steepest = 0;
        for (size_t i = 1; i < out.size(); ++i)
            steepest = std::max(steepest, std::abs(out[i] - out[i - 1]));
        EXPECT_LE(steepest, Level / AudioRamp + 2);
        // Each run of samples between 0 and Level is a ramp: up at the
        // start and the resumption, down at the stop and the end.
        std::vector<std::string> ramps;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == 0 || out[i] == Level) continue;
            const size_t first = i;
            while (i < out.size() && out[i] != 0 && out[i] != Level)
                ++i;
            ASSERT_LT(i, out.size()) << "the output ends in a ramp";
            const bool up = out[i] == Level;
            const int length = int(i - first) + 1;
            ramps.push_back(up ? "up" : "down");
            EXPECT_GE(length, 2 * 48) << ramps.size() << ": ramp " << ramps.back();
            EXPECT_LE(length, 5 * 48) << ramps.size() << ": ramp " << ramps.back();
            for (size_t k = first; k < i; ++k) {
                const double t = double(k - first + 1) / length;
                EXPECT_NEAR(out[k], Level * (up ? t : 1 - t), 2)
                    << "sample " << k - first << " of ramp " << ramps.size();
            }
        }
        ASSERT_GE(ramps.size(), 4u);
        EXPECT_EQ(ramps.front(), "up");
        EXPECT_EQ(ramps.back(), "down");
    }
}

} // namespace
