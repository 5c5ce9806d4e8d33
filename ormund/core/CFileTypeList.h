// File types as the file dialogs offer them: a shared description with
// lists of four-character type, creator and extension codes. A code holds
// its first character in the most significant byte; an extension code holds
// the extension without the dot, padded with spaces ("dcp" is 0x64637020).
#pragma once

#include <cstdint>

#include "ormund/core/CBlock.h"
#include "ormund/core/CString.h"

namespace Ormund {

using TypeCode = uint32_t;

// Four asterisks: a type code that matches any type.
inline constexpr TypeCode kAnyTypeCode = 0x2A2A2A2A;
// What FirstType and FirstCreator answer for empty lists.
inline constexpr TypeCode kNoTypeCode = 0x3F3F3F3F;
inline constexpr TypeCode kNoCreatorCode = 0x002A2A2A;
// A creator code that matches any creator.
inline constexpr TypeCode kAnyCreatorCode = 0x003F3F3F;

// Equal when every byte pair folds to the same value: case does not count,
// bytes up to the space fold to 0 and bytes above 126 are all alike.
bool SameTypeCode(TypeCode a, TypeCode b);
// The leading characters above the space, each byte taken as a code point;
// empty when the first byte is a space or below.
CString TypeCodeToText(TypeCode code);
// The first up to four characters (upper-cased first when asked), missing
// ones taken as spaces.
TypeCode TextToTypeCode(const CString& text, bool upperCase);

// A handle to a shared body. Copies share the body; the setters change it in
// place, so every sharing handle sees the change (MakeUnique first to keep a
// change to one handle). Counts are not locked: one thread uses a list.
class CFileTypeList {
 public:
  CFileTypeList();
  // Codes that are 0 are not added.
  CFileTypeList(TypeCode type, TypeCode creator, TypeCode extension);
  CFileTypeList(const CString& description, TypeCode type, TypeCode creator, TypeCode extension);
  CFileTypeList(const CFileTypeList& other);
  CFileTypeList& operator=(const CFileTypeList& other);
  ~CFileTypeList();

  void MakeUnique();
  // Handles sharing the body.
  int32_t GetShareCount() const { return body_->refCount; }

  // Stored as given; resolved where it is shown.
  CString GetDescription() const { return body_->description; }
  void SetDescription(const CString& description) { body_->description = description; }

  bool HasTypes() const { return CountTypes() != 0; }
  bool HasCreators() const { return CountCreators() != 0; }
  bool HasExtensions() const { return CountExtensions() != 0; }
  uint32_t CountTypes() const { return body_->types.ValueCount(); }
  uint32_t CountCreators() const { return body_->creators.ValueCount(); }
  uint32_t CountExtensions() const { return body_->extensions.ValueCount(); }
  // 0 at or beyond the count.
  TypeCode GetTypeAt(uint32_t index) const { return CodeAt(body_->types, index); }
  TypeCode GetCreatorAt(uint32_t index) const { return CodeAt(body_->creators, index); }
  TypeCode GetExtensionAt(uint32_t index) const { return CodeAt(body_->extensions, index); }

  TypeCode FirstType() const { return HasTypes() ? GetTypeAt(0) : kNoTypeCode; }
  TypeCode FirstCreator() const { return HasCreators() ? GetCreatorAt(0) : kNoCreatorCode; }
  TypeCode FirstExtension() const { return GetExtensionAt(0); }

  // Duplicates are kept.
  void AddType(TypeCode code) { body_->types.AppendValue(code); }
  void AddCreator(TypeCode code) { body_->creators.AppendValue(code); }
  void AddExtension(TypeCode code) { body_->extensions.AppendValue(code); }
  void ClearTypes() { body_->types.SetSize(0); }
  void ClearCreators() { body_->creators.SetSize(0); }
  void ClearExtensions() { body_->extensions.SetSize(0); }

  bool MatchesType(TypeCode code) const;
  bool MatchesCreator(TypeCode code) const;
  bool MatchesExtension(TypeCode code) const;
  // The extension alone, or else type and creator together.
  bool Matches(TypeCode type, TypeCode creator, TypeCode extension) const;

  const CTypedBlock32& GetExtensions() const { return body_->extensions; }

 private:
  struct Body {
    int32_t refCount = 1;
    uint32_t spare = 0;
    CTypedBlock32 types;
    CTypedBlock32 creators;
    CTypedBlock32 extensions;
    CString description;
  };

  static TypeCode CodeAt(const CTypedBlock32& codes, uint32_t index) {
    return index < codes.ValueCount() ? codes.ValueAt(index) : 0;
  }
  void Release();

  Body* body_;
};

// The list's extension codes in order.
CTypedBlock32 GetExtensionCodes(const CFileTypeList& list);

}  // namespace Ormund
