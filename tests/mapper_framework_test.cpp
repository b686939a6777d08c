// The bank primitives, the common initial mapping, CHR RAM, mirroring and
// mapper selection.
#include "cart_image.h"
#include "mapper/mapper.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "nes1/ppu.h"
#include "platform/headless.h"

namespace {

using namespace carttest;
using namespace nes1;
using platform::headless::Messages;

using FrameworkTest = CartridgeTest;

// PrgPattern gives the byte expected at an offset in the program data, so these reads tie CPU
// addresses to image offsets. $C000 is the start of the last of 8 banks, 7 * 16384 = 114688, and
// $FFFC lies four bytes before the end, 131072 - 4 = 131068.
TEST_F(FrameworkTest, DefaultMappingShowsFirstAndLastProgramBanks) {
    ASSERT_TRUE(Insert({.Prg = 8, .Chr = 2}));
    EXPECT_EQ(CpuRead(0x8000), PrgPattern(0));
    EXPECT_EQ(CpuRead(0xBFFF), PrgPattern(16383));
    EXPECT_EQ(CpuRead(0xC000), PrgPattern(114688));
    EXPECT_EQ(CpuRead(0xFFFC), PrgPattern(131068));
    EXPECT_EQ(PrgLayout(), Prg16(0, 7));
    EXPECT_EQ(ChrLayout(), Chr8(0));
    // The bank count less one, here 2 - 1. Mapper 3 relies on this mask.
    EXPECT_EQ(mapper::ChrBankMask, 1);

    // With a single 16 KB bank the first is also the last, so both halves show it: {0, 1, 0, 1}.
    ASSERT_TRUE(Insert({.Prg = 1, .Chr = 1}));
    EXPECT_EQ(PrgLayout(), Prg16(0, 0));
}

TEST_F(FrameworkTest, WithoutCharacterRomThePatternsAreChrRam) {
    ASSERT_TRUE(Insert({.Prg = 2, .Chr = 0}));
    EXPECT_TRUE(PatternsOnChrRam());
    // What a game writes through $2007 is what the pattern pages show.
    CpuWrite(0x2006, 0x13);
    // The second $2006 write completes the address, high byte first: $13 then $45 gives $1345,
    // where the $2007 write goes.
    CpuWrite(0x2006, 0x45);
    CpuWrite(0x2007, 0x9C);
    EXPECT_EQ(PatternByte(0x1345), 0x9C);
    // One call of each pattern primitive, with banks other than 0. On CHR RAM they must leave the
    // windows alone, or the game would lose sight of the memory it writes.
    mapper::MapChr1(0x0400, 3);
    mapper::MapChr4(0x1000, 1);
    mapper::MapChr8(0x0000, 1);
    EXPECT_TRUE(PatternsOnChrRam());
    // No banks, so the count less one is -1.
    EXPECT_EQ(mapper::ChrBankMask, -1);
}

// Each case runs one primitive on a fresh cartridge; 8 KB and 1 KB units.
TEST_F(FrameworkTest, PrimitivesSwitchOnlyTheirWindows) {
    struct Case {
        const char* Name;
        int Prg, Chr;
        void (*Switch)();
        std::array<int, 4> Program;
        std::array<int, 8> Patterns;
    };
    using namespace mapper;
    // Wrapping is by remainder, which also suits counts that are no power of two. Bank 255 on 3
    // program banks is 255 mod 6 = 3 in 8 KB units, and 1 KB bank 30 on 3 pattern banks is 30 mod
    // 24 = 6. It applies within a window too: 32 KB bank 1 on 3 banks needs 8 KB banks 4 to 7, of
    // which 6 and 7 wrap to 0 and 1.
    const Case cases[] = {
        {"MapPrg16 $8000 2", 8, 4, [] { MapPrg16(0x8000, 2); }, {4, 5, 14, 15}, Chr8(0)},
        {"MapPrg16 $C000 3", 8, 4, [] { MapPrg16(0xC000, 3); }, {0, 1, 6, 7}, Chr8(0)},
        {"MapPrg8 $E000 3", 8, 4, [] { MapPrg8(0xE000, 3); }, {0, 1, 14, 3}, Chr8(0)},
        {"MapPrg8 $A000 9", 8, 4, [] { MapPrg8(0xA000, 9); }, {0, 9, 14, 15}, Chr8(0)},
        {"MapPrg32 2", 8, 4, [] { MapPrg32(0x8000, 2); }, Prg32(2), Chr8(0)},
        {"MapChr1 $1400 12",
         8,
         4,
         [] { MapChr1(0x1400, 12); },
         Prg16(0, 7),
         {0, 1, 2, 3, 4, 12, 6, 7}},
        {"MapChr1 $1800 30",
         8,
         4,
         [] { MapChr1(0x1800, 30); },
         Prg16(0, 7),
         {0, 1, 2, 3, 4, 5, 30, 7}},
        {"MapChr4 $1000 5", 8, 4, [] { MapChr4(0x1000, 5); }, Prg16(0, 7), Chr4(0, 5)},
        {"MapChr4 $0000 3", 8, 4, [] { MapChr4(0x0000, 3); }, Prg16(0, 7), Chr4(3, 1)},
        {"MapChr8 3", 8, 4, [] { MapChr8(0x0000, 3); }, Prg16(0, 7), Chr8(3)},
        // Banks past the image wrap at the data size.
        {"MapPrg16 on 8 banks, 9", 8, 4, [] { MapPrg16(0x8000, 9); }, {2, 3, 14, 15}, Chr8(0)},
        {"MapPrg16 on 3 banks, 4", 3, 3, [] { MapPrg16(0x8000, 4); }, Prg16(1, 2), Chr8(0)},
        {"MapPrg8 on 3 banks, 255", 3, 3, [] { MapPrg8(0x8000, 255); }, {3, 1, 4, 5}, Chr8(0)},
        {"MapPrg32 on 1 bank shows it twice",
         1,
         1,
         [] { MapPrg32(0x8000, 0); },
         {0, 1, 0, 1},
         Chr8(0)},
        {"MapPrg32 on 3 banks, 1", 3, 3, [] { MapPrg32(0x8000, 1); }, {4, 5, 0, 1}, Chr8(0)},
        {"MapChr1 on 3 banks, 30",
         2,
         3,
         [] { MapChr1(0x0000, 30); },
         Prg16(0, 1),
         {6, 1, 2, 3, 4, 5, 6, 7}},
        {"MapChr8 on 3 banks, 4", 2, 3, [] { MapChr8(0x0000, 4); }, Prg16(0, 1), Chr8(1)},
        {"MapChr4 on 1 bank, 255", 2, 1, [] { MapChr4(0x1000, 255); }, Prg16(0, 1), Chr4(0, 1)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Insert({.Prg = c.Prg, .Chr = c.Chr})) << c.Name;
        c.Switch();
        EXPECT_EQ(PrgLayout(), c.Program) << c.Name;
        EXPECT_EQ(ChrLayout(), c.Patterns) << c.Name;
    }
}

TEST_F(FrameworkTest, SwitchesLeaveTheFixedPagesAlone) {
    // The switches below cover the whole program and pattern ranges, CPU pages 4-7 and pattern
    // pages 0-7. A loop running one entry too far in either would show up in page 8.
    ASSERT_TRUE(Insert({.Prg = 8, .Chr = 4, .Flags = BatteryBit}));
    mapper::MapPrg32(0x8000, 3);
    mapper::MapChr8(0x0000, 3);
    EXPECT_EQ(CpuPages[0], CpuRam);
    EXPECT_EQ(CpuPages[1], EmptyPage.data());
    EXPECT_EQ(CpuPages[2], EmptyPage.data());
    EXPECT_EQ(CpuPages[3], SaveRam);
    EXPECT_EQ(CpuPages[8], EmptyPage.data());
    EXPECT_EQ(PpuPages[8], ChrRom.data() + 0x2000); // the spare entry keeps the common mapping
}

// Needs no cartridge: the call sets the flag and the mask together, 1 giving 0x800 and 0 giving
// 0x400, the masks used in the board tables.
TEST_F(FrameworkTest, SetMirroringSetsTheMask) {
    mapper::SetMirroring(1);
    EXPECT_EQ(Mirroring, 1);
    EXPECT_EQ(MirrorMask, 2048);
    mapper::SetMirroring(0);
    EXPECT_EQ(Mirroring, 0);
    EXPECT_EQ(MirrorMask, 1024);
}

TEST_F(FrameworkTest, SupportedNumbersNeedNoMessage) {
    ASSERT_TRUE(Insert({.Prg = 8, .Chr = 4}));
    // The boards are selected one after another on the same cartridge, so each must also cope with
    // the state the previous one left.
    for (uint32_t number :
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 19, 21, 22, 33, 34}) {
        EXPECT_TRUE(mapper::SelectMapper(number)) << number;
        EXPECT_TRUE(Messages().empty()) << number;
    }
}

TEST_F(FrameworkTest, UnsupportedNumbersAreReportedWithTheImagesName) {
    // Mapper 2 has a write handler of its own, so the first unsupported number must really replace
    // it with IgnoreWrite.
    ASSERT_TRUE(Insert({.Prg = 8, .Chr = 4, .Mapper = 2}));
    for (uint32_t number : {12, 13, 14, 20, 23, 32, 35, 100, 255}) {
        platform::headless::ClearMessages();
        // Moves the program windows to 16 KB banks 2 and 3 first; otherwise the layout check below
        // would pass even if SelectMapper restored nothing.
        mapper::MapPrg32(0x8000, 1);
        EXPECT_FALSE(mapper::SelectMapper(number)) << number;
        // Must be fatal, as the next lines index the first message.
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].Text, "game.nes: mapper " + std::to_string(number) +
                                          " is not supported; the game may not run");
        EXPECT_EQ(Messages()[0].Caption, "Vobix");
        EXPECT_EQ(MapperWrite, mapper::IgnoreWrite);
        EXPECT_EQ(PrgLayout(), Prg16(0, 7)) << "the common mapping is in force";
    }
}

} // namespace
