// The signals that end a headless run: SIGINT, SIGTERM and SIGHUP. The
// first one asks the run to stop at the end of its frame; a signal ignored
// when the program starts (nohup leaves SIGHUP so) stays ignored. Calls are
// not restarted after a signal: an output that waits (a pipe nobody reads, a
// named pipe nobody opens) is interrupted, gives way and ends there. Once
// the battery file is safe, a further signal ends the program at once with
// 128 + the first signal's number, after naming on standard error the
// outputs not yet written.
#pragma once

#include <string>

namespace mainwin {

// Installs the handlers; no signal has come yet.
void CatchStopSignals();

// The first signal that came, or 0.
int StopSignal();

// The battery file is written: from here on a second signal, or one that
// has come already, ends the program at once.
void BatteryIsSafe();

// The lines (each ending in a newline) that such an end writes to
// standard error: the outputs not yet written. Empty when none are left.
void SetUnwrittenOutputs(const std::string& lines);

} // namespace mainwin
