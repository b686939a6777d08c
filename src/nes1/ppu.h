// The PPU's ports ($2000-$2007, $4014) and the register state behind them.
#pragma once

#include <cstdint>

namespace nes1 {

inline constexpr int PpuRegsSize = 8001; // CPU addresses $2000-$3F40

extern uint8_t PpuRegs[PpuRegsSize]; // PpuRegs[addr - 0x2000]
inline uint8_t& PpuCtrl = PpuRegs[0];
inline uint8_t& PpuMask = PpuRegs[1];
inline uint8_t& PpuStatus = PpuRegs[2];
inline uint8_t& OamAddr = PpuRegs[3];

extern uint16_t VramAddr;
extern uint8_t VramReadSkip;
extern uint8_t ScrollToggle;
extern uint8_t ScrollX;
extern uint8_t ScrollY;
extern uint8_t ScrollChanged;
extern uint8_t LatchedScrollX;
extern uint8_t LatchedScrollY;

extern int32_t MirrorMask; // set by the loader and the mappers

// $2002: the status, then vertical blank and sprite 0 hit cleared.
inline uint8_t ReadPpuStatus() {
    const uint8_t status = PpuStatus;
    PpuStatus &= 0x3F;
    return status;
}

uint8_t ReadPpuData();           // $2007
void WriteSpriteData(uint8_t v); // $2004
void WriteScroll(uint8_t v);     // $2005
void WriteVramAddr(uint8_t v);   // $2006
void WritePpuData(uint8_t v);    // $2007
void SpriteDma(uint8_t v);       // $4014

} // namespace nes1
