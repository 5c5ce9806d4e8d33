// Keeps the custom controls' builders in the program: call once at
// start-up, before the first layout build. They join the framework's
// builder pass, so the framework's start-up registers them in its order.
#pragma once

#include <cstdint>

namespace Ormund {

// The window layer's builders, the panes' and the controls' own; the
// number registered.
uint32_t RegisterControlBuilders();

}  // namespace Ormund
