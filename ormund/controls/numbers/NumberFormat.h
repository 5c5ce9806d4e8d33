// The text of a numeric field's value in its display format, the value of
// a typed text, and one step of the value within its range (stopping at
// the bounds, or wrapping around a half-open range). Free of any pane so
// fields, sliders and tests share one set of rules.
#pragma once

#include <cstdint>

#include "ormund/core/CNumber.h"
#include "ormund/core/CString.h"

namespace Ormund {

// "number_format" bits (the layout's kNumber_ constants).
inline constexpr uint32_t kNumber_Default = 0;
inline constexpr uint32_t kNumber_Integer = 0;
inline constexpr uint32_t kNumber_Decimal = 0x1;
inline constexpr uint32_t kNumber_FixedDecimal = 0x2;
inline constexpr uint32_t kNumber_PadInteger = 0x4;
inline constexpr uint32_t kNumber_ShowPlus = 0x8;
inline constexpr uint32_t kNumber_WrapAround = 0x10;

// Decimal: rounded half away from zero to `digits` decimals, with exactly
// that many when fixed, in the user's decimal separator. Otherwise a whole
// number (rounded half away from zero, saturating at the 64-bit range),
// padded with zeros after any sign to `digits` characters when padded.
// Show plus puts "+" before a value above 0.
[[nodiscard]] CString FormatNumberText(double value, uint32_t format, int32_t digits);
// The leading number of the text, the user's decimal separator or "." as
// its point, read the same in every process locale; no number (or "nan")
// gives 0.
[[nodiscard]] double ParseNumberText(const CString& text);
// value + delta kept in the range: clamped by ClampNumber, or with wrap
// around from one end to the other (the range is half-open: the upper
// bound comes out as the lower; reversed bounds wrap the other way).
[[nodiscard]] CNumber StepNumber(CNumber value, CNumber delta, CNumber minimum, CNumber maximum,
                                 bool wrap);
// Below the minimum: the minimum; else above the maximum: the maximum.
[[nodiscard]] CNumber ClampToRange(CNumber value, CNumber minimum, CNumber maximum);

}  // namespace Ormund
