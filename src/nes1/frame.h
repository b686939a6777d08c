// The master palette, the frame's colour table and frame presentation.
#pragma once

#include <cstdint>

namespace nes1 {

struct Rgb {
    uint8_t R, G, B;
};

extern const Rgb MasterPalette[64];

// Sets up the frame's colour table from the master palette.
void BuildFramePalette();

// Whether the surface is shown at every flip (true by default); while it is
// false, PresentFrame only keeps the frame for DrawPresentedFrame.
extern bool SurfaceShown;

// Keeps the frame and its colour table as the presented frame, stretches it
// onto the surface at column 32 when the surface is shown, and flips.
void PresentFrame();

// Stretches the last presented frame, through the colour table it was
// presented with, onto the surface at column 32.
void DrawPresentedFrame();

} // namespace nes1
