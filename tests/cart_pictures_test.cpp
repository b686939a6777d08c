// The test cartridges run through the real program, headless; each
// screenshot must equal its golden picture pixel for pixel.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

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

struct Rgb {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;
    std::string Error;
};

Rgb ReadPng(const std::string& path) {
    Rgb out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        out.Error = image.message;
        return out;
    }
    image.format = PNG_FORMAT_RGB;
    out.Width = static_cast<int>(image.width);
    out.Height = static_cast<int>(image.height);
    out.Pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.Pixels.data(), 0, nullptr))
        out.Error = image.message;
    return out;
}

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

    const Rgb actual = ReadPng(shot);
    const Rgb golden = ReadPng(std::string(VOBIX_GOLDEN_DIR) + "/" + p.Name + ".png");
    ASSERT_EQ(actual.Error, "");
    ASSERT_EQ(golden.Error, "") << "no golden picture; make it with scripts/update-goldens";
    ASSERT_EQ(actual.Width, 256);
    ASSERT_EQ(actual.Height, 240);
    ASSERT_EQ(golden.Width, 256);
    ASSERT_EQ(golden.Height, 240);
    int differing = 0, first = -1;
    for (size_t i = 0; i < actual.Pixels.size(); i += 3)
        if (std::memcmp(&actual.Pixels[i], &golden.Pixels[i], 3) != 0) {
            if (first < 0) first = static_cast<int>(i / 3);
            ++differing;
        }
    EXPECT_EQ(differing, 0) << "first at (" << first % 256 << ", " << first / 256
                            << "); the picture is " << shot;
}

INSTANTIATE_TEST_SUITE_P(Carts, CartPicture, ::testing::ValuesIn(GoldenPictures()),
                         [](const ::testing::TestParamInfo<Picture>& info) {
                             return info.param.Name;
                         });

} // namespace
