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

#include <array>
#include <bit>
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
namespace qel_detail {
inline constexpr auto kHashDigits = [] {
  std::array<uint8_t, 256> digits{};
  for (int c = '0'; c <= '9'; ++c) digits[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'Z'; ++c) digits[c] = static_cast<uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'z'; ++c) digits[c] = static_cast<uint8_t>(c - 'a' + 36);
  digits['_'] = 62;
  return digits;
}();
}  // namespace qel_detail

// The whole hash the bucket is taken from: each byte's digit (0-9, A-Z,
// a-z and _ count 0 to 62, any other byte 0) in base 63. Records keep it,
// so most mismatches cost one comparison.
[[nodiscard]] constexpr uint32_t QelFullNameHash(std::string_view name) {
  uint32_t h = 0;
  for (const char ch : name) h = h * 63u + qel_detail::kHashDigits[static_cast<unsigned char>(ch)];
  return h;
}

// A name with its hash worked out once (at compile time for a literal), for
// the look-ups a build repeats for every node.
struct QelName {
  constexpr explicit QelName(std::string_view name) : text(name), hash(QelFullNameHash(name)) {}
  std::string_view text;
  uint32_t hash;
};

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
  const char* string = kQelEmptyString;
  uint32_t nameLength = 0;
  uint32_t hash = 0;  // QelFullNameHash of the name
  int32_t integer = kQelUndefined;
  // When the value was defined, on the clock of the scopes of one parse,
  // and the value it replaced when a node had taken the scope's variables
  // as they were before (see CExpressionScope::InheritFrom).
  uint64_t since = 0;
  const QelVariable* older = nullptr;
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
  void DefineConstant(const QelName& name, int32_t integer);
  // Copies the text into this scope's pool; the integer is undefined.
  void DefineString(const char* name, const char* text);
  // Defines the name of a variable of the owner scope; when both scopes
  // write into one pool the stored name is shared, not copied.
  void DefineLike(const CExpressionScope& owner, const QelVariable& like, int32_t integer,
                  const char* string);
  // The same with a copy of the variable's string and the integer given
  // (undefined for a plain string).
  void DefineStringLike(const CExpressionScope& owner, const QelVariable& like,
                        int32_t integer = kQelUndefined);

  // Look-up: this scope's bucket only.
  [[nodiscard]] QelVariable* LookupLocal(std::string_view name, uint32_t hash) const;
  // This scope, then outwards; the innermost definition wins.
  [[nodiscard]] const QelVariable* FindVariable(std::string_view name) const;
  // The same, telling which scope holds the definition.
  [[nodiscard]] const QelVariable* FindVariable(std::string_view name,
                                                const CExpressionScope*& owner) const;
  [[nodiscard]] const QelVariable* FindVariable(const QelName& name,
                                                const CExpressionScope*& owner) const;
  [[nodiscard]] const QelVariable* FindVariable(const QelName& name) const;
  [[nodiscard]] bool HasVariable(const char* name) const;

  // Each writes its output only when the name is found; a null output
  // throws.
  bool FindBooleanVariable(const char* name, uint8_t* value) const;
  bool FindIntegerVariable(const char* name, int32_t* value) const;
  bool FindCodeVariable(const char* name, int32_t* value) const;
  bool FindStringVariable(const char* name, const char** value) const;

  // Lets this scope see the variables of `innermost` and its enclosing
  // scopes up to, not including, `stop`, as they are now: later changes to
  // them stay unseen, and a variable holding both an integer and a string
  // is passed over. Nothing is copied; the scopes must outlive this one.
  // This scope's own variables win, except those defined before this call
  // whose names the chain has: they take the chain's values.
  void InheritFrom(CExpressionScope* innermost, const CExpressionScope* stop);

  // This scope's own variables, bucket by bucket, newest first.
  [[nodiscard]] CQelVariablePropertyList ListVariables() const;
  // The same walk without building descriptors.
  template <typename F>
  void ForEachVariable(F&& visit) const {
    for (uint32_t word = 0; word < kOccupiedWords; ++word)
      for (uint64_t bits = fOccupied[word]; bits; bits &= bits - 1) {
        const uint32_t bucket = word * 64 + static_cast<uint32_t>(std::countr_zero(bits));
        for (const QelVariable* v = fBuckets[bucket]; v; v = v->next) visit(*v);
      }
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
  static constexpr uint32_t kOccupiedWords = (kQelBucketCount + 63) / 64;
  bool Occupied(uint32_t bucket) const { return fOccupied[bucket / 64] >> (bucket % 64) & 1; }
  QelVariable* Lookup(std::string_view name, uint32_t fullHash) const;
  // The inherited chain's value of a name as it was when inherited.
  const QelVariable* LookupInherited(std::string_view name, uint32_t fullHash,
                                     const CExpressionScope** owner = nullptr) const;
  // pooledName: the name already stored in this scope's pool, or null.
  void Define(std::string_view name, uint32_t fullHash, const char* pooledName, int32_t integer,
              const char* string);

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
  uint64_t fClock = 0;
  uint64_t* fClockInUse;  // the root's: orders the definitions of a parse
  // The last time a scope inherited from this one: values older than that
  // are kept when replaced.
  uint64_t fSharedAt = 0;
  const CExpressionScope* fInherited = nullptr;
  const CExpressionScope* fInheritedStop = nullptr;
  uint64_t fInheritedAt = 0;
  uint64_t fOccupied[kOccupiedWords] = {};  // the buckets that hold variables
  QelVariable* fBuckets[kQelBucketCount] = {};
};

[[nodiscard]] std::unique_ptr<CExpressionScope> NewExpressionScope(
    CExpressionScope* parent, CClientFunctions* hostFunctions = nullptr,
    CQelStringPool* externalPool = nullptr, CParseListener* listener = nullptr);

// A scope made in a pool, which owns its memory: going, it is only
// destroyed. Node scopes of a build are made so, thousands per large text.
struct CPooledScopeDestroy {
  void operator()(CExpressionScope* scope) const { scope->~CExpressionScope(); }
};
using CPooledScope = std::unique_ptr<CExpressionScope, CPooledScopeDestroy>;
[[nodiscard]] CPooledScope NewPooledExpressionScope(CQelStringPool& pool);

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
bool QelCopyBoolean(CExpressionScope& to, const CExpressionScope& from, const QelName& name);
bool QelCopyInteger(CExpressionScope& to, const CExpressionScope& from, const QelName& name);

// The texts of the core's logic errors.
inline constexpr const char kQelSyntaxError[] = "Warning! (*definition == 0)";
inline constexpr const char kQelParamError[] =
    "Warning! (static_cast<long>(paramErr) == static_cast<long>(noErr))";
inline constexpr const char kQelNoVariableError[] = "Warning! (variable != NULL)";

}  // namespace Ormund
