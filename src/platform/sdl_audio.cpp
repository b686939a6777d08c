// The audio queue of SDL: SDL_QueueAudio from the emulation's thread, played
// by SDL's own audio thread. Frames are resampled by linear interpolation to
// the count AudioFrameCount gives.
#include "platform/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace platform::sdl {

namespace {

SDL_AudioDeviceID Device = 0;
bool Reported = false;
bool Silent = false;
double Carry = 0;
int16_t Last = 0; // the previous frame's last sample, where interpolation starts
// Big enough for a frame of 799 samples stretched by 0.5 %.
int16_t Resampled[1024];

void ReportOnce(const char* what) {
    if (Reported) return;
    Reported = true;
    std::fprintf(stderr, "vobix: no sound: %s\n", what);
}

} // namespace

int AudioFrameCount(int count, int queued, double& carry) {
    const double middle = (AudioLowMark + AudioHighMark) / 2.0;
    const double half = (AudioHighMark - AudioLowMark) / 2.0;
    const double off = std::clamp((middle - queued) / half, -1.0, 1.0);
    const double exact = count * (1.0 + 0.005 * off) + carry;
    const int whole = static_cast<int>(exact);
    carry = exact - whole;
    return whole;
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
    SDL_AudioSpec have{};
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!Device) {
        ReportOnce(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Carry = 0;
    Last = 0;
    Silent = false;
    SDL_PauseAudioDevice(Device, 0);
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
    return Device ? static_cast<int>(SDL_GetQueuedAudioSize(Device) / sizeof(int16_t)) : 0;
}

void QueueAudio(const int16_t* samples, int count) {
    if (!Device || Silent || count <= 0) return;
    int queued = QueuedAudioSamples();
    // Past the limit (the program caught up after a stall) the delay is cut
    // back at once.
    if (queued > AudioLimit) {
        SDL_ClearQueuedAudio(Device);
        queued = 0;
    }
    const int out = std::min(AudioFrameCount(count, queued, Carry), int(std::size(Resampled)));
    // Output sample j lies at input position (j + 1) * count / out - 1 of the
    // frame, between the previous frame's last sample (position -1) and this
    // frame's last (position count - 1).
    for (int j = 0; j < out; ++j) {
        const double at = double(j + 1) * count / out - 1;
        const int i = static_cast<int>(std::floor(at));
        const double f = at - i;
        const double a = i < 0 ? Last : samples[i];
        const double b = samples[std::min(i + 1, count - 1)];
        Resampled[j] = static_cast<int16_t>(std::lround(a + (b - a) * f));
    }
    Last = samples[count - 1];
    SDL_QueueAudio(Device, Resampled, static_cast<Uint32>(out * sizeof(int16_t)));
}

void SetAudioSilent(bool silent) {
    if (!Device || silent == Silent) return;
    Silent = silent;
    if (silent) {
        SDL_PauseAudioDevice(Device, 1);
        SDL_ClearQueuedAudio(Device);
        Last = 0;
    } else {
        SDL_PauseAudioDevice(Device, 0);
    }
}

} // namespace platform::sdl
