// PNG pictures, encoded with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mainwin {

// Encodes an 8-bit RGB picture (rows top-down, three bytes a pixel) as the
// bytes of a PNG file into `png`; false with the reason in `error` otherwise.
bool EncodePng(int width, int height, const uint8_t* rgb, std::vector<uint8_t>& png,
               std::string& error);

} // namespace mainwin
