// The surface's text font: a bitmap font of 3x6-pixel glyphs (five rows and
// a descender row) for the printable ASCII characters, advancing 4 pixels a
// character, so that a line of n characters is 4n pixels wide.
#pragma once

#include <string_view>

#include "desktop/surface.h"

namespace mainwin {

inline constexpr int GlyphWidth = 3;
inline constexpr int GlyphHeight = 6;
inline constexpr int CharAdvance = 4;

// Draws `text` with its first glyph's top-left corner at (x, y), each font
// pixel as a `scale` by `scale` block; the background is left as it is.
// Characters outside printable ASCII draw nothing but take their place.
// Above scale 1 a character advances 3 x scale + 1 pixels and a space
// 2 x scale + 2, which keeps large words compact.
void DrawText(Canvas canvas, int x, int y, std::string_view text, uint32_t colour, int scale = 1);

} // namespace mainwin
