// CRC-32 as zip and PNG compute it (polynomial 0xEDB88320, reflected,
// inverted before and after): the state record names its image by it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nes1 {

// The CRC of `size` bytes following those `crc` was computed over (0 for
// none), so that a file read in pieces gets the CRC of all of it.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

} // namespace nes1
