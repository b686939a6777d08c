// Any bytes as the snapshot file, loaded at line 240 of the first frame as F7
// does: the blocks take what the file has and keep the rest. The machine then
// runs from that state (its vectors point at work RAM, so the file's work RAM
// is the program, its PPU memory the pictures) and saves at the last frame:
// the file written is exactly the four blocks, and nothing else is left.
#include <algorithm>
#include <string>
#include <vector>

#include "frontend/snapshot.h"
#include "fuzz_machine.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "nes1/ppu.h"
#include "platform/headless.h"

namespace {

constexpr int Frames = 3;

struct Block {
    uint8_t* Data;
    size_t Size;
};

const Block Blocks[] = {
    {nes1::CpuRam, nes1::CpuRamSize},
    {nes1::PpuMem, nes1::PpuMemSize},
    {nes1::SpriteRam, nes1::SpriteRamSize},
    {nes1::PpuRegs, nes1::PpuRegsSize},
};

std::vector<uint8_t> BlocksAsFile() {
    std::vector<uint8_t> file;
    for (const Block& block : Blocks)
        file.insert(file.end(), block.Data, block.Data + block.Size);
    return file;
}

const uint8_t* Input = nullptr;
size_t InputSize = 0;

void EndOfFrame(int frame) {
    if (frame == 0) {
        std::vector<uint8_t> expected = BlocksAsFile();
        std::copy_n(Input, std::min(InputSize, expected.size()), expected.begin());
        if (!mainwin::LoadSnapshot()) fuzz::Fail("the snapshot was not loaded");
        if (BlocksAsFile() != expected) fuzz::Fail("the blocks are not the snapshot file");
        if (nes1::CpuPages[0] != nes1::CpuRam) fuzz::Fail("work RAM is not mapped");
    } else if (frame == Frames - 1) {
        if (!mainwin::SaveSnapshot()) fuzz::Fail("the snapshot was not saved");
        if (fuzz::ReadBack("game.svr") != BlocksAsFile()) fuzz::Fail("the file is not the blocks");
        if (fuzz::FolderEntries() != std::vector<std::string>{"game.nes", "game.svr"})
            fuzz::Fail("a file was left behind");
    }
    if (!platform::headless::Messages().empty()) fuzz::Fail("a message was shown");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpOnce();
    const fuzz::InWorkFolder inFolder;
    // One 16 KB bank of zeros, CHR RAM: every vector is $0000.
    std::vector<uint8_t> image = {'N', 'E', 'S', 0x1A, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    image.resize(image.size() + nes1::PrgBankSize, 0);
    fuzz::WriteInput("game.nes", image.data(), image.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::InWorkFolder inFolder;
    fuzz::ResetState();
    fuzz::WriteInput("game.svr", data, size);
    if (!nes1::LoadInesImage("game.nes") || !nes1::InsertCartridge())
        fuzz::Fail("the cartridge was refused");
    Input = data;
    InputSize = size;
    fuzz::RunFrames(Frames, EndOfFrame);
    nes1::PowerOff();
    return 0;
}
