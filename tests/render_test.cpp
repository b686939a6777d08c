// The background and sprite renderers against small hand-set PPU memory.
#include <gtest/gtest.h>

#include <cstring>

#include "nes1/memory.h"
#include "nes1/ppu.h"
#include "nes1/render.h"
#include "platform/platform.h"

namespace {

using namespace nes1;

// This value lies outside both palette ranges and differs from the 63 of a hidden background, so
// an unwritten pixel cannot be taken for a drawn one.
constexpr uint8_t Untouched = 0xEE;
constexpr uint8_t BackgroundPaletteBase = 0x40; // $3F00 + i holds 0x40 + i
constexpr uint8_t SpritePaletteBase = 0x60;     // $3F10 + i holds 0x60 + i

// Stands in for character ROM: SetUp points the eight 1 KB PPU pages at it, so tile t of the $0000
// table is at t * 16 and of the $1000 table at 0x1000 + t * 16.
uint8_t Patterns[0x2000];
auto& Frame = platform::DXDIB.Pixels;

// Tile number at name-table row R, column C of every table; the table itself
// shows through the attribute group, which is the table's index.
uint8_t TileAt(int row, int column) { return static_cast<uint8_t>(row * 8 + (column & 7)); }

// What one tile slot of a frame row shows. Background patterns are made so
// that the low plane is the tile number (inverted in the $1000 table) and the
// high plane marks the fine row with one pixel.
struct Cell {
    // The -1 defaults mean that the slot could not be read as one background tile. No expected
    // cell has them, so such a slot fails the comparison.
    int Tile = -1;
    int FineRow = -1;
    int Group = -1;
    bool operator==(const Cell&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Cell& c) {
    return os << "{tile " << c.Tile << ", fine row " << c.FineRow << ", group " << c.Group << "}";
}

// Turns eight frame pixels back into the tile that drew them. A pixel is 0x40 + group * 4 +
// colour; bit 0 of the colour is one bit of the tile number, leftmost highest, and bit 1 marks the
// fine row. For example 0x47 gives 7: group 1, colour 3, so a set tile bit and the mark.
Cell ReadCell(int y, int slot) {
    Cell cell{0, -1, -1};
    for (int k = 0; k < 8; ++k) {
        const int v = Frame[y][slot * 8 + k] - BackgroundPaletteBase;
        // Rejects unwritten pixels, the hidden background's 63 (which gives -1) and sprite
        // colours, which start at 32 here.
        if (v < 0 || v > 15) return {};
        const int group = v >> 2, colour = v & 3;
        // A tile slot has a single attribute group, so mixed groups mean that the slot was put
        // together from different tiles.
        if (cell.Group >= 0 && cell.Group != group) return {};
        cell.Group = group;
        cell.Tile |= (colour & 1) << (7 - k);
        // The mark stands in column f of fine row f, so its position is the row number. A second
        // mark gives 99, which matches no row.
        if (colour & 2) cell.FineRow = cell.FineRow < 0 ? k : 99;
    }
    return cell;
}

// The table index doubles as the expected group, because FillBackground fills each table's
// attributes with its own index.
Cell Expected(int table, int row, int column, int fineRow) {
    return {TileAt(row, column), fineRow, table};
}

// Rebuilds all the renderer's inputs before each test: empty name tables, blank patterns, sprites
// out of sight, a palette of distinct bytes, scroll 0 and the background alone switched on.
class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(PpuMem, 0, PpuMemSize);
        std::memset(SpriteRam, 0, SpriteRamSize);
        // Zeroed sprite memory would put all 64 sprites at the top left corner, so each gets a Y
        // past the last row, 239.
        for (int n = 0; n < 64; ++n)
            SpriteRam[n * 4] = 240; // below the picture: drawn nowhere
        std::memset(Frame, Untouched, sizeof Frame);
        std::memset(Patterns, 0, sizeof Patterns);
        for (int page = 0; page < 8; ++page)
            PpuPages[page] = Patterns + page * 0x400;
        for (int i = 0; i < 16; ++i) {
            PpuMem[0x3F00 + i] = static_cast<uint8_t>(BackgroundPaletteBase + i);
            PpuMem[0x3F10 + i] = static_cast<uint8_t>(SpritePaletteBase + i);
        }
        PpuCtrl = 0;
        PpuMask = 0x08;
        LatchedScrollX = 0;
        LatchedScrollY = 0;
    }
    // Patterns has static storage, but the page table is shared with other tests and must not keep
    // pointing at this file's patterns.
    void TearDown() override { ClearPages(); }

    // Makes every tile slot identify itself to ReadCell: the patterns carry tile number and fine
    // row, the attributes carry the table. Tests that change single tiles or attributes must do so
    // after this call.
    static void FillBackground() {
        for (int tile = 0; tile < 256; ++tile)
            for (int f = 0; f < 8; ++f) {
                Patterns[tile * 16 + f] = static_cast<uint8_t>(tile);
                Patterns[tile * 16 + f + 8] = static_cast<uint8_t>(0x80 >> f);
                Patterns[0x1000 + tile * 16 + f] = static_cast<uint8_t>(~tile);
                Patterns[0x1000 + tile * 16 + f + 8] = static_cast<uint8_t>(0x80 >> f);
            }
        for (int table = 0; table < 4; ++table) {
            uint8_t* base = PpuMem + 0x2000 + table * 0x400;
            for (int row = 0; row < 30; ++row)
                for (int column = 0; column < 32; ++column)
                    base[row * 32 + column] = TileAt(row, column);
            // An attribute byte holds four 2-bit groups, and multiplying by 0x55 repeats the index
            // in all of them: table 2 gives 0xAA, group 2 everywhere.
            std::memset(base + 0x3C0, table * 0x55, 64);
        }
    }

    // The address includes the fine row, and the high plane lies 8 bytes after the low one: row 3
    // of tile 1 is 0x0013, with its high byte at 0x001B.
    static void SetPatternRow(int address, uint8_t low, uint8_t high) {
        Patterns[address] = low;
        Patterns[address + 8] = high;
    }

    // Y is stored as given and is the sprite's first row on the frame: 100 covers rows 100 to 107.
    // A Y or X above 255 would lose its high bits in the cast.
    static void PlaceSprite(int n, int y, uint8_t tile, uint8_t attributes, int x) {
        SpriteRam[n * 4] = static_cast<uint8_t>(y);
        SpriteRam[n * 4 + 1] = tile;
        SpriteRam[n * 4 + 2] = attributes;
        SpriteRam[n * 4 + 3] = static_cast<uint8_t>(x);
    }

    static bool RowUntouched(int y) {
        for (int x = 0; x < 256; ++x)
            if (Frame[y][x] != Untouched) return false;
        return true;
    }
};

// ---- Background ----

TEST_F(RenderTest, ScrollZeroShowsTableRowsAndFineRows) {
    FillBackground();
    RenderLines(0, 239);
    for (int y = 0; y < 240; ++y)
        for (int slot = 0; slot < 32; ++slot)
            ASSERT_EQ(ReadCell(y, slot), Expected(0, y >> 3, slot, y & 7))
                << "row " << y << " slot " << slot;
}

// The first five fields set the scroll and pick one slot of the frame; the other four name the
// table position that must show there.
struct ScrollCase {
    uint8_t Ctrl, ScrollX, ScrollY;
    int Y, Slot;
    int Table, Row, Column, FineRow;
};

TEST_F(RenderTest, ScrollAndTableWrap) {
    const ScrollCase cases[] = {
        {0, 7, 0, 13, 5, 0, 1, 5, 5},     // low three bits of X unused
        {0, 8, 0, 13, 5, 0, 1, 6, 5},     // one tile left
        {0, 8, 0, 13, 31, 1, 1, 0, 5},    // rightmost tile from $2400 column 0
        {0, 255, 0, 0, 0, 0, 0, 31, 0},   // first column 31
        {0, 255, 0, 0, 1, 1, 0, 0, 0},    //
        {0, 0, 16, 223, 3, 0, 29, 3, 7},  // v = 239: last row of $2000
        {0, 0, 16, 232, 0, 2, 1, 0, 0},   // v = 248: row 31 wraps to row 1 of $2800
        {0, 0, 239, 1, 0, 2, 0, 0, 0},    // v = 240: row 0 of $2800
        {1, 0, 0, 0, 0, 1, 0, 0, 0},      // base $2400
        {1, 8, 0, 0, 31, 0, 0, 0, 0},     // $2400 wraps right to $2000
        {2, 0, 8, 239, 0, 0, 0, 0, 7},    // $2800 wraps down to $2000
        {3, 16, 8, 236, 30, 0, 0, 0, 4},  // $2C00 wraps both ways to $2000
        {3, 16, 8, 236, 29, 1, 0, 31, 4}, // down only: $2400
    };
    FillBackground();
    for (const ScrollCase& c : cases) {
        PpuCtrl = c.Ctrl;
        LatchedScrollX = c.ScrollX;
        LatchedScrollY = c.ScrollY;
        RenderLines(c.Y, c.Y);
        EXPECT_EQ(ReadCell(c.Y, c.Slot), Expected(c.Table, c.Row, c.Column, c.FineRow))
            << "ctrl " << int(c.Ctrl) << " scroll " << int(c.ScrollX) << "," << int(c.ScrollY)
            << " row " << c.Y << " slot " << c.Slot;
    }
}

TEST_F(RenderTest, HorizontalScrollMovesInWholeTiles) {
    FillBackground();
    RenderLines(0, 239);
    static uint8_t atZero[240][256];
    // A flat copy, so the later row comparisons count on frame rows lying 256 bytes apart.
    std::memcpy(atZero, Frame, sizeof atZero);

    LatchedScrollX = 7;
    RenderLines(0, 239);
    EXPECT_EQ(std::memcmp(atZero, Frame, sizeof atZero), 0) << "scroll 7 differs from 0";

    LatchedScrollX = 8;
    RenderLines(0, 239);
    // Scrolling by 8 moves the picture one tile left. Just 248 columns can be compared, since the
    // last 8 now come from the neighbouring table.
    for (int y = 0; y < 240; ++y)
        ASSERT_EQ(std::memcmp(Frame[y], atZero[y] + 8, 248), 0) << "row " << y;
}

TEST_F(RenderTest, AttributeQuadrantsAndPatternBits) {
    FillBackground();
    // 0xE4 is 11 10 01 00 in binary. The lowest pair belongs to the top left 2x2 tiles, then come
    // top right, bottom left and bottom right. Slots 3 and 8 check that the neighbouring attribute
    // bytes stay in force.
    PpuMem[0x23C1] = 0xE4; // rows 0-3, columns 4-7: groups 0, 1 / 2, 3
    RenderLines(0, 31);
    EXPECT_EQ(ReadCell(0, 4).Group, 0);
    EXPECT_EQ(ReadCell(8, 6).Group, 1);
    EXPECT_EQ(ReadCell(16, 5).Group, 2);
    EXPECT_EQ(ReadCell(24, 7).Group, 3);
    EXPECT_EQ(ReadCell(0, 3).Group, 0);
    EXPECT_EQ(ReadCell(0, 8).Group, 0);

    // Colour 0 comes from the group's own entry; palette bytes are stored as is.
    PpuMem[0x2000] = 0x77;
    SetPatternRow(0x0770, 0x55, 0x33); // colour numbers 0 1 2 3 0 1 2 3
    PpuMem[0x23C0] = 0x01;             // group 1 for columns 0-1, rows 0-1
    // 0x9A is above 63, so a renderer that masked palette bytes to six bits would fail. Pixel 0
    // must show 0x0D from $3F04 and not the 0x40 at $3F00.
    const uint8_t group1[4] = {0x0D, 0x3F, 0x9A, 0x21};
    std::memcpy(PpuMem + 0x3F04, group1, 4);
    RenderLines(0, 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(Frame[0][k], group1[k & 3]) << "pixel " << k;
}

TEST_F(RenderTest, BackgroundPatternTableAt1000) {
    FillBackground();
    // Bit 4 selects the $1000 table, whose low planes are inverted. Slot 9 of tile row 5 holds 5 *
    // 8 + 1 = 41, so it must read as 214.
    PpuCtrl = 0x10;
    RenderLines(40, 40);
    EXPECT_EQ(ReadCell(40, 9).Tile, static_cast<uint8_t>(~TileAt(5, 9)));
}

TEST_F(RenderTest, HiddenBackgroundIsFilledWith63) {
    FillBackground();
    PpuMask = 0x00;
    // Both ends of the range are included: rows 10 and 20 are filled, while 9 and 21 stay as they
    // were.
    RenderLines(10, 20);
    for (int y = 10; y <= 20; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(Frame[y][x], 63) << y << "," << x;
    EXPECT_TRUE(RowUntouched(9));
    EXPECT_TRUE(RowUntouched(21));
}

TEST_F(RenderTest, OnlyRowsOfTheRangeAreWritten) {
    FillBackground();
    PpuMask = 0x18;
    SetPatternRow(0x0010, 0xFF, 0x00);
    for (int r = 1; r < 8; ++r)
        SetPatternRow(0x0010 + r, 0xFF, 0x00);
    // The sprite starts above the tested range and reaches past the bottom of the frame, so both
    // the background and the sprite drawing have to keep to the range.
    PlaceSprite(0, 234, 1, 0, 100); // rows 234-241

    // A last row before the first one is an empty range and must write nothing, at the top of the
    // frame as well as at the bottom.
    RenderLines(0, -1);
    RenderLines(239, 238);
    for (int y = 0; y < 240; ++y)
        ASSERT_TRUE(RowUntouched(y)) << "row " << y;

    RenderLines(236, 238);
    for (int y = 0; y < 240; ++y)
        EXPECT_EQ(RowUntouched(y), y < 236 || y > 238) << "row " << y;
    EXPECT_EQ(Frame[236][100], SpritePaletteBase + 1);
    EXPECT_EQ(Frame[238][107], SpritePaletteBase + 1);
}

// ---- Sprites ----

class SpriteTest : public RenderTest {
  protected:
    // Turns the background off. Tests that call DrawSprites directly also get no fill with 63, so
    // pixels a sprite leaves out keep the Untouched value.
    void SetUp() override {
        RenderTest::SetUp();
        PpuMask = 0x10;
    }
};

TEST_F(SpriteTest, CoversRowsFromYDownWithTransparentColourZero) {
    for (int r = 0; r < 8; ++r)
        SetPatternRow(0x0010 + r, 0x55, 0x33); // colour numbers 0 1 2 3 0 1 2 3
    PlaceSprite(5, 100, 1, 0x02, 40);
    DrawSprites(0, 238);
    EXPECT_TRUE(RowUntouched(99));
    EXPECT_TRUE(RowUntouched(108));
    for (int y = 100; y < 108; ++y)
        for (int k = 0; k < 8; ++k) {
            // Attribute value 2 selects the third group of four, so colours 1 to 3 give 0x69 to
            // 0x6B, and colour 0 leaves the frame pixel alone.
            const int c = k & 3;
            EXPECT_EQ(Frame[y][40 + k], c ? SpritePaletteBase + 8 + c : Untouched)
                << y << "," << 40 + k;
        }
}

TEST_F(SpriteTest, Flips) {
    for (int r = 0; r < 8; ++r)
        SetPatternRow(0x0020 + r, static_cast<uint8_t>(0x80 >> r), 0); // a diagonal
    struct Case {
        // Bit 6 mirrors the columns and bit 7 the rows. Either one turns the diagonal into the
        // other diagonal, and both together turn it back, so 0xC0 looks like no flip.
        uint8_t Attributes;
        bool ColumnMirrored;
    } cases[] = {{0x00, false}, {0x40, true}, {0x80, true}, {0xC0, false}};
    for (const Case& c : cases) {
        std::memset(Frame, Untouched, sizeof Frame);
        PlaceSprite(0, 60, 2, c.Attributes, 80);
        DrawSprites(0, 238);
        for (int r = 0; r < 8; ++r) {
            const int column = 80 + (c.ColumnMirrored ? 7 - r : r);
            for (int x = 80; x < 88; ++x)
                EXPECT_EQ(Frame[60 + r][x], x == column ? SpritePaletteBase + 1 : Untouched)
                    << "attributes " << int(c.Attributes) << " row " << r << " column " << x;
        }
    }
}

// Sprite 3 is opaque in its left half and must win there with 0x65. Its transparent right half
// lets sprite 10 show through with 0x69.
TEST_F(SpriteTest, LowerNumberedSpriteLiesOnTop) {
    for (int r = 0; r < 8; ++r) {
        SetPatternRow(0x0010 + r, 0xF0, 0x00); // left half opaque
        SetPatternRow(0x0020 + r, 0xFF, 0x00); // all opaque
    }
    PlaceSprite(3, 50, 1, 0x01, 20);
    PlaceSprite(10, 50, 2, 0x02, 20);
    DrawSprites(0, 238);
    for (int x = 20; x < 28; ++x)
        EXPECT_EQ(Frame[53][x], SpritePaletteBase + (x < 24 ? 4 : 8) + 1) << x;
}

// There is no limit of sprites per row: all 64 must appear. They stand 4 pixels apart and overlap,
// but each has just its leftmost pixel opaque, so no sprite hides another's.
TEST_F(SpriteTest, AllSixtyFourOnOneRow) {
    SetPatternRow(0x0030, 0x80, 0x00); // one pixel
    for (int n = 0; n < 64; ++n)
        PlaceSprite(n, 70, 3, static_cast<uint8_t>(n & 3), n * 4);
    DrawSprites(70, 70);
    for (int n = 0; n < 64; ++n)
        EXPECT_EQ(Frame[70][n * 4], SpritePaletteBase + (n & 3) * 4 + 1) << "sprite " << n;
}

TEST_F(SpriteTest, CoversTheBackgroundWhateverAttributeBit5) {
    FillBackground();
    PpuMask = 0x18;
    SetPatternRow(0x0010, 0xFF, 0xFF);
    // Attribute bit 5 is set, yet the sprite must still cover the background.
    PlaceSprite(0, 30, 1, 0x20, 16);
    RenderLines(0, 238);
    for (int x = 16; x < 24; ++x)
        EXPECT_EQ(Frame[30][x], SpritePaletteBase + 3) << x;
    // The slot right of the sprite keeps its background. Frame row 30 is tile row 3, fine row 6.
    EXPECT_EQ(ReadCell(30, 3), Expected(0, 3, 3, 6));
}

TEST_F(SpriteTest, ShownOnHiddenBackgroundAndNotWhenSpritesHidden) {
    SetPatternRow(0x0010, 0xFF, 0x00);
    PlaceSprite(0, 30, 1, 0, 16);
    // RenderLines fills the hidden background with 63 first and then draws the sprites over it, so
    // 63 shows beside the sprite.
    RenderLines(30, 30);
    EXPECT_EQ(Frame[30][15], 63);
    EXPECT_EQ(Frame[30][16], SpritePaletteBase + 1);

    PpuMask = 0x00;
    RenderLines(30, 30);
    EXPECT_EQ(Frame[30][16], 63);
}

TEST_F(SpriteTest, EightByEightPatternTable) {
    SetPatternRow(0x0020, 0x80, 0x00);
    SetPatternRow(0x1020, 0x01, 0x00);
    // The same tile has its pixel at the left in the $0000 table and at the right in the $1000
    // table, so the lit column tells which table was used. Bit 3 of PpuCtrl chooses it.
    PlaceSprite(0, 10, 2, 0, 0);
    DrawSprites(10, 10);
    EXPECT_EQ(Frame[10][0], SpritePaletteBase + 1);
    EXPECT_EQ(Frame[10][7], Untouched);

    std::memset(Frame, Untouched, sizeof Frame);
    PpuCtrl = 0x08;
    DrawSprites(10, 10);
    EXPECT_EQ(Frame[10][0], Untouched);
    EXPECT_EQ(Frame[10][7], SpritePaletteBase + 1);
}

// Tile $05 in 16-pixel mode: top half at $1040, bottom half at $1050. Row q
// of the pair has one opaque pixel, at column q & 7, colour 1 on top and
// colour 3 below.
TEST_F(SpriteTest, SixteenPixelTilePairs) {
    for (int q = 0; q < 8; ++q) {
        SetPatternRow(0x1040 + q, static_cast<uint8_t>(0x80 >> q), 0x00);
        SetPatternRow(0x1050 + q, static_cast<uint8_t>(0x80 >> q), static_cast<uint8_t>(0x80 >> q));
    }
    PpuCtrl = 0x28; // 16-pixel sprites; the 8x8 table bit has no effect
    for (const uint8_t attributes : {uint8_t{0x00}, uint8_t{0x80}}) {
        std::memset(Frame, Untouched, sizeof Frame);
        PlaceSprite(0, 100, 0x05, attributes, 8);
        DrawSprites(0, 238);
        EXPECT_TRUE(RowUntouched(99));
        EXPECT_TRUE(RowUntouched(116));
        for (int r = 0; r < 16; ++r) {
            // A vertical flip turns the whole 16-row pair over, not each half by itself: the first
            // row shows row 15 of the pair, from the bottom tile.
            const int q = attributes ? 15 - r : r;
            for (int x = 8; x < 16; ++x) {
                const int expected =
                    x - 8 == (q & 7) ? SpritePaletteBase + (q < 8 ? 1 : 3) : Untouched;
                EXPECT_EQ(Frame[100 + r][x], expected)
                    << "attributes " << int(attributes) << " row " << r << " column " << x;
            }
        }
    }

    // An even tile number takes the pair from $0000.
    SetPatternRow(0x0040, 0xFF, 0x00);
    // Bit 0 of the tile number picks the table and the rest the pair: 0x05 gives 0x1000 + 4 * 16 =
    // 0x1040, while 0x04 gives 0x0040.
    PlaceSprite(0, 20, 0x04, 0, 0);
    DrawSprites(20, 20);
    EXPECT_EQ(Frame[20][3], SpritePaletteBase + 1);
}

TEST_F(SpriteTest, SplitAcrossTwoBatchesDrawsEveryRowOnce) {
    PpuCtrl = 0x20;
    // The lower tile starts at 0x10, because bytes 8 to 15 are the upper tile's high plane: row 9
    // goes to 0x11. The row number as high plane makes all 16 rows different, so a batch that
    // resumed at the wrong row would show.
    for (int q = 0; q < 16; ++q)
        SetPatternRow(0x0000 + q + (q >= 8 ? 8 : 0), static_cast<uint8_t>(0x81 >> (q & 1)),
                      static_cast<uint8_t>(q));
    PlaceSprite(0, 92, 0, 0, 30); // rows 92-107
    PlaceSprite(1, 84, 0, 1, 60); // rows 84-99: ends just before the second batch
    // One call over all rows gives the reference that the two batches together have to equal.
    DrawSprites(0, 238);
    static uint8_t whole[240][256];
    std::memcpy(whole, Frame, sizeof whole);

    std::memset(Frame, Untouched, sizeof Frame);
    DrawSprites(0, 99);
    for (int y = 100; y < 240; ++y)
        ASSERT_TRUE(RowUntouched(y)) << "row " << y;
    EXPECT_EQ(std::memcmp(Frame, whole, 100 * 256), 0);

    std::memset(Frame, 0x11, 100 * 256); // the first batch's rows must stay as they are
    // Sprite 0 began in the first batch, so this call has to continue with its row 100 - 92 = 8.
    // Sprite 1 ended at row 99 and must not appear again.
    DrawSprites(100, 238);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(Frame[y][x], 0x11) << y << "," << x;
    EXPECT_EQ(std::memcmp(Frame[100], whole[100], 140 * 256), 0);
}

TEST_F(SpriteTest, PixelsPastColumn255AreDropped) {
    SetPatternRow(0x0010, 0xFF, 0x00);
    const uint32_t colourZero = platform::DXDIB.ColourTable[0];
    // Columns 252 to 259 are asked for and the last four do not exist. Written without a check,
    // they would turn up at the start of row 11.
    PlaceSprite(0, 10, 1, 0x00, 252);
    PlaceSprite(1, 239, 1, 0x40, 250); // last frame row, flipped
    DrawSprites(0, 239);
    for (int x = 252; x < 256; ++x)
        EXPECT_EQ(Frame[10][x], SpritePaletteBase + 1) << x;
    for (int x = 250; x < 256; ++x)
        EXPECT_EQ(Frame[239][x], SpritePaletteBase + 1) << x;
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(Frame[10][x], Untouched) << x;
        EXPECT_EQ(Frame[11][x], Untouched) << x;
        EXPECT_EQ(Frame[239][x], Untouched) << x;
    }
    // Row 239 has no row after it, so pixels running past its end could land outside the picture.
    // The colour table entry is compared with its earlier value to catch that.
    EXPECT_EQ(platform::DXDIB.ColourTable[0], colourZero);
}

} // namespace
