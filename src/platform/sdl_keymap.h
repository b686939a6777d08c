// The desktop back end's key table: Windows virtual-key codes (the key codes
// of the settings file and the key handler) against SDL scancodes. Every key
// of a PC keyboard has a row. The generic Shift, Ctrl and Alt codes (16, 17,
// 18) and Enter (13) name both keys of their pair; a key-down event reports
// the generic code, as Windows does.
#pragma once

namespace platform::sdl {

inline constexpr int MaxScancodesPerKey = 2;

// Fills `scancodes` with the scancodes of the keys `virtualKey` names and
// returns how many there are (0 when it names no key).
int ScancodesOf(int virtualKey, int (&scancodes)[MaxScancodesPerKey]);

// The virtual-key code of the key with `scancode`; 0 when it has none.
int VirtualKeyOf(int scancode);

} // namespace platform::sdl
