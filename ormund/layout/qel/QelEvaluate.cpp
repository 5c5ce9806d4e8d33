// The evaluation entry points: a program evaluates a text in a scope.
#include "ormund/layout/qel/CExpressionScope.h"

#include <stdexcept>

namespace Ormund {

namespace {
[[noreturn]] void ThrowParamError() { throw std::logic_error(kQelParamError); }

// The range from '\t' to '\r' also takes in newline, vertical tab and form feed.
bool OnlyWhiteLeft(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  return *p == 0;
}
}  // namespace

// Definitions made by statements before the error remain when this throws.
void CExpressionScope::EvaluateStatements(const char* text) {
  fLogic = false;
  const char* p = text;
  (void)ParseStatementList(p);  // nothing matched leaves the whole text over
  if (!OnlyWhiteLeft(p)) ThrowParamError();
}

// An undefined result counts as an error, so "4 / 0" throws just as a syntax error does.
int32_t CExpressionScope::EvaluateInteger(const char* text) {
  fLogic = false;
  const char* p = text;
  int32_t value = kQelUndefined;
  if (!ParseAdditive(p, value) || value == kQelUndefined || !OnlyWhiteLeft(p)) ThrowParamError();
  return value;
}

// A text that does not parse and an undefined result both give false; nothing is thrown here.
bool CExpressionScope::EvaluateBoolean(const char* text) {
  fLogic = true;
  fFunctions = true;
  const char* p = text;
  int32_t value = 0;
  if (!ParseLogicalOr(p, value)) return false;
  return value != kQelUndefined && value != 0;
}

const char* CExpressionScope::EvaluateString(const char* text) {
  const char* p = text;
  const char* string = kQelEmptyString;
  if (!ParseStringExpression(p, string) || !OnlyWhiteLeft(p)) ThrowParamError();
  return string;
}

// Tells whether the text is well formed, not whether it is true: "0" gives true. The listener
// hears of the whole text just when nothing but white space is left over.
bool CExpressionScope::CheckBoolean(const char* text) {
  fLogic = true;
  fFunctions = true;
  const char* p = text;
  int32_t value = 0;
  if (!ParseLogicalOr(p, value)) return false;
  SkipWhite(p);
  if (*p) return false;
  Matched(kQelWholeText, text, p);
  return true;
}

}  // namespace Ormund
