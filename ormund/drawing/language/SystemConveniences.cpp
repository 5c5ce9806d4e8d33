/*
 * Thin wrappers over the platform's calls, which handle awkward arguments before passing them on.
 */
#include "ormund/drawing/language/SystemConveniences.h"

#include <cmath>
#include <cstring>

#include "ormund/core/CNumeric.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/threads.h"

namespace Ormund {

uint32_t GetAnsiCodePage() { return platform::SystemCodePage(); }

uint32_t GetTickCountNow() { return platform::TickCount(); }

void SleepFor(double seconds) {
  // 0.0004 seconds is 0.4 ms, which rounds to 0 and so does not sleep.
  const double ms = RoundHalfAwayFromZero(seconds * 1000.0);
  // A negative, NaN or endless duration would wrap the unsigned count.
  if (!(ms > 0.0)) return;
  // Converting a double beyond 32 bits is undefined, so larger values, infinity included, are
  // capped first.
  platform::SleepMilliseconds(ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms));
}

int32_t FillMemoryBytes(void* buffer, uint8_t value, size_t count) {
  if (buffer && count) std::memset(buffer, value, count);
  return 0;
}

}  // namespace Ormund
