/*
 * Reads the user's number marks and interface language from the locale environment. The marks come
 * from temporary locale objects, which leaves the process's global locale unchanged. The language
 * follows a separate path: the environment value is cut down to a language and territory name,
 * which a fixed table turns into a numeric identifier. Zero or an empty string stands for an
 * answer that could not be found.
 */
#include "platform/numformat.h"

#include <langinfo.h>
#include <locale.h>
#include <clocale>
#include <cstdlib>

#include "base/utf.h"

namespace platform {

namespace {

// The first character of a locale value (UTF-8 in the locales that go
// beyond ASCII); 0 for an empty or malformed value.
char32_t FirstCharacter(const char* value) {
  if (!value || !value[0]) return 0;
  // Counts at most four bytes, the longest UTF-8 sequence, and stops at the terminator so that the
  // decoder is never given bytes beyond the value.
  size_t length = 0;
  while (length < 4 && value[length]) ++length;
  const base::UtfDecoded d = base::DecodeUtf8(reinterpret_cast<const uint8_t*>(value), length);
  return d.status == base::UtfStatus::kOk ? d.codePoint : 0;
}

// Locale names the interface language may be given as, with the system's
// identifier for each; bare languages stand for their neutral identifiers.
struct LanguageName {
  const char* name;
  uint16_t id;
};

// Names carry no encoding or modifier suffix. Several names may share an identifier, as "nb" and
// "no" do, so the table does not reverse to a single name. The low ten bits of a territory row
// match its bare language: "de" is 0x0007, "de_DE" 0x0407 and "de_AT" 0x0c07.
constexpr LanguageName kLanguageNames[] = {
    {"ar", 0x0001},
    {"zh", 0x0004},
    {"da", 0x0006},
    {"de", 0x0007},
    {"el", 0x0008},
    {"en", 0x0009},
    {"es", 0x000a},
    {"fr", 0x000c},
    {"it", 0x0010},
    {"ja", 0x0011},
    {"ko", 0x0012},
    {"nl", 0x0013},
    {"no", 0x0014},
    {"nb", 0x0014},
    {"pt", 0x0016},
    {"sv", 0x001d},
    {"ar_SA", 0x0401},
    {"bg_BG", 0x0402},
    {"ca_ES", 0x0403},
    {"zh_TW", 0x0404},
    {"cs_CZ", 0x0405},
    {"da_DK", 0x0406},
    {"de_DE", 0x0407},
    {"el_GR", 0x0408},
    {"en_US", 0x0409},
    {"es_ES", 0x0c0a},
    {"fi_FI", 0x040b},
    {"fr_FR", 0x040c},
    {"he_IL", 0x040d},
    {"iw_IL", 0x040d},
    {"hu_HU", 0x040e},
    {"is_IS", 0x040f},
    {"it_IT", 0x0410},
    {"ja_JP", 0x0411},
    {"ko_KR", 0x0412},
    {"nl_NL", 0x0413},
    {"nb_NO", 0x0414},
    {"no_NO", 0x0414},
    {"pl_PL", 0x0415},
    {"pt_BR", 0x0416},
    {"rm_CH", 0x0417},
    {"ro_RO", 0x0418},
    {"ru_RU", 0x0419},
    {"hr_HR", 0x041a},
    {"sk_SK", 0x041b},
    {"sq_AL", 0x041c},
    {"sv_SE", 0x041d},
    {"th_TH", 0x041e},
    {"tr_TR", 0x041f},
    {"ur_PK", 0x0420},
    {"id_ID", 0x0421},
    {"uk_UA", 0x0422},
    {"be_BY", 0x0423},
    {"sl_SI", 0x0424},
    {"et_EE", 0x0425},
    {"lv_LV", 0x0426},
    {"lt_LT", 0x0427},
    {"fa_IR", 0x0429},
    {"vi_VN", 0x042a},
    {"eu_ES", 0x042d},
    {"hsb_DE", 0x042e},
    {"mk_MK", 0x042f},
    {"st_ZA", 0x0430},
    {"ts_ZA", 0x0431},
    {"tn_ZA", 0x0432},
    {"xh_ZA", 0x0434},
    {"zu_ZA", 0x0435},
    {"af_ZA", 0x0436},
    {"fo_FO", 0x0438},
    {"hi_IN", 0x0439},
    {"mt_MT", 0x043a},
    {"gd_GB", 0x043c},
    {"yi_US", 0x043d},
    {"ms_MY", 0x043e},
    {"gl_ES", 0x0456},
    {"ar_IQ", 0x0801},
    {"zh_CN", 0x0804},
    {"de_CH", 0x0807},
    {"en_GB", 0x0809},
    {"es_MX", 0x080a},
    {"fr_BE", 0x080c},
    {"it_CH", 0x0810},
    {"nl_BE", 0x0813},
    {"nn_NO", 0x0814},
    {"pt_PT", 0x0816},
    {"ru_MD", 0x0819},
    {"sv_FI", 0x081d},
    {"ar_EG", 0x0c01},
    {"zh_HK", 0x0c04},
    {"de_AT", 0x0c07},
    {"en_AU", 0x0c09},
    {"fr_CA", 0x0c0c},
    {"sr_RS", 0x0c1a},
    {"ar_LY", 0x1001},
    {"zh_SG", 0x1004},
    {"de_LU", 0x1007},
    {"en_CA", 0x1009},
    {"es_GT", 0x100a},
    {"fr_CH", 0x100c},
    {"ar_DZ", 0x1401},
    {"zh_MO", 0x1404},
    {"de_LI", 0x1407},
    {"en_NZ", 0x1409},
    {"es_CR", 0x140a},
    {"fr_LU", 0x140c},
    {"ar_MA", 0x1801},
    {"en_IE", 0x1809},
    {"es_PA", 0x180a},
    {"fr_MC", 0x180c},
    {"ar_TN", 0x1c01},
    {"en_ZA", 0x1c09},
    {"es_DO", 0x1c0a},
    {"ar_OM", 0x2001},
    {"en_JM", 0x2009},
    {"es_VE", 0x200a},
    {"ar_YE", 0x2401},
    {"es_CO", 0x240a},
    {"ar_SY", 0x2801},
    {"en_BZ", 0x2809},
    {"es_PE", 0x280a},
    {"ar_JO", 0x2c01},
    {"en_TT", 0x2c09},
    {"es_AR", 0x2c0a},
    {"ar_LB", 0x3001},
    {"en_ZW", 0x3009},
    {"es_EC", 0x300a},
    {"ar_KW", 0x3401},
    {"en_PH", 0x3409},
    {"es_CL", 0x340a},
    {"ar_AE", 0x3801},
    {"es_UY", 0x380a},
    {"ar_BH", 0x3c01},
    {"es_PY", 0x3c0a},
    {"ar_QA", 0x4001},
    {"es_BO", 0x400a},
    {"es_SV", 0x440a},
    {"es_HN", 0x480a},
    {"es_NI", 0x4c0a},
    {"es_PR", 0x500a},
    // Languages the interface has no row for.
    {"hy_AM", 0x042b},
    {"ka_GE", 0x0437},
    {"kk_KZ", 0x043f},
    {"sw_KE", 0x0441},
    {"ta_IN", 0x0449},
};

// A linear, case-sensitive search; 0 means no match, so no row may use 0 as its identifier.
uint16_t ExactID(std::string_view name) {
  for (const LanguageName& entry : kLanguageNames)
    if (name == entry.name) return entry.id;
  return 0;
}

}  // namespace

char32_t UserDecimalSeparator() {
  const char32_t c = UserLocaleMarks().decimalSeparator;
  // A locale that cannot be loaded, or a mark that cannot be decoded, still yields a usable
  // separator.
  return c ? c : U'.';
}

LocaleMarks UserLocaleMarks() {
  LocaleMarks marks;
  // Each category on its own: a missing monetary locale keeps the numeric
  // marks.
  if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    // The strings returned belong to loc, so their characters are taken out before freelocale.
    marks.decimalSeparator = FirstCharacter(nl_langinfo_l(RADIXCHAR, loc));
    marks.thousandsSeparator = FirstCharacter(nl_langinfo_l(THOUSEP, loc));
    freelocale(loc);
  }
  if (locale_t loc = newlocale(LC_MONETARY_MASK, "", static_cast<locale_t>(0))) {
    // Many locales leave the positive sign empty, which gives 0 here.
    marks.positiveSign = FirstCharacter(nl_langinfo_l(POSITIVE_SIGN, loc));
    marks.negativeSign = FirstCharacter(nl_langinfo_l(NEGATIVE_SIGN, loc));
    freelocale(loc);
  }
  return marks;
}

std::string UserUILanguage() {
  const char* value = nullptr;
  // The first variable that is set and not empty decides, in the precedence POSIX gives them. With
  // LC_ALL=C and LANG=de_DE the search stops at "C", and the result is empty rather than German.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = std::getenv(name);
    if (value && *value) break;
    value = nullptr;
  }
  if (!value) return std::string();
  std::string language(value);
  // Drops the encoding and modifier: "de_DE.UTF-8@euro" becomes "de_DE". This comes before the
  // comparison below so that "C.UTF-8" is recognised as "C" too.
  const size_t end = language.find_first_of(".@");
  if (end != std::string::npos) language.resize(end);
  if (language == "C" || language == "POSIX") return std::string();
  return language;
}

uint16_t UserUILanguageID() { return LanguageIDForLocaleName(UserUILanguage()); }

// Tries the whole name, then the part before the underscore. "de_BE" has no row, so it falls back
// to "de" and gives 0x0007; "fi_SE" gives 0, as there is no bare "fi" row. The name should come
// without its encoding, as UserUILanguage returns it: "en_US.UTF-8" would miss the "en_US" row and
// give the neutral 0x0009 instead of 0x0409.
uint16_t LanguageIDForLocaleName(std::string_view name) {
  if (name.empty()) return 0;
  if (const uint16_t id = ExactID(name)) return id;
  const size_t bar = name.find('_');
  // A bare language has already had its exact lookup, and a leading underscore leaves no language
  // to look up.
  if (bar == std::string_view::npos || bar == 0) return 0;
  return ExactID(name.substr(0, bar));
}

}  // namespace platform
