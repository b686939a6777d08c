// The names cover the keys of the desktop key table; letters, digits and
// the punctuation keys are "Key" and the character, as on the Options
// screen's default lines ("Key N").
#include "nes1/key_names.h"

namespace nes1 {

namespace {

struct NamedKey {
    int32_t VirtualKey;
    const char* Name;
};

constexpr NamedKey NamedKeys[] = {
    {0x08, "Backspace"},   {0x09, "Tab"},       {0x0D, "Enter"},        {0x10, "Shift"},
    {0x11, "Ctrl"},        {0x12, "Alt"},       {0x13, "Pause"},        {0x14, "Caps Lock"},
    {0x1B, "Esc"},         {0x20, "Space"},     {0x21, "Page Up"},      {0x22, "Page Down"},
    {0x23, "End"},         {0x24, "Home"},      {0x25, "Left"},         {0x26, "Up"},
    {0x27, "Right"},       {0x28, "Down"},      {0x2C, "Print Screen"}, {0x2D, "Insert"},
    {0x2E, "Delete"},      {0x5B, "Left Win"},  {0x5C, "Right Win"},    {0x5D, "Menu"},
    {0x6A, "Num *"},       {0x6B, "Num +"},     {0x6D, "Num -"},        {0x6E, "Num ."},
    {0x6F, "Num /"},       {0x90, "Num Lock"},  {0x91, "Scroll Lock"},  {0xA0, "Left Shift"},
    {0xA1, "Right Shift"}, {0xA2, "Left Ctrl"}, {0xA3, "Right Ctrl"},   {0xA4, "Left Alt"},
    {0xA5, "Right Alt"},   {0xBA, "Key ;"},     {0xBB, "Key ="},        {0xBC, "Key ,"},
    {0xBD, "Key -"},       {0xBE, "Key ."},     {0xBF, "Key /"},        {0xC0, "Key `"},
    {0xDB, "Key ["},       {0xDC, "Key \\"},    {0xDD, "Key ]"},        {0xDE, "Key '"},
    {0xE2, "Key <>"},
};

// PREFIX then the number ("Num 4", "F5", "Key 123").
std::string Numbered(const char* prefix, int32_t number) {
    std::string name = prefix;
    name += std::to_string(number);
    return name;
}

// The name of a key of the keyboard; empty for a code that names none.
std::string NameOfKey(int32_t virtualKey) {
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return std::string("Key ") + static_cast<char>(virtualKey);
    if (virtualKey >= 0x60 && virtualKey <= 0x69) return Numbered("Num ", virtualKey - 0x60);
    if (virtualKey >= 0x70 && virtualKey <= 0x87) return Numbered("F", virtualKey - 0x6F);
    for (const NamedKey& key : NamedKeys)
        if (key.VirtualKey == virtualKey) return key.Name;
    return {};
}

} // namespace

std::string KeyName(int32_t virtualKey) {
    if (virtualKey == 0) return "None";
    const std::string name = NameOfKey(virtualKey);
    return name.empty() ? Numbered("Key ", virtualKey) : name;
}

bool NamesAKey(int32_t virtualKey) { return !NameOfKey(virtualKey).empty(); }

} // namespace nes1
