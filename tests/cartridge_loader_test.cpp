// The iNES loader: magic, header decode, buffer sizes and contents,
// truncated and refused files, trainers, and the mapper check at insertion.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cart_image.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "nes1/ppu.h"
#include "platform/headless.h"

namespace {

using namespace carttest;
using namespace nes1;
using platform::headless::Messages;

using LoaderTest = CartridgeTest;

// Makes file contents from text without a terminator: Bytes("NES") is three bytes long, so the
// file ends before the bank counts.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Expects the messages shown since the last ClearMessages to be exactly this one, so loops clear
// the list before each load. The ASSERT keeps an empty list from being indexed; it returns from
// this helper only, and the calling test goes on.
void ExpectOneMessage(const std::string& text, const std::string& caption) {
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].Text, text);
    EXPECT_EQ(Messages()[0].Caption, caption);
}

TEST_F(LoaderTest, MagicIsTheThreeLettersNesInUpperCase) {
    struct Case {
        std::string Magic;
        bool Accepted;
    };
    // The explicit length 4 matters for "NES\0": built from the bare literal, the string would
    // stop at the zero byte and leave the image's own fourth byte in place. The three accepted
    // rows differ only in that byte, which plays no part in the check.
    const Case cases[] = {{std::string("NES\x1A", 4), true},
                          {std::string("NES\0", 4), true},
                          {"NESX", true},
                          {std::string("nes\x1A", 4), false},
                          {std::string("NEs\x1A", 4), false},
                          {std::string("\x1ANES", 4), false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> image = MakeImage({});
        // Only the first four bytes change; the rest stays a well-formed image, so the magic alone
        // decides the result.
        std::copy(c.Magic.begin(), c.Magic.end(), image.begin());
        WriteFile("magic.nes", image);
        PowerOff();
        platform::headless::ClearMessages();
        EXPECT_EQ(LoadInesImage("magic.nes"), c.Accepted) << c.Magic;
        if (c.Accepted)
            EXPECT_TRUE(Messages().empty()) << c.Magic;
        else
            ExpectOneMessage("Unknown file format", "Error");
    }
}

TEST_F(LoaderTest, DecodesMapperFlagsAndMirroring) {
    struct Case {
        uint8_t Byte6, Byte7, Byte8;
        int Mapper, Mirror, Mask;
    };
    // The mapper is the high nibble of byte 6, with the high nibble of byte 7 above it when that
    // byte counts. Row one: 0x12 gives 1 and 0x20 gives 0x20, together 0x21 = 33. Row two has byte
    // 8 set, so only the 1 is left. No row sets bit 2, the trainer bit, because MakeImage({}) puts
    // no trainer into the image.
    const Case cases[] = {
        {0x12, 0x20, 0x00, 33, 0, 1024},  // byte 7 trusted when byte 8 is 0
        {0x12, 0x20, 0x07, 1, 0, 1024},   // ignored otherwise
        {0x01, 0x00, 0x00, 0, 1, 2048},   // the mirroring bit
        {0x08, 0x00, 0x00, 0, 0, 1024},   // four-screen changes neither
        {0xF9, 0xFF, 0x00, 255, 1, 2048}, // the low bits of byte 7 play no part
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = MakeImage({});
        image[6] = c.Byte6;
        image[7] = c.Byte7;
        image[8] = c.Byte8;
        WriteFile("flags.nes", image);
        PowerOff();
        ASSERT_TRUE(LoadInesImage("flags.nes"));
        EXPECT_EQ(MapperNumber, c.Mapper) << int(c.Byte6);
        EXPECT_EQ(RomFlags, c.Byte6);
        EXPECT_EQ(Mirroring, c.Mirror);
        // The mask follows the mirroring bit: 1024 when it is 0, 2048 when it is 1.
        EXPECT_EQ(MirrorMask, c.Mask);
        EXPECT_EQ(PrgBankCount, 2);
        EXPECT_EQ(ChrBankCount, 1);
        EXPECT_EQ(0, std::memcmp(InesHeader, image.data(), 16));
    }
}

TEST_F(LoaderTest, BuffersHoldTheRomDataPlusOneByte) {
    ASSERT_TRUE(Load({.Prg = 2, .Chr = 1}));
    const std::vector<uint8_t> image = MakeImage({.Prg = 2, .Chr = 1});
    ASSERT_EQ(PrgRom.size(), 32769u);
    ASSERT_EQ(ChrRom.size(), 8193u);
    // end() - 1 leaves out the extra byte, which has no counterpart in the image. Program ROM
    // starts right after the 16 header bytes, and character ROM 2 * 16384 = 32768 bytes later.
    EXPECT_TRUE(std::equal(PrgRom.begin(), PrgRom.end() - 1, image.begin() + 16));
    EXPECT_TRUE(std::equal(ChrRom.begin(), ChrRom.end() - 1, image.begin() + 16 + 32768));
    EXPECT_EQ(PrgRom.back(), 0);
    EXPECT_EQ(ChrRom.back(), 0);
}

TEST_F(LoaderTest, NoCharacterRomGivesAOneByteBuffer) {
    ASSERT_TRUE(Load({.Prg = 1, .Chr = 0}));
    // The extra byte is there even without character ROM, so a loaded image has a buffer of size 1
    // here, while an empty buffer means that no image is loaded.
    EXPECT_EQ(ChrRom.size(), 1u);
    EXPECT_EQ(PrgRom.size(), 16385u);
}

TEST_F(LoaderTest, ImageNameIsTheFileNameWithoutFolder) {
    std::filesystem::create_directory("roms");
    WriteFile("roms/Some Game (E).nes", MakeImage({}));
    EXPECT_TRUE(LoadInesImage(Dir + "/roms/Some Game (E).nes"));
    EXPECT_EQ(ImageName, "Some Game (E).nes");
    PowerOff();
    EXPECT_TRUE(LoadInesImage("roms/Some Game (E).nes"));
    EXPECT_EQ(ImageName, "Some Game (E).nes");
}

// A file that ends early is accepted; what it lacks reads 0.
// A message says how much is missing; the image is loaded all the same.
TEST_F(LoaderTest, TruncatedImagesAreAcceptedAndZeroFilled) {
    struct Case {
        const char* Name;
        int Prg, Chr;
        size_t Length; // bytes kept of the full image
    };
    // Length counts the header too. The first row keeps 20000 of the 32768 program ROM bytes and
    // no character ROM; the second keeps all of the program ROM and 100 bytes after it; the last
    // keeps ten bytes of ROM in all, with buffers still sized from the header's counts.
    const Case cases[] = {
        {"inside the program ROM", 2, 1, 16 + 20000},
        {"inside the character ROM", 2, 1, 16 + 32768 + 100},
        {"header only", 2, 1, 16},
        {"255 banks each with a few bytes", 255, 255, 16 + 10},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = MakeImage({.Prg = c.Prg, .Chr = c.Chr});
        image.resize(c.Length);
        WriteFile("short.nes", image);
        PowerOff();
        platform::headless::ClearMessages();
        ASSERT_TRUE(LoadInesImage("short.nes")) << c.Name;
        // Full size by the header's counts minus the bytes kept. First row: 16 + 32768 + 8192 -
        // 20016 = 20960.
        const size_t missing = 16 + size_t(c.Prg) * 16384 + size_t(c.Chr) * 8192 - c.Length;
        // The caption tells a notice from a refusal: "Vobix" when the image is loaded all the
        // same, "Error" when it is not.
        ExpectOneMessage("short.nes is " + std::to_string(missing) +
                             " bytes shorter than its header says",
                         "Vobix");
        ASSERT_EQ(PrgRom.size(), size_t(c.Prg) * 16384 + 1) << c.Name;
        ASSERT_EQ(ChrRom.size(), size_t(c.Chr) * 8192 + 1) << c.Name;
        // Program and character ROM laid end to end without their extra bytes, hence the - 2. The
        // kept bytes go to the front and the rest stays 0, so character ROM is compared from
        // PrgRom.size() - 1 on.
        std::vector<uint8_t> expected(PrgRom.size() + ChrRom.size() - 2, 0);
        std::copy(image.begin() + 16, image.end(), expected.begin());
        EXPECT_TRUE(std::equal(PrgRom.begin(), PrgRom.end() - 1, expected.begin())) << c.Name;
        EXPECT_TRUE(
            std::equal(ChrRom.begin(), ChrRom.end() - 1, expected.begin() + PrgRom.size() - 1))
            << c.Name;
        EXPECT_TRUE(InsertCartridge()) << c.Name;
    }
}

// A file shorter than the header replaces only the header bytes it has, but
// what is missing never counts as part of the image: an earlier image's
// header is not taken for this one's.
TEST_F(LoaderTest, FilesShorterThanTheHeader) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Contents;
        const char* Message; // nullptr: accepted
    };
    // In "magic only" the program bank count is missing and counts as 0, although InesHeader still
    // holds the 4 of the image loaded before. In "counts only" the mapper comes out as 0 although
    // the old byte 6 still says 2.
    const Case cases[] = {
        {"empty", {}, "Unknown file format"},
        {"two bytes", Bytes("NE"), "Unknown file format"},
        {"magic only", Bytes("NES"), "The image holds no program ROM"},
        {"counts only", {'N', 'E', 'S', 0x1A, 1, 1}, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load({.Prg = 4, .Chr = 2, .Mapper = 2})); // leaves a full header behind
        const std::vector<uint8_t> before(InesHeader, InesHeader + 16);
        WriteFile("tiny.nes", c.Contents);
        PowerOff();
        platform::headless::ClearMessages();
        EXPECT_EQ(LoadInesImage("tiny.nes"), c.Message == nullptr) << c.Name;
        // The old header with its front overwritten by the file's bytes. For "counts only", bytes
        // 4 and 5 change from 4 and 2 to 1 and 1, and bytes 6 to 15 keep their old values.
        std::vector<uint8_t> header = before;
        std::copy(c.Contents.begin(), c.Contents.end(), header.begin());
        EXPECT_EQ(std::vector<uint8_t>(InesHeader, InesHeader + 16), header) << c.Name;
        if (c.Message) {
            ExpectOneMessage(c.Message, "Error");
            EXPECT_TRUE(PrgRom.empty()) << c.Name;
        } else {
            EXPECT_EQ(PrgBankCount, 1);
            EXPECT_EQ(ChrBankCount, 1);
            EXPECT_EQ(MapperNumber, 0); // bytes 6-15 are not in the file
            EXPECT_EQ(PrgRom.size(), 16385u);
        }
    }
}

// A refused image leaves its name and header bytes; the other fields keep the
// earlier image's values, no ROM buffer exists and nothing can be inserted.
TEST_F(LoaderTest, RefusedImagesLeaveNothingToInsert) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Header;
        const char* Message;
    };
    // Each row has a single reason for refusal: a wrong third letter with good counts, or good
    // magic with a program bank count of 0. The counts and byte 6 differ from those of first.nes,
    // so a field decoded before the refusal would show.
    const Case cases[] = {
        {"wrong magic", {'N', 'E', 'Z', 0x1A, 2, 1, 0x13, 0, 0}, "Unknown file format"},
        {"no program ROM",
         {'N', 'E', 'S', 0x1A, 0, 1, 0x13, 0, 0},
         "The image holds no program ROM"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load({.Prg = 8, .Chr = 2, .Mapper = 4, .Flags = MirrorBit}, "first.nes"));
        std::vector<uint8_t> image = c.Header;
        // Pads to the length of a full image, so that shortness plays no part in the refusal.
        // Header bytes 9 to 15 become 0x55 as well, and the memcmp below expects them in
        // InesHeader.
        image.resize(16 + 32768 + 8192, 0x55);
        WriteFile("refused.nes", image);
        PowerOff();
        platform::headless::ClearMessages();
        EXPECT_FALSE(LoadInesImage("refused.nes")) << c.Name;
        ExpectOneMessage(c.Message, "Error");
        EXPECT_EQ(ImageName, "refused.nes");
        EXPECT_EQ(0, std::memcmp(InesHeader, image.data(), 16)) << c.Name;
        EXPECT_EQ(PrgBankCount, 8);
        EXPECT_EQ(ChrBankCount, 2);
        EXPECT_EQ(MapperNumber, 4);
        // Byte 6 of first.nes: mapper 4 in the high nibble and MirrorBit in the low one. The
        // refused header would have given 0x13.
        EXPECT_EQ(RomFlags, 0x41);
        EXPECT_EQ(Mirroring, 1);
        EXPECT_TRUE(PrgRom.empty());
        EXPECT_TRUE(ChrRom.empty());
        EXPECT_FALSE(InsertCartridge());
        EXPECT_FALSE(CartridgeInserted());
        EXPECT_EQ(CpuPages[7], EmptyPage.data());
    }
}

TEST_F(LoaderTest, UnreadableFilesAreReportedWithTheSystemError) {
    std::filesystem::create_directory("folder.nes");
    struct Case {
        const char* Path;
        int Error;
    };
    // The expected text is built with strerror, so it follows the system's own wording. The image
    // name is set even when nothing could be read.
    const Case cases[] = {{"missing.nes", ENOENT}, {"folder.nes", EISDIR}};
    for (const Case& c : cases) {
        platform::headless::ClearMessages();
        EXPECT_FALSE(LoadInesImage(c.Path));
        ExpectOneMessage(std::string(c.Path) + ": " + std::strerror(c.Error), "Error");
        EXPECT_EQ(ImageName, c.Path);
        EXPECT_TRUE(PrgRom.empty());
        EXPECT_FALSE(InsertCartridge());
    }
}

// An image handed over as bytes is read as the file holding them is: the
// same result, message, header fields and buffers, whole or cut short.
TEST_F(LoaderTest, BytesAreReadAsTheFileHoldingThem) {
    const std::vector<uint8_t> image =
        MakeImage({.Prg = 2, .Chr = 1, .Mapper = 4, .Flags = TrainerBit | MirrorBit});
    // The cuts fall before the end of the magic (0 and 2), right after it, right after the header,
    // inside the trainer, inside program ROM and one byte before the end; the last size is the
    // whole image.
    for (const size_t size : {size_t{0}, size_t{2}, size_t{3}, size_t{16}, size_t{16 + 300},
                              size_t{16 + 512 + 20000}, image.size() - 1, image.size()}) {
        const std::vector<uint8_t> bytes(image.begin(), image.begin() + long(size));
        WriteFile("cut.nes", bytes);
        PowerOff();
        platform::headless::ClearMessages();
        const bool fromFile = LoadInesImage("cut.nes");
        // Messages, buffers and header are copied here because the PowerOff and ClearMessages
        // below empty the originals or the next load overwrites them.
        const auto fileMessages = Messages();
        const std::vector<uint8_t> filePrg = PrgRom, fileChr = ChrRom;
        const std::vector<uint8_t> fileTrainer(Trainer, Trainer + TrainerSize);
        const std::vector<uint8_t> fileHeader(InesHeader, InesHeader + InesHeaderSize);
        PowerOff();
        // A short image replaces only the header bytes it has, so bytes left from the file load
        // would hide a difference. The sizes also go up, so whatever a round leaves in InesHeader
        // is a shorter piece of the same header, which the next file covers.
        std::memset(InesHeader, 0, InesHeaderSize);
        platform::headless::ClearMessages();
        EXPECT_EQ(LoadInesImage(bytes.data(), bytes.size(), "cut.nes"), fromFile) << size;
        ASSERT_EQ(Messages().size(), fileMessages.size()) << size;
        for (size_t i = 0; i < Messages().size(); ++i)
            EXPECT_EQ(Messages()[i].Text, fileMessages[i].Text) << size;
        EXPECT_EQ(ImageName, "cut.nes");
        EXPECT_EQ(PrgRom, filePrg) << size;
        EXPECT_EQ(ChrRom, fileChr) << size;
        EXPECT_EQ(std::vector<uint8_t>(Trainer, Trainer + TrainerSize), fileTrainer) << size;
        EXPECT_EQ(std::vector<uint8_t>(InesHeader, InesHeader + InesHeaderSize), fileHeader)
            << size;
    }
}

// The 512 trainer bytes are not program ROM; insertion copies them to
// $7000-$71FF after the battery file was read.
TEST_F(LoaderTest, TrainerIsSkippedAndCopiedToSaveRam) {
    std::vector<uint8_t> battery(32768);
    for (size_t i = 0; i < battery.size(); ++i)
        battery[i] = static_cast<uint8_t>(i * 7);
    WriteFile("game.sav", battery);

    ASSERT_TRUE(Insert({.Prg = 2, .Chr = 1, .Flags = TrainerBit | BatteryBit}));
    // Built without BatteryBit, which changes only the header; the ROM bytes compared below are
    // the same.
    const std::vector<uint8_t> image = MakeImage({.Prg = 2, .Chr = 1, .Flags = TrainerBit});
    EXPECT_TRUE(std::equal(PrgRom.begin(), PrgRom.end() - 1, image.begin() + 16 + 512));
    EXPECT_TRUE(std::equal(ChrRom.begin(), ChrRom.end() - 1, image.begin() + 16 + 512 + 32768));
    for (uint16_t a = 0x6000; a < 0x8000; ++a) {
        const size_t i = a - 0x6000;
        // $7000 is offset 0x1000 of save RAM. The battery file has all 32768 bytes, so a trainer
        // copied before the file was read would be overwritten; the bytes on both sides of it must
        // still be the file's.
        const uint8_t expected =
            (a >= 0x7000 && a < 0x7200) ? TrainerPattern(a - 0x7000) : battery[i];
        ASSERT_EQ(CpuRead(a), expected) << std::hex << a;
    }
    // Each bank is known by its first byte, so program ROM that started 512 bytes early, at the
    // trainer, would not give this layout.
    EXPECT_EQ(PrgLayout(), Prg16(0, 1));
}

TEST_F(LoaderTest, TrainerCutShortReadsZeroForTheMissingBytes) {
    std::vector<uint8_t> image = MakeImage({.Prg = 1, .Chr = 0, .Flags = TrainerBit});
    // Keeps trainer bytes 0 to 99 and nothing of program ROM, so offset 99 is the last one from
    // the file and $8000 reads 0.
    image.resize(16 + 100);
    WriteFile("game.nes", image);
    ASSERT_TRUE(LoadInesImage("game.nes"));
    ASSERT_TRUE(InsertCartridge());
    EXPECT_EQ(CpuRead(0x7000 + 99), TrainerPattern(99));
    EXPECT_EQ(CpuRead(0x7000 + 100), 0);
    EXPECT_EQ(CpuRead(0x8000), 0);
}

TEST_F(LoaderTest, UnsupportedMapperIsReportedAndWritesAreIgnored) {
    // False here reports the unknown mapper, not an empty slot: the cartridge is in and can run.
    EXPECT_FALSE(Insert({.Prg = 4, .Chr = 2, .Mapper = 20}));
    ExpectOneMessage("game.nes: mapper 20 is not supported; the game may not run", "Vobix");
    EXPECT_TRUE(CartridgeInserted()); // runs with the common mapping
    Apply({{0x8000, 1}, {0xA000, 2}, {0xC000, 3}, {0xE000, 4}, {0xFFFF, 5}});
    // The first and last of the four 16 KB banks, in 8 KB banks 0, 1, 6 and 7, still in place
    // after the writes.
    EXPECT_EQ(PrgLayout(), Prg16(0, 3));
    EXPECT_EQ(ChrLayout(), Chr8(0));
}

} // namespace
