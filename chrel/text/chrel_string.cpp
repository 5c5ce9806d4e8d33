/*
 * Implements a reference-style text object that holds an optional single-byte text and a list of
 * UTF-16 items keyed by language and country, with its memory taken from the owning context.
 * Lookups pick an item by locale, and the copy and comparison methods work on what they return.
 * The factory functions at the end convert code-page, script or key text to UTF-16, and most of
 * them meet in ChrelMakeStringFromWide, which also supplies a single-byte form.
 */
#include "chrel/text/chrel_string.h"

#include <cstring>
#include <string>

#include "chrel/core/chrel_globals.h"
#include "chrel/text/chrel_code_pages.h"
#include "chrel/text/chrel_text_iterator.h"
#include "platform/codepage.h"

namespace chrel {

namespace {

template <class Char>
size_t Length(const Char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Copies the terminator too. The text must not be null, as Length reads it at once.
template <class Char>
Char* CopyText(ChrelGlobals* context, const Char* text) {
  const size_t n = Length(text);
  Char* copy = static_cast<Char*>(context->Allocate((n + 1) * sizeof(Char)));
  std::memcpy(copy, text, (n + 1) * sizeof(Char));
  return copy;
}

// A negative capacity means no limit. Otherwise a text that does not fit is cut, terminated and
// reported before the throw: "HDTV" with capacity 4 stores "HDT", sets the length to 5 and throws.
// With a null buffer and negative capacity the call just returns the size, terminator included.
template <class Char>
void CopyOut(const Char* text, uint32_t missing, Char* buffer, int32_t* length,
             int32_t capacity) {
  if (!text) ThrowChrelException(missing);
  const size_t n = Length(text);
  const bool limited = capacity >= 0;
  const bool fits = !limited || n < size_t(capacity);
  if (buffer && (!limited || capacity > 0)) {
    const size_t copied = fits ? n : size_t(capacity) - 1;
    std::memcpy(buffer, text, copied * sizeof(Char));
    buffer[copied] = 0;
  }
  // On overflow this is only capacity + 1, a sign that more room is needed, not the size required.
  if (length) *length = fits ? int32_t(n + 1) : capacity + 1;
  if (!fits) ThrowChrelException(kChrelTextOverflow);
}

// Maps the two codes of Norwegian (no, nb) and of Hebrew (he, iw) to each other. Other languages
// map to themselves, so the alternative language of an item is always filled in.
uint16_t Synonym(uint16_t language) {
  constexpr uint16_t kNo = ChrelTwoLetters('n', 'o');
  constexpr uint16_t kNb = ChrelTwoLetters('n', 'b');
  constexpr uint16_t kHe = ChrelTwoLetters('h', 'e');
  constexpr uint16_t kIw = ChrelTwoLetters('i', 'w');
  switch (language) {
    case kNo:
      return kNb;
    case kNb:
      return kNo;
    case kHe:
      return kIw;
    case kIw:
      return kHe;
    default:
      return language;
  }
}

// One side of an exact comparison: UTF-16 when present, else bytes.
struct ExactSide {
  const char16_t* wide;
  const uint8_t* narrow;
  // Stays on the terminator and keeps returning 0, so the shorter side can be read on while the
  // other one finishes. With both pointers null the side reads as an empty text.
  uint32_t Next() {
    if (wide) return *wide ? uint32_t(*wide++) : 0;
    if (narrow) return *narrow ? uint32_t(*narrow++) : 0;
    return 0;
  }
};

int CompareSides(ExactSide a, ExactSide b) {
  for (;;) {
    const uint32_t ca = a.Next();
    const uint32_t cb = b.Next();
    if (ca == 0 && cb == 0) return 0;
    const bool aWide = a.wide != nullptr;
    const bool bWide = b.wide != nullptr;
    // A non-ASCII byte means nothing without its code page, so it is not compared with a UTF-16
    // unit by value. The UTF-16 side sorts later, and two such characters count as different even
    // when their numbers agree.
    if (aWide != bWide && ca >= 0x80 && cb >= 0x80) return aWide ? 1 : -1;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
}

// The single-byte form of a UTF-16 text: transliterated, other characters
// as their bracketed codes.
char* DeriveSingleByte(ChrelGlobals* context, const char16_t* wide) {
  // Runs the iterator once to count and again to fill, because one character can expand to
  // several. Both iterators need the same arguments, or the count would not match the text.
  size_t n = 0;
  for (ChrelTextIterator it(nullptr, wide, 0, true); it.Next();) ++n;
  char* text = static_cast<char*>(context->Allocate(n + 1));
  ChrelTextIterator it(nullptr, wide, 0, true);
  for (size_t i = 0; i < n; ++i) text[i] = char(it.Next());
  text[n] = 0;
  return text;
}

std::u16string MapBytes(const char* narrow, uint32_t platform) {
  const uint16_t* table =
      platform == kChrelPlatformMicrosoft ? kChrelWindows1252 : kChrelMacRoman;
  std::u16string wide;
  // Read as unsigned bytes, since a signed char from 0x80 up would index before the table.
  // Platforms other than Microsoft use Mac Roman.
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(narrow); *p; ++p)
    wide.push_back(char16_t(table[*p]));
  return wide;
}

ChrelString* NewString(ChrelGlobals* context) {
  return new (context->Allocator()) ChrelString(context);
}

}  // namespace

ChrelString::ChrelString(ChrelGlobals* context)
    : ChrelPooled(context, nullptr) {}

ChrelString::~ChrelString() {
  fOwner->Free(fSingleByte);
  for (uint32_t i = 0; i < fItemCount; ++i) fOwner->Free(fItems[i].text);
  fOwner->Free(fItems);
}

void ChrelString::SetSingleByte(const char* text) {
  // Copied before the old text is freed, so a failed allocation leaves the string as it was and
  // the argument may be the current text itself. Null clears the text.
  char* copy = text ? CopyText(fOwner, text) : nullptr;
  fOwner->Free(fSingleByte);
  fSingleByte = copy;
}

// Both allocations come before any member changes, so a failure leaves the existing items intact.
// An item with the same language and country is not replaced: Lookup keeps finding the earlier
// one.
void ChrelString::AddItem(uint16_t language, uint16_t country,
                          const char16_t* text) {
  char16_t* copy = CopyText(fOwner, text);
  ChrelStringItem* items;
  try {
    // The array grows to the exact new count.
    items = static_cast<ChrelStringItem*>(
        fOwner->Allocate((fItemCount + 1) * sizeof(ChrelStringItem)));
  } catch (...) {
    fOwner->Free(copy);
    throw;
  }
  for (uint32_t i = 0; i < fItemCount; ++i) items[i] = fItems[i];
  items[fItemCount] = {language, Synonym(language), country, copy};
  fOwner->Free(fItems);
  // The old array is freed but its texts are not, as the new array has taken over their pointers.
  fItems = items;
  fItemCapacity = ++fItemCount;
}

void ChrelString::DeriveSingleByte() {
  const char16_t* wide = DefaultUnicode();
  if (!wide) {
    SetSingleByte(nullptr);
    return;
  }
  // The qualifier is needed because the member's own name hides the free function here.
  char* derived = chrel::DeriveSingleByte(fOwner, wide);
  fOwner->Free(fSingleByte);
  fSingleByte = derived;
}

// Tries language and country, then language alone, then the synonym, each over the whole list, so
// a better match wins wherever it stands. A request for no finds an nb item only in the last pass.
// The first item wins within a pass, and null means no match.
const char16_t* ChrelString::Lookup(uint16_t language, uint16_t country) const {
  for (uint32_t i = 0; i < fItemCount; ++i)
    if (fItems[i].language == language && fItems[i].country == country)
      return fItems[i].text;
  for (uint32_t i = 0; i < fItemCount; ++i)
    if (fItems[i].language == language) return fItems[i].text;
  for (uint32_t i = 0; i < fItemCount; ++i)
    if (fItems[i].altLanguage == language) return fItems[i].text;
  return nullptr;
}

// Prefers US English, then what Lookup accepts for English, then the first item, so the result is
// null only when there are no items.
const char16_t* ChrelString::DefaultUnicode() const {
  if (fItemCount == 0) return nullptr;
  const char16_t* text =
      Lookup(ChrelTwoLetters('e', 'n'), ChrelTwoLetters('U', 'S'));
  return text ? text : fItems[0].text;
}

// Does not fall back to the default text, so a caller must handle null when no item suits the
// context's language.
const char16_t* ChrelString::LocalizedUnicode() const {
  const ChrelOptionBlock& options = fOwner->Options();
  return Lookup(options.language, options.country);
}

void ChrelString::CopySingleByte(char* buffer, int32_t* length,
                                 int32_t capacity) const {
  CopyOut<char>(fSingleByte, kChrelNoSingleByteText, buffer, length, capacity);
}

void ChrelString::CopyDefaultUnicode(char16_t* buffer, int32_t* length,
                                     int32_t capacity) const {
  CopyOut<char16_t>(DefaultUnicode(), kChrelNoUnicodeText, buffer, length,
                    capacity);
}

void ChrelString::CopyLocalizedUnicode(char16_t* buffer, int32_t* length,
                                       int32_t capacity) const {
  CopyOut<char16_t>(LocalizedUnicode(), kChrelNoLocalizedText, buffer, length,
                    capacity);
}

int ChrelString::CompareExact(const ChrelString& other) const {
  const char16_t* a = DefaultUnicode();
  const char16_t* b = other.DefaultUnicode();
  // The bytes are offered only when there is no UTF-16 text, so a string that has both is judged
  // by its default Unicode text.
  return CompareSides(
      {a, a ? nullptr : reinterpret_cast<const uint8_t*>(fSingleByte)},
      {b, b ? nullptr : reinterpret_cast<const uint8_t*>(other.fSingleByte)});
}

// A client's comparison replaces the built-in one entirely, and its nonzero status is thrown.
// Otherwise the texts are ordered without regard to ASCII case first, and the exact comparison
// only breaks ties: "abc" sorts before "ABD", yet after "ABC".
int ChrelString::CompareLocale(ChrelString& other) {
  if (ChrelCompareStringsProc compare = fOwner->Client().compareStrings) {
    int32_t result = 0;
    if (uint32_t status = compare(this, &other, &result))
      ThrowChrelException(status);
    return result;
  }
  // Localized text first, then the default one; the single-byte text is used below only when both
  // are absent.
  auto chosen = [](const ChrelString& s) -> const char16_t* {
    const char16_t* text = s.LocalizedUnicode();
    return text ? text : s.DefaultUnicode();
  };
  const char16_t* wa = chosen(*this);
  const char16_t* wb = chosen(other);
  const char* na = wa ? nullptr : fSingleByte;
  const char* nb = wb ? nullptr : other.fSingleByte;
  ChrelTextIterator ia(na, wa, kChrelPlatformApple, false);
  ChrelTextIterator ib(nb, wb, kChrelPlatformApple, false);
  // Folds a to z only, so accented letters that differ in case are ordered by their codes.
  auto fold = [](uint16_t c) -> uint16_t {
    return (c >= 'a' && c <= 'z') ? uint16_t(c - 'a' + 'A') : c;
  };
  for (;;) {
    const uint16_t ca = fold(ia.Next());
    const uint16_t cb = fold(ib.Next());
    if (ca != cb) return ca < cb ? -1 : 1;
    // The characters are equal here, so a zero means that both texts have ended. If just one had
    // ended, its zero would have sorted first above.
    if (ca == 0) break;
  }
  return CompareSides({wa, reinterpret_cast<const uint8_t*>(na)},
                      {wb, reinterpret_cast<const uint8_t*>(nb)});
}

bool ChrelString::SingleByteEquals(const ChrelString& query) const {
  return fSingleByte && query.fSingleByte &&
         std::strcmp(fSingleByte, query.fSingleByte) == 0;
}

// Each byte may match through either table, on its own, since the code page of the query is not
// known. The character é (0xE9) matches byte 0x8E as Mac Roman and byte 0xE9 as Windows-1252. The
// test is one-way: this string's Unicode against the query's bytes.
bool ChrelString::UnicodeMatchesSingleByte(const ChrelString& query) const {
  const char16_t* wide = DefaultUnicode();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(query.fSingleByte);
  if (!wide || !bytes) return false;
  if (Length(wide) != Length(bytes)) return false;
  for (size_t i = 0; bytes[i]; ++i)
    if (wide[i] != kChrelMacRoman[bytes[i]] &&
        wide[i] != kChrelWindows1252[bytes[i]])
      return false;
  return true;
}

// A single item with language and country 0 is what the factories here store for text without a
// locale, so it does not count as localized.
bool ChrelString::HasLocalizedTexts() const {
  if (fItemCount == 0) return false;
  if (fItemCount == 1 && fItems[0].language == 0 && fItems[0].country == 0)
    return false;
  return true;
}

bool ChrelIsPrintableASCII(const char* text) {
  // Empty text is refused as well, which makes ChrelMakeStringFromWide derive a single-byte form
  // instead of storing an empty one.
  if (!text || !*text) return false;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
    if (*p < 0x20 || *p > 0x7E) return false;
  return true;
}

// Stores both forms as given, with no conversion between them, and either may be null. The text
// arguments are in the opposite order to those of ChrelMakeStringFromWide.
ChrelString* ChrelMakeStringFromTexts(ChrelGlobals* context,
                                      const char* singleByte,
                                      const char16_t* wide) {
  ChrelRef<ChrelString> string(NewString(context));
  string->SetSingleByte(singleByte);
  if (wide) string->AddItem(0, 0, wide);
  return string.Take();
}

ChrelString* ChrelMakeStringFromWide(ChrelGlobals* context,
                                     const char16_t* wide,
                                     const char* singleByte) {
  if (!wide) ThrowChrelException(kChrelBadParameter);
  ChrelRef<ChrelString> string(NewString(context));
  string->AddItem(0, 0, wide);
  // The caller's bytes are used only when they are printable ASCII, which reads the same in both
  // code pages. Otherwise the form is derived from the UTF-16 item just added.
  if (ChrelIsPrintableASCII(singleByte)) {
    string->SetSingleByte(singleByte);
  } else {
    char* derived = DeriveSingleByte(context, string->DefaultUnicode());
    string->SetSingleByte(derived);
    // SetSingleByte keeps its own copy, so the derived text is released here.
    context->Free(derived);
  }
  return string.Take();
}

ChrelString* ChrelMakeStringFromCodePage(ChrelGlobals* context,
                                         const char* narrow,
                                         uint32_t platform) {
  if (!narrow) ThrowChrelException(kChrelBadParameter);
  const std::u16string wide = MapBytes(narrow, platform);
  return ChrelMakeStringFromWide(context, wide.c_str(), nullptr);
}

ChrelString* ChrelMakeStringFromPlatformText(ChrelGlobals* context,
                                             const char* narrow,
                                             uint32_t platform) {
  if (!narrow) ThrowChrelException(kChrelBadParameter);
  const uint32_t codePage = platform::SystemCodePage();
  // The system conversion is used only for non-ASCII Microsoft text on a system whose code page is
  // not Windows Latin-1. The other cases go to the built-in tables. The test for an empty text is
  // separate because ChrelIsPrintableASCII is false for it.
  if (*narrow && !ChrelIsPrintableASCII(narrow) &&
      platform == kChrelPlatformMicrosoft &&
      codePage != platform::kCodePageWindowsLatin1) {
    std::u16string wide;
    if (platform::MultiByteToUtf16(codePage, narrow, wide)) {
      try {
        return ChrelMakeStringFromWide(context, wide.c_str(), nullptr);
      } catch (const ChrelException& e) {
        // A resource error is passed on. Other failures, like a conversion that returns false,
        // fall through to the built-in table.
        if (ChrelIsResourceError(e.Code())) throw;
      }
    }
  }
  return ChrelMakeStringFromCodePage(context, narrow, platform);
}

ChrelString* ChrelMakeStringFromScriptText(ChrelGlobals* context,
                                           const char* text,
                                           uint32_t scriptCode,
                                           const char* singleByte) {
  if (!text) ThrowChrelException(kChrelBadParameter);
  std::u16string wide;
  // Script 0 is Roman and uses the built-in table. Script 1 is Japanese and needs a system code
  // page, the Mac one if installed, else Shift-JIS. Other scripts fail.
  if (scriptCode == 0) {
    wide = MapBytes(text, kChrelPlatformApple);
  } else if (scriptCode == 1) {
    uint32_t codePage = 0;
    if (platform::IsValidCodePage(platform::kCodePageMacJapanese))
      codePage = platform::kCodePageMacJapanese;
    else if (platform::IsValidCodePage(platform::kCodePageShiftJis))
      codePage = platform::kCodePageShiftJis;
    if (codePage == 0 || !platform::MultiByteToUtf16(codePage, text, wide))
      ThrowChrelException(kChrelGeneralFailure);
  } else {
    ThrowChrelException(kChrelGeneralFailure);
  }
  return ChrelMakeStringFromWide(context, wide.c_str(), singleByte);
}

// Takes the text after the first equals sign, so later ones belong to the text. A caret escapes:
// ^^ is a caret and ^. the context's decimal separator, so "x=1^.5" gives "1,5" where that is a
// comma. Text beyond 255 characters is dropped.
ChrelString* ChrelMakeStringFromKey(ChrelGlobals* context, const char* key) {
  if (!key) ThrowChrelException(kChrelBadParameter);
  const char* text = std::strchr(key, '=');
  if (!text) ThrowChrelException(kChrelGeneralFailure);
  ++text;
  constexpr size_t kMaxCharacters = 255;
  char copy[kMaxCharacters + 1];
  size_t n = 0;
  for (const char* p = text; *p && n < kMaxCharacters; ++p) {
    if (*p != '^') {
      copy[n++] = *p;
      continue;
    }
    // A caret at the very end meets the terminator here and throws, so the loop does not step past
    // the end of the key.
    ++p;
    if (*p == '^')
      copy[n++] = '^';
    else if (*p == '.')
      copy[n++] = context->DecimalSeparator();
    else
      ThrowChrelException(kChrelGeneralFailure);
  }
  copy[n] = 0;
  return ChrelMakeStringFromCodePage(context, copy, kChrelPlatformApple);
}

// Asks the client first. A nonzero status is thrown, while success with a null result means the
// client has no text and the key's own text is used.
ChrelString* ChrelMakeLocalizedString(ChrelGlobals* context, const char* key) {
  if (ChrelLocaliseProc localise = context->Client().localise) {
    ChrelString* result = nullptr;
    if (uint32_t status = localise(&result, key, 1))
      ThrowChrelException(status);
    if (result) {
      // The client's string must be a live string of this context.
      if (!context->OwnsPooled(result))
        ThrowChrelException(kChrelGeneralFailure);
      return result;
    }
  }
  return ChrelMakeStringFromKey(context, key);
}

}  // namespace chrel
