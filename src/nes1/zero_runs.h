// A codec for blocks of bytes that are mostly zeros, as the rewind
// history's differences (two state records XORed) are: each run of zeros
// is kept as its length, the bytes between the runs as they are. The web
// build's rewind history packs with it, where zstd is not at hand.
//
// A packed block is a sequence of pieces until the block is whole: the
// number of zeros, the number of bytes that follow them (both LEB128: 7 bits
// a byte, low bits first, bit 7 set on all but the last byte, at most 5
// bytes), then those bytes. Unpacking reads nothing outside the packed
// bytes and writes nothing outside the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nes1 {

// The most bytes a block of `size` bytes packs into.
size_t ZeroRunsBound(size_t size);

// Packs `block` into `packed`; returns the packed size, or 0 when `packed`
// has no room for it (a block of no bytes packs into none).
size_t PackZeroRuns(std::span<const uint8_t> block, std::span<uint8_t> packed);

// Unpacks `packed` into `block`; true when it fills the block exactly with
// every packed byte used. False for anything else (a truncated or garbled
// block, one of another size), `block` then holding what was unpacked.
bool UnpackZeroRuns(std::span<const uint8_t> packed, std::span<uint8_t> block);

} // namespace nes1
