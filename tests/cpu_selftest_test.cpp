// The CPU self-test cartridge (carts/cpu_selftest) run through the real
// loader, bus, run loop and scanline driver; it leaves its results in save
// RAM: $6000 done marker, $6001 failures, $6002 first failed check, $6003
// checks run.
#include <gtest/gtest.h>

#include <string>

#include "c6502/cpu.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"

namespace {

constexpr uint8_t DoneMarker = 0xD0;
constexpr int CheckCount = 55; // the CHECKs in cpu_selftest.s
constexpr int FrameLimit = 30;

class CpuSelfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(nes1::PowerOff());
        ASSERT_TRUE(nes1::LoadInesImage(std::string(VOBIX_CART_DIR) + "/cpu_selftest.nes"));
        ASSERT_TRUE(nes1::InsertCartridge());
        c6502::Cpu = {};
        c6502::Cpu.CyclesPerLine = 115;
        nes1::ResetMachine();
    }
    void TearDown() override {
        nes1::PowerOff();
        c6502::Cpu = {};
    }

    // Whole frames: with Running clear each RunCpu call returns at line 240.
    static void RunUntilDone() {
        for (int frame = 0; frame < FrameLimit && nes1::SaveRam[0] != DoneMarker; ++frame) {
            nes1::Running = 0;
            c6502::RunCpu(c6502::Cpu);
        }
    }
};

TEST_F(CpuSelfTest, EveryCheckPasses) {
    RunUntilDone();
    ASSERT_EQ(nes1::SaveRam[0], DoneMarker) << "did not finish in " << FrameLimit << " frames";
    EXPECT_EQ(nes1::SaveRam[1], 0) << "first failed check: " << int(nes1::SaveRam[2]);
    EXPECT_EQ(nes1::SaveRam[2], 0);
    EXPECT_EQ(nes1::SaveRam[3], CheckCount);
}

// The checks can fail: a status other than the reset's fails check 1 only.
TEST_F(CpuSelfTest, ReportsTheFirstFailingCheck) {
    c6502::Cpu.P = 0x23;
    RunUntilDone();
    ASSERT_EQ(nes1::SaveRam[0], DoneMarker);
    EXPECT_EQ(nes1::SaveRam[1], 1);
    EXPECT_EQ(nes1::SaveRam[2], 1);
    EXPECT_EQ(nes1::SaveRam[3], CheckCount);
}

} // namespace
