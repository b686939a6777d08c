// Branches, jumps, subroutines, BRK and RTI: where PC goes, what the stack
// holds, and what each costs.
#include "cpu_fixture.h"

namespace {

using namespace cputest;
using c6502::CycleTable;

class ControlFlow : public CpuTest {};

TEST_F(ControlFlow, EachBranchFollowsItsFlag) {
    struct BranchCase {
        uint8_t Opcode;
        uint8_t Flag;
        bool TakenWhenSet;
    };
    const BranchCase cases[] = {
        {0x10, c6502::FlagN, false}, {0x30, c6502::FlagN, true},  {0x50, c6502::FlagV, false},
        {0x70, c6502::FlagV, true},  {0x90, c6502::FlagC, false}, {0xB0, c6502::FlagC, true},
        {0xD0, c6502::FlagZ, false}, {0xF0, c6502::FlagZ, true},
    };
    for (const BranchCase& c : cases) {
        for (bool set : {false, true}) {
            SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << int(c.Opcode)
                                            << (set ? " flag set" : " flag clear"));
            Fresh();
            Poke(0x8000, {c.Opcode, 0x10});
            Cpu.P = static_cast<uint8_t>(set ? (0x20 | c.Flag) : (0xFF & ~c.Flag));
            const uint8_t p = Cpu.P;
            const bool taken = set == c.TakenWhenSet;
            EXPECT_EQ(CostOfNext(), 2 + (taken ? 1 : 0));
            EXPECT_EQ(Trace[1].PC, taken ? 0x8012 : 0x8002);
            EXPECT_EQ(Trace[1].P, p);
        }
    }
}

TEST_F(ControlFlow, BranchTargetsWrapAndCostNoPageCrossing) {
    struct TargetCase {
        uint16_t At;
        uint8_t Offset;
        uint16_t Target;
    };
    const TargetCase cases[] = {
        {0xC0FD, 0x05, 0xC104}, // into the next page: still one extra cycle only
        {0xC0FD, 0x80, 0xC07F}, // 128 bytes back from the byte after the branch
        {0xC0FD, 0x7F, 0xC17E},
        {0xFFF0, 0x7F, 0x0071}, // past $FFFF
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.At << " offset " << int(c.Offset));
        Fresh();
        Poke(c.At, {0xD0, c.Offset}); // BNE, Z clear
        Cpu.PC = c.At;
        Cpu.P = 0x20;
        EXPECT_EQ(CostOfNext(), 3);
        EXPECT_EQ(Trace[1].PC, c.Target);
    }
}

TEST_F(ControlFlow, UntakenBranchNotTakenSkipsOffset) {
    Poke(0xC0FD, {0xD0, 0x05});
    Cpu.PC = 0xC0FD;
    Cpu.P = 0x22;
    EXPECT_EQ(CostOfNext(), 2);
    EXPECT_EQ(Trace[1].PC, 0xC0FF);
}

TEST_F(ControlFlow, JumpsAbsoluteAndIndirect) {
    Poke(0x8000, {0x4C, 0x34, 0x92});
    Step();
    EXPECT_EQ(Cpu.PC, 0x9234);

    // The pointer's second byte is the first byte of the next page.
    Fresh();
    Poke(0x8000, {0x6C, 0xFF, 0x92});
    Poke(0x92FF, {0x11});
    Poke(0x9300, {0x22});
    Poke(0x9200, {0x33});
    Step();
    EXPECT_EQ(Cpu.PC, 0x2211);

    // JMP ($12FF) reads work RAM through the data path: $12FF and $1300
    // are the mirrors of $02FF and $0300.
    Fresh();
    Poke(0x8000, {0x6C, 0xFF, 0x12});
    Poke(0x02FF, {0x78});
    Poke(0x0300, {0x56});
    Poke(0x0200, {0x99});
    Step();
    EXPECT_EQ(Cpu.PC, 0x5678);
}

TEST_F(ControlFlow, JsrPushesItsLastByteAndRtsReturnsPastIt) {
    Poke(0xC000, {0x20, 0x34, 0x12});
    Poke(0x1234, {0x60}); // fetches see CpuRam unmirrored
    Cpu.PC = 0xC000;
    EXPECT_EQ(CostOfNext(), 6);
    EXPECT_EQ(Trace[1].PC, 0x1234);
    EXPECT_EQ(Trace[1].S, 0xFD);
    EXPECT_EQ(nes1::CpuRam[0x1FF], 0xC0);
    EXPECT_EQ(nes1::CpuRam[0x1FE], 0x02);
    EXPECT_EQ(Trace[2].PC, 0xC003);
    EXPECT_EQ(Trace[2].S, 0xFF);
    EXPECT_EQ(Trace[1].Cycles - Trace[2].Cycles, 6);
}

TEST_F(ControlFlow, RtsWrapsPastFFFF) {
    Poke(0x8000, {0x60});
    Poke(0x01FE, {0xFF, 0xFF});
    Cpu.S = 0xFD;
    Step();
    EXPECT_EQ(Cpu.PC, 0x0000);
    EXPECT_EQ(Cpu.S, 0xFF);
}

TEST_F(ControlFlow, RtiPullsStatusThenAddressWithoutAddingOne) {
    Poke(0x8000, {0x40});
    Poke(0x01FD, {0xC3, 0x34, 0x12});
    Cpu.S = 0xFC;
    Cpu.P = 0x24;
    EXPECT_EQ(CostOfNext(), 6);
    EXPECT_EQ(Trace[1].P, 0xE3);
    EXPECT_EQ(Trace[1].PC, 0x1234);
    EXPECT_EQ(Trace[1].S, 0xFF);
}

TEST_F(ControlFlow, BrkPushesPWithBAndClearsD) {
    struct BrkCase {
        uint8_t P, PushedP, PAfter;
    };
    const BrkCase cases[] = {
        {0x2A, 0x3A, 0x26}, // D cleared, I set, P keeps B clear
        {0xFF, 0xFF, 0xF7}, // taken with I already set
        {0x20, 0x30, 0x24},
    };
    for (const BrkCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "P = " << std::hex << int(c.P));
        Fresh();
        Poke(0xC000, {0x00, 0xE8});
        Cpu.PC = 0xC000;
        Cpu.P = c.P;
        EXPECT_EQ(CostOfNext(), 7);
        EXPECT_EQ(Trace[1].PC, 0xA000);
        EXPECT_EQ(Trace[1].P, c.PAfter);
        EXPECT_EQ(Trace[1].S, 0xFC);
        EXPECT_EQ(nes1::CpuRam[0x1FF], 0xC0);
        EXPECT_EQ(nes1::CpuRam[0x1FE], 0x02);
        EXPECT_EQ(nes1::CpuRam[0x1FD], c.PushedP);
    }
}

TEST_F(ControlFlow, BrkThenRtiSkipsThePaddingByte) {
    Poke(0x8000, {0x00, 0xE8, 0xC8}); // BRK, (INX skipped), INY
    Poke(0xA000, {0x40});             // RTI
    Cpu.P = 0x20;
    Step(3);
    EXPECT_EQ(Cpu.X, 0);
    EXPECT_EQ(Cpu.Y, 1);
    EXPECT_EQ(Cpu.PC, 0x8003);
    EXPECT_EQ(Cpu.P, 0x30) << "RTI restores the pushed P, B included";
}

TEST_F(ControlFlow, BrkStackWrapsAtPageOne) {
    Poke(0x8000, {0x00});
    Cpu.S = 0x01;
    Step();
    EXPECT_EQ(nes1::CpuRam[0x101], 0x80);
    EXPECT_EQ(nes1::CpuRam[0x100], 0x02);
    EXPECT_EQ(nes1::CpuRam[0x1FF], 0x32);
    EXPECT_EQ(Cpu.S, 0xFE);
}

// Every opcode costs its table entry with indices that cross pages, plus one
// for a taken branch and nothing else.
TEST_F(ControlFlow, EveryOpcodeCostsItsTableEntry) {
    auto taken = [](uint8_t op, uint8_t p) {
        switch (op) {
        case 0x10: return !(p & c6502::FlagN);
        case 0x30: return (p & c6502::FlagN) != 0;
        case 0x50: return !(p & c6502::FlagV);
        case 0x70: return (p & c6502::FlagV) != 0;
        case 0x90: return !(p & c6502::FlagC);
        case 0xB0: return (p & c6502::FlagC) != 0;
        case 0xD0: return !(p & c6502::FlagZ);
        case 0xF0: return (p & c6502::FlagZ) != 0;
        default: return false;
        }
    };
    for (uint8_t p : {uint8_t{0x22}, uint8_t{0xE3}}) {
        for (int op = 0; op < 256; ++op) {
            SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << op << " P " << int(p));
            Fresh();
            Poke(0x80F0, {static_cast<uint8_t>(op), 0xF0, 0x80});
            Poke(0x00F0, {0xF0, 0x02});
            Cpu.PC = 0x80F0;
            SetRegs({0x00, 0xFF, 0xFF, p, 0xF0});
            EXPECT_EQ(CostOfNext(), CycleTable[op] + (taken(uint8_t(op), p) ? 1 : 0));
        }
    }
}

// Instruction bytes come from the pages the program's addresses map to when
// they are read, wherever the instruction lies and whatever ran before it in
// the line.
class CodeFetch : public CpuTest {
  protected:
    static inline uint8_t OtherBank[0x2000];

    // $A000-$BFFF on a bank of its own, not the bytes after $9FFF in memory.
    void SplitBanks() {
        std::fill(std::begin(OtherBank), std::end(OtherBank), uint8_t{0xEA});
        nes1::CpuPages[5] = OtherBank;
    }

    // Runs the instructions that `cycles` of budget reach within one line.
    static void RunLine(int cycles) {
        Cpu.Cycles = cycles;
        nes1::CurrentLine = 239;
        nes1::Running = 0;
        c6502::RunCpu(Cpu);
    }
};

TEST_F(CodeFetch, OperandsInTheNextPageComeFromItsBank) {
    struct EdgeCase {
        const char* Name;
        uint16_t At;
        std::vector<uint8_t> Here; // from At up to the page's end
        std::vector<uint8_t> Next; // from the next page's start
        uint16_t Pc;               // after the instruction
        uint8_t A;
    };
    const EdgeCase cases[] = {
        {"LDA # at $9FFF", 0x9FFF, {0xA9}, {0x5A}, 0xA001, 0x5A},
        {"LDA abs at $9FFE", 0x9FFE, {0xAD, 0x10}, {0x02}, 0xA001, 0x77},
        {"JMP abs at $9FFF", 0x9FFF, {0x4C}, {0x34, 0x92}, 0x9234, 0x00},
        {"JSR at $9FFE", 0x9FFE, {0x20, 0x00}, {0x93}, 0x9300, 0x00},
        {"BPL at $9FFF", 0x9FFF, {0x10}, {0x10}, 0xA011, 0x00},
        {"LDA # at $FFFF takes $0000", 0xFFFF, {0xA9}, {0x66}, 0x0001, 0x66},
        {"JMP abs at $FFFE takes $0000", 0xFFFE, {0x4C, 0x00}, {0x95}, 0x9500, 0x00},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        SplitBanks();
        Poke(0xA000, {0x11, 0x22, 0x33}); // the bytes after $9FFF in memory
        for (size_t k = 0; k < c.Next.size(); ++k)
            (c.At == 0xFFFE || c.At == 0xFFFF ? nes1::CpuRam : OtherBank)[k] = c.Next[k];
        for (size_t k = 0; k < c.Here.size(); ++k)
            Poke(static_cast<uint16_t>(c.At + k), {c.Here[k]});
        nes1::CpuRam[0x0210] = 0x77;
        Cpu.PC = c.At;
        Step();
        EXPECT_EQ(Cpu.PC, c.Pc);
        EXPECT_EQ(Cpu.A, c.A);
    }
}

// A store that makes the mapper switch the bank the program runs in: the
// next instruction comes from the new bank.
TEST_F(CodeFetch, ABankSwitchWithinTheLineIsFollowed) {
    SplitBanks();
    nes1::MapperWrite = [](uint16_t, uint8_t) { nes1::CpuPages[4] = OtherBank; };
    Poke(0x8000, {0x8D, 0x00, 0x80, 0xA9, 0x01}); // STA $8000; LDA #$01
    OtherBank[3] = 0xA9;                          // LDA #$42 in the new bank
    OtherBank[4] = 0x42;
    RunLine(5); // the store (4 cycles) and the load (2)
    EXPECT_EQ(Cpu.PC, 0x8005);
    EXPECT_EQ(Cpu.A, 0x42);
}

// Code in work RAM that a store changes just before it runs.
TEST_F(CodeFetch, CodeChangedByAStoreRunsChanged) {
    Poke(0x0300, {0xA9, 0x42, 0x8D, 0x06, 0x03, 0xA2, 0x00}); // LDA #$42; STA $0306; LDX #$00
    Cpu.PC = 0x0300;
    RunLine(7);
    EXPECT_EQ(Cpu.PC, 0x0307);
    EXPECT_EQ(Cpu.X, 0x42);
}

} // namespace
