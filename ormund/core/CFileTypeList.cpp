/*
 * Packs, unpacks and compares four-byte codes, and keeps lists of them in a body that copied
 * handles share by reference count. Release gives up one share and deletes the body with the last;
 * MakeUnique moves a handle to a body of its own. The matching tests treat empty lists
 * differently: no creators accepts any creator, while no types or no extensions matches nothing.
 */
#include "ormund/core/CFileTypeList.h"

#include <memory>

namespace Ormund {

namespace {

uint8_t FoldTypeByte(uint8_t b) {
  if (b <= 32 || b >= 127) return 0;
  if (b >= 'a' && b <= 'z') return static_cast<uint8_t>(b - 32);
  return b;
}

}  // namespace

// Compares byte by byte after folding, so 0x64637020 ("dcp" and a space) equals 0x44435000 ("DCP"
// and a zero byte): letters fold to upper case, and the space and zero both fold to 0.
bool SameTypeCode(TypeCode a, TypeCode b) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (FoldTypeByte(static_cast<uint8_t>(a >> shift)) !=
        FoldTypeByte(static_cast<uint8_t>(b >> shift)))
      return false;
  }
  return true;
}

CString TypeCodeToText(TypeCode code) {
  char32_t text[5] = {};
  int n = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const uint8_t b = static_cast<uint8_t>(code >> shift);
    // The first byte at or below the space ends the text, so 0x64637020 gives "dcp" and anything
    // after an inner space is dropped.
    if (b <= 0x20) break;
    text[n++] = b;
  }
  CString result;
  if (n) result.SetUTF32(text, n);
  return result;
}

TypeCode TextToTypeCode(const CString& text, bool upperCase) {
  CString source(text);
  if (upperCase) source.ToUpper();
  CTextCursor at(source);
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    // The cursor is not moved once it is at the end, and each missing character adds a space: "ai"
    // gives 0x61692020.
    const uint32_t c = at.IsAtEnd() ? 0x20 : at.GetCharThenNext();
    // Wraps for code points above one byte, as the 32-bit sum does.
    code = code * 256u + c;
  }
  return code;
}

CFileTypeList::CFileTypeList() : body_(new Body) {}

CFileTypeList::CFileTypeList(TypeCode type, TypeCode creator, TypeCode extension)
    : CFileTypeList() {
  // The delegated constructor has already finished, so if adding a code throws, the destructor
  // runs and releases the body.
  if (type) AddType(type);
  if (creator) AddCreator(creator);
  if (extension) AddExtension(extension);
}

CFileTypeList::CFileTypeList(const CString& description, TypeCode type, TypeCode creator,
                             TypeCode extension)
    : CFileTypeList() {
  SetDescription(description);
  if (type) AddType(type);
  if (creator) AddCreator(creator);
  if (extension) AddExtension(extension);
}

CFileTypeList::CFileTypeList(const CFileTypeList& other) : body_(other.body_) { ++body_->refCount; }

CFileTypeList& CFileTypeList::operator=(const CFileTypeList& other) {
  // Share first, so that assigning a handle to itself keeps the body.
  Body* incoming = other.body_;
  ++incoming->refCount;
  Release();
  body_ = incoming;
  return *this;
}

CFileTypeList::~CFileTypeList() { Release(); }

void CFileTypeList::Release() {
  // Leaves body_ pointing at the body just given up, so the caller must replace it at once or be
  // ending its own life.
  if (body_->refCount <= 1)
    delete body_;
  else
    --body_->refCount;
}

void CFileTypeList::MakeUnique() {
  if (body_->refCount <= 1) return;
  // The new body starts with a count of 1 and is held by the unique_ptr while its members are
  // copied. The old share is given up only afterwards, so an exception during copying leaves this
  // handle as it was.
  std::unique_ptr<Body> copy(new Body);
  copy->spare = body_->spare;
  copy->types = body_->types;
  copy->creators = body_->creators;
  copy->extensions = body_->extensions;
  copy->description = body_->description;
  --body_->refCount;
  body_ = copy.release();
}

bool CFileTypeList::MatchesType(TypeCode code) const {
  for (uint32_t i = 0; i < CountTypes(); ++i) {
    const TypeCode t = GetTypeAt(i);
    // Exact comparison, case included. A stored 0 is skipped, so a code of 0 matches only through
    // the wildcard.
    if (t != 0 && (t == code || t == kAnyTypeCode)) return true;
  }
  return false;
}

bool CFileTypeList::MatchesCreator(TypeCode code) const {
  if (!HasCreators()) return true;
  for (uint32_t i = 0; i < CountCreators(); ++i) {
    const TypeCode c = GetCreatorAt(i);
    // Unlike in MatchesType, a stored 0 accepts any creator.
    if (c == 0 || c == kAnyCreatorCode || c == code) return true;
  }
  return false;
}

bool CFileTypeList::MatchesExtension(TypeCode code) const {
  // Code 0 means no extension. Without this test it would equal a stored code of four spaces,
  // since both fold to zero bytes.
  if (code == 0) return false;
  for (uint32_t i = 0; i < CountExtensions(); ++i) {
    if (SameTypeCode(GetExtensionAt(i), code)) return true;
  }
  return false;
}

bool CFileTypeList::Matches(TypeCode type, TypeCode creator, TypeCode extension) const {
  return MatchesExtension(extension) || (MatchesType(type) && MatchesCreator(creator));
}

CTypedBlock32 GetExtensionCodes(const CFileTypeList& list) { return list.GetExtensions(); }

}  // namespace Ormund
