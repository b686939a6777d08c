// Any bytes as a packed zero-run block (nes1/zero_runs.h), the first two
// giving the size of the block to unpack into: unpacking reads and writes
// nothing outside the two buffers, and a block it accepts packs and unpacks
// back to itself within the bound.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "nes1/zero_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t blockSize = data[0] | size_t{data[1]} << 8;
    const std::vector<uint8_t> packed(data + 2, data + size);
    std::vector<uint8_t> block(blockSize);
    if (!nes1::UnpackZeroRuns(packed, block)) return 0;
    std::vector<uint8_t> again(nes1::ZeroRunsBound(blockSize));
    again.resize(nes1::PackZeroRuns(block, again));
    std::vector<uint8_t> back(blockSize, 0xAA);
    if (blockSize > 0 && (again.empty() || !nes1::UnpackZeroRuns(again, back) || back != block))
        std::abort();
    return 0;
}
