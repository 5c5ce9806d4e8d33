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

}  // namespace

CString FormatNumberText(double value, uint32_t format, int32_t digits) {
  std::string text;
  if (format & kNumber_Decimal) {
    text = FormatLocalRealFixed(value, digits, format & kNumber_FixedDecimal).ToStdString();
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
