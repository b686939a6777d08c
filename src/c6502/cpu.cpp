// Placeholder until the CPU core lands.
#include "c6502/cpu.h"

namespace c6502 {
TCpu6502 Cpu;
const uint8_t CycleTable[256] = {};
const uint8_t NZTable[256] = {};
void ResetCpu(TCpu6502&) {}
void RaiseInterrupt(TCpu6502&, uint8_t) {}
void RunCpu(TCpu6502&) {}
} // namespace c6502
