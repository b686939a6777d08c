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

// Stretches the frame onto the surface at column 32 and flips.
void PresentFrame();

} // namespace nes1
