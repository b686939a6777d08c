// Screenshots. A numbered file is created as a new file, so a name taken in
// the meantime (another program, a second Vobix) is skipped, never
// overwritten; a write that fails part-way leaves no file.
#include "frontend/screenshot.h"

#include <filesystem>

#include "frontend/png_file.h"
#include "nes1/cartridge.h"
#include "nes1/frame.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace mainwin {

namespace {

constexpr int PictureLeft = 32;
constexpr int MaxNumber = 99999;

} // namespace

bool EncodeScreenshot(std::vector<uint8_t>& png, std::string& error) {
    // A headless run keeps the presented frame off the surface until here.
    nes1::DrawPresentedFrame();
    static uint8_t rgb[platform::FrameHeight][platform::FrameWidth][3];
    for (int y = 0; y < platform::FrameHeight; ++y)
        for (int x = 0; x < platform::FrameWidth; ++x) {
            const uint32_t pixel = platform::DXDraw1.Surface[y][PictureLeft + x];
            rgb[y][x][0] = static_cast<uint8_t>(pixel >> 16);
            rgb[y][x][1] = static_cast<uint8_t>(pixel >> 8);
            rgb[y][x][2] = static_cast<uint8_t>(pixel);
        }
    return EncodePng(platform::FrameWidth, platform::FrameHeight, &rgb[0][0][0], png, error);
}

bool WriteNumberedScreenshot(std::string& name, std::string& error) {
    std::vector<uint8_t> png;
    if (!EncodeScreenshot(png, error)) return false;
    const std::string stem = std::filesystem::path(nes1::ImageName).stem().string();
    for (int number = 1; number <= MaxNumber; ++number) {
        name = stem + "-" + std::to_string(number) + ".png";
        const std::string path = platform::AbsolutePath(name);
        bool taken = false;
        const platform::FileResult written =
            platform::WriteNewFile(path, png.data(), png.size(), taken);
        if (written.Ok) return true;
        if (!taken) {
            error = written.Error.substr(path.size() + 2); // the reason after "PATH: "
            return false;
        }
    }
    error = "every number up to " + std::to_string(MaxNumber) + " is taken";
    return false;
}

} // namespace mainwin
