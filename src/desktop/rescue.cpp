#include "desktop/rescue.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "platform/file_io.h"

namespace mainwin {

namespace {

constexpr int MaxNumber = 999; // copies of one game in one second

} // namespace

std::string RescueFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/vobix/rescue";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.local/share/vobix/rescue";
}

std::string RescuePath(const std::string& stem, std::time_t when, int number) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string path = RescueFolder() + "/" + stem + "-" + stamp;
    if (number > 1) path.append(1, '-').append(std::to_string(number));
    return path + ".sav";
}

bool WriteRescueCopy(std::string& result, std::time_t when) {
    std::string stem = nes1::ImageStem();
    if (!stem.empty()) stem.pop_back(); // its dot
    if (stem.empty()) stem = nes1::ImageName;
    std::error_code error;
    std::filesystem::create_directories(RescueFolder(), error);
    if (error) {
        result = RescueFolder() + ": " + error.message();
        return false;
    }
    for (int number = 1; number <= MaxNumber; ++number) {
        const std::string path = RescuePath(stem, when, number);
        bool taken = false;
        const platform::FileResult written =
            platform::WriteNewFile(path, nes1::SaveRam, nes1::SaveRamSize, taken);
        if (!taken) {
            result = written.Ok ? path : written.Error;
            return written.Ok;
        }
    }
    result = RescuePath(stem, when, MaxNumber) + ": every number up to " +
             std::to_string(MaxNumber) + " is taken";
    return false;
}

} // namespace mainwin
