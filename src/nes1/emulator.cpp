// Start-up of the emulator state.
#include "nes1/emulator.h"

#include "c6502/cpu.h"
#include "nes1/frame.h"
#include "nes1/pads.h"
#include "nes1/settings.h"

namespace nes1 {

void InitEmulator(const std::string& settingsPath) {
    CreateSettingsFile(settingsPath);
    c6502::Cpu = {};
    c6502::Cpu.CyclesPerLine = 115;
    ReadSettings();
    BindPadKeys();
    BuildFramePalette();
}

} // namespace nes1
