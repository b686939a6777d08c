// The sound unit's part of the state record: TSound's fields, listed once
// with the range each can hold, in the order of sound_state.h.
#include "sound/sound_state.h"

#include "nes1/state_fields.h"
#include "sound/sound.h"

namespace sound {

namespace {

// A timer never waits longer than the longest period of any channel: the
// pulse's 2 * ($7FF + 1) cycles.
constexpr int32_t MaxTimer = 2 * 0x800;
// A frame is 29780 or 29781 channel cycles; the remainder carried between
// frames is below the frame rate's 600988. A sample is 1,789,773 units of
// 1/48,000 cycle.
constexpr int32_t FewestFrameCycles = 29780;
constexpr int64_t RemainderLimit = 600988;
constexpr int64_t SampleUnits = 1789773;
// Levels: the mix is 0 to about 1.0, the filters' values within a few times
// that; a sample's sum is its level times the units it has run.
constexpr float MixLimit = 4;
constexpr float FilterLimit = 16;
constexpr size_t MixSize = 4;
constexpr size_t OutputSize = 2;
constexpr size_t WriteSize = 7;

template <typename F> void Envelope(F& f, TEnvelope& e) {
    f.Int(e.Volume, 0, 15);
    f.Flag(e.Constant);
    f.Flag(e.Loop);
    f.Flag(e.Start);
    f.Int(e.Divider, 0, 15);
    f.Int(e.Decay, 0, 15);
}

template <typename F> void Pulse(F& f, TPulse& p, bool second) {
    f.Require(f.Flag(p.Second) == second);
    f.Flag(p.Enabled);
    f.Int(p.Duty, 0, 3);
    f.Int(p.Step, 0, 7);
    Envelope(f, p.Envelope);
    f.Flag(p.SweepEnabled);
    f.Flag(p.SweepNegate);
    f.Flag(p.SweepReload);
    f.Int(p.SweepPeriod, 0, 7);
    f.Int(p.SweepShift, 0, 7);
    f.Int(p.SweepDivider, 0, 7);
    f.Int(p.Period, 0, 0x7FF);
    f.Int(p.Length);
    f.Int(p.Timer, 1, MaxTimer);
}

template <typename F> void Triangle(F& f, TTriangle& t) {
    f.Flag(t.Enabled);
    f.Flag(t.Control);
    f.Flag(t.LinearReloadFlag);
    f.Int(t.LinearReload, 0, 0x7F);
    f.Int(t.Linear, 0, 0x7F);
    f.Int(t.Step, 0, 31);
    f.Int(t.Period, 0, 0x7FF);
    f.Int(t.Length);
    f.Int(t.Timer, 1, MaxTimer);
}

template <typename F> void Noise(F& f, TNoise& n) {
    f.Flag(n.Enabled);
    f.Flag(n.ShortMode);
    f.Int(n.PeriodIndex, 0, 15);
    f.Int(n.Shift, 1, 0x7FFF);
    Envelope(f, n.Envelope);
    f.Int(n.Length);
    f.Int(n.Timer, 1, MaxTimer);
}

template <typename F> void Dmc(F& f, TDmc& d) {
    f.Flag(d.Loop);
    f.Int(d.Rate, 0, 15);
    f.Int(d.Level, 0, 0x7F);
    f.Int(d.Start);
    f.Int(d.SampleLength);
    f.Int(d.Address);
    f.Int(d.Remaining);
    f.Int(d.Buffer);
    f.Flag(d.BufferFull);
    f.Int(d.ShiftRegister);
    f.Int(d.Bits, 1, 8);
    f.Flag(d.Silence);
    f.Int(d.Timer, 1, MaxTimer);
}

template <typename F> void Unit(F& f, TSound& s) {
    Pulse(f, s.Pulse1, false);
    Pulse(f, s.Pulse2, true);
    Triangle(f, s.Triangle);
    Noise(f, s.Noise);
    Dmc(f, s.Dmc);
    const bool fiveStep = f.Flag(s.Sequencer.FiveStep);
    const uint8_t step = f.Int(s.Sequencer.Step, 0, fiveStep ? 5 : 4);
    f.Int(s.Sequencer.Cycle, 0, SequenceStepCycle(fiveStep, step) - 1);

    const int32_t cycles = f.Int(s.FrameCycles, FewestFrameCycles, FewestFrameCycles + 1);
    f.Int(s.CycleRemainder, 0, RemainderLimit - 1);
    f.Int(s.Now, 0, cycles);
    f.Int(s.SamplePhase, 0, SampleUnits - 1);
    f.Real(s.Sum, 0.0, double{MixLimit} * SampleUnits);
    const int32_t made = f.Int(s.MixCount, 0, MaxFrameSamples);
    for (int32_t i = 0; i < made; ++i)
        f.Real(s.Mix[i], 0, MixLimit);
    f.Unused((MaxFrameSamples - made) * MixSize);
    for (int32_t i = 0; i < made; ++i)
        f.Int(s.Output[i]);
    f.Unused((MaxFrameSamples - made) * OutputSize);

    f.Int(s.StatusUntil, 0);
    const int32_t queued = f.Int(s.QueueSize, 0, QueueCapacity);
    f.Int(s.QueueNext, 0, queued);
    const int32_t last = f.Int(s.LastPosition, 0, FramePositions);
    int32_t position = 0;
    for (int32_t i = 0; i < queued; ++i) {
        TSoundWrite& w = s.Queue[i];
        position = f.Int(w.Position, position, last);
        f.Int(w.Addr, 0x4000, 0x4017);
        f.Int(w.Value);
    }
    f.Unused((QueueCapacity - queued) * WriteSize);

    f.Real(s.HighPassIn, -FilterLimit, FilterLimit);
    f.Real(s.HighPassOut, -FilterLimit, FilterLimit);
    f.Real(s.HighPass2In, -FilterLimit, FilterLimit);
    f.Real(s.HighPass2Out, -FilterLimit, FilterLimit);
    f.Real(s.LowPassOut, -FilterLimit, FilterLimit);
    f.Flag(s.FilterSteady);
    f.Int(s.LastOutput);
}

} // namespace

void SaveSoundState(uint8_t* part) {
    nes1::StateWriter writer(part);
    Unit(writer, Sound);
}

bool CheckSoundState(const uint8_t* part) {
    nes1::StateChecker checker(part);
    Unit(checker, Sound);
    return checker.Ok;
}

bool LoadSoundState(const uint8_t* part) {
    if (!CheckSoundState(part)) return false;
    nes1::StateReader reader(part);
    Unit(reader, Sound);
    return true;
}

} // namespace sound
