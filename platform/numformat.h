// The user's locale settings: number format, the marks used when numbers
// are shown and typed, and the interface language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The first character of the user's decimal separator, from the locale of
// the environment (LC_ALL / LC_NUMERIC / LANG); '.' when the locale is not
// available or gives none. Read on every call.
char32_t UserDecimalSeparator();

// The first character of each of the user locale's number marks, 0 where
// the locale gives an empty value or is not available: separators from
// the numeric category, signs from the monetary one (where the C library
// keeps them). Read on every call.
struct LocaleMarks {
  char32_t decimalSeparator = 0;
  char32_t thousandsSeparator = 0;
  char32_t positiveSign = 0;
  char32_t negativeSign = 0;
};
LocaleMarks UserLocaleMarks();

// The user's interface language as the environment names it (LC_ALL, then
// LC_MESSAGES, then LANG; the first that is set and not empty), without its
// code set and modifier: "de_DE" for "de_DE.UTF-8@euro". Empty for the "C"
// and "POSIX" locales and when none is set. Read on every call.
std::string UserUILanguage();

// The user's interface language as a 16-bit language identifier (0x0407
// German in Germany, 0x0C0C French in Canada), from UserUILanguage; 0 when
// no language is set or the name is unknown.
uint16_t UserUILanguageID();

// The identifier of a locale name ("de_CH" 0x0807, a bare language "de"
// the language's neutral 0x0007). A name whose region is unknown falls back
// to its language's neutral identifier; 0 when the language is unknown.
uint16_t LanguageIDForLocaleName(std::string_view name);

}  // namespace platform
