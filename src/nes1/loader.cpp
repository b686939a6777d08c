// The iNES image loader.
//
// Layout read: 16-byte header ("NES", PRG count, CHR count, flags 6, flags 7,
// byte 8), the 512 trainer bytes when flags 6 bit 2 is set, then PRG count x
// 16 KB of program ROM and CHR count x 8 KB of character ROM. Anything after
// that is not read. A file that ends early is no error: what it lacks reads 0,
// and a message says how much is missing.
#include <cerrno>
#include <cstring>
#include <unistd.h>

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

bool RefuseWithSystemError(const std::string& path) {
    return Refuse(path + ": " + std::strerror(errno));
}

void FreeBuffers() {
    std::vector<uint8_t>().swap(PrgRom);
    std::vector<uint8_t>().swap(ChrRom);
}

// Steps 2 on of LoadInesImage, on the open file.
bool LoadFrom(int fd, const std::string& path) {
    // A short file replaces only the header bytes it has; the checks and the
    // decode look only at bytes from this file, the missing ones count as 0.
    uint8_t header[InesHeaderSize] = {};
    size_t count = 0;
    if (!ReadUpTo(fd, header, InesHeaderSize, count)) return RefuseWithSystemError(path);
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

    // A file that ends early is read as far as it goes; a message says how
    // much it lacks. The CRC runs on over each piece as it comes, as far as
    // the file reached.
    size_t missing = InesHeaderSize - count;
    uint32_t crc = Crc32(header, count);
    const auto readPart = [&](uint8_t* into, size_t size) {
        size_t got = 0;
        if (!ReadUpTo(fd, into, size, got)) return false;
        missing += size - got;
        crc = Crc32(into, got, crc);
        return true;
    };
    const bool read = ((RomFlags & 4) == 0 || readPart(Trainer, TrainerSize)) &&
                      readPart(PrgRom.data(), PrgDataSize()) &&
                      readPart(ChrRom.data(), ChrDataSize());
    if (!read) {
        const bool result = RefuseWithSystemError(path);
        FreeBuffers();
        return result;
    }
    if (missing > 0)
        platform::ShowMessage(ImageName + " is " + std::to_string(missing) +
                                  (missing == 1 ? " byte" : " bytes") +
                                  " shorter than its header says",
                              "Vobix");
    ImageCrc = crc;
    return true;
}

} // namespace

bool LoadInesImage(const std::string& path) {
    const size_t separator = path.find_last_of('/');
    ImageName = separator == std::string::npos ? path : path.substr(separator + 1);

    int fd = -1;
    const FileResult opened = OpenRegularFile(path, fd);
    if (!opened.Ok) return Refuse(opened.Error);
    const bool loaded = LoadFrom(fd, path);
    ::close(fd);
    return loaded;
}

} // namespace nes1
