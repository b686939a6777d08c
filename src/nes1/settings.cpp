// Reading and writing the settings file.
#include "nes1/settings.h"

namespace nes1 {

namespace {
std::string SettingsPath;
} // namespace

int32_t FrameRateSetting = 2;
int32_t Pad1Keys[PadKeyCount] = {38, 40, 37, 39, 78, 77, 13, 32};
int32_t Pad2Keys[PadKeyCount] = {69, 88, 83, 68, 71, 72, 84, 89};

void CreateSettingsFile(const std::string& path) { SettingsPath = path; }
void FreeSettingsFile() { SettingsPath.clear(); }

void ReadSettings() {}

bool WriteSettings() { return true; }

} // namespace nes1
