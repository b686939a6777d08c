// The scanline and frame driver: status flags, line codes, frame skipping,
// scroll latching and the stop request.
#include <gtest/gtest.h>

#include <cstring>

#include "c6502/cpu.h"
#include "mapper/mapper.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "nes1/pads.h"
#include "nes1/ppu.h"
#include "nes1/scanline.h"
#include "nes1/settings.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

using namespace nes1;

constexpr uint8_t Untouched = 0xEE;
auto& Frame = platform::DXDIB.Pixels;

// The window's message processing at line 240.
int HandlerCalls = 0;
int HandlerLine = -1;
uint8_t HandlerStatus = 0;
uint8_t HandlerPad1 = 0;
uint8_t HandlerOamAddr = 0;
bool StopInHandler = false;
bool ClearCtrlInHandler = false;

void OnMessages() {
    ++HandlerCalls;
    HandlerLine = CurrentLine;
    HandlerStatus = PpuStatus;
    HandlerPad1 = Pad1State;
    HandlerOamAddr = OamAddr;
    if (StopInHandler) Running = 0;
    if (ClearCtrlInHandler) PpuCtrl = 0;
}

uint8_t Patterns[0x2000];

class ScanlineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(PpuMem, 0, PpuMemSize);
        std::memset(SpriteRam, 0, SpriteRamSize);
        SpriteRam[0] = 240; // sprite 0 hits at line 248: never
        std::memset(Frame, Untouched, sizeof Frame);
        ScrollX = ScrollY = 0;
        ScrollChanged = 0;
        LatchedScrollX = LatchedScrollY = 0;
        FirstPendingLine = 0;
        Sprite0Line = 248;
        DefaultLineResult = 0;
        ResetMachine();
        Running = 1;
        HandlerCalls = 0;
        HandlerLine = -1;
        StopInHandler = false;
        ClearCtrlInHandler = false;
        platform::headless::SetMessageHandler(OnMessages);
    }
    void TearDown() override {
        platform::headless::SetMessageHandler(nullptr);
        platform::headless::SetDeviceStates(1, 0);
        DXInput1 = {};
        DefaultLineResult = 0;
        Running = 0;
        ClearPages();
    }

    // Calls the driver until it has handled `line`; Codes[l] is the code of
    // line l, Status[l] the status right after it.
    uint8_t StepTo(int line) {
        uint8_t code;
        do {
            code = DoScanline();
            Codes[CurrentLine] = code;
            Status[CurrentLine] = PpuStatus;
        } while (CurrentLine != line);
        return code;
    }

    // Frame F after a reset runs up to line 243 (frame 0 starts at line 1).
    void RunFrame() { StepTo(243); }

    static bool RowUntouched(int y) {
        for (int x = 0; x < 256; ++x)
            if (Frame[y][x] != Untouched) return false;
        return true;
    }

    uint8_t Codes[244] = {};
    uint8_t Status[244] = {};
};

TEST_F(ScanlineTest, VerticalBlankAndItsNmi) {
    for (const uint8_t ctrl : {uint8_t{0x00}, uint8_t{0x80}}) {
        PpuCtrl = ctrl;
        PpuStatus = 0x40;
        RunFrame();
        for (int line = 0; line < 244; ++line) {
            const uint8_t expected = line == 240 && ctrl ? c6502::LineNmi : c6502::LineGoOn;
            EXPECT_EQ(Codes[line], expected) << "ctrl " << int(ctrl) << " line " << line;
        }
        EXPECT_EQ(Status[239] & 0x80, 0);
        EXPECT_EQ(Status[240], 0x80) << "vertical blank set, sprite-0 hit cleared";
        EXPECT_EQ(Status[243], 0x80);
        EXPECT_EQ(HandlerLine, 240);
        EXPECT_EQ(HandlerStatus, 0x80) << "messages are processed after the blank is set";

        StepTo(0);
        EXPECT_EQ(PpuStatus, 0x80) << "only a $2002 read ends the blank";
        EXPECT_EQ(ReadPpuStatus(), 0x80);
        EXPECT_EQ(PpuStatus, 0x00);
        ResetMachine();
    }
    EXPECT_EQ(HandlerCalls, 2) << "messages are processed once a frame";
}

TEST_F(ScanlineTest, SpriteZeroHitAtItsLine) {
    struct Case {
        uint8_t SpriteY, Mask, Ctrl;
        int HitLine; // -1: none
    } cases[] = {
        {20, 0x10, 0x00, 28},   {20, 0x10, 0x40, 28},  {20, 0x00, 0x40, -1}, // sprites hidden
        {230, 0x10, 0x40, 238}, {231, 0x10, 0x40, -1},                       // line 239: too late
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sprite Y " << int(c.SpriteY) << " mask "
                                          << int(c.Mask) << " ctrl " << int(c.Ctrl));
        SpriteRam[0] = c.SpriteY;
        PpuMask = c.Mask;
        PpuCtrl = c.Ctrl;
        RunFrame(); // the sprite's line is taken at line 0
        StepTo(10);
        SpriteRam[0] = 100; // too late for this frame
        StepTo(243);
        for (int line = 10; line < 240; ++line) {
            const bool hit = c.HitLine >= 0 && line >= c.HitLine;
            EXPECT_EQ((Status[line] & 0x40) != 0, hit) << "line " << line;
            const bool nmi = line == c.HitLine && (c.Ctrl & 0x40);
            EXPECT_EQ(Codes[line], nmi ? c6502::LineNmi : c6502::LineGoOn) << "line " << line;
        }
        EXPECT_EQ(Status[240] & 0x40, 0);
        ResetMachine();
    }
}

TEST_F(ScanlineTest, StartOfFrameClearsAllButVerticalBlank) {
    SpriteRam[0] = 20;
    PpuMask = 0x10;
    RunFrame();
    StepTo(30);
    EXPECT_EQ(PpuStatus, 0xC0);
    StepTo(243);
    PpuStatus = 0xFF;
    StepTo(0);
    EXPECT_EQ(PpuStatus, 0x80);
    EXPECT_EQ(Sprite0Line, 28);
    EXPECT_EQ(FirstPendingLine, 0);
}

TEST_F(ScanlineTest, DefaultLineResultIsTheCodeOfAPlainLine) {
    DefaultLineResult = c6502::LineIrq;
    PpuCtrl = 0xC0;
    PpuMask = 0x10;
    SpriteRam[0] = 50;
    RunFrame();
    RunFrame();
    for (int line = 0; line < 244; ++line) {
        const bool nmi = line == 58 || line == 240;
        EXPECT_EQ(Codes[line], nmi ? c6502::LineNmi : c6502::LineIrq) << "line " << line;
    }
}

TEST_F(ScanlineTest, StopCodeReplacesADueNmi) {
    PpuCtrl = 0x80;
    RunFrame();
    EXPECT_EQ(Codes[240], c6502::LineNmi);
    StopInHandler = true;
    EXPECT_EQ(StepTo(240), c6502::LineStop);
    EXPECT_EQ(HandlerCalls, 2);
    // A resume goes on with line 241.
    Running = 1;
    StopInHandler = false;
    EXPECT_EQ(DoScanline(), c6502::LineGoOn);
    EXPECT_EQ(CurrentLine, 241);
}

// At line 240 the pads are polled and the NMI is decided before the handlers
// run: what they change takes effect from the next line on.
TEST_F(ScanlineTest, PadsAndNmiComeBeforeTheMessages) {
    DXInput1.JoystickEnabled = true;
    platform::headless::SetDeviceStates(1, uint64_t{1} << InputButton1);
    PpuCtrl = 0x80;
    ClearCtrlInHandler = true;
    StepTo(239);
    EXPECT_EQ(Pad1State, 0);
    EXPECT_EQ(DoScanline(), c6502::LineNmi);
    EXPECT_EQ(HandlerPad1, PadA);
    EXPECT_EQ(PpuCtrl, 0);
}

// Line 240 sets the sprite address to 0 while the background or the sprites
// are shown, before the handlers run (a snapshot saved there holds the 0);
// other lines and a frame with rendering off leave it alone.
TEST_F(ScanlineTest, LineTwoFortyRestartsTheSpriteAddressWhileRendering) {
    const struct {
        uint8_t Mask;
        uint8_t After;
    } cases[] = {{0x00, 0x80}, {0x08, 0x00}, {0x10, 0x00}, {0x18, 0x00}, {0xE7, 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mask " << int(c.Mask));
        PpuMask = c.Mask;
        StepTo(240);
        OamAddr = 0x80;
        StepTo(239);
        EXPECT_EQ(OamAddr, 0x80) << "lines 241-243 and 0-239 keep it";
        StepTo(240);
        EXPECT_EQ(HandlerOamAddr, c.After);
        EXPECT_EQ(OamAddr, c.After);
    }
}

// A reset between line 238 and line 0 leaves nothing pending: the first
// frame after it is presented without drawing a row.
TEST_F(ScanlineTest, ResetKeepsThePendingLine) {
    PpuMask = 0x00;
    StepTo(240);
    EXPECT_EQ(FirstPendingLine, 239);
    ResetMachine();
    std::memset(Frame, Untouched, sizeof Frame);
    const uint64_t flips = platform::headless::FlipCount();
    StepTo(238);
    EXPECT_EQ(platform::headless::FlipCount(), flips + 1);
    for (int y = 0; y < 240; ++y)
        ASSERT_TRUE(RowUntouched(y)) << "row " << y;
}

TEST_F(ScanlineTest, OneFrameInThreeIsRenderedAndPresented) {
    PpuMask = 0x00; // a rendered row is filled with 63
    const uint64_t flipsAtStart = platform::headless::FlipCount();
    for (int frame = 0; frame < 9; ++frame) {
        const bool drawn = frame % 3 == 0;
        std::memset(Frame, Untouched, sizeof Frame);
        const uint64_t flipsBefore = platform::headless::FlipCount();
        StepTo(50);
        WriteScroll(0); // a split in a skipped frame renders nothing
        StepTo(237);
        EXPECT_EQ(RowUntouched(0), !drawn) << "frame " << frame;
        EXPECT_TRUE(RowUntouched(100)) << "frame " << frame;
        StepTo(243);
        EXPECT_EQ(platform::headless::FlipCount() - flipsBefore, drawn ? 1u : 0u) << frame;
        EXPECT_EQ(!RowUntouched(0) && !RowUntouched(238), drawn) << "frame " << frame;
        EXPECT_TRUE(RowUntouched(239)) << "frame " << frame;
    }
    EXPECT_EQ(platform::headless::FlipCount() - flipsAtStart, 3u);
}

// ResetMachine puts the frame skip in force: the settings file's, or the
// command line's in its place. Frame F is then presented when F is a
// multiple of FrameSkip + 1, and the frames between render nothing.
TEST_F(ScanlineTest, PresentedFramesFollowTheFrameSkipInForce) {
    const struct {
        int32_t Setting, Option, Period;
    } cases[] = {{0, -1, 1}, {1, -1, 2}, {2, -1, 3}, {2, 0, 1}, {0, 1, 2}, {0, 2, 3}};
    for (const auto& c : cases) {
        FrameSkipSetting = c.Setting;
        FrameSkipOption = c.Option;
        FirstPendingLine = 0;
        ResetMachine();
        EXPECT_EQ(FrameSkip, c.Period - 1);
        PpuMask = 0x00; // a rendered row is filled with 63
        for (int frame = 0; frame < 7; ++frame) {
            const bool drawn = frame % c.Period == 0;
            std::memset(Frame, Untouched, sizeof Frame);
            const uint64_t flipsBefore = platform::headless::FlipCount();
            RunFrame();
            EXPECT_EQ(platform::headless::FlipCount() - flipsBefore, drawn ? 1u : 0u)
                << "setting " << c.Setting << " option " << c.Option << " frame " << frame;
            EXPECT_EQ(RowUntouched(0), !drawn)
                << "setting " << c.Setting << " option " << c.Option << " frame " << frame;
        }
    }
    FrameSkipSetting = 2;
    FrameSkipOption = -1;
}

// Name tables whose tile row R holds tile R everywhere; tile N's rows show
// its number in the low plane, so a frame row tells which tile row it shows.
class LatchTest : public ScanlineTest {
  protected:
    void SetUp() override {
        ScanlineTest::SetUp();
        for (int tile = 0; tile < 256; ++tile)
            for (int f = 0; f < 8; ++f)
                Patterns[tile * 16 + f] = static_cast<uint8_t>(tile);
        for (int page = 0; page < 8; ++page)
            PpuPages[page] = Patterns + page * 0x400;
        for (int table = 0; table < 4; ++table)
            for (int row = 0; row < 30; ++row)
                std::memset(PpuMem + 0x2000 + table * 0x400 + row * 32, row, 32);
        PpuMem[0x3F00] = 0x20;
        PpuMem[0x3F01] = 0x21;
        PpuMask = 0x08;
    }

    static int TileRowShown(int y) {
        int tile = 0;
        for (int k = 0; k < 8; ++k) {
            if (Frame[y][k] != 0x20 && Frame[y][k] != 0x21) return -1;
            tile |= (Frame[y][k] & 1) << (7 - k);
        }
        return tile;
    }
};

TEST_F(LatchTest, MidFrameWriteSplitsTheRenderAtTheNextLine) {
    StepTo(99);
    WriteScroll(0);
    WriteScroll(8);  // Y
    WriteScroll(0);  // two pairs in one line: one split, the last values
    WriteScroll(16); //
    EXPECT_EQ(LatchedScrollY, 0);
    StepTo(100);
    EXPECT_EQ(LatchedScrollY, 16);
    EXPECT_EQ(FirstPendingLine, 100);
    EXPECT_EQ(TileRowShown(99), 12) << "rows up to 99 use the old scroll";
    EXPECT_TRUE(RowUntouched(100));

    StepTo(150);
    PpuCtrl = 0x01; // no render of its own; the rest of the frame uses it
    StepTo(237);
    EXPECT_TRUE(RowUntouched(100));
    StepTo(238);
    EXPECT_EQ(TileRowShown(100), (100 + 16) >> 3);
    EXPECT_EQ(TileRowShown(223), 29);
    EXPECT_EQ(TileRowShown(238), 1) << "row 31 wraps to row 1 of the table below";
    EXPECT_TRUE(RowUntouched(239));
}

TEST_F(LatchTest, WritesInTheBlankAreLatchedAtLineZero) {
    RunFrame();
    StepTo(241);
    WriteScroll(0);
    WriteScroll(40);
    StepTo(243);
    EXPECT_EQ(LatchedScrollY, 0);
    std::memset(Frame, Untouched, sizeof Frame);
    StepTo(0);
    EXPECT_EQ(LatchedScrollY, 40);
    EXPECT_EQ(ScrollChanged, 0);
    EXPECT_EQ(FirstPendingLine, 0);
    for (int y = 0; y < 240; ++y)
        ASSERT_TRUE(RowUntouched(y)) << "row " << y;
}

TEST_F(LatchTest, SkippedFramesLatchToo) {
    RunFrame(); // drawn; the next is skipped
    StepTo(60);
    WriteScroll(0);
    WriteScroll(24);
    std::memset(Frame, Untouched, sizeof Frame);
    StepTo(61);
    EXPECT_EQ(LatchedScrollY, 24);
    EXPECT_EQ(FirstPendingLine, 61);
    StepTo(243);
    for (int y = 0; y < 240; ++y)
        ASSERT_TRUE(RowUntouched(y)) << "row " << y;
}

// Once the frame's scroll is latched, a change of the pattern pages or of
// the PpuCtrl/PpuMask bits the renderers read, made while line L runs, shows
// from line L + 1: the lines up to L are drawn first. Character ROM bank 0
// holds the LatchTest patterns, bank 1 their low planes complemented (tile
// row R shows as 255 - R); the $1000 table is blank.
struct SplitCase {
    const char* Name;
    bool LatchAtLineZero;
    int Frame; // 0 is drawn, 1 skipped
    void (*Change)();
    int ShownFrom100; // tile row that line 100 shows at the end; -1 for the hidden fill
    bool Splits;
};

class SplitTest : public LatchTest {
  protected:
    void SetUp() override {
        LatchTest::SetUp();
        nes1::ChrBankCount = 2;
        nes1::ChrRom.assign(0x4000 + 1, 0);
        for (int i = 0; i < 0x1000; ++i) {
            nes1::ChrRom[i] = Patterns[i];
            nes1::ChrRom[0x2000 + i] = (i & 8) ? 0 : static_cast<uint8_t>(~Patterns[i]);
        }
        mapper::MapChr8(0x0000, 0);
    }
    void TearDown() override {
        nes1::ChrRom.clear();
        nes1::ChrBankCount = 0;
        LatchTest::TearDown();
    }
};

TEST_F(SplitTest, ChangesInADrawnFrameShowFromTheNextLine) {
    const SplitCase cases[] = {
        {"pattern bank switch", true, 0, [] { mapper::MapChr4(0x0000, 2); }, 255 - 12, true},
        {"1 KB page switch", true, 0, [] { mapper::MapChr1(0x0000, 8); }, 255 - 12, true},
        {"$2000 background table", true, 0, [] { CpuWrite(0x2000, 0x10); }, 0, true},
        {"$2001 background off", true, 0, [] { CpuWrite(0x2001, 0x00); }, -1, true},
        {"the same bank again", true, 0, [] { mapper::MapChr4(0x0000, 0); }, 12, false},
        {"$2000 NMI and increment bits", true, 0, [] { CpuWrite(0x2000, 0x84); }, 12, false},
        {"$2001 bits other than 3 and 4", true, 0, [] { CpuWrite(0x2001, 0xE9); }, 12, false},
        {"before the frame's first scroll latch", false, 0, [] { mapper::MapChr4(0x0000, 2); },
         255 - 12, false},
        {"in a skipped frame", true, 1, [] { mapper::MapChr4(0x0000, 2); }, 255 - 12, false},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetMachine();
        mapper::MapChr8(0x0000, 0);
        PpuMask = 0x08;
        PpuCtrl = 0x00;
        RunFrame(); // frame 0, drawn
        RunFrame(); // frames 1 and 2, skipped
        if (c.Frame == 0) RunFrame();
        if (c.LatchAtLineZero) {
            WriteScroll(0);
            WriteScroll(0);
        }
        std::memset(Frame, Untouched, sizeof Frame);
        StepTo(99);
        c.Change();
        const bool drawn = c.Frame == 0;
        EXPECT_EQ(TileRowShown(99), c.Splits ? 12 : -1) << "lines up to 99 are drawn at once";
        EXPECT_TRUE(RowUntouched(100));
        StepTo(238);
        if (!drawn) {
            for (int y = 0; y < 240; ++y)
                ASSERT_TRUE(RowUntouched(y)) << "row " << y;
            continue;
        }
        EXPECT_EQ(TileRowShown(99), c.Splits ? 12 : c.ShownFrom100)
            << "without a split the whole frame is one batch";
        EXPECT_EQ(TileRowShown(100), c.ShownFrom100);
        EXPECT_TRUE(RowUntouched(239));
    }
}

} // namespace
