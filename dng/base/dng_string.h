// UTF-8 text of the DNG layer: names, metadata texts, file names.
//
// Text is stored as given; malformed UTF-8 is only repaired by the
// operations that decode it (bad sequences become U+FFFD). In the matching
// operations the `caseSensitive` flag false makes ASCII letters match
// regardless of case; every other byte always matches exactly.
#pragma once

#include <cstdint>

#include "dng/base/dng_memory.h"

class dng_utf8_string {
 public:
  dng_utf8_string() = default;
  dng_utf8_string(const dng_utf8_string& other);
  dng_utf8_string& operator=(const dng_utf8_string& other);
  ~dng_utf8_string() = default;

  // Never null.
  const char* Text() const;
  bool IsEmpty() const { return Text()[0] == 0; }
  bool NotEmpty() const { return !IsEmpty(); }
  uint32_t ByteLength() const;
  void Clear() { fBuffer.Clear(); }

  // Null or empty clears. The source may lie further along inside this
  // string's own text.
  void AssignText(const char* text);
  void AppendText(const char* text);

  // Decodes and re-encodes every character, so bad sequences become U+FFFD.
  void AssignRepairedUtf8(const char* text);

  // Zero-terminated UTF-16 in native order; a leading 0xFFFE means the
  // other byte order, a leading 0xFEFF is dropped. Null clears.
  void AssignUtf16(const char16_t* units);

  // From a code page through UTF-16; text that does not convert clears.
  void AssignCodePageText(const char* text, uint32_t codePage);
  void AssignSystemText(const char* text);  // the system code page
  void AssignJisText(const char* text);     // EUC (JIS X 0208 / 0212)

  // Pure ASCII as it is, anything else from the system code page.
  void AssignAsciiOrSystem(const char* text);
  void AssignLocalText(const char* text);
  // Pure ASCII as it is, anything else as EUC JIS.
  void AssignJisOrAscii(const char* text);

  // Fills `out` with the UTF-16 units and a zero unit; returns the unit
  // count without the terminator.
  uint32_t ToUtf16(dng_owned_buffer& out) const;

  // Fills `out` with the encoded bytes and a terminator; returns the byte
  // count, 0 when the text does not convert.
  uint32_t ConvertToCodePage(dng_owned_buffer& out, uint32_t codePage) const;
  uint32_t ToSystemEncoding(dng_owned_buffer& out) const;

  // True when the text survives a round trip through the system code page.
  bool IsSystemEncodable() const;

  bool operator==(const dng_utf8_string& other) const;
  bool operator!=(const dng_utf8_string& other) const {
    return !(*this == other);
  }

  bool EqualsText(const char* text, bool caseSensitive = false) const;
  bool HasPrefix(const char* prefix, bool caseSensitive = false) const;
  bool HasSuffix(const char* suffix, bool caseSensitive = false) const;
  // First position of `text`; `*index` is all ones when not found.
  bool FindText(const char* text, bool caseSensitive = false,
                uint32_t* index = nullptr) const;

  // -1, 0 or 1 in the user's collation, full- and half-width forms equal;
  // empty text sorts first.
  int CompareLocaleAware(const dng_utf8_string& other) const;

  // Replaces the first occurrence; false when there is none.
  bool ReplaceText(const char* oldText, const char* newText,
                   bool caseSensitive = false);
  bool RemovePrefix(const char* prefix, bool caseSensitive = false);

  // Blanks (0x20 only); true when any were removed.
  bool StripLeadingSpaces();
  bool StripTrailingSpaces();

  // Cuts to at most `maxBytes` bytes without splitting a character.
  void TruncateToBytes(uint32_t maxBytes);

  void ToUpperAscii();
  void ToLowerAscii();

  // Each CR LF, LF CR, lone CR or lone LF becomes `ending`; 0 removes them.
  void NormalizeLineBreaks(char ending);

  // Drops bytes 0x01-0x1F other than LF and CR.
  void RemoveControlBytes();

  // Replaces every non-ASCII character by an ASCII look-alike, or "?".
  void TransliterateToAscii();

 private:
  dng_owned_buffer fBuffer;
};

// True when no byte has its top bit set; null counts as ASCII.
bool IsAsciiText(const char* text);

// Equal lengths and equal bytes under the case rule.
bool MatchText(const char* a, const char* b, bool caseSensitive = false);

// Decodes one UTF-8 character at `cursor`, never reading past `bytesLeft`
// bytes, and moves the cursor past it. A truncated sequence ends the text;
// a stray continuation byte is skipped. Both give U+FFFD. Continuation
// bytes are not checked and overlong forms are accepted, so the result may
// lie above U+10FFFF or, read as signed, be negative.
uint32_t DecodeUtf8CodePoint(const uint8_t*& cursor, uint32_t bytesLeft);
