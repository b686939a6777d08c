// The state slots of the desktop keys: F2 saves the whole-machine state to
// the current slot's file (STEM.state1 ... STEM.state9 beside the image, see
// frontend/state_file.h), F3 loads it, F4 selects the next slot (1 to 9, then 1
// again); the first slot is 1. Each says what it did in a notice: "State 3
// saved", "State 3 loaded", "Slot 3", "No state in slot 3", "Slot 3 holds a
// state of another game" (of another image or version: nothing changes),
// or why a save or load failed ("Could not save: REASON", "Could not load:
// REASON", after a message box). A load starts the rewind history afresh.
#pragma once

namespace mainwin {

// F2, F3 or F4 during a run, at the message processing of line 240 where
// a state is whole.
void SlotKeyDown(int key);

} // namespace mainwin
