// Poll and delay loops. Without a trace sink the run loop charges the
// passes of a loop that changes nothing, or only counts down a register, at
// once; a run of lines must leave the whole machine exactly as the same
// lines run instruction by instruction (with a trace sink) do, with sound
// made and without: loops that may be passed over (polls of work RAM, $2002
// and $4015 while the sound status changes within the line, delay loops)
// and loops that look like them but move something on each pass (the pads,
// $2007, stores, a flag cleared by the first read).
#include <span>
#include <string_view>
#include <vector>

#include "cpu_fixture.h"
#include "nes1/machine_state.h"
#include "nes1/pads.h"
#include "sound/sound.h"

namespace {

using namespace cputest;

struct LoopCase {
    const char* Name;
    std::vector<uint8_t> Program; // at $8000
    int32_t FirstLine;            // the run goes on from there to line 240
    void (*Setup)();              // anything else the case starts from
};

void Nothing() {}

const LoopCase Cases[] = {
    // LDA $10; BEQ back
    {"a poll of work RAM", {0xA5, 0x10, 0xF0, 0xFC}, 230, Nothing},
    // BIT $2002; BPL back, sprite 0's flag cleared by the first read
    {"a wait for the vertical blank",
     {0x2C, 0x02, 0x20, 0x10, 0xFB},
     230,
     [] { nes1::PpuStatus = 0x40; }},
    // BIT $2002; BVC back; INC $20; JMP $8000
    {"a wait for sprite 0",
     {0x2C, 0x02, 0x20, 0x50, 0xFB, 0xE6, 0x20, 0x4C, 0x00, 0x80},
     230,
     [] {
         nes1::PpuMask = 0x10;
         nes1::Sprite0Line = 235;
     }},
    // LDA #0; BEQ +3; loop: BIT $2002; BPL +3; NOP; NOP; NOP; LDA $10; BEQ
    // loop: the first pass reads the vertical blank flag, clears it and
    // takes the NOPs, ending with the registers it began with; the others
    // do not.
    {"a read of $2002 that clears a flag",
     {0xA9, 0x00, 0xF0, 0x03, 0x2C, 0x02, 0x20, 0x10, 0x03, 0xEA, 0xEA, 0xEA, 0xA5, 0x10, 0xF0,
      0xF4},
     230,
     [] { nes1::PpuStatus = 0x80; }},
    // loop: BCS +4; SEC; JMP +3; CLC; NOP; NOP; LDA $10; BEQ loop: passes of
    // 13 and 15 cycles in turn, which only the carry tells apart.
    {"a loop that turns the carry over",
     {0xB0, 0x04, 0x38, 0x4C, 0x09, 0x80, 0x18, 0xEA, 0xEA, 0xA5, 0x10, 0xF0, 0xF3},
     230,
     Nothing},
    // LDA $4016; AND #1; BEQ back
    {"pad reads move on", {0xAD, 0x16, 0x40, 0x29, 0x01, 0xF0, 0xF9}, 230, Nothing},
    // LDA $2007; BEQ back, over zeroed name tables
    {"reads of $2007 move on",
     {0xAD, 0x07, 0x20, 0xF0, 0xFB},
     230,
     [] { nes1::VramAddr = 0x2000; }},
    // STA $4011; LDX $10; BEQ back
    {"stores of the DMC level", {0x8D, 0x11, 0x40, 0xA6, 0x10, 0xF0, 0xF9}, 230, Nothing},
    // loop: INC $20; LDA $10; BEQ loop
    {"stores to work RAM", {0xE6, 0x20, 0xA5, 0x10, 0xF0, 0xFA}, 230, Nothing},
    // Delay loops: a count and a BNE back to it, charged up to the count's
    // end. INY; BNE back; JMP $8000
    {"a delay loop", {0xC8, 0xD0, 0xFD, 0x4C, 0x00, 0x80}, 230, Nothing},
    // LDX #$C0; DEX; BNE back; INC $20; JMP $8000
    {"a delay loop of DEX",
     {0xA2, 0xC0, 0xCA, 0xD0, 0xFD, 0xE6, 0x20, 0x4C, 0x00, 0x80},
     230,
     Nothing},
    // LDX #0; LDA #1; JMP to the BNE; DEX; BNE back; INC $20; JMP $8000: the
    // loop entered at its BNE with X at 0 runs 256 passes.
    {"a delay loop entered at its BNE",
     {0xA2, 0x00, 0xA9, 0x01, 0x4C, 0x08, 0x80, 0xCA, 0xD0, 0xFD, 0xE6, 0x20, 0x4C, 0x00, 0x80},
     230,
     Nothing},
    // LDY #7; DEY; BNE back; LDX #$FE; INX; BNE back; INC $20; JMP $8000
    {"short delay loops of DEY and INX",
     {0xA0, 0x07, 0x88, 0xD0, 0xFD, 0xA2, 0xFE, 0xE8, 0xD0, 0xFD, 0xE6, 0x20, 0x4C, 0x00, 0x80},
     230,
     Nothing},
    // A one-byte DMC sample at the fastest rate, started again whenever a
    // poll of $4015 (LDA #$10; AND $4015; BNE back) sees it end.
    {"waits for a short DMC sample",
     {0xA9, 0x0F, 0x8D, 0x10, 0x40, 0xA9, 0x00, 0x8D, 0x12, 0x40, 0x8D, 0x13,
      0x40, 0xA9, 0x10, 0x8D, 0x15, 0x40, 0xA9, 0x10, 0x2D, 0x15, 0x40, 0xD0,
      0xF9, 0xE6, 0x20, 0xA9, 0x10, 0x8D, 0x15, 0x40, 0x4C, 0x12, 0x80},
     200,
     Nothing},
    // 17 bytes at rate 14, polled twice a pass: LDA $4015; AND $4015;
    // AND #$10; BNE back; then JMP to itself.
    {"a wait for a long DMC sample",
     {0xA9, 0x0E, 0x8D, 0x10, 0x40, 0xA9, 0x00, 0x8D, 0x12, 0x40, 0xA9,
      0x01, 0x8D, 0x13, 0x40, 0xA9, 0x10, 0x8D, 0x15, 0x40, 0xAD, 0x15,
      0x40, 0x2D, 0x15, 0x40, 0x29, 0x10, 0xD0, 0xF6, 0x4C, 0x1E, 0x80},
     100,
     Nothing},
    // Pulse 1 length 2, one half-frame clock at once by the 5-step $4017
    // write, the other at cycle 14913: LDA #1; AND $4015; BNE back.
    {"a wait for a length counter",
     {0xA9, 0x01, 0x8D, 0x15, 0x40, 0xA9, 0x18, 0x8D, 0x03, 0x40, 0xA9, 0x80, 0x8D, 0x17,
      0x40, 0xA9, 0x01, 0x2D, 0x15, 0x40, 0xD0, 0xF9, 0xE6, 0x20, 0x4C, 0x18, 0x80},
     10,
     Nothing},
};

void NoSink(const c6502::TCpu6502&) {}

// The machine's record at the end of each line, hashed.
std::vector<size_t> Records;
void KeepRecord() {
    std::vector<uint8_t> record(nes1::MachineStateSize);
    nes1::SaveMachineState(std::span<uint8_t, nes1::MachineStateSize>(record));
    Records.push_back(std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(record.data()), record.size())));
}

class IdleLoop : public CpuTest {
  protected:
    // The machine's record at the end of each of the case's lines, run with
    // or without a trace sink.
    std::vector<size_t> RecordsOf(const LoopCase& c, bool traced) {
        Fresh();
        sound::ResetSound();
        nes1::Pad1State = nes1::Pad2State = 0;
        nes1::Pad1ReadIndex = nes1::Pad2ReadIndex = 0;
        nes1::PpuStatus = 0;
        nes1::Sprite0Line = 0;
        std::memset(nes1::PpuMem, 0, nes1::PpuMemSize);
        nes1::VramAddr = 0;
        nes1::VramReadSkip = 0;
        for (size_t i = 0; i < c.Program.size(); ++i)
            Poke(static_cast<uint16_t>(0x8000 + i), {c.Program[i]});
        c.Setup();
        nes1::CurrentLine = c.FirstLine;
        Records.clear();
        nes1::LineHook = KeepRecord;
        c6502::SetTraceSink(traced ? NoSink : nullptr);
        c6502::RunCpu(Cpu);
        c6502::SetTraceSink(nullptr);
        nes1::LineHook = nullptr;
        return Records;
    }

    void TearDown() override {
        nes1::LineHook = nullptr;
        sound::SoundEnabled = false;
        sound::ResetSound();
        CpuTest::TearDown();
    }
};

// The first line after whose end the two runs differ, or -1.
int32_t FirstDifference(const LoopCase& c, const std::vector<size_t>& a,
                        const std::vector<size_t>& b) {
    if (a.size() != b.size()) return 1000;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return c.FirstLine + static_cast<int32_t>(i);
    return -1;
}

TEST_F(IdleLoop, EveryLineEndsAsWhenRunInstructionByInstruction) {
    for (const bool sound : {false, true}) {
        sound::SoundEnabled = sound;
        for (const LoopCase& c : Cases) {
            SCOPED_TRACE(std::string(c.Name) + (sound ? ", sound made" : ", no sound"));
            EXPECT_EQ(FirstDifference(c, RecordsOf(c, true), RecordsOf(c, false)), -1);
        }
    }
}

} // namespace
