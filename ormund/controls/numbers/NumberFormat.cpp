#include "ormund/controls/numbers/NumberFormat.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ormund/core/CNumberText.h"

namespace Ormund {

namespace {

// Rounded half away from zero in doubles and saturated: a layout's range
// is a double, so a value may lie far beyond any 32-bit integer.
int64_t RoundToInt64(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r >= 9223372036854775807.0) return INT64_MAX;
  if (r <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(r);
}

// x wrapped into [0, range).
double Wrap(double x, double range) {
  x = std::fmod(x, range);
  if (x < 0) x += range;
  // A tiny negative remainder plus the range can round to the range.
  if (x >= range) x -= range;
  return x;
}

// Rounded to `digits` decimals, halves away from zero, in doubles: the
// scaled value rounds as a double does, so 0.15 with one decimal gives 0.2
// (in more precision it is 1.4999... tenths and would give 0.1).
double RoundDecimals(double value, int32_t digits) {
  const double scale = std::pow(10.0, double(digits));
  const double scaled = value * scale;
  // A value with no fraction left at this scale (or no finite scale) is
  // already what rounding gives.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return value;
  const double r = scaled >= 0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5);
  return r / scale;
}

}  // namespace

CString FormatNumberText(double value, uint32_t format, int32_t digits) {
  std::string text;
  if (format & kNumber_Decimal) {
    if (digits < 0) digits = 0;
    CString written =
        FormatRealWritten(RoundDecimals(value, digits), digits, format & kNumber_FixedDecimal);
    text = LocalizeDecimalPoint(written).ToStdString();
  } else {
    text = std::to_string(RoundToInt64(value));
    if (format & kNumber_PadInteger) {
      // Zeros go after the sign, so the text reads back as the same value.
      const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
      if (digits > 0 && text.size() < size_t(digits))
        text.insert(sign, size_t(digits) - text.size(), '0');
    }
  }
  if ((format & kNumber_ShowPlus) && value > 0) text.insert(0, 1, '+');
  return CString(text.c_str());
}

double ParseNumberText(const CString& text) {
  CString copy(text);
  const double value = ParseReal(DelocalizeDecimalPoint(copy));
  return std::isnan(value) ? 0.0 : value;
}

CNumber ClampToRange(CNumber value, CNumber minimum, CNumber maximum) {
  if (value < minimum) return minimum;
  if (value > maximum) return maximum;
  return value;
}

CNumber StepNumber(CNumber value, CNumber delta, CNumber minimum, CNumber maximum, bool wrap) {
  const double sum = value.fValue + delta.fValue;
  if (!wrap) return ClampNumber(CNumber(sum), minimum, maximum);
  if (minimum == maximum) return minimum;
  // The remainder directly: adding the range until the offset is positive
  // never ends for a step like -1e300.
  const double low = std::fmin(minimum.fValue, maximum.fValue);
  const double range = std::fabs(maximum.fValue - minimum.fValue);
  return CNumber(Wrap(sum - low, range) + low);
}

}  // namespace Ormund
