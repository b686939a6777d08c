// The frame's colour table and the stretched presentation onto the surface.
#include <gtest/gtest.h>

#include <cstring>

#include "nes1/frame.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

using namespace nes1;

auto& Frame = platform::DXDIB.Pixels;
auto& Surface = platform::DXDraw1.Surface;
auto& Colours = platform::DXDIB.ColourTable;

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

TEST(FramePalette, MasterColoursAndRepeatsAbove63) {
    BuildFramePalette();
    const struct {
        int Index;
        uint32_t Colour;
    } spots[] = {
        {0x00, Rgb(104, 104, 104)}, {0x01, Rgb(0, 64, 128)},    {0x09, Rgb(51, 80, 0)},
        {0x16, Rgb(192, 32, 32)},   {0x21, Rgb(64, 192, 255)},  {0x2D, Rgb(51, 51, 51)},
        {0x30, Rgb(255, 255, 255)}, {0x3B, Rgb(170, 255, 170)}, {0x3D, Rgb(153, 153, 153)},
    };
    for (const auto& s : spots)
        EXPECT_EQ(Colours[s.Index], s.Colour) << "index " << s.Index;
    for (int black : {0x0D, 0x0E, 0x0F, 0x1D, 0x1E, 0x1F, 0x2E, 0x2F, 0x3E, 0x3F})
        EXPECT_EQ(Colours[black], 0u) << "index " << black;
    for (int i = 64; i < 256; ++i)
        ASSERT_EQ(Colours[i], Colours[i & 63]) << "index " << i;
}

class PresentTest : public ::testing::Test {
  protected:
    static constexpr uint32_t Margin = 0xABCDEF;

    void SetUp() override {
        for (auto& row : Surface)
            for (uint32_t& pixel : row)
                pixel = Margin;
    }
    void TearDown() override { BuildFramePalette(); }

    // Source coordinate shown at each destination column (or row), read back
    // through a colour table that maps index i to colour i.
    static void ShowCoordinates(bool rows) {
        for (int i = 0; i < 256; ++i)
            Colours[i] = static_cast<uint32_t>(i);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 256; ++x)
                Frame[y][x] = static_cast<uint8_t>(rows ? y : x);
        PresentFrame();
    }
};

// The 255x239 rectangle is stretched to 256x240: every source column but 255
// is shown, in order, and column 127 twice; likewise rows, row 119 twice.
TEST_F(PresentTest, StretchShowsEachSourceOnceButTheMiddleTwice) {
    for (const bool rows : {false, true}) {
        ShowCoordinates(rows);
        const int size = rows ? 240 : 256;
        int shown[256] = {};
        int previous = 0;
        for (int d = 0; d < size; ++d) {
            const int source = static_cast<int>(rows ? Surface[d][32 + 100] : Surface[100][32 + d]);
            ASSERT_GE(source, previous) << "destination " << d;
            previous = source;
            ++shown[source];
        }
        const int middle = rows ? 119 : 127;
        for (int s = 0; s < size; ++s)
            EXPECT_EQ(shown[s], s == size - 1 ? 0
                                : s == middle ? 2
                                              : 1)
                << (rows ? "row " : "column ") << s;
    }
}

TEST_F(PresentTest, PictureAtColumns32To287AndFlipped) {
    BuildFramePalette();
    std::memset(Frame, 0x0D, sizeof Frame);
    std::memset(Frame[0], 0x21, 256);
    const uint64_t flips = platform::headless::FlipCount();
    PresentFrame();
    EXPECT_EQ(platform::headless::FlipCount(), flips + 1);
    for (int x = 0; x < 320; ++x) {
        const uint32_t expected = x < 32 || x > 287 ? Margin : Rgb(64, 192, 255);
        ASSERT_EQ(Surface[0][x], expected) << "column " << x;
    }
    for (int y = 1; y < 240; ++y) {
        ASSERT_EQ(Surface[y][31], Margin) << "row " << y;
        ASSERT_EQ(Surface[y][32], 0u) << "row " << y;
        ASSERT_EQ(Surface[y][287], 0u) << "row " << y;
        ASSERT_EQ(Surface[y][288], Margin) << "row " << y;
    }
}

} // namespace
