// The whole-machine state against the frame it is taken in, on the bench
// cartridge: BM_HeadlessFrame runs its frames as a headless run does (no
// surface, no sound, no trace), BM_SaveAndLoadState takes the record at
// line 240 and loads it back. Save and load together should take less than
// two frames.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "c6502/cpu.h"
#include "nes1/cartridge.h"
#include "nes1/frame.h"
#include "nes1/machine_state.h"
#include "nes1/memory.h"
#include "nes1/scanline.h"
#include "platform/headless.h"
#include "sound/sound.h"

namespace {

// Each run of the CPU stops at the next line 240.
void StopAtFrameEnd() { nes1::Running = 0; }

// The bench cartridge inserted and run for a second, as a headless run
// does; false when the image is missing.
bool StartBench() {
    platform::headless::SetEchoMessages(false);
    if (!nes1::LoadInesImage(VOBIX_CART_DIR "/bench.nes") || !nes1::InsertCartridge()) return false;
    c6502::Cpu = {};
    c6502::Cpu.CyclesPerLine = 115;
    nes1::ResetMachine();
    sound::ResetSound();
    nes1::SurfaceShown = false;
    platform::headless::SetMessageHandler(StopAtFrameEnd);
    for (int frame = 0; frame < 60; ++frame) {
        nes1::Running = 1;
        c6502::RunCpuAfterLine(c6502::Cpu, nes1::LineResult);
    }
    return true;
}

void StopBench() {
    platform::headless::SetMessageHandler(nullptr);
    nes1::SurfaceShown = true;
    nes1::PowerOff();
}

void BM_HeadlessFrame(benchmark::State& state) {
    if (!StartBench()) {
        state.SkipWithError("no " VOBIX_CART_DIR "/bench.nes");
        return;
    }
    for (auto _ : state) {
        nes1::Running = 1;
        c6502::RunCpuAfterLine(c6502::Cpu, nes1::LineResult);
    }
    StopBench();
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

void BM_SaveAndLoadState(benchmark::State& state) {
    if (!StartBench()) {
        state.SkipWithError("no " VOBIX_CART_DIR "/bench.nes");
        return;
    }
    std::vector<uint8_t> record(nes1::MachineStateSize);
    const std::span<uint8_t, nes1::MachineStateSize> out(record.data(), record.size());
    for (auto _ : state) {
        nes1::SaveMachineState(out);
        if (nes1::LoadMachineState(record) != nes1::StateFault::None) {
            state.SkipWithError("the record was refused");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(record.size());
    StopBench();
}
BENCHMARK(BM_SaveAndLoadState)->Unit(benchmark::kMicrosecond);

} // namespace
