// The CPU bus: region decode, mirrors, unmapped reads and the mapper hook.
#include <gtest/gtest.h>

#include "nes1/memory.h"

namespace {

using namespace nes1;

TEST(Bus, WorkRamIsMirroredFourTimes) {
    CpuWrite(0x0005, 0x42);
    for (uint16_t a : {0x0005, 0x0805, 0x1005, 0x1805})
        EXPECT_EQ(CpuRead(a), 0x42) << a;
}

} // namespace
