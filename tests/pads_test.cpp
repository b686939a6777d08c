// Key binding and the once-a-frame pad refresh over the headless back end.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "nes1/memory.h"
#include "nes1/pads.h"
#include "nes1/ppu.h"
#include "nes1/scanline.h"
#include "nes1/settings.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

using namespace nes1;
using platform::headless::SetDeviceStates;
using platform::headless::SetKeyDown;

// Key codes in the order Up, Down, Left, Right, A, B, Start, Select. Start comes before Select
// here, while the input states have Select (button 3) before Start (button 4).
constexpr int32_t DefaultPad1[PadKeyCount] = {38, 40, 37, 39, 78, 77, 13, 32};
constexpr int32_t DefaultPad2[PadKeyCount] = {69, 88, 83, 68, 71, 72, 84, 89};

// The headless back end, counting input updates and the keys asked about.
int Updates = 0;
std::set<int> KeysAsked;

// Runs the real binding and polling code over a copy of the headless back end with two entries
// replaced: UpdateInput only counts, and KeyDown notes the code before passing it on. A test
// changes Pad1Keys or Pad2Keys, calls BindPadKeys to carry the change into the DXInput tables,
// then polls and checks the pad bytes.
class Pads : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Backend counting = platform::HeadlessBackend();
        counting.UpdateInput = [] { ++Updates; };
        counting.KeyDown = [](int key) {
            KeysAsked.insert(key);
            return platform::HeadlessBackend().KeyDown(key);
        };
        platform::UseBackend(counting);
        Updates = 0;
        KeysAsked.clear();
        std::copy(std::begin(DefaultPad1), std::end(DefaultPad1), Pad1Keys);
        std::copy(std::begin(DefaultPad2), std::end(DefaultPad2), Pad2Keys);
        // Must follow the copies above, since polling works from the bound tables and not from
        // Pad1Keys and Pad2Keys.
        BindPadKeys();
    }

    // Held keys and device states belong to the headless back end, not to the fixture, so they
    // would otherwise still be down in the next test.
    void TearDown() override {
        platform::headless::ReleaseAllKeys();
        SetDeviceStates(1, 0);
        SetDeviceStates(2, 0);
        platform::UseBackend(platform::HeadlessBackend());
    }

    // The key is let go after the poll, so the pad bytes still show the press when the caller
    // checks them, and the next poll starts with the key up.
    static void Press(int key) {
        SetKeyDown(key, true);
        PollPads();
        SetKeyDown(key, false);
    }
};

// Every default key reaches its own pad's button and no other.
TEST_F(Pads, DefaultKeysPressTheirButtons) {
    const struct {
        int Key;
        uint8_t Pad1, Pad2;
    } cases[] = {
        {38, PadUp, 0}, {40, PadDown, 0}, {37, PadLeft, 0},  {39, PadRight, 0},
        {78, PadA, 0},  {77, PadB, 0},    {13, PadStart, 0}, {32, PadSelect, 0},
        {69, 0, PadUp}, {88, 0, PadDown}, {83, 0, PadLeft},  {68, 0, PadRight},
        {71, 0, PadA},  {72, 0, PadB},    {84, 0, PadStart}, {89, 0, PadSelect},
        {65, 0, 0},     {27, 0, 0},
    };
    for (const auto& c : cases) {
        Press(c.Key);
        EXPECT_EQ(Pad1State, c.Pad1) << c.Key;
        EXPECT_EQ(Pad2State, c.Pad2) << c.Key;
    }
}

TEST_F(Pads, KeyTableHoldsOneKeyPerStateStartOnButton4SelectOnButton3) {
    // State 20 lies beyond the eight states a pad uses, so its slots are empty afterwards only if
    // binding clears the whole table.
    DXInput1.Keys[20][1] = 99; // bindings made before are discarded
    DXInput1.JoystickEnabled = false;
    BindPadKeys();
    // The initialiser gives eight codes and the language zeroes the rest, so the loop also
    // requires every later state to have no key.
    const int expected[platform::InputStateCount] = {38, 40, 37, 39, 78, 77, 32, 13};
    for (int state = 0; state < platform::InputStateCount; ++state) {
        EXPECT_EQ(DXInput1.Keys[state][0], expected[state]) << state;
        EXPECT_EQ(DXInput1.Keys[state][1], 0) << state;
        EXPECT_EQ(DXInput1.Keys[state][2], 0) << state;
    }
    EXPECT_EQ(DXInput2.Keys[InputButton1 + 3][0], 84);
    EXPECT_EQ(DXInput2.Keys[InputButton1 + 2][0], 89);
    EXPECT_TRUE(DXInput1.JoystickEnabled);
    EXPECT_TRUE(DXInput2.JoystickEnabled);
}

TEST_F(Pads, AssignStateKeysFillsUpToThreeSlots) {
    const struct {
        std::vector<int32_t> Keys;
        int32_t Slots[KeySlotCount];
    } cases[] = {
        {{}, {0, 0, 0}},
        {{5}, {5, 0, 0}},
        {{5, 6, 7}, {5, 6, 7}},
        {{5, 6, 7, 8}, {5, 6, 7}},
    };
    for (const auto& c : cases) {
        TDXInput input = {};
        // All three slots start out filled, so the shorter lists show that unused slots are
        // cleared: {5} must give 5, 0, 0. A fourth key is dropped and must not spill into state
        // 10.
        input.Keys[9][0] = input.Keys[9][1] = input.Keys[9][2] = 1;
        AssignStateKeys(input, 9, c.Keys);
        for (int slot = 0; slot < KeySlotCount; ++slot)
            EXPECT_EQ(input.Keys[9][slot], c.Slots[slot]) << c.Keys.size() << " " << slot;
        EXPECT_EQ(input.Keys[10][0], 0);
    }
}

TEST_F(Pads, SameKeyOnBothPadsPressesBoth) {
    // 78 is already pad 1's A key; each pad has its own table, so neither binding displaces the
    // other.
    Pad2Keys[KeyA] = 78;
    BindPadKeys();
    Press(78);
    EXPECT_EQ(Pad1State, PadA);
    EXPECT_EQ(Pad2State, PadA);
}

// Code 0, and codes that name no key, bind nothing and are never asked about.
TEST_F(Pads, ZeroAndUnknownCodesBindNothing) {
    Pad1Keys[KeyA] = 0;
    Pad1Keys[KeyB] = -3;
    Pad1Keys[KeyStart] = 4000;
    BindPadKeys();
    // Forgets whatever was asked during binding, so that the check below covers the poll alone.
    // Empty slots hold 0, which the poll has to skip and not look up as a key.
    KeysAsked.clear();
    PollPads();
    EXPECT_EQ(KeysAsked.count(0), 0u);
    EXPECT_EQ(Pad1State, 0);
    Press(78);
    EXPECT_EQ(Pad1State, 0) << "N is no longer bound";
}

// Devices other than the keyboard give the states directly: directions are
// states 0-3, buttons 1-4 are A, B, Select and Start; buttons 5-32 are none.
TEST_F(Pads, DeviceStatesMergeWithKeys) {
    // State bits and pad bits are numbered differently: state 6 is button 3, which must arrive as
    // PadSelect, bit 2 of the pad byte. 0xFF sets states 0 to 7 and so holds all eight buttons.
    const struct {
        uint64_t States;
        uint8_t Pad;
    } cases[] = {
        {1 << InputUp, PadUp},
        {1 << InputDown, PadDown},
        {1 << InputLeft, PadLeft},
        {1 << InputRight, PadRight},
        {1 << (InputButton1 + 0), PadA},
        {1 << (InputButton1 + 1), PadB},
        {1 << (InputButton1 + 2), PadSelect},
        {1 << (InputButton1 + 3), PadStart},
        {0xFFFFFFFFull << (InputButton1 + 4), 0},
        {0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        SetDeviceStates(1, c.States);
        SetDeviceStates(2, 0);
        PollPads();
        EXPECT_EQ(Pad1State, c.Pad) << std::hex << c.States;
        EXPECT_EQ(Pad2State, 0);
        SetDeviceStates(1, 0);
        SetDeviceStates(2, c.States);
        // Pad 1 now has only a key and pad 2 only a device, both in one poll, which shows that the
        // two sources merge without crossing between pads.
        SetKeyDown(13, true);
        PollPads();
        SetKeyDown(13, false);
        EXPECT_EQ(Pad1State, PadStart);
        EXPECT_EQ(Pad2State, c.Pad) << std::hex << c.States;
    }
}

TEST_F(Pads, DisabledJoystickContributesNothing) {
    // The switch belongs to one pad: the same device state still reaches pad 2.
    DXInput1.JoystickEnabled = false;
    SetDeviceStates(1, 1 << InputUp);
    SetDeviceStates(2, 1 << InputUp);
    PollPads();
    EXPECT_EQ(Pad1State, 0);
    EXPECT_EQ(Pad2State, PadUp);
}

TEST_F(Pads, PollSamplesInputOnceAndLeavesReadIndexes) {
    Pad1ReadIndex = 3;
    Pad2ReadIndex = 6;
    PollPads();
    // One update serves both pads. The read indexes stay put because restarting them is the
    // strobe's work.
    EXPECT_EQ(Updates, 1);
    EXPECT_EQ(Pad1ReadIndex, 3);
    EXPECT_EQ(Pad2ReadIndex, 6);
}

// The pad bytes change at line 240 only: a press between two refreshes is
// never seen, and a held key is seen from the next line 240 on.
TEST_F(Pads, PadsAreRefreshedOncePerFrameAtLine240) {
    ClearPages();
    std::memset(PpuRegs, 0, sizeof PpuRegs);
    Running = 1;
    CurrentLine = 0;
    FrameSkipCount = 1;
    // Tests before it steps, so it does nothing if already on that line. The step that brings
    // CurrentLine to 240 has done the refresh by the time this returns.
    const auto runToLine = [](int line) {
        while (CurrentLine != line)
            DoScanline();
    };
    runToLine(100);
    SetKeyDown(78, true);
    runToLine(200);
    SetKeyDown(78, false);
    runToLine(239);
    EXPECT_EQ(Updates, 0);
    runToLine(240);
    EXPECT_EQ(Updates, 1);
    EXPECT_EQ(Pad1State, 0) << "pressed and released between two refreshes";

    SetKeyDown(78, true);
    // Passes the end of the frame and stops at the top of the next one, where the pad byte is
    // still that of the last refresh.
    runToLine(0);
    EXPECT_EQ(Pad1State, 0) << "held, not yet refreshed";
    runToLine(240);
    EXPECT_EQ(Updates, 2);
    EXPECT_EQ(Pad1State, PadA);
    // Starting just after a refresh, three frames of 244 lines bring three more, taking the count
    // from 2 to 5.
    for (int line = 0; line < 244 * 3; ++line)
        DoScanline();
    EXPECT_EQ(Updates, 5);
    Running = 0;
}

} // namespace
