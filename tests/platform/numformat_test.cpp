// The user's locale as the framework reads it: interface language names to
// language identifiers, and the number marks of the C locale.
#include "platform/numformat.h"

#include <gtest/gtest.h>

#include "env_guard.h"

namespace numformat_test {

using namespace platform;

TEST(NumFormat, LocaleNamesGiveLanguageIdentifiers) {
  struct Case {
    const char* name;
    uint16_t id;
  };
  const Case cases[] = {
      {"de_DE", 0x0407},
      {"de_CH", 0x0807},
      {"zh_CN", 0x0804},
      {"zh_TW", 0x0404},
      {"fr_CA", 0x0c0c},
      {"en_US", 0x0409},
      {"en_GB", 0x0809},
      {"nb_NO", 0x0414},
      {"he_IL", 0x040d},
      {"ka_GE", 0x0437},
      {"de", 0x0007},
      {"ja", 0x0011},
      // An unknown region falls back to the language; an unknown language
      // or a name of another form gives none.
      {"de_XX", 0x0007},
      {"xx_DE", 0},
      {"de-DE", 0},
      {"_DE", 0},
      {"", 0},
      {"DE_de", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageIDForLocaleName(c.name), c.id) << c.name;
}

TEST(NumFormat, TheUsersLanguageIdentifierFollowsTheEnvironment) {
  const twtest::ScopedEnv messages("LC_MESSAGES", nullptr);
  const twtest::ScopedEnv lang("LANG", "it_IT.UTF-8");
  {
    const twtest::ScopedEnv all("LC_ALL", nullptr);
    EXPECT_EQ(UserUILanguageID(), 0x0410);
  }
  const twtest::ScopedEnv all("LC_ALL", "pt_PT@euro");
  EXPECT_EQ(UserUILanguageID(), 0x0816);
  const twtest::ScopedEnv posix("LC_ALL", "POSIX");
  EXPECT_EQ(UserUILanguageID(), 0);
}

TEST(NumFormat, TheCLocaleGivesOnlyTheDecimalPoint) {
  const twtest::ScopedEnv all("LC_ALL", "C");
  const LocaleMarks marks = UserLocaleMarks();
  EXPECT_EQ(marks.decimalSeparator, U'.');
  EXPECT_EQ(marks.thousandsSeparator, U'\0');
  EXPECT_EQ(marks.positiveSign, U'\0');
  EXPECT_EQ(marks.negativeSign, U'\0');
  // A locale that is not there gives nothing at all.
  const twtest::ScopedEnv unknown("LC_ALL", "xx_NOWHERE.UTF-8");
  EXPECT_EQ(UserLocaleMarks().decimalSeparator, U'\0');
  EXPECT_EQ(UserDecimalSeparator(), U'.');
}

}  // namespace numformat_test
