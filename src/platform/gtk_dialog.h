// The open-file dialog of the desktop back end.
#pragma once

#include <string>

namespace platform::sdl {

enum class DialogResult { Chosen, Cancelled, Failed };

// The file-name pattern of the dialog's one filter: names ending in ".nes"
// in any mix of case.
const char* ImageFilterPattern();

// Runs the GTK 3 native file chooser for a cartridge image, starting in the
// current directory. Chosen with the file in `path`; Cancelled when the
// user cancels or the program is asked to quit meanwhile (window close,
// SIGINT, SIGTERM, SIGHUP); Failed when GTK cannot start (after a message
// on stderr).
DialogResult RunImageDialog(std::string& path);

} // namespace platform::sdl
