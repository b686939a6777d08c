// Reading and writing the settings file.
#include "nes1/settings.h"

#include <cstdio>

#include "platform/ini_file.h"
#include "platform/platform.h"

namespace nes1 {

int32_t FrameRateSetting = 0;
int32_t Pad1Keys[PadKeyCount] = {};
int32_t Pad2Keys[PadKeyCount] = {};
int32_t SoundSetting = 1;
int32_t FrameSkipSetting = 2;
int32_t FrameSkipOption = -1;
int32_t RewindSecondsSetting = 60;

namespace {

constexpr const char* Section = "Vobix";

struct Setting {
    const char* Key;
    int32_t Default;
    int32_t* Value;
    int32_t Min = INT32_MIN; // the values the key takes
    int32_t Max = INT32_MAX;
};

// The keys in the order they are read and written.
const Setting Settings[] = {
    {"FrameRate", 2, &FrameRateSetting},       {"Pad1 up", 38, &Pad1Keys[KeyUp]},
    {"Pad1 down", 40, &Pad1Keys[KeyDown]},     {"Pad1 left", 37, &Pad1Keys[KeyLeft]},
    {"Pad1 right", 39, &Pad1Keys[KeyRight]},   {"Pad1 A", 78, &Pad1Keys[KeyA]},
    {"Pad1 B", 77, &Pad1Keys[KeyB]},           {"Pad1 start", 13, &Pad1Keys[KeyStart]},
    {"Pad1 select", 32, &Pad1Keys[KeySelect]}, {"Pad2 up", 69, &Pad2Keys[KeyUp]},
    {"Pad2 down", 88, &Pad2Keys[KeyDown]},     {"Pad2 left", 83, &Pad2Keys[KeyLeft]},
    {"Pad2 right", 68, &Pad2Keys[KeyRight]},   {"Pad2 A", 71, &Pad2Keys[KeyA]},
    {"Pad2 B", 72, &Pad2Keys[KeyB]},           {"Pad2 start", 84, &Pad2Keys[KeyStart]},
    {"Pad2 select", 89, &Pad2Keys[KeySelect]}, {"Sound", 1, &SoundSetting},
    {"FrameSkip", 2, &FrameSkipSetting, 0, 2}, {"RewindSeconds", 60, &RewindSecondsSetting, 0, 600},
};

platform::TIniFile SettingsFile;

} // namespace

void CreateSettingsFile(const std::string& path) { SettingsFile = {path, {}, false}; }
void FreeSettingsFile() { SettingsFile = {}; }

// An unreadable file reads as an empty one: every key takes its default.
void ReadSettings() {
    platform::LoadIniFile(SettingsFile);
    for (const Setting& setting : Settings) {
        const int32_t value =
            platform::ReadIniInteger(SettingsFile, Section, setting.Key, setting.Default);
        const bool inRange = value >= setting.Min && value <= setting.Max;
        *setting.Value = inRange ? value : setting.Default;
        if (!inRange)
            std::fprintf(stderr, "vobix: %s: %s=%d is out of range (%d to %d); using %d\n",
                         SettingsFile.Path.c_str(), setting.Key, value, setting.Min, setting.Max,
                         setting.Default);
    }
}

// The file is read again first so that what it holds besides these keys is
// kept, edits made while the program ran included. A file that exists but
// cannot be read is not replaced.
bool WriteSettings() {
    if (SettingsFile.Path.empty()) return false;
    platform::FileResult result = platform::LoadIniFile(SettingsFile);
    if (result.Ok) {
        for (const Setting& setting : Settings)
            platform::WriteIniInteger(SettingsFile, Section, setting.Key, *setting.Value);
        result = platform::SaveIniFile(SettingsFile);
    }
    if (!result.Ok) platform::ShowMessage(result.Error, "Error");
    return result.Ok;
}

} // namespace nes1
