// Reading and writing the settings file.
#include "nes1/settings.h"

#include "platform/ini_file.h"
#include "platform/platform.h"

namespace nes1 {

int32_t FrameRateSetting = 0;
int32_t Pad1Keys[PadKeyCount] = {};
int32_t Pad2Keys[PadKeyCount] = {};
int32_t SoundSetting = 1;
sound::TOutputFilter SoundFilterSetting = sound::TOutputFilter::Flat;

namespace {

constexpr const char* Section = "Vobix";
constexpr const char* SoundFilterKey = "SoundFilter";

struct Setting {
    const char* Key;
    int32_t Default;
    int32_t* Value;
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
};

platform::TIniFile SettingsFile;

} // namespace

void CreateSettingsFile(const std::string& path) { SettingsFile = {path, {}, false}; }
void FreeSettingsFile() { SettingsFile = {}; }

// An unreadable file reads as an empty one: every key takes its default.
void ReadSettings() {
    platform::LoadIniFile(SettingsFile);
    for (const Setting& setting : Settings)
        *setting.Value =
            platform::ReadIniInteger(SettingsFile, Section, setting.Key, setting.Default);
    SoundFilterSetting = sound::TOutputFilter::Flat;
    if (const auto filter = platform::ReadIniString(SettingsFile, Section, SoundFilterKey))
        sound::ParseOutputFilter(*filter, SoundFilterSetting);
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
        platform::WriteIniString(SettingsFile, Section, SoundFilterKey,
                                 sound::OutputFilterName(SoundFilterSetting));
        result = platform::SaveIniFile(SettingsFile);
    }
    if (!result.Ok) platform::ShowMessage(result.Error, "Error");
    return result.Ok;
}

} // namespace nes1
