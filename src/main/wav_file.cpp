// The RIFF header, then the samples, little-endian, in memory first so that
// the file itself is written safely in one go.
#include "main/wav_file.h"

namespace mainwin {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

} // namespace

platform::FileResult WriteWav(const std::string& path, const std::vector<int16_t>& samples,
                              int sampleRate) {
    if (samples.size() > MaxWavSamples) return {false, "too much sound for a WAV file"};
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataSize);
    PutTag(out, "RIFF");
    Put32(out, 36 + dataSize);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, static_cast<uint32_t>(sampleRate));
    Put32(out, static_cast<uint32_t>(sampleRate) * 2); // bytes a second
    Put16(out, 2);                                     // bytes a frame
    Put16(out, 16);                                    // bits a sample
    PutTag(out, "data");
    Put32(out, dataSize);
    for (const int16_t s : samples)
        Put16(out, static_cast<uint16_t>(s));
    return platform::WriteFileAtomically(path, out.data(), out.size());
}

} // namespace mainwin
