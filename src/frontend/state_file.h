// The whole-machine state as a file: the record of nes1/machine_state.h,
// byte for byte. Slot N (1-9) is the image's name up to its first "." then
// "stateN", beside the image (Game.nes: Game.state1); the input script's
// "FRAME state-save N" and "FRAME state-load N" write and read it, as the
// desktop's F2 and F3 do (desktop/slots.h).
// --save-state and --load-state name a file of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nes1 {
enum class StateFault; // nes1/machine_state.h
}

namespace mainwin {

inline constexpr int FirstStateSlot = 1;
inline constexpr int LastStateSlot = 9;

// The slot's file name, in the current folder.
std::string StateSlotFileName(int slot);

// Reads the record in the file `path` and checks it against the loaded
// image; false, with `error` ("PATH: why"), when the file cannot be read or
// holds no record this machine loads. `fault`, when given, receives why a
// record that was read is refused (None otherwise).
bool ReadStateFile(const std::string& path, std::vector<uint8_t>& record, std::string& error,
                   nes1::StateFault* fault = nullptr);

// Writes the machine's record to the slot's file through a temporary file
// renamed over it; an existing folder, device or pipe of that name is not
// replaced. False after a message; `reason`, when given, receives the error
// without the file's path.
bool SaveStateSlot(int slot, std::string* reason = nullptr);

// Loads the slot's record into the machine; false after a message, the
// machine unchanged, when the file cannot be read or is refused.
bool LoadStateSlot(int slot);

} // namespace mainwin
