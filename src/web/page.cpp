// The web page's program: the emulator on the web back end, driven by the
// page's script (page.js) through the vobix_* functions below.
//
// One image at a time: the page writes the image's bytes into the in-memory
// file system, with its battery file from the page's store beside it, and
// inserts it; a run then resets the machine and runs it, as the desktop's
// "Load Rom" does, until the page stops it. At every frame's line 240 the
// run keeps the battery RAM stored (within a second of a change), follows
// the sound and, unless Tab holds fast forward, waits for the display while
// it is ahead of 60.0988 frames a second. A run of N frames (the page's test
// hook) runs them as fast as it goes, silent, and shows its last presented
// frame at the end.
#include <emscripten.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "c6502/cpu.h"
#include "nes1/cartridge.h"
#include "nes1/emulator.h"
#include "nes1/frame.h"
#include "nes1/memory.h"
#include "nes1/scanline.h"
#include "nes1/settings.h"
#include "platform/platform.h"
#include "platform/web.h"
#include "platform/web_audio.h"
#include "sound/sound.h"

namespace web {

namespace {

constexpr int VkTab = 9;
constexpr double FramePeriodMs = 1000.0 / 60.0988;
// A frame later than this behind its due time (a pause, a hidden page)
// starts the timing afresh instead of being caught up with.
constexpr double MaxLagMs = 100;
// In fast forward the run gives the page a display frame after this long.
constexpr double FastSliceMs = 12;
// Changed battery RAM is stored once its first change is this old.
constexpr double BatteryDelayMs = 500;

int32_t FramesToRun = 0; // 0: until stopped
int32_t FramesDone = 0;
double RunSeconds = 0; // the last run's run loop, wall time
bool StopAsked = false;
bool SoundOn = false;   // the page's audio has started
double Due = 0;         // when the next frame is due, in display time
double DisplayTime = 0; // the last display frame's time
uint8_t StoredRam[nes1::SaveRamSize];
double ChangedAt = -1; // when battery RAM first differed from the stored copy; -1: it does not

// clang-format off
EM_JS(void, JsStoreBattery, (const uint8_t* ram, int size), {
    Module.vobixPage.storeBattery(HEAPU8.slice(ram, ram + size));
});
// clang-format on

bool HasBattery() { return nes1::CartridgeInserted() && (nes1::RomFlags & 2); }

void StoreBattery() {
    std::memcpy(StoredRam, nes1::SaveRam, sizeof StoredRam);
    ChangedAt = -1;
    JsStoreBattery(nes1::SaveRam, nes1::SaveRamSize);
}

void KeepBattery(bool now) {
    if (!HasBattery()) return;
    if (std::memcmp(StoredRam, nes1::SaveRam, sizeof StoredRam) == 0) {
        ChangedAt = -1;
        return;
    }
    const double time = platform::web::Now();
    if (ChangedAt < 0) ChangedAt = time;
    if (now || time - ChangedAt >= BatteryDelayMs) StoreBattery();
}

bool BoundToPad(int key) {
    for (const int32_t bound : nes1::Pad1Keys)
        if (bound == key) return true;
    for (const int32_t bound : nes1::Pad2Keys)
        if (bound == key) return true;
    return false;
}

// The waits stay functions of their own, named in the build's list of
// functions that may wait.
// Frame k is run in the first display frame at or after its due time; a
// display that runs faster or slower than 60.0988 Hz runs one or two frames
// in some of its frames, so the average stays exact.
[[gnu::noinline]] void PaceFrame() {
    Due += FramePeriodMs;
    while (Due > DisplayTime && !StopAsked) {
        DisplayTime = platform::web::WaitForDisplay();
        if (DisplayTime - Due > MaxLagMs) Due = DisplayTime;
    }
}

// Fast forward: frames as fast as they go, with a display frame for the
// page every slice; the frames after it are due from then on.
[[gnu::noinline]] void FastFrame() {
    if (platform::web::Now() - DisplayTime >= FastSliceMs)
        DisplayTime = platform::web::WaitForDisplay();
    Due = DisplayTime;
}

// The message processing at line 240.
void EndOfFrame() {
    ++FramesDone;
    if (FramesToRun > 0) {
        if (FramesDone >= FramesToRun) nes1::Running = 0;
        return;
    }
    KeepBattery(false);
    const bool fast = platform::KeyDown(VkTab) && !BoundToPad(VkTab);
    platform::web::SetAudioSilent(fast || !SoundOn);
    if (fast)
        FastFrame();
    else
        PaceFrame();
    if (StopAsked) nes1::Running = 0;
}

} // namespace

} // namespace web

extern "C" {

// The page's start: the web back end, the emulator with the default
// settings (no settings file), the sound unit's output.
EMSCRIPTEN_KEEPALIVE void vobix_start() {
    platform::UseBackend(platform::web::WebBackend());
    platform::web::SetMessageHandler(web::EndOfFrame);
    nes1::InitEmulator("/vobix/vobix.ini");
    sound::SetSampleSink(platform::web::QueueAudio);
}

// Loads and inserts the image at `path` (its battery file beside it); the
// loader's messages go to the page. Returns 1 when the image is inserted.
EMSCRIPTEN_KEEPALIVE int vobix_insert(const char* path) {
    nes1::PowerOff();
    if (nes1::LoadInesImage(path)) nes1::InsertCartridge();
    if (!nes1::CartridgeInserted()) {
        platform::SetTitle("Vobix");
        return 0;
    }
    std::memcpy(web::StoredRam, nes1::SaveRam, sizeof web::StoredRam);
    web::ChangedAt = -1;
    platform::SetTitle("Vobix - " + std::filesystem::path(path).stem().string());
    return 1;
}

// Runs the inserted cartridge from reset: `frames` frames as fast as they
// go, silent (`frames` > 0), or paced until vobix_stop. Returns (to the
// page's awaiting call) when the run has stopped.
EMSCRIPTEN_KEEPALIVE void vobix_run(int frames) {
    if (!nes1::CartridgeInserted()) return;
    web::FramesToRun = frames;
    web::FramesDone = 0;
    web::StopAsked = false;
    web::DisplayTime = web::Due = platform::web::Now();
    nes1::ResetMachine();
    sound::ResetSound(); // a restarted game starts from silence
    sound::SoundEnabled = frames == 0 && web::SoundOn;
    nes1::SurfaceShown = frames == 0; // the test hook shows only its last frame
    nes1::Running = 1;
    const double start = platform::web::Now();
    c6502::RunCpu(c6502::Cpu);
    web::RunSeconds = (platform::web::Now() - start) / 1000;
    nes1::SurfaceShown = true;
    platform::web::SetAudioSilent(true);
    if (sound::SoundEnabled) sound::EndSoundFrame(nes1::CurrentLine * sound::LinePositions);
    sound::SoundEnabled = false;
    web::KeepBattery(true);
    if (frames > 0) {
        nes1::DrawPresentedFrame();
        platform::Flip();
    }
}

// Asks the run to stop at its next frame's end.
EMSCRIPTEN_KEEPALIVE void vobix_stop() { web::StopAsked = true; }

// The last run's frames and the wall time of its run loop.
EMSCRIPTEN_KEEPALIVE int vobix_frames_done() { return web::FramesDone; }
EMSCRIPTEN_KEEPALIVE double vobix_run_seconds() { return web::RunSeconds; }

// The page's audio has started (or stopped): a paced run sounds from its
// next frame on.
EMSCRIPTEN_KEEPALIVE void vobix_set_sound(int on) {
    web::SoundOn = on != 0;
    if (nes1::Running && web::FramesToRun == 0) sound::SoundEnabled = web::SoundOn;
}

// The settings panel's frame skip, 0-2: in force at once and at every reset.
EMSCRIPTEN_KEEPALIVE void vobix_set_frame_skip(int skip) {
    if (skip < 0 || skip > 2) return;
    nes1::FrameSkipSetting = skip;
    nes1::FrameSkip = skip;
}

// The battery file's name for the image named `imageName`.
EMSCRIPTEN_KEEPALIVE const char* vobix_battery_name(const char* imageName) {
    static std::string name;
    name = nes1::BatteryFileName(imageName);
    return name.c_str();
}

// Stores changed battery RAM now (the page is being hidden or closed).
EMSCRIPTEN_KEEPALIVE void vobix_store_battery() { web::KeepBattery(true); }

EMSCRIPTEN_KEEPALIVE uint8_t* vobix_key_states() { return platform::web::KeyStates(); }
EMSCRIPTEN_KEEPALIVE uint8_t* vobix_picture() { return platform::web::Picture(); }

} // extern "C"
