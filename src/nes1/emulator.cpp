// Start-up of the emulator state.
#include "nes1/emulator.h"

#include "c6502/cpu.h"
#include "nes1/frame.h"
#include "nes1/pads.h"
#include "nes1/settings.h"
#include "sound/sound.h"

namespace nes1 {

void InitEmulator(const std::string& settingsPath) {
    CreateSettingsFile(settingsPath);
    c6502::Cpu = {};
    // Set after the line above has replaced the whole record; in the other order the 115 would be
    // overwritten by the record's default.
    c6502::Cpu.CyclesPerLine = 115;
    ReadSettings();
    sound::OutputFilter = SoundFilterSetting;
    BindPadKeys();
    BuildFramePalette();
}

} // namespace nes1
