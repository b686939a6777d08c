// The desktop program's ending signals: SIGINT, SIGTERM and SIGHUP (the
// terminal that started the program closed). The handler notes the signal;
// the main thread handles it at its next message processing. A signal
// ignored from the start (nohup, a background job) stays ignored.
//
// A message box blocks the main thread while it is up, so an ending signal
// must not wait for it: a watcher thread closes an open box at once (SDL
// shows a box from a child process of its own, which the watcher ends), and
// no box opens while an end is pending. The end itself stays on the main
// thread.
#pragma once

namespace platform::sdl {

// Installs the handler and starts the watcher.
void HandleEndSignals();

// Takes the ending signal that has come (0 if none): the caller ends.
int TakeEndSignal();

// Brackets a message box: false, with no box to be shown, while an end is
// pending. A box opened must be closed with CloseMessageBox.
bool OpenMessageBox();
void CloseMessageBox();

} // namespace platform::sdl
