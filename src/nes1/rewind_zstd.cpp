// The rewind history's differences packed with zstd.
#include <zstd.h>

#include "nes1/rewind_codec.h"

namespace nes1 {

namespace {

// On differences, which are mostly zeros, zstd's level 1 is as fast as its
// faster levels and packs smaller than those and the slower ones.
constexpr int CompressionLevel = 1;

// Made at a history's first difference and first step back.
ZSTD_CCtx* Compressor = nullptr;
ZSTD_DCtx* Decompressor = nullptr;

} // namespace

size_t PackedDifferenceBound(size_t size) { return ZSTD_compressBound(size); }

size_t PackDifference(std::span<const uint8_t> difference, std::span<uint8_t> packed) {
    if (!Compressor) Compressor = ZSTD_createCCtx();
    if (!Compressor) return 0;
    const size_t size = ZSTD_compressCCtx(Compressor, packed.data(), packed.size(),
                                          difference.data(), difference.size(), CompressionLevel);
    return ZSTD_isError(size) ? 0 : size;
}

bool UnpackDifference(std::span<const uint8_t> packed, std::span<uint8_t> difference) {
    if (!Decompressor) Decompressor = ZSTD_createDCtx();
    if (!Decompressor) return false; // no memory for the decompressor
    return ZSTD_decompressDCtx(Decompressor, difference.data(), difference.size(), packed.data(),
                               packed.size()) == difference.size();
}

size_t CodecBytesHeld() { return ZSTD_sizeof_CCtx(Compressor) + ZSTD_sizeof_DCtx(Decompressor); }

void FreeCodec() {
    ZSTD_freeCCtx(Compressor);
    ZSTD_freeDCtx(Decompressor);
    Compressor = nullptr;
    Decompressor = nullptr;
}

} // namespace nes1
