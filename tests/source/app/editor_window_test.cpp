// The recipe editor window built from its layout over the test desk: the
// controls it finds, what it shows of the recipe, the base profile menu,
// sampled colours, its control messages, commands and tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dng/color/dng_camera_profile.h"
#include "ormund/controls/sliders/CEditSlider.h"
#include "ormund/core/CBlock.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/panes/native/CEditString.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/panes/native/CSystemButton.h"
#include "ormund/panes/tabs/CTabbedFrame.h"
#include "ormund/panes/tabs/CTabbedPane.h"
#include "ormund/panes/text/CStaticText.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWColorListBox.h"
#include "source/app/TWCommands.h"
#include "source/app/TWTabbedFrame.h"
#include "source/tw_assert.h"
#include "source/tw_recipe.h"
#include "tests/source/recipe_test_util.h"

namespace editor_window_test {

using Ormund::CNumber;
using Ormund::CObjID;
using Ormund::CString;
using Project::ColorSample;
using Project::PApplication;
using Project::Recipe;
using Project::RecipeEditorWindow;

// Stands in for the application and logs what the window asks of it, so tests compare the contents
// and order of `calls`. Only RefreshImageWindows passes the call on to PApplication; the other
// four overrides stop at the log.
class EditorApp : public PApplication {
 public:
  void RefreshImageWindows(bool redraw) override {
    // The redraw flag goes into the entry, so a test can tell a refresh that redraws from one that
    // doesn't.
    calls.push_back(redraw ? "Refresh+redraw" : "Refresh");
    PApplication::RefreshImageWindows(redraw);
  }
  void UpdateImageWindows() override { calls.push_back("Update"); }
  // Returning false turns the quit down, so a close box message leaves the application and its
  // window standing for the checks that follow.
  bool QuitRequested() override {
    calls.push_back("Quit");
    return false;
  }
  void ChooseBaseProfile(Ormund::CCommandID command,
                         const Project::BaseProfileEntry* choice) override {
    // An entry is logged by its display name. Without one the command decides: the external
    // profile command gives "Choose external profile", another command gives "Choose none".
    calls.push_back("Choose " +
                    (choice ? choice->displayName
                     : command == Project::Commands().chooseExternalProfile
                         ? std::string("external profile")
                         : std::string("none")));
  }
  void ReapplyFrontWhiteBalance() override { calls.push_back("Neutral"); }
  // Grows over the whole test, the window's start included. Tests clear it just before the step
  // they measure, or look only at its last entry.
  std::vector<std::string> calls;
};

// Reads the layout resource as text that a test can alter before building a window from it. A
// failed load is reported with EXPECT, since ASSERT needs a function that returns void.
std::string LayoutText() {
  Ormund::CMemoryBlock block;
  EXPECT_TRUE(Ormund::CResourceFile(Ormund::ResourceModule(), false)
                  .LoadByName(block, "QELf", "tw_recipe_editor_window.qel"));
  // The length comes from the block's size, so the text needs no terminating zero.
  return std::string(static_cast<const char*>(block.GetData()),
                     block.GetSize());
}

// A type of its own lets EXPECT_THROW tell the exception thrown by the assertion hook from another
// runtime_error.
struct AssertionThrown : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Each test gets a fresh application with its editor window through `harness`. The accessors fetch
// the window and the recipe from the running application at each call. The Send functions hand
// messages straight to the window's DoValue, so no mouse or keyboard input is needed.
class EditorTest : public ::testing::Test {
 protected:
  // Runs before the first fixture object exists. The resource module has to be set by then,
  // because the `harness` member starts the application, whose window is built from a layout
  // resource.
  static void SetUpTestSuite() {
    Ormund::SetResourceModule(&ProgramResources());
  }
  void TearDown() override { harness.Finish(); }

  // The cast holds because the factory given to `harness` creates an EditorApp and nothing else.
  EditorApp& App() { return *static_cast<EditorApp*>(PApplication::Current()); }
  RecipeEditorWindow& Editor() { return *App().EditorWindow(); }
  Recipe& TheRecipe() { return *App().GetRecipe(); }
  template <typename T>
  T* Find(const char* id) {
    return Project::FindPane<T>(&Editor(), CObjID(id), true);
  }
  Ormund::CRadioPopup& Popup(const char* id) {
    auto* popup = Find<Ormund::CRadioPopup>(id);
    EXPECT_NE(popup, nullptr) << id;
    return *popup;
  }
  // Flattens a menu for comparison with a plain list. Items count from 1, and a separator takes a
  // number of its own and reads "-", so positions in the result are the item numbers less one.
  static std::vector<std::string> Items(const Ormund::CRadioPopup& popup) {
    std::vector<std::string> out;
    for (uint32_t n = 1; n <= popup.CountItems(); ++n)
      out.push_back(
          popup.IsItemSeparator(n) ? "-" : popup.GetItemText(n).ToStdString());
    return out;
  }
  // A missing control gives "<missing>", which fails the comparison with a readable message
  // instead of dereferencing null.
  std::string Text(const char* id) {
    auto* text = Find<Ormund::CStaticText>(id);
    return text ? text->GetText().ToStdString() : "<missing>";
  }
  // A value message of a control, as the control sends it.
  bool SendNumber(const char* id, double value,
                  uint32_t code = Ormund::kValueDone) {
    // The message carries the control's ID but a null sender, so the window has to recognise the
    // control by ID alone.
    Ormund::CValMsg<CNumber> message(nullptr, CObjID(id), code, CNumber(value));
    return Editor().DoValue(&message);
  }
  bool SendChoice(const char* id, uint32_t value, uint32_t previous,
                  uint32_t code = Ormund::kValueDone) {
    // The popup itself isn't moved by this. Tests that need its selection to agree with the
    // message call SetSelection first. Values are item numbers, counted from 1.
    Ormund::CValMsg<uint32_t> message(nullptr, CObjID(id), code, value,
                                      previous, previous);
    return Editor().DoValue(&message);
  }
  static ColorSample Sample(int32_t r, int32_t g, int32_t b) {
    // Only red, green and blue vary. L, a and b are fixed at 50, 10 and -10 and aren't derived
    // from the colour, so the tests can tell shown Lab values from computed ones.
    return ColorSample{0, 0, r, g, b, 50, 10, -10};
  }
  CObjID CurrentTab() { return Editor().TabFrame()->GetCurrentCaseID(); }

  // A member, so it is built anew for each test, and TearDown finishes it before the fixture is
  // destroyed.
  Ormund::testing::AppHarness harness{[] { return new EditorApp; }};
};

// Looks each control up by ID and checks its class with dynamic_cast. A control that is absent
// fails as well, since casting a null pointer gives null.
TEST_F(EditorTest, TheLayoutBuildsEveryControlTheWindowUsesAsItsClass) {
  struct Case {
    const char* id;
    // A plain function pointer is enough, because none of the lambdas below captures anything.
    bool (*is)(Ormund::CView*);
  };
  auto popup = [](Ormund::CView* v) {
    return dynamic_cast<Ormund::CRadioPopup*>(v) != nullptr;
  };
  auto slider = [](Ormund::CView* v) {
    return dynamic_cast<Ormund::CEditSlider*>(v) != nullptr;
  };
  auto text = [](Ormund::CView* v) {
    return dynamic_cast<Ormund::CStaticText*>(v) != nullptr;
  };
  auto field = [](Ormund::CView* v) {
    return dynamic_cast<Ormund::CEditString*>(v) != nullptr;
  };
  auto tab = [](Ormund::CView* v) {
    return dynamic_cast<Ormund::CTabbedPane*>(v) != nullptr;
  };
  const Case cases[] = {
      {"Project/MDIFrame/MDIPane",
       [](Ormund::CView* v) { return v != nullptr; }},
      {"Project/LooksPanel/Switch/Pane",
       [](Ormund::CView* v) {
         return dynamic_cast<Project::TWTabbedFrame*>(v) != nullptr;
       }},
      {"Project/LooksPanel/Case/ColorTables", tab},
      {"Project/LooksPanel/Case/ToneCurve", tab},
      {"Project/LooksPanel/ColorMatrices", tab},
      {"Project/LooksPanel/Case/Options", tab},
      {"Project/LooksPanel/Chart", tab},
      {"Project/LooksPanel/BaseProfile", popup},
      {"Project/LooksPanel/EditSet", popup},
      {"Project/ToneCurvePanel/BaseToneCurve", popup},
      {"Project/LooksPanel/CurveSetting", popup},
      {"Project/LooksPanel/EmbedPolicy", popup},
      {"Project/LooksPanel/AutoProfileTable", popup},
      {"Project/LooksPanel/Sliders/Feather", slider},
      {"Project/LooksPanel/Sliders/Hue", slider},
      {"Project/LooksPanel/Sliders/Saturation", slider},
      {"Project/LooksPanel/Sliders/Lightness", slider},
      {"Project/LooksPanel/RedHue1", slider},
      {"Project/LooksPanel/RedSat1", slider},
      {"Project/LooksPanel/GreenHue1", slider},
      {"Project/LooksPanel/GreenSat1", slider},
      {"Project/LooksPanel/BlueHue1", slider},
      {"Project/LooksPanel/BlueSat1", slider},
      {"Project/LooksPanel/CalibrateTemp1", slider},
      {"Project/LooksPanel/CalibrateTint1", slider},
      {"Project/LooksPanel/InfoHelp", text},
      {"Project/LooksPanel/InfoValueR", text},
      {"Project/LooksPanel/InfoValueG", text},
      {"Project/LooksPanel/InfoValueB", text},
      {"Project/LooksPanel/InfoValueL", text},
      {"Project/LooksPanel/InfoValueAA", text},
      {"Project/LooksPanel/InfoValueBB", text},
      {"Project/LooksPanel/InfoValueHue", text},
      {"Project/LooksPanel/InfoValueSat", text},
      {"Project/LooksPanel/InfoValueLit", text},
      {"Project/LooksPanel/CurveInputText",
       [](Ormund::CView* v) { return v != nullptr; }},
      {"Project/LooksPanel/CurveOutputText",
       [](Ormund::CView* v) { return v != nullptr; }},
      {"Project/ToneCurvePanel/ShowBaseToneCurve",
       [](Ormund::CView* v) {
         return dynamic_cast<Ormund::CCheckButton*>(v) != nullptr;
       }},
      {"Project/LooksPanel/InternalName", field},
      {"Project/LooksPanel/Copyright", field},
      {"Project/LooksPanel/Button/AutoCreateColorAdjustments",
       [](Ormund::CView* v) {
         return dynamic_cast<Ormund::CPushButton*>(v) != nullptr;
       }},
  };
  for (const Case& c : cases) {
    // Names the ID in a failure, as the predicate alone would only report false.
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(c.is(Editor().FindSubViewByID(CObjID(c.id), true)));
  }
  // The layout's own title is replaced by the window's.
  EXPECT_EQ(harness.Desk().Title(Editor().GetHandle()),
            u"Untitled Recipe* - Tintwell");
}

TEST_F(EditorTest, TheTabsLieInsideTheFrameClearOfItsTabBar) {
  Ormund::CTabbedFrame* frame = Editor().TabFrame();
  ASSERT_NE(frame, nullptr);
  Ormund::CRect interior;
  frame->GetInteriorRect(interior, 0);
  for (const char* id :
       {"Project/LooksPanel/Case/ColorTables",
        "Project/LooksPanel/Case/ToneCurve", "Project/LooksPanel/ColorMatrices",
        "Project/LooksPanel/Case/Options", "Project/LooksPanel/Chart"}) {
    SCOPED_TRACE(id);
    Ormund::CView* tab = Editor().FindSubViewByID(CObjID(id), true);
    ASSERT_NE(tab, nullptr);
    const Ormund::CRect r = tab->GetFrame();
    EXPECT_GE(r.top, interior.top);
    EXPECT_GE(r.left, interior.left);
    EXPECT_LE(r.right, interior.right);
    EXPECT_LE(r.bottom, interior.bottom);
  }
}

// Checks the state straight after start: nothing sampled, no colour edit, no base profile and no
// image.
TEST_F(EditorTest, ANewWindowShowsTheRecipeWithoutABaseProfile) {
  // The illuminant counts from 0 and the popup's items from 1, so illuminant 1 is item 2, "6500
  // K".
  EXPECT_EQ(Editor().GetEditedIlluminant(), 1);
  EXPECT_EQ(Items(Popup("Project/LooksPanel/EditSet")),
            (std::vector<std::string>{"2850 K", "6500 K"}));
  EXPECT_EQ(Popup("Project/LooksPanel/EditSet").GetSelection(), 2u);
  EXPECT_EQ(Items(Popup("Project/LooksPanel/AutoProfileTable")),
            (std::vector<std::string>{"Both color tables", "2850 K only",
                                      "6500 K only"}));
  EXPECT_EQ(
      Items(Popup("Project/LooksPanel/BaseProfile")),
      (std::vector<std::string>{"None", "-", "Choose external profile..."}));
  // Item 1 is "None", the entry that stands for having no base profile.
  EXPECT_EQ(Popup("Project/LooksPanel/BaseProfile").GetSelection(), 1u);
  EXPECT_EQ(
      Items(Popup("Project/ToneCurvePanel/BaseToneCurve")),
      (std::vector<std::string>{"Base Profile", "Fennick Default", "Linear"}));
  EXPECT_EQ(Items(Popup("Project/LooksPanel/CurveSetting")),
            (std::vector<std::string>{"No Adjustment", "Custom"}));
  EXPECT_EQ(Items(Popup("Project/LooksPanel/EmbedPolicy")),
            (std::vector<std::string>{"Allow Copying", "Embed If Used",
                                      "Never Embed", "No Restrictions"}));
  // Policies count from 0 and items from 1, hence the added one.
  EXPECT_EQ(Popup("Project/LooksPanel/EmbedPolicy").GetSelection(),
            static_cast<uint32_t>(TheRecipe().GetEmbedPolicy() + 1));
  // No image: the tip, and nothing to make tables from.
  EXPECT_EQ(Text("Project/LooksPanel/InfoHelp"),
            "Tip: Start by opening a DNG image from the File menu.");
  // Disabled because there is no image to make tables from; the button checked next is disabled
  // for the same reason.
  EXPECT_FALSE(Popup("Project/LooksPanel/AutoProfileTable").IsEnabledSelf());
  EXPECT_FALSE(Find<Ormund::CPushButton>(
                   "Project/LooksPanel/Button/AutoCreateColorAdjustments")
                   ->IsEnabledSelf());
  for (const char* id :
       {"Project/LooksPanel/InfoValueR", "Project/LooksPanel/InfoValueBB",
        "Project/LooksPanel/InfoValueHue", "Project/LooksPanel/InfoValueLit"})
    EXPECT_EQ(Text(id), "---") << id;
  // The colour sliders: -30..30 whatever the layout says, disabled with
  // no edit selected, the feather slider hidden.
  for (const char* id : {"Project/LooksPanel/Sliders/Hue",
                         "Project/LooksPanel/Sliders/Saturation",
                         "Project/LooksPanel/Sliders/Lightness",
                         "Project/LooksPanel/Sliders/Feather"}) {
    auto* slider = Find<Ormund::CEditSlider>(id);
    ASSERT_NE(slider, nullptr) << id;
    EXPECT_EQ(slider->GetMinimum(), CNumber(-30)) << id;
    EXPECT_EQ(slider->GetMaximum(), CNumber(30)) << id;
    EXPECT_FALSE(slider->IsEnabledSelf()) << id;
  }
  EXPECT_FALSE(Find<Ormund::CEditSlider>("Project/LooksPanel/Sliders/Feather")
                   ->IsShown());
  EXPECT_TRUE(
      Find<Ormund::CEditSlider>("Project/LooksPanel/Sliders/Hue")->IsShown());
  EXPECT_EQ(CurrentTab(), CObjID("Project/LooksPanel/Case/ColorTables"));
  EXPECT_FALSE(Editor().IsChartTabShown());
  EXPECT_EQ(Editor().GetChartTableChoice(), 0);
  // SetEditedIlluminant shows the popup's item.
  Editor().SetEditedIlluminant(0);
  EXPECT_EQ(Editor().GetEditedIlluminant(), 0);
  // The setter was given illuminant 0, and the application now reads item 1 from the popup, so the
  // two stay one apart.
  EXPECT_EQ(App().IlluminantSelection(), 1);
}

// Two profiles share "Camera Z" and are added with one for "Camera A" between them. This shows
// that the menu gathers a model's entries and puts Camera A first, although a Camera Z entry was
// added before it.
TEST_F(EditorTest, TheBaseProfileMenuGroupsTheEntriesByModel) {
  Recipe& recipe = TheRecipe();
  const auto a = twtest::MakeEntry(twtest::MakeProfile("Alpha"), "Camera Z");
  const auto b = twtest::MakeEntry(twtest::MakeProfile("Beta"), "Camera A");
  const auto c = twtest::MakeEntry(twtest::MakeProfile("Gamma"), "Camera Z");
  for (const auto* e : {&a, &b, &c})
    ASSERT_TRUE(recipe.AddBaseProfileToList(*e));
  Ormund::CRadioPopup& popup = Popup("Project/LooksPanel/BaseProfile");

  // The base profile is listed: it is selected in its group, and entries of
  // one model keep their list order.
  recipe.SetBaseProfile(c, false);
  // The recipe is changed directly, so the menu is rebuilt by hand before it is read.
  Editor().RebuildBaseProfileMenu();
  EXPECT_EQ(Items(popup),
            (std::vector<std::string>{"Beta (Camera A)", "-",
                                      "Alpha (Camera Z)", "Gamma (Camera Z)",
                                      "-", "Choose external profile..."}));
  // Separators count as items: Beta is 1, the separator 2, Alpha 3 and Gamma 4.
  EXPECT_EQ(popup.GetSelection(), 4u);

  // A base profile missing from the entries comes first.
  const auto outside =
      twtest::MakeEntry(twtest::MakeProfile("Outside"), "Camera M");
  recipe.SetBaseProfile(outside, false);
  // The unlisted profile and its separator push the others down by two, so Beta moves from item 1
  // to 3 and the external choice from 6 to 8. The choices sent below use these numbers.
  Editor().RebuildBaseProfileMenu();
  EXPECT_EQ(Items(popup), (std::vector<std::string>{
                              "Outside (Camera M)", "-", "Beta (Camera A)", "-",
                              "Alpha (Camera Z)", "Gamma (Camera Z)", "-",
                              "Choose external profile..."}));
  EXPECT_EQ(popup.GetSelection(), 1u);

  // The user's choice goes to the application with its entry.
  popup.SetSelection(3, false);
  // Item 3 is Beta behind two items that aren't list entries, so the window must map the menu item
  // back to its profile and can't use the number as an index into the list.
  EXPECT_TRUE(SendChoice("Project/LooksPanel/BaseProfile", 3, 1));
  EXPECT_EQ(App().calls.back(), "Choose Beta (Camera A)");
  popup.SetSelection(8, false);
  EXPECT_TRUE(SendChoice("Project/LooksPanel/BaseProfile", 8, 3));
  EXPECT_EQ(App().calls.back(), "Choose external profile");
  // The command goes by the item, whatever its label says.
  popup.ItemByNumber(8)->SetText(CString("Externes Profil wählen..."), false);
  EXPECT_TRUE(SendChoice("Project/LooksPanel/BaseProfile", 8, 3));
  EXPECT_EQ(App().calls.back(), "Choose external profile");
}

// Item n stands for policy n - 1. The order of restriction isn't the numeric order: policy 3, "No
// Restrictions", is the least restrictive, so it is disabled for base policies 0 to 2 and enabled
// only for base policy 3.
TEST_F(EditorTest, ABaseProfilesEmbedPolicyDisablesTheLessRestrictiveItems) {
  struct Case {
    uint32_t basePolicy;
    std::vector<bool> enabled;
  };
  const Case cases[] = {
      {0, {true, true, true, false}},
      {1, {false, true, true, false}},
      {2, {false, false, true, false}},
      {3, {true, true, true, true}},
  };
  Ormund::CRadioPopup& popup = Popup("Project/LooksPanel/EmbedPolicy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basePolicy);
    dng_camera_profile profile = twtest::MakeProfile("Policy");
    profile.SetEmbedPolicy(c.basePolicy);
    TheRecipe().SetBaseProfile(twtest::MakeEntry(profile, "Camera P"), false);
    // Keeps the recipe at policy 0, item 1. Under base policies 1 and 2 that item is disabled,
    // which is the situation the selection check in the loop is about.
    TheRecipe().SetEmbedPolicy(0);
    Editor().UpdateOptions();
    for (uint32_t n = 1; n <= 4; ++n)
      EXPECT_EQ(popup.IsItemEnabled(n), c.enabled[n - 1]) << n;
    // A disabled item stays shown.
    EXPECT_EQ(popup.GetSelection(), 1u);
  }
}

// For 200, 100, 50 the spread is 150. Hue is 60 * (100 - 50) / 150 = 20, saturation 150 / 200 = 75
// percent, and lightness 200 / 255, shown as 78. The Lab values are those carried by the sample.
TEST_F(EditorTest, SampledColoursFillTheInfoTextsOnlyWhenTheyChange) {
  Editor().ShowColorInfo(Sample(200, 100, 50));
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueR"), "200");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueB"), "50");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueAA"), "10");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueBB"), "-10");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueHue"), "20");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueSat"), "75");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueLit"), "78");
  // The same colour again writes nothing.
  auto* red = Find<Ormund::CStaticText>("Project/LooksPanel/InfoValueR");
  auto* hue = Find<Ormund::CStaticText>("Project/LooksPanel/InfoValueHue");
  // These marks are written into the controls behind the window's back. They survive the repeated
  // sample only if the window compares it with what it showed last and skips the write.
  red->SetText(CString("x"), false);
  hue->SetText(CString("y"), false);
  Editor().ShowColorInfo(Sample(200, 100, 50));
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueR"), "x");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueHue"), "y");
  // Cleared, the next sample writes all six again.
  Editor().ClearColorInfo();
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueR"), "---");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueL"), "---");
  Editor().ShowColorInfo(Sample(200, 100, 50));
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueR"), "200");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueL"), "50");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueHue"), "20");
}

TEST_F(EditorTest, AfterAClearASampleWithAOrBOfMinusOneShowsIt) {
  // A grey sample: Lab a and b of -1 are values, not "nothing shown".
  const ColorSample grey{0, 0, 128, 128, 128, 54, -1, -1};
  // A different colour comes first, so the clear has shown values to remove before the grey
  // arrives.
  Editor().ShowColorInfo(Sample(200, 100, 50));
  Editor().ClearColorInfo();
  Editor().ShowColorInfo(grey);
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueAA"), "-1");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueBB"), "-1");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueL"), "54");
  Editor().ClearColorInfo();
  // The same grey after a clear must be written again, which covers the case where the last sample
  // and the new one are equal.
  Editor().ShowColorInfo(grey);
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueAA"), "-1");
  EXPECT_EQ(Text("Project/LooksPanel/InfoValueBB"), "-1");
}

// Walks through the outcomes of a sample: a new edit, the selection of an edit close by, or a
// refusal with a beep.
TEST_F(EditorTest, ASampleAddsAColourEditOrSelectsTheOneNearIt) {
  Recipe& recipe = TheRecipe();
  // Hue 2 (saturation 100), then hue 358: no wrap in the tolerance.
  Editor().GoToTab(Project::Commands().goToChart);
  Editor().AddColorEditFromSample(Sample(255, 9, 0));
  ASSERT_EQ(recipe.ColorEditCount(), 1);
  // 60 * 9 / 255 is about 2.1, which is stored as 2.
  EXPECT_EQ(recipe.ColorEditAt(0)->SrcHue, 2);
  EXPECT_EQ(CurrentTab(), CObjID("Project/LooksPanel/Case/ColorTables"));
  EXPECT_TRUE(recipe.IsModified());
  EXPECT_TRUE(Find<Ormund::CEditSlider>("Project/LooksPanel/Sliders/Hue")
                  ->IsEnabledSelf());
  Editor().AddColorEditFromSample(Sample(255, 0, 9));
  // Hues 2 and 358 are 4 degrees apart round the circle but 356 by plain subtraction. The second
  // edit is added because the nearness test uses the plain difference.
  ASSERT_EQ(recipe.ColorEditCount(), 2);
  EXPECT_EQ(recipe.ColorEditAt(1)->SrcHue, 358);
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 1);
  // Near the first: selected, nothing added.
  Editor().AddColorEditFromSample(Sample(255, 20, 0));
  EXPECT_EQ(recipe.ColorEditCount(), 2);
  // The sample's hue is 60 * 20 / 255, about 4.7, which is close enough to the 2 of the first
  // edit. The selection moves from index 1 to 0.
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 0);
  // Greys and near-blacks: the beep alone.
  const uint64_t beeps = harness.Desk().Beeps();
  // 120, 118, 119 has a saturation under 2 percent. 5, 0, 0 is fully saturated, but its brightest
  // channel is only 5 of 255. The two samples are thus refused for different reasons.
  Editor().AddColorEditFromSample(Sample(120, 118, 119));
  Editor().AddColorEditFromSample(Sample(5, 0, 0));
  EXPECT_EQ(harness.Desk().Beeps(), beeps + 2);
  EXPECT_EQ(recipe.ColorEditCount(), 2);
  EXPECT_TRUE(harness.AlertLog().empty());
}

TEST_F(EditorTest, AFullRecipeAnswersASampleWithTheBeepAndTheAlert) {
  Recipe& recipe = TheRecipe();
  // Fills the recipe until it refuses more. With the limit at 250 the hues run from 0 to 249 at
  // saturation 20, so no two edits are alike.
  for (int32_t i = 0; recipe.CanAddColorEdit(); ++i)
    recipe.AddColorEdit(i % 360, 20 + (i / 360) * 20, 0, 0, 0, true);
  const int32_t count = recipe.ColorEditCount();
  ASSERT_EQ(count, 250);
  const uint64_t beeps = harness.Desk().Beeps();
  // The answer is queued first, because the alert comes up inside the call that adds the sample.
  harness.AnswerNextAlert(Ormund::FrameworkIDs().fAlertOk);
  // The hue is about 126, which an edit already has, but the saturation is 95 against that edit's
  // 20. The sample is therefore not near an existing edit, and the window tries to add one and
  // meets the limit.
  Editor().AddColorEditFromSample(Sample(10, 200, 30));
  EXPECT_EQ(harness.Desk().Beeps(), beeps + 1);
  const auto log = harness.AlertLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message,
            "Sorry, the maximum number of color control points is 250.");
  EXPECT_EQ(recipe.ColorEditCount(), count);
}

TEST_F(EditorTest, SlidersAndTunersChangeTheRecipeAndRefreshTheImages) {
  Recipe& recipe = TheRecipe();
  Editor().AddColorEditFromSample(Sample(0, 200, 40));
  // Adding the edit has marked the recipe and may have logged calls. Resetting both leaves only
  // the effects of the messages sent below.
  recipe.SetModified(false, false);
  App().calls.clear();
  // Every change code counts for the sliders; halves round away from 0.
  EXPECT_TRUE(SendNumber("Project/LooksPanel/Sliders/Hue", -12.5,
                         Ormund::kValueEditBegan));
  EXPECT_TRUE(SendNumber("Project/LooksPanel/Sliders/Lightness", 7.4));
  // -12.5 becomes -13 and 7.4 becomes 7.
  EXPECT_EQ(recipe.ColorEditAt(0)->HueAdjust, -13);
  EXPECT_EQ(recipe.ColorEditAt(0)->ValAdjust, 7);
  EXPECT_TRUE(recipe.IsModified());
  // One refresh for each message, so the images follow the slider while it is being moved.
  EXPECT_EQ(App().calls,
            (std::vector<std::string>{"Refresh+redraw", "Refresh+redraw"}));
  // Tuners: the recipe clamps; temperature and tint also rebalance.
  App().calls.clear();
  EXPECT_TRUE(SendNumber("Project/LooksPanel/GreenSat1", 140.0));
  // 140 is stored as 100, the upper end of the tuner's range.
  EXPECT_EQ(recipe.GetMatrixTuner(3), 100);
  EXPECT_EQ(App().calls, (std::vector<std::string>{"Refresh+redraw"}));
  App().calls.clear();
  EXPECT_TRUE(SendNumber("Project/LooksPanel/CalibrateTint1", -20.5));
  EXPECT_EQ(recipe.GetMatrixTuner(7), -21);
  // The order counts: the images refresh first, then the white balance is applied again. GreenSat1
  // above caused only the refresh.
  EXPECT_EQ(App().calls,
            (std::vector<std::string>{"Refresh+redraw", "Neutral"}));
  // A message of another type changes nothing and is handled.
  Ormund::CValueMessage plain(nullptr, CObjID("Project/LooksPanel/RedHue1"),
                              Ormund::kValueDone);
  // The ID is a tuner's, but the message holds no number. The window still reports it as handled
  // and leaves tuner 0 at 0.
  EXPECT_TRUE(Editor().DoValue(&plain));
  EXPECT_EQ(recipe.GetMatrixTuner(0), 0);
  // Another sender is not the window's.
  EXPECT_FALSE(SendNumber("Project/LooksPanel/Nothing", 1.0));
}

// Sends each field's message under three codes. Code 1 leaves the recipe as it was, while 4 and 5
// copy the field's text into it.
TEST_F(EditorTest, TheTextFieldsFollowEachChangeAndTheirCommit) {
  Recipe& recipe = TheRecipe();
  auto* name = Find<Ormund::CEditString>("Project/LooksPanel/InternalName");
  auto* copyright = Find<Ormund::CEditString>("Project/LooksPanel/Copyright");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(copyright, nullptr);
  struct Case {
    uint32_t code;
    bool taken;
  };
  const Case cases[] = {{1, false}, {4, true}, {5, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The text differs in each round, so a match can't be left over from the round before.
    const std::string text = "Typed " + std::to_string(++n);
    name->SetText(CString::FromUTF8(text), false);
    copyright->SetText(CString::FromUTF8(text), false);
    Ormund::CValueMessage nameMessage(
        nullptr, CObjID("Project/LooksPanel/InternalName"), c.code);
    Ormund::CValueMessage copyrightMessage(
        nullptr, CObjID("Project/LooksPanel/Copyright"), c.code);
    EXPECT_TRUE(Editor().DoValue(&nameMessage));
    EXPECT_TRUE(Editor().DoValue(&copyrightMessage));
    // Comparing the match with `taken` checks both directions: the text must arrive under codes 4
    // and 5 and must not arrive under code 1.
    EXPECT_EQ(std::string(recipe.GetInternalName()) == text, c.taken);
    EXPECT_EQ(std::string(recipe.GetCopyright()) == text, c.taken);
  }
}

// Follows the curve through a switch to "No Adjustment", item 1, and back to "Custom", item 2. The
// window keeps the custom curve while the recipe holds the linear one.
TEST_F(EditorTest, TheCurveSettingKeepsTheCustomCurveAndMarksTheRecipe) {
  Recipe& recipe = TheRecipe();
  fk_tone_curve custom;
  custom.SetStandard();
  // If the two curves were equal, the swaps below would pass without proving anything.
  ASSERT_FALSE(custom == Recipe::LinearToneCurve());
  recipe.SetToneCurve(custom);
  // The curve pane shows the recipe's curve, as after opening a recipe.
  Editor().UpdateAllControls();
  const char* id = "Project/LooksPanel/CurveSetting";
  // "No Adjustment" after "Custom" keeps the custom curve.
  recipe.SetModified(false, false);
  EXPECT_TRUE(SendChoice(id, 1, 2));
  EXPECT_TRUE(recipe.ToneCurve() == Recipe::LinearToneCurve());
  EXPECT_TRUE(Editor().CustomCurve() == custom);
  EXPECT_TRUE(recipe.IsModified());
  // Choosing it again leaves the kept curve alone.
  recipe.SetModified(false, false);
  // At this point the recipe holds the linear curve. Saving the recipe's curve on each choice of
  // item 1 would overwrite the kept custom curve with it.
  EXPECT_TRUE(SendChoice(id, 1, 1));
  EXPECT_TRUE(Editor().CustomCurve() == custom);
  EXPECT_TRUE(recipe.IsModified());
  // "Custom" brings it back.
  EXPECT_TRUE(SendChoice(id, 2, 1));
  EXPECT_TRUE(recipe.ToneCurve() == custom);
  // An uncommitted choice does nothing.
  recipe.SetModified(false, false);
  // The message is taken as handled, but only the final code, kValueDone, applies the choice.
  EXPECT_TRUE(SendChoice(id, 1, 2, Ormund::kValueTracked));
  EXPECT_FALSE(recipe.IsModified());
}

TEST_F(EditorTest, PopupsSetTheBaseCurveEmbedPolicyAndEditedIlluminant) {
  Recipe& recipe = TheRecipe();
  App().calls.clear();
  EXPECT_TRUE(SendChoice("Project/ToneCurvePanel/BaseToneCurve", 3, 1));
  // Item 3 of the base curve menu is "Linear".
  EXPECT_EQ(recipe.GetBaseToneCurve(), Recipe::kBaseCurveLinear);
  EXPECT_EQ(App().calls, (std::vector<std::string>{"Refresh+redraw"}));
  // The popup lists the policies in order from its first item.
  EXPECT_TRUE(SendChoice("Project/LooksPanel/EmbedPolicy", 3, 4));
  // Item 3 is policy 2, one less than the item number; the previous value 4 plays no part in the
  // result.
  EXPECT_EQ(recipe.GetEmbedPolicy(),
            dng_camera_profile::kEmbedPolicyEmbedNever);
  // The edited illuminant's edits fill the list.
  recipe.AddColorEdit(100, 50, 0, 0, 0, false);
  Popup("Project/LooksPanel/EditSet").SetSelection(1, false);
  EXPECT_TRUE(SendChoice("Project/LooksPanel/EditSet", 1, 2));
  EXPECT_EQ(Editor().GetEditedIlluminant(), 0);
  // The count covers only the edited illuminant. It falls to 0 because the edit at hue 100 belongs
  // to the other one.
  EXPECT_EQ(recipe.ColorEditCount(), 0);
}

// The window passes the close box on to the application as a request to quit and doesn't close
// itself. The application of these tests declines, so the window must still be there.
TEST_F(EditorTest, TheCloseBoxAsksToQuitAndLeavesTheWindow) {
  App().calls.clear();
  Ormund::CCommandMessage close(Ormund::FrameworkIDs().fCloseBox);
  EXPECT_TRUE(Editor().DoCommand(&close));
  EXPECT_EQ(App().calls, (std::vector<std::string>{"Quit"}));
  EXPECT_TRUE(harness.IsOpen());
  EXPECT_NE(App().EditorWindow(), nullptr);
  Ormund::CCommandMessage create(
      CObjID("Project/LooksPanel/Button/AutoCreateColorAdjustments"));
  // Without an image the button is disabled, yet its command sent directly is still taken as
  // handled.
  EXPECT_TRUE(Editor().DoCommand(&create));
}

// Reaches the tabs in three ways: by command, by GoToTab and by key. A real change of tab has to
// update the image windows exactly once.
TEST_F(EditorTest, GoToCommandsShowTheirTabsRedrawingImagesOnlyOnAChange) {
  const Project::AppCommands& c = Project::Commands();
  struct Case {
    Ormund::CCommandID command;
    const char* tab;
  };
  // A new window shows the colour tables, so that tab comes last. Each command then causes a
  // change and must log its "Update".
  const Case cases[] = {
      {c.goToToneCurve, "Project/LooksPanel/Case/ToneCurve"},
      {c.goToColorMatrices, "Project/LooksPanel/ColorMatrices"},
      {c.goToOptions, "Project/LooksPanel/Case/Options"},
      {c.goToChart, "Project/LooksPanel/Chart"},
      {c.goToColorTable, "Project/LooksPanel/Case/ColorTables"},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.tab);
    App().calls.clear();
    EXPECT_TRUE(harness.Command(cs.command));
    EXPECT_EQ(CurrentTab(), CObjID(cs.tab));
    EXPECT_EQ(App().calls, (std::vector<std::string>{"Update"}));
    // The tab shown already: nothing.
    App().calls.clear();
    // Selecting the current tab again must not count as a change, or the images would be redrawn
    // for nothing.
    Editor().TabFrame()->SelectCase(CObjID(cs.tab));
    EXPECT_TRUE(App().calls.empty());
  }
  EXPECT_FALSE(Editor().IsToneCurveTabShown());
  Editor().GoToTab(c.goToToneCurve);
  EXPECT_TRUE(Editor().IsToneCurveTabShown());
  // The keys: Ctrl+1 to Ctrl+5.
  const char* tabs[] = {
      "Project/LooksPanel/Case/ColorTables",
      "Project/LooksPanel/Case/ToneCurve", "Project/LooksPanel/ColorMatrices",
      "Project/LooksPanel/Case/Options", "Project/LooksPanel/Chart"};
  // Runs from 5 down to 1. The tone curve tab is showing at the start, so each key moves to a tab
  // that isn't current. The key less '1' is the index into `tabs`: '5' gives 4, the chart.
  for (uint8_t key = '5'; key >= '1'; --key) {
    harness.Desk().Play(
        platform::testing::InputScript().Chord({0x11 /* Ctrl */, key}));
    // Play only queues the input; Pump lets the application handle it before the tab is read.
    harness.Pump();
    EXPECT_EQ(CurrentTab(), CObjID(tabs[key - '1'])) << "Ctrl+" << key;
    EXPECT_EQ(Editor().IsChartTabShown(), key == '5');
  }
}

// Renames one control in the layout, builds a second window from it and expects the program's own
// assertion to fail. The hook turns that failure into an exception, so the test run survives it.
TEST_F(EditorTest, ALayoutWithoutTheHueSliderStopsTheProgram) {
  std::string text = LayoutText();
  // The quotes belong to the search text, so only this complete ID matches.
  const std::string hue = "'Project/LooksPanel/Sliders/Hue'";
  const size_t at = text.find(hue);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, hue.size(), "'Project/LooksPanel/Sliders/Gone'");
  // Static, so the lambda below can reach it without a capture. It outlives the test for that
  // reason and is cleared first in case the test is repeated.
  static std::vector<std::string> failures;
  failures.clear();
  const auto old =
      Project::SetAssertFailureHook([](const Project::AssertFailure& failure) {
        failures.push_back(failure.description);
        throw AssertionThrown(failure.description);
      });
  auto* window = new RecipeEditorWindow(&App());
  // EXPECT rather than ASSERT: even if nothing is thrown, the lines that restore the hook and
  // delete the window must still run.
  EXPECT_THROW(window->OpenFromLayoutText(CString::FromUTF8(text)),
               AssertionThrown);
  // Restored before the window is closed, so a failure during the clean-up goes to the former hook
  // and not to this one.
  Project::SetAssertFailureHook(old);
  window->Close();
  delete window;
  EXPECT_EQ(failures, (std::vector<std::string>{"Invalid hue edit slider"}));
}

}  // namespace editor_window_test

namespace editor_window_test {

// Adds the colour list to the fixture. Edits are put straight into the recipe and the window is
// told to show them. List positions count from 1 with 0 for no selection, while recipe indices and
// cell rectangles count from 0.
class EditListTest : public EditorTest {
 protected:
  // Edits at hues 10, 20, ... of the edited illuminant, shown in the list.
  Project::TWColorListBox& ListWith(int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      TheRecipe().AddColorEdit(10 * (i + 1), 50, 0, 0, 0, false);
    // The edits were added behind the window's back, so the list has to be filled from the recipe
    // here.
    Editor().UpdateAllControls();
    Project::TWColorListBox* list = Editor().EditList();
    EXPECT_NE(list, nullptr);
    // Holds only if the recipe had no edits before, so a test that calls this repeatedly must
    // clear them first.
    EXPECT_EQ(list->GetItemCountInList(), count);
    return *list;
  }
  void ClickAt(Project::TWColorListBox& list, Ormund::CPoint local) {
    // Scripted input takes screen coordinates, while the parts of a row are known in the list's
    // own.
    const Ormund::CPoint screen = list.LocalToScreen(local);
    harness.Desk().Play(
        platform::testing::InputScript().ClickAt(screen.x, screen.y));
    harness.Pump();
  }
  bool Key(Project::TWColorListBox& list, uint32_t message, uint8_t vk) {
    Ormund::CKeyboardMessage key(message, vk, 1, false);
    // Goes straight to the list's key handler, so the list doesn't need the keyboard focus.
    return list.DoKey(&key);
  }
  std::vector<int32_t> Hues() {
    std::vector<int32_t> hues;
    for (int32_t i = 0; i < TheRecipe().ColorEditCount(); ++i)
      hues.push_back(TheRecipe().ColorEditAt(i)->SrcHue);
    return hues;
  }
};

TEST_F(EditListTest, RowsReadTheirEditsAndTheFirstIsSelected) {
  Project::TWColorListBox& list = ListWith(2);
  // The row shows hue 10 and saturation 50, padded with blanks, after a tab.
  EXPECT_EQ(list.GetItem(1)->GetText().ToStdString(), "\t 10  50");
  EXPECT_EQ(list.GetSelectedPosition(), 1);
  // Position 1 in the list is index 0 in the recipe.
  EXPECT_EQ(TheRecipe().SelectedColorEditIndex(), 0);
  EXPECT_TRUE(Find<Ormund::CEditSlider>("Project/LooksPanel/Sliders/Hue")
                  ->IsEnabledSelf());
  // Rows are twice the font's height.
  EXPECT_EQ(list.GetCellRect(0).Height(), list.GetTextLineHeight());
}

TEST_F(EditListTest, AClickOnTheCheckBoxEdgeTogglesAndTheRemoveButtonDeletes) {
  Project::TWColorListBox& list = ListWith(3);
  // Cell 1 is the second row, which shows the edit at hue 20.
  const auto parts = Project::TWColorListBox::PartsOf(list.GetCellRect(1));
  // The click falls exactly on the right edge, so the hit test has to count that edge as part of
  // the box.
  ClickAt(list, Ormund::CPoint(parts.checkBox.right, parts.checkBox.top + 5));
  EXPECT_EQ(TheRecipe().ColorEditAt(1)->Enabled, 0);
  EXPECT_TRUE(TheRecipe().IsModified());
  ClickAt(list,
          Ormund::CPoint(parts.checkBox.left + 5, parts.checkBox.top + 5));
  EXPECT_EQ(TheRecipe().ColorEditAt(1)->Enabled, 1);
  // Here the top edge of the button is tested in the same way. The edit at hue 20 goes, and 10 and
  // 30 remain.
  ClickAt(list,
          Ormund::CPoint(parts.removeButton.left + 5, parts.removeButton.top));
  EXPECT_EQ(Hues(), (std::vector<int32_t>{10, 30}));
  EXPECT_EQ(list.GetItemCountInList(), 2);
  // Elsewhere in a row: the list's own selection.
  const Ormund::CRect row = list.GetCellRect(1);
  // The middle of the row lies between the check box at the left and the button at the right, so
  // neither takes the click. Cell 1 now holds hue 30.
  ClickAt(list, Ormund::CPoint((row.left + row.right) / 2, row.top + 2));
  EXPECT_EQ(list.GetSelectedPosition(), 2);
  EXPECT_EQ(TheRecipe().SelectedColorEditIndex(), 1);
}

// The selection follows the edit, not the position. With hues 10, 20 and 30 and row 3 selected,
// deleting row 1 moves hue 30 up to row 2, so the selection must become 2.
TEST_F(EditListTest, DeletingSelectsTheSameEditOrItsNeighbour) {
  struct Case {
    int32_t count, selected, deleted;  // positions from 1, 0 for none
    std::vector<int32_t> hues;
    int32_t selectedAfter;
  };
  const Case cases[] = {
      {3, 3, 3, {10, 20}, 2},  // the selected last row: the new last
      {1, 1, 1, {}, 0},        // the only row: none
      {3, 0, 2, {10, 30}, 2},  // nothing selected: the last
      {3, 2, 2, {10, 30}, 2},  // the selected row: the one after
      {3, 1, 2, {10, 30}, 1},  // after the selected one: the same
      {3, 3, 1, {20, 30}, 2},  // before the selected one: the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.count << " rows, selected " << c.selected << ", deleting "
                 << c.deleted);
    // Each case starts from an empty recipe, as ListWith adds to the edits that are there.
    TheRecipe().ClearColorEdits(false);
    Project::TWColorListBox& list = ListWith(c.count);
    list.SelectPosition(c.selected, false);
    // The positions in the table count from 1 and the recipe's indices from 0.
    Editor().DeleteColorEdit(static_cast<uint32_t>(c.deleted - 1));
    EXPECT_EQ(Hues(), c.hues);
    EXPECT_EQ(list.GetItemCountInList(), c.count - 1);
    EXPECT_EQ(list.GetSelectedPosition(), c.selectedAfter);
  }
}

// Space (32) toggles the selected edit and Backspace (8) deletes it, but only on key up. A held
// key that repeats its key down message thus can't delete several rows.
TEST_F(EditListTest, SpaceAndBackspaceActOnTheSelectedRowWhenReleased) {
  const uint32_t down = platform::kWmKeyDown, up = platform::kWmKeyUp;
  Project::TWColorListBox& list = ListWith(2);
  list.SelectPosition(2, false);
  (void)Key(list, down, 32);
  (void)Key(list, down, 8);
  // Both keys have been sent down by now and the edit is still enabled and still there.
  EXPECT_EQ(TheRecipe().ColorEditAt(1)->Enabled, 1);
  EXPECT_EQ(TheRecipe().ColorEditCount(), 2);
  (void)Key(list, up, 32);
  EXPECT_EQ(TheRecipe().ColorEditAt(1)->Enabled, 0);
  (void)Key(list, up, 8);
  EXPECT_EQ(Hues(), (std::vector<int32_t>{10}));
  // No row selected: nothing happens.
  list.SelectPosition(0, false);
  (void)Key(list, up, 8);
  // With position 0 there is no row to act on, so the one remaining edit stays.
  EXPECT_EQ(Hues(), (std::vector<int32_t>{10}));
}

// The row is 32 high with its middle at y = 36. The 10 by 10 box and button are centred there,
// from 31 to 41, and lie 3 in from the sides. The swatches keep 4 clear at top and bottom and 4
// from the box and button. They share 17 to 183 equally and meet at 100.
TEST_F(EditListTest, ARowsPartsFollowItsHeight) {
  const auto parts =
      Project::TWColorListBox::PartsOf(Ormund::CRect(0, 20, 200, 52));
  EXPECT_EQ(parts.checkBox, Ormund::CRect(3, 31, 13, 41));
  EXPECT_EQ(parts.removeButton, Ormund::CRect(187, 31, 197, 41));
  EXPECT_EQ(parts.minusBar, Ormund::CRect(189, 35, 195, 37));
  EXPECT_EQ(parts.checkMark, Ormund::CRect(5, 33, 11, 39));
  EXPECT_EQ(parts.sourceSwatch, Ormund::CRect(17, 24, 100, 48));
  EXPECT_EQ(parts.adjustedSwatch, Ormund::CRect(100, 24, 183, 48));
  EXPECT_EQ(parts.separatorLine, Ormund::CRect(0, 36, 200, 37));
}

}  // namespace editor_window_test

namespace editor_window_test {

// The screen inside a rectangle as a surface of 0x00RRGGBB words.
std::shared_ptr<platform::Surface> ScreenArea(
    const platform::testing::TestDesk& desk, const Ormund::CRect& r) {
  const std::shared_ptr<platform::Surface> screen = desk.ComposedScreen();
  auto out = platform::Surface::Create(r.Width(), r.Height(), 32, 4, false, {});
  // Null means that there is no picture of the screen or no surface to copy it to; the caller must
  // check for it.
  if (!screen || !out) return nullptr;
  // x and y count from the corner of the area, and adding r.left and r.top gives the screen
  // position. The mask drops the top byte, so only the three colour channels are kept.
  for (int32_t y = 0; y < r.Height(); ++y)
    for (int32_t x = 0; x < r.Width(); ++x)
      out->Set(x, y, screen->GetColor(r.left + x, r.top + y) & 0xFFFFFF);
  return out;
}

// At most `beyondPerMille` thousandths of the pixels may differ by more
// than 2 in a channel: text edges vary with the glyph rasteriser.
// TW_UPDATE_GOLDEN=1 writes the golden picture anew.
void ExpectScreenMatchesGolden(const platform::Surface& shot,
                               const std::string& name,
                               int32_t beyondPerMille) {
  const std::string golden = std::string(TW_APP_GOLDEN_DIR) + "/" + name;
  const char* update = std::getenv("TW_UPDATE_GOLDEN");
  // Only the exact value "1" counts. Such a run writes the picture and returns without comparing,
  // so it can't report a difference.
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(platform::testing::WritePng(shot, golden)) << golden;
    return;
  }
  // The extension is replaced: "editor_chart.png" gives "editor_chart_actual.png".
  const std::string actual = std::string(TW_APP_ACTUAL_DIR) + "/" +
                             name.substr(0, name.rfind('.')) + "_actual.png";
  const Ormund::CPicture expected{CString(golden.c_str())};
  // ASSERT leaves only this function. The test that called it goes on with its next picture.
  ASSERT_FALSE(expected.IsEmpty()) << "no golden picture at " << golden;
  const Ormund::CMemoryPixmap& want = *expected.GetPixmap();
  // The loop below reads the golden picture at the screenshot's coordinates, so unequal sizes must
  // stop here or it would read outside the pixels.
  ASSERT_EQ(want.GetWidth(), shot.Width());
  ASSERT_EQ(want.GetHeight(), shot.Height());
  int64_t beyond = 0;
  for (int32_t y = 0; y < shot.Height(); ++y)
    for (int32_t x = 0; x < shot.Width(); ++x) {
      const uint32_t pixel = shot.Get(x, y);
      int32_t difference = 0;
      for (int32_t c = 0; c < 3; ++c) {
        // The golden picture stores each channel in a plane of its own. The offset is the plane's
        // start, then the row, then x; y is widened to 64 bits before the multiplication.
        const uint8_t w =
            want.GetBaseAddress()[c * want.GetPlaneStrideBytes() +
                                  int64_t{y} * want.GetRowBytes() + x];
        // The shift is 16, 8 and 0 for c = 0, 1 and 2, which takes red, green and blue from the
        // word in the order of the planes.
        const int32_t got = int32_t((pixel >> (16 - 8 * c)) & 0xFF);
        // Keeps the largest of the three channel differences, so a pixel counts once however many
        // of its channels are off.
        difference = std::max(difference, std::abs(got - int32_t(w)));
      }
      beyond += difference > 2;
    }
  // Multiplied out to avoid a rounding division. At 400 by 300 pixels and a limit of 20, up to
  // 2400 may differ: 2400 * 1000 equals 120000 * 20.
  const bool matches =
      beyond * 1000 <= int64_t{shot.Width()} * shot.Height() * beyondPerMille;
  // The screenshot is saved only on a mismatch, for viewing beside the golden picture.
  if (!matches) {
    EXPECT_TRUE(platform::testing::WritePng(shot, actual));
  }
  EXPECT_TRUE(matches) << beyond << " pixels differ; the screen is at "
                       << actual;
}

// Shows each tab in turn and compares the frame's part of the screen, tab bar included, with a
// stored picture.
TEST_F(EditorTest, EachTabLooksAsItsGoldenPicture) {
  const Project::AppCommands& c = Project::Commands();
  struct Case {
    Ormund::CCommandID command;
    const char* golden;
  };
  const Case cases[] = {
      {c.goToColorTable, "editor_color_tables.png"},
      {c.goToToneCurve, "editor_tone_curve.png"},
      {c.goToColorMatrices, "editor_color_matrices.png"},
      {c.goToOptions, "editor_options.png"},
      {c.goToChart, "editor_chart.png"},
  };
  // One colour edit, so that the list and the sliders show something.
  Editor().AddColorEditFromSample(Sample(40, 160, 220));
  Ormund::CTabbedFrame* frame = Editor().TabFrame();
  ASSERT_NE(frame, nullptr);
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.golden);
    EXPECT_TRUE(harness.Command(cs.command));
    // Lets the window paint the new tab before the screen is copied.
    harness.Pump();
    // Only the size is taken from this rectangle. The position comes from converting the frame's
    // own origin to the screen, wherever the window lies on the desk.
    const Ormund::CRect local = frame->GetFrame();
    const Ormund::CPoint origin = frame->LocalToScreen(Ormund::CPoint(0, 0));
    const auto shot =
        ScreenArea(harness.Desk(),
                   Ormund::CRect(origin.x, origin.y, origin.x + local.Width(),
                                 origin.y + local.Height()));
    ASSERT_NE(shot, nullptr);
    // A limit of 20 thousandths lets two percent of the pixels differ.
    ExpectScreenMatchesGolden(*shot, cs.golden, 20);
  }
}

}  // namespace editor_window_test
