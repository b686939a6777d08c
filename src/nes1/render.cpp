// Placeholder until the renderers land.
#include "nes1/render.h"

namespace nes1 {
void RenderLines(int32_t, int32_t) {}
void DrawSprites(int32_t, int32_t) {}
} // namespace nes1
