// Key binding and the once-a-frame refresh of the pad bytes.
#include <algorithm>
#include <iterator>

#include "nes1/pads.h"
#include "nes1/settings.h"

namespace nes1 {

TDXInput DXInput1;
TDXInput DXInput2;

namespace {

// The input state each settings key is bound to, by index in Pad1Keys.
constexpr int BoundState[PadKeyCount] = {
    InputUp,      InputDown,        InputLeft,        InputRight,
    InputButton1, InputButton1 + 1, InputButton1 + 3, InputButton1 + 2,
};

void Bind(TDXInput& input, const int32_t (&keys)[PadKeyCount]) {
    input = {};
    for (int key = 0; key < PadKeyCount; ++key)
        AssignStateKeys(input, BoundState[key], std::span(&keys[key], 1));
    input.JoystickEnabled = true;
}

void Update(TDXInput& input, int pad) {
    uint64_t states = input.JoystickEnabled ? platform::DeviceStates(pad) : 0;
    for (int state = 0; state < platform::InputStateCount; ++state)
        for (int32_t key : input.Keys[state])
            if (key != 0 && platform::KeyDown(key)) states |= uint64_t{1} << state;
    input.States = states;
}

// States 0-3 are the directions (pad bits 4-7), states 4-7 buttons 1-4
// (pad bits 0-3: A, B, Select, Start).
uint8_t PadByte(uint64_t states) {
    return static_cast<uint8_t>(((states >> 4) & 0x0F) | ((states & 0x0F) << 4));
}

} // namespace

void AssignStateKeys(TDXInput& input, int state, std::span<const int32_t> keys) {
    int32_t(&slots)[KeySlotCount] = input.Keys[state];
    std::fill(std::begin(slots), std::end(slots), 0);
    std::copy_n(keys.begin(), std::min<size_t>(keys.size(), KeySlotCount), slots);
}

bool BoundToPad(int key) {
    return std::find(std::begin(Pad1Keys), std::end(Pad1Keys), key) != std::end(Pad1Keys) ||
           std::find(std::begin(Pad2Keys), std::end(Pad2Keys), key) != std::end(Pad2Keys);
}

void BindPadKeys() {
    Bind(DXInput1, Pad1Keys);
    Bind(DXInput2, Pad2Keys);
}

void PollPads() {
    platform::UpdateInput();
    Update(DXInput1, 1);
    Update(DXInput2, 2);
    Pad1State = PadByte(DXInput1.States);
    Pad2State = PadByte(DXInput2.States);
}

} // namespace nes1
