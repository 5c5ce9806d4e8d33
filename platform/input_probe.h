// A non-blocking look at whether a thread's user-interface input queue
// holds anything. The window layer installs the real check; until then
// the probe does nothing, which suits headless use and tests.
#pragma once

#include "platform/threads.h"

namespace platform {

using UserInputProbe = void (*)(ThreadId thread);

// Null removes the check.
void SetUserInputProbe(UserInputProbe probe);

// Never removes or dispatches a message and never waits.
void ProbeUserInput(ThreadId thread);

}  // namespace platform
