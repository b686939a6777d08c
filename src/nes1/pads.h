// The two game pads: button bytes, the serial ports $4016/$4017, key binding.
#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.h"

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

// An input component: 36 input states (up, down, left, right, buttons
// 1-32), each active while a key bound to it is down or, with the joystick
// enabled, while the device's matching state is active.
inline constexpr int KeySlotCount = 3;
enum : int { InputUp, InputDown, InputLeft, InputRight, InputButton1 };

struct TDXInput {
    int32_t Keys[platform::InputStateCount][KeySlotCount]; // 0: no key
    bool JoystickEnabled;
    uint64_t States; // bit n: state n, as of the last update
};

extern TDXInput DXInput1; // pad 1
extern TDXInput DXInput2; // pad 2

// Clears the state's three key slots, then fills them from `keys` in order,
// stopping after three.
void AssignStateKeys(TDXInput& input, int state, std::span<const int32_t> keys);

// Binds Pad1Keys to DXInput1 and Pad2Keys to DXInput2, one key per state
// (start to button 4, select to button 3), and enables both joysticks.
void BindPadKeys();

// Whether `key` is one of Pad1Keys or Pad2Keys: a front end's own key
// (fast forward, slots, rewind, ...) gives way to a game's binding.
bool BoundToPad(int key);

// Samples the input devices once, recomputes both components' states and
// rebuilds Pad1State and Pad2State from them; once a frame, at line 240.
void PollPads();

} // namespace nes1
