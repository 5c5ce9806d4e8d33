// The productions of the layout language's grammar, evaluated as they match.
// Every production takes the cursor, works on a private copy and writes the
// copy back only when it matches; side effects made before a failure stay.
#include "ormund/layout/qel/CExpressionScope.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Ormund {

namespace {

// Spelled out because std::isspace depends on the locale and is undefined for negative char
// values.
bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// Characters above 127 are neither letters nor digits.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The language's integers wrap in 32 bits: computed unsigned and read back
// as signed, which C++ defines.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
// Signed overflow is undefined in C++, so sums, differences and products go through U first and
// come back through Wrap.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// Undefined spreads through a calculation. The marker is the smallest integer, so a sum can also
// wrap onto it: 2147483647 + 1 becomes undefined. Division truncates toward zero: -7 / 2 is -3 and
// -7 % 2 is -1.
int32_t Arithmetic(char op, int32_t a, int32_t b) {
  if (a == kQelUndefined || b == kQelUndefined) return kQelUndefined;
  switch (op) {
    case '+':
      return Wrap(U(a) + U(b));
    case '-':
      return Wrap(U(a) - U(b));
    case '*':
      return Wrap(U(a) * U(b));
    case '/':
      // Neither operand is the most negative integer (that is undefined), so
      // only a zero divisor needs a guard.
      return b == 0 ? kQelUndefined : a / b;
    default:
      return b == 0 ? kQelUndefined : a % b;
  }
}

// An undefined operand makes the result 0 for every operator, so `a == b` and `a != b` can both be
// 0.
int32_t Comparison(int production, int32_t a, int32_t b) {
  if (a == kQelUndefined || b == kQelUndefined) return 0;
  switch (production) {
    case kQelGreater:
      return a > b;
    case kQelGreaterEqual:
      return a >= b;
    case kQelLess:
      return a < b;
    case kQelLessEqual:
      return a <= b;
    case kQelEqual:
      return a == b;
    default:
      return a != b;
  }
}

}  // namespace

void CExpressionScope::SkipWhite(const char*& p) {
  while (IsWhite(*p)) ++p;
}

// Inner productions report before the outer ones that contain them. Nothing is taken back when an
// outer production fails afterwards, so a listener may hear of matches that end up unused.
void CExpressionScope::Matched(int32_t production, const char* start, const char* end) {
  if (fListener) fListener->RuleMatched(production, start, end);
}

// A prefix comparison: `min` matches the start of "minimum".
bool CExpressionScope::MatchLiteral(const char*& p, const char* token) {
  const char* q = p;
  SkipWhite(q);
  if (*token && *q != *token) return false;  // most tries fail here
  const size_t n = std::strlen(token);
  // strncmp stops at the text's terminator, so a text shorter than the token is not read past its
  // end.
  if (std::strncmp(q, token, n) != 0) return false;
  // The reported span starts at the caller's cursor and so includes the white space skipped.
  Matched(kQelLiteralToken, p, q + n);
  p = q + n;
  return true;
}

// The name is a view into the source text: it has no terminator and must be copied to outlive that
// text.
bool CExpressionScope::MatchIdentifier(const char*& p, std::string_view& name) {
  const char* q = p;
  SkipWhite(q);
  if (!IsLetter(*q)) return false;
  const char* first = q;
  while (IsLetter(*q) || IsDigit(*q)) ++q;
  name = std::string_view(first, static_cast<size_t>(q - first));
  Matched(kQelIdentifierToken, p, q);
  p = q;
  return true;
}

bool CExpressionScope::MatchNumber(const char*& p, int32_t& value) {
  const char* q = p;
  SkipWhite(q);
  if (!IsDigit(*q)) return false;
  // Unsigned, so a long run of digits wraps instead of overflowing: 4294967295 reads as -1, and
  // 2147483648 lands on the undefined marker.
  uint32_t v = 0;
  while (IsDigit(*q)) v = v * 10u + static_cast<uint32_t>(*q++ - '0');
  value = Wrap(v);
  Matched(kQelNumberToken, p, q);
  p = q;
  return true;
}

// There are no escapes: the string runs to the next apostrophe, across line ends too. One without
// a closing apostrophe does not match. The view leaves out both quotes.
bool CExpressionScope::MatchStringToken(const char*& p, std::string_view& text) {
  const char* q = p;
  SkipWhite(q);
  if (*q != '\'') return false;
  const char* first = ++q;
  while (*q && *q != '\'') ++q;
  if (*q != '\'') return false;
  text = std::string_view(first, static_cast<size_t>(q - first));
  ++q;
  Matched(kQelStringToken, p, q);
  p = q;
  return true;
}

// Needs one statement and stops before the first that does not match. That is not a failure here;
// the caller has to look at what is left.
bool CExpressionScope::ParseStatementList(const char*& p) {
  const char* q = p;
  if (!ParseStatement(q)) return false;
  while (ParseStatement(q)) {
  }
  Matched(kQelStatementList, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseStatement(const char*& p) {
  const char* q = p;
  // Calls go first, but their names are not reserved: `step = 5;` fails at the missing parenthesis
  // and is then read as an assignment.
  if (!ParseCallStatement(q) && !ParseAssignment(q)) return false;
  Matched(kQelStatement, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseCallStatement(const char*& p) {
  const char* q = p;
  if (!ParseStepStatement(q) && !ParseAlignCentersStatement(q)) return false;
  Matched(kQelCallStatement, p, q);
  p = q;
  return true;
}

// Defines evenly spaced values: `step(10, 5, &a, &b);` gives a = 10 and b = 15. A statement that
// breaks off later, say at a missing semicolon, has already defined its names.
bool CExpressionScope::ParseStepStatement(const char*& p) {
  const char* q = p;
  int32_t start = 0, increment = 0;
  if (!MatchLiteral(q, "step") || !MatchLiteral(q, "(") || !ParseAdditive(q, start) ||
      !MatchLiteral(q, ",") || !ParseAdditive(q, increment))
    return false;
  // Each name is defined as soon as it is read, by plain wrapping addition.
  uint32_t next = U(start);
  bool first = true;
  for (;;) {
    // A trial cursor: the last round fails at the closing parenthesis, and q still stands just
    // behind the last complete name.
    const char* r = q;
    std::string_view name;
    if (!MatchLiteral(r, ",") || !MatchLiteral(r, "&") || !MatchIdentifier(r, name)) break;
    DefineVariable(name, Wrap(next), kQelEmptyString);
    next += U(increment);
    first = false;
    q = r;
  }
  if (first || !MatchLiteral(q, ")") || !MatchLiteral(q, ";")) return false;
  Matched(kQelStepStatement, p, q);
  p = q;
  return true;
}

// Gives each item the offset that centres it on the largest: `align_centers(10, 20, 30, &a, &b);`
// has largest 30, so a = 10 + (30 - 20) / 2 = 15 and b = 10. Unlike step, it defines nothing until
// the closing semicolon has matched.
bool CExpressionScope::ParseAlignCentersStatement(const char*& p) {
  const char* q = p;
  int32_t base = 0;
  int32_t sizes[kQelMaxAlignSizes];
  std::string_view names[kQelMaxAlignSizes];
  int count = 0;
  if (!MatchLiteral(q, "align_centers") || !MatchLiteral(q, "(") || !ParseAdditive(q, base))
    return false;
  for (;;) {
    const char* r = q;
    int32_t size = 0;
    // The comma before the first `&` is read here too, but no expression starts with `&`, so r is
    // dropped and the loop for names reads that comma again.
    if (!MatchLiteral(r, ",") || !ParseAdditive(r, size)) break;
    // More sizes than the statement holds is a syntax error.
    if (count == kQelMaxAlignSizes) return false;
    sizes[count++] = size;
    q = r;
  }
  if (count == 0) return false;
  int named = 0;
  for (;;) {
    const char* r = q;
    std::string_view name;
    if (!MatchLiteral(r, ",") || !MatchLiteral(r, "&") || !MatchIdentifier(r, name)) break;
    // Besides rejecting a surplus name, this keeps the index within names, since count is at most
    // kQelMaxAlignSizes.
    if (named == count) return false;
    names[named++] = name;
    q = r;
  }
  if (named != count || !MatchLiteral(q, ")") || !MatchLiteral(q, ";")) return false;
  // Starting at 0 means that negative sizes do not lower the reference.
  int32_t largest = 0;
  for (int i = 0; i < count; ++i)
    if (sizes[i] > largest) largest = sizes[i];
  for (int i = 0; i < count; ++i) {
    // An odd difference is cut: sizes 30 and 25 give 5 / 2 = 2.
    const int32_t half = Wrap(U(largest) - U(sizes[i])) / 2;
    DefineVariable(names[i], Wrap(U(base) + U(half)), kQelEmptyString);
  }
  Matched(kQelAlignCentersStatement, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseAssignment(const char*& p) {
  const char* q = p;
  std::string_view name;
  QelValue value;
  if (!MatchIdentifier(q, name) || !MatchLiteral(q, "=") || !ParseValue(q, ";", value) ||
      !MatchLiteral(q, ";"))
    return false;
  // Made after the semicolon has matched, so an assignment without one leaves the variable as it
  // was.
  DefineVariable(name, value.integer, value.string);
  Matched(kQelAssignment, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseValue(const char*& p, const char* terminators, QelValue& value) {
  // Alias form: an identifier followed by a terminator names a variable whose
  // integer and string are taken whole.
  {
    const char* q = p;
    std::string_view name;
    if (MatchIdentifier(q, name)) {
      const char* ahead = q;
      SkipWhite(ahead);
      // strchr also finds the terminating zero of its string, so without the first test the end of
      // the text would pass for a terminator. The terminator is only looked at; the caller
      // consumes it.
      if (*ahead && std::strchr(terminators, *ahead)) {
        value = QelValue();
        // With a listener that does not resolve references, an unknown name is accepted and the
        // value stays at its default.
        if (!fListener || fListener->ResolveReferences()) {
          const QelVariable* v = FindVariable(name);
          // Only the alias form is this strict: for an unknown b, `a = b;` throws, while `a = b +
          // 1;` makes a undefined.
          if (!v) throw std::logic_error(kQelNoVariableError);
          value.integer = v->integer;
          value.string = v->string;
        }
        Matched(kQelValueAlias, p, q);
        p = q;
        return true;
      }
    }
  }
  {
    const char* q = p;
    std::string_view text;
    if (MatchStringToken(q, text)) {
      // The view has no terminator and points into the source text; the pool's copy has one and
      // lasts as long as the pool.
      value.string = GetPool().Copy(text.data(), text.size());
      // Four characters also give the value an integer form; a string of another length has an
      // undefined integer.
      value.integer = text.size() == 4 ? QelFourCharCode(value.string) : kQelUndefined;
      Matched(kQelValueString, p, q);
      p = q;
      return true;
    }
  }
  const char* q = p;
  int32_t integer = 0;
  if (!ParseAdditive(q, integer)) return false;
  value.integer = integer;
  value.string = kQelEmptyString;
  Matched(kQelValueExpression, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseAttribute(const char*& p) {
  const char* q = p;
  std::string_view name;
  QelValue value;
  if (!MatchIdentifier(q, name) || !MatchLiteral(q, ":") || !ParseValue(q, ",)", value))
    return false;
  // The comma or parenthesis that ends the value has been seen but not consumed; it is left for
  // the list or its caller.
  DefineVariable(name, value.integer, value.string);
  Matched(kQelAttribute, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseAttributeList(const char*& p) {
  const char* q = p;
  if (!ParseAttribute(q)) return false;
  for (;;) {
    const char* r = q;
    // A comma counts only together with the attribute after it. In `a: 1, )` the comma is left
    // over, and a caller expecting the parenthesis fails there.
    if (!MatchLiteral(r, ",") || !ParseAttribute(r)) break;
    q = r;
  }
  Matched(kQelAttributeList, p, q);
  p = q;
  return true;
}

// There is no short circuit: the right side has to be parsed to move the cursor, so its host calls
// are made even when the left side is true. A lone operand passes through unchanged, so 5 stays 5.
bool CExpressionScope::ParseLogicalOr(const char*& p, int32_t& value) {
  const char* q = p;
  int32_t left = 0;
  if (!ParseLogicalAnd(q, left)) return false;
  for (;;) {
    const char* r = q;
    int32_t right = 0;
    if (!MatchLiteral(r, "||") || !ParseLogicalAnd(r, right)) break;
    // Undefined on either side gives 0, even when the other side is true.
    left = (left == kQelUndefined || right == kQelUndefined) ? 0 : (left || right);
    q = r;
  }
  value = left;
  Matched(kQelLogicalOr, p, q);
  p = q;
  return true;
}

// Binds tighter than `||`: `1 || 0 && 0` is 1 || (0 && 0), which gives 1. Undefined operands are
// treated as in ParseLogicalOr.
bool CExpressionScope::ParseLogicalAnd(const char*& p, int32_t& value) {
  const char* q = p;
  int32_t left = 0;
  if (!ParseRelational(q, left)) return false;
  for (;;) {
    const char* r = q;
    int32_t right = 0;
    if (!MatchLiteral(r, "&&") || !ParseRelational(r, right)) break;
    left = (left == kQelUndefined || right == kQelUndefined) ? 0 : (left && right);
    q = r;
  }
  value = left;
  Matched(kQelLogicalAnd, p, q);
  p = q;
  return true;
}

// The relational level is the outer one: a < b == c is a < (b == c).
bool CExpressionScope::ParseRelational(const char*& p, int32_t& value) {
  const char* q = p;
  int32_t left = 0;
  if (!ParseEquality(q, left)) return false;
  // Longer tokens stand before their prefixes because MatchLiteral compares prefixes: with ">"
  // first, `a >= b` would match ">" and then fail on the "=".
  static constexpr struct {
    const char* token;
    int32_t production;
  } kOperators[] = {
      {">=", kQelGreaterEqual}, {">", kQelGreater}, {"<=", kQelLessEqual}, {"<", kQelLess}};
  for (const auto& op : kOperators) {
    const char* r = q;
    const char* before = r;
    if (!MatchLiteral(r, op.token)) continue;
    Matched(op.production, before, r);
    int32_t right = 0;
    // Without a right operand the operator is given up with r: the production still matches, and
    // the text from the operator on is left over.
    if (ParseEquality(r, right)) {
      left = Comparison(op.production, left, right);
      q = r;
    }
    // One comparison per level: `a < b < c` stops before the second "<" unless parentheses are
    // used.
    break;
  }
  value = left;
  Matched(kQelRelational, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseEquality(const char*& p, int32_t& value) {
  const char* q = p;
  int32_t left = 0;
  if (!ParseAdditive(q, left)) return false;
  static constexpr struct {
    const char* token;
    int32_t production;
  } kOperators[] = {{"==", kQelEqual}, {"!=", kQelNotEqual}};
  // At most one operator is taken here too. Neither token is a prefix of the other, so their order
  // does not matter.
  for (const auto& op : kOperators) {
    const char* r = q;
    const char* before = r;
    if (!MatchLiteral(r, op.token)) continue;
    Matched(op.production, before, r);
    int32_t right = 0;
    if (ParseAdditive(r, right)) {
      left = Comparison(op.production, left, right);
      q = r;
    }
    break;
  }
  value = left;
  Matched(kQelEquality, p, q);
  p = q;
  return true;
}

// Folds from the left as it reads: 10 - 4 - 3 is (10 - 4) - 3 = 3. An operator without an operand
// after it is not consumed, and the sum so far is the result.
bool CExpressionScope::ParseAdditive(const char*& p, int32_t& value) {
  const char* q = p;
  int32_t left = 0;
  if (!ParseMultiplicative(q, left)) return false;
  for (;;) {
    const char* r = q;
    char op = 0;
    if (MatchLiteral(r, "+")) {
      op = '+';
      Matched(kQelPlus, q, r);
    } else if (MatchLiteral(r, "-")) {
      op = '-';
      Matched(kQelMinus, q, r);
    } else {
      break;
    }
    int32_t right = 0;
    if (!ParseMultiplicative(r, right)) break;
    left = Arithmetic(op, left, right);
    q = r;
  }
  value = left;
  Matched(kQelAdditive, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseMultiplicative(const char*& p, int32_t& value) {
  const char* q = p;
  int32_t left = 0;
  if (!ParseUnary(q, left)) return false;
  static constexpr struct {
    const char* token;
    int32_t production;
    char op;
  } kOperators[] = {{"*", kQelTimes, '*'}, {"/", kQelDivide, '/'}, {"%", kQelRemainder, '%'}};
  // Also left to right, with each division truncated at once: 7 / 2 * 2 is 3 * 2 = 6. When no
  // operator matches, op stays 0 and ends the loop.
  for (;;) {
    const char* r = q;
    char op = 0;
    for (const auto& o : kOperators) {
      if (MatchLiteral(r, o.token)) {
        Matched(o.production, q, r);
        op = o.op;
        break;
      }
    }
    int32_t right = 0;
    if (!op || !ParseUnary(r, right)) break;
    left = Arithmetic(op, left, right);
    q = r;
  }
  value = left;
  Matched(kQelMultiplicative, p, q);
  p = q;
  return true;
}

// Parentheses, chains of unary operators and the arguments of min, max, dim and in recurse through
// this production, so one guard here limits their depth. A refusal looks like an ordinary mismatch
// to the caller.
bool CExpressionScope::ParseUnary(const char*& p, int32_t& value) {
  NestingGuard guard(*this);
  if (!guard.Allowed()) return false;
  // Unary operator followed by a unary.
  {
    const char* q = p;
    int32_t production = 0;
    if (MatchLiteral(q, "+"))
      production = kQelUnaryPlus;
    else if (MatchLiteral(q, "-"))
      production = kQelUnaryMinus;
    else if (fLogic && MatchLiteral(q, "!"))
      production = kQelUnaryNot;
    if (production) {
      Matched(production, p, q);
      int32_t operand = 0;
      if (ParseUnary(q, operand)) {
        // The operand is itself a unary, so signs stack (`- -5` is 5) and `!a == b` means (!a) ==
        // b. Not of undefined is 0, because the marker is not zero; a variable and its negation
        // can thus both fail to be true.
        if (production == kQelUnaryMinus)
          value = Wrap(0u - U(operand));  // the marker negates to itself
        else if (production == kQelUnaryNot)
          value = operand == 0 ? 1 : 0;
        else
          value = operand;
        Matched(kQelUnaryOperation, p, q);
        p = q;
        return true;
      }
    }
  }
  {
    const char* q = p;
    // Has to come before the identifier form, which would take the `min` of `min(1, 2)` for a
    // variable and leave the parenthesis over.
    if (MatchNumber(q, value) || ParseBuiltinCall(q, value)) {
      Matched(kQelUnaryNumberOrCall, p, q);
      p = q;
      return true;
    }
  }
  {
    const char* q = p;
    std::string_view name;
    if (MatchIdentifier(q, name)) {
      const QelVariable* v = FindVariable(name);
      // An unknown name is no error here; it makes the arithmetic around it undefined.
      value = v ? v->integer : kQelUndefined;
      Matched(kQelUnaryIdentifier, p, q);
      p = q;
      return true;
    }
  }
  const char* q = p;
  int32_t inner = 0;
  if (!MatchLiteral(q, "(")) return false;
  // Comparisons and logical operators are open to a parenthesised expression in logic mode only;
  // otherwise `(a < b)` does not match, as the closing parenthesis is missing after a.
  if (!(fLogic ? ParseLogicalOr(q, inner) : ParseAdditive(q, inner))) return false;
  if (!MatchLiteral(q, ")")) return false;
  value = inner;
  Matched(kQelUnaryParentheses, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseBuiltinCall(const char*& p, int32_t& value) {
  const char* q = p;
  // Built-in forms win over the host: a host function called dim is not asked for `dim(5, 3)`.
  // With fFunctions off, `in` is not tried as a built-in and may still reach the host.
  if (!ParseMinMax(q, value) && !ParseDim(q, value) && !(fFunctions && ParseIn(q, value)) &&
      !ParseHostCall(q, value))
    return false;
  Matched(kQelBuiltinCall, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseMinMax(const char*& p, int32_t& value) {
  for (const char* name : {"min", "max"}) {
    const bool isMin = name[1] == 'i';
    const char* q = p;
    int32_t result = 0, next = 0;
    // At least two arguments are needed; a mismatch moves on to the other name, from the original
    // cursor.
    if (!MatchLiteral(q, name) || !MatchLiteral(q, "(") || !ParseAdditive(q, result) ||
        !MatchLiteral(q, ",") || !ParseAdditive(q, next))
      continue;
    // The marker is the smallest integer: min keeps it, max passes it by.
    for (;;) {
      // Takes in the argument read last before looking for another: min(3, 1, 2) goes from 3 to 1
      // and stays at 1.
      result = isMin ? (next < result ? next : result) : (next > result ? next : result);
      const char* r = q;
      if (!MatchLiteral(r, ",") || !ParseAdditive(r, next)) break;
      q = r;
    }
    if (!MatchLiteral(q, ")")) continue;
    value = result;
    Matched(kQelMinMax, p, q);
    p = q;
    return true;
  }
  return false;
}

// The difference, but not below zero: dim(7, 3) is 4 and dim(3, 7) is 0.
bool CExpressionScope::ParseDim(const char*& p, int32_t& value) {
  const char* q = p;
  int32_t a = 0, b = 0;
  if (!MatchLiteral(q, "dim") || !MatchLiteral(q, "(") || !ParseAdditive(q, a) ||
      !MatchLiteral(q, ",") || !ParseAdditive(q, b) || !MatchLiteral(q, ")"))
    return false;
  value = a > b ? Wrap(U(a) - U(b)) : 0;
  Matched(kQelDim, p, q);
  p = q;
  return true;
}

// Tests membership through a 32-bit mask: in(3, 1, 3) sets bits 1 and 3 and finds bit 3, giving 1.
bool CExpressionScope::ParseIn(const char*& p, int32_t& value) {
  const char* q = p;
  int32_t x = 0;
  if (!MatchLiteral(q, "in") || !MatchLiteral(q, "(") || !ParseAdditive(q, x)) return false;
  uint32_t set = 0;
  for (;;) {
    const char* r = q;
    int32_t y = 0;
    if (!MatchLiteral(r, ",") || !ParseAdditive(r, y)) break;
    // Shifting by a negative count or by 32 and more is undefined in C++, so values outside 0 to
    // 31 are left out of the set; an x outside that range gives 0 below.
    if (y >= 0 && y <= 31) set |= 1u << y;
    q = r;
  }
  if (!MatchLiteral(q, ")")) return false;
  value = (x >= 0 && x <= 31 && (set & (1u << x))) ? 1 : 0;
  Matched(kQelIn, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseHostCall(const char*& p, int32_t& value) {
  if (!fHostFunctions) return false;
  const char* q = p;
  std::string_view name;
  if (!MatchIdentifier(q, name) || !MatchLiteral(q, "(")) return false;
  // The arguments are `name: value` attributes, defined in a scope of their own so that they do
  // not become variables of this one. The scope ends with this call.
  auto arguments = NewExpressionScope(this, nullptr, nullptr, fListener);
  (void)arguments->ParseAttributeList(q);  // the list may be empty
  if (!MatchLiteral(q, ")")) return false;
  // The call is made while parsing: if an enclosing production fails afterwards, its effects
  // remain. The name is copied because a view has no terminator.
  value = fHostFunctions->Call(std::string(name).c_str(), *arguments);
  Matched(kQelHostCall, p, q);
  p = q;
  return true;
}

bool CExpressionScope::ParseStringExpression(const char*& p, const char*& string) {
  const char* q = p;
  SkipWhite(q);
  // An empty or white text is a match with the empty string, and no production is reported for it.
  if (!*q) {
    string = kQelEmptyString;
    p = q;
    return true;
  }
  q = p;
  std::string_view text;
  if (MatchIdentifier(q, text)) {
    // A bare word needs no quotes: if `title` is a variable its string is taken, otherwise the
    // result is the word "title" itself.
    if (const QelVariable* v = FindVariable(text)) {
      string = v->string;
      Matched(kQelStringDefinedName, p, q);
    } else {
      string = GetPool().Copy(text.data(), text.size());
      Matched(kQelStringUndefinedName, p, q);
    }
    p = q;
    return true;
  }
  if (!MatchStringToken(q, text)) return false;
  string = GetPool().Copy(text.data(), text.size());
  Matched(kQelStringLiteral, p, q);
  p = q;
  return true;
}

}  // namespace Ormund
