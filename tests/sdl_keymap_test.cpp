// The desktop key table: Windows virtual-key codes against SDL scancodes,
// both ways.
#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include <algorithm>
#include <vector>

#include "platform/sdl_keymap.h"

namespace {

using platform::sdl::MaxScancodesPerKey;
using platform::sdl::ScancodesOf;
using platform::sdl::VirtualKeyOf;

// Turns the table's buffer and count into a vector that can be compared whole. Key 13 gives a
// count of 2, Return and then keypad Enter; a code that names no key gives a count of 0 and an
// empty vector.
std::vector<int> Scancodes(int virtualKey) {
    int codes[MaxScancodesPerKey];
    const int count = ScancodesOf(virtualKey, codes);
    return {codes, codes + count};
}

// The scancodes are compared as a vector, so their order and number are part of what a row
// expects.
struct KeyCase {
    int VirtualKey;
    std::vector<int> Scancodes; // first one reports VirtualKey on key down
};

// Shift, Ctrl and Alt have a generic code that names both sides, and some sided codes are listed
// too: 16 names left and right Shift, 160 only the left and 161 only the right. A scancode can
// thus stand in two rows.
const KeyCase KeyCases[] = {
    {8, {SDL_SCANCODE_BACKSPACE}},
    {9, {SDL_SCANCODE_TAB}},
    {13, {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}},
    {16, {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT}},
    {17, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL}},
    {18, {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT}},
    {27, {SDL_SCANCODE_ESCAPE}},
    {32, {SDL_SCANCODE_SPACE}},
    {33, {SDL_SCANCODE_PAGEUP}},
    {34, {SDL_SCANCODE_PAGEDOWN}},
    {35, {SDL_SCANCODE_END}},
    {36, {SDL_SCANCODE_HOME}},
    {37, {SDL_SCANCODE_LEFT}},
    {38, {SDL_SCANCODE_UP}},
    {39, {SDL_SCANCODE_RIGHT}},
    {40, {SDL_SCANCODE_DOWN}},
    {45, {SDL_SCANCODE_INSERT}},
    {46, {SDL_SCANCODE_DELETE}},
    {48, {SDL_SCANCODE_0}},
    {49, {SDL_SCANCODE_1}},
    {57, {SDL_SCANCODE_9}},
    {65, {SDL_SCANCODE_A}},
    {78, {SDL_SCANCODE_N}},
    {90, {SDL_SCANCODE_Z}},
    {96, {SDL_SCANCODE_KP_0}},
    {105, {SDL_SCANCODE_KP_9}},
    {107, {SDL_SCANCODE_KP_PLUS}},
    {109, {SDL_SCANCODE_KP_MINUS}},
    {112, {SDL_SCANCODE_F1}},
    {117, {SDL_SCANCODE_F6}},
    {118, {SDL_SCANCODE_F7}},
    {123, {SDL_SCANCODE_F12}},
    {160, {SDL_SCANCODE_LSHIFT}},
    {161, {SDL_SCANCODE_RSHIFT}},
    {165, {SDL_SCANCODE_RALT}},
    {186, {SDL_SCANCODE_SEMICOLON}},
    {187, {SDL_SCANCODE_EQUALS}},
    {191, {SDL_SCANCODE_SLASH}},
    {192, {SDL_SCANCODE_GRAVE}},
    {219, {SDL_SCANCODE_LEFTBRACKET}},
    {222, {SDL_SCANCODE_APOSTROPHE}},
    {226, {SDL_SCANCODE_NONUSBACKSLASH}},
};

TEST(SdlKeymap, VirtualKeysNameTheirScancodes) {
    for (const KeyCase& c : KeyCases)
        EXPECT_EQ(Scancodes(c.VirtualKey), c.Scancodes) << "virtual key " << c.VirtualKey;
}

// The way back: each scancode of a row must give the row's code, so Return and keypad Enter both
// report 13.
TEST(SdlKeymap, ScancodesReportTheGenericCode) {
    for (const KeyCase& c : KeyCases) {
        if (c.VirtualKey >= 160) continue; // the sided codes are never reported
        for (int scancode : c.Scancodes)
            EXPECT_EQ(VirtualKeyOf(scancode), c.VirtualKey) << "scancode " << scancode;
    }
}

TEST(SdlKeymap, LettersDigitsAndFunctionKeysInSequence) {
    for (int i = 0; i < 26; ++i) {
        // Virtual-key codes of letters and digits equal their ASCII characters, so 'A' + i serves
        // as the code, 65 to 90.
        EXPECT_EQ(Scancodes('A' + i), std::vector<int>{SDL_SCANCODE_A + i});
        EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_A + i), 'A' + i);
    }
    // SDL places 0 after 9, so the run of digits starts at 1: i = 1 gives SDL_SCANCODE_1 and 49.
    // The 0 key is covered by its row in the table.
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_1 + i - 1), '0' + i);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_F1 + i), 112 + i);
    // A second loop is needed because SDL's scancodes for F13 to F24 do not follow F12, while the
    // virtual-key codes run straight on from 123 to 124.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(VirtualKeyOf(SDL_SCANCODE_F13 + i), 124 + i);
}

// Every key of a 105-key PC keyboard has a code, and the code names it.
TEST(SdlKeymap, EveryPcKeyRoundTrips) {
    std::vector<int> keys;
    // SDL numbers these scancodes without a gap, from the letters through to the keypad's period;
    // the modifiers and the few keys beyond are added by name below.
    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_KP_PERIOD; ++s)
        keys.push_back(s);
    for (int s : {SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_LCTRL,
                  SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RCTRL,
                  SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RALT, SDL_SCANCODE_RGUI})
        keys.push_back(s);
    for (int scancode : keys) {
        if (scancode == SDL_SCANCODE_NONUSHASH) continue; // reported as backslash on PC keyboards
        const int key = VirtualKeyOf(scancode);
        // Stops at the first key without a code, since looking up the scancodes of 0 would say
        // nothing more.
        ASSERT_NE(key, 0) << "scancode " << scancode << " has no virtual key";
        const std::vector<int> named = Scancodes(key);
        // Membership is enough here because a code may name several scancodes: right Ctrl reports
        // 17, which names left Ctrl first and right Ctrl second.
        EXPECT_NE(std::find(named.begin(), named.end(), scancode), named.end())
            << "scancode " << scancode;
    }
}

// The list mixes unassigned codes inside the byte range, such as 7 and 108, with values outside
// it, -1, 256 and 100000, which must give an empty result too.
TEST(SdlKeymap, CodesThatNameNoKey) {
    for (int key : {-1, 0, 1, 7, 10, 108, 255, 256, 100000})
        EXPECT_TRUE(Scancodes(key).empty()) << "virtual key " << key;
    // SDL_NUM_SCANCODES is one past the last valid scancode, so it checks the upper bound of the
    // lookup; the mute key is a real key that has no code in this table.
    for (int scancode :
         {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_AUDIOMUTE, SDL_NUM_SCANCODES})
        EXPECT_EQ(VirtualKeyOf(scancode), 0) << "scancode " << scancode;
}

} // namespace
