// The language table: which interface locale the framework uses for a
// system language identifier. German in Switzerland (0x0807) gets the
// German interface "de_DE"; languages the interface has no text for get
// "en_US". Each row also names the language's own locale, the language
// and, for a language of one region, the region.
#pragma once

#include <cstdint>

namespace Ormund {

struct CLanguageRow {
  uint16_t id;
  const char* locale;           // the language's own locale ("de_CH")
  const char* interfaceLocale;  // the interface's ("de_DE")
  const char* language;
  const char* region;  // null for a whole language
};

// The rows in table order; the row of an identifier, or null.
const CLanguageRow* LanguageTableRows(uint32_t& count);
const CLanguageRow* FindLanguageRow(uint16_t id);

// The interface locale of an identifier (exact 16-bit match), or null.
const char* InterfaceLocaleForLanguage(uint16_t id);

}  // namespace Ormund
