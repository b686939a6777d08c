// Keyboard state through the key table; joystick 0 through SDL's
// game-controller mapping when SDL knows the device (A, B, Back as Select,
// Start, d-pad, left stick), otherwise its raw buttons 1-4, first hat and
// first two axes. A stick direction counts past half the axis range.
#include "platform/sdl_input.h"

#include <SDL.h>

#include <array>

#include "platform/platform.h"
#include "platform/sdl_keymap.h"

namespace platform::sdl {

namespace {

// Input state bits: directions, then buttons 1-4 (A, B, Select, Start).
enum : uint64_t {
    StateUp = 1u << 0,
    StateDown = 1u << 1,
    StateLeft = 1u << 2,
    StateRight = 1u << 3,
    StateButton1 = 1u << 4,
    StateButton2 = 1u << 5,
    StateButton3 = 1u << 6,
    StateButton4 = 1u << 7,
};

constexpr int HalfRange = 16384;

std::array<uint8_t, SDL_NUM_SCANCODES> Keys{};
uint64_t Devices = 0;
SDL_GameController* Controller = nullptr;
SDL_Joystick* Joystick = nullptr;

// Opens joystick 0 when one is attached and none is open; lets go of a
// device that was unplugged.
void OpenJoystick() {
    if (Controller && !SDL_GameControllerGetAttached(Controller)) {
        SDL_GameControllerClose(Controller);
        Controller = nullptr;
    }
    if (Joystick && !SDL_JoystickGetAttached(Joystick)) {
        SDL_JoystickClose(Joystick);
        Joystick = nullptr;
    }
    if (Controller || Joystick || SDL_NumJoysticks() < 1) return;
    if (SDL_IsGameController(0))
        Controller = SDL_GameControllerOpen(0);
    else
        Joystick = SDL_JoystickOpen(0);
}

uint64_t AxisStates(int x, int y) {
    uint64_t states = 0;
    if (y < -HalfRange) states |= StateUp;
    if (y > HalfRange) states |= StateDown;
    if (x < -HalfRange) states |= StateLeft;
    if (x > HalfRange) states |= StateRight;
    return states;
}

uint64_t ControllerStates(SDL_GameController* c) {
    uint64_t states = AxisStates(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                                 SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    const struct {
        SDL_GameControllerButton Button;
        uint64_t State;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, StateUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, StateDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, StateLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, StateRight},
        {SDL_CONTROLLER_BUTTON_A, StateButton1},
        {SDL_CONTROLLER_BUTTON_B, StateButton2},
        {SDL_CONTROLLER_BUTTON_BACK, StateButton3},
        {SDL_CONTROLLER_BUTTON_START, StateButton4},
    };
    for (const auto& b : buttons)
        if (SDL_GameControllerGetButton(c, b.Button)) states |= b.State;
    return states;
}

uint64_t JoystickStates(SDL_Joystick* j) {
    uint64_t states = 0;
    if (SDL_JoystickNumAxes(j) >= 2)
        states |= AxisStates(SDL_JoystickGetAxis(j, 0), SDL_JoystickGetAxis(j, 1));
    if (SDL_JoystickNumHats(j) >= 1) {
        const uint8_t hat = SDL_JoystickGetHat(j, 0);
        if (hat & SDL_HAT_UP) states |= StateUp;
        if (hat & SDL_HAT_DOWN) states |= StateDown;
        if (hat & SDL_HAT_LEFT) states |= StateLeft;
        if (hat & SDL_HAT_RIGHT) states |= StateRight;
    }
    const int count = SDL_JoystickNumButtons(j);
    for (int i = 0; i < 4 && i < count; ++i)
        if (SDL_JoystickGetButton(j, i)) states |= StateButton1 << i;
    return states;
}

} // namespace

void SampleInput(bool focused) {
    SDL_PumpEvents();
    OpenJoystick();
    if (!focused) {
        Keys.fill(0);
        Devices = 0;
        return;
    }
    int count = 0;
    const uint8_t* state = SDL_GetKeyboardState(&count);
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i)
        Keys[i] = i < count ? state[i] : 0;
    Devices = Controller ? ControllerStates(Controller) : Joystick ? JoystickStates(Joystick) : 0;
}

bool SampledKeyDown(int virtualKey) {
    int scancodes[MaxScancodesPerKey];
    const int count = ScancodesOf(virtualKey, scancodes);
    for (int i = 0; i < count; ++i)
        if (Keys[scancodes[i]]) return true;
    return false;
}

uint64_t SampledDeviceStates(int) { return Devices; }

} // namespace platform::sdl
