// The rewind history: the whole-machine state record of every frame of the
// last seconds of play, newest last, for running a game backwards. It knows
// nothing of the machine, the keys or the screen: the front end pushes the
// record of each frame it runs and loads the record a step back gives.
//
// The newest record is held whole; each older one only as its difference
// from the record after it (the two XORed, then packed: rewind_codec.h). A step
// back is one unpacking and one XOR; the oldest record is forgotten by
// dropping its difference. Successive frames of a game differ in a few
// hundred bytes of about 140 KB, so a difference takes a few hundred bytes.
//
// The history keeps 60 records per second of its length (RewindSeconds) and
// its differences within 1 MiB per second: beyond that the oldest go first,
// so a game whose every frame changes much gets a shorter history, never
// more memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nes1 {

inline constexpr int32_t RewindFramesPerSecond = 60;
inline constexpr size_t RewindDifferenceBytesPerSecond = size_t{1} << 20;

// Empties the history (at Load Rom and after every load) and sets its
// length: `seconds` of frames from now on, none for 0 or less.
void StartRewindHistory(int32_t seconds);

// Adds the record of the frame just run as the newest. All records of a
// history have one size; a record of another size starts the history
// afresh with it.
void PushRewindRecord(std::span<const uint8_t> record);

// One frame back: forgets the newest record and writes the one before it
// into `record`; at the oldest record the history stays there and writes
// that one again. False, with `record` untouched, when the history is empty
// or `record` is not of the records' size.
bool StepRewindBack(std::span<uint8_t> record);

// Records held: the newest and those before it.
size_t RewindFrameCount();

// Bytes the history holds: the newest record, its work buffers, the
// differences with their bookkeeping, and the compressor's state.
size_t RewindBytesHeld();

} // namespace nes1
