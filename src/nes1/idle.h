// What the run loop needs from the bus to pass over a poll loop at once: a
// mark of the machine's state that moves with every access that changes
// something, and the charging of passes that changed nothing.
//
// Within a line nothing but the CPU's own accesses changes the machine. A
// pass of a loop that wrote nothing, read nothing that moves on when read
// ($2007, the pads, a $2002 read that clears a flag, a sound status read
// that ran the sound unit), and ended with the registers it began with, is
// done again exactly by every further pass in the line; only the sound
// status can change at a time within the line, and each of its reads moves
// the sound unit's last read position.
#pragma once

#include <cstdint>

#include "nes1/memory.h"
#include "nes1/ppu.h"
#include "sound/sound.h"

namespace nes1 {

struct TBusMark {
    uint32_t Changes;      // BusChanges
    uint32_t SoundRuns;    // sound::StatusRuns
    int32_t SoundPosition; // the sound unit's last read or write position
    uint8_t Status;        // PpuStatus, which a read may clear
};

inline TBusMark BusMark() {
    return {BusChanges, sound::StatusRuns, sound::Sound.LastPosition, PpuStatus};
}

// Whether nothing but the time of the sound status reads changed since `mark`.
inline bool Unchanged(const TBusMark& mark) {
    return mark.Changes == BusChanges && mark.SoundRuns == sound::StatusRuns &&
           mark.Status == PpuStatus;
}

// For a pass of `cost` cycles that left the machine unchanged since `mark`,
// taken just before it: how many of up to `passes` further passes can be
// charged at once, their sound status reads taken as made. A pass reads the
// status at fixed points of its cycles, so each further pass reads it
// `cost` positions after the one before; a pass whose reads left the last
// position where it was (none, or reads placed at it, as an access without
// a time is) may all be taken.
inline int32_t IdlePasses(const TBusMark& mark, int32_t passes, int32_t cost) {
    if (sound::Sound.LastPosition == mark.SoundPosition) return passes;
    return sound::SkipStatusReads(passes, cost);
}

} // namespace nes1
