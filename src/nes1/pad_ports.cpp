// The pads' serial ports: $4016/$4017 return one button bit per read; a
// falling edge of bit 0 written to $4016 restarts both pads at button A.
#include "nes1/memory.h"
#include "nes1/pads.h"

namespace nes1 {

uint8_t Pad1State = 0;
uint8_t Pad2State = 0;
uint8_t Pad1ReadIndex = 0;
uint8_t Pad2ReadIndex = 0;

uint8_t ReadPad1() {
    const uint8_t bit = (Pad1State >> Pad1ReadIndex) & 1;
    Pad1ReadIndex = (Pad1ReadIndex + 1) & 7;
    return bit;
}

uint8_t ReadPad2() {
    const uint8_t bit = (Pad2State >> Pad2ReadIndex) & 1;
    Pad2ReadIndex = (Pad2ReadIndex + 1) & 7;
    return bit;
}

void WriteStrobe(uint8_t v) {
    uint8_t& strobe = IoRegs[0x16];
    if ((strobe & 1) && !(v & 1)) {
        Pad1ReadIndex = 0;
        Pad2ReadIndex = 0;
    }
    strobe = v;
}

} // namespace nes1
