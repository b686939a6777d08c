// The sound output's queue: a ring of samples filled from the emulation's
// thread and played by SDL's audio thread through its callback, the two
// kept apart by the device's lock. Frames are resampled by linear
// interpolation to the count AudioFrameCount gives. The callback makes the
// ramps: when the ring has no sample to give (emptied for a silence, or run
// dry) it carries the level it held down to 0, and the first samples after
// such a stop are faded in; both ramps add up where they overlap.
#include "platform/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/audio_rate.h"

namespace platform::sdl {

namespace {

SDL_AudioDeviceID Device = 0;
bool Reported = false;
bool Silent = false;
bool Paused = false;
double Carry = 0;
int16_t Last = 0; // the previous frame's last sample, where interpolation starts
// Big enough for a frame of 800 samples stretched by 0.5 %.
int16_t Resampled[1024];
constexpr int AudioMiddle = (AudioLowMark + AudioHighMark) / 2;

// The queue, under the device's lock: `Gap` samples of silence, then
// `Count` samples of the ring from `Head` on. Big enough for the limit, a
// silence and a frame.
constexpr int RingSize = 4096;
struct Queue {
    int16_t Ring[RingSize];
    int Head = 0;
    int Count = 0;
    int Gap = 0;
};
Queue Waiting;

// What the callback has played, under the device's lock.
struct Output {
    double Level = 0;     // the last sample played
    double Held = 0;      // the level being ramped down
    int RampDown = 0;     // samples of that ramp still to play
    int RampUp = 0;       // samples played since the samples started, up to AudioRamp
    bool Playing = false; // the last sample came from the ring
};
Output Played;

void Play(void*, Uint8* stream, int bytes) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const int count = bytes / int(sizeof(int16_t));
    for (int k = 0; k < count; ++k) {
        const bool fromRing = Waiting.Gap == 0 && Waiting.Count > 0;
        if (Played.Playing && !fromRing) {
            Played.Held = Played.Level;
            Played.RampDown = AudioRamp;
            Played.RampUp = 0;
        }
        Played.Playing = fromRing;
        double level = 0;
        if (Played.RampDown > 0) level = Played.Held * --Played.RampDown / AudioRamp;
        if (fromRing) {
            const int16_t sample = Waiting.Ring[Waiting.Head];
            Waiting.Head = (Waiting.Head + 1) % RingSize;
            --Waiting.Count;
            if (Played.RampUp < AudioRamp) ++Played.RampUp;
            level += double(sample) * Played.RampUp / AudioRamp;
        } else if (Waiting.Gap > 0) {
            --Waiting.Gap;
        }
        Played.Level = std::clamp(level, -32768.0, 32767.0);
        out[k] = static_cast<int16_t>(std::lround(Played.Level));
    }
}

void ReportOnce(const char* what) {
    if (Reported) return;
    Reported = true;
    std::fprintf(stderr, "vobix: no sound: %s\n", what);
}

} // namespace

int AudioFrameCount(int count, int queued, double& carry) {
    return RateControlledCount(count, queued, AudioLowMark, AudioHighMark, carry);
}

AudioPlan PlanAudioFrame(int count, int queued, double& carry) {
    if (queued > AudioLimit) return {0, 0};
    const int silence = queued == 0 ? AudioMiddle : 0;
    return {silence, AudioFrameCount(count, queued + silence, carry)};
}

bool OpenAudio() {
    if (Device) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ReportOnce(SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = AudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = AudioDeviceBuffer;
    want.callback = Play;
    SDL_AudioSpec have{};
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!Device) {
        ReportOnce(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Carry = 0;
    Last = 0;
    Waiting = {};
    Played = {};
    Silent = true; // opened paused
    Paused = true;
    return true;
}

void CloseAudio() {
    if (!Device) return;
    SDL_CloseAudioDevice(Device);
    Device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOpen() { return Device != 0; }

int QueuedAudioSamples() {
    if (!Device) return 0;
    SDL_LockAudioDevice(Device);
    const int queued = Waiting.Gap + Waiting.Count;
    SDL_UnlockAudioDevice(Device);
    return queued;
}

void QueueAudio(const int16_t* samples, int count) {
    if (!Device || Silent || count <= 0) return;
    const AudioPlan plan = PlanAudioFrame(count, QueuedAudioSamples(), Carry);
    if (plan.Samples == 0) return;
    if (plan.Silence) Last = 0;
    const int n = std::min(plan.Samples, int(std::size(Resampled)));
    // Output sample j lies at input position (j + 1) * count / n - 1 of the
    // frame, between the previous frame's last sample (position -1) and this
    // frame's last (position count - 1).
    for (int j = 0; j < n; ++j) {
        const double at = double(j + 1) * count / n - 1;
        const int i = static_cast<int>(std::floor(at));
        const double f = at - i;
        const double a = i < 0 ? Last : samples[i];
        const double b = samples[std::min(i + 1, count - 1)];
        Resampled[j] = static_cast<int16_t>(std::lround(a + (b - a) * f));
    }
    Last = samples[count - 1];
    SDL_LockAudioDevice(Device);
    Waiting.Gap += plan.Silence;
    const int room = std::min(n, RingSize - Waiting.Count);
    for (int j = 0; j < room; ++j)
        Waiting.Ring[(Waiting.Head + Waiting.Count + j) % RingSize] = Resampled[j];
    Waiting.Count += room;
    SDL_UnlockAudioDevice(Device);
}

void SetAudioSilent(bool silent) {
    if (!Device) return;
    if (silent && Silent && !Paused) {
        // Paused once the ramp down has played: a paused device plays 0.
        SDL_LockAudioDevice(Device);
        const bool done = !Played.Playing && Played.RampDown == 0;
        SDL_UnlockAudioDevice(Device);
        if (done) {
            SDL_PauseAudioDevice(Device, 1);
            Paused = true;
        }
        return;
    }
    if (silent == Silent) return;
    Silent = silent;
    if (silent) {
        // The callback ramps down from what it played last.
        SDL_LockAudioDevice(Device);
        Waiting.Count = 0;
        Waiting.Gap = 0;
        SDL_UnlockAudioDevice(Device);
        Last = 0;
    } else if (Paused) {
        SDL_PauseAudioDevice(Device, 0);
        Paused = false;
    }
}

} // namespace platform::sdl
