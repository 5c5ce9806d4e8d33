// What the user is told when the raw engine cannot start: every error code
// the engine can end its start with has a text, and the failure becomes the
// framework's error, which the program's entry names on standard error and
// in its error box.
#pragma once

#include <cstdint>
#include <string>

#include "ormund/core/CException.h"

namespace Project {

// The text of an engine error code, a phrase to follow a colon; a code
// without one gets a text naming its number.
std::string EngineErrorText(int32_t code);

// The framework's error for an engine start that ended with `code`: what
// is wrong and, when a per-user folder is the cause, which one and whether
// it is no folder or cannot be made.
Ormund::CError EngineStartError(int32_t code);

}  // namespace Project
