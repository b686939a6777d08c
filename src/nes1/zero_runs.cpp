// The zero-run codec: runs of zeros found eight bytes at a time; a run of
// fewer than MinRun zeros between other bytes stays with them, where its
// own piece would cost more than the bytes.
#include "nes1/zero_runs.h"

#include <cstring>

namespace nes1 {

namespace {

constexpr size_t MinRun = 3;
constexpr int MaxNumberBytes = 5;

// The zeros from `at` on, up to `end`.
size_t ZerosFrom(const uint8_t* data, size_t at, size_t end) {
    size_t i = at;
    for (; i + 8 <= end; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        if (word != 0) break;
    }
    while (i < end && data[i] == 0)
        ++i;
    return i - at;
}

// Appends `value` at `out`; false when there is no room.
bool PutNumber(size_t value, std::span<uint8_t> packed, size_t& out) {
    do {
        if (out >= packed.size()) return false;
        const uint8_t low = value & 0x7F;
        value >>= 7;
        packed[out++] = value ? uint8_t(low | 0x80) : low;
    } while (value);
    return true;
}

bool GetNumber(std::span<const uint8_t> packed, size_t& in, size_t& value) {
    value = 0;
    for (int k = 0; k < MaxNumberBytes; ++k) {
        if (in >= packed.size()) return false;
        const uint8_t byte = packed[in++];
        value |= size_t(byte & 0x7F) << (7 * k);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

} // namespace

size_t ZeroRunsBound(size_t size) {
    // A piece covers at least MinRun + 1 bytes but the first and the last,
    // and costs two number bytes more than its literal bytes where its
    // numbers are below 128; larger numbers cover as many more bytes.
    return size + 2 * (size / (MinRun + 1) + 2) + 2 * MaxNumberBytes;
}

size_t PackZeroRuns(std::span<const uint8_t> block, std::span<uint8_t> packed) {
    const uint8_t* data = block.data();
    const size_t size = block.size();
    size_t at = 0;
    size_t out = 0;
    while (at < size) {
        const size_t zeros = ZerosFrom(data, at, size);
        at += zeros;
        // The bytes up to the next run of at least MinRun zeros.
        size_t literal = 0;
        while (at + literal < size) {
            if (data[at + literal] != 0) {
                ++literal;
                continue;
            }
            const size_t run = ZerosFrom(data, at + literal, size);
            if (run >= MinRun || at + literal + run == size) break;
            literal += run;
        }
        if (!PutNumber(zeros, packed, out) || !PutNumber(literal, packed, out) ||
            literal > packed.size() - out)
            return 0;
        std::memcpy(packed.data() + out, data + at, literal);
        out += literal;
        at += literal;
    }
    return out;
}

bool UnpackZeroRuns(std::span<const uint8_t> packed, std::span<uint8_t> block) {
    size_t in = 0;
    size_t at = 0;
    while (at < block.size()) {
        size_t zeros = 0;
        size_t literal = 0;
        if (!GetNumber(packed, in, zeros) || zeros > block.size() - at) return false;
        std::memset(block.data() + at, 0, zeros);
        at += zeros;
        if (!GetNumber(packed, in, literal) || literal > block.size() - at ||
            literal > packed.size() - in)
            return false;
        std::memcpy(block.data() + at, packed.data() + in, literal);
        at += literal;
        in += literal;
    }
    return in == packed.size();
}

} // namespace nes1
