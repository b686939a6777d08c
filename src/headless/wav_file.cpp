// The RIFF header, then the samples, little-endian.
#include "headless/wav_file.h"

namespace mainwin {

namespace {

// Writes `v` little-endian as `bytes` bytes at `at`; returns the next place.
uint8_t* Put(uint8_t* at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        *at++ = static_cast<uint8_t>(v >> (8 * i));
    return at;
}

uint8_t* PutTag(uint8_t* at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i)
        *at++ = static_cast<uint8_t>(tag[i]);
    return at;
}

} // namespace

void EncodeWavHeader(uint32_t samples, int sampleRate, uint8_t (&header)[WavHeaderSize]) {
    const uint32_t dataSize = samples * 2;
    const uint32_t rate = static_cast<uint32_t>(sampleRate);
    uint8_t* at = header;
    at = PutTag(at, "RIFF");
    at = Put(at, 36 + dataSize, 4);
    at = PutTag(at, "WAVE");
    at = PutTag(at, "fmt ");
    at = Put(at, 16, 4);       // the format chunk's size
    at = Put(at, 1, 2);        // PCM
    at = Put(at, 1, 2);        // mono
    at = Put(at, rate, 4);     // samples a second
    at = Put(at, rate * 2, 4); // bytes a second
    at = Put(at, 2, 2);        // bytes a frame
    at = Put(at, 16, 2);       // bits a sample
    at = PutTag(at, "data");
    Put(at, dataSize, 4);
}

void EncodeWavSamples(const int16_t* samples, size_t count, uint8_t* bytes) {
    for (size_t i = 0; i < count; ++i)
        bytes = Put(bytes, static_cast<uint16_t>(samples[i]), 2);
}

} // namespace mainwin
