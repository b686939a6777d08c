#include "front_end.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "c6502/cpu.h"
#include "desktop/form.h"
#include "desktop/menu.h"
#include "desktop/notice.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "nes1/settings.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace frontend {

namespace {

FrontEndTest* Current = nullptr;
constexpr int MaxFrames = 1000;

} // namespace

std::vector<uint8_t> LoopImage(uint8_t flags) {
    std::vector<uint8_t> image(16, 0);
    const uint8_t header[] = {'N', 'E', 'S', 0x1A, 1, 1, static_cast<uint8_t>(flags & 0x0F)};
    std::copy(std::begin(header), std::end(header), image.begin());
    std::vector<uint8_t> prg(0x4000, 0xEA);
    const uint8_t program[] = {0xEE, 0x00, 0x60,  // INC $6000
                               0xE6, 0x10,        // INC $10
                               0x4C, 0x00, 0x80}; // JMP $8000
    std::copy(std::begin(program), std::end(program), prg.begin());
    for (int vector = 0x3FFA; vector < 0x4000; vector += 2) {
        prg[vector] = 0x00;
        prg[vector + 1] = 0x80;
    }
    image.insert(image.end(), prg.begin(), prg.end());
    image.insert(image.end(), 0x2000, 0);
    return image;
}

void FrontEndTest::FrameMessages() {
    if (!Current) return;
    const int frame = ++Current->Frames;
    if (frame > MaxFrames) {
        ADD_FAILURE() << "a run did not stop";
        nes1::Running = 0;
        return;
    }
    if (Current->OnFrame) Current->OnFrame(frame);
}

void FrontEndTest::RecordSleep(uint32_t ms) {
    if (Current) Current->Sleeps.push_back(ms);
}

void FrontEndTest::SetUp() {
    char pattern[] = "/tmp/vobix-frontend-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
    SettingsPath = Dir + "/vobix.ini";
    StartDir = std::filesystem::current_path().string();
    Current = this;

    platform::Backend backend = platform::HeadlessBackend();
    backend.Sleep = RecordSleep;
    platform::UseBackend(backend);
    platform::SetTitle("Vobix");
    platform::headless::SetMessageHandler(FrameMessages);
    platform::headless::SetEchoMessages(false);
    platform::headless::ClearMessages();
    platform::headless::ClearExitStatus();
    platform::headless::SetDialogResult("");
    platform::headless::SetCursorPos(0, 0);
    platform::headless::ReleaseAllKeys();

    using namespace mainwin;
    MenuShown = true;
    OptionsShown = RomInfoShown = AboutShown = false;
    TimerEnabled = true;
    for (bool& hover : MenuHover)
        hover = false;
    MouseHeld = false;
    CursorPos = {0, 0};
    AboutText.assign(1, ' '); // not = " ": GCC 12 warns falsely (-Wrestrict) at -O3
    AboutIndex = 0;
    AboutPhase = 0;
    ClearNotice();
    nes1::Running = 0;
}

void FrontEndTest::TearDown() {
    nes1::PowerOff();
    nes1::FreeSettingsFile();
    platform::headless::SetMessageHandler(nullptr);
    platform::UseBackend(platform::HeadlessBackend());
    Current = nullptr;
    std::filesystem::current_path(StartDir);
    std::filesystem::remove_all(Dir);
}

void FrontEndTest::StartWith(const std::vector<uint8_t>& image, const std::string& name) {
    const std::string path = Dir + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    platform::headless::SetDialogResult(path);
    mainwin::FormCreate(SettingsPath);
    ASSERT_TRUE(mainwin::FormShow(""));
    platform::headless::SetDialogResult("");
}

void FrontEndTest::StartBound(const BoundKey& bound) {
    nes1::FreeSettingsFile();
    std::ofstream(SettingsPath) << "[Vobix]\n" << bound.Line << "\n";
    StartWith(LoopImage(0));
}

void FrontEndTest::RunHoldingBoundKey(const BoundKey& bound,
                                      const std::function<void()>& whileHeld) {
    Frames = 0;
    OnFrame = [&](int frame) {
        if (frame == 1) {
            platform::headless::SetKeyDown(bound.Key, true);
            mainwin::DXDraw1KeyDown(bound.Key);
        }
        if (frame == 3) {
            EXPECT_EQ(*bound.Pad & bound.Bit, bound.Bit) << "the pad's button is held";
            if (whileHeld) whileHeld();
            platform::headless::SetKeyDown(bound.Key, false);
            mainwin::DXDraw1KeyDown(mainwin::VkEscape);
        }
    };
    mainwin::DXDraw1MouseUp(platform::MouseButton::Left, LoadRomX, LoadRomY);
    EXPECT_EQ(Frames, 3) << "the run went on from its reset to the third frame";
}

} // namespace frontend
