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

void DrawBackgroundRow(int32_t y, uint8_t* out) {
    const int v = LatchedScrollY + y;
    int tileRow = v >> 3;
    const int fineRow = v & 7;
    int table = 0x2000 + (PpuCtrl & 3) * 0x400;
    if (tileRow >= 30) {
        tileRow -= 30;
        table ^= 0x800;
    }
    const int patternBase = ((PpuCtrl & 0x10) ? 0x1000 : 0) + fineRow;
    const int attributeShift = (tileRow & 2) * 2;
    const int firstColumn = LatchedScrollX >> 3;

    for (int slot = 0; slot < 32; ++slot, out += 8) {
        int column = firstColumn + slot;
        int screen = table;
        if (column >= 32) {
            column -= 32;
            screen ^= 0x400;
        }
        const uint8_t tile = PpuMem[screen + tileRow * 32 + column];
        const uint8_t attribute = PpuMem[screen + 0x3C0 + (tileRow >> 2) * 8 + (column >> 2)];
        const int group = (attribute >> ((column & 2) + attributeShift)) & 3;
        const uint8_t* palette = PpuMem + 0x3F00 + group * 4;
        const uint16_t pattern = static_cast<uint16_t>(patternBase + tile * 16);
        const PlanePair planes = InterleavePlanes(PatternByte(pattern), PatternByte(pattern + 8));
        for (int k = 0; k < 8; ++k)
            out[k] = palette[ColourNumber(planes, k)];
    }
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
