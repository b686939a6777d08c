// Any bytes as the battery file of a battery cartridge with a trainer: the
// insertion loads what the file has (the trainer on top), a frame of play
// changes save RAM, and the power-off writes exactly the 32768 bytes of save
// RAM back, leaving no other file behind.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "platform/headless.h"

namespace {

// One 16 KB bank at $8000 and $C000, CHR RAM, flags: battery and trainer.
// The program increments $6000,X and $7F00,X for X = 0, 1, 2, ...
std::vector<uint8_t> BatteryImage() {
    std::vector<uint8_t> image = {'N', 'E', 'S', 0x1A, 1, 0, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < nes1::TrainerSize; ++i)
        image.push_back(static_cast<uint8_t>(i * 3 + 1));
    std::vector<uint8_t> prg(nes1::PrgBankSize, 0xEA);
    const uint8_t program[] = {
        0xA2, 0x00,       // C000 ldx #0
        0xFE, 0x00, 0x60, // C002 inc $6000,x
        0xFE, 0x00, 0x7F, // C005 inc $7F00,x
        0xE8,             // C008 inx
        0x4C, 0x02, 0xC0, // C009 jmp $C002
        0x40,             // C00C rti
    };
    std::copy(std::begin(program), std::end(program), prg.begin());
    const uint8_t vectors[] = {0x0C, 0xC0, 0x00, 0xC0, 0x0C, 0xC0};
    std::copy(std::begin(vectors), std::end(vectors), prg.end() - 6);
    image.insert(image.end(), prg.begin(), prg.end());
    return image;
}

std::vector<uint8_t> Image;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpOnce();
    const fuzz::InWorkFolder inFolder;
    Image = BatteryImage();
    fuzz::WriteInput("game.nes", Image.data(), Image.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::InWorkFolder inFolder;
    fuzz::ResetState();
    fuzz::WriteInput("game.sav", data, size);
    if (!nes1::LoadInesImage("game.nes") || !nes1::InsertCartridge())
        fuzz::Fail("the battery cartridge was refused");
    if (!platform::headless::Messages().empty()) fuzz::Fail("a battery file gave a message");

    std::vector<uint8_t> expected(nes1::SaveRamSize, 0);
    std::copy_n(data, std::min(size, expected.size()), expected.begin());
    std::copy_n(Image.begin() + nes1::InesHeaderSize, nes1::TrainerSize,
                expected.begin() + (nes1::TrainerAddress - 0x6000));
    if (!std::equal(expected.begin(), expected.end(), nes1::SaveRam))
        fuzz::Fail("save RAM is not the battery file");

    fuzz::RunFrames(1, nullptr);
    const std::vector<uint8_t> played(nes1::SaveRam, nes1::SaveRam + nes1::SaveRamSize);
    if (played == expected) fuzz::Fail("the program did not run");
    if (!nes1::PowerOff()) fuzz::Fail("the battery file was not written");
    if (fuzz::ReadBack("game.sav") != played) fuzz::Fail("the battery file is not save RAM");
    if (fuzz::FolderEntries() != std::vector<std::string>{"game.nes", "game.sav"})
        fuzz::Fail("a file was left behind");
    return 0;
}
