/*
 * Keeps text as counted UTF-8 in reference-counted bodies that strings share until one of them is
 * about to write. Setters convert their input to UTF-8, get room from PrepareForText and then
 * store the character count, while accessors convert back out into shared buffers, blocks or
 * standard strings. An empty string has no body at all, which is why every path that ends at zero
 * bytes releases instead of keeping an empty one. Reference counts change under one global lock. A
 * text cursor walks a string it only points to, moving a byte offset and a character index
 * together, so the string must outlive it.
 */
#include "ormund/core/CString.h"

#include <cstdlib>
#include <cstring>

#include "base/utf.h"
#include "ormund/core/CBlock.h"
#include "ormund/core/CCriticalSection.h"
#include "ormund/core/CException.h"
#include "ormund/core/CStream.h"
#include "ormund/core/CStringTable.h"
#include "ormund/core/Memory.h"
#include "platform/codepage.h"

namespace Ormund {

// ---- Raw UTF-8 routines -----------------------------------------------------

namespace {

[[noreturn]] void ThrowTooLong() { throw CSystemError(kErrorOutOfMemory); }

// Byte counts of text kept in 32-bit signed fields.
int32_t CheckedLength(uint64_t n) {
  // Takes 64 bits so that callers can pass a sum or product before it is narrowed; a value past
  // INT32_MAX throws here instead of wrapping into a small or negative length.
  if (n > uint64_t(INT32_MAX)) ThrowTooLong();
  return int32_t(n);
}

// Storage sizes go up in steps of 16: 1 and 16 give 16, 17 gives 32. The sum is unsigned, so even
// INT32_MAX plus 15 does not overflow.
uint32_t RoundUp16(int32_t n) { return (uint32_t(n) + 15u) & ~15u; }

template <class T>
int32_t ZeroTerminatedLength(const T* p) {
  // Null counts as length 0, so the setters that measure their text first treat a null pointer as
  // empty text.
  if (!p) return 0;
  uint64_t n = 0;
  while (p[n]) ++n;
  return CheckedLength(n);
}

}  // namespace

int UTF8LeadLength(uint8_t byte) { return int(base::Utf8LeadLength(byte)); }

namespace {

// The bytes of the character at `bytes` (at least one available): its lead
// byte's length, or, for a sequence cut short by the end or by a byte that
// continues nothing, the lead and the continuation bytes it has; 0 for a
// stray continuation byte. So a byte that is not UTF-8 does not swallow
// the characters after it.
int SequenceLength(const uint8_t* bytes, int32_t available) {
  // For E2 82 41 the lead announces 3 bytes but 41 continues nothing, so the result is 2 and the
  // next character starts at 41.
  const int n = UTF8LeadLength(bytes[0]);
  if (n == 0) return 0;
  int k = 1;
  while (k < n && k < available && (bytes[k] & 0xC0) == 0x80) ++k;
  return k;
}

}  // namespace

// Counting stops at the first stray continuation byte: 61 80 62 counts as 1, and text that starts
// with such a byte counts as 0 although it has bytes. Sequences cut short count as one character
// each.
int32_t CountUTF8Chars(const uint8_t* bytes, int32_t length) {
  int32_t count = 0;
  int32_t pos = 0;
  while (pos < length) {
    int n = SequenceLength(bytes + pos, length - pos);
    if (n == 0) break;
    pos += n;
    ++count;
  }
  return count;
}

// Gives the byte offset just after the first n characters, or an earlier one when the bytes end or
// a stray continuation byte comes first. It steps exactly as CountUTF8Chars does, so the two agree
// on where characters lie.
int32_t UTF8ByteLength(const uint8_t* bytes, int32_t length, int32_t n) {
  int32_t pos = 0;
  for (int32_t i = 0; i < n && pos < length; ++i) {
    int lead = SequenceLength(bytes + pos, length - pos);
    if (lead == 0) break;
    pos += lead;
  }
  return pos;
}

// A sequence cut short decodes to the replacement character and reports the bytes it has. A stray
// continuation byte reports length 0, so a caller that loops must test for 0 or it would never
// advance.
CodePoint DecodeUTF8Char(const uint8_t* bytes, int32_t available, int32_t* sequenceLength) {
  const int n = UTF8LeadLength(bytes[0]);
  const int k = SequenceLength(bytes, available);
  if (sequenceLength) *sequenceLength = k;
  if (n == 0 || k < n) return kReplacementChar;
  return base::CombineUtf8(bytes, size_t(n));
}

int UTF8CharLength(CodePoint c) {
  uint8_t sequence[6];
  return EncodeUTF8Char(c, sequence);
}

// The buffer at out must have room for 6 bytes, the longest extended form. Values from 7FFFFFFF
// up, that one included, are written as the replacement character.
int EncodeUTF8Char(CodePoint c, uint8_t* out) {
  if (c >= 0x7FFFFFFF) c = kReplacementChar;
  return int(base::EncodeUtf8Extended(c, out));
}

// The limit n counts characters, not units. A character can take a surrogate pair, so out needs
// room for 2 * n units.
int32_t UTF8ToUTF16(const uint8_t* bytes, int32_t length, char16_t* out, int32_t n) {
  int32_t pos = 0;
  int32_t written = 0;
  for (int32_t i = 0; i < n && pos < length; ++i) {
    int32_t len = 0;
    CodePoint v = DecodeUTF8Char(bytes + pos, length - pos, &len);
    if (len == 0) break;
    pos += len;
    const size_t units = base::EncodeUtf16(v, out + written);
    // Not a scalar value: a surrogate stays one unit, anything above
    // 10FFFF becomes U+FFFD.
    if (units == 0) out[written] = char16_t(v > 0x10FFFF ? kReplacementChar : v);
    written += units == 0 ? 1 : int32_t(units);
  }
  return written;
}

int32_t UTF8ToUTF32(const uint8_t* bytes, int32_t length, char32_t* out, int32_t n) {
  int32_t pos = 0;
  int32_t written = 0;
  for (int32_t i = 0; i < n && pos < length; ++i) {
    int32_t len = 0;
    CodePoint v = DecodeUTF8Char(bytes + pos, length - pos, &len);
    if (len == 0) break;
    pos += len;
    out[written++] = char32_t(v);
  }
  return written;
}

// On entry count is the number of units, on return the number of characters, since each surrogate
// pair makes one character of two units. For 0041 D83D DE00 it goes from 3 to 2 and 5 bytes are
// written. The pairs are subtracted only after the loop, because count is also the loop's bound.
int32_t UTF16ToUTF8(const char16_t* units, uint8_t* out, int32_t& count) {
  int32_t written = 0;
  int32_t pairs = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A lone surrogate is taken as a code point of its own.
    CodePoint v = units[i];
    const base::UtfDecoded d = base::DecodeUtf16(units + i, size_t(count - i));
    if (d.status == base::UtfStatus::kOk && d.length == 2) {
      v = d.codePoint;
      ++i;
      ++pairs;
    }
    written += EncodeUTF8Char(v, out + written);
  }
  count -= pairs;
  return written;
}

int32_t UTF32ToUTF8(const char32_t* values, uint8_t* out, int32_t count) {
  int32_t written = 0;
  for (int32_t i = 0; i < count; ++i) written += EncodeUTF8Char(values[i], out + written);
  return written;
}

// Each input byte gives one output byte, which lets SetASCII use the byte length as the character
// count.
void CopyASCII(const uint8_t* bytes, uint8_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = bytes[i] >= 0x80 ? uint8_t('?') : bytes[i];
}

void FillRepeated(const uint8_t* sequence, int sequenceLength, int32_t count, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(out, sequence, size_t(sequenceLength));
    out += sequenceLength;
  }
}

// ---- The string lock and bodies ----------------------------------------------

namespace {

CCriticalSection gStringLock;

void DeleteStringLock() { gStringLock.Delete(); }

CCriticalSection& StringLock() {
  // The function-local static runs the initialisation once, even when several threads arrive
  // together. Code that needs the lock must come through here and not use gStringLock directly.
  static const bool ready = [] {
    gStringLock.Initialize();
    std::atexit(DeleteStringLock);
    return true;
  }();
  (void)ready;
  return gStringLock;
}

// The new body starts with one reference, which belongs to the caller, and has no text yet. If a
// later step fails the caller must hand it to FreeBody.
CStringBody* NewBody() {
  void* p = AllocateMemory(sizeof(CStringBody), true);
  auto* body = new (p) CStringBody;
  body->refCount = 1;
  return body;
}

// Only for a body nobody else refers to. It undoes NewBody by hand: the text goes first, while the
// pointer to it can still be read, then the destructor runs, then the raw memory is returned.
void FreeBody(CStringBody* body) {
  FreeMemory(body->data);
  body->~CStringBody();
  FreeMemory(body);
}

// Sets the byte length, reallocating only when the rounded size changes.
void ResizeBodyStorage(CStringBody* body, int32_t n) {
  if (n == 0) {
    FreeMemory(body->data);
    body->data = nullptr;
    body->byteLength = 0;
    return;
  }
  // The capacity is not stored but worked out from the byte length, so byteLength must change only
  // through this function. Going from 20 to 30 bytes stays within 32 and keeps the storage; going
  // to 33 reallocates to 48.
  uint32_t oldCapacity = body->data ? RoundUp16(body->byteLength) : 0;
  uint32_t newCapacity = RoundUp16(n);
  if (newCapacity != oldCapacity) {
    if (newCapacity > oldCapacity) {
      body->data = static_cast<uint8_t*>(ReallocateMemory(body->data, newCapacity));
    } else {
      // Shrinking never fails the edit: keep the larger storage if need be.
      try {
        body->data = static_cast<uint8_t*>(ReallocateMemory(body->data, newCapacity));
      } catch (...) {
      }
    }
  }
  // Set only after the reallocation, so a failed growth throws with the old text and length
  // intact.
  body->byteLength = n;
}

}  // namespace

// Shares the other string's body instead of copying text. The null test is repeated under the lock
// because the first one is made without it.
CString::CString(const CString& other) {
  if (!other.body_) return;
  CCriticalSectionGuard guard(StringLock());
  if (other.body_) {
    ++other.body_->refCount;
    body_ = other.body_;
  }
}

CString& CString::operator=(CString&& other) noexcept {
  // Without this test a string moved onto itself would release its body and lose its text. The
  // move hands the reference over, so the count does not change.
  if (this != &other) {
    Release();
    body_ = other.body_;
    other.body_ = nullptr;
  }
  return *this;
}

void CString::Assign(const CString& other) {
  if (this == &other) return;
  CStringBody* old = nullptr;
  {
    CCriticalSectionGuard guard(StringLock());
    if (body_ == other.body_) return;
    // The new reference is taken before the old one is dropped, both under one hold of the lock.
    // The old pointer survives the block only if its count reached 0, and the body is then freed
    // after the lock is let go.
    if (other.body_) ++other.body_->refCount;
    old = body_;
    body_ = other.body_;
    if (old && --old->refCount > 0) old = nullptr;
  }
  if (old) FreeBody(old);
}

void CString::AssignUnique(const CString& other) {
  Assign(other);
  MakeUnique();
}

void CString::Release() {
  CStringBody* body = body_;
  body_ = nullptr;
  if (!body) return;
  bool last = false;
  {
    CCriticalSectionGuard guard(StringLock());
    // The count before the decrement is tested: 1 or less means this string held the last
    // reference, so the body is freed, outside the lock.
    last = body->refCount-- <= 1;
  }
  if (last) FreeBody(body);
}

// Must run before bytes or counts are changed in place, or the change would show in every string
// sharing the body. The shared body's reference is dropped only when the copy is complete, so a
// failed allocation leaves this string as it was. An empty string stays without a body.
CString& CString::MakeUnique() {
  if (!body_) return *this;
  CCriticalSectionGuard guard(StringLock());
  if (body_->refCount > 1) {
    CStringBody* copy = NewBody();
    try {
      ResizeBodyStorage(copy, body_->byteLength);
    } catch (...) {
      FreeBody(copy);
      throw;
    }
    std::memcpy(copy->data, body_->data, size_t(body_->byteLength));
    copy->charCount = body_->charCount;
    --body_->refCount;
    body_ = copy;
  }
  return *this;
}

// Lets go of a shared body without copying it, leaving this string empty; a body of its own is
// kept so that its storage can be reused. It suits callers about to overwrite the whole text,
// where MakeUnique would copy bytes for nothing.
void CString::Detach() {
  if (!body_) return;
  CCriticalSectionGuard guard(StringLock());
  if (body_->refCount > 1) {
    --body_->refCount;
    body_ = nullptr;
  }
}

int32_t CString::GetShareCount() const {
  if (!body_) return 0;
  CCriticalSectionGuard guard(StringLock());
  return body_ ? body_->refCount : 0;
}

// Returns writable room for exactly byteLength bytes, or null after emptying the string when the
// length is 0 or less. The character count is not touched, so the caller must set it after filling
// the bytes. If growing fails, a string with its own body keeps its text, while one that shared a
// body is left empty.
uint8_t* CString::PrepareForText(int32_t byteLength) {
  if (byteLength <= 0) {
    Release();
    return nullptr;
  }
  Detach();
  bool fresh = false;
  if (!body_) {
    body_ = NewBody();
    fresh = true;
  }
  try {
    ResizeBodyStorage(body_, byteLength);
  } catch (...) {
    if (fresh) {
      FreeBody(body_);
      body_ = nullptr;
    }
    throw;
  }
  return body_->data;
}

// Unlike PrepareForText this keeps the old bytes up to the new length. Bytes added at the end hold
// no defined text, and the character count is left for the caller to correct.
void CString::ResizeKeepingText(int32_t byteLength) {
  if (byteLength <= 0) {
    Release();
    return;
  }
  MakeUnique();
  bool fresh = false;
  if (!body_) {
    body_ = NewBody();
    fresh = true;
  }
  try {
    ResizeBodyStorage(body_, byteLength);
  } catch (...) {
    if (fresh) {
      FreeBody(body_);
      body_ = nullptr;
    }
    throw;
  }
}

// Opens a gap of newLength bytes in place of oldLength bytes and returns its start for the caller
// to fill, or null when no text remains. The character count still describes the old text until
// the caller passes the difference to AdjustCharCount.
uint8_t* CString::ReplaceBytes(int32_t offset, int32_t oldLength, int32_t newLength) {
  int32_t current = GetByteLength();
  // The offset is clamped before the length, because the length's limit depends on it.
  if (offset < 0) offset = 0;
  if (offset > current) offset = current;
  if (oldLength > current - offset) oldLength = current - offset;
  if (oldLength < 0) oldLength = 0;
  if (oldLength == newLength) {
    MakeUnique();
    return body_ ? body_->data + offset : nullptr;
  }
  int32_t result = CheckedLength(uint64_t(current) - uint64_t(oldLength) + uint64_t(newLength));
  if (result == 0) {
    Release();
    return nullptr;
  }
  MakeUnique();
  bool fresh = false;
  if (!body_) {
    body_ = NewBody();
    fresh = true;
  }
  // For abcdef with offset 1, oldLength 2 and newLength 4, the result is 8 bytes and the tail is
  // the 3 bytes of def, which move from 3 to 5.
  int32_t tail = current - offset - oldLength;
  if (newLength > oldLength) {
    // Growing must get the storage before the tail moves up into it. Shrinking does the reverse
    // below, because resizing first could cut off the tail.
    try {
      ResizeBodyStorage(body_, result);
    } catch (...) {
      if (fresh) {
        FreeBody(body_);
        body_ = nullptr;
      }
      throw;
    }
    if (tail > 0)
      std::memmove(body_->data + offset + newLength, body_->data + offset + oldLength,
                   size_t(tail));
  } else {
    if (tail > 0)
      std::memmove(body_->data + offset + newLength, body_->data + offset + oldLength,
                   size_t(tail));
    ResizeBodyStorage(body_, result);
  }
  return body_->data + offset;
}

void CString::AdjustCharCount(int32_t delta) {
  // Writes straight into the body, so the string must already have it to itself, as it does after
  // ReplaceBytes.
  if (body_) body_->charCount += delta;
}

// The bytes must not lie in this string's own storage, since PrepareForText may move or free it
// before they are copied.
void CString::SetBytesCounted(const uint8_t* bytes, int32_t length, int32_t charCount) {
  uint8_t* out = PrepareForText(length);
  if (!out) return;
  std::memcpy(out, bytes, size_t(length));
  body_->charCount = charCount;
}

// The stored text has no terminating zero, so the view ends by length alone. It holds only while
// this string keeps its body unchanged.
std::string_view CString::GetUTF8View() const {
  if (!body_) return {};
  return std::string_view(reinterpret_cast<const char*>(body_->data), size_t(body_->byteLength));
}

bool CString::Equals(const CString& other) const {
  CCriticalSectionGuard guard(StringLock());
  // A shared body settles equality at once, and an empty string, having no body, equals only
  // another empty one. Otherwise the counts are compared before the bytes. The comparison is
  // bytewise, so the same accented letter in composed and decomposed form is unequal.
  const CStringBody* a = body_;
  const CStringBody* b = other.body_;
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->charCount != b->charCount || a->byteLength != b->byteLength) return false;
  for (int32_t i = a->byteLength - 1; i >= 0; --i) {
    if (a->data[i] != b->data[i]) return false;
  }
  return true;
}

// ---- Construction and setters ---------------------------------------------------

CString::CString(const char* text) { AssignCString(text); }
CString::CString(const char* text, int32_t length) { SetASCII(text, length); }
CString::CString(const char8_t* utf8) { SetUTF8(reinterpret_cast<const char*>(utf8)); }
CString::CString(const char16_t* utf16) { SetUTF16(utf16); }
CString::CString(std::u16string_view utf16) { SetUTF16(utf16); }
CString::CString(const char32_t* utf32) { SetUTF32(utf32); }

CString CString::FromUTF8(std::string_view bytes) {
  CString s;
  s.SetUTF8(bytes.data(), CheckedLength(bytes.size()));
  return s;
}

CString CString::FromCodePage(std::string_view bytes, uint32_t codePage) {
  CString s;
  s.SetCodePage(bytes.data(), CheckedLength(bytes.size()), codePage);
  return s;
}

CString CString::Concat(const CString& a, const CString& b) {
  CString s(a);
  s.Append(b);
  return s;
}

CString operator+(const CString& a, const CString& b) { return CString::Concat(a, b); }

void CString::AssignCString(const char* text) { SetASCII(text, ZeroTerminatedLength(text)); }

void CString::SetASCII(const char* text, int32_t length) {
  if (!text || length <= 0) {
    Release();
    return;
  }
  uint8_t* out = PrepareForText(length);
  CopyASCII(reinterpret_cast<const uint8_t*>(text), out, length);
  body_->charCount = length;
}

void CString::SetASCII(const char* data, int32_t offset, int32_t length) {
  SetASCII(data ? data + offset : nullptr, length);
}

void CString::SetUTF8(const char* text) { SetUTF8(text, ZeroTerminatedLength(text)); }

void CString::SetUTF8(const void* bytes, int32_t length) {
  if (!bytes || length <= 0) {
    Release();
    return;
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  // The bytes are stored as given, malformed sequences included; only the count shows how far they
  // read as characters.
  SetBytesCounted(p, length, CountUTF8Chars(p, length));
}

void CString::SetUTF8(const void* data, int32_t offset, int32_t length) {
  SetUTF8(data ? static_cast<const uint8_t*>(data) + offset : nullptr, length);
}

void CString::SetUTF16(const char16_t* text) { SetUTF16(text, ZeroTerminatedLength(text)); }

void CString::SetUTF16(const char16_t* units, int32_t count) {
  if (!units || count <= 0) {
    Release();
    return;
  }
  // Three bytes per unit is the worst case: a single unit needs at most 3, and a surrogate pair
  // needs 4 for its two units. The exact length is known only after converting, hence the
  // temporary block.
  CTypedBlock8 temp(ElementBytes(uint32_t(count), 3));
  int32_t chars = count;
  int32_t bytes = UTF16ToUTF8(units, temp.Bytes(), chars);
  SetBytesCounted(temp.Bytes(), bytes, chars);
}

void CString::SetUTF16(const char16_t* units, int32_t offset, int32_t count) {
  SetUTF16(units ? units + offset : nullptr, count);
}

void CString::SetUTF16(std::u16string_view text) {
  SetUTF16(text.data(), CheckedLength(text.size()));
}

void CString::AssignFromUTF16(const CBlock& units) {
  // The division drops an odd last byte.
  SetUTF16(static_cast<const char16_t*>(units.GetData()), int32_t(units.GetSize() / 2));
}

void CString::SetUTF32(const char32_t* text) { SetUTF32(text, ZeroTerminatedLength(text)); }

void CString::SetUTF32(const char32_t* values, int32_t count) {
  if (!values || count <= 0) {
    Release();
    return;
  }
  // A value may take up to 6 bytes in the extended form. Each value gives one sequence, so count
  // is also the character count.
  CTypedBlock8 temp(ElementBytes(uint32_t(count), 6));
  int32_t bytes = UTF32ToUTF8(values, temp.Bytes(), count);
  SetBytesCounted(temp.Bytes(), bytes, count);
}

void CString::SetUTF32(const char32_t* values, int32_t offset, int32_t count) {
  SetUTF32(values ? values + offset : nullptr, count);
}

void CString::AssignFromUTF32(const CBlock& values) {
  SetUTF32(static_cast<const char32_t*>(values.GetData()), int32_t(values.GetSize() / 4));
}

void CString::SetCodePage(const char* text, uint32_t codePage) {
  SetCodePage(text, ZeroTerminatedLength(text), codePage);
}

void CString::SetCodePage(const char* bytes, int32_t length, uint32_t codePage) {
  if (!bytes || length <= 0) {
    Release();
    return;
  }
  std::u16string units;
  // A conversion that fails empties the string instead of keeping the old text, so callers cannot
  // tell it from empty input.
  if (!platform::MultiByteToUtf16(codePage, std::string_view(bytes, size_t(length)), units) ||
      units.empty()) {
    Release();
    return;
  }
  SetUTF16(units);
}

void CString::SetCodePage(const char* data, int32_t offset, int32_t length, uint32_t codePage) {
  SetCodePage(data ? data + offset : nullptr, length, codePage);
}

void CString::SetCodePage(const std::string& text, uint32_t codePage) {
  SetCodePage(text.data(), CheckedLength(text.size()), codePage);
}

void CString::AssignFromCodePage(const CBlock& bytes, uint32_t codePage) {
  SetCodePage(static_cast<const char*>(bytes.GetData()), CheckedLength(bytes.GetSize()), codePage);
}

void CString::SetRepeatedChar(CodePoint c, int32_t count) {
  if (count <= 0) {
    Release();
    return;
  }
  uint8_t sequence[6];
  int n = EncodeUTF8Char(c, sequence);
  // The product is checked before the old text is touched: a 3-byte character repeated
  // 1,000,000,000 times would need 3,000,000,000 bytes and throws with the string unchanged.
  uint8_t* out = PrepareForText(CheckedLength(uint64_t(n) * uint64_t(count)));
  FillRepeated(sequence, n, count, out);
  body_->charCount = count;
}

CString::CString(const CString& source, const CTextCursor& from, const CTextCursor& to) {
  if (from.GetIndex() >= to.GetIndex() || from.GetByteOffset() >= to.GetByteOffset()) return;
  int32_t length = source.GetByteLength();
  int32_t begin = from.GetByteOffset() < 0 ? 0 : from.GetByteOffset();
  int32_t end = to.GetByteOffset() > length ? length : to.GetByteOffset();
  // An empty source has length 0 and leaves here, before its missing body would be read.
  if (begin >= end) return;
  int32_t chars = CountUTF8Chars(source.body_->data + begin, end - begin);
  // The distance between the indexes and the recount can differ when stray continuation bytes lie
  // in the range; the smaller one is stored.
  int32_t wanted = to.GetIndex() - from.GetIndex();
  SetBytesCounted(source.body_->data + begin, end - begin, chars < wanted ? chars : wanted);
}

CString::CString(const CString& source, const CTextCursor& from, int32_t n)
    : CString(source, from, CTextCursor(from, n > 0 ? n : 0)) {}

CString::CString(const CString& source, int32_t index, int32_t n)
    : CString(source, CTextCursor(source, index), n) {}

// ---- Output ----------------------------------------------------------------------

namespace {

// Shared buffers of the terminated-text accessors, one per encoding.
struct TextBuffers {
  CTypedBlock8 utf8{4, 256};
  CTypedBlock16 utf16{4, 256};
  CTypedBlock32 utf32{4, 256};
  CTypedBlock8 codePage{4, 256};
};

TextBuffers& Buffers() {
  // Never destroyed: text handed out during static destruction stays valid.
  static TextBuffers* buffers = new TextBuffers;
  return *buffers;
}

}  // namespace

const char* CString::CStr() const {
  CTypedBlock8& b = Buffers().utf8;
  int32_t n = GetByteLength();
  b.SetSize(uint32_t(n) + 1);
  if (n) std::memcpy(b.Bytes(), body_->data, size_t(n));
  b.Bytes()[n] = 0;
  return reinterpret_cast<const char*>(b.Bytes());
}

const char16_t* CString::WideCStr() const {
  CTypedBlock16& b = Buffers().utf16;
  // Two units for each character and one for the terminator: 3 characters reserve 7 units. Passing
  // the character count as the limit keeps the conversion within that room.
  b.SetSize(ElementBytes(uint32_t(GetCharacterCount()) * 2 + 1, 2));
  int32_t units =
      body_ ? UTF8ToUTF16(body_->data, body_->byteLength, b.Units(), body_->charCount) : 0;
  b.Units()[units] = 0;
  return b.Units();
}

const char32_t* CString::UTF32CStr() const {
  CTypedBlock32& b = Buffers().utf32;
  b.SetSize(ElementBytes(uint32_t(GetCharacterCount()) + 1, 4));
  int32_t values =
      body_ ? UTF8ToUTF32(body_->data, body_->byteLength, b.Values(), body_->charCount) : 0;
  b.Values()[values] = 0;
  return b.Values();
}

const char* CString::CodePageCStr(uint32_t codePage) const {
  std::string text;
  ToCodePageString(text, codePage);
  CTypedBlock8& b = Buffers().codePage;
  b.SetSize(ElementBytes(uint32_t(text.size()) + 1, 1));
  std::memcpy(b.Bytes(), text.data(), text.size());
  b.Bytes()[text.size()] = 0;
  return reinterpret_cast<const char*>(b.Bytes());
}

char* CString::CopyToBlock(CBlock& block) const {
  int32_t n = GetByteLength();
  // The block's size includes the terminating zero, unlike GetUTF8, which sizes it to the text
  // alone.
  block.SetSize(uint32_t(n) + 1);
  if (n) std::memcpy(block.GetData(), body_->data, size_t(n));
  block.Bytes()[n] = 0;
  return static_cast<char*>(block.GetData());
}

int32_t CString::GetUTF8(CBlock& block) const {
  int32_t n = GetByteLength();
  block.SetSize(uint32_t(n));
  if (n) std::memcpy(block.GetData(), body_->data, size_t(n));
  return n;
}

int32_t CString::GetUTF16(CBlock& block) const {
  if (!body_) {
    block.SetSize(0);
    return 0;
  }
  // Four bytes hold the two units a character may need, and the block is trimmed once the true
  // number is known: the letter A with U+1F600 reserves 8 bytes and keeps 6.
  block.SetSize(ElementBytes(uint32_t(body_->charCount), 4));
  int32_t units = UTF8ToUTF16(body_->data, body_->byteLength,
                              static_cast<char16_t*>(block.GetData()), body_->charCount);
  block.ResizeKeepingContents(uint32_t(units) * 2);
  return units;
}

int32_t CString::GetUTF32(CBlock& block) const {
  if (!body_) {
    block.SetSize(0);
    return 0;
  }
  block.SetSize(ElementBytes(uint32_t(body_->charCount), 4));
  int32_t values = UTF8ToUTF32(body_->data, body_->byteLength,
                               static_cast<char32_t*>(block.GetData()), body_->charCount);
  block.ResizeKeepingContents(uint32_t(values) * 4);
  return values;
}

int32_t CString::GetCodePage(CBlock& block, uint32_t codePage) const {
  std::string text;
  ToCodePageString(text, codePage);
  block.CopyFromBytes(text.data(), 0, uint32_t(text.size()));
  return int32_t(text.size());
}

int32_t CString::ToWideString(std::u16string& out) const {
  out.clear();
  if (!body_) return 0;
  out.resize(size_t(body_->charCount) * 2);
  int32_t units = UTF8ToUTF16(body_->data, body_->byteLength, out.data(), body_->charCount);
  out.resize(size_t(units));
  return units;
}

std::u16string CString::ToWideString() const {
  std::u16string out;
  ToWideString(out);
  return out;
}

int32_t CString::ToCodePageString(std::string& out, uint32_t codePage) const {
  out.clear();
  std::u16string units;
  // Text without any characters leaves the output empty and never reaches the platform call.
  if (ToWideString(units) == 0) return 0;
  // Characters the code page lacks become the default character, as the
  // system's conversion does when given no default of its own.
  if (!platform::Utf16ToMultiByte(codePage, units, out, "?")) out.clear();
  return int32_t(out.size());
}

std::string CString::ToCodePageString(uint32_t codePage) const {
  std::string out;
  ToCodePageString(out, codePage);
  return out;
}

// ---- Stream form ------------------------------------------------------------------

void CString::Write(CStream& stream) const {
  int32_t length = GetByteLength();
  // The length, the count and then the raw bytes: a two-byte é goes out as 2, 1, C3 A9. Empty text
  // is the length 0 alone, and Read relies on no count following it.
  stream.WriteInt32(length);
  if (length == 0) return;
  stream.WriteInt32(body_->charCount);
  stream.Write(body_->data, uint32_t(length));
}

void CString::Read(CStream& stream) {
  try {
    int32_t length = stream.ReadInt32();
    if (length == 0) {
      Release();
      return;
    }
    // A length is trusted only as far as the stream can back it.
    if (length < 0) ThrowEndOfDataError();
    // The 4 bytes added are the stored character count, which comes before the text: a length of
    // 10 needs 14 readable bytes. The sum is made in 64 bits so that it cannot wrap.
    uint64_t readable = stream.GetReadableLength();
    if (readable != CStream::kUnknownLength && uint64_t(length) + 4 > readable)
      ThrowEndOfDataError();
    // The stored character count is not trusted either: the bytes are recounted.
    (void)stream.ReadInt32();
    if (readable != CStream::kUnknownLength) {
      uint8_t* out = PrepareForText(length);
      stream.Read(out, uint32_t(length));
      body_->charCount = CountUTF8Chars(out, length);
      return;
    }
    // A stream that cannot tell its length is read in pieces, so that a
    // false length fails at the end of the data and not at the allocation.
    constexpr uint32_t kPiece = 1 << 20;
    CTypedBlock8 bytes;
    uint32_t got = 0;
    // A length of 2.5 MiB is read as 1, 1 and 0.5 MiB. Each piece must arrive in full before the
    // block grows again, so memory use stays within one piece of the data actually received.
    while (got < uint32_t(length)) {
      uint32_t piece = uint32_t(length) - got < kPiece ? uint32_t(length) - got : kPiece;
      bytes.ResizeKeepingContents(got + piece);
      stream.Read(bytes.Bytes() + got, piece);
      got += piece;
    }
    SetUTF8(bytes.GetData(), length);
  } catch (...) {
    // After a failed read the string is empty, not a body with partly filled bytes and an old
    // character count.
    Release();
    throw;
  }
}

// ---- Localisation hook ----------------------------------------------------------

namespace {
// The string table resolves key strings from the first use on: both live in
// this module, so no start call connects them and no static constructor runs.
constinit CString::Localizer gLocalizer = &LocalizeKeyString;
}  // namespace

// A null localizer turns the hook off, and Localize then leaves strings as they are.
void CString::SetLocalizer(Localizer localizer) { gLocalizer = localizer; }

CString& CString::Localize() {
  if (gLocalizer && body_) gLocalizer(*this);
  return *this;
}

// ---- Text cursor --------------------------------------------------------------------

CTextCursor::CTextCursor(const CString& string, int32_t charIndex) : string_(&string) {
  MoveTo(charIndex);
}

CTextCursor::CTextCursor(const CTextCursor& other, int32_t moveBy) : CTextCursor(other) {
  MoveBy(moveBy);
}

void CTextCursor::ToStart() {
  offset_ = 0;
  index_ = 0;
}

void CTextCursor::ToEnd() {
  offset_ = Length();
  index_ = GetCount();
}

void CTextCursor::ToLastChar() {
  ToEnd();
  Previous();
}

void CTextCursor::MoveTo(int32_t t) {
  // The walk starts from the current place, not from the start of the text, so short moves cost
  // little. Targets outside the text stop at its start or end.
  if (t == index_) return;
  int32_t count = GetCount();
  if (t <= 0) {
    ToStart();
    return;
  }
  if (t >= count) {
    ToEnd();
    return;
  }
  const uint8_t* data = Data();
  int32_t length = Length();
  if (t > index_) {
    while (index_ < t && offset_ < length) {
      int lead = SequenceLength(data + offset_, length - offset_);
      // In aé€ the offsets are 0, 1 and 3, so moving from index 0 to 2 adds 1 and then 2. A stray
      // continuation byte gives length 0 and is stepped over as one byte, or the loop would stand
      // still.
      offset_ += lead ? lead : 1;
      ++index_;
    }
    index_ = t;
  } else {
    while (index_ > t && offset_ > 0) {
      --offset_;
      // Continuation bytes have lead length 0, so the index drops only at the start of a
      // character: from offset 3 in aé€ the walk passes 2 and counts at 1.
      if (UTF8LeadLength(data[offset_]) != 0) --index_;
    }
    index_ = t;
  }
}

void CTextCursor::MoveBy(int32_t delta) {
  // Added in 64 bits so that a large delta cannot wrap; MoveTo then limits the target to the text.
  int64_t target = int64_t(index_) + delta;
  MoveTo(target < 0 ? 0 : target > INT32_MAX ? INT32_MAX : int32_t(target));
}

void CTextCursor::Next() {
  if (IsAtEnd()) return;
  int32_t length = Length();
  if (offset_ < length) {
    int lead = SequenceLength(Data() + offset_, length - offset_);
    offset_ += lead ? lead : 1;
  }
  ++index_;
}

void CTextCursor::Previous() {
  if (index_ <= 0) return;
  --index_;
  // Index 0 is the start whatever bytes lie before: a stray continuation
  // byte ends the count, so the walk back could stop past it.
  if (index_ == 0) {
    offset_ = 0;
    return;
  }
  const uint8_t* data = Data();
  // The string may have become shorter since the cursor was placed, and the walk back must not
  // read beyond its bytes.
  if (offset_ > Length()) offset_ = Length();
  while (offset_ > 0) {
    --offset_;
    if (UTF8LeadLength(data[offset_]) != 0) break;
  }
}

CodePoint CTextCursor::GetChar() const {
  int32_t length = Length();
  // Outside the text the answer is 0, which a zero character within the text also gives, so loops
  // should test the position and not this value.
  if (IsAtEnd() || offset_ < 0 || offset_ >= length) return 0;
  return DecodeUTF8Char(Data() + offset_, length - offset_, nullptr);
}

CodePoint CTextCursor::GetCharThenNext() {
  CodePoint c = GetChar();
  Next();
  return c;
}

CodePoint CTextCursor::NextThenGetChar() {
  Next();
  return GetChar();
}

CodePoint CTextCursor::GetCharThenPrevious() {
  CodePoint c = GetChar();
  Previous();
  return c;
}

CodePoint CTextCursor::PreviousThenGetChar() {
  Previous();
  return GetChar();
}

bool CTextCursor::FindForward(CodePoint c) {
  while (IsNotAtEnd()) {
    // The search includes the current character and leaves the cursor on the match, so a caller
    // wanting the next match must call Next first. FindBackward moves before it compares and can
    // simply be called again.
    if (GetChar() == c) return true;
    Next();
  }
  return false;
}

bool CTextCursor::FindBackward(CodePoint c) {
  while (IsNotAtStart()) {
    Previous();
    if (GetChar() == c) return true;
  }
  ToStart();  // an empty count leaves index 0 with the offset at the end
  return false;
}

bool CTextCursor::MatchesAt(const CString& text) const {
  int32_t n = text.GetByteLength();
  // The sum is made in 64 bits, and the text must fit before the end of the string or memcmp would
  // read past it.
  if (offset_ < 0 || int64_t(offset_) + n > Length()) return false;
  return std::memcmp(Data() + offset_, text.GetBytes(), size_t(n)) == 0;
}

bool CTextCursor::FindStringForward(const CString& text) {
  int32_t n = text.GetByteLength();
  // Empty text is never found in either direction; the cursor goes where a failed search would
  // leave it.
  if (n == 0) {
    ToEnd();
    return false;
  }
  // Stops once fewer bytes remain than the text has: in 10 bytes, text of 4 is last tried at
  // offset 6. Steps are whole characters, so a match is not looked for inside a sequence.
  while (IsNotAtEnd() && int64_t(offset_) + n <= Length()) {
    if (MatchesAt(text)) return true;
    Next();
  }
  ToEnd();
  return false;
}

bool CTextCursor::FindStringBackward(const CString& text) {
  if (text.GetByteLength() == 0) {
    ToStart();
    return false;
  }
  while (IsNotAtStart()) {
    Previous();
    // Only the start of a match must lie before the starting place: in abcabc, searching back for
    // ca from index 3 finds it at 2, though it runs on to index 4.
    if (MatchesAt(text)) return true;
  }
  ToStart();
  return false;
}

}  // namespace Ormund
