// Screenshots. A numbered file is created exclusively, so a name taken in
// the meantime (another program, a second Vobix) is skipped, never
// overwritten; a write that fails part-way removes the file it created.
#include "main/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "main/png_file.h"
#include "nes1/cartridge.h"
#include "nes1/frame.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace mainwin {

namespace {

constexpr int PictureLeft = 32;
constexpr int MaxNumber = 99999;

// Creates `path`, which must not exist, with `data`; `errorNumber` is
// EEXIST when it does.
bool WriteNewFile(const std::string& path, const std::vector<uint8_t>& data, int& errorNumber) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        errorNumber = errno;
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    errorNumber = done == data.size() ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && errorNumber == 0) errorNumber = errno;
    if (errorNumber == 0) return true;
    ::unlink(path.c_str());
    return false;
}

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
        const std::string candidate = stem + "-" + std::to_string(number) + ".png";
        int errorNumber = 0;
        name = candidate;
        if (WriteNewFile(platform::AbsolutePath(candidate), png, errorNumber)) return true;
        if (errorNumber != EEXIST) {
            error = std::strerror(errorNumber);
            return false;
        }
    }
    error = "every number up to " + std::to_string(MaxNumber) + " is taken";
    return false;
}

} // namespace mainwin
