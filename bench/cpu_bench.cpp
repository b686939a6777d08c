// RunCpu on a CPU-bound loop of loads, stores, arithmetic, shifts, a
// subroutine call and branches, in emulated instructions per second. The
// frame skip is held off so that no frame is rendered: only the CPU and the
// per-line call of the scanline driver are measured.
#include <benchmark/benchmark.h>

#include <cstring>

#include "c6502/cpu.h"
#include "nes1/memory.h"
#include "nes1/scanline.h"

namespace {

uint8_t Rom[0x8000];

// clang-format off
const uint8_t Program[] = {
    0xA2, 0x00,       // 8000 LDX #$00
    0xA9, 0x00,       // 8002 LDA #$00
    0x85, 0x30,       // 8004 STA $30
    0xA9, 0x03,       // 8006 LDA #$03
    0x85, 0x31,       // 8008 STA $31        pointer $30 -> $0300
    0xB5, 0x10,       // 800A loop: LDA $10,X
    0x18,             // 800C CLC
    0x69, 0x03,       // 800D ADC #$03
    0x9D, 0x00, 0x03, // 800F STA $0300,X
    0xE8,             // 8012 INX
    0xA4, 0x20,       // 8013 LDY $20
    0xC8,             // 8015 INY
    0x84, 0x20,       // 8016 STY $20
    0xB1, 0x30,       // 8018 LDA ($30),Y
    0x49, 0x5A,       // 801A EOR #$5A
    0x0A,             // 801C ASL A
    0x66, 0x40,       // 801D ROR $40
    0x20, 0x40, 0x80, // 801F JSR $8040
    0xC9, 0x80,       // 8022 CMP #$80
    0xE6, 0x00,       // 8024 INC $00        iteration count, 24 bits
    0xD0, 0xE2,       // 8026 BNE loop
    0xE6, 0x01,       // 8028 INC $01
    0xD0, 0xDE,       // 802A BNE loop
    0xE6, 0x02,       // 802C INC $02
    0x4C, 0x0A, 0x80, // 802E JMP loop
};
const uint8_t Subroutine[] = {
    0x88,             // 8040 DEY
    0x60,             // 8041 RTS
};
// clang-format on

constexpr uint64_t InstructionsPerIteration = 18;

void BM_RunCpu(benchmark::State& state) {
    std::memset(Rom, 0xEA, sizeof Rom);
    std::memcpy(Rom, Program, sizeof Program);
    std::memcpy(Rom + 0x40, Subroutine, sizeof Subroutine);
    Rom[0x7FFC] = 0x00; // reset vector $8000
    Rom[0x7FFD] = 0x80;
    std::memset(nes1::CpuRam, 0, sizeof nes1::CpuRam);
    nes1::CpuPages[0] = nes1::CpuRam;
    for (int i = 0; i < 4; ++i)
        nes1::CpuPages[4 + i] = Rom + i * 0x2000;
    c6502::Cpu = {};
    c6502::Cpu.CyclesPerLine = 115;
    nes1::ResetMachine();
    nes1::Running = 0;              // each RunCpu call returns at line 240
    nes1::FrameSkipCount = 1 << 30; // no frame is drawn during the run

    // The loop body is 18 instructions; each carry of the counter adds two.
    // The counter is taken and cleared after every frame so it never wraps.
    uint64_t instructions = 0;
    for (auto _ : state) {
        c6502::RunCpu(c6502::Cpu);
        const uint64_t n = nes1::CpuRam[0] | nes1::CpuRam[1] << 8 | nes1::CpuRam[2] << 16;
        instructions += n * InstructionsPerIteration + 2 * (n >> 8) + 2 * (n >> 16);
        nes1::CpuRam[0] = nes1::CpuRam[1] = nes1::CpuRam[2] = 0;
    }
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    nes1::ClearPages();
}
BENCHMARK(BM_RunCpu)->Unit(benchmark::kMicrosecond);

} // namespace
