// The headless run's streamed outputs: the trace, one line per instruction
// written in place as the run goes. Each is opened before the run and
// closed after it, once the battery file is written. A failure is reported
// on standard error as "cannot write the trace file PATH: REASON".
#pragma once

#include <string>

namespace mainwin {

// Opens the trace and starts tracing into it; false after the message.
bool OpenTrace(const std::string& path);

// Stops tracing (the run is over).
void StopTrace();

// True once a write of a stream has failed: the run has lost an output.
bool StreamFailed();

// Writes out the rest of the trace and closes it; false after the message.
// True when no trace is open.
bool CloseTrace();

} // namespace mainwin
