// Reading PNG pictures and comparing a screenshot with its golden picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vobixtest {

struct RgbPicture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels; // RGB, row by row
    std::string Error;           // empty when the file was read
};

RgbPicture ReadPng(const std::string& path);

// Empty when `shot` equals `golden` pixel for pixel; otherwise what differs.
std::string CompareWithGolden(const std::string& shot, const std::string& golden);

} // namespace vobixtest
