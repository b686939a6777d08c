// The web back end's sound output: 48 kHz mono through an AudioWorklet
// (src/web/audio_worklet.js) that plays from a ring buffer the page shares
// with it. As on the desktop the emulation's pace stays the clock: each
// frame's samples are stretched or shrunk by at most 0.5 % so that the ring
// stays between a low and a high mark (dynamic rate control, audio_rate.h). A ring found
// empty is first given silence up to the middle of the marks; a ring past
// its limit drops the frame. Without a started audio context (the page's
// first click starts it) nothing is queued.
#pragma once

#include <cstdint>

namespace platform::web {

inline constexpr int AudioRate = 48000;
// The ring's marks in samples waiting when a frame comes: 30 ms to 70 ms.
// The display's frames come 16.7 ms apart and may bring two of the game's,
// so the ring holds more than the desktop's queue.
inline constexpr int AudioLowMark = 1440;
inline constexpr int AudioHighMark = 3360;
inline constexpr int AudioLimit = 4800;

// Queues one frame's samples (the sound unit's sink).
void QueueAudio(const int16_t* samples, int count);

// Silence: nothing is queued and the worklet plays silence, counting no
// underrun, until SetAudioSilent(false).
void SetAudioSilent(bool silent);

} // namespace platform::web
