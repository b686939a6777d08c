// The trace line and the trace sink of the run loop.
#include <string>

#include "c6502/trace.h"
#include "cpu_fixture.h"

namespace {

using namespace cputest;
using c6502::FormatTraceLine;
using c6502::InstructionLength;
using c6502::TraceLineSize;

// The formatter writes into a buffer of TraceLineSize chars supplied by the caller, and returning
// a string copies the text out before the buffer goes away.
std::string LineAt(const TCpu6502& cpu) {
    char line[TraceLineSize];
    FormatTraceLine(cpu, line);
    return line;
}

class TraceLine : public CpuTest {};

TEST_F(TraceLine, ShowsTheFetchedBytesAndTheRegisters) {
    struct LineCase {
        uint16_t Pc;
        std::vector<uint8_t> Bytes;
        Regs R;
        const char* Expected;
    };
    // Only the bytes the instruction consumes are shown, so $0C and BRK print one byte even though
    // more are poked behind them. Shorter instructions are padded so that the registers begin at
    // column 16. A branch shows its raw offset, not its target.
    const LineCase cases[] = {
        {0xC000,
         {0xA9, 0x00},
         {0x00, 0x00, 0x00, 0x22, 0xFF},
         "C000  A9 00     A:00 X:00 Y:00 P:22 SP:FF"},
        {0x8000,
         {0x20, 0x34, 0x12},
         {0xAB, 0xCD, 0xEF, 0xE3, 0x0A},
         "8000  20 34 12  A:AB X:CD Y:EF P:E3 SP:0A"},
        {0x8000,
         {0x0C, 0x34, 0x12},
         {0x01, 0x02, 0x03, 0x24, 0x80},
         "8000  0C        A:01 X:02 Y:03 P:24 SP:80"},
        {0x9ABC,
         {0x00, 0xFF},
         {0x00, 0x00, 0x00, 0x20, 0xFD},
         "9ABC  00        A:00 X:00 Y:00 P:20 SP:FD"},
        {0xFFFF,
         {0xAD, 0x34, 0x12},
         {0x00, 0x00, 0x00, 0x22, 0xFF},
         "FFFF  AD 34 12  A:00 X:00 Y:00 P:22 SP:FF"},
        {0x0800,
         {0xD0, 0xFE},
         {0x00, 0x00, 0x00, 0x22, 0xFF},
         "0800  D0 FE     A:00 X:00 Y:00 P:22 SP:FF"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        Fresh();
        // The 16-bit address wraps on increment: for PC = $FFFF the operand bytes go to $0000 and
        // $0001, where the formatter must find them.
        uint16_t a = c.Pc;
        for (uint8_t b : c.Bytes)
            Poke(a++, {b});
        Cpu.PC = c.Pc;
        SetRegs(c.R);
        const std::string line = LineAt(Cpu);
        EXPECT_EQ(line, c.Expected);
        // Every line has the same length, one less than the buffer, which leaves room for the
        // terminating zero.
        EXPECT_EQ(line.size(), size_t{TraceLineSize - 1});
    }
}

// Bytes come from CpuFetch: the unmirrored work RAM array at $0800, $FF in
// an empty window, and no device is touched.
TEST_F(TraceLine, ReadsWithoutSideEffects) {
    // The two bytes differ so that mirroring would show: reading $0800 as $0000 would print A9
    // with an operand byte in place of E8.
    nes1::CpuRam[0x0000] = 0xA9;
    nes1::CpuRam[0x0800] = 0xE8;
    Cpu.PC = 0x0800;
    EXPECT_EQ(LineAt(Cpu).substr(0, 16), "0800  E8        ");

    // The page table is shared state, so the old entry is kept and put back at the end. The checks
    // in between are EXPECTs, which do not leave the function when they fail.
    const uint8_t* savedPage = nes1::CpuPages[1];
    nes1::CpuPages[1] = nes1::EmptyPage.data();
    // On the NES a read of $2007 advances the VRAM address and a read of $2002 clears bit 7 of the
    // status. These starting values would therefore change if formatting a line went through the
    // registers.
    nes1::VramAddr = 0x2400;
    nes1::VramReadSkip = 0;
    nes1::PpuStatus = 0x80;
    Cpu.PC = 0x2007;
    EXPECT_EQ(LineAt(Cpu).substr(0, 16), "2007  FF        ");
    Cpu.PC = 0x2002;
    LineAt(Cpu);
    EXPECT_EQ(nes1::VramAddr, 0x2400);
    EXPECT_EQ(nes1::VramReadSkip, 0);
    EXPECT_EQ(nes1::PpuStatus, 0x80);
    nes1::CpuPages[1] = savedPage;
}

// The length the line shows is how far the instruction moves PC over the
// stream (branches with offset 0 land on the next instruction either way).
TEST_F(TraceLine, LengthMatchesWhatTheCpuConsumes) {
    for (int op = 0; op < 256; ++op) {
        // BRK, JSR, RTI, RTS and the two JMPs load PC with a new address, so the distance moved
        // says nothing about their length. They are compared with fixed numbers after the loop.
        if (op == 0x00 || op == 0x20 || op == 0x40 || op == 0x4C || op == 0x60 || op == 0x6C)
            continue;
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << op);
        Fresh();
        // Zero operand bytes give branches an offset of 0, so PC ends at $8002 whether the branch
        // is taken or not.
        Poke(0x8000, {static_cast<uint8_t>(op), 0x00, 0x00});
        Step();
        EXPECT_EQ(Cpu.PC - 0x8000, InstructionLength(static_cast<uint8_t>(op)));
    }
    EXPECT_EQ(InstructionLength(0x00), 1); // BRK: its second byte is never fetched
    EXPECT_EQ(InstructionLength(0x20), 3);
    EXPECT_EQ(InstructionLength(0x4C), 3);
    EXPECT_EQ(InstructionLength(0x6C), 3);
    EXPECT_EQ(InstructionLength(0x40), 1);
    EXPECT_EQ(InstructionLength(0x60), 1);
}

class RunLoopTrace : public CpuTest {};

TEST_F(RunLoopTrace, SeesTheRegistersBeforeEachInstruction) {
    Poke(0x8000, {0xA9, 0x01, 0xA2, 0x02, 0xC8});
    // Each of the three instructions costs 2 cycles, so the records show 6, 4 and 2 left and the
    // budget ends exactly at 0.
    RunTraced(6); // LDA, LDX, INY: 6 cycles, then the line ends
    ASSERT_EQ(Trace.size(), 3u);
    EXPECT_EQ(Trace[0].PC, 0x8000);
    EXPECT_EQ(Trace[0].A, 0x00);
    EXPECT_EQ(Trace[0].Cycles, 6);
    EXPECT_EQ(Trace[1].PC, 0x8002);
    EXPECT_EQ(Trace[1].A, 0x01);
    EXPECT_EQ(Trace[1].Cycles, 4);
    EXPECT_EQ(Trace[2].PC, 0x8004);
    // The last record has the X loaded by LDX, but the effect of INY can be seen only in Cpu,
    // since no record follows it.
    EXPECT_EQ(Trace[2].X, 0x02);
    EXPECT_EQ(Cpu.Y, 0x01);
}

TEST_F(RunLoopTrace, IsNotCalledOnceCleared) {
    c6502::SetTraceSink(RecordTrace);
    c6502::SetTraceSink(nullptr);
    Step(3);
    EXPECT_TRUE(Trace.empty());
    EXPECT_EQ(Cpu.PC, 0x8003);
}

// Kept outside the sink so the test can tell that the sink really ran; without it, two untraced
// runs would also compare equal.
std::string LastLine;
void FormatEachLine(const TCpu6502& cpu) {
    char line[TraceLineSize];
    FormatTraceLine(cpu, line);
    LastLine = line;
}

// The same run with and without a formatting sink ends in the same state.
TEST_F(RunLoopTrace, TracingChangesNothingTheProgramSees) {
    struct End {
        TCpu6502 Cpu;
        uint16_t VramAddr;
        uint8_t Ram[0x800];
    };
    // Index 0 holds the run without a sink and index 1 the traced one.
    End ends[2];
    for (int traced = 0; traced < 2; ++traced) {
        // Both runs must start from the same state, or a difference at the end could come from the
        // first run and not from tracing.
        Fresh();
        // LDA $2007 / STA $10 / INC $11 / LDA $2002 / JMP $8000
        Poke(0x8000,
             {0xAD, 0x07, 0x20, 0x85, 0x10, 0xE6, 0x11, 0xAD, 0x02, 0x20, 0x4C, 0x00, 0x80});
        nes1::VramAddr = 0x2000;
        nes1::VramReadSkip = 1;
        c6502::SetTraceSink(traced ? FormatEachLine : nullptr);
        nes1::CurrentLine = 236;
        c6502::RunCpu(Cpu);
        c6502::SetTraceSink(nullptr);
        ends[traced].Cpu = Cpu;
        ends[traced].VramAddr = nes1::VramAddr;
        // The copy has to be taken inside the loop, because the next pass resets the machine. It
        // covers the $800 bytes from $0000, including $10 and $11, which the program writes.
        std::memcpy(ends[traced].Ram, nes1::CpuRam, sizeof ends[traced].Ram);
    }
    EXPECT_FALSE(LastLine.empty());
    EXPECT_EQ(ends[0].Cpu.PC, ends[1].Cpu.PC);
    EXPECT_EQ(ends[0].Cpu.A, ends[1].Cpu.A);
    EXPECT_EQ(ends[0].Cpu.P, ends[1].Cpu.P);
    EXPECT_EQ(ends[0].VramAddr, ends[1].VramAddr);
    EXPECT_EQ(std::memcmp(ends[0].Ram, ends[1].Ram, sizeof ends[0].Ram), 0);
    // If the program never reached $2007, the equal addresses above would prove nothing about side
    // effects.
    EXPECT_NE(ends[0].VramAddr, 0x2000) << "the program did read $2007";
}

} // namespace
