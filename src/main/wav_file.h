// WAV sound files: 48 kHz mono 16-bit PCM.
#pragma once

#include <cstdint>
#include <vector>

namespace mainwin {

// The most samples a WAV file can hold (its sizes are 32-bit).
inline constexpr uint64_t MaxWavSamples = (0xFFFFFFFFull - 36) / 2;

// The samples as a PCM WAV file; at most MaxWavSamples of them.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int sampleRate);

} // namespace mainwin
