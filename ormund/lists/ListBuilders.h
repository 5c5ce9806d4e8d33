// Keeps the list layer's builders in the program: call once at start-up,
// before the first layout build. They join the framework's builder pass,
// so the framework's start-up registers them in its order.
#pragma once

#include <cstdint>

namespace Ormund {

// The controls' builders and the list layer's own; the number registered.
uint32_t RegisterListBuilders();

}  // namespace Ormund
