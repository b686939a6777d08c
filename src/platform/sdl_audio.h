// The desktop back end's sound output: 48 kHz mono 16-bit through an SDL
// audio queue. The emulation's pace stays the clock: each frame's samples
// are stretched or shrunk by at most 0.5 % so that the queue stays between
// a low and a high mark (dynamic rate control), which keeps a long run from
// running dry or building up delay. Where the output stops (silence, a
// queue run dry) it ramps from the level it held to 0 over AudioRamp
// samples, and where it starts again the samples ramp in from 0 over as
// many, so that neither clicks. Its interface carries no SDL types.
#pragma once

#include <cstdint>

namespace platform::sdl {

inline constexpr int AudioRate = 48000;
// The queue's marks, in samples waiting when a frame comes: 10 ms to 30 ms,
// aimed at 20 ms. A write waits at most a frame (16.7 ms) for its frame's
// samples, then the queue and the device's own 256-sample buffer (5.3 ms):
// at most 60 ms from a write to the speaker, with the limit.
inline constexpr int AudioLowMark = 480;
inline constexpr int AudioHighMark = 1440;
inline constexpr int AudioLimit = 1728; // beyond 36 ms the queue is cut back
inline constexpr int AudioDeviceBuffer = 256;
// The ramps at a stop and a start: 3 ms, linear.
inline constexpr int AudioRamp = 144;

// Opens the default audio device, silent (see SetAudioSilent). No device
// (none present, or it fails to open) is no error: sound stays off, and the
// first failure is reported once on standard error. True while a device is
// open.
bool OpenAudio();
void CloseAudio();
bool AudioOpen();

// Queues one frame's samples as PlanAudioFrame says. Nothing happens while
// no device is open or while it is silent.
void QueueAudio(const int16_t* samples, int count);

// Silence: the queue is emptied and the output ramps down from what it
// plays now, until SetAudioSilent(false); nothing is queued meanwhile, and
// the next frame queued ramps in. Every break in the sound's flow goes
// through it. Called again once the ramp has played, it pauses the device.
void SetAudioSilent(bool silent);

// Samples queued and not yet played.
int QueuedAudioSamples();

// The number of samples a frame of `count` becomes with `queued` samples
// waiting: the rate control (audio_rate.h) with the queue's marks.
int AudioFrameCount(int count, int queued, double& carry);

// What is queued for a frame of `count` samples with `queued` samples
// waiting. A queue found empty (the start, the end of a silence, a stall
// that ran it dry) first gets `Silence` zero samples, up to the middle of
// the marks, so that the frames after it have room to come late. A queue
// past AudioLimit (frames that came faster than they play, catching up
// after a stall) gets nothing: the frame is dropped (`Samples` 0).
// Otherwise `Samples` is AudioFrameCount's count.
struct AudioPlan {
    int Silence;
    int Samples;
};
AudioPlan PlanAudioFrame(int count, int queued, double& carry);

} // namespace platform::sdl
