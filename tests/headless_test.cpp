// The program's headless mode from the outside: exit statuses and messages,
// the bench line, the trace file, and the battery file beside the image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "run_vobix.h"

namespace {

using namespace vobixtest;

std::string Cart(const std::string& name) {
    return std::string(VOBIX_CART_DIR) + "/" + name + ".nes";
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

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

    ProgramResult Run(const std::vector<std::string>& args) { return RunVobix(args, Dir); }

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
        {{"--headless", "junk.nes"}, 1, "", "Unknown file format"},
        {{"--headless", "missing.nes"}, 1, "", "missing.nes"},
        {{"--headless", Cart("nametable"), "--frames", "2", "--screenshot", "no/such/folder/x.png"},
         1,
         "",
         "vobix: cannot write the screenshot " + Dir + "/no/such/folder/x.png"},
        {{"--headless", Cart("nametable"), "--trace", "no/such/folder/t.log"},
         1,
         "",
         "vobix: cannot write the trace file " + Dir + "/no/such/folder/t.log"},
        // An unsupported board is reported and the run goes on.
        {{"--headless", "mapper200.nes", "--frames", "3"}, 0, "", "vobix: 200\n"},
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
