// The pads test cartridge run through the real program, headless, with an
// input script: the screen shows both pads' buttons and the NMI count, and
// each screenshot must equal its golden picture pixel for pixel. A scripted
// save and load set the count back. The goldens are made again, on purpose
// only, by scripts/update-goldens; look at each picture before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "golden_picture.h"
#include "run_vobix.h"

namespace {

using namespace vobixtest;

// Pad 1 and pad 2 hold complementary buttons, then swap them; then pad 1
// holds everything and pad 2 nothing; the count saved at frame 20 comes back
// at frame 32.
const char* const Script = "# pads_test\n"
                           "0 pad1 a select up right\n"
                           "0 pad2 b start down left\n"
                           "12 pad1 b start down left\n"
                           "12 pad2 a select up right   # swapped\n"
                           "20 save\n"
                           "24 pad1 a b select start up down left right\n"
                           "24 pad2 -\n"
                           "32 load\n";

// The last frame presented in a run of N frames is frame N - 1 rounded down
// to a multiple of 3; its count is that frame less 2, but 12 less than that
// after the load (28, not 40, in frame 42).
struct Shot {
    const char* Golden;
    int Frames;
};

const Shot Shots[] = {
    {"pads_test_10", 10},
    {"pads_test_20", 20},
    {"pads_test_30", 30},
    {"pads_test_43", 43},
};

// A folder of its own with a copy of the cartridge, so that the snapshot
// file lands there, and the settings read from there.
class PadsCart : public ::testing::Test {
  protected:
    void SetUp() override {
        Dir = MakeTempFolder();
        setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
        std::filesystem::copy_file(std::string(VOBIX_CART_DIR) + "/pads_test.nes",
                                   Dir + "/pads_test.nes");
    }

    ProgramResult Run(int frames, const std::string& script, const std::string& shot) {
        WriteFile(Dir + "/script.txt", script);
        return RunVobix({"--headless", "pads_test.nes", "--frames", std::to_string(frames),
                         "--input", "script.txt", "--screenshot", shot},
                        Dir);
    }

    std::string Dir;
};

TEST_F(PadsCart, ScreenshotsMatchGoldens) {
    for (const Shot& s : Shots) {
        SCOPED_TRACE(s.Golden);
        const std::string shot = Dir + "/" + s.Golden + ".png";
        const std::string golden = std::string(VOBIX_GOLDEN_DIR) + "/" + s.Golden + ".png";
        std::filesystem::remove(Dir + "/pads_test.svr");
        const ProgramResult r = Run(s.Frames, Script, shot);
        ASSERT_EQ(r.Status, 0) << r.Err;
        if (std::getenv("VOBIX_UPDATE_GOLDENS")) {
            std::filesystem::copy_file(shot, golden,
                                       std::filesystem::copy_options::overwrite_existing);
            continue;
        }
        EXPECT_EQ(CompareWithGolden(shot, golden), "");
        EXPECT_EQ(std::filesystem::exists(Dir + "/pads_test.svr"), s.Frames > 20);
    }
    EXPECT_EQ(std::filesystem::file_size(Dir + "/pads_test.svr"), 106308u);
}

TEST_F(PadsCart, ScriptErrorsAreUsageErrorsNamingTheLine) {
    const ProgramResult bad = Run(5, "0 pad1 a\n\n3 pad2 x\n", Dir + "/x.png");
    EXPECT_EQ(bad.Status, 2);
    EXPECT_NE(bad.Err.find("script.txt:3: unknown button 'x'"), std::string::npos) << bad.Err;
    EXPECT_FALSE(std::filesystem::exists(Dir + "/x.png"));

    const ProgramResult missing =
        RunVobix({"--headless", "pads_test.nes", "--input", "none.txt"}, Dir);
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("none.txt"), std::string::npos) << missing.Err;
}

} // namespace
