// The rewind history's differences packed as zero runs (zero_runs.h): no
// state of its own.
#include "nes1/rewind_codec.h"
#include "nes1/zero_runs.h"

namespace nes1 {

size_t PackedDifferenceBound(size_t size) { return ZeroRunsBound(size); }

size_t PackDifference(std::span<const uint8_t> difference, std::span<uint8_t> packed) {
    return PackZeroRuns(difference, packed);
}

bool UnpackDifference(std::span<const uint8_t> packed, std::span<uint8_t> difference) {
    return UnpackZeroRuns(packed, difference);
}

size_t CodecBytesHeld() { return 0; }
void FreeCodec() {}

} // namespace nes1
