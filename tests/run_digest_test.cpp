// Each of the project's cartridges run headless for 2,000 frames with
// scripted pads, snapshot saves and loads, and sound: digests of every
// executed instruction (its bytes, the registers and the cycles left), of
// the frame and its colour table at every flip, of the sound file, the
// screenshot, and the battery and snapshot files left beside the image must
// equal the golden ones. A change of one flag, one cycle or one pixel
// anywhere in the run shows. The goldens are made again, on purpose only,
// by scripts/update-goldens.
//
// Every run is made in a child process of its own: the machine keeps state
// across runs that a fresh program starts without (a board's registers, such
// as mapper 4's bank command).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "c6502/cpu.h"
#include "frontend/command_line.h"
#include "headless/headless_run.h"
#include "nes1/memory.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "run_vobix.h"

namespace {

using namespace vobixtest;

constexpr int Frames = 2000;

// Both pads in turn, every button, and snapshots saved and loaded back.
const char* const Script = "30 pad1 start\n"
                           "40 pad1 -\n"
                           "100 pad1 right a\n"
                           "160 pad1 left b\n"
                           "220 pad1 -\n"
                           "250 pad2 up select\n"
                           "300 pad2 down start\n"
                           "340 pad2 -\n"
                           "400 save\n"
                           "420 pad1 down\n"
                           "470 pad1 a b select start up down left right\n"
                           "480 load\n"
                           "600 pad1 up\n"
                           "640 pad1 -\n"
                           "900 pad2 a b select start up down left right\n"
                           "1000 pad2 -\n"
                           "1200 save\n"
                           "1210 pad1 start\n"
                           "1230 pad1 -\n"
                           "1300 pad1 right\n"
                           "1500 load\n"
                           "1600 pad1 a\n"
                           "1601 pad1 -\n"
                           "1602 pad1 a\n"
                           "1603 pad1 -\n"
                           "1800 save\n";

// 64-bit FNV-1a, fed bytes or whole words.
struct Digest {
    uint64_t Value = 14695981039346656037ull;
    void Add(const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i)
            Add(bytes[i]);
    }
    void Add(uint64_t word) {
        Value ^= word;
        Value *= 1099511628211ull;
    }
    std::string Hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Value));
        return text;
    }
};

Digest Trace, Pictures;

void DigestInstruction(const c6502::TCpu6502& cpu) {
    const auto byte = [&](int i) {
        return uint64_t{nes1::CpuFetch(static_cast<uint16_t>(cpu.PC + i))};
    };
    Trace.Add(uint64_t{cpu.PC} | uint64_t{cpu.A} << 16 | uint64_t{cpu.X} << 24 |
              uint64_t{cpu.Y} << 32 | uint64_t{cpu.P} << 40 | uint64_t{cpu.S} << 48 |
              byte(0) << 56);
    Trace.Add(byte(1) | byte(2) << 8 | uint64_t{static_cast<uint32_t>(cpu.Cycles)} << 16);
}

void DigestFlip() {
    Pictures.Add(&platform::DXDIB.Pixels[0][0], sizeof platform::DXDIB.Pixels);
    for (const uint32_t colour : platform::DXDIB.ColourTable)
        Pictures.Add(colour);
}

std::string FileDigest(const std::string& path) {
    if (!std::filesystem::exists(path)) return "none";
    const std::string bytes = ReadFile(path);
    Digest d;
    d.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return d.Hex();
}

// The run in this process, in `dir`; the digests as lines of "what value".
// Without `traced` no trace sink watches, so the run loop takes the paths it
// takes when nothing is traced, and the trace line is left out.
std::string RunAndDigest(const std::string& dir, const std::string& name, bool traced) {
    mainwin::Options options;
    options.Mode = mainwin::RunMode::Headless;
    options.RomPath = dir + "/" + name + ".nes";
    options.ConfigPath = dir + "/vobix.ini";
    options.Frames = Frames;
    options.InputPath = dir + "/input.txt";
    options.ScreenshotPath = dir + "/shot.png";
    options.AudioPath = dir + "/sound.wav";
    if (traced) c6502::SetTraceSink(DigestInstruction);
    platform::headless::SetFlipHook(DigestFlip);
    const int status = mainwin::RunHeadless(options);
    const std::string trace = traced ? "trace " + Trace.Hex() + "\n" : "";
    return "status " + std::to_string(status) + "\n" + trace + "flips " +
           std::to_string(platform::headless::FlipCount()) + "\n" + "pictures " + Pictures.Hex() +
           "\n" + "sound " + FileDigest(options.AudioPath) + "\n" + "screenshot " +
           FileDigest(options.ScreenshotPath) + "\n" + "battery " +
           FileDigest(dir + "/" + name + ".sav") + "\n" + "snapshot " +
           FileDigest(dir + "/" + name + ".svr") + "\n";
}

// The digests of a run made in a child process.
std::string DigestsOfRun(const std::string& name, bool traced) {
    const std::string dir = MakeTempFolder();
    std::filesystem::copy_file(std::string(VOBIX_CART_DIR) + "/" + name + ".nes",
                               dir + "/" + name + ".nes");
    WriteFile(dir + "/input.txt", Script);
    const std::string out = dir + "/digests.txt";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        platform::headless::SetEchoMessages(false);
        WriteFile(out, RunAndDigest(dir, name, traced));
        _exit(0);
    }
    int status = -1;
    if (child < 0 || !WaitOrKill(child, 300, status) || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "the run did not finish";
    return ReadFile(out);
}

class RunDigest : public ::testing::TestWithParam<const char*> {};

// The golden digests without their trace line.
std::string WithoutTrace(const std::string& digests) {
    const size_t at = digests.find("trace ");
    if (at == std::string::npos) return digests;
    return digests.substr(0, at) + digests.substr(digests.find('\n', at) + 1);
}

TEST_P(RunDigest, EqualsTheGoldenDigests) {
    const std::string name = GetParam();
    const std::string digests = DigestsOfRun(name, true);
    const std::string golden = std::string(VOBIX_GOLDEN_DIR) + "/runs/" + name + ".txt";
    if (std::getenv("VOBIX_UPDATE_GOLDENS")) {
        std::filesystem::create_directories(std::string(VOBIX_GOLDEN_DIR) + "/runs");
        WriteFile(golden, digests);
        GTEST_SKIP() << "golden digests written";
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(digests, ReadFile(golden));
}

// Untraced, the run loop takes its fast paths: the same pictures, sound and
// files.
TEST_P(RunDigest, UntracedEqualsTheGoldenDigests) {
    const std::string name = GetParam();
    const std::string golden = std::string(VOBIX_GOLDEN_DIR) + "/runs/" + name + ".txt";
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(DigestsOfRun(name, false), WithoutTrace(ReadFile(golden)));
}

INSTANTIATE_TEST_SUITE_P(Carts, RunDigest,
                         ::testing::Values("demo", "nametable", "scroll", "split", "sprites64",
                                           "sprites16", "bench", "battery", "cpu_selftest",
                                           "pads_test", "mapper1_test", "mapper2_test",
                                           "mapper4_test", "mapper4_split", "sound_test"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
