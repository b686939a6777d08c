// The trace line. Bytes are read with CpuFetch only, so tracing changes
// nothing the program can see.
#include "c6502/trace.h"

#include "nes1/memory.h"

namespace c6502 {

namespace {

// clang-format off
constexpr uint8_t Lengths[256] = {
//  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    1, 2, 1, 1, 1, 2, 2, 1, 1, 2, 1, 1, 1, 3, 3, 1, // 0_
    2, 2, 1, 1, 1, 2, 2, 1, 1, 3, 1, 1, 1, 3, 3, 1, // 1_
    3, 2, 1, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1, // 2_
    2, 2, 1, 1, 1, 2, 2, 1, 1, 3, 1, 1, 1, 3, 3, 1, // 3_
    1, 2, 1, 1, 1, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1, // 4_
    2, 2, 1, 1, 1, 2, 2, 1, 1, 3, 1, 1, 1, 3, 3, 1, // 5_
    1, 2, 1, 1, 1, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1, // 6_
    2, 2, 1, 1, 1, 2, 2, 1, 1, 3, 1, 1, 1, 3, 3, 1, // 7_
    1, 2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 3, 3, 3, 1, // 8_
    2, 2, 1, 1, 2, 2, 2, 1, 1, 3, 1, 1, 1, 3, 1, 1, // 9_
    2, 2, 2, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1, // A_
    2, 2, 1, 1, 2, 2, 2, 1, 1, 3, 1, 1, 3, 3, 3, 1, // B_
    2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1, // C_
    2, 2, 1, 1, 1, 2, 2, 1, 1, 3, 1, 1, 1, 3, 3, 1, // D_
    2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 1, 1, 3, 3, 3, 1, // E_
    2, 2, 1, 1, 1, 2, 2, 1, 1, 3, 1, 1, 1, 3, 3, 1, // F_
};
// clang-format on

char* PutHex(char* out, uint8_t v) {
    constexpr char Digits[] = "0123456789ABCDEF";
    out[0] = Digits[v >> 4];
    out[1] = Digits[v & 0x0F];
    return out + 2;
}

char* PutText(char* out, const char* text) {
    while (*text)
        *out++ = *text++;
    return out;
}

char* PutRegister(char* out, const char* name, uint8_t v) { return PutHex(PutText(out, name), v); }

} // namespace

int InstructionLength(uint8_t opcode) { return Lengths[opcode]; }

void FormatTraceLine(const TCpu6502& cpu, char out[TraceLineSize]) {
    char* p = PutHex(out, static_cast<uint8_t>(cpu.PC >> 8));
    p = PutHex(p, static_cast<uint8_t>(cpu.PC));
    p = PutText(p, "  ");
    const int length = InstructionLength(nes1::CpuFetch(cpu.PC));
    for (int i = 0; i < 3; ++i) {
        if (i < length)
            p = PutHex(p, nes1::CpuFetch(static_cast<uint16_t>(cpu.PC + i)));
        else
            p = PutText(p, "  ");
        *p++ = ' ';
    }
    p = PutRegister(p, " A:", cpu.A);
    p = PutRegister(p, " X:", cpu.X);
    p = PutRegister(p, " Y:", cpu.Y);
    p = PutRegister(p, " P:", cpu.P);
    p = PutRegister(p, " SP:", cpu.S);
    *p = '\0';
}

} // namespace c6502
