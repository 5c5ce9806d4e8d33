/*
 * Stores the variables of a layout parse and answers look-ups across linked scopes. Each scope is
 * a hash table whose records sit in a string pool. New definitions end in Define, which stamps
 * them from a clock shared by a root scope and its descendants. InheritFrom notes that clock's
 * time instead of copying variables, and Define keeps a replaced value when such a note may still
 * need it. FindVariable tries a scope's own records, then what it inherited, then its parent; the
 * typed finders, getters and copy functions rest on that walk.
 */
#include "ormund/layout/qel/CExpressionScope.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "ormund/layout/qel/QelProperties.h"

namespace Ormund {

const char kQelEmptyString[] = "";

CParseListener::~CParseListener() = default;
CClientFunctions::~CClientFunctions() = default;

uint32_t QelNameHash(std::string_view name) { return QelFullNameHash(name) % kQelBucketCount; }

// Shifts the bytes in from the left: "abcd" gives 0x61626364. The cast to unsigned char keeps
// bytes above 0x7F from spreading sign bits over the earlier ones. No accepted text can yield
// kQelUndefined itself, as that would need zero bytes.
int32_t QelFourCharCode(const char* text) {
  if (!text || std::strlen(text) != 4) return kQelUndefined;
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(text[i]);
  return static_cast<int32_t>(code);
}

// A child counts depth and time on its root's fields, reached through pointers, so the parent
// chain must outlive it. Host functions pass down from the parent, but the listener does not, and
// without an external pool the scope uses its own pool rather than the parent's.
CExpressionScope::CExpressionScope(CExpressionScope* parent, CClientFunctions* hostFunctions,
                                   CQelStringPool* externalPool, CParseListener* listener)
    : fPool(externalPool ? externalPool : &fOwnPool),
      fHostFunctions(hostFunctions ? hostFunctions
                     : parent      ? parent->fHostFunctions
                                   : nullptr),
      fListener(listener),
      fParent(parent),
      fDepthInUse(parent ? parent->fDepthInUse : &fDepth),
      fClockInUse(parent ? parent->fClockInUse : &fClock) {}

// The variable records live in the pool.
CExpressionScope::~CExpressionScope() = default;

std::unique_ptr<CExpressionScope> NewExpressionScope(CExpressionScope* parent,
                                                     CClientFunctions* hostFunctions,
                                                     CQelStringPool* externalPool,
                                                     CParseListener* listener) {
  return std::make_unique<CExpressionScope>(parent, hostFunctions, externalPool, listener);
}

CPooledScope NewPooledExpressionScope(CQelStringPool& pool) {
  static_assert(alignof(CExpressionScope) <= alignof(std::max_align_t));
  // The scope's memory and its variables share this pool, so the pool must outlive the returned
  // pointer, whose deleter runs the destructor but frees nothing.
  void* memory = pool.Allocate(sizeof(CExpressionScope));
  return CPooledScope(new (memory) CExpressionScope(nullptr, nullptr, &pool, nullptr));
}

// Overwrites the record of a known name in place, so its position in the bucket stays, or puts a
// new record at the bucket's head.
void CExpressionScope::Define(std::string_view name, uint32_t fullHash, const char* pooledName,
                              int32_t integer, const char* string) {
  const uint32_t bucket = fullHash % kQelBucketCount;
  for (QelVariable* v = fBuckets[bucket]; v; v = v->next) {
    if (v->hash == fullHash && v->nameLength == name.size() &&
        std::memcmp(v->name, name.data(), name.size()) == 0) {
      // If a scope inherited at time 7, a value stamped 5 is saved before it is replaced. The new
      // stamp is at least 8, so further changes save nothing until someone inherits again. Stamps
      // start at 1 and fSharedAt at 0, so a scope nobody inherited from never pays for a copy.
      if (v->since <= fSharedAt) {
        // A scope inherited the value: it keeps seeing it.
        auto* old =
            new (fPool->Allocate(sizeof(QelVariable), alignof(QelVariable))) QelVariable(*v);
        // The saved record is reached only through older, so it must not also link into the
        // bucket. Its own older link is kept, which leaves still earlier values reachable.
        old->next = nullptr;
        v->older = old;
      }
      v->integer = integer;
      v->string = string;
      v->since = ++*fClockInUse;
      return;
    }
  }
  // The scope's destructor does not visit the records, so they may hold nothing that needs
  // destroying.
  static_assert(std::is_trivially_destructible_v<QelVariable>);
  auto* v = new (fPool->Allocate(sizeof(QelVariable), alignof(QelVariable))) QelVariable;
  v->name = pooledName ? pooledName : fPool->Copy(name.data(), name.size());
  v->nameLength = static_cast<uint32_t>(name.size());
  v->integer = integer;
  v->string = string;
  v->hash = fullHash;
  v->since = ++*fClockInUse;
  v->next = fBuckets[bucket];
  fBuckets[bucket] = v;
  // Bucket 70 sets bit 6 of word 1. Lookup and ForEachVariable skip buckets whose bit is clear, so
  // a record linked in without this step would be invisible to them.
  fOccupied[bucket / 64] |= uint64_t{1} << (bucket % 64);
  fHasVariables = true;
}

void CExpressionScope::DefineVariable(std::string_view name, int32_t integer, const char* string) {
  Define(name, QelFullNameHash(name), nullptr, integer, string);
}

void CExpressionScope::DefineConstant(const char* name, int32_t integer) {
  DefineVariable(name, integer, kQelEmptyString);
}

void CExpressionScope::DefineConstant(const QelName& name, int32_t integer) {
  Define(name.text, name.hash, nullptr, integer, kQelEmptyString);
}

void CExpressionScope::DefineString(const char* name, const char* text) {
  // The text must not be null, since strlen reads it at once.
  const char* copy = fPool->Copy(text, std::strlen(text));
  DefineVariable(name, kQelUndefined, copy);
}

void CExpressionScope::DefineLike(const CExpressionScope& owner, const QelVariable& like,
                                  int32_t integer, const char* string) {
  const bool shared = owner.fPool == fPool;
  Define(std::string_view(like.name, like.nameLength), like.hash, shared ? like.name : nullptr,
         integer, string);
}

void CExpressionScope::DefineStringLike(const CExpressionScope& owner, const QelVariable& like,
                                        int32_t integer) {
  // A string is stored as given, so it may live in some other pool: copied.
  const char* text = like.string ? like.string : kQelEmptyString;
  DefineLike(owner, like, integer, fPool->Copy(text, std::strlen(text)));
}

// Here the hash is the bucket index from QelNameHash, below kQelBucketCount, and not the full hash
// that Lookup takes; it indexes the table directly.
QelVariable* CExpressionScope::LookupLocal(std::string_view name, uint32_t hash) const {
  if (!fHasVariables) return nullptr;
  for (QelVariable* v = fBuckets[hash]; v; v = v->next)
    if (v->nameLength == name.size() && std::memcmp(v->name, name.data(), name.size()) == 0)
      return v;
  return nullptr;
}

QelVariable* CExpressionScope::Lookup(std::string_view name, uint32_t fullHash) const {
  const uint32_t bucket = fullHash % kQelBucketCount;
  if (!Occupied(bucket)) return nullptr;
  for (QelVariable* v = fBuckets[bucket]; v; v = v->next)
    if (v->hash == fullHash && v->nameLength == name.size() &&
        std::memcmp(v->name, name.data(), name.size()) == 0)
      return v;
  return nullptr;
}

void CExpressionScope::InheritFrom(CExpressionScope* innermost, const CExpressionScope* stop) {
  // Equal ends mean an empty chain, so nothing is inherited and the clock is not noted.
  fInherited = innermost == stop ? nullptr : innermost;
  fInheritedStop = stop;
  if (!fInherited) return;
  fInheritedAt = *innermost->fClockInUse;
  // Every scope of the chain is marked, because Define in any of them must know that values up to
  // this time are still being read.
  for (CExpressionScope* s = innermost; s && s != stop; s = s->fParent) s->fSharedAt = fInheritedAt;
  // Inherited values replace what this scope defined so far, as copies
  // made now would.
  for (QelVariable* head : fBuckets)
    for (QelVariable* v = head; v; v = v->next)
      if (const QelVariable* from =
              LookupInherited(std::string_view(v->name, v->nameLength), v->hash)) {
        // Only the value is taken over. The string pointer is shared with the chain, so the pool
        // behind it must stay alive.
        v->integer = from->integer;
        v->string = from->string;
      }
}

const QelVariable* CExpressionScope::LookupInherited(std::string_view name, uint32_t fullHash,
                                                     const CExpressionScope** owner) const {
  for (const CExpressionScope* s = fInherited; s && s != fInheritedStop; s = s->fParent) {
    // Steps back to the value current at the time of inheriting. With that time at 7, a record
    // stamped 9 whose older one is stamped 5 yields the latter. A name first defined later runs
    // out of older records, and the search moves to the enclosing scope.
    const QelVariable* v = s->Lookup(name, fullHash);
    while (v && v->since > fInheritedAt) v = v->older;
    // A variable holding both an integer and a string is not inherited.
    if (v && (v->integer == kQelUndefined || !v->string || !v->string[0])) {
      // The owner is the scope holding the record; DefineLike compares its pool with the
      // destination's to decide whether the name can be shared.
      if (owner) *owner = s;
      return v;
    }
  }
  return nullptr;
}

const QelVariable* CExpressionScope::FindVariable(std::string_view name) const {
  const CExpressionScope* owner = nullptr;
  return FindVariable(name, owner);
}

const QelVariable* CExpressionScope::FindVariable(std::string_view name,
                                                  const CExpressionScope*& owner) const {
  // The name is hashed once here, and that hash serves every scope on the way out.
  return FindVariable(QelName(name), owner);
}

const QelVariable* CExpressionScope::FindVariable(const QelName& name,
                                                  const CExpressionScope*& owner) const {
  // The order sets the precedence: a scope's own record hides an inherited one, and an inherited
  // one hides the parent's. The owner is written only on a hit.
  for (const CExpressionScope* scope = this; scope; scope = scope->fParent) {
    if (const QelVariable* v = scope->Lookup(name.text, name.hash)) {
      owner = scope;
      return v;
    }
    if (!scope->fInherited) continue;
    if (const QelVariable* v = scope->LookupInherited(name.text, name.hash, &owner)) return v;
  }
  return nullptr;
}

const QelVariable* CExpressionScope::FindVariable(const QelName& name) const {
  const CExpressionScope* owner = nullptr;
  return FindVariable(name, owner);
}

bool CExpressionScope::HasVariable(const char* name) const { return FindVariable(name) != nullptr; }

namespace {
// Runs before the look-up, so a null output throws even when the name is unknown.
void CheckOutput(const void* value) {
  if (!value) throw std::logic_error("Warning! (value != NULL)");
}
}  // namespace

bool CExpressionScope::FindBooleanVariable(const char* name, uint8_t* value) const {
  CheckOutput(value);
  const QelVariable* v = FindVariable(name);
  // A variable with only a string reads as true, because its integer is kQelUndefined, which is
  // not zero.
  if (v) *value = v->integer != 0 ? 1 : 0;
  return v != nullptr;
}

bool CExpressionScope::FindIntegerVariable(const char* name, int32_t* value) const {
  CheckOutput(value);
  const QelVariable* v = FindVariable(name);
  if (v) *value = v->integer;
  return v != nullptr;
}

// The string counts only when there is no integer and it has exactly four characters. A variable
// holding just "abc" is still found, and gives kQelUndefined.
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
  // Hands out the stored pointer, not a copy; for a plain integer constant it points to the empty
  // string.
  if (v) *value = v->string;
  return v != nullptr;
}

CQelVariablePropertyList CExpressionScope::ListVariables() const {
  CQelVariablePropertyList list;
  for (const QelVariable* head : fBuckets) {
    for (const QelVariable* v = head; v; v = v->next) {
      const bool hasString = v->string && v->string[0] != 0;
      // An undefined integer makes the entry a string, even an empty one. A variable with both
      // parts is listed by name only, without a value.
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

// The default covers a missing name only: a variable holding just a string returns kQelUndefined,
// so a caller that needs a number must test for it.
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

bool QelCopyBoolean(CExpressionScope& to, const CExpressionScope& from, const QelName& name) {
  const CExpressionScope* owner = nullptr;
  const QelVariable* v = from.FindVariable(name, owner);
  // Stores exactly 1 or 0 and drops the string. The definition goes into the destination scope
  // itself, even if the source found the name further out.
  if (v) to.DefineLike(*owner, *v, v->integer != 0 ? 1 : 0, kQelEmptyString);
  return v != nullptr;
}

bool QelCopyInteger(CExpressionScope& to, const CExpressionScope& from, const QelName& name) {
  const CExpressionScope* owner = nullptr;
  const QelVariable* v = from.FindVariable(name, owner);
  if (v) to.DefineLike(*owner, *v, v->integer, kQelEmptyString);
  return v != nullptr;
}

bool QelCopyBoolean(CExpressionScope& to, const CExpressionScope& from, const char* name) {
  return QelCopyBoolean(to, from, QelName(name));
}

bool QelCopyInteger(CExpressionScope& to, const CExpressionScope& from, const char* name) {
  return QelCopyInteger(to, from, QelName(name));
}

bool QelCopyString(CExpressionScope& to, const CExpressionScope& from, const char* name) {
  const CExpressionScope* owner = nullptr;
  const QelVariable* v = from.FindVariable(name, owner);
  // The integer is left undefined and the text is copied into the destination's pool, so the
  // result does not depend on the source's pool.
  if (v) to.DefineStringLike(*owner, *v);
  return v != nullptr;
}

// Counts up even past the limit, and the destructor always counts down, so the depth stays
// balanced on every way out of a production. The caller has to ask Allowed: the 256th nested guard
// passes, the 257th does not.
CExpressionScope::NestingGuard::NestingGuard(CExpressionScope& scope) : fDepth(*scope.fDepthInUse) {
  ++fDepth;
}
CExpressionScope::NestingGuard::~NestingGuard() { --fDepth; }
bool CExpressionScope::NestingGuard::Allowed() const { return fDepth <= kQelMaxNesting; }

}  // namespace Ormund
