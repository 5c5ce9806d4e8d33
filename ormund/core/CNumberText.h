// Numbers as framework text and back, with fixed C-runtime formats and,
// in the "Local" forms, the user's decimal separator.
#pragma once

#include <cstdint>

#include "ormund/core/CLocaleMarks.h"
#include "ormund/core/CString.h"

namespace Ormund {

CString FormatLong(int32_t value);
CString FormatULong(uint32_t value);
CString FormatInt64(int64_t value);
CString FormatUInt64(uint64_t value);
// 13 significant digits, "%g" style: 0.1 gives "0.1".
CString FormatReal(double value);
// Rounded to `precision` decimals, halves away from zero; then written with
// that many decimals when `fixed` is set, else as FormatReal does.
CString FormatRealFixed(double value, int32_t precision, bool fixed);
// Written as it is, without rounding first: with `precision` decimals when
// `fixed` is set, else as FormatReal does.
CString FormatRealWritten(double value, int32_t precision, bool fixed);
CString FormatLocalReal(double value);
CString FormatLocalRealFixed(double value, int32_t precision, bool fixed);

// Leading white space, an optional sign and decimal digits; anything after
// the number is ignored, no number gives 0, values out of range saturate.
int32_t ParseLong(const CString& text);
uint32_t ParseULong(const CString& text);
int64_t ParseInt64(const CString& text);
uint64_t ParseUInt64(const CString& text);
// Decimal point ".", exponent allowed; no number gives 0.
double ParseReal(const CString& text);
double ParseLocalReal(const CString& text);

// The last "." becomes the user's decimal separator, and back. Neither
// touches the text when the separator is ".".
CString& LocalizeDecimalPoint(CString& text);
CString& DelocalizeDecimalPoint(CString& text);

}  // namespace Ormund
