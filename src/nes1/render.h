// Background and sprite renderers: draw a batch of frame rows.
#pragma once

#include <cstdint>

namespace nes1 {

// Draws rows first..last of the frame (nothing when last < first), then the
// sprites of those rows when sprites are shown.
void RenderLines(int32_t first, int32_t last);
void DrawSprites(int32_t first, int32_t last);

} // namespace nes1
