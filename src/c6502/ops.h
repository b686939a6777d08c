// Steps of the instruction set for the run loop's opcode switch: operand
// fetch, addressing modes, the stack, and the ALU operations with their flags.
//
// Opcodes and operand bytes are read from the page entry of the running
// instruction (FetchOpcode, CodeByte); zero-page pointer bytes and stack
// pulls go through CpuFetch; data operands through Load, JMP's pointer and
// vectors through CpuRead; stores and write-backs through Store, pushes
// through CpuWrite. Indexing wraps at 8 bits in zero page and at 16 bits
// elsewhere and never costs a cycle or makes an extra access.
//
// Every step, and the bus operations inside it, is forced inline: the opcode
// switch is one large function in which the compiler would otherwise leave
// them as calls.
#pragma once

#include "c6502/cpu.h"
#include "nes1/memory.h"

namespace c6502::ops {

using nes1::CpuFetch;
using nes1::CpuRead;
using nes1::CpuWrite;

// A store of the program: the write with the cycles spent in the line so
// far, for the ports that place writes in time.
[[gnu::always_inline]] inline void Store(TCpu6502& c, uint16_t addr, uint8_t value) {
    CpuWrite(addr, value, c.CyclesPerLine - c.Cycles);
}

// A read of the program's data, with the cycles spent in the line so far,
// for the sound status, which is read at its time in the frame.
[[gnu::always_inline]] inline uint8_t Load(TCpu6502& c, uint16_t addr) {
    return CpuRead(addr, c.CyclesPerLine - c.Cycles);
}

// --- Operand bytes and addressing modes (each returns the effective address)

// The registers as the run loop holds them, with the page entry the running
// instruction's bytes are read from: looked up for the opcode, and again
// only where an operand byte starts the next page. Every store of an
// instruction comes after its operand bytes, so no bank switch falls between
// them.
struct TLineCpu : TCpu6502 {
    const uint8_t* CodePage;
};

[[gnu::always_inline]] inline uint8_t FetchOpcode(TLineCpu& c) {
    c.CodePage = nes1::CpuPages[c.PC >> 13];
    return c.CodePage[c.PC++ & 0x1FFF];
}

// The byte at pc, an operand byte of the running instruction.
[[gnu::always_inline]] inline uint8_t CodeByte(TLineCpu& c, uint16_t pc) {
    if ((pc & 0x1FFF) == 0) [[unlikely]]
        c.CodePage = nes1::CpuPages[pc >> 13];
    return c.CodePage[pc & 0x1FFF];
}

[[gnu::always_inline]] inline uint8_t NextByte(TLineCpu& c) { return CodeByte(c, c.PC++); }

[[gnu::always_inline]] inline uint16_t NextWord(TLineCpu& c) {
    const uint8_t lo = NextByte(c);
    const uint8_t hi = NextByte(c);
    return static_cast<uint16_t>(hi << 8 | lo);
}

[[gnu::always_inline]] inline uint8_t Imm(TLineCpu& c) { return NextByte(c); }
[[gnu::always_inline]] inline uint16_t Zp(TLineCpu& c) { return NextByte(c); }
[[gnu::always_inline]] inline uint16_t ZpX(TLineCpu& c) {
    return static_cast<uint8_t>(NextByte(c) + c.X);
}
[[gnu::always_inline]] inline uint16_t ZpY(TLineCpu& c) {
    return static_cast<uint8_t>(NextByte(c) + c.Y);
}
[[gnu::always_inline]] inline uint16_t Abs(TLineCpu& c) { return NextWord(c); }
[[gnu::always_inline]] inline uint16_t AbsX(TLineCpu& c) {
    return static_cast<uint16_t>(NextWord(c) + c.X);
}
[[gnu::always_inline]] inline uint16_t AbsY(TLineCpu& c) {
    return static_cast<uint16_t>(NextWord(c) + c.Y);
}

// The pointer's high byte comes from p + 1 as a 16-bit sum: a pointer at $FF
// takes it from $0100, not from $0000.
[[gnu::always_inline]] inline uint16_t Pointer(uint16_t p) {
    const uint8_t lo = CpuFetch(p);
    const uint8_t hi = CpuFetch(static_cast<uint16_t>(p + 1));
    return static_cast<uint16_t>(hi << 8 | lo);
}

[[gnu::always_inline]] inline uint16_t IndX(TLineCpu& c) {
    return Pointer(static_cast<uint8_t>(NextByte(c) + c.X));
}
[[gnu::always_inline]] inline uint16_t IndY(TLineCpu& c) {
    return static_cast<uint16_t>(Pointer(NextByte(c)) + c.Y);
}

// --- Stack: always within $0100-$01FF

[[gnu::always_inline]] inline void Push(TCpu6502& c, uint8_t v) {
    CpuWrite(static_cast<uint16_t>(0x100 + c.S), v);
    --c.S;
}

[[gnu::always_inline]] inline uint8_t Pull(TCpu6502& c) {
    ++c.S;
    return CpuFetch(static_cast<uint16_t>(0x100 + c.S));
}

// --- Flags

// N and Z replaced from v; every other bit of P stays.
[[gnu::always_inline]] inline void SetNZ(TCpu6502& c, uint8_t v) {
    c.P = static_cast<uint8_t>((c.P & 0x7D) | NZTable[v]);
}

[[gnu::always_inline]] inline void SetFlag(TCpu6502& c, uint8_t flag, bool on) {
    c.P = static_cast<uint8_t>(on ? (c.P | flag) : (c.P & ~flag));
}

// --- Loads, logic, arithmetic, compares

// A load or transfer into reg: the value, then N and Z from it.
[[gnu::always_inline]] inline void Load(TCpu6502& c, uint8_t& reg, uint8_t v) {
    reg = v;
    SetNZ(c, v);
}

[[gnu::always_inline]] inline void Lda(TCpu6502& c, uint8_t v) { Load(c, c.A, v); }
[[gnu::always_inline]] inline void Ldx(TCpu6502& c, uint8_t v) { Load(c, c.X, v); }
[[gnu::always_inline]] inline void Ldy(TCpu6502& c, uint8_t v) { Load(c, c.Y, v); }
[[gnu::always_inline]] inline void Ora(TCpu6502& c, uint8_t v) { Load(c, c.A, c.A | v); }
[[gnu::always_inline]] inline void And(TCpu6502& c, uint8_t v) { Load(c, c.A, c.A & v); }
[[gnu::always_inline]] inline void Eor(TCpu6502& c, uint8_t v) { Load(c, c.A, c.A ^ v); }

// Decimal mode works on packed BCD and changes only C; N, V and Z keep
// their values.
[[gnu::always_inline]] inline void Adc(TCpu6502& c, uint8_t m) {
    const int carry = c.P & FlagC;
    if (c.P & FlagD) {
        int lo = (c.A & 0x0F) + (m & 0x0F) + carry;
        int hi = (c.A >> 4) + (m >> 4);
        if (lo > 9) {
            lo += 6;
            ++hi;
        }
        if (hi > 9) hi += 6;
        c.A = static_cast<uint8_t>(hi << 4 | (lo & 0x0F));
        SetFlag(c, FlagC, hi > 15);
        return;
    }
    const int r = c.A + m + carry;
    uint8_t p = c.P & 0x3C;
    if (~(c.A ^ m) & (c.A ^ r) & 0x80) p |= FlagV;
    if (r > 0xFF) p |= FlagC;
    c.A = static_cast<uint8_t>(r);
    c.P = static_cast<uint8_t>(p | NZTable[c.A]);
}

// Decimal steps are byte arithmetic modulo 256, as the borrow tests of bit 4
// rely on.
[[gnu::always_inline]] inline void Sbc(TCpu6502& c, uint8_t m) {
    const int borrow = 1 - (c.P & FlagC);
    if (c.P & FlagD) {
        uint8_t lo = static_cast<uint8_t>((c.A & 0x0F) - (m & 0x0F) - borrow);
        if (lo & 0x10) lo = static_cast<uint8_t>(lo - 6);
        const int b = (lo & 0x10) ? 1 : 0;
        uint8_t hi = static_cast<uint8_t>((c.A >> 4) - (m >> 4) - b);
        if (hi & 0x10) hi = static_cast<uint8_t>(hi - 6);
        c.A = static_cast<uint8_t>(hi << 4 | (lo & 0x0F));
        SetFlag(c, FlagC, hi <= 15);
        return;
    }
    const int r = c.A - m - borrow;
    uint8_t p = c.P & 0x3C;
    if ((c.A ^ m) & (c.A ^ r) & 0x80) p |= FlagV;
    if (r >= 0) p |= FlagC;
    c.A = static_cast<uint8_t>(r);
    c.P = static_cast<uint8_t>(p | NZTable[c.A]);
}

// V is left alone.
[[gnu::always_inline]] inline void Cmp(TCpu6502& c, uint8_t reg, uint8_t m) {
    const int r = reg - m;
    c.P = static_cast<uint8_t>((c.P & 0x7C) | (r >= 0 ? FlagC : 0) | NZTable[r & 0xFF]);
}

[[gnu::always_inline]] inline void Bit(TCpu6502& c, uint8_t m) {
    c.P = static_cast<uint8_t>((c.P & 0x3D) | (m & 0xC0) | ((c.A & m) ? 0 : FlagZ));
}

// --- Read-modify-write operations: value in, result out, flags set

[[gnu::always_inline]] inline uint8_t Asl(TCpu6502& c, uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v << 1);
    SetFlag(c, FlagC, v & 0x80);
    SetNZ(c, r);
    return r;
}

[[gnu::always_inline]] inline uint8_t Lsr(TCpu6502& c, uint8_t v) {
    const uint8_t r = v >> 1;
    SetFlag(c, FlagC, v & 0x01);
    SetNZ(c, r);
    return r;
}

[[gnu::always_inline]] inline uint8_t Rol(TCpu6502& c, uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v << 1 | (c.P & FlagC));
    SetFlag(c, FlagC, v & 0x80);
    SetNZ(c, r);
    return r;
}

[[gnu::always_inline]] inline uint8_t Ror(TCpu6502& c, uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v >> 1 | (c.P & FlagC) << 7);
    SetFlag(c, FlagC, v & 0x01);
    SetNZ(c, r);
    return r;
}

[[gnu::always_inline]] inline uint8_t Inc(TCpu6502& c, uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v + 1);
    SetNZ(c, r);
    return r;
}

[[gnu::always_inline]] inline uint8_t Dec(TCpu6502& c, uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v - 1);
    SetNZ(c, r);
    return r;
}

// One Load of ea, then one Store of the result; no write of the old value.
[[gnu::always_inline]] inline void Modify(TCpu6502& c, uint16_t ea,
                                          uint8_t (*op)(TCpu6502&, uint8_t)) {
    Store(c, ea, op(c, Load(c, ea)));
}

// --- Branches and jumps

// Not taken: the offset byte is skipped unread. Taken: one extra cycle, no
// more, wherever the target lies.
[[gnu::always_inline]] inline void Branch(TLineCpu& c, bool taken) {
    if (!taken) {
        ++c.PC;
        return;
    }
    const int8_t d = static_cast<int8_t>(CodeByte(c, c.PC));
    c.PC = static_cast<uint16_t>(c.PC + 1 + d);
    --c.Cycles;
}

// The pointer's second byte is p + 1 as a 16-bit sum: JMP ($12FF) reads
// $12FF and $1300.
[[gnu::always_inline]] inline void JmpIndirect(TLineCpu& c) {
    const uint16_t p = NextWord(c);
    const uint8_t lo = CpuRead(p);
    const uint8_t hi = CpuRead(static_cast<uint16_t>(p + 1));
    c.PC = static_cast<uint16_t>(hi << 8 | lo);
}

// The high byte is fetched without advancing PC, so the pushed address is
// that of the JSR's last byte.
[[gnu::always_inline]] inline void Jsr(TLineCpu& c) {
    const uint8_t lo = NextByte(c);
    const uint8_t hi = CodeByte(c, c.PC);
    Push(c, static_cast<uint8_t>(c.PC >> 8));
    Push(c, static_cast<uint8_t>(c.PC));
    c.PC = static_cast<uint16_t>(hi << 8 | lo);
}

[[gnu::always_inline]] inline void Rts(TCpu6502& c) {
    const uint8_t lo = Pull(c);
    const uint8_t hi = Pull(c);
    c.PC = static_cast<uint16_t>((hi << 8 | lo) + 1);
}

[[gnu::always_inline]] inline void Plp(TCpu6502& c) { c.P = Pull(c) | FlagU; }

[[gnu::always_inline]] inline void Rti(TCpu6502& c) {
    Plp(c);
    const uint8_t lo = Pull(c);
    const uint8_t hi = Pull(c);
    c.PC = static_cast<uint16_t>(hi << 8 | lo);
}

// Skips the byte after the opcode, pushes P with B set (P itself keeps its
// B), sets I and clears D; taken whatever I holds.
[[gnu::always_inline]] inline void Brk(TCpu6502& c) {
    ++c.PC;
    Push(c, static_cast<uint8_t>(c.PC >> 8));
    Push(c, static_cast<uint8_t>(c.PC));
    Push(c, c.P | FlagB);
    c.P = static_cast<uint8_t>((c.P | FlagI) & ~FlagD);
    const uint8_t lo = CpuRead(0xFFFE);
    const uint8_t hi = CpuRead(0xFFFF);
    c.PC = static_cast<uint16_t>(hi << 8 | lo);
}

} // namespace c6502::ops
