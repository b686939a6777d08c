// The rewind history over synthetic 140 KB records shaped like a game's:
// successive frames differ in a few hundred bytes, some frames in much
// more. A step back gives the record before exactly, as far back as the
// history reaches, and stays at its start; the history's length and its
// memory bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "nes1/rewind.h"

namespace {

using namespace nes1;

constexpr size_t RecordSize = 140 * 1024;

uint32_t Hash(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    h ^= h >> 13;
    return h;
}

// The record of frame k, a function of k alone so that any frame's record
// can be made again to compare with. Like a machine's state: most bytes
// never change, 300 change every frame (registers, counters, a few RAM
// bytes), a 4 KB block is rewritten every 50 frames and kept (a new screen
// of name tables), and every 97th frame 64 KB differ from its neighbours.
std::vector<uint8_t> GameRecord(uint32_t k) {
    std::vector<uint8_t> r(RecordSize);
    for (size_t i = 0; i < RecordSize; ++i)
        r[i] = static_cast<uint8_t>(i < 40000 ? Hash(7, static_cast<uint32_t>(i)) : 0);
    for (uint32_t n = 0; n < 300; ++n)
        r[Hash(1, n) % RecordSize] = static_cast<uint8_t>(Hash(k, n));
    for (uint32_t i = 0; i < 4096; ++i)
        r[50000 + i] = static_cast<uint8_t>(Hash(k / 50, i));
    if (k % 97 == 96)
        for (uint32_t i = 0; i < 65536; ++i)
            r[60000 + i] = static_cast<uint8_t>(Hash(k, i));
    return r;
}

// A record of noise: each differs from the others everywhere.
std::vector<uint8_t> NoiseRecord(uint32_t k) {
    std::vector<uint8_t> r(RecordSize);
    for (size_t i = 0; i < RecordSize; ++i)
        r[i] = static_cast<uint8_t>(Hash(k, static_cast<uint32_t>(i)));
    return r;
}

// Pushes frames 0 .. count-1 of `record`.
template <typename MakeRecord> void Push(uint32_t count, MakeRecord record) {
    for (uint32_t k = 0; k < count; ++k)
        PushRewindRecord(record(k));
}

// Steps back from frame `newest` through the whole history and past its
// start: step J gives frame newest - J while the history holds it, then
// the oldest frame, `oldest`, again and again.
template <typename MakeRecord>
void ExpectStepsBack(uint32_t newest, uint32_t oldest, MakeRecord record) {
    std::vector<uint8_t> got(RecordSize);
    for (uint32_t j = 1; j <= newest - oldest + 3; ++j) {
        ASSERT_TRUE(StepRewindBack(got)) << "step " << j;
        const uint32_t want = j <= newest - oldest ? newest - j : oldest;
        ASSERT_TRUE(got == record(want)) << "step " << j << " does not give frame " << want;
        ASSERT_EQ(RewindFrameCount(), want - oldest + 1) << "step " << j;
    }
}

class Rewind : public ::testing::Test {
  protected:
    void TearDown() override { StartRewindHistory(0); }
};

// The default 60 s: 3600 frames at every frame, the oldest dropped as new
// ones come, within 64 MiB.
TEST_F(Rewind, SixtySecondsOfFramesWithin64MiB) {
    StartRewindHistory(60);
    Push(3700, GameRecord);
    EXPECT_EQ(RewindFrameCount(), 3600u);
    const size_t held = RewindBytesHeld();
    std::cout << "60 s of frames: " << held << " bytes\n";
    EXPECT_LT(held, size_t{64} << 20);
    ExpectStepsBack(3699, 100, GameRecord);
}

// A history shorter than its length: back to the first frame pushed.
TEST_F(Rewind, StepsBackToTheFirstFrameAndStaysThere) {
    StartRewindHistory(2);
    Push(50, GameRecord);
    EXPECT_EQ(RewindFrameCount(), 50u);
    ExpectStepsBack(49, 0, GameRecord);

    StartRewindHistory(2); // 120 frames
    Push(300, GameRecord);
    EXPECT_EQ(RewindFrameCount(), 120u);
    ExpectStepsBack(299, 180, GameRecord);
}

// Play goes on from a frame stepped back to: the frames after it are gone.
TEST_F(Rewind, PushAfterStepsBackGoesOnFromThere) {
    StartRewindHistory(60);
    Push(10, GameRecord);
    std::vector<uint8_t> got(RecordSize);
    for (int j = 0; j < 3; ++j)
        ASSERT_TRUE(StepRewindBack(got));
    ASSERT_TRUE(got == GameRecord(6));
    PushRewindRecord(NoiseRecord(1));
    PushRewindRecord(NoiseRecord(2));
    EXPECT_EQ(RewindFrameCount(), 9u);
    ASSERT_TRUE(StepRewindBack(got));
    EXPECT_TRUE(got == NoiseRecord(1));
    ASSERT_TRUE(StepRewindBack(got));
    EXPECT_TRUE(got == GameRecord(6));
    ExpectStepsBack(6, 0, GameRecord);
}

// Start empties the history; 0 seconds keeps nothing; a record of another
// size starts afresh; a step needs a buffer of the records' size.
TEST_F(Rewind, StartLengthZeroAndRecordSizes) {
    std::vector<uint8_t> got(RecordSize, 0xEE);
    StartRewindHistory(60);
    EXPECT_FALSE(StepRewindBack(got));
    Push(5, GameRecord);
    StartRewindHistory(60);
    EXPECT_EQ(RewindFrameCount(), 0u);
    EXPECT_FALSE(StepRewindBack(got));
    EXPECT_TRUE(got == std::vector<uint8_t>(RecordSize, 0xEE)) << "a failed step wrote";

    StartRewindHistory(0);
    Push(5, GameRecord);
    EXPECT_EQ(RewindFrameCount(), 0u);
    EXPECT_FALSE(StepRewindBack(got));
    EXPECT_LT(RewindBytesHeld(), RecordSize) << "no record is kept";

    StartRewindHistory(60);
    Push(5, GameRecord);
    const std::vector<uint8_t> small(1000, 0x42);
    PushRewindRecord(small);
    EXPECT_EQ(RewindFrameCount(), 1u);
    EXPECT_FALSE(StepRewindBack(got)) << "a buffer of another size";
    std::vector<uint8_t> back(small.size());
    ASSERT_TRUE(StepRewindBack(back));
    EXPECT_TRUE(back == small);
}

// Frames that differ everywhere: the differences stay within 1 MiB a
// second, the oldest dropped first, and what is held steps back exactly.
TEST_F(Rewind, FramesThatChangeEverythingKeepTheBound) {
    StartRewindHistory(5); // 300 frames, 5 MiB of differences
    Push(100, NoiseRecord);
    const size_t frames = RewindFrameCount();
    std::cout << "5 s of noise: " << frames << " frames in " << RewindBytesHeld() << " bytes\n";
    EXPECT_GT(frames, 20u);
    EXPECT_LT(frames, 100u);
    EXPECT_LT(RewindBytesHeld(), (size_t{5} << 20) + 4 * RecordSize + (size_t{2} << 20));
    ExpectStepsBack(99, static_cast<uint32_t>(100 - frames), NoiseRecord);

    // The steps gave their bytes back: the history fills to as many again
    // (give or take one, as the differences' sizes vary).
    for (uint32_t k = 0; k < 100; ++k)
        PushRewindRecord(NoiseRecord(1000 + k));
    EXPECT_GE(RewindFrameCount() + 1, frames);
    EXPECT_LE(RewindFrameCount(), frames + 1);
}

} // namespace
