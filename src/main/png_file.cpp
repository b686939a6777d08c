// PNG encoding through libpng's simplified interface, into memory first so
// that the file itself is written safely in one go.
#include "main/png_file.h"

#include <png.h>

#include <vector>

namespace mainwin {

platform::FileResult WritePng(const std::string& path, int width, int height, const uint8_t* rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;

    png_alloc_size_t size = 0;
    std::vector<uint8_t> encoded;
    bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, rgb, 0, nullptr);
    if (ok) {
        encoded.resize(size);
        ok = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb, 0, nullptr);
    }
    if (!ok) {
        platform::FileResult failed{false, std::string("PNG encoding failed: ") + image.message};
        png_image_free(&image);
        return failed;
    }
    return platform::WriteFileAtomically(path, encoded.data(), size);
}

} // namespace mainwin
