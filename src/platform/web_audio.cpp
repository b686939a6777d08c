// The web sound output. The ring lives in the page (a SharedArrayBuffer the
// worklet reads); here each frame is resampled linearly to its planned
// length and handed over.
#include "platform/web_audio.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/audio_rate.h"

namespace platform::web {

namespace {

constexpr int AudioMiddle = (AudioLowMark + AudioHighMark) / 2;

float Resampled[1024];
double Carry = 0;
float Last = 0; // the last sample handed over, where the next frame starts from
bool Silent = true;

// clang-format off
// Samples waiting in the ring; -1 while the page has no audio running.
EM_JS(int, JsAudioQueued, (), { return Module.vobixPage.audioQueued(); });
EM_JS(void, JsAudioPush, (const float* samples, int count, int silence), {
    Module.vobixPage.audioPush(samples, count, silence);
});
EM_JS(void, JsAudioSilent, (bool silent), { Module.vobixPage.audioSilent(silent); });
// clang-format on

} // namespace

void QueueAudio(const int16_t* samples, int count) {
    if (Silent || count <= 0) return;
    const int queued = JsAudioQueued();
    if (queued < 0 || queued > AudioLimit) return;
    const int silence = queued == 0 ? AudioMiddle : 0;
    if (silence) Last = 0;
    const int n =
        std::min(RateControlledCount(count, queued + silence, AudioLowMark, AudioHighMark, Carry),
                 int(std::size(Resampled)));
    // Output sample j lies at input position (j + 1) * count / n - 1 of the
    // frame, between the previous frame's last sample (position -1) and this
    // frame's last (position count - 1).
    for (int j = 0; j < n; ++j) {
        const double at = double(j + 1) * count / n - 1;
        const int i = static_cast<int>(std::floor(at));
        const double f = at - i;
        const double a = i < 0 ? Last : samples[i] / 32768.0;
        const double b = samples[std::min(i + 1, count - 1)] / 32768.0;
        Resampled[j] = static_cast<float>(a + (b - a) * f);
    }
    Last = samples[count - 1] / 32768.0f;
    JsAudioPush(Resampled, n, silence);
}

void SetAudioSilent(bool silent) {
    if (silent == Silent) return;
    Silent = silent;
    Last = 0;
    JsAudioSilent(silent);
}

} // namespace platform::web
