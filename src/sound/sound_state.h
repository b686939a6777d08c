// The sound unit's part of the whole-machine state record (nes1/machine_state.h):
// every field of TSound that shapes what the unit does next, as it stands,
// whether or not sound is being made. Little-endian, in this order (sizes
// in bytes; flags are one byte, 0 or 1):
//
//   offset  size   what
//   0       23     pulse 1: Second, Enabled, Duty, Step, envelope (Volume,
//                  Constant, Loop, Start, Divider, Decay), SweepEnabled,
//                  SweepNegate, SweepReload, SweepPeriod, SweepShift,
//                  SweepDivider, Period (2), Length, Timer (4)
//   23      23     pulse 2, the same
//   46      13     triangle: Enabled, Control, LinearReloadFlag, LinearReload,
//                  Linear, Step, Period (2), Length, Timer (4)
//   59      16     noise: Enabled, ShortMode, PeriodIndex, Shift (2), envelope
//                  (6), Length, Timer (4)
//   75      20     DMC: Loop, Rate, Level, Start (2), SampleLength (2),
//                  Address (2), Remaining (2), Buffer, BufferFull,
//                  ShiftRegister, Bits, Silence, Timer (4)
//   95      5      frame sequencer: FiveStep, Cycle (4)
//   100     40     the frame being made: FrameCycles (4), FrameSamples (4),
//                  CycleRemainder (8), SampleRemainder (8), Now (4),
//                  NextSample (4), Sum (8, IEEE double)
//   140     3196   Mix: 799 IEEE floats, the first NextSample of them made,
//                  the rest zero
//   3336    8      QueueSize (4), LastPosition (4)
//   3344    57344  Queue: 8192 writes of Position (4), Addr (2), Value (1),
//                  the first QueueSize of them queued, the rest zero
//   60688   20     filters: HighPass90In, HighPass90Out, HighPass440In,
//                  HighPass440Out, LowPassOut (IEEE floats)
//
// Output is not in it: a frame's samples are made and handed on at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sound {

inline constexpr size_t SoundStateSize = 60708;

// Writes the part into `part` (SoundStateSize bytes).
void SaveSoundState(uint8_t* part);

// Whether every value in the part is one the unit can hold: indices within
// their tables, timers and counters within their ranges, finite levels,
// queued writes in order.
bool CheckSoundState(const uint8_t* part);

// Sets the unit from the part when CheckSoundState passes it; false, and
// nothing changed, otherwise.
bool LoadSoundState(const uint8_t* part);

} // namespace sound
