// The grammar of layout texts: which texts match, what they read and define,
// and how a text that does not parse is reported.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ormund/layout/qel/CExpressionScope.h"
#include "qel_test_scope.h"

namespace Ormund {
namespace qel_grammar_test {

// Runs layout texts through expression scopes and checks the variables, errors and listener calls
// that result. A scope can have an outer one, whose constants and host functions it can use. Text
// is evaluated while it is parsed, so a name defined before a failure stays defined. Failures
// arrive as std::logic_error, and the table test also compares their messages.
struct GrammarCase {
  const char* text;
  const char* error;  // null: the statements evaluate
  const char* name;   // then this variable holds
  int32_t value;
};

TEST(QelGrammar, TextsAndTheirOutcomes) {
  // In the relational rows the equality gives 1 first, so they compare 2 < 1, 1 < 1 and 0 < 1, and
  // only the last is true. Comparisons neither chain nor stand outside parentheses. Numbers wrap
  // at 32 bits: 4294967296 becomes 0 and 4294967297 becomes 1. The names minimum and stepsize
  // begin with the function names min and step and must still read as plain names. A doubled quote
  // is not an escape.
  const GrammarCase kCases[] = {
      {"x = minimum + 1;", nullptr, "x", 8},
      {"x = minimum;", kQelNoVariableError, nullptr, 0},
      {"stepsize = 3;", nullptr, "stepsize", 3},
      // The relational level is outside the equality level: 2 < (3 == 3).
      {"x = (two < three == three);", nullptr, "x", 0},
      {"x = (one < three == three);", nullptr, "x", 0},
      {"x = (zero < three == three);", nullptr, "x", 1},
      {"x = (two == two);", nullptr, "x", 1},
      {"x = (two == two == one);", kQelSyntaxError, nullptr, 0},
      {"x = (one < two < three);", kQelSyntaxError, nullptr, 0},
      {"x = two == two;", kQelSyntaxError, nullptr, 0},
      {"x = 4294967296;", nullptr, "x", 0},
      {"x = 4294967297;", nullptr, "x", 1},
      {"x = (two < three);", nullptr, "x", 1},
      {"x = 'it''s';", kQelSyntaxError, nullptr, 0},
      {"x = 'open;", kQelSyntaxError, nullptr, 0},
      {"x = max (1, 2);", nullptr, "x", 2},
      {"x=1;y=x*3;", nullptr, "y", 3},
  };
  for (const GrammarCase& c : kCases) {
    SCOPED_TRACE(c.text);
    auto outer = NewExpressionScope(nullptr);
    outer->DefineConstant("zero", 0);
    outer->DefineConstant("one", 1);
    outer->DefineConstant("two", 2);
    outer->DefineConstant("three", 3);
    // Defined only for the row that adds to it; the row "x = minimum;" needs the name to be
    // unknown to get its error.
    if (std::string(c.text).find("minimum +") != std::string::npos)
      outer->DefineConstant("minimum", 7);
    // Created after the outer scope it points to, so it is destroyed first.
    auto scope = std::make_unique<LayoutStatementScope>(outer.get());
    if (c.error) {
      try {
        scope->Run(c.text);
        ADD_FAILURE() << "no error";
      } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
      continue;
    }
    ASSERT_NO_THROW(scope->Run(c.text));
    int32_t value = 0;
    ASSERT_TRUE(scope->FindIntegerVariable(c.name, &value));
    EXPECT_EQ(value, c.value);
  }
}

TEST(QelGrammar, StringsSpanLinesAndWhiteSpaceIsTheCSet) {
  auto scope = NewExpressionScope(nullptr);
  // The line break inside the quotes is kept exactly, carriage return included, while the same
  // characters outside are skipped.
  scope->EvaluateStatements("\t\r\n\v\fs = 'one\r\ntwo' ;\n");
  const char* s = nullptr;
  ASSERT_TRUE(scope->FindStringVariable("s", &s));
  EXPECT_STREQ(s, "one\r\ntwo");
}

TEST(QelGrammar, DeepNestingFailsToMatchInsteadOfOverflowing) {
  auto scope = NewExpressionScope(nullptr);
  // Parentheses and minus signs are tried separately, as each can nest without end. The limit has
  // to lie above 200 levels and below 100000.
  const std::string deep(100000, '(');
  EXPECT_THROW((void)scope->EvaluateInteger(deep.c_str()), std::logic_error);
  const std::string minus(100000, '-');
  EXPECT_THROW((void)scope->EvaluateInteger((minus + "1").c_str()), std::logic_error);
  // Nesting within the limit still works.
  const std::string ok = std::string(200, '(') + "5" + std::string(200, ')');
  EXPECT_EQ(scope->EvaluateInteger(ok.c_str()), 5);
}

TEST(QelGrammar, CharactersAbove127AreNotLetters) {
  auto scope = NewExpressionScope(nullptr);
  EXPECT_THROW(scope->EvaluateStatements("\xe9t\xe9 = 1;"), std::logic_error);
  // The t between the two high bytes must not be picked out and defined as a name of its own.
  EXPECT_FALSE(scope->HasVariable("t"));
}

TEST(QelGrammar, SideEffectsBeforeAFailureStay) {
  auto scope = NewExpressionScope(nullptr);
  // The failure is the missing value after "b =". By then a is set and step has stored into b and
  // c, and nothing is rolled back, so a caller cannot take an exception to mean an unchanged
  // scope.
  EXPECT_THROW(scope->EvaluateStatements("a = 1; step(1, 1, &b, &c) b = ;"), std::logic_error);
  int32_t v = 0;
  EXPECT_TRUE(scope->FindIntegerVariable("a", &v));
  // step defines each name as soon as it is read, before its ")" is checked.
  EXPECT_TRUE(scope->FindIntegerVariable("c", &v));
  EXPECT_EQ(v, 2);
}

struct Span {
  int32_t production;
  std::string text;
};

class RecordingListener : public CParseListener {
 public:
  void RuleMatched(int32_t production, const char* start, const char* end) override {
    // Copies the half-open range from start to end, so the record does not depend on how long the
    // parsed text lives.
    spans.push_back({production, std::string(start, end)});
  }
  bool ResolveReferences() override { return resolve; }
  bool Has(int32_t production, const std::string& text) const {
    for (const Span& s : spans)
      if (s.production == production && s.text == text) return true;
    return false;
  }
  std::vector<Span> spans;
  bool resolve = true;
};

TEST(QelGrammar, ListenerSpansIncludeLeadingWhiteSpace) {
  RecordingListener listener;
  auto scope = NewExpressionScope(nullptr, nullptr, nullptr, &listener);
  scope->EvaluateStatements("  x = 1 +  2;");
  EXPECT_TRUE(listener.Has(kQelAssignment, "  x = 1 +  2;"));
  // A token's span begins where the one before it ended, so the spaces in front belong to it. The
  // value expression starts with the space after "=" and stops before the semicolon.
  EXPECT_TRUE(listener.Has(kQelIdentifierToken, "  x"));
  EXPECT_TRUE(listener.Has(kQelNumberToken, "  2"));
  EXPECT_TRUE(listener.Has(kQelValueExpression, " 1 +  2"));
  EXPECT_TRUE(listener.Has(kQelStatementList, "  x = 1 +  2;"));
}

TEST(QelGrammar, ADecliningListenerLeavesAliasesUnresolved) {
  RecordingListener listener;
  // With references declined, an unknown name gives kQelUndefined and no error. Without a
  // listener, the table test expects "x = minimum;" to fail.
  listener.resolve = false;
  auto scope = NewExpressionScope(nullptr, nullptr, nullptr, &listener);
  ASSERT_NO_THROW(scope->EvaluateStatements("x = nowhere;"));
  int32_t v = 0;
  ASSERT_TRUE(scope->FindIntegerVariable("x", &v));
  EXPECT_EQ(v, kQelUndefined);
}

class Adder : public CClientFunctions {
 public:
  int32_t Call(const char* name, CExpressionScope& arguments) override {
    last = name;
    // Arguments arrive as variables in a scope of their own, and one that was not passed counts as
    // 0.
    return QelGetInteger(arguments, "a", 0) + QelGetInteger(arguments, "b", 0);
  }
  std::string last;
};

TEST(QelGrammar, HostCallsNeedHostFunctions) {
  auto plain = NewExpressionScope(nullptr);
  EXPECT_THROW(plain->EvaluateStatements("x = add(a: 1, b: 2);"), std::logic_error);

  Adder adder;
  auto outer = NewExpressionScope(nullptr, &adder);
  outer->DefineConstant("k", 10);
  auto scope = NewExpressionScope(outer.get());  // inherits the host functions
  scope->EvaluateStatements("x = add(a: k, b: a + 2); y = add();");
  EXPECT_EQ(adder.last, "add");
  // The name k comes from the outer scope, so a is 10, b is 10 + 2 = 12 and the sum is 22.
  // Arguments are therefore evaluated from left to right.
  EXPECT_EQ(QelGetInteger(*scope, "x", 0), 22);  // b sees the argument a
  // The fallback is -1 so that a y that was never defined cannot pass for the 0 that add()
  // returns.
  EXPECT_EQ(QelGetInteger(*scope, "y", -1), 0);
  // The arguments lived only for the call and must not leak into the calling scope.
  EXPECT_FALSE(scope->HasVariable("a"));
}

}  // namespace qel_grammar_test
}  // namespace Ormund
