// The application over the test desk: start-up with and without the
// colour engine, the menus and their status, key equivalents, the option
// commands, Exit, the fatal assertion's alert and the about box.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CTextItem.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/windows.h"
#include "resources/ProgramResources.h"
#include "source/app/PAboutBox.h"
#include "source/app/PApplication.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWCommands.h"
#include "source/app/TWIlluminants.h"
#include "source/tw_assert.h"
#include "source/tw_recipe.h"
#include "tests/source/recipe_test_util.h"

namespace app_test {

using Ormund::CObjID;
using Ormund::FrameworkIDs;
using platform::testing::FindMenuEntry;
using platform::testing::MenuEntry;
using Project::Commands;
using Project::PApplication;

using platform::kVkControl, platform::kVkShift;

// Records the commands that other pieces carry out, and the refreshes.
class RecordingApp : public PApplication {
 public:
  // Only records the call and never reaches the base, so a test can see that the command arrived
  // without the application's own opening code running.
  void OpenImage() override { calls.push_back("OpenImage"); }
  void OpenRecipe(Ormund::CDirectory&) override {
    calls.push_back("OpenRecipe");
  }
  // Unlike the two overrides above, this one still runs the base after recording, so the refresh
  // really happens. The text tells the two kinds of refresh apart: "Refresh+redraw" for true,
  // "Refresh" for false.
  void RefreshImageWindows(bool redraw) override {
    calls.push_back(redraw ? "Refresh+redraw" : "Refresh");
    PApplication::RefreshImageWindows(redraw);
  }
  // Entries stay in call order and are dropped only when a test clears them. A test that compares
  // the whole list must therefore clear it first or count on start-up having recorded nothing.
  std::vector<std::string> calls;
};

// GoogleTest builds a new fixture object for each test, and the harness is a member of it, so each
// test starts with an application of its own that is already running when the body begins.
class AppTest : public ::testing::Test {
 protected:
  // Runs once, before the first fixture object exists and so before the harness member starts an
  // application. Tests here that don't use this fixture have to set the resource module
  // themselves.
  static void SetUpTestSuite() {
    Ormund::SetResourceModule(&ProgramResources());
  }
  void TearDown() override { harness.Finish(); }

  // The cast is unchecked. It holds only because the harness's factory makes a RecordingApp; a
  // factory that returned another PApplication would make each use of this undefined behaviour.
  RecordingApp& App() {
    return *static_cast<RecordingApp*>(PApplication::Current());
  }
  // Dereferences without a check, so it must not be called once the editor has closed: after Exit,
  // EditorWindow() is null.
  Project::RecipeEditorWindow& Editor() { return *App().EditorWindow(); }
  // Returns a snapshot by value. After a change of state a test has to call this again, because an
  // older vector keeps the old labels and flags.
  std::vector<MenuEntry> Bar() {
    return harness.Desk().ReadMenuBar(Editor().GetHandle());
  }
  // Looks an item up by its menu title and label, as in "File/Exit". The reference points into the
  // caller's vector, so the vector must live as long as the reference is used. A path that isn't
  // found fails the test but still yields an entry, so the remaining checks can run.
  const MenuEntry& Entry(const std::vector<MenuEntry>& bar,
                         const char16_t* path) {
    const MenuEntry* entry = FindMenuEntry(bar, path);
    EXPECT_NE(entry, nullptr)
        << std::string(path, path + std::char_traits<char16_t>::length(path));
    // Static so that the reference returned for a missing path stays valid after the call.
    static const MenuEntry none;
    return entry ? *entry : none;
  }
  // A base profile from standard light A to D65 for camera "Camera X".
  void SetBaseProfile() {
    dng_camera_profile profile = twtest::MakeProfile("Studio");
    profile.SetCalibrationIlluminant1(17);
    profile.SetCalibrationIlluminant2(21);
    // The second illuminant gets the same matrix as the first: these tests look at labels and
    // temperatures, not at colours.
    profile.SetColorMatrix2(profile.ColorMatrix1());
    profile.SetUniqueCameraModelRestriction("Camera X");
    App().GetRecipe()->SetBaseProfile(twtest::MakeEntry(profile, "Camera X"),
                                      false);
  }

  Ormund::testing::AppHarness harness{[] { return new RecordingApp; }};
};

TEST_F(AppTest, AFreshStartEditsAnUntitledRecipeWithTheDefaultOptions) {
  // Instance() must hand back the application that the harness made, not create a second one.
  EXPECT_EQ(PApplication::Instance(), &App());
  EXPECT_EQ(App().MainEditorWindow(), App().EditorWindow());
  EXPECT_FALSE(App().HasImageDocuments());
  EXPECT_EQ(App().GetRecipe()->Name().ToStdString(), "Untitled Recipe");
  EXPECT_TRUE(App().GetRecipe()->IsUntitled());
  for (const Ormund::CDirectory* folder :
       {&App().LastImageFolder(), &App().LastRecipeFolder(),
        &App().LastExportFolder()})
    EXPECT_TRUE(folder->GetPath().IsEmpty());
  EXPECT_TRUE(App().EditBoth());
  EXPECT_TRUE(App().PreviewColor());
  EXPECT_TRUE(App().PreviewToneCurve());
  EXPECT_TRUE(App().UseSceneReferredPicker());
  EXPECT_TRUE(App().ShowAllColorEditsOnWheel());
  EXPECT_FALSE(App().FastRedraw());
  EXPECT_FALSE(App().ShowClipping());
  EXPECT_FALSE(App().ShowsAffectedColors());
  EXPECT_FALSE(App().ApplyFennickAdjustments());
  EXPECT_FALSE(App().ShowMap());
  // The counterpart of the failing start below: with the usual starter in place there is a colour
  // context.
  EXPECT_NE(App().ChrelContext(), nullptr);
  // A new window edits the second illuminant, and the recipe asks for it.
  EXPECT_EQ(App().IlluminantSelection(), 2);
  // The star belongs to the title only; the recipe's name checked above has none.
  EXPECT_EQ(harness.Desk().Title(Editor().GetHandle()),
            u"Untitled Recipe* - Tintwell");
  EXPECT_TRUE(platform::IsWindowVisible(Editor().GetHandle()));
}

// A plain TEST, because the starter has to be replaced before the application starts, and the
// fixture would already have started one.
TEST(AppStartTest, AColourEngineThatFailsIsReportedOnceAndTheProgramRunsOn) {
  Ormund::SetResourceModule(&ProgramResources());
  // Any non-zero result would do as the failure; the context pointer is left unset. The previous
  // starter is kept so that it can be put back.
  const auto old = PApplication::SetColorEngineStarter(
      [](chrel::ChrelGlobals**) -> uint32_t { return 1; });
  {
    // The alert comes up while the harness is still being constructed, too early for
    // AnswerNextAlert, so its answer is passed in here.
    Ormund::testing::AppHarness harness([] { return PApplication::Instance(); },
                                        nullptr, {FrameworkIDs().fAlertOk});
    const auto log = harness.AlertLog();
    // An ASSERT, since log[0] is read next and an empty log must stop the test.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Error");
    EXPECT_EQ(log[0].message, "Failed to initialize Chrel");
    EXPECT_EQ(log[0].icon, 4);
    EXPECT_EQ(log[0].buttonIDs, (std::vector<std::string>{"Ormund/Alert/Ok"}));
    EXPECT_EQ(log[0].defaultButton, "Ormund/Alert/Ok");
    EXPECT_TRUE(harness.IsOpen());
    EXPECT_EQ(PApplication::Current()->ChrelContext(), nullptr);
    EXPECT_NE(PApplication::Current()->EditorWindow(), nullptr);
    harness.Finish();
  }
  // The starter is static and outlives the application. It is restored after the inner block has
  // destroyed the harness, so that later tests start with the usual one.
  PApplication::SetColorEngineStarter(old);
}

TEST_F(AppTest, TheBarShowsFiveMenusAndItsStatusFollowsTheRulesWithoutAnImage) {
  const auto bar = Bar();
  std::vector<std::u16string> titles;
  for (const MenuEntry& menu : bar) titles.push_back(menu.label);
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"File", u"Edit", u"View",
                                                 u"Options", u"Help"}));
  // Without a base profile the export and copy items carry their general labels. Once a profile is
  // set the labels name the camera and the temperatures, and these paths would no longer be found.
  const struct {
    const char16_t* path;
    bool enabled;
  } kCases[] = {
      {u"File/Open DNG Image...", true},
      {u"File/Close DNG Image", false},
      {u"File/Close All DNG Images", false},
      {u"File/Open Recipe...", true},
      {u"File/Save Recipe", false},
      {u"File/Save Recipe As...", false},
      {u"File/Revert Recipe", false},
      {u"File/Export Profile...", false},
      {u"File/Exit", true},
      {u"Edit/Copy Color Adjustments", false},
      {u"Edit/Reset White Balance For Current Image", false},
      {u"Edit/Clear Color Adjustments", true},
      {u"Edit/Clear All Adjustments", true},
      {u"View/Zoom In", false},
      {u"View/Zoom Out", false},
      {u"View/Fit on Screen", false},
      {u"View/Fit in View", false},
      {u"View/Actual Pixels", false},
      {u"View/Edit Color Tables", true},
      {u"View/Edit Tone Curve", true},
      {u"View/Edit Color Matrices", true},
      {u"View/Edit Options", true},
      {u"View/Edit Chart", true},
      {u"Help/About Tintwell...", true},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Entry(bar, c.path).enabled, c.enabled) << std::string(
        c.path, c.path + std::char_traits<char16_t>::length(c.path));
}

// The bar has no Preferences item; one that a window offers stays disabled.
TEST_F(AppTest, APreferencesItemIsNeverEnabled) {
  // The item starts out enabled, so finding it disabled afterwards shows that DoMenu changed it.
  Ormund::CCommandItem item(Ormund::CString("Preferences..."),
                            FrameworkIDs().fPreferences, Ormund::kMenuEnabled);
  Ormund::CMenuMessage message(
      Ormund::CCommandMessage::KindOf(FrameworkIDs().fPreferences), &item,
      false);
  // True although the item ends up disabled: the application answers for this command instead of
  // leaving it to others.
  EXPECT_TRUE(App().DoMenu(&message));
  EXPECT_FALSE(item.IsEnabled());
}

TEST_F(AppTest, ABaseProfileEnablesSavingAndNamesExportAndCopy) {
  SetBaseProfile();
  auto bar = Bar();
  EXPECT_TRUE(Entry(bar, u"File/Save Recipe").enabled);
  EXPECT_TRUE(Entry(bar, u"File/Save Recipe As...").enabled);
  // Still disabled, because the recipe has never been saved; the end of the test changes that.
  EXPECT_FALSE(Entry(bar, u"File/Revert Recipe").enabled);
  EXPECT_TRUE(Entry(bar, u"File/Export Camera X profile...").enabled);
  // A new window edits the second illuminant.
  EXPECT_TRUE(
      Entry(bar, u"Edit/Copy Color Adjustments From 6500 K to 2850 K...")
          .enabled);
  // Illuminants count from 0 here, while IlluminantSelection() gives 2 for the second. Choosing
  // the first one swaps the two temperatures in the copy item's label.
  Editor().SetEditedIlluminant(0);
  bar = Bar();
  EXPECT_TRUE(
      Entry(bar, u"Edit/Copy Color Adjustments From 2850 K to 6500 K...")
          .enabled);
  // Saved once and then changed, the recipe can be reverted.
  App().GetRecipe()->SetUntitled(false, false);
  App().GetRecipe()->SetModified(true, false);
  // The temporary vector lives until the end of the full expression, so the entry's flag can still
  // be read from it.
  EXPECT_TRUE(Entry(Bar(), u"File/Revert Recipe").enabled);
}

TEST_F(AppTest, OptionItemsCarryTheirFlagsAndTheirKeys) {
  const auto bar = Bar();
  const struct {
    const char16_t* path;
    const char16_t* shortcut;
    bool checked;
  } kOptions[] = {
      {u"Options/Edit Both Color Tables Simultaneously", u"Alt+B", true},
      {u"Options/Preview Color Table Adjustments", u"Alt+P", true},
      {u"Options/Preview Tone Curve Adjustments", u"Alt+T", true},
      {u"Options/Show All Adjustments On Color Wheel", u"Alt+W", true},
      {u"Options/Show Clipping", u"Alt+O", false},
      {u"Options/Show Affected Colors", u"Alt+V", false},
      {u"Options/Apply Fennick Adjustments", u"Alt+R", false},
      {u"Options/Fast Redraw", u"Alt+F", false},
  };
  // Guards the index below: Options is the fourth of the five menus, bar[3].
  ASSERT_EQ(bar.size(), 5u);
  // The table must list the whole menu, so an option added to the program fails here until it gets
  // a row.
  EXPECT_EQ(bar[3].items.size(), std::size(kOptions));
  for (const auto& o : kOptions) {
    const MenuEntry& entry = Entry(bar, o.path);
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.shortcut, o.shortcut);
    EXPECT_EQ(entry.checked, o.checked);
  }
  for (const char16_t* path :
       {u"File/Revert Recipe", u"Edit/Reset White Balance For Current Image",
        u"Edit/Clear Color Adjustments", u"Edit/Clear All Adjustments",
        u"Help/About Tintwell..."})
    EXPECT_EQ(Entry(bar, path).shortcut, u"");
  EXPECT_EQ(Entry(bar, u"View/Fit on Screen").shortcut, u"Ctrl+0");
  // "Shft" is the text the menu really shows, so it has to be matched letter for letter.
  EXPECT_EQ(Entry(bar, u"View/Fit in View").shortcut, u"Ctrl+Shft+0");
  EXPECT_EQ(Entry(bar, u"View/Actual Pixels").shortcut, u"Ctrl+Alt+0");
}

TEST_F(AppTest, TogglingAnOptionTwiceKeepsItAndRendersEachTime) {
  // Drops whatever was recorded before the toggles, since the whole list is compared below.
  App().calls.clear();
  EXPECT_TRUE(harness.Command(Commands().previewColor));
  EXPECT_FALSE(App().PreviewColor());
  EXPECT_FALSE(
      Entry(Bar(), u"Options/Preview Color Table Adjustments").checked);
  EXPECT_TRUE(harness.Command(Commands().previewColor));
  EXPECT_TRUE(App().PreviewColor());
  EXPECT_EQ(App().calls,
            (std::vector<std::string>{"Refresh+redraw", "Refresh+redraw"}));
  // Flags that only change what is drawn leave the recipe alone.
  App().calls.clear();
  EXPECT_TRUE(harness.Command(Commands().showClipping));
  EXPECT_TRUE(harness.Command(Commands().editBoth));
  EXPECT_TRUE(App().ShowClipping());
  EXPECT_FALSE(App().EditBoth());
  EXPECT_TRUE(App().calls.empty());
}

TEST_F(AppTest, KeyEquivalentsChooseTheirCommands) {
  // The Shift chord comes first and must give OpenRecipe alone, which shows that Ctrl+Shift+O
  // isn't also taken for Ctrl+O.
  harness.Desk().Play(platform::testing::InputScript()
                          .Chord({kVkControl, kVkShift, 'O'})
                          .Chord({kVkControl, 'O'}));
  harness.Pump();
  EXPECT_EQ(App().calls, (std::vector<std::string>{"OpenRecipe", "OpenImage"}));
}

TEST_F(AppTest, ZoomKeysAreHandledWithNoImageAndOtherKeysAreNot) {
  // Hands the key straight to the application's DoKey, past the desk's input, and returns whether
  // it was handled.
  auto key = [&](uint32_t vk, uint32_t modifiers) {
    Ormund::CKeyboardMessage message(platform::kWmKeyDown, vk, 0, false);
    message.SetModifiers(Ormund::CModifierKeys(modifiers));
    return App().DoKey(&message);
  };
  EXPECT_TRUE(key(0xBB, Ormund::kModControl));  // "="
  EXPECT_TRUE(key(0x6B, Ormund::kModControl));  // keypad plus
  EXPECT_TRUE(key(0xBD, Ormund::kModControl));  // "-"
  // Shift+= types "+" on the US layout: the menu's Ctrl++.
  EXPECT_TRUE(key(0xBB, Ormund::kModControl | Ormund::kModShift));
  // Shift is accepted with "=" because that types a plus; with "-" it makes a different key.
  EXPECT_FALSE(key(0xBD, Ormund::kModControl | Ormund::kModShift));
  EXPECT_FALSE(key(0xBB, 0));
  EXPECT_FALSE(key('K', Ormund::kModControl));
}

TEST_F(AppTest, ExitWithAnUnmodifiedRecipeEndsTheRunAndClosesTheEditor) {
  // Without this, the closed state checked below could have been there from the start.
  ASSERT_TRUE(harness.IsOpen());
  EXPECT_TRUE(harness.Command(FrameworkIDs().fQuit));
  EXPECT_FALSE(harness.IsOpen());
  EXPECT_EQ(App().EditorWindow(), nullptr);
  EXPECT_TRUE(harness.Desk().Windows().empty());
}

TEST_F(AppTest, TemperaturesAndModelsComeFromTheBaseProfile) {
  // While this object lives, a failed check can be caught and its text compared, where it would
  // otherwise show the fatal alert and end the process.
  twtest::ThrowingAsserts asserts;
  // No base profile is set yet, so these are the defaults. Only the indexes 0 and 1 are valid, as
  // the failure for 2 shows.
  EXPECT_EQ(Project::GetColorTemperature(0), 2850);
  EXPECT_EQ(Project::GetColorTemperature(1), 6500);
  EXPECT_EQ(twtest::FailedAssertion(
                [] { (void)Project::ProfileCameraModel(nullptr); }),
            "invalid base profile");
  EXPECT_EQ(
      twtest::FailedAssertion([] { (void)Project::GetColorTemperature(2); }),
      "invalid index for GetColorTemperature ()");
  dng_camera_profile profile = twtest::MakeProfile("Studio");
  profile.SetCalibrationIlluminant1(24);  // ISO studio tungsten
  profile.SetCalibrationIlluminant2(0);   // no temperature: the default stays
  App().GetRecipe()->SetBaseProfile(twtest::MakeEntry(profile, "generic"),
                                    false);
  EXPECT_EQ(Project::GetColorTemperature(0), 3200);
  EXPECT_EQ(Project::GetColorTemperature(1), 6500);
  // The window edits the second illuminant, so its label comes from index 1 and the other label
  // from index 0.
  EXPECT_EQ(Project::EditedIlluminantLabel().ToStdString(), "6500 K");
  EXPECT_EQ(Project::OtherIlluminantLabel().ToStdString(), "3200 K");
  // Without a camera restriction the entry's model names the export.
  EXPECT_EQ(Project::ProfileCameraModel(nullptr), "generic");
}

// LeakSanitizer's switch, there only in sanitized builds.
extern "C" void __lsan_disable() __attribute__((weak));

// In the dying process: the application's alert prints what it shows. The
// process ends with its windows alive, which is no leak.
void FailInTheApplication() {
  // The symbol is weak: its address is null when no sanitizer is linked in, and calling it then
  // would crash.
  if (&__lsan_disable) __lsan_disable();
  Ormund::SetResourceModule(&ProgramResources());
  Ormund::testing::AppHarness harness([] { return PApplication::Instance(); });
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  // The new hook has to call the one it replaces, but SetShowHook returns that only after the
  // lambda exists. The lambda therefore holds a shared slot, which the assignment fills
  // afterwards.
  auto logged = std::make_shared<Ormund::CMessageAlert::ShowHook>();
  *logged = Ormund::CMessageAlert::SetShowHook(
      [logged](Ormund::CMessageAlert& alert) {
        // The death test's pattern matches this layout, so the two have to change together.
        std::fprintf(stderr, "[%s] icon %d\n%s\n",
                     alert.GetAlertTitle().ToStdString().c_str(),
                     alert.GetIcon(),
                     alert.GetMessageText().ToStdString().c_str());
        // Flushed before the earlier hook answers the alert, because the process ends after that.
        std::fflush(stderr);
        (*logged)(alert);
      });
  // The path has folders in it, while the alert is expected to show just "tw_app".
  Project::CheckAssertion(false, "invalid index for GetColorTemperature ()",
                          "..\\..\\source\\tw_app", 122);
}

TEST(AppAssertDeathTest, AFailedCheckShowsTheApplicationsAlertThenExitsWith1) {
  // In this style the child runs the test program afresh instead of going on from a fork, so the
  // application starts in a clean process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is a regular expression searched for in the child's stderr, hence the escaped
  // brackets and parentheses.
  EXPECT_EXIT(FailInTheApplication(), testing::ExitedWithCode(1),
              "\\[Runtime Error \\(TW_ASSERT\\)\\] icon 4\n"
              "A fatal runtime error has occurred.\n\n"
              "Description: invalid index for GetColorTemperature \\(\\)\n"
              "Source filename: tw_app\n"
              "Source line: 122\n\n"
              "Tintwell will now quit.");
}

TEST_F(AppTest, TheSplashPictureHasTheAboutBoxesSize) {
  // The box's size is fixed in constants, so a splash picture of another size needs new constants
  // too.
  const Ormund::CPicture splash("PICn", "dng_tw_splash.png");
  EXPECT_EQ(splash.GetWidth(), Project::PAboutBox::kWidth);
  EXPECT_EQ(splash.GetHeight(), Project::PAboutBox::kHeight);
  EXPECT_EQ(Project::AboutVersionLine().ToStdString(),
            std::string("Version ") + TW_VERSION_TEXT);
  const std::string legal = Project::AboutLegalText().ToStdString();
  EXPECT_NE(legal.find("Tintwell developers"), std::string::npos);
  EXPECT_EQ(legal.find('\r'), std::string::npos);
  EXPECT_EQ(legal.find('^'), std::string::npos);
}

}  // namespace app_test
