// Property descriptors: pieces of the layout language as data (a variable or
// attribute, a built-in function or statement, a view type) in ordered
// lists, for tools that present the language. The build uses them in one
// place: a scope lists its variables as descriptors.
//
// Misuse (a value operation of the wrong kind, a null array, an index
// outside a list) throws std::invalid_argument with an empty message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ormund {

// The kind of a described variable.
enum QelVariableKind : int32_t {
  kQelKindNone = 0,  // neither, or both an integer and a string
  kQelKindInteger = 1,
  kQelKindOutput = 2,  // an integer output (an `&` name)
  kQelKindString = 3,
};

class CQelProperty {
 public:
  CQelProperty() = default;
  CQelProperty(const char* name, std::optional<int32_t> kind, const char* description);
  virtual ~CQelProperty();
  CQelProperty(const CQelProperty&) = default;
  CQelProperty& operator=(const CQelProperty&) = default;

  // Copies index, name, kind and description, clearing what the other lacks.
  virtual void Assign(const CQelProperty& other);
  virtual int32_t GetIndex() const { return fIndex; }
  virtual void SetIndex(int32_t index) { fIndex = index; }
  virtual void ClearIndex() { fIndex = -1; }
  // Null when absent.
  virtual const char* GetName() const { return fName ? fName->c_str() : nullptr; }
  // A null text gives a present, empty name.
  virtual void SetName(const char* name) { fName = name ? name : ""; }
  virtual void ClearName() { fName.reset(); }
  virtual std::optional<int32_t> GetKind() const { return fKind; }
  virtual void SetKind(int32_t kind) { fKind = kind; }
  virtual void ClearKind() { fKind.reset(); }
  virtual const char* GetDescription() const { return fDescription.c_str(); }
  virtual void SetDescription(const char* text) { fDescription = text ? text : ""; }
  virtual void ClearDescription() { fDescription.clear(); }

 private:
  int32_t fIndex = -1;
  std::optional<std::string> fName;
  std::optional<int32_t> fKind;
  std::string fDescription;
};

class CQelVariableProperty : public CQelProperty {
 public:
  using CQelProperty::CQelProperty;

  // The base part, then the values the other's kind allows, and both flags.
  void Assign(const CQelProperty& other) override;
  // Only for kind 3; null when absent.
  virtual const char* GetStringValue() const;
  // Only for kinds 1 and 2.
  virtual std::optional<int32_t> GetIntegerValue() const;
  virtual void SetIntegerValue(int32_t value);
  // For kind 3 or no kind; a null text gives an empty string.
  virtual void SetStringValue(const char* text);
  virtual void ClearValues();
  virtual std::optional<uint8_t> GetFirstFlag() const { return fFirstFlag; }
  virtual void SetFirstFlag(uint8_t flag) { fFirstFlag = flag; }
  virtual void ClearFirstFlag() { fFirstFlag.reset(); }
  virtual std::optional<uint8_t> GetSecondFlag() const { return fSecondFlag; }
  virtual void SetSecondFlag(uint8_t flag) { fSecondFlag = flag; }
  virtual void ClearSecondFlag() { fSecondFlag.reset(); }

 private:
  bool IntegerKind() const;
  std::optional<int32_t> fInteger;
  std::optional<std::string> fString;
  std::optional<uint8_t> fFirstFlag;
  std::optional<uint8_t> fSecondFlag;
};

[[noreturn]] void ThrowQelInvalidArgument(const char* text = "");

// Descriptors kept by value in insertion order; each element's index is its
// position.
template <typename T>
class CQelPropertyList {
 public:
  CQelPropertyList() = default;
  CQelPropertyList(const T* array, size_t count) { AddArray(array, count); }
  virtual ~CQelPropertyList() = default;
  CQelPropertyList(const CQelPropertyList&) = default;
  CQelPropertyList& operator=(const CQelPropertyList&) = default;

  virtual void Assign(const CQelPropertyList& other) { fElements = other.fElements; }
  [[nodiscard]] std::unique_ptr<CQelPropertyList> Concat(const CQelPropertyList& other) const {
    auto list = std::make_unique<CQelPropertyList>(*this);
    list->AppendCopies(other);
    return list;
  }
  virtual size_t Count() const { return fElements.size(); }
  virtual void Clear() { fElements.clear(); }
  virtual T& Add(const char* name, std::optional<int32_t> kind, const char* description) {
    return Add(T(name, kind, description));
  }
  virtual T& Add(const char* name) { return Add(T(name, std::nullopt, "")); }
  // A copy whose index is the old count.
  virtual T& Add(const T& element) {
    fElements.push_back(element);
    fElements.back().SetIndex(static_cast<int32_t>(fElements.size() - 1));
    return fElements.back();
  }
  virtual void AddArray(const T* array, size_t count) {
    if (!array) ThrowQelInvalidArgument();
    for (size_t i = 0; i < count; ++i) Add(array[i]);
  }
  virtual T& GetAt(size_t index) {
    if (index >= fElements.size()) ThrowQelInvalidArgument();
    return fElements[index];
  }
  virtual const T& GetAt(size_t index) const {
    if (index >= fElements.size()) ThrowQelInvalidArgument();
    return fElements[index];
  }
  virtual const T* First() const { return fElements.empty() ? nullptr : &fElements.front(); }
  // The element stored after this one; the first for null.
  virtual const T* Next(const T* element) const {
    if (!element) return First();
    for (size_t i = 0; i + 1 < fElements.size(); ++i)
      if (&fElements[i] == element) return &fElements[i + 1];
    return nullptr;
  }
  // By the element's index: null after the last, throws outside the list.
  virtual const T* After(const T& element) const {
    const int32_t index = element.GetIndex();
    if (index < 0 || static_cast<size_t>(index) >= fElements.size()) ThrowQelInvalidArgument();
    const size_t next = static_cast<size_t>(index) + 1;
    return next < fElements.size() ? &fElements[next] : nullptr;
  }
  // An absent name finds the first element without one.
  virtual const T* FindByName(const char* name) const {
    for (const T& e : fElements) {
      const char* n = e.GetName();
      if (!name ? !n : (n && std::string_view(n) == name)) return &e;
    }
    return nullptr;
  }

 protected:
  void AppendCopies(const CQelPropertyList& other) {
    for (size_t i = 0; i < other.Count(); ++i) Add(other.GetAt(i));
  }

 private:
  std::vector<T> fElements;
};

class CQelVariablePropertyList : public CQelPropertyList<CQelVariableProperty> {
 public:
  using CQelPropertyList::Add;
  using CQelPropertyList::CQelPropertyList;

  [[nodiscard]] std::unique_ptr<CQelVariablePropertyList> Concat(
      const CQelVariablePropertyList& other) const;

  CQelVariableProperty& AddInteger(const char* name, int32_t kind, const char* description,
                                   int32_t value, uint8_t firstFlag, uint8_t secondFlag);
  CQelVariableProperty& AddString(const char* name, int32_t kind, const char* description,
                                  const char* value, uint8_t firstFlag, uint8_t secondFlag);
  CQelVariableProperty& AddInteger(const char* name, int32_t kind, const char* description,
                                   int32_t value, uint8_t firstFlag);
  CQelVariableProperty& AddString(const char* name, int32_t kind, const char* description,
                                  const char* value, uint8_t firstFlag);
  CQelVariableProperty& AddInteger(const char* name, int32_t kind, const char* description,
                                   int32_t value);
  CQelVariableProperty& AddString(const char* name, int32_t kind, const char* description,
                                  const char* value);
};

class CQelFunctionProperty : public CQelProperty {
 public:
  using CQelProperty::CQelProperty;

  void Assign(const CQelProperty& other) override;
  virtual std::optional<uint8_t> GetFlag() const { return fFlag; }
  virtual void SetFlag(uint8_t flag) { fFlag = flag; }
  virtual void ClearFlag() { fFlag.reset(); }
  // Null when absent.
  virtual const CQelVariablePropertyList* GetParameters() const {
    return fParameters ? &*fParameters : nullptr;
  }
  // Keeps a deep copy.
  virtual void SetParameters(const CQelVariablePropertyList& parameters) {
    fParameters = parameters;
  }
  virtual void ClearParameters() { fParameters.reset(); }

 private:
  std::optional<uint8_t> fFlag;
  std::optional<CQelVariablePropertyList> fParameters;
};

class CQelViewTypeProperty : public CQelProperty {
 public:
  CQelViewTypeProperty() = default;
  CQelViewTypeProperty(const char* name, std::optional<int32_t> kind, const char* description)
      : CQelProperty(name, kind, description) {}
  CQelViewTypeProperty(const char* name, const CQelVariablePropertyList& attributes);

  void Assign(const CQelProperty& other) override;
  virtual const CQelVariablePropertyList* GetAttributes() const {
    return fAttributes ? &*fAttributes : nullptr;
  }
  virtual void SetAttributes(const CQelVariablePropertyList& attributes) {
    fAttributes = attributes;
  }
  virtual void ClearAttributes() { fAttributes.reset(); }

 private:
  std::optional<CQelVariablePropertyList> fAttributes;
};

class CQelFunctionPropertyList : public CQelPropertyList<CQelFunctionProperty> {
 public:
  using CQelPropertyList::Add;
  using CQelPropertyList::CQelPropertyList;

  CQelFunctionProperty& Add(const char* name, int32_t kind, const char* description, uint8_t flag,
                            const CQelVariablePropertyList& parameters);
  CQelFunctionProperty& Add(const char* name, int32_t kind, const char* description, uint8_t flag);
};

// The process-wide tables, each made once on first request.
// The layout attributes: 22 with the parent's child attributes, 11 without.
[[nodiscard]] const CQelVariablePropertyList& GetQelLayoutAttributeDescriptors(bool withChildren);
// The six built-in functions and statements.
[[nodiscard]] const CQelFunctionPropertyList& GetQelFunctionDescriptors();

struct QelEnumTypeEntry {
  const char* typeName;
  const CQelVariablePropertyList& (*makeList)();
};
// The values of an enumeration type; an unknown name throws
// std::invalid_argument ("Enum name not found.").
[[nodiscard]] const CQelVariablePropertyList& LookupQelEnumType(const char* typeName);

}  // namespace Ormund
