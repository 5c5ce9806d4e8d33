// The scopes of the layout language. A scope holds the variables that
// assignments, attributes and statements define (an integer and a string
// each), points to its enclosing scope for look-ups, and parses and
// evaluates Qel text: there is no syntax tree, a production's value is
// computed and its definitions made the moment it matches.
//
// The language core reports failures with standard-library exceptions:
// std::logic_error with an assertion text ("Warning! (...)") and
// std::invalid_argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ormund/layout/qel/CQelStringPool.h"

namespace Ormund {

class CExpressionScope;
class CQelVariablePropertyList;

// The integer of a value that has no defined number.
inline constexpr int32_t kQelUndefined = static_cast<int32_t>(0x80000000u);
// The one empty string that stands for no string at all.
extern const char kQelEmptyString[];

inline constexpr uint32_t kQelBucketCount = 127;
// Deeper nesting of parentheses, unary operators or child blocks fails to
// match, so a hostile text cannot overflow the stack.
inline constexpr int kQelMaxNesting = 256;
// The most sizes one align_centers statement takes.
inline constexpr int kQelMaxAlignSizes = 100;

// The bucket of a name.
[[nodiscard]] uint32_t QelNameHash(std::string_view name);

// The four-character code of a text of exactly four characters (first
// character in the most significant byte), else undefined.
[[nodiscard]] int32_t QelFourCharCode(const char* text);

// A value: the integer (kQelUndefined when none) and a pooled string.
struct QelValue {
  int32_t integer = kQelUndefined;
  const char* string = kQelEmptyString;
};

struct QelVariable {
  QelVariable* next = nullptr;
  const char* name = nullptr;  // zero-terminated, in the scope's pool
  size_t nameLength = 0;
  int32_t integer = kQelUndefined;
  const char* string = kQelEmptyString;
};

// Production numbers reported to a parse listener.
enum EQelProduction : int32_t {
  kQelWholeText = 0,
  kQelStatementList = 1,
  kQelStatement = 2,
  kQelCallStatement = 3,
  kQelStepStatement = 4,
  kQelAlignCentersStatement = 5,
  kQelStringUndefinedName = 6,
  kQelStringDefinedName = 7,
  kQelStringLiteral = 8,
  kQelAdditive = 9,
  kQelLogicalOr = 10,
  kQelStringToken = 11,
  kQelAssignment = 12,
  kQelValueAlias = 13,
  kQelValueString = 14,
  kQelValueExpression = 15,
  kQelPlus = 16,
  kQelMinus = 17,
  kQelLogicalAnd = 18,
  kQelRelational = 19,
  kQelGreater = 20,
  kQelGreaterEqual = 21,
  kQelLess = 22,
  kQelLessEqual = 23,
  kQelEquality = 24,
  kQelEqual = 25,
  kQelNotEqual = 26,
  kQelMultiplicative = 27,
  kQelTimes = 28,
  kQelDivide = 29,
  kQelRemainder = 30,
  kQelUnaryOperation = 31,
  kQelUnaryNumberOrCall = 32,
  kQelUnaryIdentifier = 33,
  kQelUnaryParentheses = 34,
  kQelUnaryPlus = 35,
  kQelUnaryMinus = 36,
  kQelUnaryNot = 37,
  kQelBuiltinCall = 38,
  kQelHostCall = 39,
  kQelAttribute = 40,
  kQelAttributeList = 41,
  kQelDim = 42,
  kQelMinMax = 43,
  kQelIn = 44,
  kQelIdentifierToken = 45,
  kQelNumberToken = 46,
  kQelLiteralToken = 47,
  kQelDefinition = 48,
  kQelViewList = 49,
  kQelViewItem = 50,
  kQelViewDefinition = 51,
  kQelViewHeader = 52,
  kQelChildBlock = 53,
};

// Watches a parse; the framework builds every layout without one.
class CParseListener {
 public:
  virtual ~CParseListener();
  // After every match: the cursor before the production (white space
  // included) and after it.
  virtual void RuleMatched(int32_t production, const char* start, const char* end) = 0;
  // Asked before a value names a variable as a whole value; false leaves
  // the value unresolved and unchecked.
  virtual bool ResolveReferences() { return true; }
};

// Functions a program lets its texts call by name.
class CClientFunctions {
 public:
  virtual ~CClientFunctions();
  virtual int32_t Call(const char* name, CExpressionScope& arguments) = 0;
};

class CExpressionScope {
 public:
  CExpressionScope(CExpressionScope* parent, CClientFunctions* hostFunctions,
                   CQelStringPool* externalPool, CParseListener* listener);
  virtual ~CExpressionScope();
  CExpressionScope(const CExpressionScope&) = delete;
  CExpressionScope& operator=(const CExpressionScope&) = delete;

  CExpressionScope* GetParent() const { return fParent; }
  CQelStringPool& GetPool() const { return *fPool; }
  CClientFunctions* GetHostFunctions() const { return fHostFunctions; }
  CParseListener* GetListener() const { return fListener; }
  bool HasVariables() const { return fHasVariables; }
  bool GetLogicFlag() const { return fLogic; }
  bool GetFunctionsFlag() const { return fFunctions; }
  void SetLogicFlag(bool on) { fLogic = on; }
  void SetFunctionsFlag(bool on) { fFunctions = on; }

  // Definition: a name defined again in this scope is overwritten; one of an
  // enclosing scope is shadowed. The string is stored as given.
  void DefineVariable(std::string_view name, int32_t integer, const char* string);
  void DefineConstant(const char* name, int32_t integer);
  // Copies the text into this scope's pool; the integer is undefined.
  void DefineString(const char* name, const char* text);

  // Look-up: this scope's bucket only.
  [[nodiscard]] QelVariable* LookupLocal(std::string_view name, uint32_t hash) const;
  // This scope, then outwards; the innermost definition wins.
  [[nodiscard]] QelVariable* FindVariable(std::string_view name) const;
  [[nodiscard]] bool HasVariable(const char* name) const;

  // Each writes its output only when the name is found; a null output
  // throws.
  bool FindBooleanVariable(const char* name, uint8_t* value) const;
  bool FindIntegerVariable(const char* name, int32_t* value) const;
  bool FindCodeVariable(const char* name, int32_t* value) const;
  bool FindStringVariable(const char* name, const char** value) const;

  // This scope's own variables, bucket by bucket, newest first.
  [[nodiscard]] CQelVariablePropertyList ListVariables() const;
  // The same walk without building descriptors.
  template <typename F>
  void ForEachVariable(F&& visit) const {
    for (const QelVariable* head : fBuckets)
      for (const QelVariable* v = head; v; v = v->next) visit(*v);
  }

  // Evaluation entry points; each throws the parameter error on a text it
  // cannot take (see each).
  void EvaluateStatements(const char* text);                // leftovers throw
  [[nodiscard]] int32_t EvaluateInteger(const char* text);  // undefined throws
  [[nodiscard]] bool EvaluateBoolean(const char* text);     // leftovers ignored
  [[nodiscard]] const char* EvaluateString(const char* text);
  [[nodiscard]] bool CheckBoolean(const char* text);  // false on leftovers

 protected:
  // The productions. Each works on a private copy of the cursor and writes
  // it back only when it matches.
  static void SkipWhite(const char*& p);
  bool MatchLiteral(const char*& p, const char* token);
  bool MatchIdentifier(const char*& p, std::string_view& name);
  bool MatchNumber(const char*& p, int32_t& value);
  bool MatchStringToken(const char*& p, std::string_view& text);
  void Matched(int32_t production, const char* start, const char* end);

  bool ParseStatementList(const char*& p);
  bool ParseStatement(const char*& p);
  bool ParseCallStatement(const char*& p);
  bool ParseStepStatement(const char*& p);
  bool ParseAlignCentersStatement(const char*& p);
  bool ParseAssignment(const char*& p);
  bool ParseValue(const char*& p, const char* terminators, QelValue& value);
  bool ParseAttributeList(const char*& p);
  bool ParseAttribute(const char*& p);
  bool ParseLogicalOr(const char*& p, int32_t& value);
  bool ParseLogicalAnd(const char*& p, int32_t& value);
  bool ParseRelational(const char*& p, int32_t& value);
  bool ParseEquality(const char*& p, int32_t& value);
  bool ParseAdditive(const char*& p, int32_t& value);
  bool ParseMultiplicative(const char*& p, int32_t& value);
  bool ParseUnary(const char*& p, int32_t& value);
  bool ParseBuiltinCall(const char*& p, int32_t& value);
  bool ParseMinMax(const char*& p, int32_t& value);
  bool ParseDim(const char*& p, int32_t& value);
  bool ParseIn(const char*& p, int32_t& value);
  bool ParseHostCall(const char*& p, int32_t& value);
  bool ParseStringExpression(const char*& p, const char*& string);

  // Counts nesting on the way down and back; false past the limit.
  class NestingGuard {
   public:
    explicit NestingGuard(CExpressionScope& scope);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    [[nodiscard]] bool Allowed() const;

   private:
    int& fDepth;
  };

 private:
  CQelStringPool fOwnPool;
  CQelStringPool* fPool;
  CClientFunctions* fHostFunctions;
  CParseListener* fListener;
  bool fLogic = true;
  bool fFunctions = true;
  CExpressionScope* fParent;
  bool fHasVariables = false;
  int fDepth = 0;
  int* fDepthInUse;  // the root's: nesting counts across the scopes of a parse
  QelVariable* fBuckets[kQelBucketCount] = {};
};

[[nodiscard]] std::unique_ptr<CExpressionScope> NewExpressionScope(
    CExpressionScope* parent, CClientFunctions* hostFunctions = nullptr,
    CQelStringPool* externalPool = nullptr, CParseListener* listener = nullptr);

// Look-ups along the chain with a default.
[[nodiscard]] int32_t QelGetInteger(const CExpressionScope& scope, const char* name,
                                    int32_t defaultValue);
[[nodiscard]] bool QelGetBoolean(const CExpressionScope& scope, const char* name,
                                 bool defaultValue);
[[nodiscard]] const char* QelGetString(const CExpressionScope& scope, const char* name,
                                       const char* defaultValue);

// Each defines the name in the destination when the source's chain has it.
bool QelCopyBoolean(CExpressionScope& to, const CExpressionScope& from, const char* name);
bool QelCopyInteger(CExpressionScope& to, const CExpressionScope& from, const char* name);
bool QelCopyString(CExpressionScope& to, const CExpressionScope& from, const char* name);

// The texts of the core's logic errors.
inline constexpr const char kQelSyntaxError[] = "Warning! (*definition == 0)";
inline constexpr const char kQelParamError[] =
    "Warning! (static_cast<long>(paramErr) == static_cast<long>(noErr))";
inline constexpr const char kQelNoVariableError[] = "Warning! (variable != NULL)";

}  // namespace Ormund
