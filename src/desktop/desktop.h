// The desktop program: the main window on the SDL back end.
#pragma once

#include "frontend/command_line.h"

namespace mainwin {

// Opens the window, creates and shows the form (the open-file dialog or
// the image named on the command line) and runs the window's message loop
// until the program ends. Returns an exit status only when the window
// cannot be opened or the dialog is cancelled.
int RunDesktop(const Options& options);

} // namespace mainwin
