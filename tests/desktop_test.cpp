// End-to-end tests of the desktop program: the real program under Xvfb
// with openbox, driven with xdotool, checked on screenshots. What the
// screen must show is drawn by the front end's own code in this process
// (on the headless surface), so a screenshot is compared pixel for pixel.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "desktop_session.h"
#include "main/menu.h"
#include "main/pictures.h"
#include "main/surface.h"
#include "nes1/cartridge.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using desktop::Picture;
using desktop::Session;
using desktop::WaitFor;

constexpr double StartLimit = 30; // seconds for the window, the menu, an exit
constexpr double ChangeLimit = 10;

// Surface points inside the menu items' click boxes (with the menu at 10, 10).
constexpr int LoadRomX = 60, LoadRomY = 52;
constexpr int OptionsX = 70, OptionsY = 80;
constexpr int RomInfoX = 70, RomInfoY = 105;
constexpr int QuitX = 60, QuitY = 162;

// The surface as the front end draws it: `draw` on a cleared surface.
template <typename Draw> Picture Drawn(Draw draw) {
    mainwin::Fill(mainwin::SurfaceCanvas(), 0);
    draw();
    Picture p;
    p.Width = platform::SurfaceWidth;
    p.Height = platform::SurfaceHeight;
    const uint32_t* first = &platform::DXDraw1.Surface[0][0];
    p.Pixels.assign(first, first + p.Width * p.Height);
    return p;
}

// The menu with one item highlighted, and the open glove at the pointer.
Picture MenuWith(int hovered, int pointerX, int pointerY) {
    return Drawn([&] {
        for (int item = 0; item < mainwin::MenuItemCount; ++item)
            mainwin::MenuHover[item] = item == hovered;
        mainwin::DrawMenu(mainwin::MenuX, mainwin::MenuY);
        mainwin::DrawPointer(pointerX, pointerY, mainwin::PointerPicture);
    });
}

bool Same(const Picture& a, const Picture& b) {
    return a.Width == b.Width && a.Height == b.Height && a.Pixels == b.Pixels;
}

// Where two surfaces differ, for a failure message.
std::string Difference(const Picture& got, const Picture& want) {
    if (got.Width != want.Width || got.Height != want.Height) return "no screenshot";
    int count = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < got.Height; ++y)
        for (int x = 0; x < got.Width; ++x)
            if (got.At(x, y) != want.At(x, y) && count++ == 0) firstX = x, firstY = y;
    std::ostringstream text;
    text << count << " pixels differ";
    if (count)
        text << ", first at (" << firstX << ", " << firstY << "): " << std::hex
             << got.At(firstX, firstY) << " instead of " << want.At(firstX, firstY);
    return text.str();
}

// A running game of the demo cartridge: black margins left and right of
// the picture, the sky and the bricks inside it.
bool ShowsGame(const Picture& s) {
    if (s.Width != platform::SurfaceWidth) return false;
    int sky = 0, bricks = 0;
    for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x) {
            const uint32_t pixel = s.At(x, y);
            if ((x < 32 || x > 287) && pixel != 0) return false;
            sky += pixel == mainwin::Rgb(64, 192, 255);
            bricks += pixel == mainwin::Rgb(192, 64, 0);
        }
    return sky > 5000 && bricks > 5000;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = desktop::MissingTools();
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
        std::string pattern = ::testing::TempDir() + "vobix-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Home = pattern;
        Games = Home + "/games";
        fs::create_directories(Games);
        fs::copy_file(VOBIX_CART_DIR "/demo.nes", Games + "/demo.nes");
        std::string error;
        ASSERT_TRUE(X.Start(Home, error)) << error;
        mainwin::MakePictures();
    }

    void TearDown() override {
        if (Home.empty()) return;
        if (HasFailure())
            std::cerr << "program output:\n" << X.ProgramLog() << "files kept in " << Home << "\n";
        else
            fs::remove_all(Home);
    }

    Picture Shot() const {
        Picture s;
        X.Surface(s);
        return s;
    }

    // Starts the program on the demo cartridge and waits for the menu
    // (with the pointer where xdotool put it).
    void StartDemo() {
        ASSERT_TRUE(X.MoveTo(250, 200));
        ASSERT_TRUE(X.Launch({"demo.nes"}, Games));
        const Picture menu = MenuWith(-1, 250, 200);
        Picture last;
        ASSERT_TRUE(WaitFor([&] { return Same(last = Shot(), menu); }, StartLimit))
            << "the menu at (10, 10): " << Difference(last, menu);
    }

    std::string SettingsFile() const { return Home + "/config/vobix/vobix.ini"; }

    // The battery file holds the demo's signature and its count of starts.
    void ExpectBattery(int starts) const {
        const std::string battery = ReadText(Games + "/demo.sav");
        ASSERT_EQ(battery.size(), 32768u);
        EXPECT_EQ(battery.substr(0, 4), "VBX1");
        EXPECT_EQ(battery.substr(4, 4), std::string({0, 0, 0, static_cast<char>(starts)}));
    }

    void ExpectSettingsWithAllKeys() const {
        const std::string settings = ReadText(SettingsFile());
        EXPECT_NE(settings.find("[Vobix]"), std::string::npos) << settings;
        int keys = 0;
        for (const char* key :
             {"FrameRate=2", "Pad1 up=38", "Pad1 down=40", "Pad1 left=37", "Pad1 right=39",
              "Pad1 A=78", "Pad1 B=77", "Pad1 start=13", "Pad1 select=32", "Pad2 up=69",
              "Pad2 down=88", "Pad2 left=83", "Pad2 right=68", "Pad2 A=71", "Pad2 B=72",
              "Pad2 start=84", "Pad2 select=89"})
            keys += settings.find(key) != std::string::npos;
        EXPECT_EQ(keys, 17) << settings;
    }

    void LoadRomAndWaitForTheGame(double limit) {
        ASSERT_TRUE(X.MoveTo(LoadRomX, LoadRomY));
        const auto clicked = std::chrono::steady_clock::now();
        ASSERT_TRUE(X.Tool({"xdotool", "click", "1"}));
        ASSERT_TRUE(WaitFor([&] { return ShowsGame(Shot()); }, limit))
            << "no game picture within " << limit << " s";
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - clicked;
        std::cout << "game picture seen " << took.count() << " s after the click\n";
    }

    Session X;
    std::string Home, Games;
};

// The open-file dialog appears at start, over the 320x240 window at (0, 0);
// cancelling it ends the program without a settings file.
TEST_F(Desktop, CancellingTheDialogEndsWithoutSettings) {
    ASSERT_TRUE(X.Launch({}, Games));
    ASSERT_TRUE(WaitFor([&] { return X.WindowExists("^Open$"); }, StartLimit))
        << "no open-file dialog";
    const std::string geometry =
        X.ToolOutput({"xdotool", "search", "--name", "^Vobix$", "getwindowgeometry", "%@"});
    EXPECT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 320x240"), std::string::npos) << geometry;

    int status = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            X.Key("Escape");
            return (status = X.WaitForExit(1)) != -1;
        },
        StartLimit))
        << "the program did not end";
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(SettingsFile()));
}

// SIGTERM while the dialog is open counts as cancelling it.
TEST_F(Desktop, SigtermDuringTheDialogEndsWithoutSettings) {
    ASSERT_TRUE(X.Launch({}, Games));
    ASSERT_TRUE(WaitFor([&] { return X.WindowExists("^Open$"); }, StartLimit))
        << "no open-file dialog";
    ASSERT_EQ(kill(X.Program(), SIGTERM), 0);
    EXPECT_EQ(X.WaitForExit(StartLimit), 0);
    EXPECT_FALSE(fs::exists(SettingsFile()));
}

// With the demo on the command line the menu is drawn at (10, 10); the
// pointer over "Options" highlights it; "Rom info" shows the header;
// "Quit" writes the settings and the battery file.
TEST_F(Desktop, MenuHoverRomInfoAndQuit) {
    ASSERT_NO_FATAL_FAILURE(StartDemo());

    ASSERT_TRUE(X.MoveTo(OptionsX, OptionsY));
    Picture want = MenuWith(mainwin::OptionsItem, OptionsX, OptionsY), last;
    ASSERT_TRUE(WaitFor([&] { return Same(last = Shot(), want); }, ChangeLimit))
        << "Options highlighted: " << Difference(last, want);

    ASSERT_TRUE(X.ClickAt(RomInfoX, RomInfoY));
    ASSERT_TRUE(nes1::LoadInesImage(Games + "/demo.nes"));
    want = Drawn([] {
        mainwin::DrawRomInfoScreen(10, 10);
        mainwin::DrawPointer(RomInfoX, RomInfoY, mainwin::PointerPicture);
    });
    EXPECT_EQ(mainwin::RomInfoLines()[0], "Rom Type :NES");
    ASSERT_TRUE(WaitFor([&] { return Same(last = Shot(), want); }, ChangeLimit))
        << "Rom info: " << Difference(last, want);

    ASSERT_TRUE(X.Key("Escape"));
    want = MenuWith(mainwin::RomInfoItem, RomInfoX, RomInfoY);
    ASSERT_TRUE(WaitFor([&] { return Same(last = Shot(), want); }, ChangeLimit))
        << "back at the menu: " << Difference(last, want);

    ASSERT_TRUE(X.ClickAt(QuitX, QuitY));
    EXPECT_EQ(X.WaitForExit(StartLimit), 0);
    ExpectSettingsWithAllKeys();
    EXPECT_EQ(fs::file_size(Games + "/demo.sav"), 32768u);
}

// "Load Rom" shows the game within a second; F6 writes the snapshot; Esc
// brings the menu back; F1 goes on with the same game, not a new start.
TEST_F(Desktop, LoadRomSnapshotEscAndF1) {
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    ASSERT_NO_FATAL_FAILURE(LoadRomAndWaitForTheGame(1.0));

    ASSERT_TRUE(X.Key("F6"));
    const std::string snapshot = Games + "/demo.svr";
    EXPECT_TRUE(WaitFor([&] { return fs::exists(snapshot) && fs::file_size(snapshot) == 106308u; },
                        ChangeLimit))
        << "no 106308-byte snapshot";

    Picture game = Shot();
    ASSERT_TRUE(X.Key("Escape"));
    const Picture menu = MenuWith(mainwin::LoadRomItem, LoadRomX, LoadRomY);
    Picture last;
    ASSERT_TRUE(WaitFor([&] { return Same(last = Shot(), menu); }, ChangeLimit))
        << "Esc: " << Difference(last, menu);

    // F1 goes on with the game: its status bar (the first 32 rows of the
    // picture) still counts one start. (The first frame after F1 may show the
    // bar scrolled: the run stopped at line 240 in place of the game's NMI,
    // which resets the scroll for the bar.)
    ASSERT_TRUE(X.Key("F1"));
    auto sameStatusBar = [&](const Picture& s) {
        if (!ShowsGame(s)) return false;
        for (int y = 0; y < 32; ++y)
            for (int x = 32; x < 288; ++x)
                if (s.At(x, y) != game.At(x, y)) return false;
        return true;
    };
    if (!WaitFor([&] { return sameStatusBar(last = Shot()); }, ChangeLimit)) {
        desktop::SavePng(game, Home + "/before-esc.png");
        desktop::SavePng(last, Home + "/after-f1.png");
        FAIL() << "F1 does not show the game it stopped";
    }

    ASSERT_TRUE(X.Key("Escape"));
    ASSERT_TRUE(WaitFor([&] { return Same(Shot(), menu); }, ChangeLimit));
    ASSERT_TRUE(X.ClickAt(QuitX, QuitY));
    EXPECT_EQ(X.WaitForExit(StartLimit), 0);
    ExpectBattery(1);
    ExpectSettingsWithAllKeys();
}

struct Ending {
    const char* Name;
    int Signal; // 0: the window manager's close (Alt+F4 in openbox)
};

class EndingDuringARun : public Desktop, public ::testing::WithParamInterface<Ending> {};

// However the program is ended during a run, the battery file and the
// settings are written.
TEST_P(EndingDuringARun, WritesTheBatteryFile) {
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    ASSERT_NO_FATAL_FAILURE(LoadRomAndWaitForTheGame(ChangeLimit));
    if (GetParam().Signal)
        ASSERT_EQ(kill(X.Program(), GetParam().Signal), 0);
    else {
        // The window manager closes the window that has the focus.
        ASSERT_TRUE(X.Tool({"xdotool", "search", "--name", "^Vobix$", "windowactivate", "--sync"}));
        ASSERT_TRUE(X.Key("alt+F4"));
    }
    EXPECT_EQ(X.WaitForExit(StartLimit), 0);
    ExpectBattery(1);
    ExpectSettingsWithAllKeys();
}

INSTANTIATE_TEST_SUITE_P(Desktop, EndingDuringARun,
                         ::testing::Values(Ending{"WindowManagerClose", 0},
                                           Ending{"Sigterm", SIGTERM}, Ending{"Sigint", SIGINT},
                                           Ending{"Sighup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
