/*
 * Keeps one set of marks that the accessors share. The first call that needs it reads the user's
 * locale, and a later change of locale does not reach it.
 */
#include "ormund/core/CLocaleMarks.h"

namespace Ormund {

namespace {

// UI thread only, like the rest of the framework's process-wide caches.
CLocaleMarks& Marks() {
  static CLocaleMarks marks = LocaleMarksFrom(platform::UserLocaleMarks());
  return marks;
}

}  // namespace

CLocaleMarks LocaleMarksFrom(const platform::LocaleMarks& locale) {
  CLocaleMarks marks;
  // Zero means the locale gives no such mark, so the member's default stays.
  if (locale.decimalSeparator) marks.decimalSeparator = locale.decimalSeparator;
  if (locale.thousandsSeparator) marks.thousandsSeparator = locale.thousandsSeparator;
  if (locale.positiveSign) marks.positiveSign = locale.positiveSign;
  if (locale.negativeSign) marks.negativeSign = locale.negativeSign;
  return marks;
}

CodePoint DecimalSeparator() { return Marks().decimalSeparator; }
CodePoint ThousandsSeparator() { return Marks().thousandsSeparator; }
CodePoint PositiveSign() { return Marks().positiveSign; }
CodePoint NegativeSign() { return Marks().negativeSign; }
CodePoint PercentSign() { return '%'; }

void SetDecimalSeparator(CodePoint separator) {
  // Even when this is the first call, the locale is read before the write.
  Marks().decimalSeparator = separator ? separator : '.';
}

}  // namespace Ormund
