// The floating-point mode every float step kernel runs in: single
// precision, rounding to nearest, the SSE control word left alone, so each
// sum and product is rounded to a 32-bit float whatever the caller set.
#pragma once

#include "platform/cpu.h"

namespace chrel {

class KernelFloatMode {
 public:
  KernelFloatMode() : fGuard(4, false, false) {}

 private:
  platform::FloatModeGuard fGuard;
};

}  // namespace chrel
