// Any bytes as a cartridge image: loaded and, when accepted, inserted, reset
// and run for a few frames with pseudo-random pads and writes to the board's
// registers at $8000-$FFFF, all derived from the input.
#include <cstdio>

#include "fuzz_machine.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "platform/headless.h"

namespace {

constexpr int Frames = 3;
constexpr int WritesPerFrame = 4;

fuzz::Random Rng;

// Half of the writes go to the first bytes of each 4 KB block, where the
// boards decode their registers exactly; the rest anywhere.
uint16_t BoardAddress(uint64_t r) {
    const uint16_t offset = (r & 0x10000) ? (r & 0x0FFF) : (r & 0x0007);
    return static_cast<uint16_t>(0x8000 | (r & 0x7000) | offset);
}

void EndOfFrame(int) {
    platform::headless::SetDeviceStates(1, Rng.Next() & 0xFF);
    platform::headless::SetDeviceStates(2, Rng.Next() & 0xFF);
    for (int i = 0; i < WritesPerFrame; ++i) {
        const uint64_t r = Rng.Next();
        nes1::CpuWrite(BoardAddress(r), static_cast<uint8_t>(r >> 32));
    }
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
            EndOfFrame(-1); // pads and board writes before the first frame too
            fuzz::RunFrames(Frames, EndOfFrame);
        }
    } else if (nes1::CartridgeInserted() || !nes1::PrgRom.empty()) {
        fuzz::Fail("a refused image left a cartridge behind");
    }
    if (!nes1::PowerOff()) fuzz::Fail("power-off failed");
    return 0;
}
