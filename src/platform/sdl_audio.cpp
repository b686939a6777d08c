// The audio queue of SDL: SDL_QueueAudio from the emulation's thread, played
// by SDL's own audio thread. Frames are resampled by linear interpolation to
// the count AudioFrameCount gives.
#include "platform/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace platform::sdl {

namespace {

SDL_AudioDeviceID Device = 0;
bool Reported = false;
bool Silent = false;
double Carry = 0;
int16_t Last = 0; // the previous frame's last sample, where interpolation starts
// Big enough for the silence before a frame and a frame of 799 samples
// stretched by 0.5 %.
int16_t Resampled[2048];
constexpr int AudioMiddle = (AudioLowMark + AudioHighMark) / 2;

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
    SDL_AudioSpec have{};
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!Device) {
        ReportOnce(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Carry = 0;
    Last = 0;
    Silent = true; // opened paused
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
    const AudioPlan plan = PlanAudioFrame(count, QueuedAudioSamples(), Carry);
    if (plan.Samples == 0) return;
    if (plan.Silence) Last = 0;
    int16_t* out = Resampled + plan.Silence;
    const int n = std::min(plan.Samples, int(std::size(Resampled)) - plan.Silence);
    std::fill(Resampled, out, int16_t{0});
    // Output sample j lies at input position (j + 1) * count / n - 1 of the
    // frame, between the previous frame's last sample (position -1) and this
    // frame's last (position count - 1).
    for (int j = 0; j < n; ++j) {
        const double at = double(j + 1) * count / n - 1;
        const int i = static_cast<int>(std::floor(at));
        const double f = at - i;
        const double a = i < 0 ? Last : samples[i];
        const double b = samples[std::min(i + 1, count - 1)];
        out[j] = static_cast<int16_t>(std::lround(a + (b - a) * f));
    }
    Last = samples[count - 1];
    SDL_QueueAudio(Device, Resampled, static_cast<Uint32>((plan.Silence + n) * sizeof(int16_t)));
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
