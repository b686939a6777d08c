// PNG pictures, written with libpng.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace mainwin {

// Writes an 8-bit RGB picture (rows top-down, three bytes a pixel) as a PNG
// file, through a temporary file renamed over `path`.
platform::FileResult WritePng(const std::string& path, int width, int height, const uint8_t* rgb);

} // namespace mainwin
