/*
 * Turns the bytes of one text tag into a string object, trying the most detailed reading first and
 * stepping down when the layout does not fit. ChrelParseTextTag picks a reader by the type
 * signature, and ParseDescription moves from the Unicode or script part to the plain bytes when
 * its helpers return null. The two description entry points build on that: one reports bad data
 * under its own error code and refuses empty texts, the other weighs two tags against each other.
 * No state is kept between calls.
 */
#include "chrel/profiles/chrel_text_tags.h"

#include <string>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/core/chrel_status.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

namespace {

constexpr uint32_t kTypeDesc = ChrelFourCC("desc");
constexpr uint32_t kTypeMluc = ChrelFourCC("mluc");
constexpr uint32_t kTypeText = ChrelFourCC("text");

// The casts come before the shifts because a first byte of 0x80 or more would otherwise be shifted
// into the sign bit of an int.
uint32_t TextBig32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
         (uint32_t(p[2]) << 8) | p[3];
}

uint16_t TextBig16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Non-resource failures of the optional readings end in the fallback.
template <class F>
ChrelString* OrNull(F&& f) {
  try {
    return f();
  } catch (const ChrelException& e) {
    // A resource error says nothing about the text, so it must reach the caller instead of
    // selecting another reading.
    if (ChrelIsResourceError(e.Code())) throw;
    return nullptr;
  }
}

// The bytes at 12 up to their NUL, which must lie at 13 .. length - 1.
ChrelString* SingleByteFallback(ChrelGlobals* context, const uint8_t* data,
                                uint32_t length, uint32_t platform) {
  // The search starts one past the first text byte, so an empty text with its NUL at 12 still
  // needs a second NUL further on. Without one inside the tag, the string built below would read
  // past the end.
  uint32_t nul = 13;
  while (nul < length && data[nul] != 0) ++nul;
  if (nul >= length) ThrowChrelException(kChrelBadProfile);
  const std::string text(reinterpret_cast<const char*>(data + 12));
  return ChrelMakeStringFromPlatformText(context, text.c_str(), platform);
}

// The Macintosh ScriptCode part of a description with no Unicode text.
ChrelString* ScriptCodeText(ChrelGlobals* context, const uint8_t* script,
                            const char* ascii) {
  const uint32_t code = TextBig16(script);
  const uint32_t count = script[2];
  if (count == 0 || count > 67) return nullptr;
  char text[68];
  // All 67 bytes of the fixed field are copied whatever the count says, and the extra element
  // guarantees a terminator. ParseDescription's length equation has already shown that these bytes
  // exist.
  for (int i = 0; i < 67; ++i) text[i] = char(script[3 + i]);
  text[67] = 0;
  if (text[0] == 0) return nullptr;
  return OrNull([&] {
    return ChrelMakeStringFromScriptText(context, text, code, ascii);
  });
}

// The Unicode part; null where the reading falls back to single bytes.
ChrelString* UnicodeText(ChrelGlobals* context, const uint8_t* units,
                         uint32_t m, const uint8_t* script, const char* ascii) {
  std::u16string text;
  text.reserve(m);
  for (uint32_t i = 0; i < m; ++i) {
    const char16_t c = char16_t(TextBig16(units + 2 * i));
    if (c == 0 && i + 1 < m) return nullptr;  // a NUL inside the text
    // Only the last unit can be zero here, so a terminator is accepted but not required.
    if (c == 0) break;
    text.push_back(c);
  }
  // A leading 0xFEFF is a byte order mark in the expected order and is dropped. 0xFFFE means
  // swapped units: after dropping it, 0x4100 becomes 0x0041.
  if (!text.empty() && text[0] == 0xFEFF) {
    text.erase(0, 1);
  } else if (!text.empty() && text[0] == 0xFFFE) {
    text.erase(0, 1);
    for (char16_t& c : text) c = char16_t((c >> 8) | (c << 8));
  }
  if (text.empty() || script[2] > 67) return nullptr;

  // A Unicode text that only widens the single bytes says nothing about
  // their code page: read the bytes by the platform instead.
  size_t i = 0;
  bool agree = true;
  bool high = false;
  for (; i < text.size() && ascii[i]; ++i) {
    const uint8_t b = uint8_t(ascii[i]);
    const char16_t u = text[i];
    // A byte above 0x7F may have been widened with or without its sign: 0xE9 agrees with both
    // 0x00E9 and 0xFFE9.
    if (u != b && u != char16_t(int16_t(int8_t(b)))) {
      agree = false;
      break;
    }
    if (u >= 0x80) high = true;
  }
  // Both texts must also end together. Pure ASCII leaves `high` unset and keeps the Unicode
  // reading, since its bytes raise no code page question.
  if (agree && i == text.size() && ascii[i] == 0 && high) return nullptr;
  return OrNull(
      [&] { return ChrelMakeStringFromWide(context, text.c_str(), ascii); });
}

ChrelString* ParseDescription(ChrelGlobals* context, const uint8_t* data,
                              uint32_t length, uint32_t platform) {
  if (length < 13) ThrowChrelException(kChrelBadProfile);
  const uint64_t n = TextBig32(data + 8);
  // Every count is tested against the length before a byte is read by it.
  bool structured = TextBig32(data) == kTypeDesc && TextBig32(data + 4) == 0 &&
                    n >= 2 && 12 + n + 8 <= length;
  if (structured) {
    const uint8_t* ascii = data + 12;
    // n includes the terminator, so the last of the n bytes must be the only NUL.
    for (uint64_t i = 0; i + 1 < n; ++i)
      if (ascii[i] == 0) structured = false;
    if (ascii[n - 1] != 0) structured = false;
  }
  uint64_t m = 0;
  if (structured) {
    m = TextBig32(data + 16 + n);
    // The fixed parts add up to 90: 12 bytes before the text, 4 after it, 4 for m and 70 from
    // `script` on. With n = 6 and m = 0 the tag must have exactly 96 bytes; trailing padding sends
    // it to the fallback.
    structured = n + 2 * m + 90 == length;
  }
  if (structured) {
    const char* ascii = reinterpret_cast<const char*>(data + 12);
    const uint8_t* script = data + 20 + n + 2 * m;
    ChrelString* result = m == 0 ? ScriptCodeText(context, script, ascii)
                                 : UnicodeText(context, data + 20 + n,
                                               uint32_t(m), script, ascii);
    if (result) return result;
  }
  return SingleByteFallback(context, data, length, platform);
}

ChrelString* ParseMLUC(ChrelGlobals* context, const uint8_t* data,
                       uint32_t length) {
  if (length < 28) ThrowChrelException(kChrelBadProfile);
  const uint64_t records = TextBig32(data + 8);
  const uint64_t recordSize = TextBig32(data + 12);
  // Two 32-bit factors plus 16 cannot wrap in 64 bits, so this test holds for huge counts too.
  if (records < 1 || recordSize < 12 || records * recordSize + 16 > length)
    ThrowChrelException(kChrelBadProfile);
  const uint64_t textStart = records * recordSize + 16;
  ChrelRef<ChrelString> string(new (context->Allocator()) ChrelString(context));
  std::u16string text;
  for (uint64_t i = 0; i < records; ++i) {
    const uint8_t* record = data + 16 + i * recordSize;
    const uint64_t bytes = TextBig32(record + 4);
    const uint64_t offset = TextBig32(record + 8);
    // Offsets count from the start of the tag and may not point into the records: with one 12-byte
    // record, text starts at 28 or later.
    if (bytes % 2 != 0 || offset < textStart || offset + bytes > length)
      ThrowChrelException(kChrelBadProfile);
    text.clear();
    for (uint64_t k = 0; k < bytes; k += 2)
      text.push_back(char16_t(TextBig16(data + offset + k)));
    string->AddItem(TextBig16(record), TextBig16(record + 2), text.c_str());
  }
  string->DeriveSingleByte();
  return string.Take();
}

ChrelString* ParseText(ChrelGlobals* context, const uint8_t* data,
                       uint32_t length, uint32_t platform) {
  if (length < 9) ThrowChrelException(kChrelBadProfile);
  // The copy supplies a terminator for a tag that has none; a NUL inside the tag ends the text
  // early.
  const std::string text(reinterpret_cast<const char*>(data + 8), length - 8);
  return ChrelMakeStringFromPlatformText(context, text.c_str(), platform);
}

// A null pointer is a form the string does not have, and does not count as empty.
bool EmptyText(const char* text) { return text && !*text; }
bool EmptyText(const char16_t* text) { return text && !*text; }

}  // namespace

ChrelString* ChrelParseTextTag(ChrelGlobals* context, const uint8_t* data,
                               uint32_t length, uint32_t platform,
                               uint32_t defaultType) {
  if (length < 4 || !data) ThrowChrelException(kChrelBadProfile);
  uint32_t type = TextBig32(data);
  // A foreign type read as 'desc' still fails ParseDescription's own signature test, so it ends in
  // the single-byte fallback.
  if (type != kTypeDesc && type != kTypeMluc && type != kTypeText)
    type = defaultType;
  switch (type) {
    case kTypeDesc:
      return ParseDescription(context, data, length, platform);
    case kTypeMluc:
      return ParseMLUC(context, data, length);
    case kTypeText:
      return ParseText(context, data, length, platform);
    default:
      ThrowChrelException(kChrelBadProfile);
  }
}

ChrelString* ChrelParseDescriptionTag(ChrelGlobals* context,
                                      const uint8_t* data, uint32_t length,
                                      uint32_t platform) {
  ChrelRef<ChrelString> string;
  try {
    string.Set(ChrelParseTextTag(context, data, length, platform, kTypeDesc));
  } catch (const ChrelException& e) {
    if (e.Code() == kChrelBadProfile) ThrowChrelException(kChrelBadDescription);
    throw;
  }
  if (EmptyText(string->SingleByte()) || EmptyText(string->DefaultUnicode()) ||
      EmptyText(string->LocalizedUnicode()))
    ThrowChrelException(kChrelBadDescription);
  return string.Take();
}

ChrelString* ChrelChooseDescription(ChrelGlobals* context, const uint8_t* desc,
                                    uint32_t descLength, const uint8_t* dscm,
                                    uint32_t dscmLength, uint32_t platform) {
  const bool pair = descLength >= 4 && dscmLength >= 4 &&
                    TextBig32(desc) == kTypeDesc &&
                    TextBig32(dscm) == kTypeMluc;
  ChrelRef<ChrelString> first(
      ChrelParseDescriptionTag(context, desc, descLength, platform));
  if (!pair) return first.Take();
  // The 'dscm' tag is optional: if it cannot be read the 'desc' string stands, whereas a bad
  // 'desc' tag has already thrown.
  ChrelRef<ChrelString> second(OrNull([&] {
    return ChrelParseDescriptionTag(context, dscm, dscmLength, platform);
  }));
  if (second && second->Equals(*first.Get())) return second.Take();
  return first.Take();
}

}  // namespace chrel
