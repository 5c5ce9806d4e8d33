// The marks the user's locale gives for numbers shown and typed: decimal
// separator, thousands separator, positive and negative sign, read once
// together on first use and kept for the run, and the percent sign, which
// no locale changes. A locale that leaves a mark empty keeps its default
// (".", ",", "+", "-").
#pragma once

#include "ormund/core/CString.h"
#include "platform/numformat.h"

namespace Ormund {

struct CLocaleMarks {
  CodePoint decimalSeparator = '.';
  CodePoint thousandsSeparator = ',';
  CodePoint positiveSign = '+';
  CodePoint negativeSign = '-';
};

// The defaults with every mark the locale gives put in their place.
CLocaleMarks LocaleMarksFrom(const platform::LocaleMarks& locale);

CodePoint DecimalSeparator();
CodePoint ThousandsSeparator();
CodePoint PositiveSign();
CodePoint NegativeSign();
CodePoint PercentSign();

// For the drawing layer and tests: replaces the kept decimal separator (0
// puts '.').
void SetDecimalSeparator(CodePoint separator);

}  // namespace Ormund
