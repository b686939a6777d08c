// The pads' serial ports $4016/$4017 and the falling-edge strobe.
#include <gtest/gtest.h>

#include <vector>

#include "nes1/memory.h"
#include "nes1/pads.h"

namespace {

using namespace nes1;

// The tests drive the ports through CpuRead and CpuWrite and check the globals behind them: a
// state byte and a read index for each pad, and the bytes in IoRegs. Those globals outlive a test,
// so SetUp zeroes them: no button held, both indexes at the first bit, strobe low.
class PadPorts : public ::testing::Test {
  protected:
    void SetUp() override {
        IoRegs[0x16] = 0;
        IoRegs[0x17] = 0;
        Pad1State = 0;
        Pad2State = 0;
        Pad1ReadIndex = 0;
        Pad2ReadIndex = 0;
    }

    static std::vector<int> Read(uint16_t port, int count) {
        std::vector<int> bits;
        for (int i = 0; i < count; ++i)
            bits.push_back(CpuRead(port));
        return bits;
    }
};

TEST_F(PadPorts, ReadsReturnOneBitInSerialOrderAndWrap) {
    // Bit 0 comes out first, so 0b1100'1001 reads as 1, 0, 0, 1, 0, 0, 1, 1. Eight reads bring the
    // index back to 0, and the second round needs no strobe.
    Pad1State = PadA | PadStart | PadLeft | PadRight; // 0b1100'1001
    Pad2State = PadB | PadSelect | PadUp | PadDown;   // 0b0011'0110
    const std::vector<int> pad1 = {1, 0, 0, 1, 0, 0, 1, 1};
    const std::vector<int> pad2 = {0, 1, 1, 0, 1, 1, 0, 0};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Read(0x4016, 8), pad1) << round;
        EXPECT_EQ(Read(0x4017, 8), pad2) << round;
    }
}

TEST_F(PadPorts, AllButtonsHeldReadsOneNeverMore) {
    Pad1State = 0xFF;
    Pad2State = 0xFF;
    // The result must be exactly 1: a bit masked but not shifted down, such as 0x80 for Right,
    // would fail.
    EXPECT_EQ(Read(0x4016, 9), std::vector<int>(9, 1));
    EXPECT_EQ(Read(0x4017, 9), std::vector<int>(9, 1));
}

// Only a falling edge of bit 0 restarts the reads, of both pads.
TEST_F(PadPorts, StrobeRestartsOnFallingEdgeOnly) {
    const struct {
        std::vector<uint8_t> Writes;
        bool Restarts;
    } cases[] = {
        {{1, 0}, true}, {{0, 0}, false}, {{1, 1}, false}, {{0, 1}, false},
        {{3, 2}, true}, {{1, 2}, true},  {{2, 0}, false}, {{1, 0, 0}, false},
    };
    for (const auto& c : cases) {
        IoRegs[0x16] = 0;
        Pad1ReadIndex = 0;
        Pad2ReadIndex = 0;
        // Advance both pads to index 3 between the first and last writes.
        for (size_t i = 0; i < c.Writes.size(); ++i) {
            // Setting the indexes this late measures the last write alone. In {1, 0, 0} the edge
            // falls on the second write, so the final 0 after 0 must leave 3.
            if (i == c.Writes.size() - 1) {
                Pad1ReadIndex = 3;
                Pad2ReadIndex = 3;
            }
            CpuWrite(0x4016, c.Writes[i]);
        }
        const int expected = c.Restarts ? 0 : 3;
        EXPECT_EQ(Pad1ReadIndex, expected) << ::testing::PrintToString(c.Writes);
        EXPECT_EQ(Pad2ReadIndex, expected) << ::testing::PrintToString(c.Writes);
        EXPECT_EQ(IoRegs[0x16], c.Writes.back());
    }
}

TEST_F(PadPorts, ReadsAdvanceWhileStrobeIsHigh) {
    Pad1State = PadA;
    // A rising edge restarts nothing, and the ninth read is A again only because the index wraps.
    CpuWrite(0x4016, 1);
    EXPECT_EQ(Read(0x4016, 9), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(PadPorts, Port4017WritesDoNotRestartPad2) {
    Pad2State = PadA;
    CpuRead(0x4017);
    CpuWrite(0x4017, 1);
    CpuWrite(0x4017, 0);
    EXPECT_EQ(Pad2ReadIndex, 1);
    EXPECT_EQ(IoRegs[0x17], 0);
    EXPECT_EQ(IoRegs[0x16], 0) << "$4017 is not the strobe";
}

} // namespace
