// The two bit planes of a pattern row, interleaved so that every pixel's
// colour number is a ready 2-bit field: Even holds pixels 0, 2, 4, 6 and Odd
// pixels 1, 3, 5, 7, each from the top two bits down.
#pragma once

#include <cstdint>

namespace nes1 {

struct PlanePair {
    uint8_t Even;
    uint8_t Odd;
};

inline PlanePair InterleavePlanes(uint8_t low, uint8_t high) {
    return {static_cast<uint8_t>(((low >> 1) & 0x55) | (high & 0xAA)),
            static_cast<uint8_t>((low & 0x55) | ((high << 1) & 0xAA))};
}

// Colour number (0-3) of pixel k, 0 being the leftmost.
inline unsigned ColourNumber(PlanePair planes, int k) {
    return ((k & 1 ? planes.Odd : planes.Even) >> (6 - (k & ~1))) & 3;
}

} // namespace nes1
