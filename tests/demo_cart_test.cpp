// The demo cartridge on the real machine: its counters in battery-backed
// save RAM, the character moved with pad 1, the landscape scrolling under
// the fixed status bar.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "desktop/form.h"
#include "front_end.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "nes1/ppu.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

// The window's Esc key code.
constexpr int KeyEsc = 27;

using namespace mainwin;
using frontend::FrontEndTest;

// Input states of the pads (bit n: state n).
constexpr uint64_t Left = 1u << 2, Right = 1u << 3, ButtonA = 1u << 4, ButtonB = 1u << 5,
                   Start = 1u << 7;

constexpr int PlayerX = 4 + 3; // sprite 1's X in sprite RAM

std::vector<uint8_t> DemoImage() {
    std::ifstream in(VOBIX_CART_DIR "/demo.nes", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The four decimal digits of a counter in save RAM.
int Counter(int offset) {
    int value = 0;
    for (int i = 0; i < 4; ++i)
        value = value * 10 + nes1::SaveRam[offset + i];
    return value;
}
int Starts() { return Counter(4); }
int Presses() { return Counter(8); }

class DemoCart : public FrontEndTest {
  protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        const std::vector<uint8_t> image = DemoImage();
        ASSERT_GT(image.size(), 16u) << "the demo cartridge is built";
        StartWith(image, "demo.nes");
        ASSERT_TRUE(nes1::CartridgeInserted());
    }

    // "Load Rom", then `frames` frames with `each` called at every one.
    void Play(int frames, const std::function<void(int)>& each = {}) {
        const int start = Frames;
        OnFrame = [=](int frame) {
            if (each) each(frame - start);
            if (frame - start == frames) DXDraw1KeyDown(KeyEsc);
        };
        LoadRom();
        platform::headless::SetDeviceStates(1, 0);
    }
};

TEST_F(DemoCart, CountsStartsAndPressesInBatteryRam) {
    Play(10);
    EXPECT_EQ(std::memcmp(nes1::SaveRam, "VBX1", 4), 0);
    EXPECT_EQ(Starts(), 1);
    EXPECT_EQ(Presses(), 0);

    // Three presses of A, each held for a few frames.
    Play(40, [](int frame) {
        platform::headless::SetDeviceStates(1, frame % 10 < 4 && frame < 30 ? ButtonA : 0);
    });
    EXPECT_EQ(Starts(), 2);
    EXPECT_EQ(Presses(), 3);

    // Power-off writes the battery file; the next insertion counts on from it.
    nes1::PowerOff();
    ASSERT_TRUE(std::filesystem::exists("demo.sav"));
    ASSERT_TRUE(FormShow(Dir + "/demo.nes"));
    Play(5);
    EXPECT_EQ(Starts(), 3);
    EXPECT_EQ(Presses(), 3);
}

// What the pads hold at a frame's line 240 reaches sprite RAM a few frames
// later; the movements are measured well inside spells of steady input.
TEST_F(DemoCart, PadMovesTheCharacter) {
    int x[4] = {};
    Play(60, [&](int frame) {
        platform::headless::SetDeviceStates(1, frame < 30 ? Right : Right | ButtonB);
        if (frame == 10) x[0] = nes1::SpriteRam[PlayerX];
        if (frame == 20) x[1] = nes1::SpriteRam[PlayerX];
        if (frame == 40) x[2] = nes1::SpriteRam[PlayerX];
        if (frame == 50) x[3] = nes1::SpriteRam[PlayerX];
    });
    EXPECT_EQ(x[1] - x[0], 10) << "a pixel a frame";
    EXPECT_EQ(x[3] - x[2], 20) << "two while B is held";

    Play(20, [](int) { platform::headless::SetDeviceStates(1, Left); });
    EXPECT_EQ(nes1::SpriteRam[PlayerX + 4] - nes1::SpriteRam[PlayerX], 8);
    EXPECT_EQ(nes1::SpriteRam[4 + 2] & 0x40, 0x40) << "facing left: mirrored";
}

// The status bar (rows 0-31) keeps still while the hills scroll; Start
// stops the scrolling.
TEST_F(DemoCart, LandscapeScrollsUnderTheStatusBar) {
    static uint8_t first[240][256];
    uint8_t scroll = 0;
    Play(60, [&](int frame) {
        if (frame == 12) std::memcpy(first, platform::DXDIB.Pixels, sizeof first);
        if (frame == 33) {
            EXPECT_EQ(std::memcmp(first, platform::DXDIB.Pixels, 32 * 256), 0) << "status bar";
            EXPECT_NE(std::memcmp(first[140], platform::DXDIB.Pixels[140], 256), 0) << "hills";
        }
        platform::headless::SetDeviceStates(1, frame >= 35 && frame < 38 ? Start : 0);
        if (frame == 45) scroll = nes1::ScrollX;
        if (frame == 55) {
            EXPECT_EQ(nes1::ScrollX, scroll) << "paused";
        }
    });
    EXPECT_NE(scroll, 0);
}

} // namespace
