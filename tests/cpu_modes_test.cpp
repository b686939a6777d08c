// Every opcode with a memory or immediate operand uses its own addressing
// mode: only the mode's effective address holds the operand, every other
// address a wrong mode could reach holds something else.
#include "cpu_fixture.h"

namespace {

using namespace cputest;

// The mode decides three things in the test: the bytes poked after the opcode, whether a pointer
// is needed, and the address EffectiveAddress returns.
enum AddrMode { Imm, Zp, ZpX, ZpY, Abs, AbsX, AbsY, IndX, IndY };

// The register or memory byte an opcode works on belongs to its kind, so every addressing mode of
// one kind shares the same starting registers and the same expected result.
enum Kind {
    LoadA,
    LoadX,
    LoadY,
    Ora,
    And,
    Eor,
    Adc,
    Sbc,
    CmpA,
    CmpX,
    CmpY,
    Bit,
    StoreA,
    StoreX,
    StoreY,
    Inc,
    Dec,
    Asl,
    Lsr,
    Rol,
    Ror,
};

// A new opcode needs only a row in Cases, as long as its kind appears in both switches of the
// test. A kind missing from the second switch would have nothing but its PC checked.
struct OpCase {
    uint8_t Opcode;
    Kind Op;
    AddrMode Mode;
};

// clang-format off
const OpCase Cases[] = {
    {0xA9, LoadA, Imm}, {0xA5, LoadA, Zp}, {0xB5, LoadA, ZpX}, {0xAD, LoadA, Abs},
    {0xBD, LoadA, AbsX}, {0xB9, LoadA, AbsY}, {0xA1, LoadA, IndX}, {0xB1, LoadA, IndY},
    {0xA2, LoadX, Imm}, {0xA6, LoadX, Zp}, {0xB6, LoadX, ZpY}, {0xAE, LoadX, Abs}, {0xBE, LoadX, AbsY},
    {0xA0, LoadY, Imm}, {0xA4, LoadY, Zp}, {0xB4, LoadY, ZpX}, {0xAC, LoadY, Abs}, {0xBC, LoadY, AbsX},
    {0x09, Ora, Imm}, {0x05, Ora, Zp}, {0x15, Ora, ZpX}, {0x0D, Ora, Abs},
    {0x1D, Ora, AbsX}, {0x19, Ora, AbsY}, {0x01, Ora, IndX}, {0x11, Ora, IndY},
    {0x29, And, Imm}, {0x25, And, Zp}, {0x35, And, ZpX}, {0x2D, And, Abs},
    {0x3D, And, AbsX}, {0x39, And, AbsY}, {0x21, And, IndX}, {0x31, And, IndY},
    {0x49, Eor, Imm}, {0x45, Eor, Zp}, {0x55, Eor, ZpX}, {0x4D, Eor, Abs},
    {0x5D, Eor, AbsX}, {0x59, Eor, AbsY}, {0x41, Eor, IndX}, {0x51, Eor, IndY},
    {0x69, Adc, Imm}, {0x65, Adc, Zp}, {0x75, Adc, ZpX}, {0x6D, Adc, Abs},
    {0x7D, Adc, AbsX}, {0x79, Adc, AbsY}, {0x61, Adc, IndX}, {0x71, Adc, IndY},
    {0xE9, Sbc, Imm}, {0xE5, Sbc, Zp}, {0xF5, Sbc, ZpX}, {0xED, Sbc, Abs},
    {0xFD, Sbc, AbsX}, {0xF9, Sbc, AbsY}, {0xE1, Sbc, IndX}, {0xF1, Sbc, IndY},
    {0xC9, CmpA, Imm}, {0xC5, CmpA, Zp}, {0xD5, CmpA, ZpX}, {0xCD, CmpA, Abs},
    {0xDD, CmpA, AbsX}, {0xD9, CmpA, AbsY}, {0xC1, CmpA, IndX}, {0xD1, CmpA, IndY},
    {0xE0, CmpX, Imm}, {0xE4, CmpX, Zp}, {0xEC, CmpX, Abs},
    {0xC0, CmpY, Imm}, {0xC4, CmpY, Zp}, {0xCC, CmpY, Abs},
    {0x24, Bit, Zp}, {0x2C, Bit, Abs},
    {0x85, StoreA, Zp}, {0x95, StoreA, ZpX}, {0x8D, StoreA, Abs}, {0x9D, StoreA, AbsX},
    {0x99, StoreA, AbsY}, {0x81, StoreA, IndX}, {0x91, StoreA, IndY},
    {0x86, StoreX, Zp}, {0x96, StoreX, ZpY}, {0x8E, StoreX, Abs},
    {0x84, StoreY, Zp}, {0x94, StoreY, ZpX}, {0x8C, StoreY, Abs},
    {0xE6, Inc, Zp}, {0xF6, Inc, ZpX}, {0xEE, Inc, Abs}, {0xFE, Inc, AbsX},
    {0xC6, Dec, Zp}, {0xD6, Dec, ZpX}, {0xCE, Dec, Abs}, {0xDE, Dec, AbsX},
    {0x06, Asl, Zp}, {0x16, Asl, ZpX}, {0x0E, Asl, Abs}, {0x1E, Asl, AbsX},
    {0x46, Lsr, Zp}, {0x56, Lsr, ZpX}, {0x4E, Lsr, Abs}, {0x5E, Lsr, AbsX},
    {0x26, Rol, Zp}, {0x36, Rol, ZpX}, {0x2E, Rol, Abs}, {0x3E, Rol, AbsX},
    {0x66, Ror, Zp}, {0x76, Ror, ZpX}, {0x6E, Ror, Abs}, {0x7E, Ror, AbsX},
};
// clang-format on

constexpr uint8_t X = 0x03;
// X and Y differ so that indexing with the wrong register lands elsewhere: $0340 gives $0343 with
// X but $0345 with Y.
constexpr uint8_t Y = 0x05;
constexpr uint8_t M = 0x5C; // the operand
// Bits 7 and 6 are both set, so BIT has to copy both into N and V. M would not do, because its bit
// 7 is clear.
constexpr uint8_t BitM = 0xC1;

// Operand bytes: $40 for zero page forms, $0340 for absolute ones; the
// pointers at $40 and at $43 both lead to $0520.
uint16_t EffectiveAddress(AddrMode mode) {
    switch (mode) {
    // An immediate operand has no address of its own. The test still reads $0000 for it, but no
    // immediate case looks at that value.
    case Imm: return 0;
    case Zp: return 0x0040;
    case ZpX: return 0x0040 + X;
    case ZpY: return 0x0040 + Y;
    case Abs: return 0x0340;
    case AbsX: return 0x0340 + X;
    case AbsY: return 0x0340 + Y;
    // X is added before the pointer is fetched: $40 + 3 = $43, and the bytes there give $0520 with
    // no further indexing.
    case IndX: return 0x0520;
    // Y is added after the pointer is fetched from $40: $0520 + 5 = $0525.
    case IndY: return 0x0520 + Y;
    }
    return 0;
}

// Both indirect modes count as one byte, since the instruction holds only the zero page address of
// the pointer. The result selects the bytes to poke and also gives the PC expected after the step.
int OperandLength(AddrMode mode) { return (mode == Abs || mode == AbsX || mode == AbsY) ? 2 : 1; }

class AddressingModes : public CpuTest {};

TEST_F(AddressingModes, EachOpcodeReachesItsEffectiveAddress) {
    for (const OpCase& c : Cases) {
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << int(c.Opcode));
        Fresh();
        const uint8_t operand = c.Op == Bit ? BitM : M;
        const uint16_t ea = EffectiveAddress(c.Mode);
        // Immediate is tested first because its length is also 1, yet its byte must be the operand
        // itself and not the address $40. Absolute addresses go low byte first, so $40 $03 means
        // $0340.
        if (c.Mode == Imm)
            Poke(0x8000, {c.Opcode, operand});
        else if (OperandLength(c.Mode) == 1)
            Poke(0x8000, {c.Opcode, 0x40});
        else
            Poke(0x8000, {c.Opcode, 0x40, 0x03});
        // The pointer is stored low byte first at $43 only. A CPU that forgot to add X would take
        // its pointer from $40, where none was placed.
        if (c.Mode == IndX) Poke(0x0040 + X, {0x20, 0x05});
        if (c.Mode == IndY) Poke(0x0040, {0x20, 0x05});
        // A store must put the operand there itself.
        const bool store = c.Op == StoreA || c.Op == StoreX || c.Op == StoreY;
        if (c.Mode != Imm && !store) Poke(ea, {operand});

        // The order is A, X, Y, P, S. P = $20 leaves carry and decimal clear, which ADC, ROL and
        // ROR depend on for the results below.
        Regs before = {0x00, X, Y, 0x20, 0xFF};
        switch (c.Op) {
        case And: before.A = 0xFF; break;
        case Eor: before.A = 0xFF; break;
        case Adc: before.A = 0x01; break;
        // SBC needs carry set to subtract without a borrow: 0 - $5C gives $A4. With P = $20 the
        // result would be one lower.
        case Sbc: before.P = 0x21; break;
        case CmpA: before.A = M; break;
        // Replacing X is harmless here because CPX has no indexed form in Cases. The same holds
        // for Y with CPY, while STX is indexed by Y and STY by X, never by the register they
        // store.
        case CmpX: before.X = M; break;
        case CmpY: before.Y = M; break;
        case Bit: before.A = 0xFF; break;
        case StoreA: before.A = M; break;
        case StoreX: before.X = M; break;
        case StoreY: before.Y = M; break;
        default: break;
        }
        SetRegs(before);
        Step();

        // The opcode is at $8000, so PC ends at $8002 for one operand byte and $8003 for two.
        EXPECT_EQ(Cpu.PC, 0x8001 + OperandLength(c.Mode));
        const uint8_t at = nes1::CpuRead(ea);
        switch (c.Op) {
        case LoadA: EXPECT_EQ(Cpu.A, M); break;
        case LoadX: EXPECT_EQ(Cpu.X, M); break;
        case LoadY: EXPECT_EQ(Cpu.Y, M); break;
        case Ora: EXPECT_EQ(Cpu.A, M); break;
        case And: EXPECT_EQ(Cpu.A, M); break;
        case Eor: EXPECT_EQ(Cpu.A, 0xFF ^ M); break;
        case Adc: EXPECT_EQ(Cpu.A, M + 1); break;
        // The cast is needed because -M is the int -92, while A holds the byte $A4.
        case Sbc: EXPECT_EQ(Cpu.A, static_cast<uint8_t>(-M)); break;
        case CmpA:
        case CmpX:
        case CmpY: EXPECT_EQ(Cpu.P & 0x03, 0x03) << "Z and C of an equal compare"; break;
        // The whole status is compared: $FF AND $C1 is not zero, so Z stays clear, and N and V
        // join the $20 already set to give $E0.
        case Bit: EXPECT_EQ(Cpu.P, 0xE0); break;
        case StoreA:
        case StoreX:
        case StoreY: EXPECT_EQ(at, M); break;
        case Inc: EXPECT_EQ(at, M + 1); break;
        case Dec: EXPECT_EQ(at, M - 1); break;
        case Asl: EXPECT_EQ(at, static_cast<uint8_t>(M << 1)); break;
        case Lsr: EXPECT_EQ(at, M >> 1); break;
        // Carry is clear beforehand, so a zero is rotated in and the result is $B8, the same as
        // for ASL. ROR likewise matches LSR with $2E.
        case Rol: EXPECT_EQ(at, static_cast<uint8_t>(M << 1)); break;
        case Ror: EXPECT_EQ(at, M >> 1); break;
        }
    }
}

// Zero-page indexing wraps within page 0, absolute indexing at $FFFF; a
// pointer at $FF takes its high byte from $0100, not from $0000.
TEST_F(AddressingModes, IndexAndPointerWraps) {
    struct WrapCase {
        const char* Name;
        std::vector<uint8_t> Code;
        uint8_t X, Y;
        // These bytes hold the pointer and, in three of the cases, a decoy that a wrongly formed
        // pointer would pick up.
        std::vector<Byte> Memory;
        uint16_t Ea; // where the operand $5C is
    };
    // Sums are cut to the width of the mode: $F0 + $20 = $110 becomes $0010, and $FFF0 + $12 =
    // $10002 becomes $0002. In the $00FF cases, $0000 holds $04, so taking the high byte from
    // there would lead to $0445 and miss the operand.
    const WrapCase cases[] = {
        {"LDA $F0,X with X = $20 reads $0010", {0xB5, 0xF0}, 0x20, 0, {}, 0x0010},
        {"LDX $F0,Y with Y = $20 reads $0010", {0xB6, 0xF0}, 0, 0x20, {}, 0x0010},
        {"LDA $FFF0,X with X = $20 reads $0010", {0xBD, 0xF0, 0xFF}, 0x20, 0, {}, 0x0010},
        {"LDA $FFF0,Y with Y = $20 reads $0010", {0xB9, 0xF0, 0xFF}, 0, 0x20, {}, 0x0010},
        {"LDA ($F0,X) with X = $0F: pointer at $00FF and $0100",
         {0xA1, 0xF0},
         0x0F,
         0,
         {{0x00FF, 0x45}, {0x0100, 0x03}, {0x0000, 0x04}},
         0x0345},
        {"LDA ($F0,X) with X = $20: pointer at $0010",
         {0xA1, 0xF0},
         0x20,
         0,
         {{0x0010, 0x45}, {0x0011, 0x03}, {0x0110, 0x04}},
         0x0345},
        {"LDA ($FF),Y: pointer at $00FF and $0100",
         {0xB1, 0xFF},
         0,
         0x01,
         {{0x00FF, 0x44}, {0x0100, 0x03}, {0x0000, 0x04}},
         0x0345},
        {"LDA ($10),Y past $FFFF", {0xB1, 0x10}, 0, 0x12, {{0x0010, 0xF0}, {0x0011, 0xFF}}, 0x0002},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        for (size_t i = 0; i < c.Code.size(); ++i)
            Poke(static_cast<uint16_t>(0x8000 + i), {c.Code[i]});
        for (const Byte& b : c.Memory)
            Poke(b.Addr, {b.Value});
        Poke(c.Ea, {M});
        // A is 0, and so is X in the LDX case, so finding M there after the step means the load
        // fetched it from Ea.
        SetRegs({0, c.X, c.Y, 0x20, 0xFF});
        Step();
        // $B6 is the one LDX among the cases; the rest load A.
        EXPECT_EQ(c.Code[0] == 0xB6 ? Cpu.X : Cpu.A, M);
    }

    // Stores wrap the same way.
    Fresh();
    // With X = $20 the first store goes to $0010. The second takes $0340 from $00FF and $0100,
    // then adds Y = 1 to reach $0341.
    Poke(0x8000, {0x95, 0xF0, 0x91, 0xFF}); // STA $F0,X; STA ($FF),Y
    Poke(0x00FF, {0x40});
    Poke(0x0100, {0x03});
    SetRegs({M, 0x20, 0x01, 0x20, 0xFF});
    Step(2);
    EXPECT_EQ(nes1::CpuRam[0x0010], M);
    // $0110 is where the first store would land if the index carried out of page 0.
    EXPECT_EQ(nes1::CpuRam[0x0110], 0);
    EXPECT_EQ(nes1::CpuRam[0x0341], M);
}

} // namespace
