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

// Advances one line and returns a line code (c6502::LineGoOn .. LineStop).
uint8_t DoScanline();

} // namespace nes1
