// The pictures of IL1 and the surface font: sizes, transparent colours,
// the pointer's hotspot, the menu words' alignment with their highlights.
#include <gtest/gtest.h>

#include <vector>

#include "desktop/font.h"
#include "desktop/pictures.h"
#include "desktop/surface.h"

namespace {

using namespace mainwin;

class Pictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { MakePictures(); }

    static uint32_t At(int index, int x, int y) {
        const Picture& p = IL1[index];
        return p.Pixels[static_cast<size_t>(y) * p.Width + x];
    }
};

struct PictureCase {
    int Index;
    int Width, Height;
    bool HasTransparent;
    uint32_t Transparent;
};

constexpr uint32_t Magenta = Rgb(255, 0, 255);

const PictureCase PictureCases[] = {
    {PointerPicture, 63, 52, true, Magenta},
    {MenuPanelPicture, 120, 180, true, 0},
    {LoadRomHighlight, 62, 12, true, PanelBlue},
    {OptionsHighlight, 65, 12, true, PanelBlue},
    {RomInfoHighlight, 54, 12, true, PanelBlue},
    {AboutHighlight, 54, 12, true, PanelBlue},
    {QuitHighlight, 54, 12, true, PanelBlue},
    {SliderTrackPicture, 14, 190, true, Rgb(77, 77, 77)},
    {SliderKnobPicture, 10, 20, false, 0},
    {ScreenPanelPicture, 265, 210, true, 0},
    {PointerHeldPicture, 63, 52, true, Magenta},
};

// Every picture has its size and transparent colour, and shows it at its
// bottom-right corner (rounded corners, backgrounds) but is not all
// background.
TEST_F(Pictures, SizesAndTransparentColours) {
    for (const PictureCase& c : PictureCases) {
        const Picture& p = IL1[c.Index];
        EXPECT_EQ(p.Width, c.Width) << c.Index;
        EXPECT_EQ(p.Height, c.Height) << c.Index;
        ASSERT_EQ(p.Pixels.size(), static_cast<size_t>(c.Width) * c.Height) << c.Index;
        EXPECT_EQ(p.HasTransparent, c.HasTransparent) << c.Index;
        if (!c.HasTransparent) continue;
        EXPECT_EQ(p.TransparentColour, c.Transparent) << c.Index;
        EXPECT_EQ(At(c.Index, c.Width - 1, c.Height - 1), c.Transparent) << c.Index;
        size_t background = 0;
        for (uint32_t pixel : p.Pixels)
            background += pixel == c.Transparent;
        EXPECT_LT(background, p.Pixels.size() - p.Pixels.size() / 20) << c.Index;
    }
}

TEST_F(Pictures, DrawingLeavesOutTheTransparentColour) {
    std::vector<uint32_t> pixels(320 * 240, 0x777777);
    const Canvas canvas{pixels.data(), 320, 240};
    DrawPicture(canvas, PointerPicture, 100, 100);
    EXPECT_EQ(PixelAt(canvas, 100, 100), 0x777777u) << "magenta corner left out";
    EXPECT_EQ(PixelAt(canvas, 108, 110), At(PointerPicture, 8, 10));
    DrawPicture(canvas, SliderKnobPicture, 310, 230); // clipped at the edges
    EXPECT_EQ(PixelAt(canvas, 319, 239), At(SliderKnobPicture, 9, 9));
    DrawPicture(canvas, ScreenPanelPicture, -2, -2);
    EXPECT_EQ(PixelAt(canvas, 0, 0), 0x777777u) << "rounded corner left out";
    EXPECT_EQ(PixelAt(canvas, 100, 100), PanelBlue);
}

// The pointer is drawn 8 pixels up and left of the cursor: the open
// glove's fingertip is at (8, 8); the closed glove has no finger there.
TEST_F(Pictures, PointerHotspot) {
    EXPECT_NE(At(PointerPicture, 8, 8), Magenta);
    EXPECT_EQ(At(PointerPicture, 8, 4), Magenta);
    EXPECT_EQ(At(PointerHeldPicture, 8, 8), Magenta);
    EXPECT_NE(At(PointerHeldPicture, 8, 30), Magenta);
}

// Each highlight's red word covers the panel's black word exactly, so
// that a highlighted item shows no black.
TEST_F(Pictures, HighlightsCoverThePanelWords) {
    for (int item = 0; item < 5; ++item) {
        const int index = LoadRomHighlight + item;
        const Picture& h = IL1[index];
        int red = 0;
        for (int y = 0; y < h.Height; ++y)
            for (int x = 0; x < h.Width; ++x) {
                const bool word = At(index, x, y) != PanelBlue;
                const uint32_t under =
                    At(MenuPanelPicture, MenuWords[item].X + x, MenuWords[item].Y + y);
                EXPECT_EQ(word, under == 0) << MenuWords[item].Text << " at " << x << ", " << y;
                red += word;
            }
        EXPECT_GT(red, 40) << MenuWords[item].Text;
    }
}

TEST_F(Pictures, PanelsAreBlueWithAGreyRim) {
    for (int index : {MenuPanelPicture, ScreenPanelPicture}) {
        const Picture& p = IL1[index];
        EXPECT_EQ(At(index, p.Width / 2, p.Height - 20), PanelBlue);
        const uint32_t rim = At(index, p.Width / 2, 1);
        EXPECT_NE(rim, PanelBlue);
        EXPECT_EQ((rim >> 16) & 0xFF, (rim >> 8) & 0xFF) << "grey";
    }
    const int starX = MenuWords[0].X - 14, starY = MenuWords[0].Y + 5;
    EXPECT_EQ(At(MenuPanelPicture, starX, starY), Rgb(255, 220, 0)) << "a yellow star";
}

std::vector<uint32_t> Rendered(const char* text, int scale, int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    DrawText({pixels.data(), width, height}, 0, 0, text, 1, scale);
    return pixels;
}

// The ink's right-most column plus one, in a rendering of `text`.
int InkWidth(const char* text, int scale) {
    const std::vector<uint32_t> pixels = Rendered(text, scale, 200, 20);
    int width = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            if (pixels[static_cast<size_t>(y) * 200 + x]) width = std::max(width, x + 1);
    return width;
}

TEST(Font, FourPixelsACharacter) {
    EXPECT_EQ(InkWidth("I", 1), 3);
    EXPECT_EQ(InkWidth("II", 1), 7);
    EXPECT_EQ(InkWidth("I I", 1), 11);
    EXPECT_EQ(InkWidth("\x01I", 1), 7) << "an undrawable character keeps its place";
}

TEST(Font, EveryPrintableCharacterHasInkInItsCell) {
    for (char c = '!'; c <= '~'; ++c) {
        const char text[2] = {c, 0};
        const std::vector<uint32_t> pixels = Rendered(text, 1, 8, 8);
        int ink = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool on = pixels[static_cast<size_t>(y) * 8 + x] != 0;
                ink += on;
                if (on) {
                    EXPECT_TRUE(x < GlyphWidth && y < GlyphHeight) << c;
                }
            }
        EXPECT_GT(ink, 0) << c;
    }
}

// Above scale 1 a character advances 3 x scale + 1 pixels, a space
// 2 x scale + 2: "I I" at scale 2 is I (0-5), the space (7-12), I (13-18).
TEST(Font, ExactWidthsAboveScaleOne) {
    EXPECT_EQ(InkWidth("II", 2), 13);
    EXPECT_EQ(InkWidth("I I", 2), 19);
    EXPECT_EQ(InkWidth("I  I", 2), 25);
    EXPECT_EQ(InkWidth("I I", 3), 27);
    // L o a d at 0, 7, 14, 21; the space at 28; R o m at 34, 41, 48.
    EXPECT_EQ(InkWidth("Load Rom", 2), 54);
}

TEST(Font, MenuWordsFitTheirPictures) {
    const int widths[5] = {62, 65, 54, 54, 54};
    for (int item = 0; item < 5; ++item)
        EXPECT_LE(InkWidth(MenuWords[item].Text, 2), widths[item]) << MenuWords[item].Text;
}

} // namespace
