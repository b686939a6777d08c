// The headless run. It sets up the emulator as start-up does, enters the
// image's folder (where the battery file lives), loads and inserts the image,
// then resets the machine and runs it. Frame F ends at the (F+1)-th line 240
// after the reset, where the pending messages are processed: the run stops
// there once N frames are done, as Esc would; the input script's commands
// of the frame are played there first. Power-off writes the battery.
// SIGINT, SIGTERM and SIGHUP stop the run at the end of the current frame;
// it then powers off as a normal end does (no screenshot) and exits with
// 128 + the signal's number.
#include "main/headless_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "c6502/cpu.h"
#include "c6502/trace.h"
#include "main/input_script.h"
#include "main/output_file.h"
#include "main/screenshot.h"
#include "main/wav_file.h"
#include "nes1/cartridge.h"
#include "nes1/emulator.h"
#include "nes1/frame.h"
#include "nes1/memory.h"
#include "nes1/scanline.h"
#include "platform/file_io.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace mainwin {

namespace {

int32_t FramesToRun = 0;
int32_t FramesDone = 0;
volatile std::sig_atomic_t StopSignal = 0; // the signal that asked the run to stop, or 0

std::FILE* TraceFile = nullptr;
char TraceBuffer[1 << 20];

void Error(const std::string& text) { std::fprintf(stderr, "vobix: %s\n", text.c_str()); }

// The window's message processing at line 240.
void EndOfFrame() {
    PlayInputScript(FramesDone);
    ++FramesDone;
    if (FramesDone >= FramesToRun || StopSignal != 0) nes1::Running = 0;
}

void OnStopSignal(int signal) { StopSignal = signal; }

// A signal that is ignored (as nohup leaves SIGHUP) stays ignored. Calls
// interrupted by a signal are restarted, so the trace's writes go on.
void CatchStopSignals() {
    StopSignal = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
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
    if (path.empty() || IsStandardOutput(path)) return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

bool OpenTrace(const std::string& path) {
    const platform::FileResult opened = OpenOutputStream(path, TraceFile);
    if (!opened.Ok) {
        Error("cannot write the trace file " + opened.Error);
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

bool WriteScreenshot(const std::string& path) {
    std::vector<uint8_t> png;
    std::string encodeError;
    if (!EncodeScreenshot(png, encodeError)) {
        Error("cannot write the screenshot " + path + ": " + encodeError);
        return false;
    }
    const platform::FileResult result = WriteOutput(path, png.data(), png.size());
    if (!result.Ok) Error("cannot write the screenshot " + result.Error);
    return result.Ok;
}

struct NamedFile {
    std::string What;  // how the message names it: "the image", "--trace", ...
    std::string Given; // the path as the user wrote it
    std::string Path;  // absolute
};

// Two outputs may share a character device such as /dev/null: writing
// there replaces nothing.
bool IsCharacterDevice(const std::string& path) {
    struct stat st;
    return !IsStandardOutput(path) && ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Before anything runs: no output may be an input or another output (a
// usage error), and every output must be writable.
int CheckFiles(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& out = outputs[i];
        for (const NamedFile& in : inputs)
            if (SameFile(out.Path, in.Path)) {
                Error(out.What + " " + out.Given + " is the same file as " + in.What + " " +
                      in.Given);
                return ExitUsage;
            }
        for (size_t j = 0; j < i; ++j)
            if (SameFile(out.Path, outputs[j].Path) && !IsCharacterDevice(out.Path)) {
                Error(out.What + " " + out.Given + " is the same file as " + outputs[j].What + " " +
                      outputs[j].Given);
                return ExitUsage;
            }
    }
    for (const NamedFile& out : outputs) {
        const platform::FileResult writable = CheckOutput(out.Path);
        if (!writable.Ok) {
            Error("cannot write " + out.What + " " + writable.Error);
            return ExitFailure;
        }
    }
    return ExitOk;
}

// --audio: the sound unit on, each frame's samples kept for the file.
std::vector<int16_t> AudioSamples;

void KeepSamples(const int16_t* samples, int count) {
    AudioSamples.insert(AudioSamples.end(), samples, samples + count);
}

void StartAudio() {
    AudioSamples.clear();
    sound::SetSampleSink(KeepSamples);
    sound::SoundEnabled = true;
}

// The run stops at the start of line 240: the last frame's sound so far.
bool WriteAudio(const std::string& path) {
    sound::EndSoundFrame(nes1::CurrentLine * sound::LinePositions);
    sound::SoundEnabled = false;
    sound::SetSampleSink(nullptr);
    const std::vector<uint8_t> wav = EncodeWav(AudioSamples, sound::SampleRate);
    const platform::FileResult result = WriteOutput(path, wav.data(), wav.size());
    if (!result.Ok) Error("cannot write the sound file " + result.Error);
    return result.Ok;
}

} // namespace

int RunHeadless(const Options& options) {
    const std::string rom = Absolute(options.RomPath);
    const std::string screenshot = Absolute(options.ScreenshotPath);
    const std::string trace = Absolute(options.TracePath);
    const std::string audio = Absolute(options.AudioPath);
    const std::string input = Absolute(options.InputPath);
    const std::string settings = Absolute(SettingsPath(options));
    std::vector<NamedFile> inputs = {{"the image", options.RomPath, rom},
                                     {"the settings file", settings, settings}};
    if (!input.empty() && input != StandardInput)
        inputs.push_back({"the input script", options.InputPath, input});
    std::vector<NamedFile> outputs;
    if (!trace.empty()) outputs.push_back({"the trace file", options.TracePath, trace});
    if (!screenshot.empty())
        outputs.push_back({"the screenshot", options.ScreenshotPath, screenshot});
    if (!audio.empty()) outputs.push_back({"the sound file", options.AudioPath, audio});
    const int checked = CheckFiles(inputs, outputs);
    if (checked != ExitOk) return checked;
    if (!input.empty()) {
        const int status = LoadInputScript(input);
        if (status != ExitOk) return status;
    }

    platform::UseBackend(platform::HeadlessBackend());
    nes1::InitEmulator(SettingsPath(options));
    if (options.SoundFilter) sound::OutputFilter = *options.SoundFilter;

    const std::string folder = std::filesystem::path(rom).parent_path().string();
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        Error("cannot open the folder " + folder + ": " + std::strerror(errno));
        return ExitFailure;
    }
    nes1::PowerOff();
    // The loader's messages name the image as the user wrote it.
    platform::headless::SetMessageSubject(options.RomPath, rom);
    const bool loaded = nes1::LoadInesImage(rom);
    if (loaded) nes1::InsertCartridge(); // an unsupported mapper is reported and the run goes on
    platform::headless::SetMessageSubject("", "");
    if (!loaded) return ExitFailure;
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
    sound::ResetSound();
    nes1::ResetMachine();
    CatchStopSignals();
    nes1::Running = 1;
    nes1::SurfaceShown = false; // nobody looks at the surface of a headless run
    const auto start = std::chrono::steady_clock::now();
    c6502::RunCpu(c6502::Cpu);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    nes1::SurfaceShown = true;
    platform::headless::SetMessageHandler(nullptr);

    bool ok = (trace.empty() || CloseTrace(trace)) && InputScriptOk();
    if (options.Bench) {
        const double seconds = elapsed.count();
        std::printf("frames=%d seconds=%.3f fps=%.1f\n", FramesDone, seconds,
                    seconds > 0 ? FramesDone / seconds : 0.0);
        std::fflush(stdout);
    }
    if (!screenshot.empty() && StopSignal == 0) ok = WriteScreenshot(screenshot) && ok;
    if (!audio.empty()) ok = WriteAudio(audio) && ok;
    const bool inUse = nes1::BatteryInUse();
    ok = nes1::PowerOff() && ok;
    if (inUse)
        Error(platform::AbsolutePath(nes1::BatteryFileName()) +
              " was not written: it is in use by another Vobix");
    if (StopSignal != 0) return 128 + StopSignal;
    return ok ? ExitOk : ExitFailure;
}

} // namespace mainwin
