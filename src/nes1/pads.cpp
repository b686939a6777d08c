// Placeholder until key binding lands.
#include "nes1/pads.h"

namespace nes1 {
void BindPadKeys() {}
void PollPads() {}
} // namespace nes1
