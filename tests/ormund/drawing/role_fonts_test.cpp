// The interface language and the theme service's fonts by role: faces and
// least sizes by language, the font mode of the process object, the
// override keys of each size class, the process object's hook, and what the
// fonts draw.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "env_guard.h"
#include "ormund/core/CFrameworkStatics.h"
#include "ormund/core/CLanguageTable.h"
#include "ormund/core/CStringTable.h"
#include "ormund/drawing/language/CUIProcessHost.h"
#include "ormund/drawing/language/SystemConveniences.h"
#include "ormund/drawing/language/UILanguage.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/numformat.h"
#include "platform/ui/font_test_support.h"
#include "test_port.h"

namespace role_fonts_test {

using namespace Ormund;
using twtest::TestPort;

// A process object of the tests' own, registered while it lives.
class TestProcess : public CUIProcessHost {
 public:
  // The object registers itself as it is built and keeps the language pointer as given, so the
  // caller's string has to outlive it.
  TestProcess(int32_t mode, const char* language) : mode_(mode), language_(language) {
    SetUIProcessHost(this);
  }
  // Unregistering sets null rather than the previous host, so two of these can't be nested: the
  // end of the inner one would leave the outer one unregistered.
  ~TestProcess() override { SetUIProcessHost(nullptr); }

  int32_t GetUIFontMode() override { return mode_; }
  // Called for a font while it can still be changed. Each call is recorded, including those that
  // leave the font alone, so a test can check which roles were made and in what order.
  void AdjustUIFont(int32_t role, CFontSpec& font) override {
    adjusted.push_back(role);
    if (role == adjustRole) font.SetSize(adjustSize);
  }
  CString GetUILanguage() override { return CString(language_); }

  std::vector<int32_t> adjusted;
  // The start value -1 matches no role that the theme service makes, so the hook just records
  // until a test sets a role here.
  int32_t adjustRole = -1;
  int32_t adjustSize = 0;

 private:
  int32_t mode_;
  const char* language_;
};

// A translation of a key for the life of one test; the default text
// "<default>" is put back after.
class ScopedText {
 public:
  // The key is the bare path, without the "$$$" in front and the "=<default>" behind that the full
  // key strings in these tests carry.
  ScopedText(const char* key, const char* text) : key_(key) {
    GetStringTable(true)->Insert(key_, CString(text), true);
  }
  // The text put back is the literal "<default>", not whatever stood there before. The lookups
  // under test take that text as no override at all, which lets later scopes start from the base
  // font.
  ~ScopedText() { GetStringTable(true)->Insert(key_, CString("<default>"), true); }

 private:
  std::string key_;
};

// Every test starts and ends with an empty theme instance.
class RoleFontTest : public twtest::UiTest {
 protected:
  void SetUp() override {
    // The shared instance outlives a single test, and the fonts it keeps depend on the process
    // object and the override texts of the moment. Without the reload a test could be handed fonts
    // made under another test's language.
    CDrawTools::Reload();
    UiTest::SetUp();
  }
  void TearDown() override {
    // Emptied before the base fixture is taken down, the reverse of the order in which a test
    // starts using the two.
    CDrawTools::Reload();
    UiTest::TearDown();
  }
};

// A std::string compares by content with the literals in the expectations and is printed readably
// on failure.
std::string Face(const CFontSpec* font) { return font->GetFaceName().ToStdString(); }

// Expected values for the stock fonts are read from the platform at run time, so the tests don't
// depend on which face or size it supplies.
CFontSpec Stock(platform::StockObject which) {
  return CFontSpec(
      platform::HandleCast<platform::HandleKind::kFont>(platform::GetStockObject(which)), 0);
}

// ---- The interface language ----

TEST_F(RoleFontTest, WithoutAProcessObjectTheDefaultsHold) {
  ASSERT_EQ(GetUIProcessHost(), nullptr);
  EXPECT_EQ(CurrentUIFontMode(), 0);
  EXPECT_EQ(CurrentUILanguage(), DefaultUILanguage());
  EXPECT_EQ(DefaultUILanguage(), UILanguageCode());
  // With no process object there is no hook to call, so the font must come back at the size it
  // went in with, 11.
  CFontSpec font(CString("Tahoma"), 11, 0, 0);
  AdjustUIFontForRole(kFont_UI, font);
  EXPECT_EQ(font.GetSize(), 11);
}

TEST_F(RoleFontTest, TheSystemsLanguageIdentifierChoosesLocaleAndFace) {
  struct Case {
    const char* lang;
    uint16_t id;
    const char* locale;
    const char* face;
  };
  // The last row is the fallback: the system identifier 0x0437 is still reported as it is, but the
  // locale worked out from it becomes en_US. The two Chinese rows share the low byte 0x04 and
  // differ above it, and just 0x0804 gets a face of its own.
  const Case cases[] = {
      {"de_DE", 0x0407, "de_DE", "Tahoma"},
      {"zh_CN", 0x0804, "zh_CN", "NSimSun-18030"},
      {"zh_TW", 0x0404, "zh_TW", "Tahoma"},
      {"ka_GE", 0x0437, "en_US", "Tahoma"},
  };
  // LC_ALL takes precedence over the other locale variables. Those are set aside too, so that the
  // value given in the loop is the one thing that decides.
  twtest::ScopedEnv messages("LC_MESSAGES", nullptr);
  twtest::ScopedEnv lang("LANG", nullptr);
  for (const Case& c : cases) {
    twtest::ScopedEnv all("LC_ALL", c.lang);
    EXPECT_EQ(platform::UserUILanguageID(), c.id) << c.lang;
    // This has to be worked out afresh on every call: the loop changes the environment four times
    // within one process and expects the result to follow.
    const std::string locale = ComputeUILanguageCode().ToStdString();
    EXPECT_EQ(locale, c.locale) << c.lang;
    // The computed locale is handed back through the process object, which is where the face
    // lookup gets its language. The string is declared first and so is destroyed after the object
    // that points into it.
    TestProcess process(1, locale.c_str());
    EXPECT_EQ(DefaultUIFontFace().ToStdString(), c.face) << c.lang;
  }
  // The face test ignores case.
  TestProcess lower(1, "zh_cn");
  EXPECT_EQ(DefaultUIFontFace().ToStdString(), "NSimSun-18030");
}

TEST_F(RoleFontTest, MinimumSizesByLanguage) {
  struct Case {
    const char* language;
    int32_t nine;
  };
  // Upper case "ZH_TW" shows that case is ignored, and "jazz" that Japanese is recognised by its
  // first letters alone: it gets 11 just like "ja_JP".
  const Case cases[] = {{"ja_JP", 11}, {"ko_KR", 12}, {"zh_TW", 12}, {"zh_CN", 12},
                        {"ZH_TW", 12}, {"en_US", 9},  {"de_DE", 9},  {"jazz", 11}};
  for (const Case& c : cases) {
    TestProcess process(1, c.language);
    EXPECT_EQ(MinimumUIFontSize(9), c.nine) << c.language;
    // The language sets a floor, not a scale: 9 is raised to 11 or 12 for the Asian languages,
    // while 14 is above every floor and passes unchanged.
    EXPECT_EQ(MinimumUIFontSize(14), 14) << c.language;
  }
}

TEST_F(RoleFontTest, FontOverridesByKey) {
  const CString nameKey("$$$/private/Test/Font/Name=<default>");
  const CString sizeKey("$$$/private/Test/Font/Size=<default>");
  // The base is bold and the calls below mostly pass italic, so the style of a result tells
  // whether it was copied from the base or built anew.
  const CFontSpec base(CString("Tahoma"), 11, kFontBold, 0);

  // Neither: the base font itself.
  EXPECT_TRUE(ApplyFontOverrides(nameKey, sizeKey, kFontItalic, base).SharesRecordWith(base));
  {
    // A size alone: the base face at the new size.
    ScopedText size("/private/Test/Font/Size", "15");
    const CFontSpec font = ApplyFontOverrides(nameKey, sizeKey, kFontItalic, base);
    EXPECT_EQ(Face(&font), "Tahoma");
    EXPECT_EQ(font.GetSize(), 15);
    EXPECT_EQ(font.GetStyle(), kFontBold) << "a copy of the base keeps its style";
    // Copies of a font can share one record, so the new size must go to a record of the copy's
    // own. Writing through the shared one would turn the caller's 11 into 15.
    EXPECT_EQ(base.GetSize(), 11);
  }
  // Zero, a negative number and text that is no number all end at size 1. They don't fall back to
  // the base's 11, because an override text is present.
  for (const char* text : {"0", "x", "-4", ""}) {
    ScopedText size("/private/Test/Font/Size", text);
    EXPECT_EQ(ApplyFontOverrides(nameKey, sizeKey, 0, base).GetSize(), 1) << text;
  }
  {
    // A face alone keeps the base size and takes the given style.
    ScopedText name("/private/Test/Font/Name", "Verdana");
    // A name override leads to a font built from face, size and style, so the italic passed in
    // replaces the base's bold. With a size alone the style argument has no effect.
    const CFontSpec font = ApplyFontOverrides(nameKey, sizeKey, kFontItalic, base);
    EXPECT_EQ(Face(&font), "Verdana");
    EXPECT_EQ(font.GetSize(), 11);
    EXPECT_EQ(font.GetStyle(), kFontItalic);
    // Both.
    ScopedText size("/private/Test/Font/Size", "13");
    // The name override is still in force in this scope, so both keys apply at once and the size
    // comes from the key instead of from the base.
    EXPECT_EQ(ApplyFontOverrides(nameKey, sizeKey, 0, base).GetSize(), 13);
  }
}

TEST_F(RoleFontTest, RoleNumbersOutsideTheRangeGiveTheSystemFont) {
  // The comparisons below are by pointer, so FontForRole has to go through this same shared
  // instance and return the fonts it keeps, not equal copies.
  CDrawTools* tools = CDrawTools::Instance(true);
  for (int32_t index : {0, 22, -1, 1000, INT32_MIN})
    EXPECT_EQ(FontForRole(index), tools->GetSystemFont()) << index;
  EXPECT_EQ(FontForRole(kFont_UIBold), tools->GetUIBoldFont());
  EXPECT_EQ(FontForRole(kFont_UIMicroBoldItalic), tools->GetUIMicroBoldItalicFont());
  EXPECT_EQ(FontForRole(kFont_Application), tools->GetApplicationFont());
}

TEST_F(RoleFontTest, SmallConveniences) {
  EXPECT_EQ(GetAnsiCodePage(), platform::SystemCodePage());
  // The low 16 bits are kept and read as signed: 0x12345678 leaves 0x5678, and 0x0001FFFF leaves
  // 0xFFFF, which is -1.
  EXPECT_EQ(ToInt16(0x12345678), int16_t(0x5678));
  EXPECT_EQ(ToInt16(0x0001FFFF), int16_t(-1));
  uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  // The fill covers indexes 1 to 4. The bytes at 0 and 5 stand guard on either side and must keep
  // their values.
  EXPECT_EQ(FillMemoryBytes(bytes + 1, 0xAB, 4), 0);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0xAB);
  EXPECT_EQ(bytes[4], 0xAB);
  EXPECT_EQ(bytes[5], 6);
  // A null pointer is accepted when the length is zero.
  EXPECT_EQ(FillMemoryBytes(nullptr, 0, 0), 0);
  // The tick follows the platform's replaceable clock.
  struct FixedTicks : platform::TickSource {
    uint64_t Milliseconds() override { return 123456789; }
  } fixed;
  // The platform keeps the address of a local object, so the previous source must be put back
  // before this test returns. The expectation in between doesn't return early, so the restoring
  // call is reached.
  platform::TickSource* previous = platform::SetTickSource(&fixed);
  EXPECT_EQ(GetTickCountNow(), 123456789u);
  platform::SetTickSource(previous);
  SleepFor(0.0015);  // 2 ms, rounded half away from zero
  SleepFor(-1.0);    // no time: returns at once
  EXPECT_EQ(GetPercentSign(), CodePoint('%'));
  EXPECT_EQ(GetDecimalSeparator(), DecimalSeparator());
  EXPECT_EQ(GetNegativeSign(), NegativeSign());
}

// ---- Fonts by role ----

struct RoleFace {
  int32_t role;
  const char* face;
  int32_t size;
};

// Asks for the roles in the order given. Fonts are made on first request, so this order is also
// the one in which the process hook sees them.
void ExpectRoles(CDrawTools& tools, const std::vector<RoleFace>& expected, const char* what) {
  for (const RoleFace& r : expected) {
    const CFontSpec* font = tools.GetRoleFont(r.role);
    EXPECT_EQ(Face(font), r.face) << what << " role " << r.role;
    EXPECT_EQ(font->GetSize(), r.size) << what << " role " << r.role;
    // UI roles come in groups of four, and the place in the group is the style value. An offset of
    // 6 from kFont_UI is style 2 of the second group; roles before kFont_UI are expected plain.
    EXPECT_EQ(font->GetStyle(), uint32_t(r.role < kFont_UI ? 0 : (r.role - kFont_UI) % 4))
        << what << " role " << r.role;
    EXPECT_EQ(font->GetMode(), 0) << what << " role " << r.role;
  }
}

// Every UI role of a language with its face and the sizes of its classes.
std::vector<RoleFace> UIRoles(const char* face, int32_t ui, int32_t large, int32_t medium,
                              int32_t small, int32_t micro) {
  std::vector<RoleFace> out;
  // The order of the classes must follow the order of the role numbers, since the quotient by four
  // picks the entry: offsets 0 to 3 take ui, 4 to 7 take large, and so on to micro.
  const int32_t sizes[] = {ui, large, medium, small, micro};
  for (int32_t role = kFont_UI; role < kFontRoleCount; ++role)
    out.push_back({role, face, sizes[(role - kFont_UI) / 4]});
  return out;
}

TEST_F(RoleFontTest, AnApplicationInEnglishGetsTahomaInTheRoleSizes) {
  // Mode 1 makes the theme service use the locale's face and the role sizes; in modes 0 and 2 most
  // roles come from the stock GUI font instead.
  TestProcess process(1, "en_US");
  // A local instance starts without any font, so the list recorded by the hook holds just what
  // this test asks for.
  CDrawTools tools;
  ExpectRoles(tools, UIRoles("Tahoma", 11, 12, 11, 10, 9), "en_US");
  // System and Application are copies of the stock fonts.
  const CFontSpec system = Stock(platform::StockObject::kSystemFont);
  const CFontSpec gui = Stock(platform::StockObject::kDefaultGuiFont);
  EXPECT_EQ(Face(tools.GetSystemFont()), Face(&system));
  EXPECT_EQ(tools.GetSystemFont()->GetSize(), system.GetSize());
  EXPECT_EQ(Face(tools.GetApplicationFont()), Face(&gui));
  EXPECT_EQ(tools.GetApplicationFont()->GetSize(), gui.GetSize());
  EXPECT_NE(tools.GetApplicationFont()->GetFontHandle(), gui.GetFontHandle())
      << "a font of its own";
  // The hook saw every role once, in the order they were made.
  std::vector<int32_t> expected;
  // The UI roles were asked for first, in ascending order, then System and Application. The
  // repeated calls for the latter two add no entries, because a kept font doesn't pass through the
  // hook again.
  for (int32_t role = kFont_UI; role < kFontRoleCount; ++role) expected.push_back(role);
  expected.push_back(kFont_System);
  expected.push_back(kFont_Application);
  EXPECT_EQ(process.adjusted, expected);
}

TEST_F(RoleFontTest, AsianLanguagesRaiseTheSizesAndChooseTheFace) {
  struct Case {
    const char* language;
    std::vector<RoleFace> roles;
  };
  // The sizes follow from the English 11, 12, 11, 10 and 9 raised to the language's floor. With 11
  // for Japanese, small and micro go up and large stays at 12; with 12, all five classes become
  // equal.
  const Case cases[] = {
      {"zh_CN", UIRoles("NSimSun-18030", 12, 12, 12, 12, 12)},
      {"zh_TW", UIRoles("Tahoma", 12, 12, 12, 12, 12)},
      {"ko_KR", UIRoles("Tahoma", 12, 12, 12, 12, 12)},
      {"ja_JP", UIRoles("Tahoma", 11, 12, 11, 11, 11)},
  };
  for (const Case& c : cases) {
    TestProcess process(1, c.language);
    // A new instance per language is needed because fonts already made keep the face and size of
    // the language they were made under.
    CDrawTools tools;
    ExpectRoles(tools, c.roles, c.language);
  }
}

TEST_F(RoleFontTest, WithoutAnApplicationTheStockGuiFontTakesTheRolesStyle) {
  const CFontSpec gui = Stock(platform::StockObject::kDefaultGuiFont);
  for (int32_t mode : {0, 2}) {
    TestProcess process(mode, "zh_CN");
    CDrawTools tools;
    // The loop stops before the micro class, which doesn't take the stock font in these modes and
    // is checked separately below.
    for (int32_t role = kFont_UI; role < kFont_UIMicro; ++role) {
      const CFontSpec* font = tools.GetRoleFont(role);
      EXPECT_EQ(Face(font), Face(&gui)) << role;
      EXPECT_EQ(font->GetSize(), gui.GetSize()) << role;
      EXPECT_EQ(font->GetStyle(), uint32_t((role - kFont_UI) % 4)) << role;
    }
    // UIMicro keeps the locale's face and least size.
    ExpectRoles(
        tools,
        {{kFont_UIMicro, "NSimSun-18030", 12}, {kFont_UIMicroBoldItalic, "NSimSun-18030", 12}},
        "mode 0");
  }
  // No process object at all: mode 0 too.
  CDrawTools tools;
  // The process objects of the loop are gone by now and have left the host null.
  EXPECT_EQ(Face(tools.GetUILargeFont()), Face(&gui));
  EXPECT_EQ(tools.GetUILargeFont()->GetSize(), gui.GetSize());
}

TEST_F(RoleFontTest, OverrideKeysReachEveryStyleOfTheirClass) {
  TestProcess process(1, "en_US");
  {
    // The override is in place before the instance exists, and each block makes a new instance, so
    // no font kept from an earlier text can answer.
    ScopedText name("/private/Ormund/Font/Win/UI/Name", "Verdana");
    CDrawTools tools;
    for (int32_t role = kFont_UI; role <= kFont_UIBoldItalic; ++role) {
      EXPECT_EQ(Face(tools.GetRoleFont(role)), "Verdana") << role;
      EXPECT_EQ(tools.GetRoleFont(role)->GetSize(), 11) << role;
      // The face comes from the override but the style still comes from the role: one name key
      // serves four fonts that differ in style.
      EXPECT_EQ(tools.GetRoleFont(role)->GetStyle(), uint32_t(role - kFont_UI)) << role;
    }
    EXPECT_EQ(Face(tools.GetUIMediumFont()), "Tahoma") << "other classes keep theirs";
  }
  {
    ScopedText size("/private/Ormund/Font/Win/UISmall/Size", "14");
    CDrawTools tools;
    for (int32_t role = kFont_UISmall; role <= kFont_UISmallBoldItalic; ++role) {
      EXPECT_EQ(Face(tools.GetRoleFont(role)), "Tahoma") << role;
      // The class would otherwise have size 10 in English. One size key moves all four of its
      // styles to 14.
      EXPECT_EQ(tools.GetRoleFont(role)->GetSize(), 14) << role;
      EXPECT_EQ(tools.GetRoleFont(role)->GetStyle(), uint32_t(role - kFont_UISmall)) << role;
    }
  }
  {
    ScopedText size("/private/Ormund/Font/Win/UIMicro/Size", "0");
    ScopedText system("/private/Ormund/Font/Win/System/Name", "Verdana");
    CDrawTools tools;
    // An override of "0" ends at 1 and isn't lifted to the 9 this class has in English. The System
    // role has a name key too, as the next check shows.
    EXPECT_EQ(tools.GetUIMicroBoldFont()->GetSize(), 1);
    EXPECT_EQ(Face(tools.GetSystemFont()), "Verdana");
  }
}

TEST_F(RoleFontTest, TheProcessHookMayChangeAFontBeforeItIsKept) {
  TestProcess process(1, "en_US");
  process.adjustRole = kFont_UILarge;
  process.adjustSize = 20;
  CDrawTools tools;
  EXPECT_EQ(tools.GetUILargeFont()->GetSize(), 20);
  // The hook changes one role, not its class: the bold font of the same class stays at 12.
  EXPECT_EQ(tools.GetUILargeBoldFont()->GetSize(), 12);
  EXPECT_EQ(tools.GetUILargeFont(), tools.GetUILargeFont());
  // UILarge was asked for several times above but appears once, because the hook runs when a font
  // is made and the adjusted font is then kept.
  EXPECT_EQ(process.adjusted, (std::vector<int32_t>{kFont_UILarge, kFont_UILargeBold}));
}

TEST_F(RoleFontTest, EveryRoleFontInksTextAndTheAscentsFollowTheSizes) {
  TW_REQUIRE_DEJAVU();
  TestProcess process(1, "en_US");
  CDrawTools tools;
  for (int32_t role = 0; role < kFontRoleCount; ++role) {
    // A new port for each role starts blank, so ink left by an earlier role can't satisfy the
    // check.
    TestPort port(80, 40);
    // The baseline at y = 30 leaves room in the 40 rows for the ascent of "A" and the descender of
    // "g".
    port.DrawString(CString("Ag"), CPoint(4, 30), *tools.GetRoleFont(role), 0, kPlaceBaseline, 0);
    EXPECT_TRUE(port.Ink().HasArea()) << role;
    port.PrepareDC();
  }
  TestPort port(10, 10);
  auto ascent = [&](const CFontSpec* font) {
    CFontMetrics metrics;
    port.GetFontMetrics(*font, metrics);
    return metrics.fAscent;
  };
  const int32_t large = ascent(tools.GetUILargeFont());
  const int32_t ui = ascent(tools.GetUIFont());
  const int32_t small = ascent(tools.GetUISmallFont());
  const int32_t micro = ascent(tools.GetUIMicroFont());
  EXPECT_GT(large, ui);
  // Sizes 11 and 10 may round to the same whole-pixel ascent, so equality is allowed here, while
  // the neighbouring pairs must differ.
  EXPECT_GE(ui, small);
  EXPECT_GT(small, micro);
  port.PrepareDC();
}

}  // namespace role_fonts_test
