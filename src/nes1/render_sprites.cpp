// The sprite renderer: all 64 sprites on every row they cover, sprite 0 drawn
// last so that it lies on top. Colour 0 is transparent; the behind-background
// bit is not honoured. Pixels right of column 255 are dropped.
#include <algorithm>

#include "nes1/memory.h"
#include "nes1/planes.h"
#include "nes1/ppu.h"
#include "nes1/render.h"
#include "platform/platform.h"

namespace nes1 {

void DrawSprites(int32_t first, int32_t last) {
    first = std::max(first, int32_t{0});
    last = std::min(last, int32_t{platform::FrameHeight - 1});
    if (last < first) return;

    const bool tall = PpuCtrl & 0x20;
    const int height = tall ? 16 : 8;
    const int smallTable = (PpuCtrl & 0x08) ? 0x1000 : 0;

    for (int n = 63; n >= 0; --n) {
        const uint8_t* sprite = SpriteRam + n * 4;
        const int top = sprite[0];
        const uint8_t tile = sprite[1];
        const uint8_t attributes = sprite[2];
        const int left = sprite[3];
        if (top > last || top + height - 1 < first) continue;

        const uint8_t* palette = PpuMem + 0x3F10 + (attributes & 3) * 4;
        const bool flipX = attributes & 0x40;
        const bool flipY = attributes & 0x80;
        const int patternBase =
            tall ? (tile & 1) * 0x1000 + (tile >> 1) * 32 : smallTable + tile * 16;
        const int rowEnd = std::min(height, last - top + 1);

        for (int r = std::max(0, first - top); r < rowEnd; ++r) {
            const int q = flipY ? height - 1 - r : r;
            // In 16-pixel mode the bottom half is the next tile, 16 bytes on.
            const uint16_t pattern = static_cast<uint16_t>(patternBase + q + (q >= 8 ? 8 : 0));
            const uint8_t low = PatternByte(pattern);
            const uint8_t high = PatternByte(pattern + 8);
            const uint8_t opaque = low | high;
            if (opaque == 0) continue;

            const PlanePair planes = InterleavePlanes(low, high);
            uint8_t* row = platform::DXDIB.Pixels[top + r];
            for (int k = 0; k < 8; ++k) {
                if (!(opaque & (0x80 >> k))) continue;
                const int column = left + (flipX ? 7 - k : k);
                if (column < platform::FrameWidth) row[column] = palette[ColourNumber(planes, k)];
            }
        }
    }
}

} // namespace nes1
