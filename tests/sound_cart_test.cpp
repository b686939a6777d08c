// The sound test cartridge run through the real program, headless, with
// --audio: the WAV file's header, and in its samples the pitch, start and
// end of each part the cartridge plays, the silence between them, the
// envelope's decay, the sweep's direction and both noise modes. Its digest
// must equal the golden one, made again on purpose only by
// scripts/update-goldens (measure the file before committing it). Then the
// demo cartridge's tune, the sound status cartridge without and with
// sound, and the third-party images of ../shared/roms: max-300 going on
// past its first sample, the level of the loudest and no clipped sample.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "golden_picture.h"
#include "run_vobix.h"

namespace {

using namespace vobixtest;

constexpr int Frames = 480;
constexpr double SamplesPerFrame = 48000 / 60.0988;
// The cartridge's start-up takes three frames: its NMI n (n = 0, 1, ...)
// comes at line 240 of frame n + 3, where it makes that frame's writes.
double NmiFrame(int n) { return n + 3 + 240.0 / 244; }

struct Wav {
    uint32_t Rate = 0;
    uint16_t Format = 0, Channels = 0, Bits = 0;
    std::vector<int16_t> Samples;
    std::string Bytes;
};

uint32_t Le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

Wav ParseWav(const std::string& bytes) {
    Wav w;
    w.Bytes = bytes;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") ||
        bytes.compare(36, 4, "data") != 0 || Le32(bytes, 40) != bytes.size() - 44)
        return w;
    w.Format = Le16(bytes, 20);
    w.Channels = Le16(bytes, 22);
    w.Rate = Le32(bytes, 24);
    w.Bits = Le16(bytes, 34);
    w.Samples.resize((bytes.size() - 44) / 2);
    for (size_t i = 0; i < w.Samples.size(); ++i)
        w.Samples[i] = static_cast<int16_t>(Le16(bytes, 44 + 2 * i));
    return w;
}

// The cartridge is run once for all tests.
class SoundCart : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string dir = MakeTempFolder();
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        std::filesystem::copy_file(std::string(VOBIX_CART_DIR) + "/sound_test.nes",
                                   dir + "/sound_test.nes");
        Result = RunVobix({"--headless", "sound_test.nes", "--frames", std::to_string(Frames),
                           "--audio", "sound.wav"},
                          dir);
        Sound = ParseWav(ReadFile(dir + "/sound.wav"));
    }

    static size_t At(double frame) {
        const double i = frame * SamplesPerFrame;
        return i <= 0 ? 0 : std::min(Sound.Samples.size(), size_t(i));
    }

    // Sound in [from, to) frames: samples past `level`.
    static int Peak(double from, double to) {
        int peak = 0;
        for (size_t i = At(from); i < At(to); ++i)
            peak = std::max(peak, std::abs(int(Sound.Samples[i])));
        return peak;
    }

    // The pitch in [from, to) frames, from the first and the last upward zero
    // crossing, each placed between its two samples.
    static double Pitch(double from, double to) {
        double first = -1, last = -1;
        int crossings = 0;
        for (size_t i = At(from) + 1; i < At(to); ++i) {
            const double a = Sound.Samples[i - 1], b = Sound.Samples[i];
            if (a < 0 && b >= 0) {
                const double t = (i - 1) + a / (a - b);
                if (first < 0) first = t;
                last = t;
                ++crossings;
            }
        }
        return crossings < 2 ? 0 : (crossings - 1) * 48000.0 / (last - first);
    }

    // Where sound starts after frame `from` and ends before frame `to`, in frames.
    static constexpr int Audible = 300;
    static double Start(double from) {
        for (size_t i = At(from); i < Sound.Samples.size(); ++i)
            if (std::abs(Sound.Samples[i]) > Audible) return i / SamplesPerFrame;
        return -1;
    }
    static double End(double to) {
        for (size_t i = At(to); i > 0; --i)
            if (std::abs(Sound.Samples[i - 1]) > Audible) return i / SamplesPerFrame;
        return -1;
    }

    static ProgramResult Result;
    static Wav Sound;
};

ProgramResult SoundCart::Result;
Wav SoundCart::Sound;

TEST_F(SoundCart, WritesA48kHzMono16BitPcmFileOfTheWholeRun) {
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Sound.Format, 1);
    EXPECT_EQ(Sound.Channels, 1);
    EXPECT_EQ(Sound.Rate, 48000u);
    EXPECT_EQ(Sound.Bits, 16);
    // The run stops at line 240 of its last frame.
    EXPECT_NEAR(double(Sound.Samples.size()), (Frames - 4.0 / 244) * SamplesPerFrame, 2.0);
}

// The header's sizes are those of the file: the RIFF chunk is the file less
// its first 8 bytes, the data chunk the file less the 44 of the header.
TEST_F(SoundCart, HeaderSizesAreTheFileLess8And44) {
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    const std::string& bytes = Sound.Bytes;
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8) << "RIFF size";
    EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44) << "data size";
}

// Each tone: its pitch within 0.5 %, its start and end within a frame of
// the NMIs that start and stop it.
struct Tone {
    const char* Name;
    int StartNmi, EndNmi;
    double Hertz;
};

TEST_F(SoundCart, TonesHaveTheirPitchStartAndEnd) {
    const Tone tones[] = {
        {"pulse 1, period 253", 10, 70, 1789773.0 / (16 * 254)},
        {"triangle, period 253", 150, 210, 1789773.0 / (32 * 254)},
        {"pulse 1 cut by its length counter after 60 half frames", 290, 320,
         1789773.0 / (16 * 254)},
        {"DMC, 7344 cycles a loop", 390, 450, 1789773.0 / 7344},
    };
    ASSERT_FALSE(Sound.Samples.empty());
    for (const Tone& t : tones) {
        SCOPED_TRACE(t.Name);
        const double start = NmiFrame(t.StartNmi), end = NmiFrame(t.EndNmi);
        EXPECT_NEAR(Pitch(start + 2, end - 2), t.Hertz, t.Hertz * 0.005);
        EXPECT_NEAR(Start(start - 5), start, 1.0);
        // The DMC ends after the bits it has taken.
        EXPECT_NEAR(End(end + 5), end, 1.0);
    }
}

// Each gap from three frames after the part before it, once the high-pass
// filter's tail (a 4.3 ms time constant) has died away.
TEST_F(SoundCart, SilenceBetweenTheParts) {
    const struct {
        int From, To;
    } gaps[] = {{0, 10},    {71, 80},   {141, 150}, {211, 220},
                {281, 290}, {321, 340}, {356, 390}, {451, Frames - 4}};
    ASSERT_FALSE(Sound.Samples.empty());
    for (const auto& g : gaps) {
        const double from = g.From == 0 ? 0 : NmiFrame(g.From) + 3;
        EXPECT_LE(Peak(from, NmiFrame(g.To) - 1), 2) << "NMI " << g.From << "-" << g.To;
    }
}

// Divider period 4 quarter frames: 15 steps to silence take 15 frames, and
// the level falls frame by frame.
TEST_F(SoundCart, EnvelopeDecaysToSilenceIn15Frames) {
    ASSERT_FALSE(Sound.Samples.empty());
    const double start = NmiFrame(340);
    EXPECT_NEAR(End(start + 20) - Start(start - 1), 15.0, 1.0);
    int previous = Peak(start + 0.2, start + 1.2);
    for (int k = 1; k < 14; ++k) {
        const int peak = Peak(start + k + 0.2, start + k + 1.2);
        EXPECT_LT(peak, previous) << "frame " << k;
        previous = peak;
    }
    // Volume 7 against 14, through the non-linear mix (from frame 1 on, the
    // high-pass filter has settled on the tone's mean).
    const double ratio = double(Peak(start + 8.2, start + 8.8)) / Peak(start + 1.2, start + 1.8);
    const double expected = (95.88 / (8128.0 / 7 + 100)) / (95.88 / (8128.0 / 14 + 100));
    EXPECT_NEAR(ratio, expected, 0.1);
}

// Pulse 2's sweep with negate shortens the period by an eighth every two
// frames: the pitch rises.
TEST_F(SoundCart, SweepRaisesPulse2) {
    ASSERT_FALSE(Sound.Samples.empty());
    const double start = NmiFrame(80);
    double previous = 0;
    for (int k = 0; k < 55; k += 5) {
        const double pitch = Pitch(start + k, start + k + 5);
        EXPECT_GT(pitch, previous * 1.05) << "frames " << k << "-" << k + 5;
        previous = pitch;
    }
}

// The short mode repeats every 93 shifts (93 * 64 cycles, 159.6 samples);
// the long mode does not repeat so soon.
double BestCorrelation(const std::vector<int16_t>& s, size_t from, size_t to) {
    double best = 0;
    for (size_t lag = 150; lag <= 170; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = from; i + lag < to; ++i) {
            xy += double(s[i]) * s[i + lag];
            xx += double(s[i]) * s[i];
            yy += double(s[i + lag]) * s[i + lag];
        }
        best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

TEST_F(SoundCart, NoiseInBothModes) {
    ASSERT_FALSE(Sound.Samples.empty());
    const double longMode = NmiFrame(220), shortMode = NmiFrame(250);
    EXPECT_GT(Peak(longMode + 1, shortMode), 1000);
    EXPECT_GT(Peak(shortMode + 1, NmiFrame(280)), 1000);
    EXPECT_LT(BestCorrelation(Sound.Samples, At(longMode + 2), At(longMode + 20)), 0.5);
    EXPECT_GT(BestCorrelation(Sound.Samples, At(shortMode + 2), At(shortMode + 20)), 0.8);
}

// The demo cartridge: its tune plays at once after the reset and ends
// within five seconds; A makes a noise burst.
class DemoSound : public ::testing::Test {
  protected:
    void SetUp() override {
        Dir = MakeTempFolder();
        setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
        std::filesystem::copy_file(std::string(VOBIX_CART_DIR) + "/demo.nes", Dir + "/demo.nes");
        WriteFile(Dir + "/in.txt", "40 pad1 right\n400 pad1 a\n401 pad1 -\n");
    }

    ProgramResult Run(const std::string& name, bool audio) {
        const std::string stem = Dir + "/" + name;
        std::filesystem::copy_file(Dir + "/demo.nes", stem + ".nes");
        std::vector<std::string> args = {"--headless", name + ".nes", "--frames",     "460",
                                         "--input",    "in.txt",      "--screenshot", name + ".png",
                                         "--trace",    name + ".log"};
        if (audio) args.insert(args.end(), {"--audio", name + ".wav"});
        return RunVobix(args, Dir);
    }

    std::string Dir;
};

TEST_F(DemoSound, TunePlaysAtOnceAndAMakesNoise) {
    const ProgramResult r = Run("tune", true);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Wav wav = ParseWav(ReadFile(Dir + "/tune.wav"));
    auto peak = [&](double from, double to) {
        int p = 0;
        for (size_t i = size_t(from * SamplesPerFrame); i < size_t(to * SamplesPerFrame); ++i)
            p = std::max(p, std::abs(int(wav.Samples.at(i))));
        return p;
    };
    for (int f = 0; f < 230; f += 10)
        EXPECT_GT(peak(f, f + 10), 1000) << "frames " << f << "-" << f + 10;
    EXPECT_LE(peak(300, 400), 2);
    EXPECT_GT(peak(400, 410), 1000);
    EXPECT_LE(peak(440, 459), 2);
}

// The sound unit is output only: the CPU's trace and the picture are the same
// with and without it.
TEST_F(DemoSound, AudioChangesNoTraceOrPicture) {
    const ProgramResult quiet = Run("quiet", false);
    const ProgramResult heard = Run("heard", true);
    ASSERT_EQ(quiet.Status, 0) << quiet.Err;
    ASSERT_EQ(heard.Status, 0) << heard.Err;
    const std::string trace = ReadFile(Dir + "/quiet.log");
    EXPECT_GT(trace.size(), 1000000u);
    EXPECT_TRUE(trace == ReadFile(Dir + "/heard.log"));
    EXPECT_EQ(ReadFile(Dir + "/quiet.png"), ReadFile(Dir + "/heard.png"));
    EXPECT_EQ(ReadFile(Dir + "/quiet.sav"), ReadFile(Dir + "/heard.sav"));
}

TEST_F(DemoSound, UnwritableAudioFileFailsTheRunAndSaysSo) {
    const ProgramResult r = RunVobix(
        {"--headless", "demo.nes", "--frames", "5", "--audio", "missing/folder/x.wav"}, Dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("cannot write the sound file"), std::string::npos) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(Dir + "/missing"));
    // The folder is checked before the run: nothing ran.
    EXPECT_FALSE(std::filesystem::exists(Dir + "/demo.sav"));
}

// The sound is written as the run makes it, whatever the run's length.
class SoundStream : public ::testing::Test {
  protected:
    void SetUp() override {
        Dir = MakeTempFolder();
        setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
        std::filesystem::copy_file(std::string(VOBIX_CART_DIR) + "/sound_test.nes",
                                   Dir + "/sound_test.nes");
    }

    // The size of the largest temporary file of a writer in the folder.
    size_t TemporaryFileSize() const {
        size_t largest = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Dir))
            if (entry.path().filename().string().starts_with(".vobix-"))
                largest = std::max(largest, size_t(entry.file_size()));
        return largest;
    }

    std::string Dir;
};

// Appends what the pipe `fd` gives to `into` until it holds `size` bytes
// (0: until the pipe ends) or `seconds` have passed.
void ReadPipe(int fd, std::string& into, size_t size, double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[65536];
    while ((size == 0 || into.size() < size) && std::chrono::steady_clock::now() < limit) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        into.append(buffer, static_cast<size_t>(n));
    }
}

// Into a pipe the samples come while the run goes on, after a header with
// the largest sizes a WAV file takes (its length is not known yet).
TEST_F(SoundStream, IntoAPipeWhileTheRunGoesOn) {
    ProgramSetup piped;
    piped.StdoutToPipe = true;
    piped.TimeLimitSeconds = 60;
    StartedProgram program = StartVobix(
        {"--headless", "sound_test.nes", "--frames", "2000000", "--audio", "-"}, Dir, piped);
    std::string wav;
    ReadPipe(program.StdoutFd, wav, 200000, 30);
    const bool streamed = wav.size() >= 200000;
    ::kill(program.Pid, streamed ? SIGTERM : SIGKILL);
    ReadPipe(program.StdoutFd, wav, 0, 30);
    const ProgramResult r = FinishVobix(program);
    ASSERT_TRUE(streamed) << wav.size() << " bytes came during the run";
    EXPECT_EQ(r.Status, 128 + SIGTERM) << r.Err;
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), 0xFFFFFFFEu);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(Le32(wav, 40), 0xFFFFFFDAu); // the most whole samples
    EXPECT_EQ(wav.size() % 2, 0u);
}

// Into a file the samples go to a temporary file beside it while the run
// goes on; it replaces the old file at the end, its sizes filled in.
TEST_F(SoundStream, IntoAFileThroughATemporaryFile) {
    WriteFile(Dir + "/sound.wav", "old");
    ProgramSetup bounded;
    bounded.TimeLimitSeconds = 60;
    StartedProgram program =
        StartVobix({"--headless", "sound_test.nes", "--frames", "2000000", "--audio", "sound.wav"},
                   Dir, bounded);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (TemporaryFileSize() < 200000 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool streamed = TemporaryFileSize() >= 200000;
    const std::string during = ReadFile(Dir + "/sound.wav");
    ::kill(program.Pid, streamed ? SIGTERM : SIGKILL);
    const ProgramResult r = FinishVobix(program);
    ASSERT_TRUE(streamed) << "no temporary file grew during the run";
    EXPECT_EQ(during, "old");
    EXPECT_EQ(r.Status, 128 + SIGTERM) << r.Err;
    const std::string wav = ReadFile(Dir + "/sound.wav");
    EXPECT_FALSE(ParseWav(wav).Samples.empty()) << wav.size() << " bytes";
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(TemporaryFileSize(), 0u) << "a temporary file is left";
}

// A run six times as long takes no more memory: nothing is kept.
TEST_F(SoundStream, ALongerRunTakesNoMoreMemory) {
    const ProgramResult shorter = RunVobix(
        {"--headless", "sound_test.nes", "--frames", "2000", "--audio", "shorter.wav"}, Dir);
    const ProgramResult longer = RunVobix(
        {"--headless", "sound_test.nes", "--frames", "12000", "--audio", "longer.wav"}, Dir);
    ASSERT_EQ(shorter.Status, 0) << shorter.Err;
    ASSERT_EQ(longer.Status, 0) << longer.Err;
    EXPECT_LT(longer.PeakKilobytes - shorter.PeakKilobytes, 8192)
        << shorter.PeakKilobytes << " kB, then " << longer.PeakKilobytes << " kB";
}

uint64_t Fnv1a(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        h ^= uint8_t(c);
        h *= 1099511628211ull;
    }
    return h;
}

TEST_F(SoundCart, FileMatchesItsGoldenDigest) {
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    const std::string golden = std::string(VOBIX_GOLDEN_DIR) + "/sound_test.wav.fnv1a";
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", (unsigned long long)Fnv1a(Sound.Bytes));
    if (std::getenv("VOBIX_UPDATE_GOLDENS")) {
        WriteFile(golden, std::string(digest) + "\n");
        GTEST_SKIP() << "golden digest written";
    }
    EXPECT_EQ(ReadFile(golden), std::string(digest) + "\n");
}

// Runs the program; one that has not ended within a minute is killed, and
// the test fails.
ProgramResult RunWithinAMinute(const std::vector<std::string>& args, const std::string& dir) {
    StartedProgram program = StartVobix(args, dir);
    std::atomic<bool> ended{false};
    std::atomic<bool> killed{false};
    const pid_t pid = program.Pid;
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!ended && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!ended && pid > 0) {
            killed = true;
            ::kill(pid, SIGKILL);
        }
    });
    ProgramResult result = FinishVobix(program);
    ended = true;
    watchdog.join();
    EXPECT_FALSE(killed) << "the run did not end within a minute";
    return result;
}

// The sound status cartridge checks $4015 itself (carts/sound_status):
// every check passes without sound and with it, the results in its battery
// file, the screen green; the status reads the same, so the CPU's trace is
// the same too.
TEST(SoundStatusCart, EveryCheckPassesWithAndWithoutSound) {
    const std::string dir = MakeTempFolder();
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    for (const char* name : {"quiet", "heard"}) {
        SCOPED_TRACE(name);
        const std::string stem = dir + "/" + name;
        std::filesystem::copy_file(std::string(VOBIX_CART_DIR) + "/sound_status.nes",
                                   stem + ".nes");
        std::vector<std::string> args = {
            "--headless", std::string(name) + ".nes", "--frames",     "30",
            "--trace",    std::string(name) + ".log", "--screenshot", std::string(name) + ".png"};
        if (std::string(name) == "heard") args.insert(args.end(), {"--audio", "heard.wav"});
        const ProgramResult r = RunWithinAMinute(args, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const std::string results = ReadFile(stem + ".sav");
        ASSERT_GE(results.size(), 4u);
        EXPECT_EQ(uint8_t(results[0]), 0xD0) << "not finished";
        EXPECT_EQ(uint8_t(results[1]), 0) << "first failed check " << int(uint8_t(results[2]));
        EXPECT_EQ(uint8_t(results[3]), 27) << "checks run";
        const RgbPicture shot = ReadPng(stem + ".png");
        ASSERT_EQ(shot.Error, "");
        const uint8_t red = shot.Pixels[0], green = shot.Pixels[1];
        EXPECT_GT(green, 2 * red) << "not the green of a pass";
        for (size_t i = 0; i + 2 < shot.Pixels.size(); i += 3)
            ASSERT_TRUE(shot.Pixels[i] == red && shot.Pixels[i + 1] == green) << i / 3;
    }
    EXPECT_TRUE(ReadFile(dir + "/quiet.log") == ReadFile(dir + "/heard.log"));
}

// The third-party images of ../shared/roms beside the checkout.
std::string SharedImage(const std::string& name) {
    const std::string path = std::string(VOBIX_SHARED_ROMS) + "/" + name;
    return std::filesystem::exists(path) ? path : "";
}

// max-300 waits on $4015 for its DMC sample to end; its picture then goes
// on changing (a still picture from frame 30 on when the status never
// falls).
TEST(SharedImages, Max300GoesOnPastItsFirstSample) {
    const std::string image = SharedImage("max-300.nes");
    if (image.empty()) GTEST_SKIP() << "max-300.nes is not in " << VOBIX_SHARED_ROMS;
    const std::string dir = MakeTempFolder();
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    std::filesystem::copy_file(image, dir + "/max-300.nes");
    std::string shots[2];
    for (int i = 0; i < 2; ++i) {
        const std::string frames = i == 0 ? "600" : "1800";
        const ProgramResult r = RunWithinAMinute(
            {"--headless", "max-300.nes", "--frames", frames, "--screenshot", frames + ".png"},
            dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        shots[i] = ReadFile(dir + "/" + frames + ".png");
    }
    EXPECT_FALSE(shots[0].empty());
    EXPECT_NE(shots[0], shots[1]);
}

// The sound of every image of ../shared/roms and of the demo cartridge, a
// minute of each: the loudest music peaks at -3 +- 2 dBFS, and no sample of
// any reaches full scale (where it would be clamped).
TEST(SharedImages, LoudestMusicPeaksNearMinus3DbfsAndNothingClips) {
    std::vector<std::string> images = {std::string(VOBIX_CART_DIR) + "/demo.nes"};
    if (std::filesystem::is_directory(VOBIX_SHARED_ROMS))
        for (const auto& entry : std::filesystem::directory_iterator(VOBIX_SHARED_ROMS))
            if (entry.path().extension() == ".nes") images.push_back(entry.path().string());
    const std::string dir = MakeTempFolder();
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    int loudest = 0;
    for (const std::string& image : images) {
        const std::string name = std::filesystem::path(image).filename().string();
        SCOPED_TRACE(name);
        std::filesystem::copy_file(image, dir + "/" + name);
        const ProgramResult r = RunWithinAMinute(
            {"--headless", name, "--frames", "3600", "--audio", name + ".wav"}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const Wav wav = ParseWav(ReadFile(dir + "/" + name + ".wav"));
        ASSERT_FALSE(wav.Samples.empty());
        int peak = 0;
        for (const int16_t s : wav.Samples)
            peak = std::max(peak, std::abs(int(s)));
        EXPECT_LT(peak, 32767) << "clipped";
        loudest = std::max(loudest, peak);
    }
    if (images.size() == 1) GTEST_SKIP() << "no images in " << VOBIX_SHARED_ROMS;
    const double dbfs = 20 * std::log10(loudest / 32768.0);
    EXPECT_NEAR(dbfs, -3.0, 2.0);
}

} // namespace
