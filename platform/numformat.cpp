#include "platform/numformat.h"

#include <langinfo.h>
#include <locale.h>
#include <clocale>
#include <cstdlib>

namespace platform {

char32_t UserDecimalSeparator() {
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return U'.';
  const unsigned char* s = reinterpret_cast<const unsigned char*>(nl_langinfo_l(RADIXCHAR, loc));
  char32_t c = U'.';
  if (s && s[0]) {
    // The separator is UTF-8 in the locales that have one outside ASCII.
    if (s[0] < 0x80) {
      c = s[0];
    } else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
      c = (char32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    } else if ((s[0] & 0xF0) == 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
      c = (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    }
  }
  freelocale(loc);
  return c;
}

std::string UserUILanguage() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = std::getenv(name);
    if (value && *value) break;
    value = nullptr;
  }
  if (!value) return std::string();
  std::string language(value);
  const size_t end = language.find_first_of(".@");
  if (end != std::string::npos) language.resize(end);
  if (language == "C" || language == "POSIX") return std::string();
  return language;
}

}  // namespace platform
