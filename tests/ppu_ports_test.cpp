// The PPU's CPU ports: status and data reads, address, scroll, sprite and
// data writes with mirroring on write, and sprite DMA.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "nes1/memory.h"
#include "nes1/ppu.h"

namespace {

using namespace nes1;

// Reset ports over cleared memory, character ROM with a distinct pattern in
// the pattern pages and program ROM with another at $8000-$FFFF.
class PpuPorts : public ::testing::Test {
  protected:
    // The page tables point straight into these two arrays, so their pointers are good just as
    // long as the fixture object of the running test.
    uint8_t Chr[0x2000];
    uint8_t Prg[0x8000];

    void SetUp() override {
        std::memset(CpuRam, 0, sizeof CpuRam);
        std::memset(PpuMem, 0, sizeof PpuMem);
        std::memset(SpriteRam, 0, sizeof SpriteRam);
        std::memset(PpuRegs, 0, sizeof PpuRegs);
        ClearPages();
        CpuPages[0] = CpuRam;
        for (int i = 0; i < 0x2000; ++i)
            Chr[i] = static_cast<uint8_t>(i * 7 + 3);
        for (int i = 0; i < 8; ++i)
            PpuPages[i] = Chr + i * 0x400;
        // Mixing in the high byte gives each 256-byte page its own sequence: offset 0x5F00 starts
        // with 0x5F, offset 0x7F00 with 0x7F. The DMA test tells ROM pages apart by this.
        for (int i = 0; i < 0x8000; ++i)
            Prg[i] = static_cast<uint8_t>(i ^ (i >> 8));
        // A CPU page is 8 KB, so the index is the address shifted right by 13: $8000 gives 4 and
        // $E000 gives 7.
        for (int i = 0; i < 4; ++i)
            CpuPages[4 + i] = Prg + i * 0x2000;
        MirrorMask = 0x400;
        ResetMachine();
    }

    // The page tables and MirrorMask are globals that outlive the fixture. Without this they would
    // keep pointing into the destroyed Chr and Prg, and a mask set by one test would reach the
    // next.
    void TearDown() override {
        ClearPages();
        MirrorMask = 0x400;
    }

    // The port takes the high byte first. Two writes replace all 16 bits, whatever was there, and
    // make the next read of $2007 a dummy.
    static void SetAddress(uint16_t a) {
        CpuWrite(0x2006, static_cast<uint8_t>(a >> 8));
        CpuWrite(0x2006, static_cast<uint8_t>(a));
    }

    // The write also steps the address, so a test that wants to read the same byte back has to
    // call SetAddress again.
    static void Poke(uint16_t a, uint8_t v) {
        SetAddress(a);
        CpuWrite(0x2007, v);
    }

    // PPU memory addresses whose byte differs from `before`.
    static std::vector<int> Changed(const std::vector<uint8_t>& before) {
        // The scan goes upwards, so the result is in ascending order and expected lists must be
        // sorted the same way.
        std::vector<int> changed;
        for (int i = 0; i < PpuMemSize; ++i)
            if (PpuMem[i] != before[i]) changed.push_back(i);
        return changed;
    }

    static std::vector<uint8_t> PpuMemCopy() { return {PpuMem, PpuMem + PpuMemSize}; }
};

TEST_F(PpuPorts, StatusReadClearsVblankAndSpriteHitOnly) {
    PpuStatus = 0xC0;
    // Both are set to values that a status read would disturb if it touched the scroll toggle or
    // the dummy-read flag.
    ScrollToggle = 1;
    VramReadSkip = 0;
    EXPECT_EQ(CpuRead(0x2002), 0xC0);
    EXPECT_EQ(CpuRead(0x2002), 0x00);
    EXPECT_EQ(ScrollToggle, 1);
    EXPECT_EQ(VramReadSkip, 0);
}

TEST_F(PpuPorts, DataReadsStartWithADummyAndStepByCtrlBit2) {
    // Each byte equals the low byte of its address, so a value read shows where it came from: from
    // $2108, steps of 1 give 08, 09, 0A and steps of 32 give 08, 28, 48.
    for (int i = 0; i < 0x100; ++i)
        PpuMem[0x2100 + i] = static_cast<uint8_t>(i);
    const struct {
        uint8_t Ctrl;
        std::vector<int> Expected;
    } cases[] = {
        {0x00, {0xFF, 0x08, 0x09, 0x0A}},
        {0x04, {0xFF, 0x08, 0x28, 0x48}},
    };
    for (const auto& c : cases) {
        CpuWrite(0x2000, c.Ctrl);
        CpuWrite(0x2006, 0x21);
        CpuWrite(0x2006, 0x08);
        for (size_t i = 0; i < c.Expected.size(); ++i)
            EXPECT_EQ(CpuRead(0x2007), c.Expected[i]) << "ctrl " << int(c.Ctrl) << " read " << i;
    }
}

TEST_F(PpuPorts, DummyReadDoesNotMoveTheAddress) {
    SetAddress(0x2400);
    EXPECT_EQ(CpuRead(0x2007), 0xFF);
    EXPECT_EQ(VramAddr, 0x2400);
}

TEST_F(PpuPorts, DataWriteAfterAddressClearsTheDummyRead) {
    // The write at $2000 steps the address to $2001, and the first read after it must already
    // return that byte instead of the dummy 0xFF.
    PpuMem[0x2001] = 0x5D;
    Poke(0x2000, 0x11);
    EXPECT_EQ(CpuRead(0x2007), 0x5D);
}

// Pattern reads go through PpuPages; pattern writes land in PpuMem only.
TEST_F(PpuPorts, PatternAreaReadsRomAndWritesPpuMem) {
    SetAddress(0x1C05);
    // This read is the dummy. The next one looks in page 0x1C05 >> 10 = 7, at offset 5.
    CpuRead(0x2007);
    EXPECT_EQ(CpuRead(0x2007), Chr[0x1C05]);
    const uint8_t rom = Chr[0x0005];
    Poke(0x0005, 0xEE);
    EXPECT_EQ(PpuMem[0x0005], 0xEE);
    EXPECT_EQ(Chr[0x0005], rom);
    SetAddress(0x0005);
    CpuRead(0x2007);
    EXPECT_EQ(CpuRead(0x2007), rom);
}

TEST_F(PpuPorts, PaletteAndHighAreaReadFromPpuMem) {
    PpuMem[0x3F01] = 0x2A;
    // $2000 is still zero here, so reading 0x3B shows that $3000 is read from its own byte and not
    // from the name table below it.
    PpuMem[0x3000] = 0x3B;
    SetAddress(0x3F01);
    CpuRead(0x2007);
    EXPECT_EQ(CpuRead(0x2007), 0x2A);
    SetAddress(0x3000);
    CpuRead(0x2007);
    EXPECT_EQ(CpuRead(0x2007), 0x3B);
}

// Addresses above $3FFF between accesses are folded at the next access.
TEST_F(PpuPorts, AddressIsMaskedTo14BitsAtEachAccess) {
    PpuMem[0x3FFF] = 0x61;
    SetAddress(0xFFFF);
    EXPECT_EQ(VramAddr, 0xFFFF);
    CpuRead(0x2007);
    EXPECT_EQ(CpuRead(0x2007), 0x61);
    // The access used $3FFF, but the step leaves the sum unfolded: 0x3FFF + 1 stays 0x4000 until
    // the next access masks it.
    EXPECT_EQ(VramAddr, 0x4000);
    SetAddress(0x7F10);
    CpuWrite(0x2007, 0x0C);
    EXPECT_EQ(PpuMem[0x3F10], 0x0C);
    EXPECT_EQ(PpuMem[0x3F00], 0x0C) << "the $3F10 rule applies to the folded address";
}

// Each write moves the old low byte up and puts the new one below: 0x12, then 0x1234, then 0x3456.
// The oldest byte drops out and no write counts as first or second.
TEST_F(PpuPorts, AddressWritesShiftWithoutToggle) {
    CpuWrite(0x2006, 0x12);
    CpuWrite(0x2006, 0x34);
    CpuWrite(0x2006, 0x56);
    EXPECT_EQ(VramAddr, 0x3456);
    EXPECT_EQ(VramReadSkip, 1);
}

// The mirror address is the written address XOR the mask: 0x2C05 ^ 0x400 = 0x2805 and 0x2400 ^
// 0xC00 = 0x2800.
TEST_F(PpuPorts, NameTableWritesAlsoWriteTheirMirror) {
    const struct {
        int32_t Mask;
        uint16_t Addr;
        uint16_t Mirror;
    } cases[] = {
        {0x400, 0x2C05, 0x2805}, {0x400, 0x2005, 0x2405}, {0x400, 0x23C0, 0x27C0},
        {0x800, 0x2C05, 0x2405}, {0x800, 0x2005, 0x2805}, {0xC00, 0x2C05, 0x2005},
        {0xC00, 0x2400, 0x2800}, {0xC00, 0x2FFF, 0x23FF},
    };
    for (const auto& c : cases) {
        // Some addresses occur in several cases. Without clearing, they would already hold 0x55
        // and Changed would not report them.
        std::memset(PpuMem, 0, sizeof PpuMem);
        MirrorMask = c.Mask;
        const std::vector<uint8_t> before = PpuMemCopy();
        Poke(c.Addr, 0x55);
        const std::vector<int> expected = c.Addr < c.Mirror ? std::vector<int>{c.Addr, c.Mirror}
                                                            : std::vector<int>{c.Mirror, c.Addr};
        EXPECT_EQ(Changed(before), expected) << std::hex << c.Mask << " " << c.Addr;
    }
}

TEST_F(PpuPorts, WritesOutsideNameTablesChangeOnlyTheirByte) {
    // The addresses lie on both sides of the name tables and in the palette. $3F10 is left out
    // because a write there sets other bytes too.
    for (uint16_t a :
         {0x0005, 0x1FFF, 0x3005, 0x3EFF, 0x3F00, 0x3F11, 0x3F14, 0x3F1F, 0x3F20, 0x3FFF}) {
        const std::vector<uint8_t> before = PpuMemCopy();
        // One more than the old value is sure to differ from it, so the write shows up in Changed.
        Poke(a, static_cast<uint8_t>(before[a] + 1));
        EXPECT_EQ(Changed(before), std::vector<int>{a}) << std::hex << a;
    }
}

TEST_F(PpuPorts, WriteAt3F10SetsEveryColourZero) {
    Poke(0x3F10, 0x0F);
    for (int a = 0x3F00; a < 0x3F20; ++a)
        EXPECT_EQ(PpuMem[a], a % 4 == 0 ? 0x0F : 0x00) << std::hex << a;
    // The rule works one way: a write at $3F00 changes that byte alone and the other colour zeros
    // keep 0x0F.
    Poke(0x3F00, 0x21);
    EXPECT_EQ(PpuMem[0x3F00], 0x21);
    for (int a = 0x3F04; a < 0x3F20; a += 4)
        EXPECT_EQ(PpuMem[a], 0x0F) << std::hex << a;
}

TEST_F(PpuPorts, DataWritesStepTheAddress) {
    CpuWrite(0x2000, 0x04);
    SetAddress(0x2000);
    CpuWrite(0x2007, 1);
    CpuWrite(0x2007, 2);
    EXPECT_EQ(PpuMem[0x2000], 1);
    EXPECT_EQ(PpuMem[0x2020], 2);
    EXPECT_EQ(VramAddr, 0x2040);
}

TEST_F(PpuPorts, ScrollWritesAlternateAndDropLargeY) {
    // The cases run in order and build on each other: 240 and 255 are dropped and leave the 239 of
    // the first case, while 241 leaves the 0 stored just before it. A dropped Y still flips the
    // toggle back.
    const struct {
        uint8_t X, Y;
        uint8_t ExpectedY;
    } cases[] = {{5, 239, 239}, {6, 240, 239}, {7, 255, 239}, {8, 0, 0}, {9, 241, 0}};
    for (const auto& c : cases) {
        ScrollChanged = 0;
        CpuWrite(0x2005, c.X);
        EXPECT_EQ(ScrollToggle, 1);
        CpuWrite(0x2005, c.Y);
        EXPECT_EQ(ScrollToggle, 0) << int(c.Y);
        EXPECT_EQ(ScrollX, c.X);
        EXPECT_EQ(ScrollY, c.ExpectedY) << int(c.Y);
        EXPECT_EQ(ScrollChanged, 1);
    }
}

TEST_F(PpuPorts, StatusReadDoesNotResetTheScrollToggle) {
    PpuStatus = 0x80;
    CpuWrite(0x2005, 10);
    CpuRead(0x2002);
    // Had the status read cleared the toggle, this 20 would land in ScrollX.
    CpuWrite(0x2005, 20);
    EXPECT_EQ(ScrollX, 10);
    EXPECT_EQ(ScrollY, 20);
}

TEST_F(PpuPorts, ScrollAndAddressAreIndependent) {
    SetAddress(0x2345);
    CpuWrite(0x2005, 1);
    CpuWrite(0x2005, 2);
    EXPECT_EQ(VramAddr, 0x2345);
    ScrollX = 3;
    ScrollY = 4;
    SetAddress(0x2000);
    EXPECT_EQ(ScrollX, 3);
    EXPECT_EQ(ScrollY, 4);
    EXPECT_EQ(ScrollToggle, 0);
}

TEST_F(PpuPorts, SpriteDataWrapsOamAddr) {
    CpuWrite(0x2003, 0xFE);
    CpuWrite(0x2004, 1);
    CpuWrite(0x2004, 2);
    CpuWrite(0x2004, 3);
    EXPECT_EQ(SpriteRam[0xFE], 1);
    EXPECT_EQ(SpriteRam[0xFF], 2);
    EXPECT_EQ(SpriteRam[0x00], 3);
    // SpriteRam is longer than 256 bytes, so this checks that the third write wrapped to 0 and did
    // not run on to 0x100.
    EXPECT_EQ(SpriteRam[0x100], 0);
    EXPECT_EQ(OamAddr, 1);
}

TEST_F(PpuPorts, SpriteDmaCopiesWorkRamPageOrMappedRom) {
    // The added page number makes the eight work RAM pages differ. The 0xEE above them and the
    // 0xDD in SaveRam would show a copy taken from the wrong memory.
    for (int i = 0; i < 0x800; ++i)
        CpuRam[i] = static_cast<uint8_t>(i * 3 + (i >> 8));
    for (int i = 0x800; i < CpuRamSize; ++i)
        CpuRam[i] = 0xEE;
    SaveRam[0x100] = 0xDD;
    // Below $8000 the source is work RAM page (value & 7), even for $60-$7F: 0x0A gives page 2 and
    // 0x61 page 1. From 0x80 up it is mapped ROM: 0xDF gives offset 0xDF00 - 0x8000 = 0x5F00.
    const struct {
        uint8_t Page;
        const uint8_t* Source;
    } cases[] = {
        {0x00, CpuRam},
        {0x02, CpuRam + 0x200},
        {0x0A, CpuRam + 0x200},
        {0x07, CpuRam + 0x700},
        {0x61, CpuRam + 0x100},
        {0x7F, CpuRam + 0x700},
        {0x80, Prg},
        {0xC0, Prg + 0x4000},
        {0xDF, Prg + 0x5F00},
        {0xFF, Prg + 0x7F00},
    };
    for (const auto& c : cases) {
        std::memset(SpriteRam, 0, sizeof SpriteRam);
        // A nonzero OamAddr shows that the copy starts at SpriteRam[0] regardless, and that DMA
        // leaves OamAddr as it was.
        CpuWrite(0x2003, 0x40);
        CpuWrite(0x4014, c.Page);
        EXPECT_EQ(0, std::memcmp(SpriteRam, c.Source, 256)) << std::hex << int(c.Page);
        EXPECT_EQ(SpriteRam[256], 0);
        EXPECT_EQ(OamAddr, 0x40);
        EXPECT_EQ(CpuRead(0x4014), 0) << "the DMA value is not stored";
    }
}

} // namespace
