// The keys of a PC keyboard by their Windows virtual-key codes (the key
// codes of the settings file): their names, as the Options screen shows
// them, and which codes name a key at all.
#pragma once

#include <cstdint>
#include <string>

namespace nes1 {

// The name of the key with Windows virtual-key code `virtualKey`: "Up",
// "Enter", "Space", "Key N", "Key 5", "F5", "Num 4", ...; "None" for 0,
// which binds no key; "Key 123" (the code in decimal) for a code that
// names no key of a PC keyboard.
std::string KeyName(int32_t virtualKey);

// True when `virtualKey` names a key of a PC keyboard; 0 names none.
bool NamesAKey(int32_t virtualKey);

} // namespace nes1
