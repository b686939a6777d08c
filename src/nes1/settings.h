// The settings file: section "Vobix" with the frame-rate value, the
// sixteen pad keys (Windows virtual-key codes) and the sound switch.
#pragma once

#include <cstdint>
#include <string>

namespace nes1 {

// Index of a key in Pad1Keys and Pad2Keys, the order of the settings file.
enum : int { KeyUp, KeyDown, KeyLeft, KeyRight, KeyA, KeyB, KeyStart, KeySelect, PadKeyCount };

extern int32_t FrameRateSetting; // read and written back; nothing else uses it
extern int32_t Pad1Keys[PadKeyCount];
extern int32_t Pad2Keys[PadKeyCount];
extern int32_t SoundSetting; // 0: the desktop program is silent; any other value: sound

// Creates the settings file object on `path` (the file is not touched);
// FreeSettingsFile drops it, after which the settings are not written.
void CreateSettingsFile(const std::string& path);
void FreeSettingsFile();

// Reads the 18 keys; a missing file, key or integer gives the default. A
// value that is no integer, or a pad key's code that names no key, is
// reported on standard error with what is used instead.
void ReadSettings();

// Writes the 18 keys, keeping everything else in the file. On failure the
// file is left as it was, the error is shown in a message box and the
// result is false.
bool WriteSettings();

} // namespace nes1
