// Which bus operation each access of an instruction uses, and how often and
// in which order it touches a device.
//
// With window 0 pointed at an array of its own, a CpuFetch of $0000-$1FFF
// sees that array while CpuRead and CpuWrite see work RAM: every access of
// an instruction running there shows which of the two it went through.
#include <algorithm>

#include "cpu_fixture.h"

namespace {

using namespace cputest;

// Runs 6502 instructions one at a time and works out, from the registers, memory and device state
// they leave, which bus path each access took. The first test gives fetches and data accesses
// different bytes at the same addresses, so a mixed-up path ends in a different result. The next
// tests use the stepping address of the PPU data port as an access counter, and the last one reads
// the list of recorded mapper writes. The CPU, its pages and the device state are globals, so
// loops over cases call Fresh() first and only then set up what the case needs.
struct BusCase {
    const char* Name;
    std::vector<Byte> Fetched; // what CpuFetch sees; the code starts at $0300
    std::vector<Byte> Data;    // what CpuRead sees (work RAM)
    Regs Before;
    Regs After;
    // Expected PC afterwards. RTS pulls $1233 and goes on at $1234, while RTI uses the pulled
    // $1234 unchanged. The BNE adds its fetched offset $10 to $0302 and reaches $0312; the data
    // view's $40 would give $0342.
    uint16_t Pc;
    // Only the addresses listed are compared, and cases without an expected write leave it out.
    // For JSR at $0300 the pushed address is $0302, its last byte, high half first: $03 at $01FF,
    // then $02 at $01FE.
    std::vector<Byte> ExpectData = {}; // work RAM after
};

class BusOperations : public CpuTest {
  protected:
    // As large as one 8 KB window, since it takes the place of the whole page.
    static inline uint8_t FetchView[0x2000];
    static inline uint8_t FetchBefore[0x2000];

    // Fresh() has to come first: it points window 0 back at work RAM, sets PC to $8000 and resets
    // the registers, which would undo the steps below.
    void Prepare(const BusCase& c) {
        Fresh();
        std::fill(std::begin(FetchView), std::end(FetchView), uint8_t{0xEA});
        for (const Byte& b : c.Fetched)
            FetchView[b.Addr] = b.Value;
        for (const Byte& b : c.Data)
            nes1::CpuRam[b.Addr] = b.Value;
        // The copy is taken after the case's bytes are in, so any later difference comes from the
        // instruction itself.
        std::copy(std::begin(FetchView), std::end(FetchView), FetchBefore);
        nes1::CpuPages[0] = FetchView;
        Cpu.PC = 0x0300;
        SetRegs(c.Before);
    }
};

TEST_F(BusOperations, EachAccessUsesItsBusOperation) {
    // Order is A, X, Y, P, S. The stack pointer $FF is an empty stack.
    const Regs r0 = {0, 0, 0, 0x20, 0xFF};
    // The bytes are chosen so that each wrong path gives its own wrong answer. In "LDA zp" the
    // fetched operand is $10 and the data there is $22. Had the operand been read as data it would
    // be $20 and A would become $33; had the final byte been fetched, A would be $11.
    const BusCase cases[] = {
        {"LDA #: operand fetched",
         {{0x300, 0xA9}, {0x301, 0x42}},
         {{0x300, 0xA9}, {0x301, 0x99}},
         r0,
         {0x42, 0, 0, 0x20, 0xFF},
         0x0302},
        {"LDA zp: address fetched, data read",
         {{0x300, 0xA5}, {0x301, 0x10}, {0x10, 0x11}},
         {{0x301, 0x20}, {0x10, 0x22}, {0x20, 0x33}},
         r0,
         {0x22, 0, 0, 0x20, 0xFF},
         0x0302},
        {"LDA abs: address fetched, data read",
         {{0x300, 0xAD}, {0x301, 0x00}, {0x302, 0x04}, {0x400, 0x11}},
         {{0x302, 0x05}, {0x400, 0x22}, {0x500, 0x33}},
         r0,
         {0x22, 0, 0, 0x20, 0xFF},
         0x0303},
        {"LDA (zp,X): pointer fetched, data read",
         {{0x300, 0xA1}, {0x301, 0x0E}, {0x10, 0x00}, {0x11, 0x04}, {0x400, 0x11}},
         {{0x10, 0x00}, {0x11, 0x05}, {0x400, 0x22}, {0x500, 0x33}},
         {0, 2, 0, 0x20, 0xFF},
         {0x22, 2, 0, 0x20, 0xFF},
         0x0302},
        {"LDA (zp),Y: pointer fetched, data read",
         {{0x300, 0xB1}, {0x301, 0x10}, {0x10, 0x00}, {0x11, 0x04}, {0x401, 0x11}},
         {{0x10, 0x00}, {0x11, 0x05}, {0x401, 0x22}, {0x501, 0x33}},
         {0, 0, 1, 0x20, 0xFF},
         {0x22, 0, 1, 0x20, 0xFF},
         0x0302},
        {"PLA: pulled with a fetch",
         {{0x300, 0x68}, {0x1FF, 0x11}},
         {{0x1FF, 0x22}},
         {0, 0, 0, 0x20, 0xFE},
         {0x11, 0, 0, 0x20, 0xFF},
         0x0301},
        {"PLP: pulled with a fetch",
         {{0x300, 0x28}, {0x1FF, 0xC3}},
         {{0x1FF, 0x00}},
         {0, 0, 0, 0x20, 0xFE},
         {0, 0, 0, 0xE3, 0xFF},
         0x0301},
        {"RTS: pulled with fetches",
         {{0x300, 0x60}, {0x1FE, 0x33}, {0x1FF, 0x12}},
         {{0x1FE, 0x55}, {0x1FF, 0x66}},
         {0, 0, 0, 0x20, 0xFD},
         {0, 0, 0, 0x20, 0xFF},
         0x1234},
        {"RTI: pulled with fetches",
         {{0x300, 0x40}, {0x1FD, 0xC3}, {0x1FE, 0x34}, {0x1FF, 0x12}},
         {{0x1FD, 0x00}, {0x1FE, 0x78}, {0x1FF, 0x56}},
         {0, 0, 0, 0x20, 0xFC},
         {0, 0, 0, 0xE3, 0xFF},
         0x1234},
        {"PHA: pushed with a write",
         {{0x300, 0x48}},
         {},
         {0x5A, 0, 0, 0x20, 0xFF},
         {0x5A, 0, 0, 0x20, 0xFE},
         0x0301,
         {{0x1FF, 0x5A}}},
        {"JSR: target fetched, return address written",
         {{0x300, 0x20}, {0x301, 0x34}, {0x302, 0x12}},
         {{0x301, 0x78}, {0x302, 0x56}},
         r0,
         {0, 0, 0, 0x20, 0xFD},
         0x1234,
         {{0x1FF, 0x03}, {0x1FE, 0x02}}},
        {"JMP abs: target fetched",
         {{0x300, 0x4C}, {0x301, 0x34}, {0x302, 0x12}},
         {{0x301, 0x78}, {0x302, 0x56}},
         r0,
         r0,
         0x1234},
        {"JMP (abs): pointer fetched, vector read",
         {{0x300, 0x6C}, {0x301, 0x00}, {0x302, 0x04}, {0x400, 0x11}, {0x401, 0x11}},
         {{0x302, 0x05}, {0x400, 0x34}, {0x401, 0x12}, {0x500, 0x99}},
         r0,
         r0,
         0x1234},
        {"BNE: offset fetched", {{0x300, 0xD0}, {0x301, 0x10}}, {{0x301, 0x40}}, r0, r0, 0x0312},
        {"INC zp: data read and written",
         {{0x300, 0xE6}, {0x301, 0x10}, {0x10, 0x50}},
         {{0x10, 0x07}},
         r0,
         r0,
         0x0302,
         {{0x10, 0x08}}},
        {"STA zp: data written",
         {{0x300, 0x85}, {0x301, 0x10}},
         {},
         {0x77, 0, 0, 0x20, 0xFF},
         {0x77, 0, 0, 0x20, 0xFF},
         0x0302,
         {{0x10, 0x77}}},
    };
    for (const BusCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(c);
        Step();
        ExpectRegs(RegsOf(Cpu), c.After);
        EXPECT_EQ(Cpu.PC, c.Pc);
        for (const Byte& b : c.ExpectData)
            EXPECT_EQ(nes1::CpuRam[b.Addr], b.Value) << "at " << std::hex << b.Addr;
        EXPECT_TRUE(std::equal(std::begin(FetchView), std::end(FetchView), FetchBefore))
            << "no write reaches what fetches see";
    }
}

// $2007 counts its accesses: each read or write steps VramAddr by one, and a
// read returns the byte at the address before the step.
class PpuDataPort : public CpuTest {
  protected:
    // The base SetUp saves the pages and calls Fresh(), so the port is primed after it.
    void SetUp() override {
        CpuTest::SetUp();
        PrimePort();
    }
    // Fresh() does not touch VramAddr, VramReadSkip or PpuMem, so a loop has to call this again
    // for each case.
    static void PrimePort() {
        nes1::VramAddr = 0x2400;
        // The base TearDown leaves this at 1, so it must be cleared for the first read to return
        // the byte at $2400.
        nes1::VramReadSkip = 0;
        nes1::PpuMem[0x2400] = 0x41;
        // None of the results expected below is zero, so a write that never happens is noticed.
        nes1::PpuMem[0x2401] = 0x00;
    }
    void TearDown() override {
        nes1::PpuMem[0x2400] = nes1::PpuMem[0x2401] = 0;
        // The address XOR MirrorMask is cleared too, so that no mirrored copy of a test byte stays
        // behind for later tests.
        nes1::PpuMem[0x2400 ^ nes1::MirrorMask] = nes1::PpuMem[0x2401 ^ nes1::MirrorMask] = 0;
        CpuTest::TearDown();
    }
};

TEST_F(PpuDataPort, ReadModifyWriteReadsOnceThenWritesTheResultOnce) {
    struct RmwCase {
        uint8_t Opcode;
        uint8_t Result; // of $41 with C clear
    };
    // INC, DEC, ASL, LSR, ROL and ROR, all with an absolute address. Shifting $41 right gives $20
    // and pushes a 1 into C.
    const RmwCase cases[] = {{0xEE, 0x42}, {0xCE, 0x40}, {0x0E, 0x82},
                             {0x4E, 0x20}, {0x2E, 0x82}, {0x6E, 0x20}};
    for (const RmwCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << int(c.Opcode));
        // Besides the memory this clears C again. Without it the carry left by LSR would enter the
        // ROL that follows and give $83 in place of $82.
        Fresh();
        PrimePort();
        Poke(0x8000, {c.Opcode, 0x07, 0x20});
        Step();
        // The read at $2400 steps to $2401 and the write there steps to $2402. The additional
        // write of the old value that a real 6502 makes would end at $2403.
        EXPECT_EQ(nes1::VramAddr, 0x2402) << "one read and one write";
        EXPECT_EQ(nes1::PpuMem[0x2400], 0x41) << "no write of the old value";
        EXPECT_EQ(nes1::PpuMem[0x2401], c.Result);
    }
}

TEST_F(PpuDataPort, LoadReadsOnceAndStoreWritesWithoutReading) {
    Poke(0x8000, {0xAD, 0x07, 0x20}); // LDA $2007
    Step();
    EXPECT_EQ(Cpu.A, 0x41);
    EXPECT_EQ(nes1::VramAddr, 0x2401);

    // No Fresh() in between, so the port, the program bytes, PC and A are each set again by hand.
    PrimePort();
    Poke(0x8000, {0x8D, 0x07, 0x20}); // STA $2007
    Cpu.PC = 0x8000;
    Cpu.A = 0x99;
    Step();
    // A read before the store would leave $2402 here and put $99 at $2401.
    EXPECT_EQ(nes1::VramAddr, 0x2401);
    EXPECT_EQ(nes1::PpuMem[0x2400], 0x99);
}

// A 6502 touches the address before the carry into the high byte; this CPU
// makes no such access: $20F8 + $0F reaches $2107 and nothing at $2007.
TEST_F(PpuDataPort, IndexingAcrossAPageMakesNoExtraAccess) {
    const std::vector<uint8_t> programs[] = {
        {0xBD, 0xF8, 0x20}, // LDA $20F8,X
        {0x9D, 0xF8, 0x20}, // STA $20F8,X
        {0xB9, 0xF8, 0x20}, // LDA $20F8,Y
        {0x99, 0xF8, 0x20}, // STA $20F8,Y
        {0xB1, 0x10},       // LDA ($10),Y
        {0x91, 0x10},       // STA ($10),Y
        {0xFE, 0xF8, 0x20}, // INC $20F8,X
    };
    for (const std::vector<uint8_t>& program : programs) {
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << int(program[0]));
        Fresh();
        PrimePort();
        // Poke takes an initializer list, which a vector cannot be passed as, so the bytes go in
        // one by one.
        for (size_t i = 0; i < program.size(); ++i)
            Poke(static_cast<uint16_t>(0x8000 + i), {program[i]});
        // Low byte first, so the pointer is $20F8. Only the two ($10),Y programs use it.
        Poke(0x0010, {0xF8, 0x20});
        // X and Y are both $0F, so one setup serves every addressing mode in the list.
        SetRegs({0x00, 0x0F, 0x0F, 0x20, 0xFF});
        Step();
        // An address that has not moved also shows that $2107 itself does not act as the data
        // port.
        EXPECT_EQ(nes1::VramAddr, 0x2400);
        EXPECT_EQ(nes1::VramReadSkip, 0);
    }
}

TEST_F(CpuTest, WritesToRomReachTheMapperOnceWithTheResult) {
    struct MapperCase {
        std::vector<uint8_t> Program;
        Regs Before;
        std::vector<MapperWriteRecord> Writes;
    };
    // INC turns $3B into $3C, and ASL at $C0FF + 1 turns it into $76. $FFFF + 1 wraps to $0000,
    // which is work RAM, so that store leaves no record. The pointer $8000 plus Y = $10 gives
    // $8010.
    const MapperCase cases[] = {
        {{0xEE, 0x23, 0x81}, {0, 0, 0, 0x20, 0xFF}, {{0x8123, 0x3C}}},    // INC $8123
        {{0x1E, 0xFF, 0xC0}, {0, 1, 0, 0x20, 0xFF}, {{0xC100, 0x76}}},    // ASL $C0FF,X
        {{0x8D, 0xFF, 0xFF}, {0x5A, 0, 0, 0x20, 0xFF}, {{0xFFFF, 0x5A}}}, // STA $FFFF
        {{0x9D, 0xFF, 0xFF}, {0x5A, 1, 0, 0x20, 0xFF}, {}},               // STA $FFFF,X: $0000
        {{0x91, 0x10}, {0x77, 0, 0x10, 0x20, 0xFF}, {{0x8010, 0x77}}},    // STA ($10),Y
    };
    for (const MapperCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << int(c.Program[0]));
        Fresh();
        for (size_t i = 0; i < c.Program.size(); ++i)
            Poke(static_cast<uint16_t>(0x8000 + i), {c.Program[i]});
        // Operands for the INC and ASL cases, placed clear of the program bytes at $8000.
        Poke(0x8123, {0x3B});
        Poke(0xC100, {0x3B});
        Poke(0x0010, {0x00, 0x80});
        SetRegs(c.Before);
        Step();
        // Comparing whole lists checks number, order, address and value together, so a second
        // write of the old value would fail here.
        EXPECT_EQ(MapperWrites, c.Writes);
        // Offset $0123 is CPU address $8123, the target of INC. The handler only records, so the
        // byte must keep its old value.
        EXPECT_EQ(Rom[0x0123], 0x3B) << "ROM unchanged";
    }
}

} // namespace
