// The open-file dialog of the desktop back end.
#pragma once

#include <string>

namespace platform::sdl {

// Runs the GTK 3 native file chooser for a cartridge image, starting in the
// current directory. True with the chosen file in `path`; false when the
// user cancels, when the program is asked to quit meanwhile (window close,
// SIGINT, SIGTERM, SIGHUP), or when GTK cannot start (after a message on stderr).
bool RunImageDialog(std::string& path);

} // namespace platform::sdl
