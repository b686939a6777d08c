// WAV sound files: 48 kHz mono 16-bit PCM, a 44-byte header and then the
// samples, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mainwin {

inline constexpr size_t WavHeaderSize = 44;

// The most samples a WAV file can hold (its sizes are 32-bit).
inline constexpr uint32_t MaxWavSamples = (0xFFFFFFFFu - 36) / 2;

// The header of a file of `samples` samples (at most MaxWavSamples).
void EncodeWavHeader(uint32_t samples, int sampleRate, uint8_t (&header)[WavHeaderSize]);

// The samples as the file holds them: two bytes each.
void EncodeWavSamples(const int16_t* samples, size_t count, uint8_t* bytes);

} // namespace mainwin
