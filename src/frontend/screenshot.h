// Screenshots: the last presented frame as a 256x240 RGB PNG, the same
// bytes for --screenshot and for F12.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mainwin {

// The picture area of the last presented frame (surface columns 32-287),
// with the master palette's colours exactly, encoded as a PNG file's bytes.
// False with the reason in `error`.
bool EncodeScreenshot(std::vector<uint8_t>& png, std::string& error);

// F12: writes the screenshot beside the image as STEM-N.png (STEM: the
// image's file name without its extension) with the first N from 1 that
// names no file; an existing file is never replaced. `name` receives the
// file's name; on failure `error` receives the reason, without the name.
bool WriteNumberedScreenshot(std::string& name, std::string& error);

} // namespace mainwin
