// The images the whole-machine state is proven on: every cartridge of ours
// and every image of ../shared/roms that is present.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace vobixtest {

struct StateImage {
    std::string Name; // a test name: letters, digits and _
    std::string Path; // empty: the shared images are missing
};

// Test parameters print as their names.
inline void PrintTo(const StateImage& image, std::ostream* out) { *out << image.Name; }

inline std::vector<StateImage> StateImages() {
    std::vector<StateImage> images;
    for (const char* cart : {"demo", "nametable", "scroll", "split", "sprites64", "sprites16",
                             "bench", "battery", "cpu_selftest", "pads_test", "mapper1_test",
                             "mapper2_test", "mapper4_test", "mapper4_split", "sound_test"})
        images.push_back({cart, std::string(VOBIX_CART_DIR) + "/" + cart + ".nes"});
    std::vector<std::filesystem::path> shared;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(VOBIX_SHARED_ROMS, ec))
        if (entry.path().extension() == ".nes") shared.push_back(entry.path());
    std::sort(shared.begin(), shared.end());
    for (const std::filesystem::path& path : shared) {
        std::string name = "shared_" + path.stem().string();
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        images.push_back({name, path.string()});
    }
    if (shared.empty()) images.push_back({"shared_images_missing", ""});
    return images;
}

// Why a test of a shared image is skipped: the folder has no images.
inline constexpr const char* NoSharedImages =
    "no images in " VOBIX_SHARED_ROMS " (the shared third-party images)";

} // namespace vobixtest
