// The framework's text value: UTF-8 in a body that copies share. A change
// copies a shared body first; every reference-count change and equality
// test runs under one process-wide lock, so strings may be copied and
// dropped from any thread. A null body is the empty string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Ormund {

class CBlock;
class CStream;
class CString;
class CTextCursor;

using CodePoint = uint32_t;
using CStringList = std::vector<CString>;

inline constexpr CodePoint kReplacementChar = 0xFFFD;

// ---- Raw UTF-8 routines ----------------------------------------------------
// Lengths are byte counts of the buffers; no routine reads past them.

// Length of the sequence a byte starts: 1 to 6, 0 for a continuation byte.
int UTF8LeadLength(uint8_t byte);
// Characters in a byte range; a stray continuation byte ends the count. A
// lead byte whose continuation bytes are missing or wrong is one character
// with the continuation bytes it has, and the text goes on after them.
int32_t CountUTF8Chars(const uint8_t* bytes, int32_t length);
// Bytes taken by the first n characters (at most `length`).
int32_t UTF8ByteLength(const uint8_t* bytes, int32_t length, int32_t n);
// The code point at `bytes` (at least one byte available) and its sequence
// length; a sequence cut short (by the end or another byte) decodes to
// U+FFFD, with the length of the bytes it has.
CodePoint DecodeUTF8Char(const uint8_t* bytes, int32_t available, int32_t* sequenceLength);
// Writes 1 to 6 bytes; 0x7FFFFFFF and above become U+FFFD.
int EncodeUTF8Char(CodePoint c, uint8_t* out);
int UTF8CharLength(CodePoint c);
// Convert n characters; return the units or values written (the UTF-16
// output needs two units per character).
int32_t UTF8ToUTF16(const uint8_t* bytes, int32_t length, char16_t* out, int32_t n);
int32_t UTF8ToUTF32(const uint8_t* bytes, int32_t length, char32_t* out, int32_t n);
// Converts `count` units (three bytes of output per unit); returns the bytes
// written and leaves the number of characters in `count`.
int32_t UTF16ToUTF8(const char16_t* units, uint8_t* out, int32_t& count);
// Encodes `count` values (six bytes of output per value).
int32_t UTF32ToUTF8(const char32_t* values, uint8_t* out, int32_t count);
// Copies n bytes, each byte of 0x80 or above becoming '?'.
void CopyASCII(const uint8_t* bytes, uint8_t* out, int32_t n);
void FillRepeated(const uint8_t* sequence, int sequenceLength, int32_t count, uint8_t* out);

struct CStringBody {
  uint8_t* data = nullptr;  // storage holds the byte length rounded up to 16
  int32_t byteLength = 0;
  int32_t charCount = 0;
  int32_t refCount = 0;
};

class CString {
 public:
  CString() = default;
  CString(const CString& other);
  CString(CString&& other) noexcept : body_(other.body_) { other.body_ = nullptr; }
  // 7-bit text: bytes of 0x80 and above become '?'.
  CString(const char* text);
  CString(const char* text, int32_t length);
  // UTF-8, UTF-16 and UTF-32 text.
  CString(const char8_t* utf8);
  CString(const char16_t* utf16);
  CString(std::u16string_view utf16);
  CString(const char32_t* utf32);
  // Substrings: between two cursors, n characters from a cursor, n
  // characters from a character index.
  CString(const CString& source, const CTextCursor& from, const CTextCursor& to);
  CString(const CString& source, const CTextCursor& from, int32_t n);
  CString(const CString& source, int32_t index, int32_t n);
  ~CString() { Release(); }

  static CString FromUTF8(std::string_view bytes);
  static CString FromCodePage(std::string_view bytes, uint32_t codePage);
  static CString Concat(const CString& a, const CString& b);

  CString& operator=(const CString& other) {
    Assign(other);
    return *this;
  }
  CString& operator=(CString&& other) noexcept;
  CString& operator=(const char* text) {
    AssignCString(text);
    return *this;
  }

  // ---- Setting the whole text ----
  void Assign(const CString& other);
  void AssignUnique(const CString& other);
  void AssignCString(const char* text);
  void SetASCII(const char* text, int32_t length);
  void SetASCII(const char* data, int32_t offset, int32_t length);
  void SetUTF8(const char* text);
  void SetUTF8(const void* bytes, int32_t length);
  void SetUTF8(const void* data, int32_t offset, int32_t length);
  void SetUTF16(const char16_t* text);
  void SetUTF16(const char16_t* units, int32_t count);
  void SetUTF16(const char16_t* units, int32_t offset, int32_t count);
  void SetUTF16(std::u16string_view text);
  void AssignFromUTF16(const CBlock& units);
  void SetUTF32(const char32_t* text);
  void SetUTF32(const char32_t* values, int32_t count);
  void SetUTF32(const char32_t* values, int32_t offset, int32_t count);
  void AssignFromUTF32(const CBlock& values);
  void SetCodePage(const char* text, uint32_t codePage);
  void SetCodePage(const char* bytes, int32_t length, uint32_t codePage);
  void SetCodePage(const char* data, int32_t offset, int32_t length, uint32_t codePage);
  void SetCodePage(const std::string& text, uint32_t codePage);
  void AssignFromCodePage(const CBlock& bytes, uint32_t codePage);
  void SetRepeatedChar(CodePoint c, int32_t count);

  void Release();
  void Clear() { Release(); }
  CString& MakeUnique();

  // ---- Queries ----
  bool IsEmpty() const { return !body_ || body_->charCount == 0; }
  bool IsNotEmpty() const { return !IsEmpty(); }
  int32_t GetCharacterCount() const { return body_ ? body_->charCount : 0; }
  int32_t GetByteLength() const { return body_ ? body_->byteLength : 0; }
  const uint8_t* GetBytes() const { return body_ ? body_->data : nullptr; }
  std::string_view GetUTF8View() const;
  // Number of strings sharing this one's body (0 for the empty string).
  int32_t GetShareCount() const;

  bool Equals(const CString& other) const;
  bool NotEquals(const CString& other) const { return !Equals(other); }
  friend bool operator==(const CString& a, const CString& b) { return a.Equals(b); }

  // ---- Output ----
  // Terminated text in one shared buffer per encoding, valid until the next
  // call of the same kind.
  const char* CStr() const;
  const char16_t* WideCStr() const;
  const char32_t* UTF32CStr() const;
  const char* CodePageCStr(uint32_t codePage) const;
  // UTF-8 plus a terminating zero in the caller's block.
  char* CopyToBlock(CBlock& block) const;
  // Unterminated text in the caller's block (emptied for nothing); return the
  // bytes, units or values written.
  int32_t GetUTF8(CBlock& block) const;
  int32_t GetUTF16(CBlock& block) const;
  int32_t GetUTF32(CBlock& block) const;
  int32_t GetCodePage(CBlock& block, uint32_t codePage) const;
  int32_t ToWideString(std::u16string& out) const;
  std::u16string ToWideString() const;
  int32_t ToCodePageString(std::string& out, uint32_t codePage) const;
  std::string ToCodePageString(uint32_t codePage) const;
  std::string ToStdString() const { return std::string(GetUTF8View()); }

  // ---- Stream form: byte length; when not 0, character count and bytes ----
  void Write(CStream& stream) const;
  void Read(CStream& stream);

  // ---- Localisation keys ("$$$/path=default") ----
  // Resolved through the string table (LocalizeKeyString) unless a test puts
  // another resolver in; with none the text stays as it is.
  using Localizer = void (*)(CString& text);
  static void SetLocalizer(Localizer localizer);
  CString& Localize();

  // ---- Editing at a cursor (the cursor keeps its place) ----
  void InsertChar(CTextCursor& at, CodePoint c, int32_t n = 1);
  void Insert(CTextCursor& at, const CString& text);
  void AppendChar(CodePoint c, int32_t n = 1);
  void Append(const CString& text);
  CString& operator+=(const CString& text) {
    Append(text);
    return *this;
  }
  void PrependChar(CodePoint c, int32_t n = 1);
  void Prepend(const CString& text);
  void Delete(CTextCursor& at, int32_t n);
  void Truncate(int32_t n);
  void Cut(CTextCursor& at, int32_t n, CString& out);
  CodePoint TakeChar(CTextCursor& at);
  void ReplaceWithChar(CTextCursor& at, int32_t n, CodePoint c, int32_t m);
  void Replace(CTextCursor& at, int32_t n, const CString& text);
  void EnsureTrailingNUL();
  void StripTrailingNUL();

  // ---- Sub-strings ----
  CString Substring(const CTextCursor& from, const CTextCursor& to) const;
  CString SubstringFrom(const CTextCursor& from, int32_t n) const;
  CString Left(const CTextCursor& to) const;
  CString Right(const CTextCursor& from) const;
  CString Mid(int32_t index, int32_t n) const;
  CodePoint CharAt(int32_t index) const;

  // ---- Search, replace, count ----
  bool ReplaceAt(CTextCursor& at, const CString& find, const CString& replacement);
  int32_t ReplaceAll(const CString& find, const CString& replacement);
  CString ReplacedAll(const CString& find, const CString& replacement) const;
  int32_t CountChar(CodePoint c) const;
  int32_t CountString(const CString& text) const;
  int32_t CountCharFrom(const CTextCursor& from, CodePoint c) const;
  int32_t CountStringFrom(const CTextCursor& from, const CString& text) const;
  int32_t CountCharBefore(const CTextCursor& before, CodePoint c) const;
  int32_t CountStringBefore(const CTextCursor& before, const CString& text) const;

  // ---- Collation: -1, 0 or 1 ----
  int Compare(const CString& other, bool caseSensitive = true, bool diacriticSensitive = true,
              bool userLocale = false) const;
  friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
  friend bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
  friend bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
  friend bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
  bool StartsWith(const CString& other, bool caseSensitive = true) const;
  bool EndsWith(const CString& other, bool caseSensitive = true) const;
  bool Contains(const CString& other, bool caseSensitive = true) const;

  // ---- Bytes with ASCII case folding: -1, 0 or 1 ----
  int CompareBytes(const CString& other, bool caseSensitive = true) const;
  int CompareCString(const char* text, bool caseSensitive = true) const;
  bool StartsWithCString(const char* text, bool caseSensitive = true) const;
  bool EndsWithCString(const char* text, bool caseSensitive = true) const;
  bool ContainsCString(const char* text, bool caseSensitive = true) const;

  void ToUpper();
  void ToLower();

  // ---- Text tools ----
  void StripMnemonic();
  void EscapeAmpersands();
  CodePoint GetMnemonic() const;
  bool IsBlank() const;
  void TrimSpaces();
  void StripTrailingEllipsis();
  void StripTrailingNULs();
  void AddLineFeedsAfterReturns();
  void MapChars(const CodePoint* from, const CodePoint* to, int32_t n);
  void MakeFileNameSafe();
  void Split(CodePoint separator, CStringList& pieces) const;
  void Join(const CStringList& pieces, CodePoint separator);

  // ---- Paths in text: '/' when the path holds one, '\' otherwise ----
  CodePoint GetPathSeparator() const;
  bool HasStrippableSeparator() const;
  void StripTrailingSeparator();
  void EnsureTrailingSeparator();
  void GetLastComponent(CString& out) const;
  void SplitFileName(CString& base, CString& extension) const;
  void ToParentDirectory();
  void SplitPath(CString& server, CString& share, CString& drive, CStringList& directories,
                 CString& name) const;
  static void ComposePath(const CString& server, const CString& share, const CString& drive,
                          const CStringList& directories, const CString& name, CString& out);

 private:
  friend class CTextCursor;

  // Body management (see CString.cpp).
  void Detach();
  uint8_t* PrepareForText(int32_t byteLength);
  void ResizeKeepingText(int32_t byteLength);
  uint8_t* ReplaceBytes(int32_t offset, int32_t oldLength, int32_t newLength);
  void SetBytesCounted(const uint8_t* bytes, int32_t length, int32_t charCount);
  void AdjustCharCount(int32_t delta);

  CStringBody* body_ = nullptr;
};

CString operator+(const CString& a, const CString& b);

// A position in a string: a byte offset and a character index kept
// together. The string must outlive the cursor and change only through the
// operations that take the cursor.
class CTextCursor {
 public:
  explicit CTextCursor(const CString& string) : string_(&string) {}
  CTextCursor(const CString& string, int32_t charIndex);
  CTextCursor(const CString& string, int32_t byteOffset, int32_t charIndex)
      : string_(&string), offset_(byteOffset), index_(charIndex) {}
  CTextCursor(const CTextCursor& other, int32_t moveBy);
  CTextCursor(const CTextCursor&) = default;
  CTextCursor& operator=(const CTextCursor&) = default;

  const CString& GetString() const { return *string_; }
  int32_t GetByteOffset() const { return offset_; }
  int32_t GetIndex() const { return index_; }
  int32_t GetCount() const { return string_->GetCharacterCount(); }

  void ToStart();
  void ToEnd();
  void ToLastChar();
  void MoveTo(int32_t charIndex);
  void MoveBy(int32_t delta);
  void Next();
  void Previous();

  CodePoint GetChar() const;
  CodePoint GetCharThenNext();
  CodePoint NextThenGetChar();
  CodePoint GetCharThenPrevious();
  CodePoint PreviousThenGetChar();

  bool IsAtStart() const { return index_ == 0; }
  bool IsAtEnd() const { return index_ >= GetCount(); }
  bool IsNotAtStart() const { return !IsAtStart(); }
  bool IsNotAtEnd() const { return !IsAtEnd(); }
  bool IsOnFirstChar() const { return index_ == 0 && GetCount() > 0; }
  bool IsNotOnFirstChar() const { return !IsOnFirstChar(); }
  bool IsOnLastChar() const { return GetCount() > 0 && index_ == GetCount() - 1; }
  bool IsNotOnLastChar() const { return !IsOnLastChar(); }

  bool FindForward(CodePoint c);
  bool FindStringForward(const CString& text);
  bool FindBackward(CodePoint c);
  bool FindStringBackward(const CString& text);

  // The names the drawing and text code walks strings by.
  void SetIndex(int32_t charIndex) { MoveTo(charIndex); }
  void ToLast() { ToLastChar(); }
  CodePoint Current() const { return GetChar(); }
  CodePoint CurrentThenNext() { return GetCharThenNext(); }
  CodePoint NextThenCurrent() { return NextThenGetChar(); }
  CodePoint CurrentThenPrevious() { return GetCharThenPrevious(); }
  CodePoint PreviousThenCurrent() { return PreviousThenGetChar(); }
  bool FindTextForward(const CString& text) { return FindStringForward(text); }
  bool FindTextBackward(const CString& text) { return FindStringBackward(text); }
  int32_t GetCharacterCount() const { return GetCount(); }

 private:
  const uint8_t* Data() const { return string_->GetBytes(); }
  int32_t Length() const { return string_->GetByteLength(); }
  bool MatchesAt(const CString& text) const;

  const CString* string_;
  int32_t offset_ = 0;
  int32_t index_ = 0;
};

}  // namespace Ormund
