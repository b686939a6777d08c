// The headless back end: an in-memory surface, scripted input, no display.
// Message boxes go to standard error and are kept for inspection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::headless {

struct Message {
    std::string Text;
    std::string Caption;
};

// Message boxes shown since the last ClearMessages.
const std::vector<Message>& Messages();
void ClearMessages();
// Whether message boxes are also printed to standard error (default true).
void SetEchoMessages(bool echo);

// Scripted input: the keys held down, and the device states of pad 1 or 2.
void SetKeyDown(int virtualKey, bool down);
void ReleaseAllKeys();
void SetDeviceStates(int pad, uint64_t states);

// Called by ProcessMessages in place of a window's event handling.
void SetMessageHandler(void (*handler)());

// Number of flips since start.
uint64_t FlipCount();
// Called at every flip (none by default), for tests that look at each
// presented frame.
void SetFlipHook(void (*hook)());

// The pointer position CursorPos reports (default (0, 0)).
void SetCursorPos(int x, int y);

// What the open-file dialog answers: the path chosen, or cancel when
// `path` is empty (the default).
void SetDialogResult(const std::string& path);
int DialogCount(); // dialogs opened since start

// Full screen after GoFullScreen; ToggleFullScreen switches it and counts.
bool IsFullScreen();
int FullScreenToggles();
const std::string& Title(); // the window title last set ("Vobix" at start)

// While `shown` is not empty, messages are about that file (the image as
// the user named it, at `path`): they are printed as "vobix: SHOWN: TEXT",
// a text that starts with `path` or with its file name naming it SHOWN
// instead. A text that starts with another path names its own file and is
// printed as before.
void SetMessageSubject(const std::string& shown, const std::string& path);

// Exit does not end the process here: it records the status (-1: no exit yet).
int ExitStatus();
void ClearExitStatus();

} // namespace platform::headless
