// WAV sound files: 48 kHz mono 16-bit PCM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace mainwin {

// The most samples a WAV file can hold (its sizes are 32-bit).
inline constexpr uint64_t MaxWavSamples = (0xFFFFFFFFull - 36) / 2;

// Writes the samples as a PCM WAV file, through a temporary file renamed
// over `path`.
platform::FileResult WriteWav(const std::string& path, const std::vector<int16_t>& samples,
                              int sampleRate);

} // namespace mainwin
