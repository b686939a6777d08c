// The headless mode: start-up and "Load Rom" without a display or pause,
// N emulated frames, then power-off.
#pragma once

#include "frontend/command_line.h"

namespace mainwin {

// Runs options.RomPath headless as the options say; returns the exit status.
// Messages and errors go to standard error, the --bench line to standard output.
int RunHeadless(const Options& options);

} // namespace mainwin
