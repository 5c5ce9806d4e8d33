// Values and evaluation: operators with the undefined marker, built-ins,
// statements and the evaluation entry points.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "ormund/layout/qel/CExpressViewScope.h"
#include "ormund/layout/qel/CGenerator.h"
#include "ormund/layout/qel/QelProperties.h"
#include "qel_test_scope.h"

namespace Ormund {
namespace qel_values_test {

// Evaluates expression texts and statements and compares the integers, strings and errors that
// come out. The operator cases run through LayoutStatementScope, which permits comparisons and
// logic; the others call the public entry points of a scope, which differ in how they treat
// undefined results, leftover text and the logic flag. Results are read back as variables with a
// default that no case expects, so a missing variable cannot pass for a computed one. The last
// test covers the constants that a top view scope defines for layout texts.
struct ValueCase {
  const char* expression;
  int32_t value;
};

// Arithmetic wraps at 32 bits, and the undefined marker is the lowest integer: 2147483647 + 1
// wraps onto it, and 0 - 2147483647 - 2 comes round to 2147483647. That is why max(b, 3) gives 3
// while min(b, 3) stays undefined. Comparisons and logic with an undefined operand give 0, even b
// == b and 1 || b. Division truncates towards zero, so -7 / 2 is -3 and -7 % 3 is -1.
TEST(QelValues, OperatorsAndBuiltins) {
  const ValueCase kCases[] = {
      {"7 % 3", 1},
      {"-7 % 3", -1},
      {"-7 / 2", -3},
      {"a + b", kQelUndefined},
      {"(b == b)", 0},
      {"!b", 0},
      {"!0", 1},
      {"-b", kQelUndefined},
      {"max(b, 3)", 3},
      {"max(b, b)", kQelUndefined},
      {"min(b, 3)", kQelUndefined},
      {"min(4, 9, 2, 7)", 2},
      {"in(b, 1)", 0},
      {"in(3, 1, 3, 40)", 1},
      {"in(40, 40)", 0},
      {"in(5)", 0},
      {"dim(5, 2)", 3},
      {"dim(2, 5)", 0},
      {"2147483647 + 1", kQelUndefined},
      {"2147483647 * 2", -2},
      {"0 - 2147483647 - 2", 2147483647},
      // A zero divisor gives the marker instead of trapping.
      {"5 / 0", kQelUndefined},
      {"5 % 0", kQelUndefined},
      {"(a < b)", 0},
      {"(1 < 2 && 3 > 2)", 1},
      {"(1 || b)", 0},
      {"(0 || 2)", 1},
      {"(2 >= 2) + (2 <= 1) * 5 + (3 != 4)", 2},
      {"+ - + 4", -4},
      {"in(a, 2) + in(1, 1)", 1},
  };
  for (const ValueCase& c : kCases) {
    SCOPED_TRACE(c.expression);
    // A fresh scope for each case keeps one case's r from reaching the next.
    LayoutStatementScope scope;
    scope.DefineConstant("a", 1);
    scope.DefineConstant("b", kQelUndefined);
    // Through an assignment, so an undefined result does not throw.
    scope.Run((std::string("r = ") + c.expression + ";").c_str());
    // A stored undefined value comes back as the marker, so 12345 can only mean that r was never
    // assigned.
    EXPECT_EQ(QelGetInteger(scope, "r", 12345), c.value);
  }
}

// A null name ends the list early; the values behind it are fillers that are not compared.
struct StatementCase {
  const char* text;
  const char* names[3];
  int32_t values[3];
};

// step adds its increment from name to name: 10, 15, 20. align_centers gives each size the offset
// that centres it on the largest one: for 10, 20 and 16 that is (20 - 10) / 2 = 5, then 0, then 2.
// The largest size starts from zero, so -4 and -8 yield 2 and 4. The first argument is added to
// each result, as the 100 shows.
TEST(QelValues, StepAndAlignCenters) {
  const StatementCase kCases[] = {
      {"step(10, 5, &a, &b, &c);", {"a", "b", "c"}, {10, 15, 20}},
      {"align_centers(0, 10, 20, 16, &x, &y, &z);", {"x", "y", "z"}, {5, 0, 2}},
      {"align_centers(0, -4, -8, &x, &y);", {"x", "y", nullptr}, {2, 4, 0}},
      {"align_centers(100, 3, &x);", {"x", nullptr, nullptr}, {100, 0, 0}},
  };
  for (const StatementCase& c : kCases) {
    SCOPED_TRACE(c.text);
    auto scope = NewExpressionScope(nullptr);
    scope->EvaluateStatements(c.text);
    for (int i = 0; i < 3 && c.names[i]; ++i)
      EXPECT_EQ(QelGetInteger(*scope, c.names[i], 12345), c.values[i]) << c.names[i];
  }
}

TEST(QelValues, AlignCentersNeedsOneNamePerSizeAndAtMostAHundredSizes) {
  auto scope = NewExpressionScope(nullptr);
  EXPECT_THROW(scope->EvaluateStatements("align_centers(0, 1, 2, &x);"), std::logic_error);
  EXPECT_THROW(scope->EvaluateStatements("align_centers(0, 1, &x, &y);"), std::logic_error);
  // Builds a call with sizes 0 to sizes - 1 and as many output names, n0 onwards.
  auto statement = [](int sizes) {
    std::string text = "align_centers(0";
    for (int i = 0; i < sizes; ++i) text += ", " + std::to_string(i);
    for (int i = 0; i < sizes; ++i) text += ", &n" + std::to_string(i);
    return text + ");";
  };
  EXPECT_NO_THROW(scope->EvaluateStatements(statement(100).c_str()));
  // The largest of the hundred sizes is 99 and n0 belongs to size 0, so 99 / 2 truncates to 49.
  EXPECT_EQ(QelGetInteger(*scope, "n0", 0), 49);
  EXPECT_THROW(scope->EvaluateStatements(statement(101).c_str()), std::logic_error);
}

TEST(QelValues, StringsAndFourCharacterCodes) {
  auto scope = NewExpressionScope(nullptr);
  scope->EvaluateStatements("a = 'abcd'; b = 'abc'; kFont_UIMedium = 'UIMedium';");
  // The string passed in is the one already stored under this very name; redefining the variable
  // must leave it readable.
  scope->DefineVariable("kFont_UIMedium", 7, QelGetString(*scope, "kFont_UIMedium", ""));
  scope->EvaluateStatements("text_font = kFont_UIMedium;");
  EXPECT_EQ(QelGetInteger(*scope, "a", 0), 1633837924);
  EXPECT_STREQ(QelGetString(*scope, "a", nullptr), "abcd");
  // Three characters are kept as a string but make no integer code.
  EXPECT_EQ(QelGetInteger(*scope, "b", 0), kQelUndefined);
  // The alias form copies both the integer and the string.
  EXPECT_EQ(QelGetInteger(*scope, "text_font", 0), 7);
  EXPECT_STREQ(QelGetString(*scope, "text_font", nullptr), "UIMedium");
  // An undefined name inside an expression is undefined, not an error.
  EXPECT_NO_THROW(scope->EvaluateStatements("w = gap + 0;"));
  EXPECT_EQ(QelGetInteger(*scope, "w", 0), kQelUndefined);
}

class CountingListener : public CParseListener {
 public:
  void RuleMatched(int32_t production, const char* start, const char* end) override {
    if (production == kQelWholeText) whole.assign(start, end);
  }
  // Starts as a dash so that no report at all differs from a report of an empty text.
  std::string whole = "-";
};

TEST(QelValues, EntryPoints) {
  CountingListener listener;
  auto scope = NewExpressionScope(nullptr, nullptr, nullptr, &listener);
  scope->DefineConstant("u", kQelUndefined);
  scope->DefineString("s", "text");

  EXPECT_EQ(scope->EvaluateInteger(" 6 * 7 "), 42);
  EXPECT_FALSE(scope->GetLogicFlag());
  // An undefined result is an error at this entry point, unlike in an assignment.
  EXPECT_THROW((void)scope->EvaluateInteger("u + 1"), std::logic_error);
  EXPECT_THROW((void)scope->EvaluateInteger("1 1"), std::logic_error);
  EXPECT_THROW((void)scope->EvaluateInteger("(1 < 2)"), std::logic_error);  // logic flag off
  EXPECT_FALSE(scope->GetLogicFlag());                                      // flags stay as set

  EXPECT_TRUE(scope->EvaluateBoolean("1 < 2 garbage"));  // leftovers ignored
  EXPECT_TRUE(scope->GetLogicFlag());
  EXPECT_TRUE(scope->GetFunctionsFlag());
  // Undefined counts as false here, whereas QelGetBoolean reads an undefined variable as true.
  EXPECT_FALSE(scope->EvaluateBoolean("u"));
  EXPECT_FALSE(scope->EvaluateBoolean("0"));
  // Text that cannot be parsed gives false rather than an exception.
  EXPECT_FALSE(scope->EvaluateBoolean(")"));

  EXPECT_FALSE(scope->CheckBoolean("1 < 2 garbage"));
  // Neither the evaluations above nor the failed check reported the whole text; only a check that
  // consumes everything does, trailing blank included.
  EXPECT_EQ(listener.whole, "-");
  EXPECT_TRUE(scope->CheckBoolean("!(1 < 2) "));
  EXPECT_EQ(listener.whole, "!(1 < 2) ");

  EXPECT_STREQ(scope->EvaluateString(""), "");
  EXPECT_EQ(scope->EvaluateString("  "), kQelEmptyString);
  EXPECT_STREQ(scope->EvaluateString("s"), "text");
  // A name that no scope defines stands for its own text.
  EXPECT_STREQ(scope->EvaluateString("nobody"), "nobody");
  EXPECT_STREQ(scope->EvaluateString("'quoted text'"), "quoted text");
  EXPECT_THROW((void)scope->EvaluateString("'a' b"), std::logic_error);

  scope->EvaluateStatements("  ");
  EXPECT_THROW(scope->EvaluateStatements("x = 1; 2"), std::logic_error);
  try {
    scope->EvaluateStatements("x = ;");
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Warning! (static_cast<long>(paramErr) == static_cast<long>(noErr))");
  }
}

TEST(QelValues, BuiltinConstantsOfAViewScope) {
  class NoGenerator : public CGenerator {
    void BeginView(const char*, CExpressionScope*, CExpressionScope*) override {}
    CView* EndView(const char*, CExpressionScope*, CView*) override { return nullptr; }
  } generator;
  auto top = CreateQelViewScope(nullptr, &generator, nullptr, nullptr, true);
  const ValueCase kConstants[] = {
      {"true", 1},         {"false", 0},        {"align_fill", 1},         {"align_left", 4},
      {"align_right", 5},  {"align_center", 2}, {"align_proportional", 3}, {"align_top", 4},
      {"align_bottom", 5}, {"frame_none", 0},   {"frame_bevel", 1},        {"frame_rectangle", 2},
      {"place_column", 0}, {"place_row", 1},    {"place_offscreen", 2},
  };
  for (const ValueCase& c : kConstants)
    EXPECT_EQ(QelGetInteger(*top, c.expression, -1), c.value) << c.expression;
  // An equal count shows that the scope defines these constants and nothing else.
  EXPECT_EQ(top->ListVariables().Count(), std::size(kConstants));
  auto block = CreateQelViewScope(top.get(), nullptr, nullptr, nullptr, false);
  EXPECT_EQ(block->GetGenerator(), &generator);
  // With the last argument false the constants are not defined again; a block finds them through
  // its parent.
  EXPECT_FALSE(block->HasVariables());
}

}  // namespace qel_values_test
}  // namespace Ormund
