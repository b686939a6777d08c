// The iNES image loader.
//
// Layout read: 16-byte header ("NES", PRG count, CHR count, flags 6, flags 7,
// byte 8), the 512 trainer bytes when flags 6 bit 2 is set, then PRG count x
// 16 KB of program ROM and CHR count x 8 KB of character ROM. Anything after
// that is not read. A file that ends early is no error: what it lacks reads 0,
// and a message says how much is missing. A file is read whole (up to the
// largest image a header can describe) and its bytes decoded as an image
// handed over in memory is.
#include <algorithm>
#include <cstring>

#include "nes1/cartridge.h"
#include "nes1/crc32.h"
#include "nes1/file_io.h"
#include "nes1/ppu.h"
#include "platform/platform.h"

namespace nes1 {

std::string ImageName;
uint8_t InesHeader[InesHeaderSize];
int32_t PrgBankCount = 0;
int32_t ChrBankCount = 0;
int32_t RomFlags = 0;
int32_t MapperNumber = 0;
int32_t Mirroring = 0;
uint32_t ImageCrc = 0;
std::vector<uint8_t> PrgRom;
std::vector<uint8_t> ChrRom;
uint8_t Trainer[TrainerSize];

namespace {

bool Refuse(const std::string& text) {
    platform::ShowMessage(text, "Error");
    return false;
}

// The largest image the header can describe: what follows is never read.
constexpr size_t MaxImageSize =
    InesHeaderSize + TrainerSize + size_t{255} * PrgBankSize + size_t{255} * ChrBankSize;

// Takes up to `size` bytes from the image into `buffer`; what the image
// lacks stays as it was.
struct ImageReader {
    const uint8_t* Data;
    size_t Size;
    size_t Offset = 0;

    size_t Take(uint8_t* buffer, size_t size) {
        const size_t count = std::min(size, Size - Offset);
        if (count > 0) std::memcpy(buffer, Data + Offset, count);
        Offset += count;
        return count;
    }
};

} // namespace

bool LoadInesImage(const uint8_t* data, size_t size, const std::string& name) {
    ImageName = name;
    ImageReader image{data, size};
    // A short image replaces only the header bytes it has; the checks and
    // the decode look only at bytes from the image, the missing ones count as 0.
    uint8_t header[InesHeaderSize] = {};
    const size_t count = image.Take(header, InesHeaderSize);
    std::memcpy(InesHeader, header, count);

    if (count < 3 || std::memcmp(header, "NES", 3) != 0) return Refuse("Unknown file format");
    if (header[4] == 0) return Refuse("The image holds no program ROM");
    // A slot that still holds a cartridge is emptied first, saving its battery RAM.
    if (!PrgRom.empty() && !UnloadCartridge()) return false;

    PrgBankCount = header[4];
    ChrBankCount = header[5];
    RomFlags = header[6];
    MapperNumber = header[6] >> 4;
    if (header[8] == 0) MapperNumber |= header[7] & 0xF0;
    Mirroring = header[6] & 1;
    MirrorMask = 1024 << Mirroring;

    PrgRom.assign(static_cast<size_t>(PrgBankCount) * PrgBankSize + 1, 0);
    ChrRom.assign(static_cast<size_t>(ChrBankCount) * ChrBankSize + 1, 0);
    std::memset(Trainer, 0, TrainerSize);
    // What the image lacks is counted for the message.
    size_t missing = InesHeaderSize - count;
    const auto take = [&](uint8_t* buffer, size_t size) {
        missing += size - image.Take(buffer, size);
    };
    if (RomFlags & 4) take(Trainer, TrainerSize);
    take(PrgRom.data(), PrgDataSize());
    take(ChrRom.data(), ChrDataSize());
    if (missing > 0)
        platform::ShowMessage(ImageName + " is " + std::to_string(missing) +
                                  (missing == 1 ? " byte" : " bytes") +
                                  " shorter than its header says",
                              "Vobix");
    ImageCrc = Crc32(data, image.Offset);
    return true;
}

bool LoadInesImage(const std::string& path) {
    const size_t separator = path.find_last_of('/');
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    std::vector<uint8_t> file(MaxImageSize);
    size_t count = 0;
    const FileResult read = ReadFileInto(path, file.data(), file.size(), count);
    if (!read.Ok) {
        ImageName = name;
        return Refuse(read.Error);
    }
    return LoadInesImage(file.data(), count, name);
}

} // namespace nes1
