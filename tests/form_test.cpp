// The main window's start-up and emulation control on the headless back
// end: the seven key tests in their order, runs started by F1 and "Load
// Rom" and stopped by Esc, nested runs, snapshots, the program exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "c6502/cpu.h"
#include "front_end.h"
#include "main/command_line.h"
#include "main/form.h"
#include "main/menu.h"
#include "main/snapshot.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "nes1/scanline.h"
#include "nes1/settings.h"
#include "platform/headless.h"

namespace {

using namespace mainwin;
using frontend::FrontEndTest;
namespace fs = std::filesystem;
using platform::MouseButton;

constexpr uint8_t BatteryFlag = 0x02;

// A point inside each item's click box.
constexpr int LoadRomX = 60, LoadRomY = 52;
constexpr int QuitX = 60, QuitY = 162;

struct Flags {
    bool Menu, Options, RomInfo, About, Running, Timer;
    bool operator==(const Flags&) const = default;
};

Flags CurrentFlags() {
    return {MenuShown, OptionsShown, RomInfoShown, AboutShown, nes1::Running != 0, TimerEnabled};
}

void SetFlags(const Flags& f) {
    MenuShown = f.Menu;
    OptionsShown = f.Options;
    RomInfoShown = f.RomInfo;
    AboutShown = f.About;
    nes1::Running = f.Running;
    TimerEnabled = f.Timer;
}

std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "{menu " << f.Menu << ", options " << f.Options << ", rom info " << f.RomInfo
               << ", about " << f.About << ", running " << f.Running << ", timer " << f.Timer
               << "}";
}

struct KeyCase {
    const char* Name;
    int Key;
    Flags Before;
    Flags After;
};

//                menu  options rominfo about  running timer
const KeyCase KeyCases[] = {
    {"Esc on Options", VkEscape, {0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}},
    {"Esc on Rom info", VkEscape, {0, 0, 1, 0, 0, 1}, {1, 0, 0, 0, 0, 1}},
    {"Esc on About", VkEscape, {0, 0, 0, 1, 0, 1}, {1, 0, 0, 0, 0, 1}},
    {"Esc at the menu", VkEscape, {1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}},
    {"Esc on every screen", VkEscape, {0, 1, 1, 1, 0, 1}, {1, 0, 0, 0, 0, 1}},
    {"Esc in a run", VkEscape, {0, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, 1}},
    // A run started with F1 from a screen: the Esc that stops it clears the screen too.
    {"Esc in a run from Options", VkEscape, {0, 1, 0, 0, 1, 0}, {1, 0, 0, 0, 0, 1}},
    {"Esc in a run from About", VkEscape, {0, 0, 0, 1, 1, 0}, {1, 0, 0, 0, 0, 1}},
    {"F1 with the timer off", VkF1, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
    {"F1 in a run", VkF1, {1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 0}},
    {"F6 at the menu", VkF6, {1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}},
    {"F7 on Options", VkF7, {0, 1, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}},
    {"another key on Options", 'A', {0, 1, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}},
};

TEST_F(FrontEndTest, KeyTests) {
    StartWith(frontend::LoopImage(0));
    for (const KeyCase& c : KeyCases) {
        SetFlags(c.Before);
        DXDraw1KeyDown(c.Key);
        EXPECT_EQ(CurrentFlags(), c.After) << c.Name;
        EXPECT_EQ(Frames, 0) << c.Name << ": no run may start";
    }
    nes1::Running = 0;
    EXPECT_FALSE(fs::exists(SnapshotFileName())) << "F6 outside a run saves nothing";
}

// F1 before any "Load Rom" runs the register record of start-up: from
// $0000, without a reset. Esc stops the run at line 240; F1 resumes it.
TEST_F(FrontEndTest, F1RunsWithoutResetAndEscStops) {
    StartWith(frontend::LoopImage(0));
    ASSERT_EQ(c6502::Cpu.PC, 0);
    const uint8_t ramLoop[] = {0xE6, 0x20, 0x4C, 0x00, 0x00}; // INC $20; JMP $0000
    std::copy(std::begin(ramLoop), std::end(ramLoop), nes1::CpuRam);

    OnFrame = [](int frame) {
        EXPECT_TRUE(MenuShown) << "F1 leaves the menu flag set";
        EXPECT_FALSE(TimerEnabled);
        if (frame == 1) {
            DXDraw1KeyDown(VkF1); // a second F1 inside the run does nothing
        }
        if (frame == 3) DXDraw1KeyDown(VkEscape);
    };
    DXDraw1KeyDown(VkF1);
    EXPECT_EQ(Frames, 3) << "the run stops right after the Esc";
    EXPECT_EQ(CurrentFlags(), (Flags{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(nes1::CurrentLine, 240);
    EXPECT_LT(c6502::Cpu.PC, 5) << "the program in work RAM ran";
    EXPECT_NE(nes1::CpuRam[0x20], 0);

    const uint8_t counted = nes1::CpuRam[0x20];
    OnFrame = [](int) { DXDraw1KeyDown(VkEscape); };
    DXDraw1KeyDown(VkF1);
    EXPECT_EQ(Frames, 4);
    EXPECT_LT(c6502::Cpu.PC, 5) << "F1 does not reset";
    EXPECT_NE(nes1::CpuRam[0x20], counted);
}

TEST_F(FrontEndTest, LoadRomResetsPausesAndRuns) {
    StartWith(frontend::LoopImage(0));
    c6502::Cpu.PC = 0x1234;
    OnFrame = [this](int frame) {
        EXPECT_EQ(CurrentFlags(), (Flags{0, 0, 0, 0, 1, 0}));
        EXPECT_EQ(Sleeps, std::vector<uint32_t>{700});
        EXPECT_GE(c6502::Cpu.PC, frontend::ProgramStart);
        if (frame == 2) DXDraw1KeyDown(VkEscape);
    };
    DXDraw1MouseUp(MouseButton::Left, LoadRomX, LoadRomY);
    EXPECT_EQ(Frames, 2);
    EXPECT_EQ(CurrentFlags(), (Flags{1, 0, 0, 0, 0, 1}));
}

// "Load Rom" clicked during a run started by F1 (the menu flag is still
// set) nests a second run; one Esc stops both.
TEST_F(FrontEndTest, LoadRomNestsInsideAnF1Run) {
    StartWith(frontend::LoopImage(0));
    const uint8_t ramLoop[] = {0x4C, 0x00, 0x00}; // JMP $0000
    std::copy(std::begin(ramLoop), std::end(ramLoop), nes1::CpuRam);
    int escFrame = 0;
    OnFrame = [&](int frame) {
        if (frame == 1) {
            DXDraw1MouseUp(MouseButton::Left, LoadRomX, LoadRomY);
            EXPECT_EQ(Frames, 4) << "the click returns when the inner run stops";
        }
        if (frame == 4) {
            escFrame = frame;
            EXPECT_GE(c6502::Cpu.PC, frontend::ProgramStart) << "the inner run was reset";
            DXDraw1KeyDown(VkEscape);
        }
    };
    DXDraw1KeyDown(VkF1);
    EXPECT_EQ(escFrame, 4);
    EXPECT_EQ(Frames, 4) << "the outer run stops at once too";
    EXPECT_EQ(CurrentFlags(), (Flags{1, 0, 0, 0, 0, 1}));
}

// A refused image leaves no cartridge inserted: "Load Rom" and F1 do nothing.
TEST_F(FrontEndTest, NothingRunsWithoutACartridge) {
    StartWith({'N', 'O', 'T', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    ASSERT_FALSE(nes1::CartridgeInserted());
    DXDraw1MouseUp(MouseButton::Left, LoadRomX, LoadRomY);
    DXDraw1KeyDown(VkF1);
    EXPECT_EQ(Frames, 0);
    EXPECT_TRUE(Sleeps.empty());
    EXPECT_EQ(CurrentFlags(), (Flags{1, 0, 0, 0, 0, 1}));
}

TEST_F(FrontEndTest, F6SavesAndF7RestoresDuringARun) {
    StartWith(frontend::LoopImage(0));
    nes1::CpuRam[0x300] = 0x55;
    OnFrame = [](int frame) {
        if (frame == 1) DXDraw1KeyDown(VkF6);
        if (frame == 2) {
            nes1::CpuRam[0x300] = 0xAA;
            DXDraw1KeyDown(VkF7);
            EXPECT_EQ(nes1::CpuRam[0x300], 0x55);
            DXDraw1KeyDown(VkEscape);
        }
    };
    DXDraw1MouseUp(MouseButton::Left, LoadRomX, LoadRomY);
    ASSERT_TRUE(fs::exists("game.svr")) << "the snapshot lies beside the image";
    EXPECT_EQ(fs::file_size("game.svr"), SnapshotSize);
}

// "Quit" during a run: power-off writes the battery file, then the
// settings file is written and the program ends.
TEST_F(FrontEndTest, QuitWritesBatteryAndSettings) {
    StartWith(frontend::LoopImage(BatteryFlag));
    const uint8_t ramLoop[] = {0xEE, 0x00, 0x60, 0x4C, 0x00, 0x00}; // INC $6000; JMP $0000
    std::copy(std::begin(ramLoop), std::end(ramLoop), nes1::CpuRam);
    OnFrame = [](int frame) {
        if (frame == 2) DXDraw1MouseUp(MouseButton::Left, QuitX, QuitY);
    };
    DXDraw1KeyDown(VkF1);
    EXPECT_EQ(Frames, 2) << "the run stops after the exit";
    EXPECT_EQ(platform::headless::ExitStatus(), ExitOk);
    ASSERT_TRUE(fs::exists(Dir + "/game.sav"));
    std::ifstream battery(Dir + "/game.sav", std::ios::binary);
    const std::vector<char> saved{std::istreambuf_iterator<char>(battery), {}};
    ASSERT_EQ(saved.size(), 32768u);
    EXPECT_NE(saved[0], 0) << "the program's save RAM was written";
    std::ifstream settings(SettingsPath);
    const std::string text{std::istreambuf_iterator<char>(settings), {}};
    EXPECT_NE(text.find("[Vobix]"), std::string::npos);
    EXPECT_NE(text.find("Pad2 select=89"), std::string::npos);
}

// An image whose battery file another program holds locked: its message,
// then the menu without a cartridge; the file is left to that program.
TEST_F(FrontEndTest, BatteryFileInUseRefusesTheImage) {
    const std::string battery = Dir + "/game.sav";
    const std::string old(32768, 'o');
    std::ofstream(battery, std::ios::binary) << old;
    const int other = ::open(battery.c_str(), O_RDONLY); // the other program's lock
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    StartWith(frontend::LoopImage(BatteryFlag));
    ::close(other);

    ASSERT_EQ(platform::headless::Messages().size(), 1u);
    EXPECT_EQ(platform::headless::Messages()[0].Text,
              fs::canonical(Dir).string() + "/game.sav is in use by another Vobix");
    EXPECT_TRUE(MenuShown);
    EXPECT_FALSE(nes1::CartridgeInserted());
    EXPECT_FALSE(nes1::BatteryInUse());
    DXDraw1MouseUp(MouseButton::Left, LoadRomX, LoadRomY);
    EXPECT_EQ(Frames, 0) << "nothing runs";
    EXPECT_TRUE(nes1::PowerOff());
    std::ifstream in(battery, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == old) << "the file changed";
}

TEST_F(FrontEndTest, CancelledDialogEndsWithoutSettings) {
    FormCreate(SettingsPath);
    const int dialogs = platform::headless::DialogCount();
    EXPECT_FALSE(FormShow(""));
    EXPECT_EQ(platform::headless::DialogCount(), dialogs + 1);
    EXPECT_EQ(platform::headless::ExitStatus(), ExitOk);
    EXPECT_FALSE(fs::exists(SettingsPath));
}

// An image named on the command line (here relative to the starting
// folder) is loaded as if chosen in the dialog; its folder becomes the
// current directory.
TEST_F(FrontEndTest, ImageOnTheCommandLine) {
    const std::vector<uint8_t> image = frontend::LoopImage(BatteryFlag);
    std::ofstream(Dir + "/my game.nes", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    fs::current_path(fs::path(Dir).parent_path());
    FormCreate(SettingsPath);
    const int dialogs = platform::headless::DialogCount();
    ASSERT_TRUE(FormShow(fs::path(Dir).filename().string() + "/my game.nes"));
    EXPECT_EQ(platform::headless::DialogCount(), dialogs) << "no dialog";
    EXPECT_TRUE(platform::headless::IsFullScreen());
    EXPECT_EQ(fs::current_path(), fs::path(Dir));
    EXPECT_TRUE(nes1::CartridgeInserted());
    EXPECT_EQ(nes1::ImageName, "my game.nes");
    EXPECT_EQ(nes1::BatteryFileName(), "my game.sav");
}

} // namespace
