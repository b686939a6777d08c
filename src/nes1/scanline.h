// The scanline and frame driver: the machine's clock outside the CPU.
#pragma once

#include <cstdint>

namespace nes1 {

extern int32_t CurrentLine;
extern int32_t FirstPendingLine;
extern int32_t Sprite0Line;
extern int32_t FrameSkip;
extern int32_t FrameSkipCount;
extern int32_t DefaultLineResult;

// The board's line hook, called once per line right after CurrentLine has
// advanced; null for boards without a line counter.
extern void (*LineHook)();

// Set from the frame's first scroll latch until line 238 of a drawn frame:
// while set, a change of the state the renderers read shows from the next
// line on.
extern uint8_t LineSplits;

// The code of line 240 (LineGoOn, LineIrq or LineNmi), kept while the
// messages are processed there and returned after them unless the run
// stops: a state saved there holds it, a state loaded there brings its own,
// and after a stop it is the interrupt the stop took the place of.
extern uint8_t LineResult;

// Advances one line and returns a line code (c6502::LineGoOn .. LineStop).
uint8_t DoScanline();

// Draws the pending lines up to the current one with the state in force;
// called right before a pattern page or a PpuCtrl/PpuMask bit the renderers
// read changes while LineSplits is set.
void DrawPendingLines();

// Called before such a change: draws first when the frame is being split.
inline void BeforeRenderStateChange() {
    if (LineSplits) DrawPendingLines();
}

} // namespace nes1
