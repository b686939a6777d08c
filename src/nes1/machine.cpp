// The machine reset. Memory, IoRegs, scroll, page tables and mirroring are
// left alone: clearing those is power-off's job.
#include "c6502/cpu.h"
#include "nes1/memory.h"
#include "nes1/pads.h"
#include "nes1/ppu.h"
#include "nes1/scanline.h"

namespace nes1 {

void ResetMachine() {
    FrameSkip = 2;
    FrameSkipCount = 0;
    Pad1State = 0;
    Pad2State = 0;
    Pad1ReadIndex = 0;
    Pad2ReadIndex = 0;
    PpuCtrl = 0;
    PpuMask = 0;
    PpuStatus = 0;
    OamAddr = 0;
    VramAddr = 0;
    VramReadSkip = 1;
    ScrollToggle = 0;
    CurrentLine = 0;
    LineSplits = 0;
    LineResult = 0;
    c6502::ResetCpu(c6502::Cpu);
}

} // namespace nes1
