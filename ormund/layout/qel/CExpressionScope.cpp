#include "ormund/layout/qel/CExpressionScope.h"

#include <cstring>
#include <stdexcept>

#include "ormund/layout/qel/QelProperties.h"

namespace Ormund {

const char kQelEmptyString[] = "";

CParseListener::~CParseListener() = default;
CClientFunctions::~CClientFunctions() = default;

uint32_t QelNameHash(std::string_view name) {
  uint32_t h = 0;
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    uint32_t code = 0;
    if (c >= '0' && c <= '9')
      code = c - '0';
    else if (c >= 'A' && c <= 'Z')
      code = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z')
      code = c - 'a' + 36;
    else if (c == '_')
      code = 62;
    h = h * 63u + code;
  }
  return h % kQelBucketCount;
}

int32_t QelFourCharCode(const char* text) {
  if (!text || std::strlen(text) != 4) return kQelUndefined;
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(text[i]);
  return static_cast<int32_t>(code);
}

CExpressionScope::CExpressionScope(CExpressionScope* parent, CClientFunctions* hostFunctions,
                                   CQelStringPool* externalPool, CParseListener* listener)
    : fPool(externalPool ? externalPool : &fOwnPool),
      fHostFunctions(hostFunctions ? hostFunctions
                     : parent      ? parent->fHostFunctions
                                   : nullptr),
      fListener(listener),
      fParent(parent),
      fDepthInUse(parent ? parent->fDepthInUse : &fDepth) {}

CExpressionScope::~CExpressionScope() {
  for (QelVariable*& head : fBuckets) {
    while (head) {
      QelVariable* next = head->next;
      delete head;
      head = next;
    }
  }
}

std::unique_ptr<CExpressionScope> NewExpressionScope(CExpressionScope* parent,
                                                     CClientFunctions* hostFunctions,
                                                     CQelStringPool* externalPool,
                                                     CParseListener* listener) {
  return std::make_unique<CExpressionScope>(parent, hostFunctions, externalPool, listener);
}

void CExpressionScope::DefineVariable(std::string_view name, int32_t integer, const char* string) {
  const uint32_t hash = QelNameHash(name);
  for (QelVariable* v = fBuckets[hash]; v; v = v->next) {
    if (v->nameLength == name.size() && std::memcmp(v->name, name.data(), name.size()) == 0) {
      v->integer = integer;
      v->string = string;
      return;
    }
  }
  auto v = std::make_unique<QelVariable>();
  v->name = fPool->Copy(name.data(), name.size());
  v->nameLength = name.size();
  v->integer = integer;
  v->string = string;
  v->next = fBuckets[hash];
  fBuckets[hash] = v.release();
  fHasVariables = true;
}

void CExpressionScope::DefineConstant(const char* name, int32_t integer) {
  DefineVariable(name, integer, kQelEmptyString);
}

void CExpressionScope::DefineString(const char* name, const char* text) {
  const char* copy = fPool->Copy(text, std::strlen(text));
  DefineVariable(name, kQelUndefined, copy);
}

QelVariable* CExpressionScope::LookupLocal(std::string_view name, uint32_t hash) const {
  if (!fHasVariables) return nullptr;
  for (QelVariable* v = fBuckets[hash]; v; v = v->next)
    if (v->nameLength == name.size() && std::memcmp(v->name, name.data(), name.size()) == 0)
      return v;
  return nullptr;
}

QelVariable* CExpressionScope::FindVariable(std::string_view name) const {
  const CExpressionScope* scope = this;
  while (scope && !scope->fHasVariables) scope = scope->fParent;
  if (!scope) return nullptr;
  const uint32_t hash = QelNameHash(name);
  for (; scope; scope = scope->fParent)
    if (QelVariable* v = scope->LookupLocal(name, hash)) return v;
  return nullptr;
}

bool CExpressionScope::HasVariable(const char* name) const { return FindVariable(name) != nullptr; }

namespace {
void CheckOutput(const void* value) {
  if (!value) throw std::logic_error("Warning! (value != NULL)");
}
}  // namespace

bool CExpressionScope::FindBooleanVariable(const char* name, uint8_t* value) const {
  CheckOutput(value);
  const QelVariable* v = FindVariable(name);
  if (v) *value = v->integer != 0 ? 1 : 0;
  return v != nullptr;
}

bool CExpressionScope::FindIntegerVariable(const char* name, int32_t* value) const {
  CheckOutput(value);
  const QelVariable* v = FindVariable(name);
  if (v) *value = v->integer;
  return v != nullptr;
}

bool CExpressionScope::FindCodeVariable(const char* name, int32_t* value) const {
  CheckOutput(value);
  const QelVariable* v = FindVariable(name);
  if (!v) return false;
  const int32_t code = QelFourCharCode(v->string);
  *value = v->integer == kQelUndefined && code != kQelUndefined ? code : v->integer;
  return true;
}

bool CExpressionScope::FindStringVariable(const char* name, const char** value) const {
  CheckOutput(value);
  const QelVariable* v = FindVariable(name);
  if (v) *value = v->string;
  return v != nullptr;
}

CQelVariablePropertyList CExpressionScope::ListVariables() const {
  CQelVariablePropertyList list;
  for (const QelVariable* head : fBuckets) {
    for (const QelVariable* v = head; v; v = v->next) {
      const bool hasString = v->string && v->string[0] != 0;
      if (v->integer == kQelUndefined)
        list.AddString(v->name, kQelKindString, "", v->string);
      else if (!hasString)
        list.AddInteger(v->name, kQelKindInteger, "", v->integer);
      else
        list.Add(v->name, kQelKindNone, "");
    }
  }
  return list;
}

int32_t QelGetInteger(const CExpressionScope& scope, const char* name, int32_t defaultValue) {
  const QelVariable* v = scope.FindVariable(name);
  return v ? v->integer : defaultValue;
}

bool QelGetBoolean(const CExpressionScope& scope, const char* name, bool defaultValue) {
  const QelVariable* v = scope.FindVariable(name);
  return v ? v->integer != 0 : defaultValue;
}

const char* QelGetString(const CExpressionScope& scope, const char* name,
                         const char* defaultValue) {
  const QelVariable* v = scope.FindVariable(name);
  return v ? v->string : defaultValue;
}

bool QelCopyBoolean(CExpressionScope& to, const CExpressionScope& from, const char* name) {
  const QelVariable* v = from.FindVariable(name);
  if (v) to.DefineConstant(name, v->integer != 0 ? 1 : 0);
  return v != nullptr;
}

bool QelCopyInteger(CExpressionScope& to, const CExpressionScope& from, const char* name) {
  const QelVariable* v = from.FindVariable(name);
  if (v) to.DefineConstant(name, v->integer);
  return v != nullptr;
}

bool QelCopyString(CExpressionScope& to, const CExpressionScope& from, const char* name) {
  const QelVariable* v = from.FindVariable(name);
  if (v) to.DefineString(name, v->string);
  return v != nullptr;
}

CExpressionScope::NestingGuard::NestingGuard(CExpressionScope& scope) : fDepth(*scope.fDepthInUse) {
  ++fDepth;
}
CExpressionScope::NestingGuard::~NestingGuard() { --fDepth; }
bool CExpressionScope::NestingGuard::Allowed() const { return fDepth <= kQelMaxNesting; }

}  // namespace Ormund
