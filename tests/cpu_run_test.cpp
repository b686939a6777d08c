// The tables, the reset, the interrupt entry and the budget protocol of the
// run loop against the real scanline driver.
#include <numeric>

#include "cpu_fixture.h"
#include "mapper/boards.h"

namespace {

using namespace cputest;
using c6502::LineIrq;
using c6502::LineNmi;
using c6502::RaiseInterrupt;

TEST(CpuTables, CycleTableSumsTo1080WithTheAbsoluteXExceptions) {
    // The int 0 as the start value makes accumulate add in int; a byte-sized start value could not
    // hold 1080.
    EXPECT_EQ(std::accumulate(std::begin(c6502::CycleTable), std::end(c6502::CycleTable), 0), 1080);
    // These are ORA, AND, EOR, ADC, CMP and SBC with absolute,X. The table charges them 5, though
    // their absolute,Y forms and LDA absolute,X cost 4.
    for (uint8_t op : {0x1D, 0x3D, 0x5D, 0x7D, 0xDD, 0xFD})
        EXPECT_EQ(c6502::CycleTable[op], 5) << int(op);
    EXPECT_EQ(c6502::CycleTable[0xBD], 4);
    EXPECT_EQ(c6502::CycleTable[0x02], 2);
    EXPECT_EQ(c6502::CycleTable[0x03], 8);
    EXPECT_EQ(c6502::CycleTable[0xFF], 7);
    EXPECT_EQ(c6502::CycleTable[0x00], 7);
}

// Every entry, row by row (high digit of the opcode), so that a wrong cost
// is caught even where the sum stays 1080.
TEST(CpuTables, CycleTableHoldsEachOpcodesCost) {
    // Each string has one digit per low nibble. Opcode $1D is row 1, column 13, which holds '5',
    // matching the exception checked in the test above.
    const char* const rows[16] = {
        "7628335532224466", "2528446624275577", "6628335542224466", "2528446624275577",
        "6628335532223466", "2528446624275577", "6628335542225466", "2528446624275577",
        "2626333322224444", "2626444425255555", "2626333322224444", "2525444424254444",
        "2628335522224466", "2528446624275577", "2628335522224466", "2528446624275577",
    };
    for (int op = 0; op < 256; ++op)
        EXPECT_EQ(c6502::CycleTable[op], rows[op >> 4][op & 15] - '0') << std::hex << op;
}

// Zero and bit 7 cannot occur together, so each entry has at most one flag: 0 gives $02, $7F gives
// 0 and $80 gives $80.
TEST(CpuTables, NZTableHoldsZForZeroAndNForBit7) {
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(c6502::NZTable[v], v == 0 ? 0x02 : (v >= 0x80 ? 0x80 : 0x00)) << v;
}

class CpuRun : public CpuTest {};

TEST_F(CpuRun, ResetLoadsTheVectorAndAFullBudget) {
    Poke(0xFFFC, {0x34, 0xC2});
    // Registers, PC and remaining cycles start with values that differ from the reset state, so a
    // field the reset forgets to write shows up. The 115 cycles per line must survive, as the new
    // budget is taken from it.
    Cpu = {0x11, 0xFF, 0x22, 0x33, 0x44, 0x1234, 115, -6};
    c6502::ResetCpu(Cpu);
    ExpectRegs(RegsOf(Cpu), {0, 0, 0, 0x22, 0xFF});
    EXPECT_EQ(Cpu.PC, 0xC234);
    EXPECT_EQ(Cpu.Cycles, 115);
    EXPECT_EQ(Cpu.CyclesPerLine, 115);
}

// PushedP is compared only when Taken is true, so refused cases leave it 0. For those, PAfter and
// PcAfter repeat the starting values.
struct InterruptCase {
    const char* Name;
    uint8_t Kind;
    uint8_t P;
    uint8_t S;
    bool Taken;
    uint8_t PushedP;
    uint8_t PAfter;
    uint16_t PcAfter;
};

TEST_F(CpuRun, RaiseInterruptEntersOrIgnores) {
    // An accepted interrupt clears D, and only an IRQ also sets I: $2B is pushed unchanged, then
    // becomes $23 without D and $27 with I. An NMI turns $2C into $24 merely by losing D. Kinds
    // other than the two requests must leave the CPU as it was.
    const InterruptCase cases[] = {
        {"IRQ with I clear", LineIrq, 0x2B, 0xFF, true, 0x2B, 0x27, 0xA000},
        {"IRQ pushes B clear, P keeps it", LineIrq, 0x33, 0xFF, true, 0x23, 0x37, 0xA000},
        {"IRQ with I set", LineIrq, 0x24, 0xFF, false, 0, 0x24, 0x8000},
        {"NMI with I set keeps I", LineNmi, 0x2C, 0xFF, true, 0x2C, 0x24, 0x9000},
        {"NMI with I clear leaves I clear", LineNmi, 0xE3, 0xFF, true, 0xE3, 0xE3, 0x9000},
        {"NMI at S = 1 wraps the stack", LineNmi, 0x20, 0x01, true, 0x20, 0x20, 0x9000},
        {"kind 0", 0, 0x20, 0xFF, false, 0, 0x20, 0x8000},
        {"kind 3", 3, 0x20, 0xFF, false, 0, 0x20, 0x8000},
        {"kind 200", 200, 0x20, 0xFF, false, 0, 0x20, 0x8000},
    };
    for (const InterruptCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        Cpu.PC = 0x8000;
        Cpu.P = c.P;
        Cpu.S = c.S;
        Cpu.Cycles = 50;
        RaiseInterrupt(Cpu, c.Kind);
        EXPECT_EQ(Cpu.P, c.PAfter);
        EXPECT_EQ(Cpu.PC, c.PcAfter);
        if (c.Taken) {
            // Entry costs 7 cycles, taken from the current budget: 50 - 7 = 43.
            EXPECT_EQ(Cpu.Cycles, 43);
            EXPECT_EQ(Cpu.S, static_cast<uint8_t>(c.S - 3));
            EXPECT_EQ(nes1::CpuRam[0x100 + c.S], 0x80) << "PC high";
            // The casts keep the address inside the stack page. With S = 1 the three bytes go to
            // $0101, $0100 and $01FF, and S ends at $FE.
            EXPECT_EQ(nes1::CpuRam[0x100 + uint8_t(c.S - 1)], 0x00) << "PC low";
            EXPECT_EQ(nes1::CpuRam[0x100 + uint8_t(c.S - 2)], c.PushedP);
        } else {
            EXPECT_EQ(Cpu.Cycles, 50);
            EXPECT_EQ(Cpu.S, c.S);
            // A push would leave at least the PC high byte $80 somewhere in this page, so a page
            // of zeros shows that nothing was written.
            for (int a = 0x100; a < 0x200; ++a)
                ASSERT_EQ(nes1::CpuRam[a], 0) << a;
        }
    }
}

// RaiseInterrupt keeps no record of a refused request. After CLI clears I, the next instruction is
// simply the NOP at $8001, and S has not moved.
TEST_F(CpuRun, RefusedIrqIsNotDeliveredByCli) {
    Poke(0x8000, {0x58}); // CLI
    Cpu.P = 0x24;
    RaiseInterrupt(Cpu, LineIrq);
    Step(2);
    EXPECT_EQ(Cpu.PC, 0x8002);
    EXPECT_EQ(Cpu.S, 0xFF);
}

TEST_F(CpuRun, InstructionCompletesPastTheBudgetAndTheOverrunIsDropped) {
    // The 7 cycles take the budget from 1 to -6. The next line still gets 115, not 109, because
    // the debt is not carried over.
    Poke(0x8000, {0x1E, 0x00, 0x03}); // ASL $0300,X: 7 cycles
    Cpu.Cycles = 1;
    nes1::CurrentLine = 239;
    c6502::RunCpu(Cpu);
    EXPECT_EQ(nes1::CurrentLine, 240) << "DoScanline called once";
    EXPECT_EQ(Cpu.PC, 0x8003);
    EXPECT_EQ(Cpu.Cycles, 115);
}

// The budget is tested after an instruction, not before it, so even a spent or negative budget
// lets one NOP through.
TEST_F(CpuRun, FirstInstructionRunsWhateverTheBudget) {
    for (int32_t cycles : {0, -20}) {
        SCOPED_TRACE(cycles);
        Fresh();
        Cpu.Cycles = cycles;
        nes1::CurrentLine = 239;
        c6502::RunCpu(Cpu);
        EXPECT_EQ(Cpu.PC, 0x8001);
        EXPECT_EQ(nes1::CurrentLine, 240);
    }
}

TEST_F(CpuRun, EveryLineStartsWithExactlyCyclesPerLine) {
    Poke(0x8000, {0x4C, 0x00, 0x80}); // JMP $8000: 3 cycles, 115 is no multiple
    nes1::CurrentLine = 236;          // lines 237-239 run, line 240 stops
    c6502::SetTraceSink(RecordTrace);
    c6502::RunCpu(Cpu);
    c6502::SetTraceSink(nullptr);
    int lineStarts = 0;
    for (size_t i = 1; i < Trace.size(); ++i) {
        // Within a line the count only falls, so a rise between two records marks a refill.
        if (Trace[i].Cycles > Trace[i - 1].Cycles) {
            EXPECT_EQ(Trace[i].Cycles, 115);
            // Records are taken before the instruction runs, so the JMP's 3 cycles are subtracted
            // to get what was left. From 115, the 39th JMP starts with 1 and ends at -2.
            EXPECT_LE(Trace[i - 1].Cycles - 3, 0) << "a boundary only once the budget is spent";
            ++lineStarts;
        }
    }
    EXPECT_EQ(lineStarts, 3);
    EXPECT_EQ(Cpu.Cycles, 115);
}

TEST_F(CpuRun, StopReturnsWithoutRaisingAndTheNextCallContinues) {
    nes1::PpuCtrl = 0x80; // an NMI would be due at line 240; the stop replaces it
    Poke(0x8000, {0xE8, 0xE8});
    Step();
    EXPECT_EQ(Cpu.PC, 0x8001);
    EXPECT_EQ(Cpu.S, 0xFF);
    EXPECT_EQ(Cpu.Cycles, 115);
    Step();
    EXPECT_EQ(Cpu.X, 2);
    EXPECT_EQ(Cpu.PC, 0x8002);
}

TEST_F(CpuRun, NmiFromTheDriverIsTakenAtTheLineBoundaryWith108Cycles) {
    // The sprite-0 hit on line 10 asks for an NMI.
    nes1::CurrentLine = 9;
    nes1::Sprite0Line = 10;
    nes1::PpuMask = 0x10;
    nes1::PpuCtrl = 0x40;
    Cpu.P = 0x24;
    // Two NOPs spend exactly 4 cycles, so the third record is the first instruction after the
    // boundary and the pushed return address is $8002.
    Cpu.Cycles = 4;
    Trace.clear();
    c6502::SetTraceSink(RecordTrace);
    c6502::RunCpu(Cpu); // returns at line 240
    ASSERT_GE(Trace.size(), 3u);
    EXPECT_EQ(Trace[0].PC, 0x8000);
    EXPECT_EQ(Trace[1].PC, 0x8001);
    EXPECT_EQ(Trace[2].PC, 0x9000);
    // The line is refilled before the interrupt is entered: 115 - 7 = 108. Entering first would
    // lose the charge in the refill.
    EXPECT_EQ(Trace[2].Cycles, 108);
    EXPECT_EQ(Trace[2].P, 0x24);
    EXPECT_EQ(nes1::CpuRam[0x1FF], 0x80);
    EXPECT_EQ(nes1::CpuRam[0x1FE], 0x02);
    EXPECT_EQ(nes1::CpuRam[0x1FD], 0x24);
    for (size_t i = 3; i < Trace.size(); ++i)
        ASSERT_GE(Trace[i].PC, 0x9000) << "one NMI only";
}

TEST_F(CpuRun, IrqFromTheDriverFollowsTheIFlag) {
    for (uint8_t p : {uint8_t{0x20}, uint8_t{0x24}}) {
        SCOPED_TRACE(testing::Message() << "P = " << std::hex << int(p));
        Fresh();
        nes1::DefaultLineResult = LineIrq; // every line asks for an IRQ
        nes1::CurrentLine = 238;           // line 239 asks, line 240 stops
        Cpu.P = p;
        // One NOP uses up the budget, so the second record already shows whether the IRQ was
        // taken: $A000 with 108 cycles left, or $8001 with the full 115.
        Cpu.Cycles = 2;
        Trace.clear();
        c6502::SetTraceSink(RecordTrace);
        c6502::RunCpu(Cpu);
        ASSERT_GE(Trace.size(), 2u);
        if (p & c6502::FlagI) {
            EXPECT_EQ(Trace[1].PC, 0x8001);
            EXPECT_EQ(Trace[1].Cycles, 115);
        } else {
            EXPECT_EQ(Trace[1].PC, 0xA000);
            EXPECT_EQ(Trace[1].Cycles, 108);
            EXPECT_EQ(Trace[1].P, 0x24);
        }
    }
}

// Mapper 4's counter requests at line 0 while I is set; the request is
// held, so the IRQ is entered at the first line end after CLI, once.
TEST_F(CpuRun, CounterIrqRefusedWhileIIsSetIsTakenLater) {
    Poke(0x8000, {0x78});       // SEI, then NOPs
    Poke(0x8000 + 700, {0x58}); // CLI 1400 cycles on, in line 10
    mapper::Mapper4Init();
    mapper::IrqLatch = 1;
    mapper::IrqEnabled = 1;
    nes1::LineHook = mapper::Mapper4Line;
    nes1::PpuMask = 0x18;
    nes1::CurrentLine = 242; // 243 loads 1, line 0 reaches 0
    c6502::SetTraceSink(RecordTrace);
    c6502::RunCpu(Cpu);
    // The hook is a global, so it is removed before the assertions, which can leave the test
    // early.
    nes1::LineHook = nullptr;

    size_t cli = 0, entries = 0, entry = 0;
    for (size_t i = 0; i < Trace.size(); ++i) {
        // The cli == 0 condition keeps the first match. Index 0 can stand for not found because
        // the run begins with SEI at $8000.
        if (Trace[i].PC == 0x8000 + 700 && cli == 0) cli = i;
        if (Trace[i].PC == 0xA000) {
            ++entries;
            entry = i;
        }
    }
    ASSERT_GT(cli, 0u);
    EXPECT_EQ(entries, 1u) << "the handler never acknowledges; I stays set in it";
    EXPECT_GT(entry, cli);
    // A line of 2-cycle NOPs holds 58 instructions, since 57 use only 114 of the 115 cycles. A
    // distance within 60 therefore means the next line end.
    EXPECT_LE(entry - cli, 60u) << "taken at the end of the CLI's line";
    EXPECT_EQ(nes1::DefaultLineResult, 1);
}

TEST_F(CpuRun, PcWrapsFromFFFFToZero) {
    Poke(0xFFFF, {0xE8});
    Poke(0x0000, {0xC8});
    Cpu.PC = 0xFFFF;
    Step(2);
    EXPECT_EQ(Cpu.X, 1);
    EXPECT_EQ(Cpu.Y, 1);
    EXPECT_EQ(Cpu.PC, 0x0001);
}

// Handlers run nested in DoScanline may change the record or run the CPU
// themselves; the outer loop goes on from the record as they leave it.
int HandlerCalls = 0;
// The trace size when the nested run returns is also the index of the outer run's next record.
size_t NestedEnd = 0;
uint16_t NestedPc = 0;

// The first call comes from the outer run and starts the nested one. The second comes from inside
// the nested run and clears Running, which ends it. The first call then sets Running again so that
// the outer run goes on until a third call stops it.
void NestedRunHandler() {
    ++HandlerCalls;
    if (HandlerCalls == 1) {
        Cpu.PC = 0xB000; // LDA #$42, then NOPs
        c6502::RunCpu(Cpu);
        NestedEnd = Trace.size();
        NestedPc = Cpu.PC;
        nes1::Running = 1;
    } else {
        nes1::Running = 0;
    }
}

TEST_F(CpuRun, OuterRunContinuesFromTheStateANestedRunLeaves) {
    Poke(0xB000, {0xA9, 0x42});
    Poke(0x8000, {0xA2, 0x07}); // LDX #$07, then NOPs
    HandlerCalls = 0;
    platform::headless::SetMessageHandler(NestedRunHandler);
    nes1::Running = 1;
    nes1::CurrentLine = 239;
    Cpu.Cycles = 1;
    Trace.clear();
    c6502::SetTraceSink(RecordTrace);
    c6502::RunCpu(Cpu);
    c6502::SetTraceSink(nullptr);

    EXPECT_EQ(HandlerCalls, 3);
    EXPECT_EQ(Cpu.A, 0x42);
    EXPECT_EQ(Cpu.X, 0x07);
    ASSERT_GE(Trace.size(), 3u);
    EXPECT_EQ(Trace[0].PC, 0x8000);
    EXPECT_EQ(Trace[1].PC, 0xB000) << "the nested run starts where the handler put it";
    // The outer run's next instruction follows the nested run's last one.
    ASSERT_LT(NestedEnd, Trace.size());
    EXPECT_EQ(Trace[NestedEnd].PC, NestedPc);
    // A was loaded by the nested run and X by the outer run before it. Seeing both shows that the
    // outer loop works on the shared record and not on a copy saved before the handler.
    EXPECT_EQ(Trace[NestedEnd].A, 0x42);
    EXPECT_EQ(Trace[NestedEnd].X, 0x07);
    EXPECT_EQ(Trace[NestedEnd].Cycles, 115);
}

} // namespace
