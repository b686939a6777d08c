// The background renderer. Horizontal scroll moves in whole tiles (its low
// three bits are unused); crossing column 32 or row 30 switches to the
// neighbouring name table by XOR, so every edge wraps as on the console.
// A hidden background is filled with 63, which the master palette shows black.
#include <algorithm>
#include <cstring>

#include "nes1/memory.h"
#include "nes1/planes.h"
#include "nes1/ppu.h"
#include "nes1/render.h"
#include "platform/platform.h"

namespace nes1 {

namespace {

constexpr uint8_t HiddenFill = 63;

// Draws the tiles of one name-table row from `column` up to `end` into out.
uint8_t* DrawTiles(int screen, int tileRow, int patternBase, int column, int end, uint8_t* out) {
    const uint8_t* names = PpuMem + screen + tileRow * 32;
    const uint8_t* attributes = PpuMem + screen + 0x3C0 + (tileRow >> 2) * 8;
    const int attributeShift = (tileRow & 2) * 2;
    for (; column < end; ++column, out += 8) {
        const int group = (attributes[column >> 2] >> ((column & 2) + attributeShift)) & 3;
        const uint8_t* palette = PpuMem + 0x3F00 + group * 4;
        // A tile's 16 pattern bytes never straddle a 1 KB page.
        const int pattern = patternBase + names[column] * 16;
        const uint8_t* planes = PpuPages[pattern >> 10] + (pattern & 0x3FF);
        const PlanePair pair = InterleavePlanes(planes[0], planes[8]);
        out[0] = palette[pair.Even >> 6];
        out[1] = palette[pair.Odd >> 6];
        out[2] = palette[(pair.Even >> 4) & 3];
        out[3] = palette[(pair.Odd >> 4) & 3];
        out[4] = palette[(pair.Even >> 2) & 3];
        out[5] = palette[(pair.Odd >> 2) & 3];
        out[6] = palette[pair.Even & 3];
        out[7] = palette[pair.Odd & 3];
    }
    return out;
}

// The row's 32 tile slots start at column LatchedScrollX / 8 of the base
// table and go on from column 0 of its horizontal neighbour.
void DrawBackgroundRow(int32_t y, uint8_t* out) {
    const int v = LatchedScrollY + y;
    int tileRow = v >> 3;
    int table = 0x2000 + (PpuCtrl & 3) * 0x400;
    if (tileRow >= 30) {
        tileRow -= 30;
        table ^= 0x800;
    }
    const int patternBase = ((PpuCtrl & 0x10) ? 0x1000 : 0) + (v & 7);
    const int firstColumn = LatchedScrollX >> 3;
    out = DrawTiles(table, tileRow, patternBase, firstColumn, 32, out);
    DrawTiles(table ^ 0x400, tileRow, patternBase, 0, firstColumn, out);
}

} // namespace

void RenderLines(int32_t first, int32_t last) {
    first = std::max(first, int32_t{0});
    last = std::min(last, int32_t{platform::FrameHeight - 1});
    if (last < first) return;

    for (int32_t y = first; y <= last; ++y) {
        uint8_t* row = platform::DXDIB.Pixels[y];
        if (PpuMask & 0x08)
            DrawBackgroundRow(y, row);
        else
            std::memset(row, HiddenFill, platform::FrameWidth);
    }
    if (PpuMask & 0x10) DrawSprites(first, last);
}

} // namespace nes1
