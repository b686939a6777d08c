// The register record, the CPU reset and the interrupt entry.
#include "c6502/cpu.h"

#include "c6502/ops.h"

namespace c6502 {

TCpu6502 Cpu;

void ResetCpu(TCpu6502& cpu) {
    cpu.Y = 0;
    cpu.X = 0;
    cpu.A = 0;
    cpu.P = 0x22;
    cpu.S = 0xFF;
    const uint8_t lo = nes1::CpuRead(0xFFFC);
    const uint8_t hi = nes1::CpuRead(0xFFFD);
    cpu.PC = static_cast<uint16_t>(hi << 8 | lo);
    cpu.Cycles = cpu.CyclesPerLine;
}

// An IRQ refused while I is set is dropped, not remembered. The pushed status
// has B clear and the old D and I; an NMI leaves I as it was.
void RaiseInterrupt(TCpu6502& cpu, uint8_t kind) {
    if (kind != LineNmi && !(kind == LineIrq && !(cpu.P & FlagI))) return;
    cpu.Cycles -= 7;
    ops::Push(cpu, static_cast<uint8_t>(cpu.PC >> 8));
    ops::Push(cpu, static_cast<uint8_t>(cpu.PC));
    ops::Push(cpu, cpu.P & ~FlagB);
    cpu.P &= ~FlagD;
    uint16_t vector = 0xFFFA;
    if (kind == LineIrq) {
        cpu.P |= FlagI;
        vector = 0xFFFE;
    }
    const uint8_t lo = nes1::CpuRead(vector);
    const uint8_t hi = nes1::CpuRead(static_cast<uint16_t>(vector + 1));
    cpu.PC = static_cast<uint16_t>(hi << 8 | lo);
}

} // namespace c6502
