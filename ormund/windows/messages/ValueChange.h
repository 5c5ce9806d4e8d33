// What a value message's code (CValueMessage::GetValue) says happened to
// the value: one scheme for every control that reports a change, so that a
// supervisor reads a field, a slider and a popup alike. A number field's
// linked label scrubs it in phases that share the tracking codes' numbers.
#pragma once

#include <cstdint>

namespace Ormund {

enum EValueChange : uint32_t {
  kValueEditBegan = 1,   // a text field took the keyboard
  kValueDone = 2,        // a change made at once, or a gesture's final one
  kValueStepped = 3,     // moved by one step (an arrow key, a step button)
  kValueTyped = 4,       // the text changed as it was typed
  kValueEditEnded = 5,   // a text field committed its text; a slider was reset
  kValueTrackBegan = 6,  // a drag or press begins
  kValueTracked = 7,     // the value changed during it
  kValueTrackEnded = 8,  // it ended
  kValueIdle = 9,        // the pointer is held still during it
};

// The phases of a scrub, passed to CPane::ForwardToEditField.
enum EScrubPhase : int32_t {
  kScrubBegin = kValueTrackBegan,
  kScrubStep = kValueTracked,
  kScrubEnd = kValueTrackEnded,
};

}  // namespace Ormund
