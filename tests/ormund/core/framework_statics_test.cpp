/*
 * Checks window kind flags, trackers, mouse button events and subview search, then process-wide
 * state and the choice of the interface language. Small derived classes open up protected members
 * for the tests. The current tracker, the last click button and the translated language key
 * outlive a single test, so a test that changes one puts it back into a neutral state at its end.
 * The language tests steer the result through environment variables held by ScopedEnv objects.
 */
#include "ormund/core/CFrameworkStatics.h"
#include "ormund/core/CLanguageTable.h"
#include "ormund/core/CMouseButtonEventBase.h"
#include "ormund/core/CStringTable.h"
#include "ormund/core/CTrackerBase.h"
#include "ormund/core/CViewBase.h"
#include "ormund/core/CWindowKindFlags.h"

#include <gtest/gtest.h>

#include "env_guard.h"

namespace framework_statics_test {

using namespace Ormund;

// The constructor runs InitKindFlags, which turns a kind code and extra feature bits into the flag
// word that the kind tests read.
class TestWindow : public CWindowKindFlags {
 public:
  explicit TestWindow(int32_t kind, FlagWord features = 0) { InitKindFlags(kind, features); }
  using CWindowKindFlags::SetKindFlag8000000;
  using CWindowKindFlags::SetModalFlags;
};

// Gathers all seven answers, so that one comparison also catches a kind that says yes to a
// question it should deny.
struct KindAnswers {
  bool popup, modal, floating, tool, layered, mdiFrame, mdiDocument;
};

// The values are matched to the members by position. All are bool, so a swapped pair would still
// compile; keep the order the same as in KindAnswers.
KindAnswers Answers(const CWindowKindFlags& w) {
  return {w.IsPopup(),   w.IsModal(),    w.IsFloating(),   w.IsToolWindow(),
          w.IsLayered(), w.IsMDIFrame(), w.IsMDIDocument()};
}

// A new member of KindAnswers has to be added here too, or a difference in it goes unnoticed.
bool operator==(const KindAnswers& a, const KindAnswers& b) {
  return a.popup == b.popup && a.modal == b.modal && a.floating == b.floating && a.tool == b.tool &&
         a.layered == b.layered && a.mdiFrame == b.mdiFrame && a.mdiDocument == b.mdiDocument;
}

TEST(WindowKind, KindTestsFollowTheKindCode) {
  struct Case {
    int32_t kind;
    KindAnswers answers;
  };
  // Each kind says yes to one question at most. kWin_LayeredToolPopup is layered but neither popup
  // nor tool window, and kWin_ToolPopup answers no to everything.
  const Case cases[] = {
      {kWin_Document, {false, false, false, false, false, false, false}},
      {kWin_Alert, {false, true, false, false, false, false, false}},
      {kWin_Dialog, {false, true, false, false, false, false, false}},
      {kWin_Palette, {false, false, true, false, false, false, false}},
      {kWin_Toolbar, {false, false, true, false, false, false, false}},
      {kWin_Popup, {true, false, false, false, false, false, false}},
      {kWin_MDIFrame, {false, false, false, false, false, true, false}},
      {kWin_MDIDocument, {false, false, false, false, false, false, true}},
      {kWin_LayeredToolPopup, {false, false, false, false, true, false, false}},
      {kWin_ToolPopup, {false, false, false, false, false, false, false}},
      {kWin_TopmostToolWindow, {false, false, false, true, false, false, false}},
  };
  for (const Case& c : cases) {
    const TestWindow w(c.kind);
    EXPECT_TRUE(Answers(w) == c.answers) << "kind " << c.kind;
    EXPECT_FALSE(w.TestKindFlag8000000());
  }
}

TEST(WindowKind, ModalSetterMovesTheDisableOwnerBitAlong) {
  // The disable-owner bit alone does not make a window modal.
  TestWindow w(kWin_Document, kWindowDisableOwnerBit);
  EXPECT_FALSE(w.IsModal());
  w.SetModalFlags(true);
  EXPECT_TRUE(w.IsModal());
  EXPECT_EQ(w.GetKindFlags(), kWindowModalBit | kWindowDisableOwnerBit);
  // Takes away both bits, including the one that was given at construction, so the flag word ends
  // at 0.
  w.SetModalFlags(false);
  EXPECT_EQ(w.GetKindFlags(), 0u);
  // A dialog made modal by its kind stops being modal through the setter.
  TestWindow dialog(kWin_Dialog);
  dialog.SetModalFlags(false);
  EXPECT_FALSE(dialog.IsModal());
  dialog.SetKindFlag8000000(true);
  EXPECT_TRUE(dialog.TestKindFlag8000000());
}

class TestTracker : public CTrackerBase {
 public:
  using CTrackerBase::ApplyOptions;
  using CTrackerBase::BeginTracking;
  using CTrackerBase::EndTracking;
};

TEST(Tracker, RunningTrackerAndLeftButtonRoute) {
  EXPECT_EQ(CTrackerBase::Current(), nullptr);
  EXPECT_EQ(RouteLeftButtonDown(), LeftButtonRoute::Window);
  {
    TestTracker t;
    t.BeginTracking();
    EXPECT_EQ(CTrackerBase::Current(), &t);
    EXPECT_TRUE(t.IsTracking());
    EXPECT_FALSE(t.TakesPresses());
    // A left press has three routes: to the window when no tracker runs, to the tracker when it
    // takes presses, and to nobody when a tracker runs without that option.
    EXPECT_EQ(RouteLeftButtonDown(), LeftButtonRoute::Nobody);
    t.ApplyOptions(kTrackerOptionTakesPresses);
    EXPECT_TRUE(t.TakesPresses());
    EXPECT_EQ(RouteLeftButtonDown(), LeftButtonRoute::Tracker);
    // The options given replace the earlier ones, so 0 switches the taking of presses off again.
    t.ApplyOptions(0);
    EXPECT_FALSE(t.TakesPresses());
    t.ApplyOptions(kTrackerOptionTakesPresses);
    t.EndTracking();
    EXPECT_EQ(CTrackerBase::Current(), nullptr);
    EXPECT_FALSE(t.IsTracking());
    // Ending leaves the options alone, so TakesPresses does not tell whether the tracker is
    // running.
    EXPECT_TRUE(t.TakesPresses());
  }
  // A running tracker that goes away leaves no dangling current one, and
  // one that is not running leaves another running tracker alone.
  TestTracker outer;
  outer.BeginTracking();
  { TestTracker idle; }
  EXPECT_EQ(CTrackerBase::Current(), &outer);
  {
    TestTracker inner;
    // The inner tracker replaces the outer as the current one. When it goes away the current
    // tracker becomes null and does not fall back to outer, although outer was never ended.
    inner.BeginTracking();
  }
  EXPECT_EQ(CTrackerBase::Current(), nullptr);
}

TEST(MouseButton, ButtonTests) {
  // The order matters: the loop below ties each position to one question.
  const CObjID buttons[] = {PrimaryMouseButtonID(), ContextMouseButtonID(), TertiaryMouseButtonID(),
                            BackwardMouseButtonID(), ForwardMouseButtonID()};
  for (const CObjID& id : buttons) EXPECT_FALSE(id.IsNone());
  EXPECT_EQ(ContextMouseButtonID(), CObjID("Ormund/MouseButton/Context"));

  // Each event may say yes only to its own question. The primary button at position 0 has no
  // question here, so all four answers must be no.
  for (int i = 0; i < 5; ++i) {
    const CMouseButtonEventBase e(buttons[i]);
    EXPECT_EQ(e.IsContextButton(), i == 1) << i;
    EXPECT_EQ(e.IsTertiaryButton(), i == 2) << i;
    EXPECT_EQ(e.IsBackwardButton(), i == 3) << i;
    EXPECT_EQ(e.IsForwardButton(), i == 4) << i;
  }
}

// Records what the search was asked and returns a preset answer. The recording fields are mutable
// because FindSubviewOf is const.
class RecordingView : public CViewBase {
 public:
  mutable CObjID askedId;
  mutable bool askedDeep = false;
  CViewBase* answer = nullptr;

 protected:
  CViewBase* FindSubviewOf(CObjID id, bool deep) const override {
    askedId = id;
    askedDeep = deep;
    return answer;
  }
};

TEST(View, FindSubviewForwardsToTheViewsSearch) {
  RecordingView view, child;
  view.answer = &child;
  EXPECT_EQ(view.FindSubview(CObjID("Test/Statics/Pane"), true), &child);
  EXPECT_EQ(view.askedId, CObjID("Test/Statics/Pane"));
  EXPECT_TRUE(view.askedDeep);
  // Now the answer is null and deep is false. As askedDeep was true before, its change proves that
  // the second call reached the override as well.
  view.answer = nullptr;
  EXPECT_EQ(view.FindSubview(CObjID("Test/Statics/Other"), false), nullptr);
  EXPECT_FALSE(view.askedDeep);
}

TEST(FrameworkStatics, LastClickButtonStartsAsNone) {
  // No test of this program clicks before this one.
  EXPECT_TRUE(LastClickButton().IsNone());
  // LastClickButton hands out a reference, so assigning to the call changes the stored value
  // itself.
  LastClickButton() = ContextMouseButtonID();
  EXPECT_EQ(LastClickButton(), ContextMouseButtonID());
  // Back to none, the state that the first check relies on.
  LastClickButton() = CObjID();
}

TEST(FrameworkStatics, DrawingLockIsReadyBeforeTestsRun) {
  EXPECT_TRUE(DrawingLock().IsInitialized());
  // The inner guard enters while the outer still holds the lock. If the lock were not re-entrant,
  // the test would hang here instead of failing.
  CCriticalSectionGuard outer(DrawingLock());
  CCriticalSectionGuard inner(DrawingLock());  // re-entrant on one thread
}

TEST(FrameworkStatics, UILanguageCodeFromTheEnvironment) {
  struct Case {
    const char* lang;
    const char* code;
  };
  // The environment's locale gives a language identifier, and the language
  // table its interface locale.
  const Case cases[] = {
      {"de_DE.UTF-8", "de_DE"},
      {"ja_JP", "ja_JP"},
      {"fr_CA.UTF-8@euro", "fr_FR"},
      {"de_CH", "de_DE"},
      {"zh_CN.UTF-8", "zh_CN"},
      {"zh_HK", "zh_TW"},
      {"pt_PT", "pt_BR"},
      {"he_IL", "iw_IL"},
      {"vi_VN", "vi_VI"},
      {"ca_ES", "es_ES"},
      {"bg_BG", "en_US"},
      {"de", "de_DE"},     // a bare language: its neutral identifier
      {"fr_XX", "fr_FR"},  // an unknown region: the language's
      {"ka_GE", "en_US"},  // a language the table does not hold
      {"C", "en_US"},
      {"POSIX", "en_US"},
      {"", "en_US"},
      {"de-DE", "en_US"},
      {"DE_de", "en_US"},
  };
  // These are taken out of the way first; otherwise values from the machine running the tests
  // could hide LANG.
  twtest::ScopedEnv all("LC_ALL", nullptr);
  twtest::ScopedEnv messages("LC_MESSAGES", nullptr);
  for (const Case& c : cases) {
    twtest::ScopedEnv lang("LANG", c.lang);
    // For "fr_CA.UTF-8@euro" the character set and the modifier are dropped, and Canadian French
    // then maps to fr_FR. A hyphen for the underscore, or swapped letter case, leaves no usable
    // language and gives en_US.
    EXPECT_EQ(ComputeUILanguageCode().ToStdString(), c.code) << c.lang;
  }
  // LC_ALL comes before LANG.
  twtest::ScopedEnv lang("LANG", "de_DE");
  // LANG names German, so an Italian answer can only come from LC_ALL.
  twtest::ScopedEnv first("LC_ALL", "it_IT.UTF-8");
  EXPECT_EQ(ComputeUILanguageCode().ToStdString(), "it_IT");
}

TEST(FrameworkStatics, ATranslatedLanguageKeyWinsOverTheSystem) {
  twtest::ScopedEnv all("LC_ALL", "ja_JP");
  CStringTable* table = GetStringTable(true);
  ASSERT_NE(table, nullptr);
  table->Insert("/Ormund/Language", CString("de_DE"), true);
  EXPECT_EQ(ComputeUILanguageCode().ToStdString(), "de_DE");
  // A key translated to nothing leaves no language: the fallback.
  table->Insert("/Ormund/Language", CString(""), true);
  EXPECT_EQ(ComputeUILanguageCode().ToStdString(), "en_US");
  // This value counts as untranslated, so the environment decides again. It also leaves the shared
  // table without an override for later tests.
  table->Insert("/Ormund/Language", CString("<default>"), true);
  EXPECT_EQ(ComputeUILanguageCode().ToStdString(), "ja_JP");
}

TEST(FrameworkStatics, TheLanguageTableMapsIdentifiersExactly) {
  struct Case {
    uint16_t id;
    const char* locale;
  };
  // 0x0804, 0x0404, 0x1004 and 0x0004 share their low ten bits but give three different locales,
  // so the answer cannot be worked out from the primary language.
  const Case cases[] = {
      {0x0407, "de_DE"}, {0x0804, "zh_CN"}, {0x0404, "zh_TW"}, {0x1004, "zh_TW"},
      {0x0004, "en_US"}, {0x0429, "ar_AR"}, {0x3801, "ar_AE"}, {0x040a, "es_ES"},
      {0x8418, "en_US"}, {0x0411, "ja_JP"}, {0x0814, "no_NO"}, {0x001d, "sv_SE"},
  };
  for (const Case& c : cases) {
    const char* locale = InterfaceLocaleForLanguage(c.id);
    ASSERT_NE(locale, nullptr) << c.id;
    EXPECT_STREQ(locale, c.locale) << c.id;
  }
  // Only the whole identifier matches: no fallback to the primary language.
  for (uint16_t id : {uint16_t(0), uint16_t(0x0437), uint16_t(0x4407), uint16_t(0xFFFF)})
    EXPECT_EQ(InterfaceLocaleForLanguage(id), nullptr) << id;

  uint32_t count = 0;
  const CLanguageRow* rows = LanguageTableRows(count);
  // Adding or removing a table row means changing this number too.
  EXPECT_EQ(count, 141u);
  const CLanguageRow* swiss = FindLanguageRow(0x0807);
  ASSERT_NE(swiss, nullptr);
  // The row carries the language's own locale. The interface locale is another matter: de_CH gave
  // de_DE in the environment test above.
  EXPECT_STREQ(swiss->locale, "de_CH");
  EXPECT_STREQ(swiss->language, "German");
  EXPECT_STREQ(swiss->region, "Switzerland");
  // Every identifier appears once.
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t j = i + 1; j < count; ++j) EXPECT_NE(rows[i].id, rows[j].id) << i << " " << j;
}

TEST(FrameworkStatics, UILanguageCodeIsKeptForTheRun) {
  const CString first = UILanguageCode();
  EXPECT_FALSE(first.IsEmpty());
  // Chooses a locale other than the one already kept, so that the environment now disagrees with
  // the stored answer.
  twtest::ScopedEnv all("LC_ALL", first.ToStdString() == "nl_NL" ? "sv_SE" : "nl_NL");
  EXPECT_EQ(UILanguageCode(), first);
}

}  // namespace framework_statics_test
