/*
 * Wraps the system's clock, cursor and button calls in the framework's units, seconds and CPoint.
 * Conversions from seconds to whole fractions all pass through RoundToInt32, so they round and
 * clamp alike.
 */
#include "ormund/windows/events/InputQueries.h"

#include <cmath>
#include <limits>

#include "ormund/core/CNumeric.h"
#include "platform/clock.h"
#include "platform/ui/input.h"
#include "platform/ui/system_metrics.h"

namespace Ormund {

namespace {

int32_t RoundToInt32(double value) {
  const double r = RoundHalfAwayFromZero(value);
  // The limits are tested before the cast, since casting a double outside the range is undefined.
  // The negated test also catches NaN, which gives the minimum. As milliseconds, 0.0625 seconds is
  // 62.5 and rounds to 63, while 3000000 seconds stops at 2147483647.
  if (!(r > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

bool ButtonDown(int32_t vk, bool synchronous) {
  const int16_t state = synchronous ? platform::GetKeyState(vk) : platform::GetAsyncKeyState(vk);
  // The top bit means the button is down; the low bit is a separate state, so 0x0001 alone counts
  // as up.
  return (static_cast<uint16_t>(state) & 0x8000) != 0;
}

bool Swapped() { return platform::GetSystemMetrics(platform::kSmSwapButton) != 0; }

}  // namespace

double GetTickSeconds() { return platform::TickCount64() / 1000.0; }
void GetTickSeconds(double& seconds) { seconds = GetTickSeconds(); }
double GetDoubleClickSeconds() { return platform::GetDoubleClickTime() / 1000.0; }
double GetCaretBlinkSeconds() { return platform::GetCaretBlinkTime() / 1000.0; }

CPoint GetMousePosition() {
  // Starting from zero gives (0, 0) if GetCursorPos fails without writing the point.
  platform::Point p{};
  platform::GetCursorPos(&p);
  return CPoint(p.x, p.y);
}

bool IsPrimaryButtonDown(bool synchronous) {
  return ButtonDown(Swapped() ? platform::kVkRButton : platform::kVkLButton, synchronous);
}
bool IsSecondaryButtonDown(bool synchronous) {
  return ButtonDown(Swapped() ? platform::kVkLButton : platform::kVkRButton, synchronous);
}
bool IsMiddleButtonDown(bool synchronous) { return ButtonDown(platform::kVkMButton, synchronous); }
bool IsBackwardButtonDown(bool synchronous) {
  return ButtonDown(platform::kVkXButton1, synchronous);
}
bool IsForwardButtonDown(bool synchronous) {
  return ButtonDown(platform::kVkXButton2, synchronous);
}

int32_t SecondsToMilliseconds(double seconds) { return RoundToInt32(seconds * 1000); }

// The value is held in seconds whichever unit set it, so SetTenths(15) stores 1.5 and Sixtieths
// then reads 90.
int32_t CDuration::Tenths() const { return RoundToInt32(fSeconds * 10); }
int32_t CDuration::Sixtieths() const { return RoundToInt32(fSeconds * 60); }
int32_t CDuration::Hundredths() const { return RoundToInt32(fSeconds * 100); }
int32_t CDuration::Thousandths() const { return RoundToInt32(fSeconds * 1000); }

}  // namespace Ormund
