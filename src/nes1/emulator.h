// The emulator's one-time set-up at program start.
#pragma once

#include <string>

namespace nes1 {

// Creates the settings file object on `settingsPath`, clears the CPU record
// (115 cycles per line), reads the settings (the sound unit takes its output
// filter from them), binds the pad keys and builds the frame's colour table,
// in this order.
void InitEmulator(const std::string& settingsPath);

} // namespace nes1
