// One trace line per instruction, formatted from side-effect-free fetches.
#pragma once

#include "c6502/cpu.h"

namespace c6502 {

// "PPPP  BB BB BB  A:hh X:hh Y:hh P:hh SP:hh" plus the terminating NUL.
inline constexpr int TraceLineSize = 42;

// Number of bytes the instruction with this opcode takes from the stream,
// opcode included: 1 to 3; 1 for BRK (its second byte is skipped unread) and
// for every undefined opcode.
int InstructionLength(uint8_t opcode);

// Writes the line of the instruction at cpu.PC: its bytes as CpuFetch gives
// them (unused byte columns blank), then the registers, in upper-case hex.
void FormatTraceLine(const TCpu6502& cpu, char out[TraceLineSize]);

} // namespace c6502
