// The background renderer. Horizontal scroll moves in whole tiles (its low
// three bits are unused); crossing column 32 or row 30 switches to the
// neighbouring name table by XOR, so every edge wraps as on the console.
// A hidden background is filled with 63, which the master palette shows black.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "nes1/memory.h"
#include "nes1/ppu.h"
#include "nes1/render.h"
#include "platform/platform.h"

namespace nes1 {

namespace {

constexpr uint8_t HiddenFill = 63;

// Eight pixels of one byte each, handled as one word: byte k of a Run is
// pixel k, whatever the machine's byte order, as long as words are only
// combined byte by byte (AND, OR, XOR) and stored whole.
using Run = uint64_t;

// The run of a pattern plane byte: pixel k is $FF where bit 7-k is set.
constexpr std::array<Run, 256> PlaneRuns() {
    std::array<Run, 256> runs{};
    for (int plane = 0; plane < 256; ++plane) {
        std::array<uint8_t, 8> pixels{};
        for (int k = 0; k < 8; ++k)
            pixels[k] = (plane & (0x80 >> k)) ? 0xFF : 0;
        runs[plane] = std::bit_cast<Run>(pixels);
    }
    return runs;
}
constexpr std::array<Run, 256> PlaneRun = PlaneRuns();

constexpr Run Repeated(uint8_t byte) { return Run{byte} * 0x0101010101010101u; }

// The four colours of a palette group, each repeated over a run, as the
// choice between them by the low plane and then the high plane needs them.
struct GroupRuns {
    Run Colour0, Colours01, Colour2, Colours23; // Colours01 = colour 0 XOR colour 1
};

// The eight pixels of a pattern line in a group's colours.
Run TilePixels(const GroupRuns& g, uint8_t lowPlane, uint8_t highPlane) {
    const Run low = PlaneRun[lowPlane];
    const Run high = PlaneRun[highPlane];
    const Run colours01 = g.Colour0 ^ (g.Colours01 & low);
    const Run colours23 = g.Colour2 ^ (g.Colours23 & low);
    return colours01 ^ ((colours01 ^ colours23) & high);
}

// Line `fine` of the tiles of one name-table row from `column` up to `end`,
// each looked up for that line alone.
uint8_t* DrawTileLine(const GroupRuns (&groups)[4], int screen, int tileRow, int patternBase,
                      int fine, int column, int end, uint8_t* out) {
    const uint8_t* names = PpuMem + screen + tileRow * 32;
    const uint8_t* attributes = PpuMem + screen + 0x3C0 + (tileRow >> 2) * 8;
    const int attributeShift = (tileRow & 2) * 2;
    for (; column < end; ++column, out += 8) {
        const GroupRuns& g =
            groups[(attributes[column >> 2] >> ((column & 2) + attributeShift)) & 3];
        const int pattern = patternBase + names[column] * 16 + fine;
        const uint8_t* planes = PpuPages[pattern >> 10] + (pattern & 0x3FF);
        const Run pixels = TilePixels(g, planes[0], planes[8]);
        std::memcpy(out, &pixels, sizeof pixels);
    }
    return out;
}

// A tile of a row as its lines are drawn: its colours and the first of
// its 16 pattern bytes (a tile's pattern never straddles a 1 KB page).
struct TileSlot {
    const GroupRuns* Group;
    const uint8_t* Planes;
};

// The tiles of one name-table row from `column` up to `end`, into slots.
TileSlot* TilesOf(const GroupRuns (&groups)[4], int screen, int tileRow, int patternBase,
                  int column, int end, TileSlot* slot) {
    const uint8_t* names = PpuMem + screen + tileRow * 32;
    const uint8_t* attributes = PpuMem + screen + 0x3C0 + (tileRow >> 2) * 8;
    const int attributeShift = (tileRow & 2) * 2;
    for (; column < end; ++column, ++slot) {
        slot->Group = &groups[(attributes[column >> 2] >> ((column & 2) + attributeShift)) & 3];
        const int pattern = patternBase + names[column] * 16;
        slot->Planes = PpuPages[pattern >> 10] + (pattern & 0x3FF);
    }
    return slot;
}

// Line `fine` (0-7) of the row's 32 tiles.
void DrawTiles(const TileSlot (&slots)[32], int fine, uint8_t* out) {
    for (const TileSlot& t : slots) {
        const Run pixels = TilePixels(*t.Group, t.Planes[fine], t.Planes[fine + 8]);
        std::memcpy(out, &pixels, sizeof pixels);
        out += 8;
    }
}

// Rows y.. of the frame that show one row of tiles, as many as remain of
// it up to `last`; returns the next row. The row's 32 tile slots start at
// column LatchedScrollX / 8 of the base table and go on from column 0 of
// its horizontal neighbour.
int32_t DrawBackgroundRows(const GroupRuns (&groups)[4], int32_t y, int32_t last) {
    const int v = LatchedScrollY + y;
    int tileRow = v >> 3;
    int table = 0x2000 + (PpuCtrl & 3) * 0x400;
    if (tileRow >= 30) {
        tileRow -= 30;
        table ^= 0x800;
    }
    const int patternBase = (PpuCtrl & 0x10) ? 0x1000 : 0;
    const int firstColumn = LatchedScrollX >> 3;
    // A single line (a batch of one, as raster effects make) is drawn as
    // the tiles are looked up: slots would only cost.
    const int fine = v & 7;
    if (fine == 7 || y == last) {
        uint8_t* out = platform::DXDIB.Pixels[y];
        out = DrawTileLine(groups, table, tileRow, patternBase, fine, firstColumn, 32, out);
        DrawTileLine(groups, table ^ 0x400, tileRow, patternBase, fine, 0, firstColumn, out);
        return y + 1;
    }
    TileSlot slots[32];
    TileSlot* next = TilesOf(groups, table, tileRow, patternBase, firstColumn, 32, slots);
    TilesOf(groups, table ^ 0x400, tileRow, patternBase, 0, firstColumn, next);
    for (int line = fine; line < 8 && y <= last; ++line, ++y)
        DrawTiles(slots, line, platform::DXDIB.Pixels[y]);
    return y;
}

} // namespace

void RenderLines(int32_t first, int32_t last) {
    first = std::max(first, int32_t{0});
    last = std::min(last, int32_t{platform::FrameHeight - 1});
    if (last < first) return;

    // Palette RAM does not change during a batch.
    GroupRuns groups[4];
    for (int g = 0; g < 4; ++g) {
        const uint8_t* palette = PpuMem + 0x3F00 + g * 4;
        groups[g] = {Repeated(palette[0]), Repeated(palette[0] ^ palette[1]), Repeated(palette[2]),
                     Repeated(palette[2] ^ palette[3])};
    }
    if (PpuMask & 0x08) {
        for (int32_t y = first; y <= last;)
            y = DrawBackgroundRows(groups, y, last);
    } else {
        for (int32_t y = first; y <= last; ++y)
            std::memset(platform::DXDIB.Pixels[y], HiddenFill, platform::FrameWidth);
    }
    if (PpuMask & 0x10) DrawSprites(first, last);
}

} // namespace nes1
