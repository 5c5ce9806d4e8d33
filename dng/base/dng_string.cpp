/*
 * Holds zero-terminated UTF-8 in one owned buffer and converts it to and from UTF-16 and code
 * pages. Code page input goes through UTF-16 into AssignUtf16; the decoding and converting setters
 * build their result in a scratch buffer and hand it to AssignText, which reuses or replaces the
 * stored buffer. Output runs the other way, through ToUtf16 to the platform converter. The length
 * is not stored but measured up to the terminator, so shortening in place only needs a new zero
 * byte. Empty text may have no buffer, so code that writes in place first establishes that the
 * text is not empty.
 */
#include "dng/base/dng_string.h"

#include <cstring>
#include <new>
#include <string>

#include "base/utf.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_locale_sort_key.h"
#include "platform/codepage.h"
#include "platform/collation.h"

namespace {

// Stands in for the text when there is no buffer, so Text() can be read without a null check. It
// must never be written through.
const char kEmptyText[1] = {0};

// Null counts as length 0, which lets the matching and assigning functions treat null and ""
// alike.
uint32_t Length(const char* text) {
  return text ? uint32_t(std::strlen(text)) : 0;
}

// A scratch buffer of a size computed in 64 bits; memory-full past what a
// buffer can hold.
void AllocateScratch(dng_owned_buffer& buffer, uint64_t bytes) {
  // The sum must arrive here unwrapped: 2,000,000,000 bytes times 3 plus 1 is 6,000,000,001, which
  // throws, while 32-bit arithmetic would wrap to 1,705,032,705 and give a buffer that is too
  // small.
  if (bytes > UINT32_MAX) ThrowOutOfMemory();
  buffer.Reallocate(uint32_t(bytes));
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Both sides must have at least `n` readable bytes; callers compare lengths first.
bool BytesMatch(const char* a, const char* b, uint32_t n, bool caseSensitive) {
  if (n == 0) return true;  // `b` may be null then
  if (caseSensitive) return std::memcmp(a, b, n) == 0;
  for (uint32_t i = 0; i < n; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// One inclusive range of code points that share a replacement, so 192 to 197 all give "A".
struct Transliteration {
  uint32_t first;
  uint32_t last;
  const char* text;
};

// Sorted by code point.
constexpr Transliteration kTransliterations[] = {
    {160, 160, " "},      {161, 161, "!"},    {169, 169, "(C)"},
    {170, 170, "a"},      {171, 171, "<<"},   {172, 172, "!"},
    {174, 174, "(R)"},    {176, 176, "dg"},   {177, 177, "+-"},
    {183, 183, "."},      {186, 186, "o"},    {187, 187, ">>"},
    {191, 191, "?"},      {192, 197, "A"},    {198, 198, "AE"},
    {199, 199, "C"},      {200, 203, "E"},    {204, 207, "I"},
    {209, 209, "N"},      {210, 214, "O"},    {216, 216, "O"},
    {217, 220, "U"},      {221, 221, "Y"},    {224, 229, "a"},
    {230, 230, "ae"},     {231, 231, "c"},    {232, 235, "e"},
    {236, 239, "i"},      {241, 241, "n"},    {242, 246, "o"},
    {247, 247, "/"},      {248, 248, "o"},    {249, 252, "u"},
    {253, 253, "y"},      {255, 255, "y"},    {305, 305, "i"},
    {338, 338, "OE"},     {339, 339, "oe"},   {376, 376, "Y"},
    {8211, 8212, "-"},    {8216, 8217, "'"},  {8218, 8218, ","},
    {8220, 8221, "\""},   {8222, 8222, ",,"}, {8226, 8226, "."},
    {8230, 8230, "..."},  {8249, 8249, "<"},  {8250, 8250, ">"},
    {8260, 8260, "/"},    {8482, 8482, "TM"}, {8710, 8710, "d"},
    {8721, 8721, "S"},    {8800, 8800, "!="}, {8804, 8804, "<="},
    {8805, 8805, ">="},   {8984, 8984, "#"},  {64257, 64257, "fi"},
    {64258, 64258, "fl"},
};

// Ranges are ascending, so the search can stop at the first one that starts above `c`. 195 lies in
// 192-197 and gives "A"; 215 falls in the gap before 216 and gives "?".
const char* TransliterationOf(uint32_t c) {
  for (const Transliteration& t : kTransliterations) {
    if (c < t.first) break;
    if (c <= t.last) return t.text;
  }
  return "?";
}

// UTF-16 of a string as a std::u16string (no terminator).
std::u16string ToU16(const dng_utf8_string& s) {
  dng_owned_buffer units;
  const uint32_t n = s.ToUtf16(units);
  return std::u16string(static_cast<const char16_t*>(units.Buffer()), n);
}

}  // namespace

// ---------------------------------------------------------------------------

bool IsAsciiText(const char* text) {
  if (!text) return true;
  for (const char* p = text; *p; ++p)
    if (uint8_t(*p) & 0x80) return false;
  return true;
}

// Null and "" match each other, since both have length 0.
bool MatchText(const char* a, const char* b, bool caseSensitive) {
  const uint32_t n = Length(a);
  if (Length(b) != n) return false;
  return n == 0 || BytesMatch(a, b, n, caseSensitive);
}

// At least one byte must be left, because the lead byte is read before any check. The cursor moves
// on every path, which is what ends the callers' loops.
uint32_t DecodeUtf8CodePoint(const uint8_t*& cursor, uint32_t bytesLeft) {
  const size_t n = base::Utf8LeadLength(*cursor);
  if (n > bytesLeft) {
    // A lead byte that announces more than is left uses up the rest: C3 as the last byte asks for
    // two bytes, so the cursor goes to the end and one U+FFFD results.
    cursor += bytesLeft;
    return 0xFFFD;
  }
  if (n == 0) {
    cursor += 1;
    return 0xFFFD;
  }
  const uint32_t c = base::CombineUtf8(cursor, n);
  cursor += n;
  return c;
}

// ---------------------------------------------------------------------------

dng_utf8_string::dng_utf8_string(const dng_utf8_string& other) {
  AssignText(other.Text());
}

dng_utf8_string& dng_utf8_string::operator=(const dng_utf8_string& other) {
  if (this != &other) AssignText(other.Text());
  return *this;
}

const char* dng_utf8_string::Text() const {
  const char* p = fBuffer.Buffer_char();
  return p ? p : kEmptyText;
}

// Measured on every call, so it stays right after an in-place edit but costs a pass over the text.
uint32_t dng_utf8_string::ByteLength() const { return Length(Text()); }

void dng_utf8_string::AssignText(const char* text) {
  const uint32_t n = Length(text);
  if (n == 0) {
    Clear();
    return;
  }
  // The current length is the only room known to exist, so a longer text gets a new buffer. A
  // source inside this string's own text is never longer than that text and therefore takes the
  // in-place branch.
  if (ByteLength() < n) {
    dng_owned_buffer fresh;
    AllocateScratch(fresh, uint64_t(n) + 1);
    // Copied before the swap, so a failed allocation leaves the old text in place.
    std::memcpy(fresh.Buffer(), text, size_t(n) + 1);
    fBuffer.Swap(fresh);
  } else {
    // Front to back, so a source further along in this buffer is safe.
    std::memmove(fBuffer.Buffer(), text, size_t(n) + 1);
  }
}

void dng_utf8_string::AppendText(const char* text) {
  const uint32_t add = Length(text);
  if (add == 0) return;
  const uint32_t have = ByteLength();
  // Both parts are copied before AssignText touches the stored buffer, so `text` may point into
  // this string.
  dng_owned_buffer joined;
  AllocateScratch(joined, uint64_t(have) + add + 1);
  std::memcpy(joined.Buffer_char(), Text(), have);
  std::memcpy(joined.Buffer_char() + have, text, size_t(add) + 1);
  AssignText(joined.Buffer_char());
}

void dng_utf8_string::AssignRepairedUtf8(const char* text) {
  const uint32_t n = Length(text);
  if (n == 0) {
    Clear();
    return;
  }
  dng_owned_buffer scratch;
  // The worst growth is a single bad byte turning into U+FFFD, which takes three bytes: ten such
  // bytes need 31 with the terminator.
  AllocateScratch(scratch, uint64_t(n) * 3 + 1);
  uint8_t* out = static_cast<uint8_t*>(scratch.Buffer());
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* end = p + n;
  while (p < end) {
    uint32_t c = DecodeUtf8CodePoint(p, uint32_t(end - p));
    // Only values with the top bit set are replaced here; others above U+10FFFF go to the encoder
    // as decoded.
    if (int32_t(c) < 0) c = 0xFFFD;
    out += base::EncodeUtf8Extended(c, out);
  }
  *out = 0;
  AssignText(scratch.Buffer_char());
}

void dng_utf8_string::AssignUtf16(const char16_t* units) {
  if (!units) {
    Clear();
    return;
  }
  bool swap = false;
  if (units[0] == 0xFFFE) {
    swap = true;
    ++units;
  } else if (units[0] == 0xFEFF) {
    ++units;
  }
  // A zero unit reads the same in either byte order, so the units can be counted before any
  // swapping.
  uint64_t count = 0;
  while (units[count]) ++count;

  dng_owned_buffer scratch;
  AllocateScratch(scratch, count * 6 + 1);
  uint8_t* out = static_cast<uint8_t*>(scratch.Buffer());
  auto unitAt = [&](uint64_t i) -> char16_t {
    const char16_t u = units[i];
    // Exchanges the two bytes, so 0x4100 becomes 0x0041.
    return swap ? char16_t((u >> 8) | ((u & 0xFF) << 8)) : u;
  };
  for (uint64_t i = 0; i < count; ++i) {
    const char16_t pair[2] = {unitAt(i), i + 1 < count ? unitAt(i + 1) : u'\0'};
    // The last unit is passed with length 1, so the terminator is not offered as the second half
    // of a pair.
    const base::UtfDecoded d = base::DecodeUtf16(pair, i + 1 < count ? 2 : 1);
    // A lone surrogate is taken as a code point of its own.
    uint32_t c = pair[0];
    if (d.status == base::UtfStatus::kOk) {
      c = d.codePoint;
      // The loop itself steps over one unit, so only the extra one is added: D83D DE00 becomes
      // U+1F600 and moves `i` on by one here.
      i += d.length - 1;
    }
    out += base::EncodeUtf8Extended(c, out);
  }
  *out = 0;
  AssignText(scratch.Buffer_char());
}

void dng_utf8_string::AssignCodePageText(const char* text, uint32_t codePage) {
  const uint32_t n = Length(text);
  if (n == 0) {
    Clear();
    return;
  }
  std::u16string units;
  bool ok;
  try {
    ok = platform::MultiByteToUtf16(codePage, std::string_view(text, n), units);
  } catch (const std::bad_alloc&) {
    // Reports a failed allocation in the converter the same way as one in this layer's own
    // buffers.
    ThrowOutOfMemory();
  }
  const uint64_t capacity = uint64_t(n) * 3 + 128;
  // Too long a result is treated like a failed conversion: 10 input bytes may give at most 158
  // units.
  if (!ok || units.empty() || units.size() > capacity) {
    Clear();
    return;
  }
  // The byte order mark rules of AssignUtf16 apply to the converted text as well.
  AssignUtf16(units.c_str());
}

void dng_utf8_string::AssignSystemText(const char* text) {
  AssignCodePageText(text, platform::SystemCodePage());
}

void dng_utf8_string::AssignJisText(const char* text) {
  AssignCodePageText(text, platform::kCodePageEucJp);
}

void dng_utf8_string::AssignAsciiOrSystem(const char* text) {
  if (IsAsciiText(text))
    AssignText(text);
  else
    AssignSystemText(text);
}

void dng_utf8_string::AssignLocalText(const char* text) {
  AssignAsciiOrSystem(text);
}

void dng_utf8_string::AssignJisOrAscii(const char* text) {
  if (IsAsciiText(text))
    AssignText(text);
  else
    AssignJisText(text);
}

// Works in two passes, one to count and one to write. Both decode alike, and the counting rule
// must match what the second pass writes, or the buffer would be too small. "A" followed by
// U+1F600 counts 1 + 2 units and gets 8 bytes with the terminator.
uint32_t dng_utf8_string::ToUtf16(dng_owned_buffer& out) const {
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(Text());
  const uint8_t* end = begin + ByteLength();

  uint64_t units = 0;
  for (const uint8_t* p = begin; p < end;) {
    const uint32_t c = DecodeUtf8CodePoint(p, uint32_t(end - p));
    units += (c >= 0x10000 && c <= 0x10FFFF) ? 2 : 1;
  }
  AllocateScratch(out, (units + 1) * 2);

  char16_t* dst = static_cast<char16_t*>(out.Buffer());
  for (const uint8_t* p = begin; p < end;) {
    const uint32_t c = DecodeUtf8CodePoint(p, uint32_t(end - p));
    const size_t n = base::EncodeUtf16(c, dst);
    // Not a scalar value: a surrogate stays one unit, anything above
    // 10FFFF becomes U+FFFD.
    if (n == 0) *dst = char16_t(c < 0x10000 ? c : 0xFFFD);
    dst += n == 0 ? 1 : n;
  }
  *dst = 0;
  return uint32_t(units);
}

uint32_t dng_utf8_string::ConvertToCodePage(dng_owned_buffer& out,
                                            uint32_t codePage) const {
  dng_owned_buffer units;
  const uint32_t u = ToUtf16(units);
  std::string bytes;
  bool ok;
  try {
    ok = platform::Utf16ToMultiByte(
        codePage,
        std::u16string_view(static_cast<const char16_t*>(units.Buffer()), u),
        bytes);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  // Room for 4 bytes per UTF-16 unit: enough for every supported code page
  // (UTF-8 and EUC need up to 3 bytes for one unit).
  const uint64_t capacity = uint64_t(u) * 4 + 256;
  // A failure leaves an empty terminated text in `out`, so callers can read it without checking
  // the count.
  if (!ok || bytes.size() > capacity) bytes.clear();
  AllocateScratch(out, uint64_t(bytes.size()) + 1);
  std::memcpy(out.Buffer(), bytes.c_str(), bytes.size() + 1);
  return uint32_t(bytes.size());
}

uint32_t dng_utf8_string::ToSystemEncoding(dng_owned_buffer& out) const {
  // ASCII is copied without asking the converter, mirroring AssignAsciiOrSystem on the way in.
  if (IsAsciiText(Text())) {
    const uint32_t n = ByteLength();
    AllocateScratch(out, uint64_t(n) + 1);
    std::memcpy(out.Buffer(), Text(), size_t(n) + 1);
    return n;
  }
  return ConvertToCodePage(out, platform::SystemCodePage());
}

bool dng_utf8_string::IsSystemEncodable() const {
  if (IsAsciiText(Text())) return true;
  dng_owned_buffer encoded;
  // The count can be ignored: a failed conversion leaves empty text, which cannot equal the
  // non-empty text that got this far.
  ConvertToCodePage(encoded, platform::SystemCodePage());
  dng_utf8_string back;
  back.AssignAsciiOrSystem(encoded.Buffer_char());
  return back == *this;
}

bool dng_utf8_string::operator==(const dng_utf8_string& other) const {
  return std::strcmp(Text(), other.Text()) == 0;
}

bool dng_utf8_string::EqualsText(const char* text, bool caseSensitive) const {
  return MatchText(Text(), text, caseSensitive);
}

// A null or empty prefix matches every text, and so does such a suffix in HasSuffix.
bool dng_utf8_string::HasPrefix(const char* prefix, bool caseSensitive) const {
  const uint32_t n = Length(prefix);
  return n <= ByteLength() && BytesMatch(Text(), prefix, n, caseSensitive);
}

bool dng_utf8_string::HasSuffix(const char* suffix, bool caseSensitive) const {
  const uint32_t n = Length(suffix);
  const uint32_t length = ByteLength();
  return n <= length &&
         BytesMatch(Text() + (length - n), suffix, n, caseSensitive);
}

bool dng_utf8_string::FindText(const char* text, bool caseSensitive,
                               uint32_t* index) const {
  if (index) *index = 0xFFFFFFFFu;
  const uint32_t n = Length(text);
  const uint32_t length = ByteLength();
  // Keeps `length - n` below from wrapping around.
  if (n > length) return false;
  // The last start position is included: text of 5 bytes and a search of 2 try positions 0 to 3.
  // An empty search text is found at 0, even in empty text.
  for (uint32_t i = 0; i <= length - n; ++i) {
    if (BytesMatch(Text() + i, text, n, caseSensitive)) {
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

// Builds both keys on each call; to compare one text many times, keep its dng_locale_sort_key and
// call Compare.
int dng_utf8_string::CompareLocaleAware(const dng_utf8_string& other) const {
  return dng_locale_sort_key(*this).Compare(dng_locale_sort_key(other));
}

// Empty text leaves the key as constructed by default and does not call the platform.
dng_locale_sort_key::dng_locale_sort_key(const dng_utf8_string& text) {
  const std::u16string units = ToU16(text);
  if (!units.empty())
    fKey = platform::MakeSortKey(platform::CollationLocale::System,
                                 platform::kCompareIgnoreWidth, units);
}

int dng_locale_sort_key::Compare(const dng_locale_sort_key& other) const {
  return platform::CompareSortKeys(fKey, other.fKey);
}

bool dng_utf8_string::ReplaceText(const char* oldText, const char* newText,
                                  bool caseSensitive) {
  uint32_t p = 0;
  if (!FindText(oldText, caseSensitive, &p)) return false;
  if (!newText) newText = "";
  const uint32_t a = Length(oldText);
  const uint32_t b = Length(newText);
  const uint32_t length = ByteLength();
  // A replacement that is no longer fits in place. The length check is there because empty text
  // may have no buffer to write to.
  if (b <= a && length > 0) {
    char* text = fBuffer.Buffer_char();
    std::memmove(text + p, newText, b);
    // Closes the gap, terminator included. Replacing "bcd" by "x" in "abcdef" has p = 1, a = 3, b
    // = 1, so 3 bytes move from offset 4 to 2 and leave "axef".
    if (b < a) std::memmove(text + p + b, text + p + a, length - a - p + 1);
    return true;
  }
  dng_owned_buffer joined;
  AllocateScratch(joined, uint64_t(length) - a + b + 1);
  char* out = joined.Buffer_char();
  std::memcpy(out, Text(), p);
  std::memcpy(out + p, newText, b);
  std::memcpy(out + p + b, Text() + p + a, size_t(length) - a - p + 1);
  AssignText(out);
  return true;
}

bool dng_utf8_string::RemovePrefix(const char* prefix, bool caseSensitive) {
  if (!HasPrefix(prefix, caseSensitive)) return false;
  // The source lies inside this string's own buffer, a case AssignText handles by moving the bytes
  // forward.
  AssignText(Text() + Length(prefix));
  return true;
}

bool dng_utf8_string::StripLeadingSpaces() {
  const char* text = Text();
  uint32_t n = 0;
  while (text[n] == ' ') ++n;
  if (n == 0) return false;
  AssignText(text + n);
  return true;
}

bool dng_utf8_string::StripTrailingSpaces() {
  uint32_t length = ByteLength();
  const uint32_t original = length;
  while (length > 0 && Text()[length - 1] == ' ') --length;
  if (length == original) return false;
  // Something was stripped, so the text was not empty and the buffer exists.
  fBuffer.Buffer_char()[length] = 0;
  return true;
}

void dng_utf8_string::TruncateToBytes(uint32_t maxBytes) {
  if (ByteLength() <= maxBytes) return;
  char* text = fBuffer.Buffer_char();
  // Backs up while the first byte to be cut is a continuation byte. For "a" plus the bytes C3 A9
  // and a limit of 2, byte 2 is a continuation and byte 1 is not, so only "a" remains.
  uint32_t n = maxBytes;
  while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  text[n] = 0;
}

void dng_utf8_string::ToUpperAscii() {
  if (IsEmpty()) return;
  for (char* p = fBuffer.Buffer_char(); *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 32);
}

void dng_utf8_string::ToLowerAscii() {
  if (IsEmpty()) return;
  for (char* p = fBuffer.Buffer_char(); *p; ++p) *p = LowerAscii(*p);
}

// Rewrites in place, which works because each break shrinks or keeps its size and `dst` never
// passes `src`.
void dng_utf8_string::NormalizeLineBreaks(char ending) {
  if (IsEmpty()) return;
  char* text = fBuffer.Buffer_char();
  const char* src = text;
  char* dst = text;
  while (*src) {
    const char c = *src;
    if (c == '\r' || c == '\n') {
      const char partner = c == '\r' ? '\n' : '\r';
      // Only two different characters pair up: CR LF LF is one pair and one single, hence two
      // breaks. At the end of the text `src[1]` is the terminator and matches neither.
      src += src[1] == partner ? 2 : 1;
      if (ending) *dst++ = ending;
    } else {
      *dst++ = *src++;
    }
  }
  *dst = 0;
}

void dng_utf8_string::RemoveControlBytes() {
  if (IsEmpty()) return;
  char* text = fBuffer.Buffer_char();
  char* dst = text;
  for (const char* src = text; *src; ++src) {
    const uint8_t c = uint8_t(*src);
    // Tab is dropped too. Bytes of multi-byte characters are 0x80 or above, so they are kept
    // whole.
    if (c < 0x20 && c != 0x0A && c != 0x0D) continue;
    *dst++ = *src;
  }
  *dst = 0;
}

void dng_utf8_string::TransliterateToAscii() {
  if (IsAsciiText(Text())) return;
  const uint32_t n = ByteLength();
  // Every character takes at least one byte and gives at most three.
  dng_owned_buffer scratch;
  AllocateScratch(scratch, uint64_t(n) * 3 + 1);
  char* out = scratch.Buffer_char();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(Text());
  const uint8_t* end = p + n;
  while (p < end) {
    // Malformed bytes decode to U+FFFD or another value outside the table and so come out as "?".
    const uint32_t c = DecodeUtf8CodePoint(p, uint32_t(end - p));
    if (c < 0x80) {
      *out++ = char(c);
      continue;
    }
    for (const char* t = TransliterationOf(c); *t; ++t) *out++ = *t;
  }
  *out = 0;
  AssignText(scratch.Buffer_char());
}
