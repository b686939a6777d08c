// The Options screen (the default pad keys, fixed texts) and the Rom info
// screen (what the loader kept of the image's header), each on the empty
// panel with white text from column x + 30.
#include "main/font.h"
#include "main/menu.h"
#include "main/pictures.h"
#include "main/surface.h"
#include "nes1/cartridge.h"

namespace mainwin {

namespace {

constexpr uint32_t TextWhite = Rgb(255, 255, 255);
constexpr int TextColumn = 30;

constexpr int OptionsRows[10] = {20, 25, 40, 55, 70, 85, 100, 115, 130, 145};
constexpr int RomInfoRows[8] = {20, 35, 50, 65, 80, 95, 110, 125};

std::string YesNo(const char* label, bool yes) { return std::string(label) + (yes ? "Yes" : "No"); }

} // namespace

// The runs of spaces are part of the texts.
const std::array<std::string, 10>& OptionsLines() {
    // clang-format off
    static const std::array<std::string, 10> lines = {
        "Pad 1         Pad 2",
        "_____         _____",
        "Up:Up     |    Up:Up",
        "Down:Down |    Down:Down",
        "Left:Left |    Left:Left",
        "Right:Right |  Right:Right",
        "A:Key N    |  A:Key G",
        "B:Key M    |  B:Key H",
        "Start:Enter  | Start:Key T",
        "Select:Space | Select:Key Y",
    };
    // clang-format on
    return lines;
}

// The sizes are in kilobytes: 16 KB units of program ROM, 8 KB of character ROM.
std::array<std::string, 8> RomInfoLines() {
    using namespace nes1;
    return {
        "Rom Type :" + std::string(reinterpret_cast<const char*>(InesHeader), 3),
        "using memory mapper " + std::to_string(MapperNumber),
        "Rom Size :" + std::to_string(InesHeader[4] * 16) + " Kb",
        "VRom Size :" + std::to_string(InesHeader[5] * 8) + " Kb",
        YesNo("Mirroring : ", Mirroring != 0),
        YesNo("Battery : ", RomFlags & 0x02),
        YesNo("Trainer : ", RomFlags & 0x04),
        YesNo("FourScreen : ", RomFlags & 0x08),
    };
}

void DrawOptionsScreen(int x, int y) {
    const Canvas surface = SurfaceCanvas();
    DrawPicture(surface, ScreenPanelPicture, x, y);
    for (int i = 0; i < 10; ++i)
        DrawText(surface, x + TextColumn, y + OptionsRows[i], OptionsLines()[i], TextWhite);
}

void DrawRomInfoScreen(int x, int y) {
    const Canvas surface = SurfaceCanvas();
    DrawPicture(surface, ScreenPanelPicture, x, y);
    const std::array<std::string, 8> lines = RomInfoLines();
    for (int i = 0; i < 8; ++i)
        DrawText(surface, x + TextColumn, y + RomInfoRows[i], lines[i], TextWhite);
}

} // namespace mainwin
