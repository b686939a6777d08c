// How the rewind history packs its differences (two records XORed, mostly
// zeros): with zstd in the desktop build (rewind_zstd.cpp), with the
// project's zero-run codec in the web build (rewind_zero_runs.cpp), where
// zstd is not at hand. One of them is built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nes1 {

// The most bytes a difference of `size` bytes packs into.
size_t PackedDifferenceBound(size_t size);

// Packs `difference` into `packed`; its packed size, or 0 when it failed
// (no memory, no room).
size_t PackDifference(std::span<const uint8_t> difference, std::span<uint8_t> packed);

// Unpacks `packed` into `difference`, which it must fill exactly; false
// when it does not.
bool UnpackDifference(std::span<const uint8_t> packed, std::span<uint8_t> difference);

// Bytes the codec's own state takes; FreeCodec gives them back.
size_t CodecBytesHeld();
void FreeCodec();

} // namespace nes1
