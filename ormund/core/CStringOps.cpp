// Editing, searching, comparing and path operations on CString. Every
// change goes through the byte-range replacement, so a shared body is copied
// before it changes and an empty result releases the body.
#include <cstring>

#include "ormund/core/CException.h"
#include "ormund/core/CString.h"
#include "platform/collation.h"

namespace Ormund {

namespace {

// Clamps a character count to what lies between the cursor and the end of s.
int32_t Available(const CString& s, const CTextCursor& at, int32_t n) {
  // A cursor past the end of s gives rest = 0, and a negative n also ends as 0, so callers can use
  // the result as a length without further checks. With 5 characters and the cursor at 3, asking
  // for 10 gives 2.
  int32_t rest = s.GetCharacterCount() - at.GetIndex();
  if (rest < 0) rest = 0;
  if (n > rest) n = rest;
  return n < 0 ? 0 : n;
}

// Bytes of the n characters of s at the cursor.
int32_t BytesOf(const CString& s, const CTextCursor& at, int32_t n) {
  int32_t offset = at.GetByteOffset();
  // An offset outside the text counts as no bytes, which keeps the pointer arithmetic below inside
  // the buffer. For "aé" with the cursor at 0 and n = 2 the result is 3, since é takes two bytes.
  if (offset < 0 || offset > s.GetByteLength()) return 0;
  return UTF8ByteLength(s.GetBytes() + offset, s.GetByteLength() - offset, n);
}

// Only A to Z change (0x41 becomes 0x61). Bytes of 0x80 and above pass through, so multi-byte
// sequences stay whole and accented letters remain case-sensitive.
uint8_t FoldASCII(uint8_t b, bool caseSensitive) {
  return (!caseSensitive && b >= 'A' && b <= 'Z') ? uint8_t(b + 0x20) : b;
}

bool BytesEqual(const uint8_t* a, const uint8_t* b, size_t n, bool caseSensitive) {
  for (size_t i = 0; i < n; ++i) {
    if (FoldASCII(a[i], caseSensitive) != FoldASCII(b[i], caseSensitive)) return false;
  }
  return true;
}

bool IsSeparator(CodePoint c) { return c == '/' || c == '\\'; }

}  // namespace

// ---- Editing at a cursor ----------------------------------------------------------

void CString::ReplaceWithChar(CTextCursor& at, int32_t n, CodePoint c, int32_t m) {
  // The clamp comes first because both the byte span and the count adjustment below use n. An
  // unclamped n would take more from the character count than the text loses.
  n = Available(*this, at, n);
  if (m < 0) m = 0;
  if (n == 0 && m == 0) return;
  uint8_t sequence[6];
  int length = EncodeUTF8Char(c, sequence);
  // The product is formed in 64 bits because byte lengths are int32_t: 800,000,000 copies of a
  // three-byte character would need 2,400,000,000 bytes. The throw comes before ReplaceBytes, so
  // the string is still unchanged then.
  int64_t inserted = int64_t(length) * m;
  if (inserted > INT32_MAX) throw CSystemError(kErrorOutOfMemory);
  uint8_t* gap = ReplaceBytes(at.GetByteOffset(), BytesOf(*this, at, n), int32_t(inserted));
  // With no gap there is nothing to fill, and the count must not be touched either: when the
  // result is empty the body is gone, and its character count with it.
  if (!gap) return;
  FillRepeated(sequence, length, m, gap);
  // ReplaceBytes deals in bytes only, so the character count is brought into step here. Replacing
  // 2 characters by 5 adds 3.
  AdjustCharCount(m - n);
}

void CString::Replace(CTextCursor& at, int32_t n, const CString& text) {
  CString copy(text);  // the text may be this string
  n = Available(*this, at, n);
  // Decided on the clamped n, so replacing nothing by nothing leaves a shared body shared.
  if (n == 0 && copy.IsEmpty()) return;
  int32_t bytes = copy.GetByteLength();
  uint8_t* gap = ReplaceBytes(at.GetByteOffset(), BytesOf(*this, at, n), bytes);
  if (!gap) return;
  if (bytes) std::memcpy(gap, copy.GetBytes(), size_t(bytes));
  AdjustCharCount(copy.GetCharacterCount() - n);
}

void CString::InsertChar(CTextCursor& at, CodePoint c, int32_t n) {
  if (n <= 0) return;
  // The cursor stays in front of the new characters. A caller that wants to go on after them has
  // to step over them itself, as AddLineFeedsAfterReturns does.
  ReplaceWithChar(at, 0, c, n);
}

void CString::Insert(CTextCursor& at, const CString& text) {
  if (text.IsEmpty()) return;
  Replace(at, 0, text);
}

void CString::AppendChar(CodePoint c, int32_t n) {
  CTextCursor end(*this);
  end.ToEnd();
  InsertChar(end, c, n);
}

void CString::Append(const CString& text) {
  CTextCursor end(*this);
  end.ToEnd();
  // Appending a string to itself works because Replace takes its own copy of the text before it
  // opens the gap.
  Insert(end, text);
}

void CString::PrependChar(CodePoint c, int32_t n) {
  CTextCursor start(*this);
  InsertChar(start, c, n);
}

void CString::Prepend(const CString& text) {
  CTextCursor start(*this);
  Insert(start, text);
}

void CString::Delete(CTextCursor& at, int32_t n) {
  n = Available(*this, at, n);
  if (n == 0) return;
  // Deletion is a replacement by zero characters. The code point 0 is never written, as the repeat
  // count is 0 too, and the cursor ends up on the character that followed the deleted run.
  ReplaceWithChar(at, n, 0, 0);
}

void CString::Truncate(int32_t n) {
  // Also covers the null body, whose count is 0, when n is 0 or more; negative values are caught
  // by the next test. Past both tests a body exists, which the direct write to charCount below
  // relies on.
  if (n >= GetCharacterCount()) return;
  if (n <= 0) {
    Release();
    return;
  }
  ResizeKeepingText(UTF8ByteLength(GetBytes(), GetByteLength(), n));
  body_->charCount = n;
}

void CString::Cut(CTextCursor& at, int32_t n, CString& out) {
  n = Available(*this, at, n);
  // The piece has to be taken before the deletion. Writing out last lets it be this very string,
  // which then ends up holding the piece.
  CString piece(*this, at, n);
  Delete(at, n);
  out = piece;
}

CodePoint CString::TakeChar(CTextCursor& at) {
  // 0 stands for "nothing left" but is also what a NUL character in the text returns, so loops
  // should test IsAtEnd rather than the result.
  if (at.IsAtEnd()) return 0;
  CodePoint c = at.GetChar();
  Delete(at, 1);
  return c;
}

void CString::EnsureTrailingNUL() {
  // The NUL is a real character of the text and counts in both lengths. An empty string becomes
  // one NUL, and a second call adds nothing.
  if (IsEmpty() || CharAt(GetCharacterCount() - 1) != 0) AppendChar(0);
}

void CString::StripTrailingNUL() {
  int32_t count = GetCharacterCount();
  if (count > 0 && CharAt(count - 1) == 0) Truncate(count - 1);
}

// ---- Sub-strings ------------------------------------------------------------------

CString CString::Substring(const CTextCursor& from, const CTextCursor& to) const {
  return CString(*this, from, to);
}

CString CString::SubstringFrom(const CTextCursor& from, int32_t n) const {
  return CString(*this, from, Available(*this, from, n));
}

CString CString::Left(const CTextCursor& to) const {
  return CString(*this, CTextCursor(*this), to);
}

CString CString::Right(const CTextCursor& from) const {
  CTextCursor end(*this);
  end.ToEnd();
  return CString(*this, from, end);
}

CString CString::Mid(int32_t index, int32_t n) const {
  CTextCursor from(*this, index);
  return CString(*this, from, Available(*this, from, n));
}

CodePoint CString::CharAt(int32_t index) const {
  // Out-of-range indexes give 0 instead of failing. Callers here lean on that when they look one
  // place before or after a position without checking the bounds.
  if (index < 0 || index >= GetCharacterCount()) return 0;
  return CTextCursor(*this, index).GetChar();
}

// ---- Search, replace, count -----------------------------------------------------------

bool CString::ReplaceAt(CTextCursor& at, const CString& find, const CString& replacement) {
  if (!at.FindStringForward(find)) return false;
  // The replacement may be this string, whose length changes in the next call, while its old
  // length is still needed to move the cursor.
  CString with(replacement);
  Replace(at, find.GetCharacterCount(), with);
  // Moving past the inserted text keeps it from being searched again. When "&" at index 3 becomes
  // "&&", the cursor goes on at 5; staying at 3 would make ReplaceAll match its own output without
  // end.
  at = CTextCursor(*this, at.GetByteOffset() + with.GetByteLength(),
                   at.GetIndex() + with.GetCharacterCount());
  return true;
}

int32_t CString::ReplaceAll(const CString& find, const CString& replacement) {
  // Either argument may be this string, so both are held apart from it while it changes.
  CString what(find), with(replacement);
  int32_t count = 0;
  CTextCursor at(*this);
  while (ReplaceAt(at, what, with)) ++count;
  return count;
}

CString CString::ReplacedAll(const CString& find, const CString& replacement) const {
  CString copy(*this);
  copy.ReplaceAll(find, replacement);
  return copy;
}

int32_t CString::CountCharFrom(const CTextCursor& from, CodePoint c) const {
  CTextCursor at(from);
  int32_t count = 0;
  while (at.FindForward(c)) {
    ++count;
    at.Next();
  }
  return count;
}

int32_t CString::CountStringFrom(const CTextCursor& from, const CString& text) const {
  CTextCursor at(from);
  int32_t count = 0;
  while (at.FindStringForward(text)) {
    ++count;
    // One character on, not one match on, so overlapping matches count: "aa" is found twice in
    // "aaa", where ReplaceAll would replace it only once.
    at.Next();
  }
  return count;
}

int32_t CString::CountChar(CodePoint c) const { return CountCharFrom(CTextCursor(*this), c); }

int32_t CString::CountString(const CString& text) const {
  return CountStringFrom(CTextCursor(*this), text);
}

int32_t CString::CountCharBefore(const CTextCursor& before, CodePoint c) const {
  CTextCursor at(before);
  // There is no step between searches, unlike the forward count. The loop relies on FindBackward
  // looking strictly before the cursor, or it would find the same character again.
  int32_t count = 0;
  while (at.FindBackward(c)) ++count;
  return count;
}

int32_t CString::CountStringBefore(const CTextCursor& before, const CString& text) const {
  CTextCursor at(before);
  int32_t count = 0;
  while (at.FindStringBackward(text)) ++count;
  return count;
}

// ---- Collation ----------------------------------------------------------------------

int CString::Compare(const CString& other, bool caseSensitive, bool diacriticSensitive,
                     bool userLocale) const {
  // Empty strings are ordered here, before all others, and don't reach the platform call.
  bool thisEmpty = IsEmpty(), otherEmpty = other.IsEmpty();
  if (thisEmpty && otherEmpty) return 0;
  if (thisEmpty) return -1;
  if (otherEmpty) return 1;
  // Width is ignored whatever the caller asks for, so a result of 0 does not mean equal bytes; use
  // CompareBytes or Equals for identity.
  uint32_t flags = platform::kCompareIgnoreWidth;
  if (!caseSensitive) flags |= platform::kCompareIgnoreCase;
  if (!diacriticSensitive) flags |= platform::kCompareIgnoreNonSpace;
  auto locale =
      userLocale ? platform::CollationLocale::System : platform::CollationLocale::Invariant;
  return platform::CompareText(locale, flags, ToWideString(), other.ToWideString());
}

bool CString::StartsWith(const CString& other, bool caseSensitive) const {
  int32_t n = other.GetCharacterCount();
  // An empty prefix matches nothing. EndsWith, Contains and the C string versions of the three
  // keep the same rule.
  if (n == 0 || n > GetCharacterCount()) return false;
  return Mid(0, n).Compare(other, caseSensitive, true, false) == 0;
}

bool CString::EndsWith(const CString& other, bool caseSensitive) const {
  int32_t n = other.GetCharacterCount();
  int32_t count = GetCharacterCount();
  if (n == 0 || n > count) return false;
  return Mid(count - n, n).Compare(other, caseSensitive, true, false) == 0;
}

bool CString::Contains(const CString& other, bool caseSensitive) const {
  int32_t n = other.GetCharacterCount();
  int32_t count = GetCharacterCount();
  if (n == 0 || n > count) return false;
  // Converted once, since the loop below compares it with a run of n characters at each start
  // position. Diacritics always count here.
  std::u16string needle = other.ToWideString();
  uint32_t flags = platform::kCompareIgnoreWidth;
  if (!caseSensitive) flags |= platform::kCompareIgnoreCase;
  CTextCursor from(*this);
  for (int32_t i = 0; i + n <= count; ++i, from.Next()) {
    CString run(*this, from, n);
    if (platform::CompareText(platform::CollationLocale::Invariant, flags, run.ToWideString(),
                              needle) == 0)
      return true;
  }
  return false;
}

// ---- Bytes with ASCII case folding ------------------------------------------------------

int CString::CompareBytes(const CString& other, bool caseSensitive) const {
  int32_t a = GetByteLength(), b = other.GetByteLength();
  if (b == 0) return a ? 1 : 0;
  if (a == 0) return -1;
  int32_t n = a < b ? a : b;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t x = FoldASCII(GetBytes()[i], caseSensitive);
    uint8_t y = FoldASCII(other.GetBytes()[i], caseSensitive);
    if (x != y) return x < y ? -1 : 1;
  }
  // One text is a prefix of the other, so the shorter comes first: "ab" against "abc" gives -1.
  if (a == b) return 0;
  return a < b ? -1 : 1;
}

int CString::CompareCString(const char* text, bool caseSensitive) const {
  int32_t length = GetByteLength();
  if (!text || !*text) return length ? 1 : 0;
  if (length == 0) return -1;
  const auto* c = reinterpret_cast<const uint8_t*>(text);
  for (int32_t i = 0;; ++i) {
    // The end of this string reads as a zero byte, so a shorter string sorts first, and the loop
    // ends at the terminator of text at the latest. A string with one trailing NUL character
    // compares equal to the same text without it.
    uint8_t x = FoldASCII(i < length ? GetBytes()[i] : 0, caseSensitive);
    uint8_t y = FoldASCII(c[i], caseSensitive);
    if (x != y) return x < y ? -1 : 1;
    if (c[i] == 0) return 0;
  }
}

bool CString::StartsWithCString(const char* text, bool caseSensitive) const {
  size_t n = text ? std::strlen(text) : 0;
  if (n == 0 || n > size_t(GetByteLength())) return false;
  return BytesEqual(GetBytes(), reinterpret_cast<const uint8_t*>(text), n, caseSensitive);
}

bool CString::EndsWithCString(const char* text, bool caseSensitive) const {
  size_t n = text ? std::strlen(text) : 0;
  size_t length = size_t(GetByteLength());
  if (n == 0 || n > length) return false;
  // A plain byte offset is enough: in well-formed UTF-8 a lead byte never looks like a
  // continuation byte, so a match can't begin inside a character.
  return BytesEqual(GetBytes() + (length - n), reinterpret_cast<const uint8_t*>(text), n,
                    caseSensitive);
}

bool CString::ContainsCString(const char* text, bool caseSensitive) const {
  size_t n = text ? std::strlen(text) : 0;
  size_t length = size_t(GetByteLength());
  if (n == 0 || n > length) return false;
  for (size_t i = 0; i + n <= length; ++i) {
    if (BytesEqual(GetBytes() + i, reinterpret_cast<const uint8_t*>(text), n, caseSensitive))
      return true;
  }
  return false;
}

// ---- Case mapping ---------------------------------------------------------------------

void CString::ToUpper() {
  if (IsEmpty()) return;
  std::u16string units = ToWideString();
  // The mapping works in place on a fixed number of UTF-16 units, so no letter can expand into
  // two. The UTF-8 length may still change, so cursors made before the call no longer fit.
  platform::UpperCaseUtf16(units.data(), units.size());
  SetUTF16(units);
}

void CString::ToLower() {
  if (IsEmpty()) return;
  std::u16string units = ToWideString();
  platform::LowerCaseUtf16(units.data(), units.size());
  SetUTF16(units);
}

// ---- Text tools ------------------------------------------------------------------------

void CString::StripMnemonic() {
  CTextCursor at(*this);
  while (at.FindForward('&')) {
    // An ampersand with nothing after it marks no letter and stays in the text.
    if (at.IsOnLastChar()) return;
    Delete(at, 1);
    if (at.GetChar() == '&') {
      at.Next();  // a doubled ampersand stands for one
      continue;
    }
    // "Open (&O)": the letter goes with its parentheses.
    if (at.IsNotAtStart() && CharAt(at.GetIndex() - 1) == '(' && CharAt(at.GetIndex() + 1) == ')') {
      // After the first deletion "Open (&O)" is "Open (O)" with the cursor on the O at index 6.
      // The second cursor starts at 5 and takes three characters, leaving "Open ". The first
      // cursor is out of date from then on, which is harmless only because the method returns.
      CTextCursor open(at, -1);
      Delete(open, 3);
    }
    return;
  }
}

void CString::EscapeAmpersands() { ReplaceAll("&", "&&"); }

CodePoint CString::GetMnemonic() const {
  CTextCursor at(*this);
  while (at.FindForward('&')) {
    if (at.IsOnLastChar()) return 0;
    CodePoint next = at.NextThenGetChar();
    // A doubled ampersand is a literal one and is passed over, so "Save && &Exit" gives 'E', in
    // the case it is written in.
    if (next != '&') return next;
    at.Next();
  }
  return 0;
}

bool CString::IsBlank() const {
  for (int32_t i = 0; i < GetByteLength(); ++i) {
    // Testing bytes suffices, as 0x20 never occurs inside a multi-byte sequence. The empty string
    // counts as blank; tabs and line ends do not.
    if (GetBytes()[i] != ' ') return false;
  }
  return true;
}

void CString::TrimSpaces() {
  int32_t count = GetCharacterCount();
  int32_t first = 0;
  while (first < count && CharAt(first) == ' ') ++first;
  int32_t last = count;
  while (last > first && CharAt(last - 1) == ' ') --last;
  if (first == 0 && last == count) return;
  // The end goes first so that the index in first stays true. For three spaces first and last are
  // both 3: Truncate does nothing and Delete removes all three.
  Truncate(last);
  CTextCursor start(*this);
  Delete(start, first);
}

void CString::StripTrailingEllipsis() {
  int32_t count = GetCharacterCount();
  if (count > 0 && CharAt(count - 1) == 0x2026) {
    Truncate(count - 1);
  } else if (count > 2 && CharAt(count - 1) == '.' && CharAt(count - 2) == '.' &&
             CharAt(count - 3) == '.') {
    Truncate(count - 3);
  }
}

void CString::StripTrailingNULs() {
  int32_t count = GetCharacterCount();
  int32_t keep = count;
  while (keep > 0 && CharAt(keep - 1) == 0) --keep;
  if (keep < count) Truncate(keep);
}

void CString::AddLineFeedsAfterReturns() {
  CTextCursor at(*this);
  while (at.FindForward('\r')) {
    at.Next();
    // Expects returns that stand alone, since a line feed already there is not looked for. The
    // cursor is behind the return, so the new character lands after it, and the next step passes
    // over it.
    InsertChar(at, '\n');
    at.Next();
  }
}

void CString::MapChars(const CodePoint* from, const CodePoint* to, int32_t n) {
  if (!from || !to || n <= 0) return;
  CTextCursor at(*this);
  while (at.IsNotAtEnd()) {
    CodePoint c = at.GetChar();
    for (int32_t i = 0; i < n; ++i) {
      if (from[i] == c) {
        // Each character is mapped at most once and the first matching entry wins, so a table may
        // swap two characters. Skipping identical pairs avoids copying a shared body for no
        // change.
        if (to[i] != c) ReplaceWithChar(at, 1, to[i], 1);
        break;
      }
    }
    at.Next();
  }
}

void CString::MakeFileNameSafe() {
  static constexpr CodePoint kFrom[9] = {'/', '\\', ':', '*', '?', '"', '<', '>', '|'};
  static constexpr CodePoint kTo[9] = {'_', '_', '-', '-', '-', '\'', '(', ')', '_'};
  // The tables pair up by position: "a:b?" becomes "a-b-". Separators are replaced too, so this is
  // for a single name and not for a path.
  MapChars(kFrom, kTo, 9);
}

void CString::Split(CodePoint separator, CStringList& pieces) const {
  CTextCursor start(*this);
  CTextCursor at(*this);
  while (at.FindForward(separator)) {
    // Empty pieces are kept and the list is added to, not cleared: "a,,b" adds "a", "" and "b".
    pieces.push_back(CString(*this, start, at));
    at.Next();
    start = at;
  }
  // The rest of the text runs up to where the failed search left the cursor, so FindForward has to
  // stop at the end when it finds nothing. An empty string yields one empty piece.
  pieces.push_back(CString(*this, start, at));
}

void CString::Join(const CStringList& pieces, CodePoint separator) {
  // Built apart from this string, because the pieces may include it.
  CString result;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) result.AppendChar(separator);
    result.Append(pieces[i]);
  }
  *this = result;
}

// ---- Paths ------------------------------------------------------------------------------

CodePoint CString::GetPathSeparator() const {
  return GetUTF8View().find('/') != std::string_view::npos ? '/' : '\\';
}

bool CString::HasStrippableSeparator() const {
  int32_t count = GetCharacterCount();
  if (count < 2) return false;
  // Despite the name, the last character isn't examined; the method rules out roots. "C:\" and
  // "\\" would lose their meaning without the separator, and single characters such as "/" are
  // refused above. Callers test for the separator themselves.
  if (count == 3 && CharAt(1) == ':') return false;
  if (count == 2 && IsSeparator(CharAt(0)) && IsSeparator(CharAt(1))) return false;
  return true;
}

void CString::StripTrailingSeparator() {
  if (HasStrippableSeparator() && IsSeparator(CharAt(GetCharacterCount() - 1)))
    Truncate(GetCharacterCount() - 1);
}

void CString::EnsureTrailingSeparator() {
  int32_t count = GetCharacterCount();
  // An empty path stays empty, as a lone separator would turn it into the root.
  if (count > 0 && !IsSeparator(CharAt(count - 1))) AppendChar(GetPathSeparator());
}

void CString::GetLastComponent(CString& out) const {
  CString path(*this);
  path.StripTrailingSeparator();
  CTextCursor at(path);
  at.ToEnd();
  CString last;
  if (at.FindBackward(path.GetPathSeparator())) {
    at.Next();
    last = path.Right(at);
  }
  // A root such as "C:\" keeps its separator, so nothing follows it and the whole path is
  // returned. "/a/b/" is stripped to "/a/b" and gives "b".
  out = last.IsEmpty() ? path : last;
}

void CString::SplitFileName(CString& base, CString& extension) const {
  CString component;
  GetLastComponent(component);
  CTextCursor at(component);
  at.ToEnd();
  if (at.FindBackward('.')) {
    // Taken before the cursor moves past the dot, which belongs to neither part. "a.tar.gz" splits
    // into "a.tar" and "gz", ".profile" into "" and "profile".
    CString before = component.Left(at);
    at.Next();
    extension = component.Right(at);
    base = before;
  } else {
    base = component;
    extension.Clear();
  }
}

void CString::ToParentDirectory() {
  if (!HasStrippableSeparator()) return;
  StripTrailingSeparator();
  // Read before the cut, which may remove the only '/': the parent of "/dir" is empty at first,
  // and asking it for a separator would give '\'.
  CodePoint separator = GetPathSeparator();
  CTextCursor at(*this);
  at.ToEnd();
  if (!at.FindBackward(separator)) return;
  CString parent = Left(at);
  bool serverRoot = GetCharacterCount() >= 2 && IsSeparator(CharAt(0)) && IsSeparator(CharAt(1));
  // "\\server" has no parent: the last separator found is the second of the leading pair, which
  // leaves just "\".
  if (parent.GetCharacterCount() < 3 && serverRoot) return;
  // The parent keeps this path's separator, and a component just below the
  // root ("\dir", "/dir") goes up to the root rather than to nothing.
  int32_t count = parent.GetCharacterCount();
  // "C:\dir" is cut to "C:" and becomes "C:\". A parent that already ends in a separator, as from
  // "a//b", gets no second one.
  if (count == 0 || !IsSeparator(parent.CharAt(count - 1))) parent.AppendChar(separator);
  *this = parent;
}

void CString::SplitPath(CString& server, CString& share, CString& drive, CStringList& directories,
                        CString& name) const {
  // Parts the path lacks are not cleared, here or below, and directories are added to the list, so
  // pass empty outputs.
  if (IsEmpty()) return;
  CStringList pieces;
  Split('\\', pieces);
  size_t i = 0;
  size_t count = pieces.size();
  // Two empty pieces in front come from a leading "\\". "\\srv\share\dir\f.txt" then gives server
  // "srv", share "share", one directory and the name.
  if (count > 1 && pieces[0].IsEmpty() && pieces[1].IsEmpty()) {
    i = 2;
    if (i < count && pieces[i].IsNotEmpty()) {
      server = pieces[i++];
      if (i < count && pieces[i].IsNotEmpty()) share = pieces[i++];
    }
  } else if (pieces[0].GetCharacterCount() == 2 && pieces[0].CharAt(1) == ':') {
    drive = pieces[0].Mid(0, 1);
    i = 1;
  }
  for (; i + 1 < count; ++i) {
    if (pieces[i].IsNotEmpty()) directories.push_back(pieces[i]);
  }
  // A trailing separator leaves an empty last piece, so "C:\dir\" has the directory "dir" and an
  // empty name. For "\\srv\share" no piece is left and name isn't written.
  if (i < count) name = pieces[i];
}

void CString::ComposePath(const CString& server, const CString& share, const CString& drive,
                          const CStringList& directories, const CString& name, CString& out) {
  CStringList pieces;
  if (share.IsNotEmpty()) {
    // Empty pieces turn into leading separators in Join: two of them before the server give
    // "\\server\share".
    pieces.emplace_back();
    if (server.IsNotEmpty()) {
      pieces.emplace_back();
      pieces.push_back(server);
    }
    pieces.push_back(share);
  } else if (drive.IsNotEmpty()) {
    // Only the first character is used, so "C" and "C:" both give "C:".
    CString d = drive.Mid(0, 1);
    d.AppendChar(':');
    pieces.push_back(d);
  }
  for (const CString& directory : directories) pieces.push_back(directory);
  // Added even when empty, so that a path without a name ends in a separator: drive "C" and
  // directory "dir" give "C:\dir\".
  pieces.push_back(name);
  out.Join(pieces, '\\');
}

}  // namespace Ormund
