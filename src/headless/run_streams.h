// The headless run's streamed outputs: the trace, one line per instruction
// written in place as the run goes, and the sound file, its samples written
// as each frame's are made. A sound file that is a regular file is written
// to a temporary file beside it that replaces it at the end, with the WAV
// header's sizes filled in then; into standard output, a device or a pipe
// the header goes first with the largest sizes, as the length is not known
// yet. Each is opened before the run and closed after it, once the battery
// file is written. A failure is reported on standard error as "cannot
// write the trace file PATH: REASON" (or "the sound file").
#pragma once

#include <string>

namespace mainwin {

// Opens the trace and starts tracing into it; false after the message.
bool OpenTrace(const std::string& path);

// Stops tracing (the run is over).
void StopTrace();

// Writes out the rest of the trace and closes it; false after the message.
// True when no trace is open.
bool CloseTrace();

// Opens the sound file and starts the sound unit from power-up, its
// samples going into the file; false after the message.
bool OpenSound(const std::string& path);

// The run is over: makes the sound of its last frame so far, while the
// cartridge is in (the DMC reads it), keeps it for CloseSound and stops
// the sound unit.
void StopSound();

// Writes out the rest of the sound and closes the file; false after the
// message. True when no sound file is open.
bool CloseSound();

// True once a write of a stream has failed: the run has lost an output.
bool StreamFailed();

} // namespace mainwin
