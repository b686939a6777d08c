// The rewind history's cost per frame: a push of a 140 KB record into a
// full history (which also drops the oldest), and a step back, with records
// shaped like a game's (a few hundred bytes change a frame, every 97th frame
// 64 KB). Counters: the share of a 16.64 ms frame a push takes, the bytes
// the history counts as held and the heap it really takes, for 60 s and
// 600 s of frames.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "nes1/rewind.h"

namespace {

constexpr size_t RecordSize = 140 * 1024;
constexpr double FrameMicroseconds = 16639.267;

uint32_t Hash(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    h ^= h >> 13;
    return h;
}

// Frames 0-193 of a game-like record, made once; the history is fed them
// over and over (the wrap from 193 to 0 is one more large change).
const std::vector<std::vector<uint8_t>>& Records() {
    static const std::vector<std::vector<uint8_t>> records = [] {
        std::vector<std::vector<uint8_t>> made;
        for (uint32_t k = 0; k < 194; ++k) {
            std::vector<uint8_t> r(RecordSize);
            for (size_t i = 0; i < 40000; ++i)
                r[i] = static_cast<uint8_t>(Hash(7, static_cast<uint32_t>(i)));
            for (uint32_t n = 0; n < 300; ++n)
                r[Hash(1, n) % RecordSize] = static_cast<uint8_t>(Hash(k, n));
            if (k % 97 == 96)
                for (uint32_t i = 0; i < 65536; ++i)
                    r[60000 + i] = static_cast<uint8_t>(Hash(k, i));
            made.push_back(std::move(r));
        }
        return made;
    }();
    return records;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Starts a history of `seconds` and fills it; returns the heap it took.
size_t Fill(int32_t seconds, size_t& pushed) {
    const auto& records = Records();
    nes1::StartRewindHistory(0);
    const size_t before = HeapInUse();
    nes1::StartRewindHistory(seconds);
    const size_t frames = static_cast<size_t>(seconds) * nes1::RewindFramesPerSecond;
    for (pushed = 0; pushed < frames; ++pushed)
        nes1::PushRewindRecord(records[pushed % records.size()]);
    return HeapInUse() - before;
}

void BM_PushRewindRecord(benchmark::State& state) {
    const auto& records = Records();
    const int32_t seconds = static_cast<int32_t>(state.range(0));
    size_t pushed = 0;
    const size_t heap = Fill(seconds, pushed);
    state.counters["held_MiB"] = double(nes1::RewindBytesHeld()) / (1 << 20);
    state.counters["heap_MiB"] = double(heap) / (1 << 20);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        nes1::PushRewindRecord(records[pushed++ % records.size()]);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    state.counters["frames"] = double(nes1::RewindFrameCount());
    state.counters["frame_%"] = 100 * took.count() / double(state.iterations()) / FrameMicroseconds;
    nes1::StartRewindHistory(0);
}
BENCHMARK(BM_PushRewindRecord)->Arg(60)->Arg(600)->Unit(benchmark::kMicrosecond);

void BM_StepRewindBack(benchmark::State& state) {
    std::vector<uint8_t> record(RecordSize);
    size_t pushed = 0;
    Fill(60, pushed);
    for (auto _ : state) {
        if (nes1::RewindFrameCount() < 2) {
            state.PauseTiming();
            Fill(60, pushed);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(nes1::StepRewindBack(record));
    }
    nes1::StartRewindHistory(0);
}
BENCHMARK(BM_StepRewindBack)->Unit(benchmark::kMicrosecond);

} // namespace
