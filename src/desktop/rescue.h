// The rescue copy of save RAM, written when the program is ended from
// outside (window manager, signal) and the battery file cannot be written.
#pragma once

#include <ctime>
#include <string>

namespace mainwin {

// $XDG_DATA_HOME/vobix/rescue, or ~/.local/share/vobix/rescue when
// XDG_DATA_HOME is unset or relative.
std::string RescueFolder();

// STEM-YYYYMMDD-HHMMSS.sav in the rescue folder, at local time `when`;
// from `number` 2 on, STEM-YYYYMMDD-HHMMSS-N.sav.
std::string RescuePath(const std::string& stem, std::time_t when, int number = 1);

// Writes the 32768 bytes of save RAM as a new file RescuePath(the image's
// stem, `when`, N) with the first N whose name is free (another Vobix may
// have ended in the same second), creating the folders; no file is ever
// replaced. True with the file's path in `result`; false with the error in
// `result`.
bool WriteRescueCopy(std::string& result, std::time_t when = std::time(nullptr));

} // namespace mainwin
