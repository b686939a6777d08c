// Placeholder until key binding lands.
#include "nes1/pads.h"

namespace nes1 {
void PollPads() {}
} // namespace nes1
