// The headless back end.
#include "platform/headless.h"

#include <bitset>
#include <cstdio>

#include "platform/platform.h"

namespace platform::headless {

namespace {

// Replaces the display, input devices and dialogs with plain variables that both halves of the
// code share. The operations in the back end table read or change them, and the public functions
// of the headless namespace script or report the same ones. A caller sets keys, pad states and the
// dialog's answer first, lets the program run through the table, then reads back messages, counts
// and exit status. The counters have no reset, so compare them with a value taken earlier.
std::vector<Message> Shown;
bool Echo = true;
std::bitset<256> Keys;
uint64_t Devices[2] = {0, 0};
void (*Handler)() = nullptr;
uint64_t Flips = 0;
void (*FlipHook)() = nullptr;
Point Cursor = {0, 0};
std::string DialogPath;
int Dialogs = 0;
bool FullScreen = false;
int Toggles = 0;
std::string WindowTitle = "Vobix";
std::string SubjectShown, SubjectPath;
int ExitCode = -1;

void HeadlessFlip() {
    // Counted before the hook runs, so a hook that reads FlipCount during the first flip sees 1.
    ++Flips;
    if (FlipHook) FlipHook();
}

void HeadlessProcessMessages() {
    if (Handler) Handler();
}

void HeadlessUpdateInput() {}

bool HeadlessKeyDown(int virtualKey) {
    // The range test must come first: the bitset's index operator does no checking of its own.
    // Code 0 reads as up.
    return virtualKey > 0 && virtualKey < 256 && Keys[static_cast<size_t>(virtualKey)];
}

// Pads count from 1, so pad 2 reads Devices[1]; another number reads as no input.
uint64_t HeadlessDeviceStates(int pad) { return (pad == 1 || pad == 2) ? Devices[pad - 1] : 0; }

// The message as standard error shows it, after "vobix: ".
std::string EchoedText(const std::string& text, const std::string& caption) {
    if (!SubjectShown.empty()) {
        // Without a slash, find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
        // the name.
        const std::string name = SubjectPath.substr(SubjectPath.find_last_of('/') + 1);
        // The colon or blank after the name stops "a.nes" from matching "a.nes2". With subject "A"
        // at "/r/a.nes", "/r/a.nes: bad" becomes "A: bad", the separator being kept from the text.
        for (const std::string& named : {SubjectPath, name})
            if (text.starts_with(named + ":") || text.starts_with(named + " "))
                return SubjectShown + text.substr(named.size());
        if (!text.starts_with('/')) return SubjectShown + ": " + text;
    }
    // Also reached with a subject set, when the text starts with some other path.
    return caption.empty() || caption == "Vobix" ? text : caption + ": " + text;
}

void HeadlessShowMessage(const std::string& text, const std::string& caption) {
    if (Echo) std::fprintf(stderr, "vobix: %s\n", EchoedText(text, caption).c_str());
    // Stored unedited, even when echoing is off.
    Shown.push_back({text, caption});
}

// Headless runs are unthrottled: pauses take no time.
void HeadlessSleep(uint32_t) {}

Point HeadlessCursorPos() { return Cursor; }
bool HeadlessHasFocus() { return true; }
void HeadlessActivate() {}

bool HeadlessOpenImageDialog(std::string& path) {
    // Cancelled dialogs count too, and they leave the caller's path untouched.
    ++Dialogs;
    if (DialogPath.empty()) return false;
    path = DialogPath;
    return true;
}

void HeadlessGoFullScreen() { FullScreen = true; }
void HeadlessToggleFullScreen() {
    FullScreen = !FullScreen;
    ++Toggles;
}
void HeadlessSetTitle(const std::string& title) { WindowTitle = title; }
void HeadlessExit(int status) { ExitCode = status; }

} // namespace

const std::vector<Message>& Messages() { return Shown; }
void ClearMessages() { Shown.clear(); }
void SetEchoMessages(bool echo) { Echo = echo; }
void SetKeyDown(int virtualKey, bool down) {
    if (virtualKey > 0 && virtualKey < 256) Keys[static_cast<size_t>(virtualKey)] = down;
}
void ReleaseAllKeys() { Keys.reset(); }
void SetDeviceStates(int pad, uint64_t states) {
    if (pad == 1 || pad == 2) Devices[pad - 1] = states;
}
void SetMessageHandler(void (*handler)()) { Handler = handler; }
uint64_t FlipCount() { return Flips; }
void SetFlipHook(void (*hook)()) { FlipHook = hook; }
void SetCursorPos(int x, int y) { Cursor = {x, y}; }
void SetDialogResult(const std::string& path) { DialogPath = path; }
int DialogCount() { return Dialogs; }
bool IsFullScreen() { return FullScreen; }
int FullScreenToggles() { return Toggles; }
const std::string& Title() { return WindowTitle; }
void SetMessageSubject(const std::string& shown, const std::string& path) {
    SubjectShown = shown;
    SubjectPath = path;
}
int ExitStatus() { return ExitCode; }
void ClearExitStatus() { ExitCode = -1; }

} // namespace platform::headless

namespace platform {

const Backend& HeadlessBackend() {
    using namespace headless;
    // Entries are matched by position, so they must follow the member order of Backend. Flip and
    // ProcessMessages share a signature, and swapping them would still compile.
    static const Backend backend = {HeadlessFlip,
                                    HeadlessProcessMessages,
                                    HeadlessUpdateInput,
                                    HeadlessKeyDown,
                                    HeadlessDeviceStates,
                                    HeadlessShowMessage,
                                    HeadlessSleep,
                                    HeadlessCursorPos,
                                    HeadlessHasFocus,
                                    HeadlessActivate,
                                    HeadlessOpenImageDialog,
                                    HeadlessGoFullScreen,
                                    HeadlessToggleFullScreen,
                                    HeadlessSetTitle,
                                    HeadlessExit};
    return backend;
}

} // namespace platform
