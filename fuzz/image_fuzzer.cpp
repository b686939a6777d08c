// Any bytes as a cartridge image: loaded and, when accepted, inserted, reset
// and run for a few frames with pseudo-random pads, writes to the board's
// registers at $8000-$FFFF and to the sound registers, all derived from the
// input. The sound unit is on: every sample must be a number in range.
#include <cmath>
#include <cstdio>

#include "fuzz_machine.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "platform/headless.h"
#include "sound/sound.h"

namespace {

constexpr int Frames = 3;
constexpr int WritesPerFrame = 4;
constexpr int SoundWritesPerFrame = 12;

fuzz::Random Rng;

// Half of the writes go to the first bytes of each 4 KB block, where the
// boards decode their registers exactly; the rest anywhere.
uint16_t BoardAddress(uint64_t r) {
    const uint16_t offset = (r & 0x10000) ? (r & 0x0FFF) : (r & 0x0007);
    return static_cast<uint16_t>(0x8000 | (r & 0x7000) | offset);
}

// The mix of each sample lies in 0.0-1.0 (1.0 is every channel at its
// loudest), and the filters stay finite.
void CheckSamples(const int16_t*, int count) {
    const sound::TSound& s = sound::Sound;
    for (int i = 0; i < count; ++i)
        if (!(s.Mix[i] >= 0.0f && s.Mix[i] <= 1.0001f))
            fuzz::Fail("a sample's mix is out of range");
    if (!std::isfinite(s.HighPassOut) || !std::isfinite(s.HighPass2Out) ||
        !std::isfinite(s.LowPassOut))
        fuzz::Fail("the output filters are not finite");
}

// $4000-$4013, $4015 and $4017, at any cycle of the line.
void SoundWrite(uint64_t r) {
    static const uint8_t Registers[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                        0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                                        0x10, 0x11, 0x12, 0x13, 0x15, 0x17};
    const uint16_t addr = 0x4000 + Registers[r % sizeof Registers];
    nes1::CpuWrite(addr, static_cast<uint8_t>(r >> 32), static_cast<int32_t>((r >> 40) % 140));
}

void EndOfFrame(int) {
    platform::headless::SetDeviceStates(1, Rng.Next() & 0xFF);
    platform::headless::SetDeviceStates(2, Rng.Next() & 0xFF);
    for (int i = 0; i < WritesPerFrame; ++i) {
        const uint64_t r = Rng.Next();
        nes1::CpuWrite(BoardAddress(r), static_cast<uint8_t>(r >> 32));
    }
    for (int i = 0; i < SoundWritesPerFrame; ++i)
        SoundWrite(Rng.Next());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::InWorkFolder inFolder;
    fuzz::ResetState();
    std::remove("image.sav");
    fuzz::WriteInput("image.nes", data, size);
    if (nes1::LoadInesImage("image.nes")) {
        nes1::InsertCartridge();
        if (nes1::CartridgeInserted()) {
            Rng.State = fuzz::Hash(data, size);
            sound::ResetSound();
            sound::SetSampleSink(CheckSamples);
            sound::SoundEnabled = true;
            EndOfFrame(-1); // pads and board writes before the first frame too
            fuzz::RunFrames(Frames, EndOfFrame);
            sound::EndSoundFrame(240 * 115);
            sound::SoundEnabled = false;
        }
    } else if (nes1::CartridgeInserted() || !nes1::PrgRom.empty()) {
        fuzz::Fail("a refused image left a cartridge behind");
    }
    if (!nes1::PowerOff()) fuzz::Fail("power-off failed");
    return 0;
}
