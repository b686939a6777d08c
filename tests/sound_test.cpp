// The sound-register stub: stored bytes, read back at $4000-$4013 and kept
// in IoRegs for the snapshot, and the length-write bits of the stored $4015
// byte (what the CPU reads at $4015 is the sound unit's status).
#include <gtest/gtest.h>

#include <cstring>

#include "nes1/memory.h"

namespace {

using namespace nes1;

class Sound : public ::testing::Test {
  protected:
    void SetUp() override { std::memset(IoRegs, 0, sizeof IoRegs); }
};

TEST_F(Sound, RegistersReadBackAsWritten) {
    for (uint16_t a = 0x4000; a <= 0x4013; ++a) {
        const uint8_t v = static_cast<uint8_t>(0x81 + a);
        CpuWrite(a, v);
        EXPECT_EQ(CpuRead(a), v) << std::hex << a;
    }
    CpuWrite(0x4015, 0xA5);
    EXPECT_EQ(IoRegs[0x15], 0xA5);
}

// A length write sets the channel's status bit when its first register has bit 5.
TEST_F(Sound, LengthWriteSetsStatusBitWhenBit5IsSet) {
    const struct {
        uint16_t First, Length;
        uint8_t FirstValue;
        uint8_t Status;
    } cases[] = {
        {0x4000, 0x4003, 0x30, 0x01}, {0x4004, 0x4007, 0x20, 0x02}, {0x4008, 0x400B, 0xFF, 0x04},
        {0x400C, 0x400F, 0x20, 0x08}, {0x4000, 0x4003, 0x1F, 0x00}, {0x4008, 0x400B, 0x10, 0x00},
        {0x400C, 0x400F, 0xDF, 0x00},
    };
    for (const auto& c : cases) {
        std::memset(IoRegs, 0, sizeof IoRegs);
        CpuWrite(c.First, c.FirstValue);
        CpuWrite(c.Length, 0x08);
        EXPECT_EQ(IoRegs[0x15], c.Status) << std::hex << c.Length << " " << int(c.FirstValue);
        EXPECT_EQ(CpuRead(c.Length), 0x08);
    }
}

TEST_F(Sound, OtherRegistersOfAChannelDoNotSetStatus) {
    for (uint16_t a : {0x4000, 0x4004, 0x4008, 0x400C})
        CpuWrite(a, 0x20);
    for (uint16_t a : {0x4000, 0x4001, 0x4002, 0x4005, 0x4009, 0x400E, 0x4010, 0x4013})
        CpuWrite(a, 0x3F);
    EXPECT_EQ(IoRegs[0x15], 0);
}

// Status bits accumulate; only a $4015 write replaces them.
TEST_F(Sound, StatusIsReplacedOnlyByA4015Write) {
    CpuWrite(0x4015, 0x0F);
    EXPECT_EQ(IoRegs[0x15], 0x0F);
    CpuWrite(0x4015, 0x00);
    CpuWrite(0x4004, 0x20);
    CpuWrite(0x4007, 0);
    CpuWrite(0x4004, 0x00);
    CpuWrite(0x4007, 0);
    CpuWrite(0x400C, 0x20);
    CpuWrite(0x400F, 0);
    EXPECT_EQ(IoRegs[0x15], 0x0A);
    CpuWrite(0x4015, 0x01);
    EXPECT_EQ(IoRegs[0x15], 0x01);
}

TEST_F(Sound, RegistersSurviveMachineReset) {
    CpuWrite(0x4011, 0x7F);
    CpuWrite(0x4015, 0x05);
    ResetMachine();
    EXPECT_EQ(CpuRead(0x4011), 0x7F);
    EXPECT_EQ(IoRegs[0x15], 0x05);
}

TEST_F(Sound, DmaPortReadsItsNeverWrittenByte) {
    CpuPages[0] = CpuRam;
    CpuWrite(0x4014, 0x03);
    EXPECT_EQ(CpuRead(0x4014), 0);
    ClearPages();
}

} // namespace
