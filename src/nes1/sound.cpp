// The sound-register stub.
#include "nes1/sound.h"

#include "nes1/memory.h"

namespace nes1 {

void WriteSoundRegister(uint16_t addr, uint8_t value) {
    const int index = addr - 0x4000;
    IoRegs[index] = value;
    if (index < 0x10 && (index & 3) == 3) {
        const int channel = index >> 2;
        if (IoRegs[channel * 4] & 0x20) IoRegs[0x15] |= static_cast<uint8_t>(1 << channel);
    }
}

} // namespace nes1
