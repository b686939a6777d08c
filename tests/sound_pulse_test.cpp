// The pulse channels through their registers: the output of each duty over
// the 8 steps of its sequence, the restart of the sequence by a write to
// $4003 / $4007, and a sweep with shift 0, which never changes the period.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound.h"

namespace {

using namespace sound;

class SoundPulse : public ::testing::Test {
  protected:
    void SetUp() override { ResetSound(); }
};

// The console's duty sequences, steps 0-7, the first one sounding from a
// write to $4003 / $4007 on.
const int DutySteps[4][8] = {
    {0, 1, 0, 0, 0, 0, 0, 0}, // 12.5 %
    {0, 1, 1, 0, 0, 0, 0, 0}, // 25 %
    {0, 1, 1, 1, 1, 0, 0, 0}, // 50 %
    {1, 0, 0, 1, 1, 1, 1, 1}, // 25 % negated
};

struct PulseChannel {
    const char* Name;
    TPulse& Pulse;
    uint16_t Base; // $4000 or $4004
};

PulseChannel Channels[] = {{"pulse 1", Sound.Pulse1, 0x4000}, {"pulse 2", Sound.Pulse2, 0x4004}};

constexpr uint16_t Period = 20;
constexpr int32_t StepCycles = 2 * (Period + 1); // CPU cycles a step

// Sounds the channel at constant volume 15 with `duty`, period 20 and a
// long length count; the write to its fourth register starts the sequence.
void Start(const PulseChannel& c, int duty) {
    ApplySoundWrite(0x4015, 0x03);
    ApplySoundWrite(c.Base, static_cast<uint8_t>(duty << 6 | 0x30 | 15)); // halt, constant
    ApplySoundWrite(c.Base + 1, 0x00);                                    // no sweep
    ApplySoundWrite(c.Base + 2, Period);
    ApplySoundWrite(c.Base + 3, 0x08); // length index 1, period high 0
}

void RunCycles(TPulse& p, int32_t cycles) {
    for (int32_t i = 0; i < cycles; ++i)
        AdvancePulse(p, 1);
}

// Runs the channel a cycle at a time until its output changes, at the start
// of a step: the cycles that took, or -1 if it does not change within two
// sequences.
int32_t RunToChange(TPulse& p) {
    const uint8_t before = PulseOutput(p);
    for (int32_t i = 1; i <= 16 * StepCycles; ++i) {
        AdvancePulse(p, 1);
        if (PulseOutput(p) != before) return i;
    }
    return -1;
}

// From the start of a step: the output in the middle of each of the next
// `steps` steps.
std::vector<int> OutputPerStep(TPulse& p, int steps) {
    std::vector<int> out;
    RunCycles(p, StepCycles / 2);
    for (int i = 0; i < steps; ++i) {
        out.push_back(PulseOutput(p));
        RunCycles(p, StepCycles);
    }
    return out;
}

// The sequence from `first` on, for `steps` steps, at volume 15.
std::vector<int> Expected(int duty, int first, int steps) {
    std::vector<int> out;
    for (int i = 0; i < steps; ++i)
        out.push_back(15 * DutySteps[duty][(first + i) % 8]);
    return out;
}

TEST_F(SoundPulse, EachDutyOverItsEightSteps) {
    for (const PulseChannel& c : Channels) {
        for (int duty = 0; duty < 4; ++duty) {
            SCOPED_TRACE(std::string(c.Name) + ", duty " + std::to_string(duty));
            ResetSound();
            Start(c, duty);
            EXPECT_EQ(PulseOutput(c.Pulse), 15 * DutySteps[duty][0]);
            // Every sequence changes from step 0 to step 1, which begins at
            // most a step after the write.
            const int32_t cycles = RunToChange(c.Pulse);
            ASSERT_GT(cycles, 0);
            ASSERT_LE(cycles, StepCycles);
            EXPECT_EQ(OutputPerStep(c.Pulse, 16), Expected(duty, 1, 16));
        }
    }
}

// The write restarts the sequence at step 0 wherever it was, in the middle
// of a step; the timer runs on, so step 1 comes at the end of the step
// already begun. The other registers leave the step where it is.
TEST_F(SoundPulse, AWriteToTheFourthRegisterRestartsTheSequence) {
    for (const PulseChannel& c : Channels) {
        SCOPED_TRACE(c.Name);
        ResetSound();
        Start(c, 3);
        ASSERT_TRUE(RunToChange(c.Pulse));  // start of step 1
        RunCycles(c.Pulse, 4 * StepCycles); // start of step 5
        RunCycles(c.Pulse, StepCycles / 2);
        for (int reg = 0; reg < 3; ++reg) {
            const uint8_t values[3] = {0xF0 | 15, 0x00, Period};
            ApplySoundWrite(static_cast<uint16_t>(c.Base + reg), values[reg]);
        }
        RunCycles(c.Pulse, StepCycles - StepCycles / 2);
        EXPECT_EQ(OutputPerStep(c.Pulse, 4), Expected(3, 6, 4)) << "written to $4000-$4002";
        // Now in the middle of step 2: a restart plays 1 (step 0), then 0 0 1 1 ...
        ApplySoundWrite(static_cast<uint16_t>(c.Base + 3), 0x08);
        EXPECT_EQ(PulseOutput(c.Pulse), 15);
        RunCycles(c.Pulse, StepCycles - StepCycles / 2);
        EXPECT_EQ(OutputPerStep(c.Pulse, 8), Expected(3, 1, 8));
    }
}

// Shift 0: the change would be the whole period (doubling it, or taking it
// to 0 or -1 with negate); the sweep leaves the period as it is on every
// clock, whatever its divider and negate bit.
TEST_F(SoundPulse, ASweepWithShift0NeverChangesThePeriod) {
    for (const PulseChannel& c : Channels) {
        for (const bool negate : {false, true}) {
            for (const int divider : {0, 1}) {
                SCOPED_TRACE(std::string(c.Name) + (negate ? ", negate" : "") + ", divider " +
                             std::to_string(divider));
                ResetSound();
                Start(c, 3);
                ApplySoundWrite(c.Base + 2, 0x00);
                ApplySoundWrite(c.Base + 3, 0x09); // period $100
                ApplySoundWrite(c.Base + 1,
                                static_cast<uint8_t>(0x80 | divider << 4 | (negate ? 0x08 : 0)));
                for (int clock = 0; clock < 8; ++clock) {
                    ClockSweep(c.Pulse);
                    EXPECT_EQ(c.Pulse.Period, 0x100) << "clock " << clock;
                }
                EXPECT_EQ(PulseOutput(c.Pulse), 15) << "not muted";
            }
        }
    }
}

} // namespace
