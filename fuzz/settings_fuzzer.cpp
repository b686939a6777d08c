// Any bytes as vobix.ini: read at start-up (the keys bound), then written
// back. The file written reads back as the same values, a second write
// changes nothing, and no other file is left.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "nes1/emulator.h"
#include "nes1/settings.h"
#include "platform/ini_file.h"

namespace {

std::vector<int32_t> Values() {
    std::vector<int32_t> values = {nes1::FrameRateSetting};
    values.insert(values.end(), std::begin(nes1::Pad1Keys), std::end(nes1::Pad1Keys));
    values.insert(values.end(), std::begin(nes1::Pad2Keys), std::end(nes1::Pad2Keys));
    values.insert(values.end(),
                  {nes1::SoundSetting, nes1::FrameSkipSetting, nes1::RewindSecondsSetting});
    return values;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::InWorkFolder inFolder;
    fuzz::ResetState();
    fuzz::WriteInput("vobix.ini", data, size);
    nes1::InitEmulator("vobix.ini");
    const std::vector<int32_t> read = Values();
    if (nes1::FrameSkipSetting < 0 || nes1::FrameSkipSetting > 2 ||
        nes1::RewindSecondsSetting < 0 || nes1::RewindSecondsSetting > 600)
        fuzz::Fail("a setting out of its range was taken");

    const bool readable = size <= platform::IniFileLimit;
    const bool saved = nes1::WriteSettings();
    if (saved && !readable) fuzz::Fail("an unreadable file was replaced");
    if (!saved) {
        // Refused: unreadable, or readable but pushed past the limit by the
        // keys and the line ends (a CR for every line at most).
        if (readable && 2 * size + 1024 <= platform::IniFileLimit) fuzz::Fail("the write failed");
        if (fuzz::ReadBack("vobix.ini") != std::vector<uint8_t>(data, data + size))
            fuzz::Fail("a refused write changed the file");
        return 0;
    }
    const std::vector<uint8_t> written = fuzz::ReadBack("vobix.ini");

    nes1::ReadSettings();
    if (Values() != read) fuzz::Fail("the file written reads back differently");
    if (!nes1::WriteSettings()) fuzz::Fail("the second write failed");
    if (fuzz::ReadBack("vobix.ini") != written) fuzz::Fail("the second write changed the file");
    if (fuzz::FolderEntries() != std::vector<std::string>{"vobix.ini"})
        fuzz::Fail("a file was left behind");
    return 0;
}
