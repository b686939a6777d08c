// The headless run. It sets up the emulator as start-up does, enters the
// image's folder (where the battery file lives), loads and inserts the image,
// then resets the machine and runs it. Frame F ends at the (F+1)-th line 240
// after the reset, where the pending messages are processed: the run stops
// there once N frames are done, as Esc would; the input script's commands
// of the frame are played there first. Power-off writes the battery.
#include "main/headless_run.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "c6502/cpu.h"
#include "c6502/trace.h"
#include "main/input_script.h"
#include "main/png_file.h"
#include "main/wav_file.h"
#include "nes1/cartridge.h"
#include "nes1/emulator.h"
#include "nes1/memory.h"
#include "nes1/scanline.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace mainwin {

namespace {

int32_t FramesToRun = 0;
int32_t FramesDone = 0;

std::FILE* TraceFile = nullptr;
char TraceBuffer[1 << 20];

void Error(const std::string& text) { std::fprintf(stderr, "vobix: %s\n", text.c_str()); }

// The window's message processing at line 240.
void EndOfFrame() {
    PlayInputScript(FramesDone);
    ++FramesDone;
    if (FramesDone >= FramesToRun) nes1::Running = 0;
}

void TraceInstruction(const c6502::TCpu6502& cpu) {
    char line[c6502::TraceLineSize];
    c6502::FormatTraceLine(cpu, line);
    std::fputs(line, TraceFile);
    std::fputc('\n', TraceFile);
}

// Paths of the command line are taken from the folder the program started
// in, before the run enters the image's folder.
std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

bool OpenTrace(const std::string& path) {
    TraceFile = std::fopen(path.c_str(), "w");
    if (!TraceFile) {
        Error("cannot write the trace file " + path + ": " + std::strerror(errno));
        return false;
    }
    std::setvbuf(TraceFile, TraceBuffer, _IOFBF, sizeof TraceBuffer);
    c6502::SetTraceSink(TraceInstruction);
    return true;
}

bool CloseTrace(const std::string& path) {
    c6502::SetTraceSink(nullptr);
    const bool ok = !std::ferror(TraceFile);
    const bool closed = std::fclose(TraceFile) == 0;
    TraceFile = nullptr;
    if (ok && closed) return true;
    Error("cannot write the trace file " + path + ": " + std::strerror(errno));
    return false;
}

// The picture area of the surface, columns 32-287, as RGB.
bool WriteScreenshot(const std::string& path) {
    static uint8_t rgb[platform::FrameHeight][platform::FrameWidth][3];
    for (int y = 0; y < platform::FrameHeight; ++y)
        for (int x = 0; x < platform::FrameWidth; ++x) {
            const uint32_t pixel = platform::DXDraw1.Surface[y][32 + x];
            rgb[y][x][0] = static_cast<uint8_t>(pixel >> 16);
            rgb[y][x][1] = static_cast<uint8_t>(pixel >> 8);
            rgb[y][x][2] = static_cast<uint8_t>(pixel);
        }
    const platform::FileResult result =
        WritePng(path, platform::FrameWidth, platform::FrameHeight, &rgb[0][0][0]);
    if (!result.Ok) Error("cannot write the screenshot " + path + ": " + result.Error);
    return result.Ok;
}

// --audio: the sound unit on, each frame's samples kept for the file.
std::vector<int16_t> AudioSamples;

void KeepSamples(const int16_t* samples, int count) {
    AudioSamples.insert(AudioSamples.end(), samples, samples + count);
}

void StartAudio() {
    AudioSamples.clear();
    sound::ResetSound();
    sound::SetSampleSink(KeepSamples);
    sound::SoundEnabled = true;
}

// The run stops at the start of line 240: the last frame's sound so far.
bool WriteAudio(const std::string& path) {
    sound::EndSoundFrame(nes1::CurrentLine * 115);
    sound::SoundEnabled = false;
    sound::SetSampleSink(nullptr);
    const platform::FileResult result = WriteWav(path, AudioSamples, sound::SampleRate);
    if (!result.Ok) Error("cannot write the sound file " + path + ": " + result.Error);
    return result.Ok;
}

} // namespace

int RunHeadless(const Options& options) {
    const std::string rom = Absolute(options.RomPath);
    const std::string screenshot = Absolute(options.ScreenshotPath);
    const std::string trace = Absolute(options.TracePath);
    const std::string audio = Absolute(options.AudioPath);
    if (!options.InputPath.empty()) {
        const int status = LoadInputScript(Absolute(options.InputPath));
        if (status != ExitOk) return status;
    }

    platform::UseBackend(platform::HeadlessBackend());
    nes1::InitEmulator(SettingsPath(options));

    const std::string folder = std::filesystem::path(rom).parent_path().string();
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        Error("cannot open the folder " + folder + ": " + std::strerror(errno));
        return ExitFailure;
    }
    nes1::PowerOff();
    if (!nes1::LoadInesImage(rom)) return ExitFailure;
    nes1::InsertCartridge(); // an unsupported mapper is reported and the run goes on
    if (!nes1::CartridgeInserted()) {
        nes1::PowerOff();
        return ExitFailure;
    }
    if (!trace.empty() && !OpenTrace(trace)) {
        nes1::PowerOff();
        return ExitFailure;
    }

    FramesToRun = options.Frames;
    FramesDone = 0;
    platform::headless::SetMessageHandler(EndOfFrame);
    StartInputScript();
    if (!audio.empty()) {
        // The file's sizes are 32-bit: refuse a run whose sound cannot fit.
        if (uint64_t(options.Frames) * sound::MaxFrameSamples > MaxWavSamples) {
            Error("cannot write the sound file " + audio + ": " + std::to_string(options.Frames) +
                  " frames of sound do not fit in a WAV file");
            nes1::PowerOff();
            return ExitFailure;
        }
        StartAudio();
    }
    nes1::ResetMachine();
    nes1::Running = 1;
    const auto start = std::chrono::steady_clock::now();
    c6502::RunCpu(c6502::Cpu);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    platform::headless::SetMessageHandler(nullptr);

    bool ok = (trace.empty() || CloseTrace(trace)) && InputScriptOk();
    if (options.Bench) {
        const double seconds = elapsed.count();
        std::printf("frames=%d seconds=%.3f fps=%.1f\n", FramesDone, seconds,
                    seconds > 0 ? FramesDone / seconds : 0.0);
        std::fflush(stdout);
    }
    if (!screenshot.empty()) ok = WriteScreenshot(screenshot) && ok;
    if (!audio.empty()) ok = WriteAudio(audio) && ok;
    ok = nes1::PowerOff() && ok;
    return ok ? ExitOk : ExitFailure;
}

} // namespace mainwin
