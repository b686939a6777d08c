// The program's headless mode from the outside: exit statuses and messages,
// the bench line, the trace file, the battery file beside the image, where
// outputs go, and how signals end a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "run_vobix.h"

namespace {

using namespace vobixtest;

std::string Cart(const std::string& name) {
    return std::string(VOBIX_CART_DIR) + "/" + name + ".nes";
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The program's standard input: a pipe that carries `text`.
ProgramSetup Piped(const std::string& text) {
    ProgramSetup setup;
    setup.StdinFromPipe = true;
    setup.Stdin = text;
    return setup;
}

ProgramSetup SizeLimit(rlim_t bytes) {
    ProgramSetup setup;
    setup.FileSizeLimit = bytes;
    return setup;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string joined;
    for (const std::string& a : args)
        joined += a + " ";
    return joined;
}

bool IsType(const std::string& path, mode_t type) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

const std::regex
    TraceLine("[0-9A-F]{4}  [0-9A-F]{2} ([0-9A-F]{2}|  ) ([0-9A-F]{2}|  )  "
              "A:[0-9A-F]{2} X:[0-9A-F]{2} Y:[0-9A-F]{2} P:[0-9A-F]{2} SP:[0-9A-F]{2}.*");

// A 16 KB NROM-style image of `mapper` whose program loops at $8000.
std::string LoopImage(int mapper) {
    std::string image = std::string("NES\x1A", 4) + '\x01' + '\x00' +
                        static_cast<char>((mapper & 0x0F) << 4) + static_cast<char>(mapper & 0xF0) +
                        std::string(8, '\0');
    std::string prg(0x4000, '\xEA');
    prg[0] = '\x4C'; // JMP $8000
    prg[1] = '\x00';
    prg[2] = '\x80';
    prg[0x3FFC] = '\x00'; // reset vector $8000
    prg[0x3FFD] = '\x80';
    return image + prg;
}

class Headless : public ::testing::Test {
  protected:
    void SetUp() override {
        Dir = MakeTempFolder();
        // The settings are read from here, never from the user's folder.
        setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
    }

    ProgramResult Run(const std::vector<std::string>& args, const ProgramSetup& setup = {}) {
        return RunVobix(args, Dir, setup);
    }

    std::string Dir;
};

TEST_F(Headless, ExitStatusesAndMessages) {
    WriteFile(Dir + "/junk.nes", "this is no cartridge image");
    WriteFile(Dir + "/mapper200.nes", LoopImage(200));
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Out, Err; // expected parts
    } cases[] = {
        {{"--help"}, 0, "usage: vobix", ""},
        {{"--version"}, 0, "vobix ", ""},
        {{"--headless"}, 2, "", "vobix: --headless needs an image\nusage: vobix"},
        {{"--headless", "x.nes", "--frames", "none"},
         2,
         "",
         "vobix: --frames needs a whole number"},
        {{"--frobnicate"}, 2, "", "vobix: unknown option --frobnicate"},
        {{"-h"}, 0, "usage: vobix", ""},
        {{"--headless", "junk.nes"}, 1, "", "vobix: junk.nes: Unknown file format\n"},
        {{"--headless", "missing.nes"}, 1, "", "vobix: missing.nes: No such file or directory\n"},
        {{"--headless", Dir + "/junk.nes"}, 1, "", "vobix: " + Dir + "/junk.nes: Unknown file"},
        {{"--headless", Cart("nametable"), "--frames", "2", "--screenshot", "no/such/folder/x.png"},
         1,
         "",
         "vobix: cannot write the screenshot " + Dir + "/no/such/folder/x.png"},
        {{"--headless", Cart("nametable"), "--trace", "no/such/folder/t.log"},
         1,
         "",
         "vobix: cannot write the trace file " + Dir + "/no/such/folder/t.log"},
        // An unsupported board is reported and the run goes on.
        {{"--headless", "mapper200.nes", "--frames", "3"}, 0, "", "vobix: mapper200.nes: 200\n"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.Args)
            joined += a + " ";
        const ProgramResult r = Run(c.Args);
        EXPECT_EQ(r.Status, c.Status) << joined << "\nstderr: " << r.Err;
        EXPECT_TRUE(Contains(r.Out, c.Out)) << joined << "\nstdout: " << r.Out;
        EXPECT_TRUE(Contains(r.Err, c.Err)) << joined << "\nstderr: " << r.Err;
        if (c.Status == 2) {
            EXPECT_EQ(r.Out, "") << joined;
        }
    }
}

TEST_F(Headless, BenchLine) {
    const ProgramResult r = Run({"--headless", Cart("bench"), "--frames", "30", "--bench"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(std::regex_match(
        r.Out, std::regex("frames=30 seconds=[0-9]+\\.[0-9]+ fps=[0-9]+\\.[0-9]\n")))
        << r.Out;
    EXPECT_EQ(r.Err, "");
}

// One line per instruction, from the reset vector on, in the fixed format;
// tracing does not change what the program draws.
TEST_F(Headless, TraceFollowsTheProgramAndChangesNothing) {
    ASSERT_EQ(
        Run({"--headless", Cart("nametable"), "--frames", "4", "--screenshot", "plain.png"}).Status,
        0);
    const ProgramResult r = Run({"--headless", Cart("nametable"), "--frames", "4", "--screenshot",
                                 "traced.png", "--trace", "cpu.log"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadFile(Dir + "/plain.png"), ReadFile(Dir + "/traced.png"));

    const std::string image = ReadFile(Cart("nametable"));
    ASSERT_GE(image.size(), 16u + 0x8000u);
    char reset[5];
    std::snprintf(reset, sizeof reset, "%02X%02X", static_cast<uint8_t>(image[16 + 0x7FFD]),
                  static_cast<uint8_t>(image[16 + 0x7FFC]));

    std::istringstream log(ReadFile(Dir + "/cpu.log"));
    const std::regex format(
        "[0-9A-F]{4}  [0-9A-F]{2} ([0-9A-F]{2}|  ) ([0-9A-F]{2}|  )  "
        "A:[0-9A-F]{2} X:[0-9A-F]{2} Y:[0-9A-F]{2} P:[0-9A-F]{2} SP:[0-9A-F]{2}.*");
    std::string line;
    int lines = 0;
    while (std::getline(log, line)) {
        if (lines == 0) {
            EXPECT_EQ(line.substr(0, 16), std::string(reset) + "  78        ") << "sei";
        } else if (lines == 1) {
            EXPECT_EQ(line.substr(4, 6), "  D8  ") << "cld";
        }
        ASSERT_TRUE(std::regex_match(line, format)) << "line " << lines + 1 << ": " << line;
        ++lines;
    }
    // Four frames of 28060 cycles at two to seven cycles an instruction.
    EXPECT_GT(lines, 4 * 28060 / 7);
    EXPECT_LT(lines, 4 * 28060 / 2 + 1000);
}

// The image's folder becomes the current folder: the battery file lands
// beside the image, is written at power-off and read at the next start.
TEST_F(Headless, BatteryFileBesideTheImage) {
    std::filesystem::create_directory(Dir + "/game");
    std::filesystem::copy_file(Cart("battery"), Dir + "/game/battery.nes");

    ASSERT_EQ(Run({"--headless", "game/battery.nes", "--frames", "10"}).Status, 0);
    const std::string first = ReadFile(Dir + "/game/battery.sav");
    ASSERT_EQ(first.size(), 32768u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(static_cast<uint8_t>(first[i]), i ^ 0xA5) << i;
    const int nmis = static_cast<uint8_t>(first[0x100]);
    EXPECT_GT(nmis, 0);
    EXPECT_FALSE(std::filesystem::exists(Dir + "/battery.sav"));

    ASSERT_EQ(Run({"--headless", "game/battery.nes", "--frames", "10"}).Status, 0);
    EXPECT_EQ(static_cast<uint8_t>(ReadFile(Dir + "/game/battery.sav")[0x100]), 2 * nmis);
}

} // namespace

namespace {

class HeadlessOutputs : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        ASSERT_EQ(
            Run({"--headless", Cart("nametable"), "--frames", "4", "--screenshot", "plain.png"})
                .Status,
            0);
        Plain = ReadFile(Dir + "/plain.png");
        ASSERT_EQ(Plain.substr(1, 3), "PNG");
    }

    ProgramResult Shot(const std::string& output, const ProgramSetup& setup = {}) {
        return RunVobix({"--headless", Cart("nametable"), "--frames", "4", "--screenshot", output},
                        Dir, setup);
    }

    std::string Plain;
};

// Standard output, a device and a named pipe are written into and stay
// what they are; a link keeps pointing at its target, which gets the picture.
TEST_F(HeadlessOutputs, DevicesPipesAndLinksAreWrittenIntoNotReplaced) {
    ProgramResult r = Shot("-");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, Plain);

    r = Shot("/dev/null");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(IsType("/dev/null", S_IFCHR));

    ASSERT_EQ(::mkfifo((Dir + "/pipe.png").c_str(), 0644), 0);
    // Open for reading first (without waiting for a writer), read once the run is over:
    // the picture fits in the pipe.
    const int reader = ::open((Dir + "/pipe.png").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    r = Shot("pipe.png");
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::string piped(1 << 16, '\0');
    const ssize_t n = ::read(reader, piped.data(), piped.size());
    ::close(reader);
    piped.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_TRUE(IsType(Dir + "/pipe.png", S_IFIFO));
    EXPECT_EQ(piped, Plain);

    std::filesystem::create_directory(Dir + "/pictures");
    WriteFile(Dir + "/pictures/old.png", "old");
    for (const std::string target : {"pictures/old.png", "pictures/new.png"}) {
        const std::string link = Dir + "/link-" + std::filesystem::path(target).stem().string();
        std::filesystem::create_symlink(target, link);
        r = Shot(link);
        EXPECT_EQ(r.Status, 0) << target << ": " << r.Err;
        EXPECT_TRUE(IsType(link, S_IFLNK)) << target;
        EXPECT_EQ(ReadFile(Dir + "/" + target), Plain) << target;
    }

    r = RunVobix({"--headless", Cart("nametable"), "--frames", "2", "--trace", "-"}, Dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_FALSE(r.Out.empty());
    EXPECT_EQ(r.Out.back(), '\n');
    std::istringstream lines(r.Out);
    std::string line;
    std::getline(lines, line);
    EXPECT_TRUE(std::regex_match(line, TraceLine)) << line;
}

// A failed write names the file once, followed by the system's reason.
TEST_F(HeadlessOutputs, FailedWriteNamesThePathOnce) {
    ProgramResult r = Shot("/dev/full");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "vobix: cannot write the screenshot /dev/full: No space left on device\n");
    EXPECT_TRUE(IsType("/dev/full", S_IFCHR));

    r = Shot("big.png", SizeLimit(1000));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "vobix: cannot write the screenshot " + Dir + "/big.png: File too large\n");
}

// An output that is an input, or another output, is a usage error found
// before anything runs; nothing is touched.
TEST_F(Headless, OutputNamingAnInputIsRefused) {
    const std::string image = ReadFile(Cart("battery"));
    WriteFile(Dir + "/game.nes", image);
    std::filesystem::create_symlink("game.nes", Dir + "/link.nes");
    std::filesystem::create_hard_link(Dir + "/game.nes", Dir + "/hard.nes");
    WriteFile(Dir + "/script.txt", "0 pad1 a\n");
    const std::string settings = Dir + "/vobix/vobix.ini";
    std::filesystem::create_directory(Dir + "/vobix");
    const std::string settingsText = "[Vobix]\nFrameRate=2\n";
    WriteFile(settings, settingsText);
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"--trace", "game.nes"},
         "vobix: the trace file game.nes is the same file as the image game.nes"},
        {{"--screenshot", "./game.nes"},
         "vobix: the screenshot ./game.nes is the same file as the image game.nes"},
        {{"--screenshot", "link.nes"},
         "vobix: the screenshot link.nes is the same file as the image game.nes"},
        {{"--trace", "hard.nes"},
         "vobix: the trace file hard.nes is the same file as the image game.nes"},
        {{"--input", "script.txt", "--trace", "script.txt"},
         "vobix: the trace file script.txt is the same file as the input script script.txt"},
        {{"--screenshot", settings},
         "vobix: the screenshot " + settings + " is the same file as the settings file " +
             settings},
        {{"--trace", "out", "--screenshot", "./out"},
         "vobix: the screenshot ./out is the same file as the trace file out"},
        {{"--trace", "-", "--screenshot", "-"},
         "vobix: the screenshot - is the same file as the trace file -"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "game.nes", "--frames", "5"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ProgramResult r = Run(args);
        EXPECT_EQ(r.Status, 2) << Joined(args);
        EXPECT_EQ(r.Err, c.Err + "\n") << Joined(args);
        EXPECT_EQ(r.Out, "") << Joined(args);
        EXPECT_EQ(ReadFile(Dir + "/game.nes"), image) << Joined(args);
        EXPECT_TRUE(IsType(Dir + "/link.nes", S_IFLNK)) << Joined(args);
        EXPECT_EQ(ReadFile(Dir + "/script.txt"), "0 pad1 a\n") << Joined(args);
        EXPECT_EQ(ReadFile(settings), settingsText) << Joined(args);
        EXPECT_FALSE(std::filesystem::exists(Dir + "/game.sav")) << "ran: " << Joined(args);
    }
    // Writing into a device twice replaces nothing.
    const ProgramResult r = Run({"--headless", "game.nes", "--frames", "2", "--trace", "/dev/null",
                                 "--screenshot", "/dev/null"});
    EXPECT_EQ(r.Status, 0) << r.Err;
}

// Each output's folder is checked before the run: a missing folder, or a
// file where the folder should be, ends the program before any emulation.
TEST_F(Headless, OutputFoldersAreCheckedBeforeTheRun) {
    std::filesystem::copy_file(Cart("battery"), Dir + "/game.nes");
    WriteFile(Dir + "/file", "");
    std::filesystem::create_directory(Dir + "/folder.png");
    const struct {
        std::string Option, Path, Err;
    } cases[] = {
        {"--screenshot", "no/such/x.png",
         "vobix: cannot write the screenshot " + Dir + "/no/such/x.png: the folder " + Dir +
             "/no/such does not exist\n"},
        {"--screenshot", "file/x.png",
         "vobix: cannot write the screenshot " + Dir + "/file/x.png: " + Dir +
             "/file is not a folder\n"},
        {"--screenshot", "folder.png",
         "vobix: cannot write the screenshot " + Dir + "/folder.png: Is a directory\n"},
        {"--trace", "no/such/t.log",
         "vobix: cannot write the trace file " + Dir + "/no/such/t.log: the folder " + Dir +
             "/no/such does not exist\n"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args = {"--headless", "game.nes", "--frames",
                                               "5",          c.Option,   c.Path};
        const ProgramResult r = Run(args);
        EXPECT_EQ(r.Status, 1) << Joined(args);
        EXPECT_EQ(r.Err, c.Err) << Joined(args);
        EXPECT_FALSE(std::filesystem::exists(Dir + "/game.sav")) << "ran: " << Joined(args);
    }
}

TEST_F(Headless, UnwritableOutputFolderIsFoundBeforeTheRun) {
    if (::geteuid() == 0) GTEST_SKIP() << "runs as root: permissions do not stop root";
    std::filesystem::copy_file(Cart("battery"), Dir + "/game.nes");
    std::filesystem::create_directory(Dir + "/locked");
    std::filesystem::permissions(Dir + "/locked", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_exec);
    const ProgramResult r = Run({"--headless", "game.nes", "--screenshot", "locked/x.png"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "vobix: cannot write the screenshot " + Dir + "/locked/x.png: the folder " +
                         Dir + "/locked is not writable (Permission denied)\n");
    EXPECT_FALSE(std::filesystem::exists(Dir + "/game.sav"));
}

// A signal ends the run at the end of a frame as a normal end does, but
// with no screenshot, and the status tells which signal it was.
TEST_F(Headless, SignalEndsTheRunAndKeepsTheSave) {
    std::filesystem::copy_file(Cart("battery"), Dir + "/game.nes");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::filesystem::remove(Dir + "/game.sav");
        std::filesystem::remove(Dir + "/cpu.log");
        StartedProgram program = StartVobix({"--headless", "game.nes", "--frames", "2000000000",
                                             "--trace", "cpu.log", "--screenshot", "shot.png"},
                                            Dir);
        // Started: the trace has its first lines.
        const auto traced = [&] {
            std::error_code ec;
            const auto size = std::filesystem::file_size(Dir + "/cpu.log", ec);
            return !ec && size > 0;
        };
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!traced() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(traced()) << "signal " << signal;
        ASSERT_EQ(::kill(program.Pid, signal), 0);
        const ProgramResult r = FinishVobix(program);
        EXPECT_EQ(r.Status, 128 + signal) << "signal " << signal << ": " << r.Err;
        EXPECT_EQ(r.Err, "") << "signal " << signal;
        const std::string save = ReadFile(Dir + "/game.sav");
        ASSERT_EQ(save.size(), 32768u) << "signal " << signal;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(static_cast<uint8_t>(save[i]), i ^ 0xA5) << "signal " << signal << ", " << i;
        const std::string log = ReadFile(Dir + "/cpu.log");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), '\n') << "signal " << signal;
        const size_t start = log.rfind('\n', log.size() - 2) + 1;
        const std::string last = log.substr(start, log.size() - 1 - start);
        EXPECT_TRUE(std::regex_match(last, TraceLine)) << "signal " << signal << ": " << last;
        EXPECT_FALSE(std::filesystem::exists(Dir + "/shot.png")) << "signal " << signal;
    }
}

// The script comes from standard input with "-" or through a pipe's name;
// "--" lets an image name start with "-".
TEST_F(Headless, InputScriptFromStandardInput) {
    std::filesystem::copy_file(Cart("nametable"), Dir + "/-game.nes");
    for (const std::string input : {"-", "/dev/stdin"}) {
        std::filesystem::remove(Dir + "/-game.svr");
        const ProgramResult r =
            Run({"--headless", "--frames", "3", "--input", input, "--", "-game.nes"},
                Piped("1 save\n"));
        EXPECT_EQ(r.Status, 0) << input << ": " << r.Err;
        EXPECT_TRUE(std::filesystem::exists(Dir + "/-game.svr")) << input;
    }
    ProgramResult r = Run({"--headless", "--input", "-", "--", "-game.nes"}, Piped("1 jump\n"));
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "vobix: standard input:1: unknown command 'jump' (pad1, pad2, save, load, "
                     "state-save or state-load)\n");

    r = Run({"--headless", "--", "-game.nes", "--input", "-"},
            Piped(std::string((16 << 20) + 1, '\n')));
    EXPECT_EQ(r.Status, 2) << "after --, --input is an image name";

    r = Run({"--headless", "--input", "-", "--", "-game.nes"},
            Piped(std::string((16 << 20) + 1, '\n')));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err,
              "vobix: cannot read the input script standard input: the file is too large (an "
              "input script may have at most 16 MiB)\n");
}

} // namespace
