// The web back end: the page's canvas, its keyboard and the Gamepad API,
// messages shown in the page. The page's script (src/web/page.js) is the
// other side of every call here. Flip only notes that there is a new
// picture: the page takes it at its display frame, when the surface's
// picture area (columns 32-287) is converted to RGBA for the canvas.
// Nothing blocks: pauses take no time, and the page runs the frames from
// its display frames, never waiting inside a run.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::web {

const Backend& WebBackend();

// The keys held down, one byte per virtual-key code (1 while down), which
// the page writes from its key events.
uint8_t* KeyStates();

// Called by ProcessMessages at every frame's line 240 (none by default).
void SetMessageHandler(void (*handler)());

// The picture as the canvas shows it: 256x240 RGBA, the surface's picture
// area as ConvertPicture last found it.
uint8_t* Picture();

// Whether the surface was flipped since the last call.
bool TakeFlip();

// Converts the surface's picture area into Picture().
void ConvertPicture();

// The first gamepad's input states (bit n: state n, as DeviceStates gives
// them), which the page reads at each display frame; both pads get them.
void SetGamepadStates(uint64_t states);

// The page's clock in milliseconds (performance.now()).
double Now();

} // namespace platform::web
