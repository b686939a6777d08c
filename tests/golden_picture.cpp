#include "golden_picture.h"

#include <png.h>

#include <cstring>

namespace vobixtest {

RgbPicture ReadPng(const std::string& path) {
    RgbPicture out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        out.Error = path + ": " + image.message;
        return out;
    }
    image.format = PNG_FORMAT_RGB;
    out.Width = static_cast<int>(image.width);
    out.Height = static_cast<int>(image.height);
    out.Pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.Pixels.data(), 0, nullptr))
        out.Error = path + ": " + image.message;
    return out;
}

std::string CompareWithGolden(const std::string& shot, const std::string& golden) {
    const RgbPicture actual = ReadPng(shot);
    if (!actual.Error.empty()) return actual.Error;
    const RgbPicture expected = ReadPng(golden);
    if (!expected.Error.empty())
        return "no golden picture (scripts/update-goldens): " + expected.Error;
    if (actual.Width != expected.Width || actual.Height != expected.Height)
        return shot + " is " + std::to_string(actual.Width) + "x" + std::to_string(actual.Height) +
               ", the golden picture " + std::to_string(expected.Width) + "x" +
               std::to_string(expected.Height);
    int differing = 0, first = -1;
    for (size_t i = 0; i < actual.Pixels.size(); i += 3)
        if (std::memcmp(&actual.Pixels[i], &expected.Pixels[i], 3) != 0) {
            if (first < 0) first = static_cast<int>(i / 3);
            ++differing;
        }
    if (differing == 0) return "";
    return std::to_string(differing) + " pixels differ, the first at (" +
           std::to_string(first % actual.Width) + ", " + std::to_string(first / actual.Width) +
           "); the picture is " + shot;
}

} // namespace vobixtest
