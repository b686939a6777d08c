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
// The lengths of the 4-step and 5-step sequences (sequencer.cpp): the
// sequencer's count is below them.
constexpr int32_t FourStepLength = 29830;
constexpr int32_t FiveStepLength = 37282;
// A frame is 29780 or 29781 channel cycles and 798 or 799 samples; the
// remainders carried between frames are below the frame rate's 600988.
constexpr int32_t FewestFrameCycles = 29780;
constexpr int32_t FewestFrameSamples = MaxFrameSamples - 1;
constexpr int64_t RemainderLimit = 600988;
// Levels: the mix is 0 to about 1.0, the filters' values within a few times
// that; a sample's sum is its level times the frame's cycles.
constexpr float MixLimit = 4;
constexpr float FilterLimit = 16;
constexpr size_t MixSize = 4;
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
    f.Int(s.Sequencer.Cycle, 0, (fiveStep ? FiveStepLength : FourStepLength) - 1);

    const int32_t cycles = f.Int(s.FrameCycles, FewestFrameCycles, FewestFrameCycles + 1);
    const int32_t samples = f.Int(s.FrameSamples, FewestFrameSamples, MaxFrameSamples);
    f.Int(s.CycleRemainder, 0, RemainderLimit - 1);
    f.Int(s.SampleRemainder, 0, RemainderLimit - 1);
    f.Int(s.Now, 0, cycles);
    const int32_t made = f.Int(s.NextSample, 0, samples);
    f.Real(s.Sum, 0.0, double{MixLimit} * cycles);
    for (int32_t i = 0; i < made; ++i)
        f.Real(s.Mix[i], 0, MixLimit);
    f.Unused((MaxFrameSamples - made) * MixSize);

    const int32_t queued = f.Int(s.QueueSize, 0, QueueCapacity);
    const int32_t last = f.Int(s.LastPosition, 0, FramePositions);
    int32_t position = 0;
    for (int32_t i = 0; i < queued; ++i) {
        TSoundWrite& w = s.Queue[i];
        position = f.Int(w.Position, position, last);
        f.Int(w.Addr, 0x4000, 0x4017);
        f.Int(w.Value);
    }
    f.Unused((QueueCapacity - queued) * WriteSize);

    f.Real(s.HighPass90In, -FilterLimit, FilterLimit);
    f.Real(s.HighPass90Out, -FilterLimit, FilterLimit);
    f.Real(s.HighPass440In, -FilterLimit, FilterLimit);
    f.Real(s.HighPass440Out, -FilterLimit, FilterLimit);
    f.Real(s.LowPassOut, -FilterLimit, FilterLimit);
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
