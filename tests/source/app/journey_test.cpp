// The whole program as a user meets it, from start to exit, on the test
// desk: the shared chart photograph opened, a camera's profile as base, a
// colour edit picked from the image and dragged on the wheel, a curve
// point, the recipe saved, reopened and exported, a tuner reverted, and
// the quit prompt answered three ways. A picture of the screen is written
// at each stage (into $TW_JOURNEY_PNG_DIR when set, for a person to look
// at).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dng/io/dng_file_stream.h"
#include "ormund/controls/sliders/CEditSlider.h"
#include "ormund/core/CFileDialogHost.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWCommands.h"
#include "source/app/TWCurvePane.h"
#include "source/app/TWSlicePane.h"
#include "source/tw_recipe.h"
#include "source/tw_recipe_host.h"
#include "tests/dng/dng_test_util.h"
#include "tests/env_guard.h"
#include "tests/source/recipe_test_util.h"
#include "tests/temp_folder.h"

namespace journey_test {

namespace fs = std::filesystem;
using Ormund::CPoint;
using Ormund::CScriptedDialogAnswer;
using Ormund::FrameworkIDs;
using platform::testing::InputScript;
using Project::PApplication;
using Project::Recipe;

constexpr uint8_t kVkReturn = 0x0D;
constexpr uint8_t kVkShift = 0x10;
constexpr uint8_t kVkEnd = 0x23;
constexpr uint8_t kVkHome = 0x24;
constexpr const char* kBasePopup = "Project/LooksPanel/BaseProfile";

// The middle of the chart's red patch (row 3, column 3) in the
// photograph, found from the chart's corner patches (level-0 image
// points, vertical then horizontal).
constexpr double kRedPatch[2] = {824, 927};
// The chart's corner patches there: dark skin, white, black, bluish green.
constexpr double kCornerPatches[4][2] = {
    {628, 717}, {930, 705}, {918, 1255}, {610, 1255}};

bool InCI() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// What a recipe file keeps, to compare a recipe read back with the one
// saved.
struct Kept {
  std::vector<int32_t> edits;
  std::vector<int32_t> curve;
  std::vector<int32_t> tuners;
  std::string base;

  static Kept Of(const Recipe& recipe) {
    Kept k;
    for (const auto* list :
         {&recipe.ColorAdjustments1(), &recipe.ColorAdjustments2()}) {
      k.edits.push_back(int32_t(list->size()));
      for (const Project::ColorEdit& edit : *list)
        for (int32_t f = 0; f < Project::ColorEdit::kFieldCount; ++f)
          k.edits.push_back(*edit.FieldAt(f));
    }
    const fk_tone_curve& curve = recipe.ToneCurve();
    for (int32_t i = 0; i < curve.fCount; ++i) {
      k.curve.push_back(curve.fPoint[i].x);
      k.curve.push_back(curve.fPoint[i].y);
    }
    for (int32_t i = 0; i < 8; ++i)
      k.tuners.push_back(recipe.GetMatrixTuner(i));
    k.base = recipe.HasBaseProfile() ? recipe.BaseProfile()->displayName : "";
    return k;
  }
  bool operator==(const Kept&) const = default;
};

// Pixels of the screen in a square around a point.
std::vector<uint32_t> ScreenSquare(const platform::Surface& screen, CPoint at,
                                   int32_t half) {
  std::vector<uint32_t> out;
  for (int32_t y = -half; y <= half; ++y)
    for (int32_t x = -half; x <= half; ++x)
      out.push_back(screen.GetColor(at.x + x, at.y + y) & 0xFFFFFF);
  return out;
}

class Journey : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Ormund::SetResourceModule(&ProgramResources());
  }
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    Dialogs().Reset();
    const char* pictures = std::getenv("TW_JOURNEY_PNG_DIR");
    screens =
        pictures && *pictures ? std::string(pictures) : folder / "screens";
    fs::create_directories(screens);
  }
  void TearDown() override {
    harness.Finish();
    Dialogs().Reset();
  }

  static Ormund::CScriptedFileDialogHost& Dialogs() {
    return Ormund::ScriptedFileDialogHost();
  }
  PApplication& App() { return *PApplication::Current(); }
  Recipe& TheRecipe() { return *App().GetRecipe(); }
  Project::RecipeEditorWindow& Editor() { return *App().EditorWindow(); }
  Project::PImagePane& ImagePane() {
    return *App().FrontImageDocument()->GetImageWindow()->GetImagePane();
  }

  // The picture of the stage, every window having drawn what it has
  // pending (see ImageScreen).
  void Shot(const std::string& stage) {
    harness.Pump();
    Editor().UpdateNow();
    for (Project::PImageDocument* document : App().ImageDocuments())
      if (document->GetImageWindow()) document->GetImageWindow()->UpdateNow();
    const std::string path = screens + "/" + stage + ".png";
    EXPECT_TRUE(harness.Desk().WriteScreenPng(path)) << path;
  }
  // The user clicks the menu and the item with these labels.
  void Choose(std::u16string_view path) {
    ASSERT_TRUE(harness.Desk().ChooseMenu(Editor().GetHandle(), path));
    harness.RunFor(500);
  }
  // The File menu's item that starts with these words.
  std::u16string FileItem(std::u16string_view start) {
    for (const auto& title : harness.Desk().ReadMenuBar(Editor().GetHandle()))
      if (title.label == u"File")
        for (const auto& item : title.items)
          if (item.label.starts_with(start)) return u"File/" + item.label;
    ADD_FAILURE() << "no File item starting so";
    return u"";
  }
  void Pick(const std::string& path) {
    Dialogs().QueueAnswer(
        CScriptedDialogAnswer::Chosen(Ormund::CString::FromUTF8(path)));
  }
  // Picks an item of the editor's base-profile list by its text: what the
  // list sends when the user picks it.
  void PickBase(const std::string& label) {
    auto* popup = Project::FindPane<Ormund::CRadioPopup>(
        &Editor(), Ormund::CObjID(kBasePopup), true);
    ASSERT_NE(popup, nullptr);
    const uint32_t previous = popup->GetSelection();
    for (uint32_t n = 1; n <= popup->CountItems(); ++n) {
      if (popup->IsItemSeparator(n) ||
          popup->GetItemText(n).ToStdString() != label)
        continue;
      popup->SetSelection(n, false);
      Ormund::CValMsg<uint32_t> message(nullptr, Ormund::CObjID(kBasePopup), 2,
                                        n, previous, previous);
      EXPECT_TRUE(Editor().DoValue(&message));
      harness.Pump();
      return;
    }
    ADD_FAILURE() << "no base profile item " << label;
  }
  // A user presses at the first screen point, moves through the others and
  // lets go.
  void Drag(const std::vector<CPoint>& path) {
    InputScript script;
    script.MoveTo(path.front().x, path.front().y).Press();
    for (size_t i = 1; i < path.size(); ++i)
      script.MoveTo(path[i].x, path[i].y);
    script.Release();
    harness.Desk().RunScript(std::move(script));
    harness.Pump();
  }
  // The user drags a chart corner's circle onto a level-0 image point.
  void DragCorner(int corner, const double (&to)[2]) {
    const Ormund::CRealPoint from =
        App().FrontImageDocument()->GetChartCorner(corner);
    const double at[2] = {from.x, from.y};
    const CPoint a = ImagePoint(at), b = ImagePoint(to);
    Drag({a, CPoint((a.x + b.x) / 2, (a.y + b.y) / 2), b});
  }
  // A click in the middle of one of the editor's panes.
  void ClickPane(const char* id) {
    auto* pane =
        Project::FindPane<Ormund::CView>(&Editor(), Ormund::CObjID(id), true);
    ASSERT_NE(pane, nullptr) << id;
    const Ormund::CRect bounds = pane->GetBounds();
    ClickAt(pane->LocalToScreen(CPoint((bounds.left + bounds.right) / 2,
                                       (bounds.top + bounds.bottom) / 2)));
  }
  void ClickAt(CPoint at) {
    harness.Desk().RunScript(InputScript().ClickAt(at.x, at.y));
    harness.Pump();
  }
  // The screen point of a level-0 image point in the front image.
  CPoint ImagePoint(const double (&point)[2]) {
    Project::PImagePane& pane = ImagePane();
    return pane.LocalToScreen(pane.NegativeToView(point[0], point[1]));
  }
  // The screen once the image window has drawn what it has pending. Our
  // framework's invalidation reaches the screen only with the window's
  // next paint, which nothing sends after an edit; the window draws as
  // that paint would.
  std::shared_ptr<platform::Surface> ImageScreen() {
    harness.Pump();
    App().FrontImageDocument()->GetImageWindow()->UpdateNow();
    return harness.Desk().ComposedScreen();
  }
  std::string LastAlert() {
    const auto log = harness.AlertLog();
    return log.empty() ? "" : log.back().message;
  }

  twtest::TempFolder folder;
  // The engine's per-user folders (the export's first folder) in ours.
  twtest::ScopedEnv config{"XDG_CONFIG_HOME", folder.path().c_str()};
  std::string screens;
  Ormund::testing::AppHarness harness{[] { return PApplication::Instance(); }};
};

TEST_F(Journey, FromStartToExit) {
  const std::string chart = twtest::CameraDngPath();
  const fs::path nikon = twtest::DcpFolder() / "NIKON D850.dcp";
  if (!fs::exists(chart) || !fs::exists(nikon)) {
    if (InCI()) FAIL() << "the shared chart photograph or profile is missing";
    GTEST_SKIP() << "no shared data";
  }
  Shot("01-start");
  EXPECT_TRUE(TheRecipe().IsUntitled());
  EXPECT_FALSE(App().HasImageDocuments());

  // Open the photograph.
  Pick(chart);
  Choose(u"File/Open DNG Image...");
  ASSERT_EQ(App().ImageDocuments().size(), 1u);
  ASSERT_NE(App().FrontImageDocument(), nullptr);
  EXPECT_TRUE(harness.AlertLog().empty()) << LastAlert();
  Shot("02-opened");

  // The camera's profile from a file as the base.
  const dng_camera_profile d850 = twtest::ReadDcp("NIKON D850.dcp");
  const std::string model = d850.UniqueCameraModelRestriction().Text();
  Pick(nikon.string());
  PickBase("Choose external profile...");
  ASSERT_TRUE(TheRecipe().HasBaseProfile());
  EXPECT_EQ(TheRecipe().BaseProfile()->displayName,
            std::string(d850.ProfileName().Text()) + " (" + model + ")");
  EXPECT_TRUE(TheRecipe().BaseProfile()->external);
  EXPECT_TRUE(harness.AlertLog().empty()) << LastAlert();
  Shot("03-base-profile");

  // A click on the red patch makes a colour edit at its hue.
  Choose(u"View/Edit Color Tables");
  const CPoint red = ImagePoint(kRedPatch);
  ClickAt(red);
  ASSERT_EQ(TheRecipe().ColorEditCount(), 1);
  const Project::ColorEdit picked = *TheRecipe().ColorEditAt(0);
  EXPECT_TRUE(picked.SrcHue <= 20 || picked.SrcHue >= 340) << picked.SrcHue;
  EXPECT_GT(picked.SrcSat, 30);
  EXPECT_TRUE(TheRecipe().IsModified());
  Shot("04-red-picked");

  // Its arrow dragged on the wheel: the edit turns the reds towards yellow
  // and the patch on the screen changes.
  const std::vector<uint32_t> before = ScreenSquare(*ImageScreen(), red, 3);
  Project::TWSlicePane& wheel = *Editor().SlicePane();
  const CPoint from =
      wheel.LocalToScreen(wheel.HueSatToPoint(picked.SrcHue, picked.SrcSat));
  const CPoint to = wheel.LocalToScreen(
      wheel.HueSatToPoint((picked.SrcHue + 25) % 360, picked.SrcSat));
  Drag({from, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), to});
  const Project::ColorEdit dragged = *TheRecipe().ColorEditAt(0);
  EXPECT_GT(dragged.HueAdjust, 10);
  EXPECT_EQ(dragged.SrcHue, picked.SrcHue);
  EXPECT_NE(ScreenSquare(*ImageScreen(), red, 3), before);
  Shot("05-arrow-dragged");

  // A curve point added in the middle and dragged up.
  Choose(u"View/Edit Tone Curve");
  Project::TWCurvePane& curve = *Editor().CurvePane();
  const int32_t pointsBefore = TheRecipe().ToneCurve().fCount;
  const Ormund::CRect plot = curve.PlotRect();
  auto curveAt = [&](int32_t input, int32_t output) {
    return curve.LocalToScreen(
        CPoint(plot.left + input, plot.bottom - 1 - output));
  };
  const int32_t middle = curve.CurveTable()[100];
  Drag({curveAt(100, middle), curveAt(100, middle + 10),
        curveAt(100, middle + 30)});
  const fk_tone_curve& shaped = TheRecipe().ToneCurve();
  ASSERT_EQ(shaped.fCount, pointsBefore + 1);
  bool found = false;
  for (int32_t i = 0; i < shaped.fCount; ++i)
    found |= shaped.fPoint[i].x == 100 && shaped.fPoint[i].y == middle + 30;
  EXPECT_TRUE(found);
  Shot("06-curve-point");

  // The chart's corner circles dragged onto its corner patches and the
  // tables built from it, replacing the red edit when asked.
  Choose(u"View/Edit Chart");
  for (int corner = 0; corner < 4; ++corner)
    DragCorner(corner, kCornerPatches[corner]);
  for (int corner = 0; corner < 4; ++corner) {
    const Ormund::CRealPoint at =
        App().FrontImageDocument()->GetChartCorner(corner);
    EXPECT_NEAR(at.x, kCornerPatches[corner][0], 2) << corner;
    EXPECT_NEAR(at.y, kCornerPatches[corner][1], 2) << corner;
  }
  Shot("07-chart-marked");
  const size_t alertsBefore = harness.AlertLog().size();
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  ClickPane("Project/LooksPanel/Button/AutoCreateColorAdjustments");
  {
    const auto log = harness.AlertLog();
    ASSERT_EQ(log.size(), alertsBefore + 2);
    EXPECT_EQ(log.back().message, "Color table(s) built successfully.");
  }
  EXPECT_EQ(TheRecipe().ColorEditCount(0), 18);
  EXPECT_EQ(TheRecipe().ColorEditCount(1), 18);
  ASSERT_TRUE(TheRecipe().HasBaseProfile());
  EXPECT_EQ(TheRecipe().BaseProfile()->displayName, "ColorChecker");
  Shot("08-tables-built");

  // Saved as journey.dcpr.
  const std::string saved = folder / "journey.dcpr";
  Pick(folder / "journey");
  Choose(u"File/Save Recipe As...");
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_FALSE(TheRecipe().IsModified());
  EXPECT_EQ(TheRecipe().Name().ToStdString(), "journey");
  const Kept kept = Kept::Of(TheRecipe());
  const std::string savedBytes = twtest::ReadBytes(saved);
  Shot("09-saved");

  // Opened again: the same recipe, and no question (nothing changed).
  const size_t alertsSaved = harness.AlertLog().size();
  Pick(saved);
  Choose(u"File/Open Recipe...");
  EXPECT_EQ(Kept::Of(TheRecipe()), kept);
  EXPECT_FALSE(TheRecipe().IsModified());
  EXPECT_EQ(harness.AlertLog().size(), alertsSaved) << LastAlert();
  Shot("10-reopened");

  // Exported as journey.dcp and read back.
  const std::string exported = folder / "journey.dcp";
  Pick(folder / "journey");
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  Choose(FileItem(u"Export "));
  EXPECT_EQ(LastAlert(), "journey.dcp was exported successfully.");
  {
    ASSERT_TRUE(fs::exists(exported));
    dng_file_stream stream(exported.c_str());
    dng_camera_profile back;
    ASSERT_TRUE(back.ReadFromStream(stream));
    EXPECT_STREQ(back.ProfileName().Text(), "journey");
    EXPECT_STREQ(back.UniqueCameraModelRestriction().Text(),
                 "Canon EOS Kiss X4");
    EXPECT_TRUE(back.HasHueSatDeltas());
    EXPECT_FALSE(back.HueSatDeltas1() == d850.HueSatDeltas1() &&
                 back.HueSatDeltas2() == d850.HueSatDeltas2());
  }
  Shot("11-exported");

  // A tuner changed and reverted.
  const int32_t tuner = TheRecipe().GetMatrixTuner(0);
  Choose(u"View/Edit Color Matrices");
  // The red hue tuner's thumb dragged sideways.
  auto* redHue = Project::FindPane<Ormund::CEditSlider>(
      &Editor(), Ormund::CObjID("Project/LooksPanel/RedHue1"), true);
  ASSERT_NE(redHue, nullptr);
  {
    Ormund::CNelvoSlider* part = redHue->GetSlider();
    Ormund::CRegion thumb;
    part->GetThumbRegion(thumb, part->GetThumbPosition());
    const Ormund::CRect t = thumb.GetBoundsRect();
    const CPoint at = part->LocalToScreen(
        CPoint((t.left + t.right) / 2, (t.top + t.bottom) / 2));
    Drag({at, CPoint(at.x + 20, at.y), CPoint(at.x + 40, at.y)});
  }
  EXPECT_GT(TheRecipe().GetMatrixTuner(0), tuner);
  EXPECT_TRUE(TheRecipe().IsModified());
  Shot("12-tuner-changed");
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  Choose(u"File/Revert Recipe");
  EXPECT_EQ(TheRecipe().GetMatrixTuner(0), tuner);
  EXPECT_FALSE(TheRecipe().IsModified());
  EXPECT_EQ(Kept::Of(TheRecipe()), kept);
  Shot("13-reverted");

  // Changed again, typed into its field this time; Exit answered Cancel,
  // then closed, then Don't Save.
  harness.Desk().RunScript(
      InputScript()
          .ClickOn(redHue->GetEditField()->GetNativeWindow())
          .Key(kVkHome)
          .Chord({kVkShift, kVkEnd})
          .Text(u"-20")
          .Key(kVkReturn));
  harness.Pump();
  EXPECT_EQ(TheRecipe().GetMatrixTuner(0), -20);
  EXPECT_TRUE(TheRecipe().IsModified());
  harness.AnswerNextAlert(FrameworkIDs().fAlertCancel);
  Choose(u"File/Exit");
  ASSERT_TRUE(harness.IsOpen());
  EXPECT_EQ(LastAlert(), "Save changes to \"journey\"?");
  Shot("14-exit-cancelled");
  {
    std::vector<std::string> closed;
    auto previous = Ormund::CMessageAlert::SetShowHook(
        [&closed](Ormund::CMessageAlert& alert) {
          closed.push_back(alert.GetMessageText().ToStdString());
          alert.Close();
        });
    Choose(u"File/Exit");
    (void)Ormund::CMessageAlert::SetShowHook(previous);
    EXPECT_EQ(closed,
              (std::vector<std::string>{"Save changes to \"journey\"?"}));
  }
  ASSERT_TRUE(harness.IsOpen());
  EXPECT_TRUE(TheRecipe().IsModified());
  Shot("15-exit-closed");
  harness.AnswerNextAlert(FrameworkIDs().fAlertOther);  // Don't Save
  Choose(u"File/Exit");
  EXPECT_FALSE(harness.IsOpen());
  EXPECT_EQ(harness.Desk().QuitCode().value_or(0), 0);
  EXPECT_EQ(Ormund::GetExitCode(), 0);
  EXPECT_EQ(twtest::ReadBytes(saved), savedBytes);

  for (const char* stage :
       {"01-start", "04-red-picked", "11-exported", "15-exit-closed"})
    EXPECT_TRUE(fs::exists(screens + "/" + stage + ".png")) << stage;
}

}  // namespace journey_test
