// The colour engine's text value, as ICC description and copyright tags
// carry it: an optional single-byte text and any number of UTF-16 texts
// tagged with a language and a country. Made once by one of the makers
// below, then shared by reference and never changed.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_pooled.h"

namespace chrel {

class ChrelGlobals;

// Two letters, the first in the high byte ("en" = 0x656E).
constexpr uint16_t ChrelTwoLetters(char first, char second) {
  return uint16_t((uint8_t(first) << 8) | uint8_t(second));
}

struct ChrelStringItem {
  uint16_t language = 0;     // lower-case letters, 0 for none
  uint16_t altLanguage = 0;  // the synonym of the language, or itself
  uint16_t country = 0;      // upper-case letters, 0 for none
  char16_t* text = nullptr;  // owned, NUL-terminated
};

class ChrelString : public ChrelPooled {
 public:
  explicit ChrelString(ChrelGlobals* context);
  ~ChrelString() override;

  // Making (only while the string is being built).
  void SetSingleByte(const char* text);  // copied; null clears
  void AddItem(uint16_t language, uint16_t country, const char16_t* text);
  // The single-byte text derived from the default Unicode text (none
  // without items).
  void DeriveSingleByte();

  const char* SingleByte() const { return fSingleByte; }
  // The 'en'/'US' text by the lookup rules, else the first item's.
  const char16_t* DefaultUnicode() const;
  // The text for the context's options 'lang' and 'ctry'.
  const char16_t* LocalizedUnicode() const;
  // The first item with both codes; else with the language; else with the
  // language as its synonym. Null when none.
  const char16_t* Lookup(uint16_t language, uint16_t country) const;

  uint32_t ItemCount() const { return fItemCount; }
  const ChrelStringItem& Item(uint32_t index) const { return fItems[index]; }

  // Copies at most capacity - 1 characters and a NUL (nothing into a null
  // buffer). `length` gets the text length + 1 when it fits, capacity + 1
  // when not, and then 'strO' is thrown. A negative capacity sets no limit
  // (with a null buffer: measuring). 'noA ' / 'noU ' / 'noL ' for a missing
  // text.
  void CopySingleByte(char* buffer, int32_t* length, int32_t capacity) const;
  void CopyDefaultUnicode(char16_t* buffer, int32_t* length,
                          int32_t capacity) const;
  void CopyLocalizedUnicode(char16_t* buffer, int32_t* length,
                            int32_t capacity) const;

  // A total order: Unicode texts where a side has one, else its bytes; at
  // 0x80 and above a Unicode character ranks above a byte.
  [[nodiscard]] int CompareExact(const ChrelString& other) const;
  [[nodiscard]] bool Equals(const ChrelString& other) const {
    return CompareExact(other) == 0;
  }
  // Display order: the client's comparison when it gave one, else
  // transliterated texts with a-z folded to A-Z, ties broken exactly.
  [[nodiscard]] int CompareLocale(ChrelString& other);

  [[nodiscard]] bool SingleByteEquals(const ChrelString& query) const;
  // The default Unicode text reads as the query's single-byte text through
  // Mac Roman or Windows-1252, character by character.
  [[nodiscard]] bool UnicodeMatchesSingleByte(const ChrelString& query) const;
  [[nodiscard]] bool HasLocalizedTexts() const;

 private:
  char* fSingleByte = nullptr;
  uint32_t fItemCount = 0;
  uint32_t fItemCapacity = 0;
  ChrelStringItem* fItems = nullptr;
};

// True for a present, non-empty text of bytes 0x20 to 0x7E only.
[[nodiscard]] bool ChrelIsPrintableASCII(const char* text);

// The makers return a string with one reference for the caller.
ChrelString* ChrelMakeStringFromTexts(ChrelGlobals* context,
                                      const char* singleByte,
                                      const char16_t* wide);
ChrelString* ChrelMakeStringFromWide(ChrelGlobals* context,
                                     const char16_t* wide,
                                     const char* singleByte);
// Bytes through Windows-1252 for 'MSFT', else Mac Roman.
ChrelString* ChrelMakeStringFromCodePage(ChrelGlobals* context,
                                         const char* narrow, uint32_t platform);
// Windows text that is not plain ASCII goes through the system code page
// first when that is not 1252.
ChrelString* ChrelMakeStringFromPlatformText(ChrelGlobals* context,
                                             const char* narrow,
                                             uint32_t platform);
// The Macintosh part of a description tag: script 0 Mac Roman, script 1
// Japanese; anything else 'gen '.
ChrelString* ChrelMakeStringFromScriptText(ChrelGlobals* context,
                                           const char* text,
                                           uint32_t scriptCode,
                                           const char* singleByte);
// The default text of "$$$/path=text" with ^^ and ^. (the decimal
// separator) expanded; 'gen ' for another escape or a key without text.
ChrelString* ChrelMakeStringFromKey(ChrelGlobals* context, const char* key);
// The client's localisation when it gives one, else ChrelMakeStringFromKey.
ChrelString* ChrelMakeLocalizedString(ChrelGlobals* context, const char* key);

}  // namespace chrel
