// The framework's clock and the small questions about input that messages,
// trackers and controls ask: seconds since start, the double-click and
// caret-blink times, the mouse position and which mouse buttons are down.
// The clock is the 64-bit tick count, so it never restarts while the
// program runs.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"

namespace Ormund {

// Seconds of the tick clock.
double GetTickSeconds();
void GetTickSeconds(double& seconds);
double GetDoubleClickSeconds();
double GetCaretBlinkSeconds();
// Screen coordinates.
CPoint GetMousePosition();

// `synchronous`: the key state as of the last input message taken; else
// the physical state now. Primary and secondary follow swapped buttons.
bool IsPrimaryButtonDown(bool synchronous);
bool IsSecondaryButtonDown(bool synchronous);
bool IsMiddleButtonDown(bool synchronous);
bool IsBackwardButtonDown(bool synchronous);
bool IsForwardButtonDown(bool synchronous);
inline bool IsPrimaryButtonDownNow() { return IsPrimaryButtonDown(false); }

// Conversions of seconds.
inline double MessageTimeToSeconds(uint64_t milliseconds) { return milliseconds / 1000.0; }
// Rounded half away from zero, kept within 32 bits.
int32_t SecondsToMilliseconds(double seconds);
inline double ScaleSeconds(double seconds, double factor) { return seconds * factor; }

// A duration in seconds read and set in fractions of a second.
class CDuration {
 public:
  constexpr CDuration() = default;
  constexpr explicit CDuration(double seconds) : fSeconds(seconds) {}
  double Seconds() const { return fSeconds; }
  void SetSeconds(double seconds) { fSeconds = seconds; }
  void SetTenths(double n) { fSeconds = n / 10; }
  void SetSixtieths(double n) { fSeconds = n / 60; }
  void SetHundredths(double n) { fSeconds = n / 100; }
  void SetThousandths(double n) { fSeconds = n / 1000; }
  int32_t Tenths() const;
  int32_t Sixtieths() const;
  int32_t Hundredths() const;
  int32_t Thousandths() const;

 private:
  double fSeconds = 0;
};

}  // namespace Ormund
