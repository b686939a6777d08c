// The rewind history: the newest record whole, the older ones as compressed
// differences, oldest first.
#include "nes1/rewind.h"

#include <cstring>
#include <deque>
#include <vector>

#include "nes1/rewind_codec.h"

namespace nes1 {

namespace {

size_t FrameLimit = 0;      // records kept at most
size_t DifferenceLimit = 0; // bytes of differences kept at most

std::vector<uint8_t> Newest;     // the newest record; empty while none is held
std::vector<uint8_t> Difference; // work buffer: two records XORed
std::vector<uint8_t> Packed;     // work buffer: a difference compressed
// Older[i] is record i XOR record i + 1, compressed; the last entry leads
// from the newest record to the one before it.
std::deque<std::vector<uint8_t>> Older;
size_t OlderBytes = 0; // the bytes of Older's entries

// Empties `held` and gives its memory back (clear() keeps it).
template <typename Container> void Release(Container& held) { Container().swap(held); }

// Frees everything the history holds.
void Forget() {
    Release(Newest);
    Release(Difference);
    Release(Packed);
    Release(Older);
    OlderBytes = 0;
    FreeCodec();
}

// out := a XOR b, eight bytes at a time.
void Xor(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < size; ++i)
        out[i] = a[i] ^ b[i];
}

// The first record of a history.
void Begin(std::span<const uint8_t> record) {
    Release(Older);
    OlderBytes = 0;
    Newest.assign(record.begin(), record.end());
    Difference.resize(record.size());
    Packed.resize(PackedDifferenceBound(record.size()));
}

void DropOldest() {
    OlderBytes -= Older.front().size();
    Older.pop_front();
}

} // namespace

void StartRewindHistory(int32_t seconds) {
    Forget();
    const size_t length = seconds > 0 ? static_cast<size_t>(seconds) : 0;
    FrameLimit = length * RewindFramesPerSecond;
    DifferenceLimit = length * RewindDifferenceBytesPerSecond;
}

void PushRewindRecord(std::span<const uint8_t> record) {
    if (FrameLimit == 0) return;
    if (Newest.empty() || record.size() != Newest.size()) {
        Begin(record);
        return;
    }
    Xor(Newest.data(), record.data(), Difference.data(), record.size());
    const size_t packed = PackDifference(Difference, Packed);
    if (packed == 0) {
        Begin(record); // the history goes on from this record
        return;
    }
    Older.emplace_back(Packed.begin(), Packed.begin() + static_cast<ptrdiff_t>(packed));
    OlderBytes += packed;
    std::memcpy(Newest.data(), record.data(), record.size());
    while (!Older.empty() && (Older.size() + 1 > FrameLimit || OlderBytes > DifferenceLimit))
        DropOldest();
}

bool StepRewindBack(std::span<uint8_t> record) {
    if (Newest.empty() || record.size() != Newest.size()) return false;
    if (!Older.empty()) {
        const std::vector<uint8_t>& last = Older.back();
        if (!UnpackDifference(last, Difference)) return false; // no memory for the codec
        Xor(Newest.data(), Difference.data(), Newest.data(), Newest.size());
        OlderBytes -= last.size();
        Older.pop_back();
    }
    std::memcpy(record.data(), Newest.data(), Newest.size());
    return true;
}

size_t RewindFrameCount() { return Newest.empty() ? 0 : Older.size() + 1; }

size_t RewindBytesHeld() {
    return Newest.capacity() + Difference.capacity() + Packed.capacity() + OlderBytes +
           Older.size() * sizeof(std::vector<uint8_t>) + CodecBytesHeld();
}

} // namespace nes1
