// The frame's run: queued writes applied at their times, the channels run
// from event to event, the mix integrated over each sample period, then the
// output filters and the conversion to 16 bits; without sound only the
// status parts run. The $4015 status read at its time.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/channel.h"
#include "sound/sound.h"

namespace sound {

TSound Sound;
bool SoundEnabled = false;
TOutputFilter OutputFilter = TOutputFilter::Flat;

namespace {

SampleSink Sink = nullptr;

// A frame is 1/60.0988 s: 1,789,773 / 60.0988 channel cycles, kept exact by
// carrying the remainder. A sample is 1,789,773 / 48,000 channel cycles: in
// units of 1/48,000 cycle, SampleUnits.
constexpr int64_t FramesPer10000Seconds = 600988;
constexpr int64_t CyclesPer10000Seconds = 17897730000;
constexpr int64_t SampleUnits = CyclesPer10000Seconds / 10000;

// First-order filters at 48 kHz.
constexpr double SampleSeconds = 1.0 / SampleRate;
constexpr double Rc(double hertz) { return 1.0 / (2 * std::numbers::pi * hertz); }
constexpr float HighPass(double hertz) {
    return static_cast<float>(Rc(hertz) / (Rc(hertz) + SampleSeconds));
}
constexpr float HighPass37 = HighPass(37), HighPass90 = HighPass(90), HighPass440 = HighPass(440);
constexpr float LowPass14k = static_cast<float>(SampleSeconds / (Rc(14000) + SampleSeconds));

// Full scale at a filtered mix of 32767 / OutputGain: the loudest music of
// the images measured peaks at about -3 dBFS.
constexpr float OutputGain = 54000.0f;

// The registers whose writes can change the status: the length loads and
// halt flags, the DMC's rate, loop, start and length, $4015 and $4017.
// Without sound the others ($4001, $4002, $4005, $4006, $4009, $400A,
// $400D, $400E, $4011) are not played: what they set is only heard.
constexpr uint32_t StatusWrites = 1u << 0x00 | 1u << 0x03 | 1u << 0x04 | 1u << 0x07 | 1u << 0x08 |
                                  1u << 0x0B | 1u << 0x0C | 1u << 0x0F | 1u << 0x10 | 1u << 0x12 |
                                  1u << 0x13 | 1u << 0x15 | 1u << 0x17;

void BeginFrame() {
    TSound& s = Sound;
    s.CycleRemainder += CyclesPer10000Seconds;
    s.FrameCycles = static_cast<int32_t>(s.CycleRemainder / FramesPer10000Seconds);
    s.CycleRemainder %= FramesPer10000Seconds;
    s.Now = 0;
    s.StatusUntil = 0;
    s.QueueSize = 0;
    s.LastPosition = 0;
}

float CurrentMix() {
    const TSound& s = Sound;
    return MixLevel(PulseOutput(s.Pulse1), PulseOutput(s.Pulse2), TriangleOutput(s.Triangle),
                    NoiseOutput(s.Noise), s.Dmc.Level);
}

// Adds `level` held for `cycles` to the samples. The samples' grid runs on
// across frames: a sample that a frame's end cuts is completed in the next.
void Integrate(float level, int32_t cycles) {
    TSound& s = Sound;
    int64_t units = int64_t{cycles} * SampleRate;
    while (s.SamplePhase + units >= SampleUnits) {
        const int64_t part = SampleUnits - s.SamplePhase;
        s.Sum += static_cast<double>(level) * static_cast<double>(part);
        s.Mix[s.MixCount++] = static_cast<float>(s.Sum / SampleUnits);
        s.Sum = 0;
        s.SamplePhase = 0;
        units -= part;
    }
    s.Sum += static_cast<double>(level) * static_cast<double>(units);
    s.SamplePhase += units;
}

// Without sound: the frame sequencer's clocks and the DMC, which decide the
// status; the other channels' timers stand.
void RunStatusUntil(int32_t to) {
    TSound& s = Sound;
    while (s.Now < to) {
        const int32_t step = std::min(to - s.Now, CyclesToNextSequencerClock(s.Sequencer));
        AdvanceDmc(s.Dmc, step);
        AdvanceSequencer(s.Sequencer, step);
        s.Now += step;
    }
}

// Runs the channels to cycle `to` of the frame, one event at a time.
void RunUntil(int32_t to) {
    TSound& s = Sound;
    if (!SoundEnabled) return RunStatusUntil(to);
    while (s.Now < to) {
        int32_t step = std::min(to - s.Now, CyclesToNextSequencerClock(s.Sequencer));
        step = std::min({step, PulseEvent(s.Pulse1), PulseEvent(s.Pulse2),
                         TriangleEvent(s.Triangle), NoiseEvent(s.Noise), DmcEvent(s.Dmc)});
        Integrate(CurrentMix(), step);
        AdvancePulse(s.Pulse1, step);
        AdvancePulse(s.Pulse2, step);
        AdvanceTriangle(s.Triangle, step);
        AdvanceNoise(s.Noise, step);
        AdvanceDmc(s.Dmc, step);
        AdvanceSequencer(s.Sequencer, step);
        s.Now += step;
    }
}

int32_t CycleOf(int32_t position) {
    return static_cast<int32_t>(int64_t{position} * Sound.FrameCycles / FramePositions);
}

void PlayQueue() {
    TSound& s = Sound;
    for (int32_t i = 0; i < s.QueueSize; ++i) {
        const TSoundWrite& w = s.Queue[i];
        RunUntil(CycleOf(w.Position));
        ApplySoundWrite(w.Addr, w.Value);
    }
    s.QueueSize = 0;
}

// The filters in turn: flat, one high-pass at 37 Hz; console, high-passes
// at 90 Hz and 440 Hz; then the low-pass at 14 kHz.
int16_t Filter(float x) {
    TSound& s = Sound;
    const bool console = OutputFilter == TOutputFilter::Console;
    float y = (console ? HighPass90 : HighPass37) * (s.HighPassOut + x - s.HighPassIn);
    s.HighPassIn = x;
    s.HighPassOut = y;
    if (console) {
        const float h = HighPass440 * (s.HighPass2Out + y - s.HighPass2In);
        s.HighPass2In = y;
        s.HighPass2Out = h;
        y = h;
    }
    s.LowPassOut += LowPass14k * (y - s.LowPassOut);
    return ToSample(s.LowPassOut);
}

} // namespace

void SetSampleSink(SampleSink sink) { Sink = sink; }

void ResetSound() {
    Sound = TSound{};
    TSound& s = Sound;
    s.Pulse2.Second = true;
    s.Noise.Shift = 1;
    s.Dmc.Bits = 8;
    s.Dmc.Silence = true;
    s.Pulse1.Timer = s.Pulse2.Timer = 2;
    s.Triangle.Timer = 1;
    s.Noise.Timer = NoisePeriods[0];
    s.Dmc.Timer = DmcRates[0];
    // The filters start at rest on the silent mix.
    s.HighPassIn = CurrentMix();
    BeginFrame();
}

uint8_t ReadSoundStatus(int32_t position) {
    TSound& s = Sound;
    position = std::clamp(position, s.LastPosition, FramePositions);
    s.LastPosition = position;
    const int32_t cycle = CycleOf(position);
    // Between writes the status changes only at a half-frame clock or a DMC
    // byte read: a poll loop runs the unit only when one may have come.
    if (s.QueueSize != 0 || cycle >= s.StatusUntil) {
        PlayQueue();
        RunUntil(cycle);
        s.StatusUntil =
            s.Now + std::min(CyclesToNextSequencerClock(s.Sequencer), DmcByteEvent(s.Dmc));
    }
    return static_cast<uint8_t>((s.Pulse1.Length != 0) | (s.Pulse2.Length != 0) << 1 |
                                (s.Triangle.Length != 0) << 2 | (s.Noise.Length != 0) << 3 |
                                (s.Dmc.Remaining != 0) << 4);
}

void QueueSoundWrite(uint16_t addr, uint8_t value, int32_t position) {
    TSound& s = Sound;
    if (!SoundEnabled && !((StatusWrites >> (addr - 0x4000)) & 1)) return;
    position = std::clamp(position, s.LastPosition, FramePositions);
    // A full queue is played up to here first.
    if (s.QueueSize == QueueCapacity) PlayQueue();
    s.Queue[s.QueueSize++] = {position, addr, value};
    s.LastPosition = position;
}

void EndSoundFrame(int32_t position) {
    TSound& s = Sound;
    position = std::clamp(position, s.LastPosition, FramePositions);
    PlayQueue();
    RunUntil(CycleOf(position));
    if (SoundEnabled) {
        const int count = s.MixCount;
        for (int i = 0; i < count; ++i)
            s.Output[i] = Filter(s.Mix[i]);
        s.MixCount = 0;
        if (Sink) Sink(s.Output, count);
    }
    if (position == FramePositions)
        BeginFrame();
    else
        s.LastPosition = position;
}

void ApplySoundWrite(uint16_t addr, uint8_t value) {
    const int reg = addr & 3;
    if (addr == 0x4015)
        WriteStatus(value);
    else if (addr == 0x4017)
        WriteFrameCounter(value);
    else if (addr < 0x4004)
        WritePulse(Sound.Pulse1, reg, value);
    else if (addr < 0x4008)
        WritePulse(Sound.Pulse2, reg, value);
    else if (addr < 0x400C)
        WriteTriangle(Sound.Triangle, reg, value);
    else if (addr < 0x4010)
        WriteNoise(Sound.Noise, reg, value);
    else if (addr < 0x4014)
        WriteDmc(Sound.Dmc, reg, value);
}

int16_t ToSample(float level) {
    return static_cast<int16_t>(std::lrint(std::clamp(level * OutputGain, -32768.0f, 32767.0f)));
}

bool ParseOutputFilter(std::string_view name, TOutputFilter& filter) {
    if (name == "flat")
        filter = TOutputFilter::Flat;
    else if (name == "console")
        filter = TOutputFilter::Console;
    else
        return false;
    return true;
}

const char* OutputFilterName(TOutputFilter filter) {
    return filter == TOutputFilter::Console ? "console" : "flat";
}

float MixLevel(int pulse1, int pulse2, int triangle, int noise, int dmc) {
    const int pulses = pulse1 + pulse2;
    const float pulse = pulses == 0 ? 0.0f : 95.88f / (8128.0f / pulses + 100.0f);
    const float tnd = triangle / 8227.0f + noise / 12241.0f + dmc / 22638.0f;
    return pulse + (tnd == 0 ? 0.0f : 159.79f / (1.0f / tnd + 100.0f));
}

} // namespace sound
