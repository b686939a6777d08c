// The two game pads: button bytes, the serial ports $4016/$4017, key binding.
#pragma once

#include <cstdint>

namespace nes1 {

// Bit order of a pad byte, the console's serial order.
enum : uint8_t {
    PadA = 0x01,
    PadB = 0x02,
    PadSelect = 0x04,
    PadStart = 0x08,
    PadUp = 0x10,
    PadDown = 0x20,
    PadLeft = 0x40,
    PadRight = 0x80,
};

extern uint8_t Pad1State;
extern uint8_t Pad2State;
extern uint8_t Pad1ReadIndex;
extern uint8_t Pad2ReadIndex;

uint8_t ReadPad1();          // $4016
uint8_t ReadPad2();          // $4017
void WriteStrobe(uint8_t v); // $4016

// Binds Pad1Keys and Pad2Keys to the two input components; once at start.
void BindPadKeys();

// Refreshes Pad1State and Pad2State from the input components; once a frame.
void PollPads();

} // namespace nes1
