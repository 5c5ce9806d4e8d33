/*
 * Copies property descriptors and checks a variable's kind before its value accessors read or set
 * anything. Each derived Assign runs the base copy, clears its own parts, then refills them only
 * if a dynamic_cast shows that the other side has the same type. The list builders fill a local
 * descriptor and pass it to Add, which stores a numbered copy; the longer overloads then finish
 * that stored copy through the returned reference.
 */
#include "ormund/layout/qel/QelProperties.h"

#include <cstring>
#include <stdexcept>

namespace Ormund {

void ThrowQelInvalidArgument(const char* text) { throw std::invalid_argument(text); }

CQelProperty::CQelProperty(const char* name, std::optional<int32_t> kind, const char* description)
    : fName(name ? std::optional<std::string>(name) : std::nullopt),
      fKind(kind),
      fDescription(description ? description : "") {}

CQelProperty::~CQelProperty() = default;

void CQelProperty::Assign(const CQelProperty& other) {
  fIndex = other.GetIndex();
  // An absent name stays absent instead of becoming an empty one, because FindByName(nullptr)
  // matches only elements without a name.
  if (const char* name = other.GetName())
    fName = name;
  else
    fName.reset();
  fKind = other.GetKind();
  fDescription = other.GetDescription();
}

// A missing kind counts as not integer, so a descriptor without a kind refuses the integer
// accessors although SetStringValue accepts it.
bool CQelVariableProperty::IntegerKind() const {
  const auto kind = GetKind();
  return kind && (*kind == kQelKindInteger || *kind == kQelKindOutput);
}

void CQelVariableProperty::Assign(const CQelProperty& other) {
  CQelProperty::Assign(other);
  // Cleared before the cast, so that assigning from a descriptor of another type, such as a
  // function, leaves no old value or flag behind.
  ClearValues();
  ClearFirstFlag();
  ClearSecondFlag();
  const auto* variable = dynamic_cast<const CQelVariableProperty*>(&other);
  if (!variable) return;
  const auto kind = variable->GetKind();
  // The source's kind picks the one value to copy. If the source got the string "a" and then
  // SetKind(1), the copy has kind 1, no integer and no string.
  if (kind && (*kind == kQelKindInteger || *kind == kQelKindOutput))
    fInteger = variable->fInteger;
  else if (kind && *kind == kQelKindString)
    fString = variable->fString;
  fFirstFlag = variable->fFirstFlag;
  fSecondFlag = variable->fSecondFlag;
}

// A wrong or missing kind throws, while kind 3 with no value set gives null. The pointer refers to
// fString's own text, so setting or clearing the value ends its use.
const char* CQelVariableProperty::GetStringValue() const {
  const auto kind = GetKind();
  if (!kind || *kind != kQelKindString) ThrowQelInvalidArgument();
  return fString ? fString->c_str() : nullptr;
}

std::optional<int32_t> CQelVariableProperty::GetIntegerValue() const {
  if (!IntegerKind()) ThrowQelInvalidArgument();
  // With an integer kind but no value yet, this is an empty optional and not an error.
  return fInteger;
}

void CQelVariableProperty::SetIntegerValue(int32_t value) {
  if (!IntegerKind()) ThrowQelInvalidArgument();
  fInteger = value;
}

void CQelVariableProperty::SetStringValue(const char* text) {
  const auto kind = GetKind();
  // No kind passes here but not in GetStringValue: after SetStringValue("a") the text can be read
  // only once SetKind(3) has been called.
  if (kind && *kind != kQelKindString) ThrowQelInvalidArgument();
  fString = text ? text : "";
}

void CQelVariableProperty::ClearValues() {
  fInteger.reset();
  fString.reset();
}

// Returns the variable list type, so the result still has AddInteger and AddString. Both sources
// stay unchanged, and the appended copies are renumbered: joining lists of 2 and 3 elements turns
// the second list's indexes 0 to 2 into 2 to 4.
std::unique_ptr<CQelVariablePropertyList> CQelVariablePropertyList::Concat(
    const CQelVariablePropertyList& other) const {
  auto list = std::make_unique<CQelVariablePropertyList>(*this);
  list->AppendCopies(other);
  return list;
}

CQelVariableProperty& CQelVariablePropertyList::AddInteger(const char* name, int32_t kind,
                                                           const char* description, int32_t value,
                                                           uint8_t firstFlag, uint8_t secondFlag) {
  // Each longer overload calls the one with one argument fewer, so the kind check and the
  // insertion happen once, in the shortest. The reference points into the list's vector and may
  // dangle after a later add.
  CQelVariableProperty& p = AddInteger(name, kind, description, value, firstFlag);
  p.SetSecondFlag(secondFlag);
  return p;
}

CQelVariableProperty& CQelVariablePropertyList::AddString(const char* name, int32_t kind,
                                                          const char* description,
                                                          const char* value, uint8_t firstFlag,
                                                          uint8_t secondFlag) {
  CQelVariableProperty& p = AddString(name, kind, description, value, firstFlag);
  p.SetSecondFlag(secondFlag);
  return p;
}

CQelVariableProperty& CQelVariablePropertyList::AddInteger(const char* name, int32_t kind,
                                                           const char* description, int32_t value,
                                                           uint8_t firstFlag) {
  CQelVariableProperty& p = AddInteger(name, kind, description, value);
  p.SetFirstFlag(firstFlag);
  return p;
}

CQelVariableProperty& CQelVariablePropertyList::AddString(const char* name, int32_t kind,
                                                          const char* description,
                                                          const char* value, uint8_t firstFlag) {
  CQelVariableProperty& p = AddString(name, kind, description, value);
  p.SetFirstFlag(firstFlag);
  return p;
}

CQelVariableProperty& CQelVariablePropertyList::AddInteger(const char* name, int32_t kind,
                                                           const char* description, int32_t value) {
  CQelVariableProperty d(name, kind, description);
  // Throws for a kind other than 1 or 2 before Add is reached, so a refused call leaves the list
  // as it was.
  d.SetIntegerValue(value);
  return Add(d);
}

CQelVariableProperty& CQelVariablePropertyList::AddString(const char* name, int32_t kind,
                                                          const char* description,
                                                          const char* value) {
  CQelVariableProperty d(name, kind, description);
  // The kind is always present here, so 0 is refused like any value other than 3; the allowance
  // for a missing kind does not apply.
  d.SetStringValue(value);
  return Add(d);
}

void CQelFunctionProperty::Assign(const CQelProperty& other) {
  CQelProperty::Assign(other);
  ClearFlag();
  ClearParameters();
  if (const auto* function = dynamic_cast<const CQelFunctionProperty*>(&other)) {
    fFlag = function->fFlag;
    // Copies the whole parameter list by value, so later changes to the source's parameters do not
    // show here.
    fParameters = function->fParameters;
  }
}

// Attributes count as present even when the given list is empty: GetAttributes then returns an
// empty list, not null as after the other constructors.
CQelViewTypeProperty::CQelViewTypeProperty(const char* name,
                                           const CQelVariablePropertyList& attributes)
    : CQelProperty(name, std::nullopt, ""), fAttributes(attributes) {}

void CQelViewTypeProperty::Assign(const CQelProperty& other) {
  CQelProperty::Assign(other);
  ClearAttributes();
  if (const auto* view = dynamic_cast<const CQelViewTypeProperty*>(&other))
    fAttributes = view->fAttributes;
}

CQelFunctionProperty& CQelFunctionPropertyList::Add(const char* name, int32_t kind,
                                                    const char* description, uint8_t flag,
                                                    const CQelVariablePropertyList& parameters) {
  CQelFunctionProperty& f = Add(name, kind, description, flag);
  // Set on the stored element and not before the insertion, so the parameter list is copied once
  // instead of again with the descriptor.
  f.SetParameters(parameters);
  return f;
}

CQelFunctionProperty& CQelFunctionPropertyList::Add(const char* name, int32_t kind,
                                                    const char* description, uint8_t flag) {
  CQelFunctionProperty f(name, kind, description);
  f.SetFlag(flag);
  return Add(f);
}

}  // namespace Ormund
