// The settings file: section "Vobix" with the frame-rate value, the
// sixteen pad keys (Windows virtual-key codes), the sound switch and the
// sound filter.
#pragma once

#include <cstdint>
#include <string>

#include "sound/sound.h"

namespace nes1 {

// Index of a key in Pad1Keys and Pad2Keys, the order of the settings file.
enum : int { KeyUp, KeyDown, KeyLeft, KeyRight, KeyA, KeyB, KeyStart, KeySelect, PadKeyCount };

extern int32_t FrameRateSetting; // read and written back; nothing else uses it
extern int32_t Pad1Keys[PadKeyCount];
extern int32_t Pad2Keys[PadKeyCount];
extern int32_t SoundSetting; // 0: the desktop program is silent; any other value: sound
// SoundFilter: "flat" (the default; any other value reads as it) or "console".
extern sound::TOutputFilter SoundFilterSetting;

// Creates the settings file object on `path` (the file is not touched);
// FreeSettingsFile drops it, after which the settings are not written.
void CreateSettingsFile(const std::string& path);
void FreeSettingsFile();

// Reads the 19 keys; a missing file, key or value gives the default.
void ReadSettings();

// Writes the 19 keys, keeping everything else in the file. On failure the
// file is left as it was, the error is shown in a message box and the
// result is false.
bool WriteSettings();

} // namespace nes1
