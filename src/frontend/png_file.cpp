// PNG encoding through libpng's simplified interface, into memory, so that
// the file itself can be written in one go.
#include "frontend/png_file.h"

#include <png.h>

namespace mainwin {

bool EncodePng(int width, int height, const uint8_t* rgb, std::vector<uint8_t>& png,
               std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;

    png_alloc_size_t size = 0;
    bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, rgb, 0, nullptr);
    if (ok) {
        png.resize(size);
        ok = png_image_write_to_memory(&image, png.data(), &size, 0, rgb, 0, nullptr);
    }
    if (!ok) {
        error = std::string("PNG encoding failed: ") + image.message;
        png_image_free(&image);
        png.clear();
        return false;
    }
    png.resize(size);
    return true;
}

} // namespace mainwin
