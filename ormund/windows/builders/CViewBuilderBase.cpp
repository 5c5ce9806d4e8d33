/*
 * Turns the attributes of layout nodes into typed values and keeps the registry of view builders
 * by class name. A typed getter goes through Find, which looks the name up in the node or the
 * scope and hands the raw attribute to the Convert overload for the wanted type. The map-backed
 * context answers the same lookups from two maps, one for the node and one for the scope. Builders
 * enter the registry when constructed and leave it when destroyed, and builders of the same name
 * form a chain with the newest in front.
 */
#include "ormund/windows/builders/CViewBuilderBase.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ormund/core/CNameHashTable.h"
#include "ormund/core/CNumberText.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/CMapBuildContext.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/views/CView.h"

namespace Ormund {

CQelBuildContext::~CQelBuildContext() = default;

namespace {

// A null text and an empty one both count as no text, so the conversions that ask here fall back
// to the integer.
bool HasText(const CQelAttribute& a) { return a.text && *a.text; }

// The conversions from a found attribute. Types with a text form take a
// non-empty text as text, otherwise the integer.
bool Convert(const CQelAttribute& a, bool& v) {
  v = a.integer != 0;
  return true;
}
bool Convert(const CQelAttribute& a, int32_t& v) {
  // The not-given marker passes through unchanged, so a caller that may meet it must compare with
  // kLayoutSizeNotGiven.
  v = a.integer;
  return true;
}
bool Convert(const CQelAttribute& a, uint8_t& v) {
  // Only the low 8 bits are kept: 300 becomes 44.
  v = static_cast<uint8_t>(a.integer);
  return true;
}
bool Convert(const CQelAttribute& a, int16_t& v) {
  v = static_cast<int16_t>(a.integer);
  return true;
}
bool Convert(const CQelAttribute& a, uint32_t& v) {
  v = static_cast<uint32_t>(a.integer);
  return true;
}
// Locale-independent: '0.001' must not read as 0 under a comma locale.
bool Convert(const CQelAttribute& a, double& v) {
  // Without a text, the not-given marker reads as 0.0 and not as -2147483648.
  if (HasText(a))
    v = ParseReal(CString(a.text));
  else
    v = a.integer == kLayoutSizeNotGiven ? 0.0 : a.integer;
  return true;
}
bool Convert(const CQelAttribute& a, CNumber& v) { return Convert(a, v.fValue); }
// A text names the identifier and an integer numbers it; the not-given marker yields a
// default-constructed one. All three identifier types share this rule.
template <typename ID>
bool ConvertID(const CQelAttribute& a, ID& v) {
  if (HasText(a))
    v = ID(a.text);
  else
    v = a.integer == kLayoutSizeNotGiven ? ID() : ID::FromNumber(static_cast<uint32_t>(a.integer));
  return true;
}
bool Convert(const CQelAttribute& a, CObjID& v) { return ConvertID(a, v); }
bool Convert(const CQelAttribute& a, CCommandID& v) { return ConvertID(a, v); }
bool Convert(const CQelAttribute& a, CMenuID& v) { return ConvertID(a, v); }
// Only a text counts; an integer attribute is not given as a string.
bool Convert(const CQelAttribute& a, CString& v) {
  // Unlike the HasText conversions, this accepts an empty text as given, so it replaces the
  // caller's default.
  if (!a.text) return false;
  v = CString(a.text);
  return true;
}
// A picture number keeps its low 16 bits, so 65537 selects picture 1. The not-given marker is
// tested first, since masking would turn it into number 0.
bool Convert(const CQelAttribute& a, CPicture& v) {
  if (HasText(a))
    v = CPicture(a.text);
  else if (a.integer == kLayoutSizeNotGiven)
    v = CPicture();
  else
    v = CPicture(static_cast<uint16_t>(a.integer & 0xFFFF));
  return true;
}
bool Convert(const CQelAttribute& a, CPictureSet& v) {
  if (HasText(a))
    v = CPictureSet(a.text);
  else if (a.integer == kLayoutSizeNotGiven)
    v = CPictureSet();
  else
    v = CPictureSet(static_cast<uint16_t>(a.integer & 0xFFFF));
  return true;
}

}  // namespace

CRect CQelBuildContext::ReadViewFrame(const CView* parent) const {
  int32_t kind = 0;
  // With frame_interior given and a parent present, the parent's interior is the whole answer: the
  // node's own position, size and cushions are not consulted.
  if (parent && FindInteger("frame_interior", kind)) {
    CRect interior;
    parent->GetInteriorRect(interior, kind);
    return interior;
  }
  const CQelLayoutRecord& r = GetLayoutRecord();
  const CCushions c = ResolveCushions(r);
  // In 64 bits, saturated: a layout's huge sizes must not wrap.
  auto sat = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // The record's width and height are expected to include the cushions already, as CPaneBuilder's
  // AdjustProperties leaves them. With left 10, cushions of 5 and a grown width of 110, left
  // becomes 15 and right 15 + 110 - 5 - 5 = 115, a pane 100 wide inside its cushions.
  const int64_t left = int64_t(LayoutSizeOrZero(r.left)) + c.left;
  const int64_t top = int64_t(LayoutSizeOrZero(r.top)) + c.top;
  // An unset width puts the right edge on the left one, giving an empty frame and not one computed
  // from the marker; the height is treated alike.
  const int64_t right = r.width == kLayoutSizeNotGiven ? left : left + r.width - c.left - c.right;
  const int64_t bottom = r.height == kLayoutSizeNotGiven ? top : top + r.height - c.top - c.bottom;
  return CRect(sat(left), sat(top), sat(right), sat(bottom));
}

// Value is written only when the name is found and the conversion accepts it. The getters depend
// on this, because they pass in their default and return whatever is there afterwards.
template <typename T>
bool CQelBuildContext::Find(bool scope, const char* name, T& value) const {
  CQelAttribute a;
  if (!(scope ? LookupScopeAttribute(name, a) : LookupAttribute(name, a))) return false;
  return Convert(a, value);
}

// The inline find forms of the header call these: made here for every type.
template bool CQelBuildContext::Find(bool, const char*, bool&) const;
template bool CQelBuildContext::Find(bool, const char*, int32_t&) const;
template bool CQelBuildContext::Find(bool, const char*, double&) const;
template bool CQelBuildContext::Find(bool, const char*, CObjID&) const;
template bool CQelBuildContext::Find(bool, const char*, CCommandID&) const;
template bool CQelBuildContext::Find(bool, const char*, CMenuID&) const;
template bool CQelBuildContext::Find(bool, const char*, uint8_t&) const;
template bool CQelBuildContext::Find(bool, const char*, int16_t&) const;
template bool CQelBuildContext::Find(bool, const char*, uint32_t&) const;
template bool CQelBuildContext::Find(bool, const char*, CNumber&) const;
template bool CQelBuildContext::Find(bool, const char*, CString&) const;
template bool CQelBuildContext::Find(bool, const char*, CPicture&) const;
template bool CQelBuildContext::Find(bool, const char*, CPictureSet&) const;

// Each use makes a node getter and a scope getter. The default is taken by value, so the parameter
// itself serves as the variable Find writes to.
#define TW_GET_FORMS(Type, Word)                                                     \
  Type CQelBuildContext::Get##Word(const char* name, Type defaultValue) const {      \
    (void)Find(false, name, defaultValue); /* the default stays when not given */    \
    return defaultValue;                                                             \
  }                                                                                  \
  Type CQelBuildContext::GetScope##Word(const char* name, Type defaultValue) const { \
    (void)Find(true, name, defaultValue);                                            \
    return defaultValue;                                                             \
  }
TW_GET_FORMS(bool, Boolean)
TW_GET_FORMS(int32_t, Integer)
TW_GET_FORMS(double, Real)
TW_GET_FORMS(CObjID, ObjID)
TW_GET_FORMS(CCommandID, CommandID)
TW_GET_FORMS(CMenuID, MenuID)
TW_GET_FORMS(uint8_t, Byte)
TW_GET_FORMS(int16_t, Short)
TW_GET_FORMS(uint32_t, Flags)
TW_GET_FORMS(CNumber, Number)
#undef TW_GET_FORMS

#define TW_GET_OBJECT_FORMS(Type, Word)                                                        \
  Type CQelBuildContext::Get##Word(const char* name) const { return Get##Word(name, Type()); } \
  Type CQelBuildContext::Get##Word(const char* name, const Type& defaultValue) const {         \
    Type value(defaultValue);                                                                  \
    (void)Find(false, name, value);                                                            \
    return value;                                                                              \
  }                                                                                            \
  Type CQelBuildContext::GetScope##Word(const char* name) const {                              \
    return GetScope##Word(name, Type());                                                       \
  }                                                                                            \
  Type CQelBuildContext::GetScope##Word(const char* name, const Type& defaultValue) const {    \
    Type value(defaultValue);                                                                  \
    (void)Find(true, name, value);                                                             \
    return value;                                                                              \
  }
TW_GET_OBJECT_FORMS(CString, String)
TW_GET_OBJECT_FORMS(CPicture, Picture)
TW_GET_OBJECT_FORMS(CPictureSet, PictureSet)
#undef TW_GET_OBJECT_FORMS

CNumber CQelBuildContext::GetNumber(const char* name) const { return GetNumber(name, CNumber()); }
// TW_GET_FORMS makes only getters that take a default, so CNumber's short forms are written out by
// hand.
CNumber CQelBuildContext::GetScopeNumber(const char* name) const {
  return GetScopeNumber(name, CNumber());
}

void CMapBuildContext::Set(const std::string& name, const std::string& value) {
  // The integer starts as the not-given marker, so a value kept as text still reads as unset
  // through the conversions that test for it.
  Value v{kLayoutSizeNotGiven, std::string(), false};
  char* end = nullptr;
  const long long n = value.empty() ? 0 : std::strtoll(value.c_str(), &end, 0);
  // The whole text must be consumed to count as a number: "12" is an integer, "12px" stays a text,
  // and so does an empty value. Base 0 also takes a leading zero as octal, so "010" is 8.
  if (!value.empty() && end && *end == '\0') {
    // Narrowing keeps the low 32 bits, so "0xFFFFFFFF" is stored as -1 and a flag word keeps its
    // bit pattern.
    v.integer = static_cast<int32_t>(n);
  } else if (value == "true" || value == "false") {
    v.integer = value == "true" ? 1 : 0;
  } else {
    v.text = value;
    v.hasText = true;
  }
  fValues[name] = v;
}

bool CMapBuildContext::Lookup(const std::map<std::string, Value>& map, const char* name,
                              CQelAttribute& value) {
  if (!name) return false;
  auto it = map.find(name);
  if (it == map.end()) return false;
  value.integer = it->second.integer;
  // The text points into the map's own string, so it must be used before the entry is set again.
  // Find converts it at once.
  value.text = it->second.hasText ? it->second.text.c_str() : nullptr;
  return true;
}

bool CMapBuildContext::LookupAttribute(const char* name, CQelAttribute& value) const {
  return Lookup(fValues, name, value);
}

bool CMapBuildContext::LookupScopeAttribute(const char* name, CQelAttribute& value) const {
  return Lookup(fScope, name, value);
}

// Const because builders are handed a const context; the maps are mutable for this. The new
// integer replaces the whole entry, including any text it held.
void CMapBuildContext::SetNodeAttribute(const char* name, int32_t value) const {
  fValues[name] = Value{value, std::string(), false};
}

// Scope entries come only from here, as Set fills the node's map. A constant is therefore seen by
// the GetScope forms and not by the plain ones.
void CMapBuildContext::DefineConstant(const char* name, int32_t value) const {
  fScope[name] = Value{value, std::string(), false};
}

namespace {
// Builders register while globals are constructed: the registry must exist
// before any of them, so it is made on first use. A builder that goes leaves
// its entry to the one it took over from, or to none (a null value).
CNameHashTable<CViewBuilderBase*>& Registry() {
  // The first builder's constructor makes the table, so the table is finished before that builder
  // is and, among static objects, is destroyed after it. The destructor can therefore still use it
  // at exit.
  static CNameHashTable<CViewBuilderBase*> registry(kNameTableBuckets);
  return registry;
}
}  // namespace

// The earlier holder of the name is read before the insert replaces it, and is kept in fShadowed
// so that it can be put back. A null class name registers under the empty name.
CViewBuilderBase::CViewBuilderBase(const char* className) : fClassName(className ? className : "") {
  CViewBuilderBase* previous = nullptr;
  (void)Registry().Find(fClassName, previous);
  fShadowed = previous;
  (void)Registry().Insert(fClassName, this, true);
}

CViewBuilderBase::~CViewBuilderBase() {
  auto& registry = Registry();
  CViewBuilderBase* current = nullptr;
  if (!registry.Find(fClassName, current)) return;
  // The newest builder of its name hands the entry back: if B took over from A, destroying B makes
  // A current again. With nothing shadowed, the entry stays with a null value.
  if (current == this) {
    (void)registry.Insert(fClassName, fShadowed, true);
    return;
  }
  // Taken over by a later builder: drop this one from its chain.
  for (CViewBuilderBase* b = current; b; b = b->fShadowed) {
    // Without this unlinking, the later builder would put a destroyed one back into the registry
    // when it goes itself. If A goes before B, B inherits whatever A had shadowed.
    if (b->fShadowed == this) {
      b->fShadowed = fShadowed;
      break;
    }
  }
}

CViewBuilderBase* CViewBuilderBase::Find(const char* className) {
  if (!className) return nullptr;
  CViewBuilderBase* builder = nullptr;
  // A null result means either that the name was never registered or that its builders have all
  // gone and left a null entry.
  return Registry().Find(className, builder) ? builder : nullptr;
}

void ForEachViewBuilder(bool (*function)(CViewBuilderBase& builder, void* data), void* data) {
  // The lambda below captures nothing, so the function and its data travel together through the
  // single user pointer.
  struct Call {
    bool (*function)(CViewBuilderBase&, void*);
    void* data;
  } call{function, data};
  Registry().ForEach(
      [](const char*, uint32_t, CViewBuilderBase** builder, void* user) {
        auto* c = static_cast<Call*>(user);
        // A null entry left by a destroyed builder is passed over with true, the same answer
        // DefineAllBuilderConstants gives for each builder.
        return !*builder || c->function(**builder, c->data);
      },
      &call);
}

// Only the current builder of each class name is asked; those it shadows do not define their
// constants.
void DefineAllBuilderConstants(const CQelBuildContext& context) {
  ForEachViewBuilder(
      [](CViewBuilderBase& builder, void* c) {
        // The context lost its const only to pass through the void pointer, and gets it back here
        // before a builder sees it.
        builder.DefineConstants(*static_cast<const CQelBuildContext*>(c));
        return true;
      },
      const_cast<CQelBuildContext*>(&context));
}

}  // namespace Ormund
