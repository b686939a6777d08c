// The bank-switching cartridges, run on the real CPU and bus: each switches
// its own banks, checks what it sees, and leaves the results in save RAM
// (see carts/include/results.inc).
#include "c6502/cpu.h"
#include "cart_image.h"
#include "nes1/cartridge.h"
#include "nes1/memory.h"
#include "platform/headless.h"

namespace {

using namespace nes1;

constexpr uint8_t DoneMarker = 0xD0;
constexpr int FrameLimit = 60;

using MapperCartTest = carttest::CartridgeTest;

TEST_F(MapperCartTest, CartridgesSeeTheBanksTheySelect) {
    struct Case {
        const char* Cart;
        int Mapper;
    };
    const Case cases[] = {{"mapper1_test", 1}, {"mapper2_test", 2}, {"mapper4_test", 4}};
    for (const Case& c : cases) {
        PowerOff();
        ASSERT_TRUE(LoadInesImage(std::string(VOBIX_CART_DIR) + "/" + c.Cart + ".nes")) << c.Cart;
        ASSERT_EQ(MapperNumber, c.Mapper) << c.Cart;
        ASSERT_TRUE(InsertCartridge()) << c.Cart;
        c6502::Cpu.CyclesPerLine = 115;
        ResetMachine();
        int frames = 0;
        for (; frames < FrameLimit && SaveRam[0] != DoneMarker; ++frames) {
            Running = 0; // RunCpu returns at the next line 240
            c6502::RunCpu(c6502::Cpu);
        }
        EXPECT_EQ(SaveRam[0], DoneMarker) << c.Cart << " did not finish in " << frames << " frames";
        EXPECT_EQ(SaveRam[1], 0) << c.Cart << ": first failed check " << int(SaveRam[2]) << " of "
                                 << int(SaveRam[3]);
        EXPECT_GT(SaveRam[3], 0) << c.Cart;
        EXPECT_TRUE(platform::headless::Messages().empty()) << c.Cart;
    }
}

} // namespace
