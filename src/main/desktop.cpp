// The desktop program's message loop. Pending events are handled, then the
// frame timer ticks when it is enabled and the window has the focus, at
// least 1 ms after its last tick; the tick's flip paces the loop. During a
// run the machine processes the window's messages itself, once per frame,
// and is held to real-time speed there; the sound follows the run (see
// desktop_sound.h).
#include "main/desktop.h"
#include "main/desktop_sound.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "main/form.h"
#include "main/menu.h"
#include "main/pacer.h"
#include "nes1/memory.h"
#include "nes1/settings.h"
#include "platform/platform.h"
#include "platform/sdl.h"

namespace mainwin {

namespace {

constexpr auto TimerInterval = std::chrono::milliseconds(1);
constexpr uint32_t IdleSleepMs = 10;

// The machine's message processing at line 240: first the frame's wait.
void RunMessages() {
    PaceFrame();
    platform::sdl::SdlBackend().ProcessMessages();
    FollowRun();
}

// What pauses a run is silent: a message box, a sleep ("Load Rom"), a
// snapshot saved or loaded.
void SilentMessage(const std::string& text, const std::string& caption) {
    SilenceSound();
    platform::sdl::SdlBackend().ShowMessage(text, caption);
}

void SilentSleep(uint32_t ms) {
    SilenceSound();
    platform::sdl::SdlBackend().Sleep(ms);
}

void KeyDown(int key) {
    if ((key == VkF6 || key == VkF7) && nes1::Running) SilenceSound();
    DXDraw1KeyDown(key);
}

platform::Backend DesktopBackend() {
    platform::Backend backend = platform::sdl::SdlBackend();
    backend.ProcessMessages = RunMessages;
    backend.ShowMessage = SilentMessage;
    backend.Sleep = SilentSleep;
    return backend;
}

// An end by a signal: nobody may be at the screen to dismiss a message box,
// so from here on messages go to standard error only.
void Terminate() {
    platform::Backend backend = DesktopBackend();
    backend.ShowMessage = platform::HeadlessBackend().ShowMessage;
    platform::UseBackend(backend);
    CloseWindow();
}

[[noreturn]] void MessageLoop() {
    auto lastTick = PaceClock::now() - TimerInterval;
    for (;;) {
        SilenceSound(); // the menu and the screens
        platform::sdl::SdlBackend().ProcessMessages();
        const auto now = PaceClock::now();
        if (TimerEnabled && platform::HasFocus() && now - lastTick >= TimerInterval) {
            lastTick = now;
            DXTimer1Timer();
        } else {
            platform::Sleep(IdleSleepMs);
        }
    }
}

} // namespace

int RunDesktop(const Options& options) {
    std::string error;
    if (!platform::sdl::OpenWindow(options.Windowed, error)) {
        std::fprintf(stderr, "vobix: cannot open a window (%s)\n", error.c_str());
        return ExitFailure;
    }
    platform::UseBackend(DesktopBackend());
    platform::SetWindowHandlers(
        {KeyDown, DXDraw1MouseDown, DXDraw1MouseUp, DXDraw1MouseMove, CloseWindow, Terminate});

    // Made absolute before the image's folder becomes the current directory.
    std::error_code ignored;
    FormCreate(std::filesystem::absolute(SettingsPath(options), ignored).string());
    if (!FormShow(options.RomPath)) return ExitOk;
    StartSound(nes1::SoundSetting != 0 && !options.NoSound);
    MessageLoop();
}

} // namespace mainwin
