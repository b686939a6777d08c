// The CPU bus: region decode, mirrors, unmapped reads and the mapper hook;
// the machine reset.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "c6502/cpu.h"
#include "mapper/mapper.h"
#include "nes1/memory.h"
#include "nes1/pads.h"
#include "nes1/ppu.h"
#include "nes1/scanline.h"

namespace {

using namespace nes1;

struct MapperCall {
    uint16_t Addr;
    uint8_t Value;
};

// The log is global because the handler is a plain function with no fixture to write to. Entries
// stand in call order, and SetUp empties the log so a test sees only its own writes.
std::vector<MapperCall> MapperCalls;

void RecordMapperWrite(uint16_t addr, uint8_t value) { MapperCalls.push_back({addr, value}); }

// A powered-off machine with work RAM mapped, four distinct 8 KB program
// banks at $8000-$FFFF and a recording mapper handler.
class Bus : public ::testing::Test {
  protected:
    // CpuPages points straight into this array, so the mappings must not outlive the fixture
    // object; TearDown drops them.
    uint8_t Prg[4][0x2000];

    void SetUp() override {
        std::memset(CpuRam, 0, sizeof CpuRam);
        std::memset(SaveRam, 0, sizeof SaveRam);
        std::memset(PpuMem, 0, sizeof PpuMem);
        std::memset(SpriteRam, 0, sizeof SpriteRam);
        std::memset(IoRegs, 0, sizeof IoRegs);
        std::memset(PpuRegs, 0, sizeof PpuRegs);
        ClearPages();
        CpuPages[0] = CpuRam;
        for (int bank = 0; bank < 4; ++bank) {
            // Each bank gets its own range of values: bank 0 holds $00-$3E and bank 3 holds
            // $C0-$FE. No byte is $FF, so program data cannot be mistaken for an unmapped read.
            // The period of 63 also makes an offset that is wrong by a power of two give a
            // different value.
            for (int i = 0; i < 0x2000; ++i)
                Prg[bank][i] = static_cast<uint8_t>(bank * 0x40 + i % 0x3F);
            CpuPages[4 + bank] = Prg[bank];
        }
        // The banks must be mapped by now, since the reset fetches the CPU's start address from
        // $FFFC. The recording handler goes in afterwards, so the log begins with the test's own
        // writes.
        ResetMachine();
        MapperCalls.clear();
        MapperWrite = RecordMapperWrite;
    }

    void TearDown() override {
        MapperWrite = mapper::IgnoreWrite;
        ClearPages();
    }
};

// Copies of everything a stray write could change.
struct MachineImage {
    std::vector<uint8_t> Bytes;

    // Joins the arrays in a fixed order, so two images compare with a single ==. VramAddr and
    // ScrollToggle are not among them and need checks of their own.
    static MachineImage Take() {
        MachineImage image;
        for (auto [data, size] : {std::pair<const uint8_t*, size_t>{CpuRam, sizeof CpuRam},
                                  {SaveRam, sizeof SaveRam},
                                  {PpuMem, sizeof PpuMem},
                                  {SpriteRam, sizeof SpriteRam},
                                  {IoRegs, sizeof IoRegs},
                                  {PpuRegs, sizeof PpuRegs}})
            image.Bytes.insert(image.Bytes.end(), data, data + size);
        return image;
    }
};

// The bus masks data addresses to 11 bits: $17FF & $07FF is $07FF, and $0805, $1005 and $1805 all
// come down to $0005.
TEST_F(Bus, WorkRamIsMirroredFourTimes) {
    CpuWrite(0x0005, 0x42);
    CpuWrite(0x17FF, 0x99); // lands at $07FF
    for (uint16_t a : {0x0005, 0x0805, 0x1005, 0x1805})
        EXPECT_EQ(CpuRead(a), 0x42) << std::hex << a;
    EXPECT_EQ(CpuRam[0x7FF], 0x99);
    EXPECT_EQ(CpuRead(0x1FFF), 0x99);
    EXPECT_EQ(CpuRam[0x1805], 0) << "data writes never reach the upper array";
}

// Fetches read CpuPages[0] unmirrored: $0800-$1FFF see the array's upper part.
TEST_F(Bus, FetchFromWorkRamIsNotMirrored) {
    // Both bytes are planted in the array directly, because a bus write to $0805 would land on
    // $0005.
    CpuRam[0x0005] = 0x11;
    CpuRam[0x0805] = 0x22;
    EXPECT_EQ(CpuFetch(0x0005), 0x11);
    EXPECT_EQ(CpuFetch(0x0805), 0x22);
    EXPECT_EQ(CpuRead(0x0805), 0x11);
}

TEST_F(Bus, SaveRamReadsBackWithAndWithoutBatteryAndIsNotRom) {
    // Window 3 covers $6000-$7FFF. Data reads and writes go to SaveRam even while the page table
    // shows EmptyPage there, so the mapping matters to fetches alone.
    for (bool battery : {false, true}) {
        CpuPages[3] = battery ? SaveRam : EmptyPage.data();
        CpuWrite(0x6000, 0x5A);
        CpuWrite(0x7FFF, 0xA5);
        EXPECT_EQ(CpuRead(0x6000), 0x5A) << battery;
        EXPECT_EQ(CpuRead(0x7FFF), 0xA5) << battery;
        EXPECT_EQ(SaveRam[0x0000], 0x5A);
        EXPECT_EQ(SaveRam[0x1FFF], 0xA5);
        EXPECT_EQ(CpuRead(0x8000), Prg[0][0]);
        EXPECT_TRUE(MapperCalls.empty());
    }
}

TEST_F(Bus, BatteryRamIsFetchedAsWritten) {
    CpuPages[3] = SaveRam;
    CpuWrite(0x6000, 0xEA);
    CpuWrite(0x6001, 0x4C);
    EXPECT_EQ(CpuFetch(0x6000), 0xEA);
    EXPECT_EQ(CpuFetch(0x6001), 0x4C);
}

// Windows with nothing mapped read $FF and never outside the machine's memory.
TEST_F(Bus, FetchFromEmptyWindowReadsFF) {
    // SetUp has mapped work RAM and the program banks, so they are taken out again. Register
    // addresses such as $2002 and $4016 are in the list because a fetch goes by the page table and
    // reaches no register.
    ClearPages();
    for (uint16_t a : {0x0000, 0x2000, 0x2002, 0x3FFF, 0x4000, 0x4016, 0x5FFF, 0x6000, 0x7FFF,
                       0x8000, 0xBFFF, 0xFFFF})
        EXPECT_EQ(CpuFetch(a), 0xFF) << std::hex << a;
}

TEST_F(Bus, ProgramRomIsReadThroughThePageTable) {
    // The top three address bits pick the window and the low 13 the offset. $C123 is window 6, so
    // bank 2 at offset $0123: 291 % 63 is 39, and $80 + $27 gives $A7.
    const struct {
        uint16_t Addr;
        int Bank;
    } cases[] = {{0x8000, 0}, {0x9FFF, 0}, {0xA000, 1}, {0xC123, 2}, {0xFFFC, 3}, {0xFFFF, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(CpuRead(c.Addr), Prg[c.Bank][c.Addr & 0x1FFF]) << std::hex << c.Addr;
        EXPECT_EQ(CpuFetch(c.Addr), Prg[c.Bank][c.Addr & 0x1FFF]) << std::hex << c.Addr;
    }
}

TEST_F(Bus, UnmappedIoReadsGiveFF) {
    // The registers get values other than $FF, so a read that let one through would show.
    PpuCtrl = 0x12;
    PpuMask = 0x34;
    OamAddr = 0x56;
    for (uint16_t a : {0x2000, 0x2001, 0x2003, 0x2004, 0x2005, 0x2006, 0x2008, 0x200A, 0x200F,
                       0x2012, 0x2017, 0x3FFF, 0x4018, 0x4020, 0x5000, 0x5FFF})
        EXPECT_EQ(CpuRead(a), 0xFF) << std::hex << a;
}

TEST_F(Bus, UnmappedIoWritesChangeNothing) {
    // Memory and registers start out zeroed, so a stray $77 would stand out. $2008 and $200A are
    // in the list because they must not act as mirrors of $2000 and $2002.
    const MachineImage before = MachineImage::Take();
    for (uint16_t a : {0x2002, 0x2008, 0x200A, 0x200F, 0x3FFF, 0x4018, 0x5000, 0x5FFF})
        CpuWrite(a, 0x77);
    EXPECT_EQ(MachineImage::Take().Bytes, before.Bytes);
    EXPECT_EQ(VramAddr, 0);
    EXPECT_EQ(ScrollToggle, 0);
    EXPECT_TRUE(MapperCalls.empty());
}

TEST_F(Bus, RomWritesReachTheMapperWithTheirAddresses) {
    const MachineImage before = MachineImage::Take();
    // The addresses touch all four ROM windows. Each write carries its address's high byte, $E1
    // for $E123, so a call logged out of order or with the wrong value is caught.
    const uint16_t addrs[] = {0x8000, 0x9FFF, 0xA001, 0xC000, 0xE123, 0xFFFF};
    for (uint16_t a : addrs)
        CpuWrite(a, static_cast<uint8_t>(a >> 8));
    ASSERT_EQ(MapperCalls.size(), std::size(addrs));
    for (size_t i = 0; i < std::size(addrs); ++i) {
        EXPECT_EQ(MapperCalls[i].Addr, addrs[i]);
        EXPECT_EQ(MapperCalls[i].Value, addrs[i] >> 8);
    }
    EXPECT_EQ(CpuRead(0x8000), Prg[0][0]) << "ROM never changes";
    EXPECT_EQ(CpuRead(0xFFFF), Prg[3][0x1FFF]);
    EXPECT_EQ(MachineImage::Take().Bytes, before.Bytes);
}

TEST_F(Bus, IoWritesStoreTheirRegisters) {
    // The table points at the storage itself, since reading $2000, $2001 or $2003 over the bus
    // gives $FF and not the value written.
    const struct {
        uint16_t Addr;
        uint8_t* Byte;
    } cases[] = {{0x2000, &PpuCtrl},      {0x2001, &PpuMask},      {0x2003, &OamAddr},
                 {0x4000, &IoRegs[0x00]}, {0x4013, &IoRegs[0x13]}, {0x4015, &IoRegs[0x15]},
                 {0x4016, &IoRegs[0x16]}, {0x4017, &IoRegs[0x17]}};
    for (const auto& c : cases) {
        CpuWrite(c.Addr, 0xC3);
        EXPECT_EQ(*c.Byte, 0xC3) << std::hex << c.Addr;
    }
}

// Values that ResetMachine sets, and values it must leave alone.
TEST_F(Bus, ResetMachineResetsPortsAndCountersOnly) {
    // Every field that the reset sets starts at a value unlike its reset value, such as FrameSkip
    // 7 against 2 and VramReadSkip 0 against 1, so a skipped assignment fails the test.
    FrameSkip = 7;
    FrameSkipCount = 1;
    Pad1State = 0xFF;
    Pad2State = 0xAA;
    Pad1ReadIndex = 3;
    Pad2ReadIndex = 5;
    PpuCtrl = 0x80;
    PpuMask = 0x18;
    PpuStatus = 0xC0;
    OamAddr = 0x40;
    PpuRegs[4] = 0x99;
    VramAddr = 0x2345;
    VramReadSkip = 0;
    ScrollToggle = 1;
    ScrollX = 12;
    ScrollY = 34;
    ScrollChanged = 1;
    CurrentLine = 100;
    MirrorMask = 0x800;
    CpuRam[0x123] = 0x45;
    SaveRam[0x1FFF] = 0x67;
    PpuMem[0x2000] = 0x89;
    SpriteRam[0xFF] = 0xAB;
    IoRegs[0x15] = 0x0F;
    IoRegs[0x16] = 0x01;
    CpuPages[3] = SaveRam;
    // The pointers are kept, not the bytes, because the reset must leave the mapping itself alone.
    // Window 3 was moved to SaveRam just before, so a rebuilt default table would differ.
    const uint8_t* pages[PageCount];
    std::copy(std::begin(CpuPages), std::end(CpuPages), pages);

    ResetMachine();

    EXPECT_EQ(FrameSkip, 2);
    EXPECT_EQ(FrameSkipCount, 0);
    EXPECT_EQ(Pad1State, 0);
    EXPECT_EQ(Pad2State, 0);
    EXPECT_EQ(Pad1ReadIndex, 0);
    EXPECT_EQ(Pad2ReadIndex, 0);
    EXPECT_EQ(PpuCtrl, 0);
    EXPECT_EQ(PpuMask, 0);
    EXPECT_EQ(PpuStatus, 0);
    EXPECT_EQ(OamAddr, 0);
    EXPECT_EQ(VramAddr, 0);
    EXPECT_EQ(VramReadSkip, 1);
    EXPECT_EQ(ScrollToggle, 0);
    EXPECT_EQ(CurrentLine, 0);

    EXPECT_EQ(PpuRegs[4], 0x99);
    EXPECT_EQ(ScrollX, 12);
    EXPECT_EQ(ScrollY, 34);
    EXPECT_EQ(ScrollChanged, 1);
    EXPECT_EQ(MirrorMask, 0x800);
    EXPECT_EQ(CpuRam[0x123], 0x45);
    EXPECT_EQ(SaveRam[0x1FFF], 0x67);
    EXPECT_EQ(PpuMem[0x2000], 0x89);
    EXPECT_EQ(SpriteRam[0xFF], 0xAB);
    EXPECT_EQ(IoRegs[0x15], 0x0F);
    EXPECT_EQ(IoRegs[0x16], 0x01);
    for (int i = 0; i < PageCount; ++i)
        EXPECT_EQ(CpuPages[i], pages[i]) << i;
    // Neither ResetMachine nor SetUp restores this global, so it is put back by hand; otherwise
    // later tests would run with the changed mask.
    MirrorMask = 0x400;
}

// The CPU is reset last, from the vector at $FFFC as mapped.
TEST_F(Bus, ResetMachineResetsTheCpuFromTheMappedVector) {
    // $FFFC lies in window 7 at offset $1FFC, which is bank 3. The low byte comes first, so $34
    // and $C2 make $C234. PC is cleared because SetUp's own reset has already loaded it.
    Prg[3][0x1FFC] = 0x34;
    Prg[3][0x1FFD] = 0xC2;
    c6502::Cpu.PC = 0;
    ResetMachine();
    EXPECT_EQ(c6502::Cpu.PC, 0xC234);
}

TEST_F(Bus, FirstDataReadAfterResetIsADummy) {
    // The address is written high byte first, giving $2000. The first read is thrown away and
    // clears VramReadSkip, so the second returns the stored byte. The reset sets the flag again,
    // and the next read gives $FF.
    WriteVramAddr(0x20);
    WriteVramAddr(0x00);
    PpuMem[0x2000] = 0x34;
    CpuRead(0x2007);
    EXPECT_EQ(CpuRead(0x2007), 0x34);
    ResetMachine();
    EXPECT_EQ(CpuRead(0x2007), 0xFF);
}

} // namespace
