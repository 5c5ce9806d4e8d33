// Keeps the panes' builders in the program: call once at start-up, before
// the first layout build. They join the framework's builder pass, so the
// framework's start-up registers them in its order.
#pragma once

#include <cstdint>

namespace Ormund {

// The window layer's builders and the panes' own; the number registered.
// Also gives the framework's alert the native controls.
uint32_t RegisterPaneBuilders();

}  // namespace Ormund
