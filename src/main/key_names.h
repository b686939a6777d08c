// Names of the keys the settings bind, as the Options screen shows them.
#pragma once

#include <cstdint>
#include <string>

namespace mainwin {

// The name of the key with Windows virtual-key code `virtualKey`: "Up",
// "Enter", "Space", "Key N", "Key 5", "F5", "Num 4", ...; "None" for 0,
// which binds no key; "Key 123" (the code in decimal) for a code that
// names no key of a PC keyboard.
std::string KeyName(int32_t virtualKey);

} // namespace mainwin
