// The test cartridges run through the real program, headless; each
// screenshot must equal its golden picture pixel for pixel.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "golden_picture.h"
#include "run_vobix.h"

namespace {

using namespace vobixtest;

struct Picture {
    std::string Name;
    int Frames;
};

std::vector<Picture> GoldenPictures() {
    std::vector<Picture> list;
    std::ifstream in(std::string(VOBIX_GOLDEN_DIR) + "/pictures.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Picture p;
        if (line.empty() || line[0] == '#' || !(fields >> p.Name >> p.Frames)) continue;
        list.push_back(p);
    }
    return list;
}

void PrintTo(const Picture& p, std::ostream* os) { *os << p.Name << ", " << p.Frames << " frames"; }

class CartPicture : public ::testing::TestWithParam<Picture> {};

TEST_P(CartPicture, MatchesGolden) {
    const Picture& p = GetParam();
    const std::string dir = MakeTempFolder();
    const std::string shot = dir + "/" + p.Name + ".png";
    const ProgramResult r =
        RunVobix({"--headless", std::string(VOBIX_CART_DIR) + "/" + p.Name + ".nes", "--frames",
                  std::to_string(p.Frames), "--screenshot", shot},
                 dir);
    ASSERT_EQ(r.Status, 0) << r.Err;

    EXPECT_EQ(CompareWithGolden(shot, std::string(VOBIX_GOLDEN_DIR) + "/" + p.Name + ".png"), "");
}

INSTANTIATE_TEST_SUITE_P(Carts, CartPicture, ::testing::ValuesIn(GoldenPictures()),
                         [](const ::testing::TestParamInfo<Picture>& info) {
                             return info.param.Name;
                         });

} // namespace
