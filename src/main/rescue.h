// The rescue copy of save RAM, written when the program is ended from
// outside (window manager, signal) and the battery file cannot be written.
#pragma once

#include <ctime>
#include <string>

namespace mainwin {

// $XDG_DATA_HOME/vobix/rescue, or ~/.local/share/vobix/rescue when
// XDG_DATA_HOME is unset or relative.
std::string RescueFolder();

// STEM-YYYYMMDD-HHMMSS.sav in the rescue folder, at local time `when`.
std::string RescuePath(const std::string& stem, std::time_t when);

// Writes the 32768 bytes of save RAM to RescuePath(the image's stem, now),
// creating the folders. True with the file's path in `result`; false with
// the error in `result`.
bool WriteRescueCopy(std::string& result);

} // namespace mainwin
