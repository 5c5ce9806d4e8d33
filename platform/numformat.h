// The user's locale settings: number format and interface language.
#pragma once

#include <string>

namespace platform {

// The first character of the user's decimal separator, from the locale of
// the environment (LC_ALL / LC_NUMERIC / LANG); '.' when the locale is not
// available or gives none. Read on every call.
char32_t UserDecimalSeparator();

// The user's interface language as the environment names it (LC_ALL, then
// LC_MESSAGES, then LANG; the first that is set and not empty), without its
// code set and modifier: "de_DE" for "de_DE.UTF-8@euro". Empty for the "C"
// and "POSIX" locales and when none is set. Read on every call.
std::string UserUILanguage();

}  // namespace platform
