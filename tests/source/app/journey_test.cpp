// The whole program as a user meets it, from start to exit, on the test
// desk: started through the program's own entry, the shared chart
// photograph opened, a camera's profile chosen as base from the drop-down
// list, a colour edit picked from the image and dragged on the wheel, a
// curve point, the chart's tables built, the recipe saved, reopened and
// exported, a tuner reverted, and the quit prompt answered three ways,
// every alert answered by a click on its button. Where the image changes,
// named chart patches on the screen must be what the engine renders for
// the same settings and must move the way the change says. A picture of
// the screen is written at each stage (into $TW_JOURNEY_PNG_DIR when set,
// for a person to look at).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chrel/api/chrel_transform_api.h"
#include "chrel/core/chrel_status.h"
#include "dng/base/dng_rect.h"
#include "dng/base/dng_utils.h"
#include "dng/io/dng_file_stream.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/render/fk_render.h"
#include "image_fixture.h"
#include "ormund/controls/sliders/CEditSlider.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/desk.h"
#include "source/app/BufferWriter.h"
#include "source/app/PApplication.h"
#include "source/app/PChartSampler.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/app/ProgramMain.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWCurvePane.h"
#include "source/app/TWSlicePane.h"
#include "source/tw_image_document.h"
#include "source/tw_recipe.h"
#include "tests/dng/dng_test_util.h"
#include "tests/env_guard.h"
#include "tests/outside_data.h"
#include "tests/source/recipe_test_util.h"
#include "tests/temp_folder.h"

namespace journey_test {

namespace fs = std::filesystem;
using Ormund::CObjID;
using Ormund::CPoint;
using Ormund::CRealPoint;
using Ormund::FrameworkIDs;
using platform::testing::InputScript;
using Project::PApplication;
using Project::Recipe;

using platform::kVkEnd, platform::kVkF4, platform::kVkHome, platform::kVkMenu,
    platform::kVkReturn, platform::kVkShift;
constexpr const char* kBasePopup = "Project/LooksPanel/BaseProfile";

// The chart's corner patches in the photograph (level-0 image points,
// vertical then horizontal): dark skin, white, black, bluish green.
constexpr std::array<CRealPoint, 4> kCornerPatches = {
    CRealPoint(628, 717), CRealPoint(930, 705), CRealPoint(918, 1255),
    CRealPoint(610, 1255)};

// The patches whose screen colour is followed, by (row, column) from 0.
struct NamedPatch {
  const char* name;
  int32_t row, column;
};
constexpr NamedPatch kRed{"red", 2, 2};
constexpr NamedPatch kBlue{"blue", 2, 0};
constexpr NamedPatch kYellow{"yellow", 2, 3};
constexpr NamedPatch kGrey{"middle grey", 3, 2};
constexpr std::array<NamedPatch, 4> kPatches = {kRed, kBlue, kYellow, kGrey};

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

// 8-bit red, green and blue.
using RGB8 = std::array<int32_t, 3>;

// Hue in degrees (0..360) and saturation (0..1) of a screen colour.
std::pair<double, double> HueSat(const RGB8& c) {
  float h = 0, s = 0, v = 0;
  RGBToHueSatVal(float(c[0]) / 255.0f, float(c[1]) / 255.0f,
                 float(c[2]) / 255.0f, h, s, v);
  return {h * 60.0, s};
}
// The signed turn from hue a to hue b, in degrees (-180..180).
double Turn(double a, double b) {
  double d = b - a;
  while (d >= 180) d -= 360;
  while (d < -180) d += 360;
  return d;
}
int32_t Distance(const RGB8& a, const RGB8& b) {
  int32_t d = 0;
  for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(a[c] - b[c]));
  return d;
}

// One alert as it showed: its texts and where its buttons were.
struct ShownAlert {
  std::string title, message;
  std::vector<std::pair<std::string, CPoint>> buttons;  // id, screen centre
  platform::WindowHandle window;
};

// A desk on which the journey waits as a user would: once the script is
// played and the program only waits for time, the clock runs on (timers
// firing, the image drawn again in full quality) for a while before the
// next stage.
class JourneyDesk : public Ormund::testing::RunningDesk {
 public:
  void ResumeAfter(uint64_t milliseconds, std::function<void()> resume) {
    settle_ = milliseconds;
    until_.reset();
    resume_ = std::move(resume);
  }
  void WaitForWork(std::optional<platform::MessageTime> deadline) override {
    if (!resume_ || !ScriptDone()) {
      RunningDesk::WaitForWork(deadline);
      return;
    }
    if (!until_) until_ = Now() + settle_;
    if (deadline && *deadline <= *until_) {
      RunningDesk::WaitForWork(deadline);
      return;
    }
    if (Now() < *until_) Advance(*until_ - Now());
    const std::function<void()> resume = std::move(resume_);
    resume_ = nullptr;
    resume();
  }

 private:
  uint64_t settle_ = 0;
  std::optional<platform::MessageTime> until_;
  std::function<void()> resume_;
};

class Journey : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    const char* pictures = std::getenv("TW_JOURNEY_PNG_DIR");
    screens =
        pictures && *pictures ? std::string(pictures) : folder / "screens";
    fs::create_directories(screens);
  }

  // ---- Running the program ----

  // The program from its entry; the stages run one after another, each
  // once the program waits for the user again after the last one's input.
  int32_t RunProgram() {
    previousHook = Ormund::CMessageAlert::SetShowHook(
        [this](Ormund::CMessageAlert& alert) { AlertShown(alert); });
    Next();
    char name[] = "tintwell";
    char* argv[] = {name, nullptr};
    const int32_t code = Project::RunTintwell(1, argv, [] { return true; });
    (void)Ormund::CMessageAlert::SetShowHook(std::move(previousHook));
    Ormund::SetPresenterStarter(nullptr);
    Ormund::RegisterCreateApplication(nullptr);
    return code;
  }
  void Stage(std::string name, std::function<void()> step) {
    stages.emplace_back(std::move(name), std::move(step));
  }
  void Next() {
    desk.Play(InputScript().Check([this] { RunStage(); }, "next stage"));
  }
  void RunStage() {
    if (stages.empty()) return;
    auto [name, step] = std::move(stages.front());
    stages.pop_front();
    SCOPED_TRACE(name);
    step();
    if (HasFatalFailure() && !giveUp) GiveUp();
    if (stages.empty()) return;
    if (settle) {
      desk.ResumeAfter(*settle, [this] { Next(); });
      settle.reset();
    } else {
      Next();
    }
  }
  // The next stage comes once the program has had this long with nothing
  // but time to wait for.
  void Settle(uint64_t milliseconds = 1000) { settle = milliseconds; }
  // After a fatal failure: no more stages, the program asked to exit
  // without saving.
  void GiveUp() {
    giveUp = true;
    stages.clear();
    if (!PApplication::Current()) return;
    Stage("give up", [this] {
      if (PApplication::Current()) PApplication::Current()->Quit();
    });
  }

  PApplication& App() { return *PApplication::Current(); }
  Recipe& TheRecipe() { return *App().GetRecipe(); }
  Project::RecipeEditorWindow& Editor() { return *App().EditorWindow(); }
  Project::PImageDocument& Document() { return *App().FrontImageDocument(); }
  Project::PImagePane& ImagePane() {
    return *Document().GetImageWindow()->GetImagePane();
  }

  // ---- The user ----

  void Choose(std::u16string_view path) {
    ASSERT_TRUE(desk.ChooseMenu(Editor().GetHandle(), path));
  }
  // The File menu's item that starts with these words.
  std::u16string FileItem(std::u16string_view start) {
    for (const auto& title : desk.ReadMenuBar(Editor().GetHandle()))
      if (title.label == u"File")
        for (const auto& item : title.items)
          if (item.label.starts_with(start)) return u"File/" + item.label;
    ADD_FAILURE() << "no File item starting so";
    return u"";
  }
  void Pick(const std::string& path) {
    std::u16string wide;
    (void)Ormund::CString::FromUTF8(path).ToWideString(wide);
    desk.Dialogs().QueueFile(std::move(wide));
  }
  // A user presses at the first screen point, moves through the others and
  // lets go.
  void Drag(const std::vector<CPoint>& path) {
    InputScript script;
    script.MoveTo(path.front().x, path.front().y).Press();
    for (size_t i = 1; i < path.size(); ++i)
      script.MoveTo(path[i].x, path[i].y);
    script.Release();
    Play(std::move(script));
  }
  void ClickAt(CPoint at) { Play(InputScript().ClickAt(at.x, at.y)); }
  // Input for the user to give: after what the stage gave so far, or,
  // from a step run later, right after that step.
  void Play(InputScript script) {
    if (!later) {
      desk.Play(std::move(script));
      return;
    }
    for (auto& step : script.steps) later->steps.push_back(std::move(step));
  }
  // A step that needs the screen as the input before it left it.
  void Later(std::function<void()> step, std::string label) {
    Play(InputScript().Check(
        [this, step = std::move(step)] {
          InputScript given;
          InputScript* outer = std::exchange(later, &given);
          step();
          later = outer;
          desk.PlayNext(std::move(given));
        },
        std::move(label)));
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
  // The screen point of a level-0 image point in the front image.
  CPoint ImagePoint(const CRealPoint& point) {
    Project::PImagePane& pane = ImagePane();
    return pane.LocalToScreen(pane.NegativeToView(point.x, point.y));
  }
  // The user drags a chart corner's circle onto a level-0 image point.
  void DragCorner(int corner, const CRealPoint& to) {
    const CPoint a = ImagePoint(Document().GetChartCorner(corner));
    const CPoint b = ImagePoint(to);
    Drag({a, CPoint((a.x + b.x) / 2, (a.y + b.y) / 2), b});
  }

  // ---- Alerts: seen by the hook, answered by a click ----

  void AlertShown(Ormund::CMessageAlert& alert) {
    ShownAlert shown;
    shown.title = alert.GetAlertTitle().ToStdString();
    shown.message = alert.GetMessageText().ToStdString();
    shown.window = alert.GetHandle();
    for (int i = 0; i < 4; ++i) {
      Ormund::CWindowButton* button = alert.GetButton(i);
      if (alert.GetButtonID(i).IsNone() || !button) continue;
      Ormund::CView* view = button->GetButtonView();
      const Ormund::CRect b = view->GetBounds();
      shown.buttons.emplace_back(
          alert.GetButtonID(i).GetName().ToStdString(),
          view->LocalToScreen(
              CPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2)));
    }
    alerts.push_back(std::move(shown));
    // Giving up: out of every question without saving.
    if (giveUp) {
      if (Ormund::CWindowButton* dontSave =
              alert.FindButtonByID(FrameworkIDs().fAlertOther))
        (void)dontSave->PressButton();
      else
        alert.Close();
    }
  }
  // The alert showing now must say this; the user clicks its button.
  void ClickAlertButton(const std::string& message, CObjID button) {
    ASSERT_FALSE(alerts.empty()) << "no alert showed";
    const ShownAlert& shown = alerts.back();
    EXPECT_EQ(shown.message, message);
    ASSERT_EQ(desk.Active(), shown.window) << "the alert is not active";
    for (const auto& [id, centre] : shown.buttons) {
      if (id != button.GetName().ToStdString()) continue;
      ClickAt(centre);
      return;
    }
    FAIL() << "the alert has no button " << button.GetName().ToStdString();
  }

  // ---- The screen ----

  void Shot(const std::string& stage) {
    const std::string path = screens + "/" + stage + ".png";
    EXPECT_TRUE(desk.WriteScreenPng(path)) << path;
  }
  CRealPoint PatchCentre(const NamedPatch& patch) {
    const auto grid =
        Project::ChartPatchGrid(kCornerPatches[0], kCornerPatches[1],
                                kCornerPatches[2], kCornerPatches[3], 4, 6);
    return (*grid)[size_t(patch.row * 6 + patch.column)];
  }
  // The patch's colour on the screen, the mean of 3 x 3 pixels, after
  // checking each of them against the engine's render of the same pixels
  // for the pane's settings, taken to the monitor as the pane does.
  RGB8 ScreenPatch(const NamedPatch& patch) {
    SCOPED_TRACE(patch.name);
    Project::PImagePane& pane = ImagePane();
    Project::PImageDocument& document = Document();
    const auto& last = pane.LastRender();
    EXPECT_TRUE(last.has_value());
    if (!last) return {};
    const Project::PImagePane::RenderRecord record = *last;
    EXPECT_FALSE(record.fast) << "the full-quality render is still due";
    EXPECT_FALSE(record.half);

    const CRealPoint centre = PatchCentre(patch);
    const CPoint view = pane.NegativeToView(centre.x, centre.y);
    const Ormund::CRect content = pane.GetContentRect();
    const int32_t row = view.y - content.top;
    const int32_t col = view.x - content.left;
    const dng_rect_int32 area(row - 1, col - 1, row + 2, col + 2);
    EXPECT_EQ(IntersectRects(area, record.area), area)
        << "the patch is not in view";

    const std::vector<uint16_t> engine =
        image_fixture::RenderAsThePaneDoes(App(), document, record, area);
    std::vector<uint16_t> xrgb(engine.size() / 3 * 4);
    for (size_t i = 0; i < engine.size() / 3; ++i)
      for (size_t c = 0; c < 3; ++c) xrgb[i * 4 + 1 + c] = engine[i * 3 + c];
    if (pane.MonitorTransform()) {
      constexpr uint32_t kXRGB = chrel::ChrelFourCC("XRGB");
      EXPECT_EQ(
          chrel::ChrelApplyTransform(
              App().ChrelContext(), pane.MonitorTransform(), xrgb.data(),
              xrgb.data(), uint32_t(xrgb.size() / 4), kXRGB, kXRGB, nullptr),
          0u);
    }

    const auto window = document.GetImageWindow()->GetHandle();
    RGB8 sum{};
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 3; ++x) {
        const CPoint at = pane.LocalToContext(
            CPoint(content.left + area.l + x, content.top + area.t + y));
        const uint32_t pixel = desk.Pixel(window, at.x, at.y);
        const RGB8 screen = {int32_t(pixel >> 16) & 0xFF,
                             int32_t(pixel >> 8) & 0xFF, int32_t(pixel) & 0xFF};
        const size_t i = (size_t(y) * 3 + size_t(x)) * 4;
        const RGB8 want = {xrgb[i + 1] >> 8, xrgb[i + 2] >> 8,
                           xrgb[i + 3] >> 8};
        EXPECT_LE(Distance(screen, want), 1)
            << "pixel " << x << "," << y << ": screen " << screen[0] << " "
            << screen[1] << " " << screen[2] << ", engine " << want[0] << " "
            << want[1] << " " << want[2];
        for (size_t c = 0; c < 3; ++c) sum[c] += screen[c];
      }
    }
    for (auto& c : sum) c = (c + 4) / 9;
    return sum;
  }
  // Every named patch, checked against the engine.
  std::array<RGB8, kPatches.size()> ScreenPatches() {
    std::array<RGB8, kPatches.size()> out{};
    for (size_t i = 0; i < kPatches.size(); ++i)
      out[i] = ScreenPatch(kPatches[i]);
    return out;
  }
  static size_t IndexOf(const NamedPatch& patch) {
    for (size_t i = 0; i < kPatches.size(); ++i)
      if (kPatches[i].name == patch.name) return i;
    return 0;
  }

  twtest::TempFolder folder;
  // The engine's per-user folders (the export's first folder) in ours.
  twtest::ScopedEnv config{"XDG_CONFIG_HOME", folder.path().c_str()};
  std::string screens;
  JourneyDesk desk;
  std::optional<uint64_t> settle;
  InputScript* later = nullptr;
  std::deque<std::pair<std::string, std::function<void()>>> stages;
  std::vector<ShownAlert> alerts;
  Ormund::CMessageAlert::ShowHook previousHook;
  bool giveUp = false;
};

TEST_F(Journey, FromStartToExit) {
  const std::string chart = twtest::CameraDngPath();
  const fs::path nikon = twtest::DcpFolder() / "NIKON D850.dcp";
  TW_REQUIRE_FILE(chart);
  TW_REQUIRE_FILE(nikon.string());
  const dng_camera_profile d850 = twtest::ReadDcp("NIKON D850.dcp");
  const std::string model = d850.UniqueCameraModelRestriction().Text();
  const std::string saved = folder / "journey.dcpr";
  const std::string exported = folder / "journey.dcp";
  // The named patches on the screen stage by stage.
  using Patches = std::array<RGB8, kPatches.size()>;
  Patches opened{}, based{}, edited{}, curved{}, fitted{}, tuned{};
  Project::ColorEdit picked, dragged;
  Kept kept;
  std::string savedBytes;
  bool exitChosen = false;

  Stage("start", [&] {
    Shot("01-start");
    EXPECT_TRUE(TheRecipe().IsUntitled());
    EXPECT_FALSE(App().HasImageDocuments());
    Pick(chart);
    Choose(u"File/Open DNG Image...");
    Settle();
  });
  Stage("opened", [&] {
    ASSERT_EQ(App().ImageDocuments().size(), 1u);
    ASSERT_NE(App().FrontImageDocument(), nullptr);
    EXPECT_TRUE(alerts.empty()) << alerts.back().message;
    opened = ScreenPatches();
    Shot("02-opened");

    // The camera's profile from a file as the base: the drop-down list
    // opened with a click, its last item taken with the keys.
    auto* popup = Project::FindPane<Ormund::CRadioPopup>(
        &Editor(), Ormund::CObjID(kBasePopup), true);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetItemText(popup->CountItems()).ToStdString(),
              "Choose external profile...");
    Pick(nikon.string());
    Play(InputScript()
             .ClickOn(popup->GetNativeWindow())
             .Key(kVkEnd)
             .Key(kVkReturn));
    Settle();
  });
  Stage("base profile", [&] {
    ASSERT_TRUE(TheRecipe().HasBaseProfile());
    EXPECT_EQ(TheRecipe().BaseProfile()->displayName,
              std::string(d850.ProfileName().Text()) + " (" + model + ")");
    EXPECT_TRUE(TheRecipe().BaseProfile()->external);
    EXPECT_TRUE(alerts.empty()) << alerts.back().message;
    based = ScreenPatches();
    // Another camera's rendering: the patches change.
    int32_t moved = 0;
    for (size_t i = 0; i < kPatches.size(); ++i)
      moved = std::max(moved, Distance(opened[i], based[i]));
    EXPECT_GT(moved, 3);
    Shot("03-base-profile");

    // A click on the red patch makes a colour edit at its hue.
    Choose(u"View/Edit Color Tables");
    Later([this] { ClickAt(ImagePoint(PatchCentre(kRed))); }, "pick red");
  });
  Stage("red picked", [&] {
    ASSERT_EQ(TheRecipe().ColorEditCount(), 1);
    picked = *TheRecipe().ColorEditAt(0);
    EXPECT_TRUE(picked.SrcHue <= 20 || picked.SrcHue >= 340) << picked.SrcHue;
    EXPECT_GT(picked.SrcSat, 30);
    EXPECT_TRUE(TheRecipe().IsModified());
    Shot("04-red-picked");

    // Its arrow dragged 25 degrees round the wheel, towards yellow.
    Project::TWSlicePane& wheel = *Editor().SlicePane();
    const CPoint from =
        wheel.LocalToScreen(wheel.HueSatToPoint(picked.SrcHue, picked.SrcSat));
    const CPoint to = wheel.LocalToScreen(
        wheel.HueSatToPoint((picked.SrcHue + 25) % 360, picked.SrcSat));
    Drag({from, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), to});
    Settle();
  });
  Stage("arrow dragged", [&] {
    dragged = *TheRecipe().ColorEditAt(0);
    EXPECT_GT(dragged.HueAdjust, 10);
    EXPECT_EQ(dragged.SrcHue, picked.SrcHue);
    edited = ScreenPatches();
    // The red patch turns towards yellow on the screen; the blue one,
    // far from the edit, stays within a few codes (the base profile
    // renders its shadows unlifted, so its near-black red channel moves
    // most: 4 codes for the edit's turn of about 26 degrees).
    const double turn = Turn(HueSat(based[IndexOf(kRed)]).first,
                             HueSat(edited[IndexOf(kRed)]).first);
    EXPECT_GT(turn, 3.0) << "the red patch's hue turned the other way";
    EXPECT_LE(Distance(based[IndexOf(kBlue)], edited[IndexOf(kBlue)]), 5);
    Shot("05-arrow-dragged");

    // A curve point added in the middle and dragged up.
    Choose(u"View/Edit Tone Curve");
    Later(
        [this] {
          Project::TWCurvePane& curve = *Editor().CurvePane();
          const Ormund::CRect plot = curve.PlotRect();
          auto curveAt = [&](int32_t input, int32_t output) {
            return curve.LocalToScreen(
                CPoint(plot.left + input, plot.bottom - 1 - output));
          };
          const int32_t middle = curve.CurveTable()[100];
          Drag({curveAt(100, middle), curveAt(100, middle + 10),
                curveAt(100, middle + 30)});
        },
        "drag curve");
    Settle();
  });
  Stage("curve point", [&] {
    const fk_tone_curve& shaped = TheRecipe().ToneCurve();
    bool found = false;
    for (int32_t i = 0; i < shaped.fCount; ++i)
      found |= shaped.fPoint[i].x == 100 && shaped.fPoint[i].y > 110;
    EXPECT_TRUE(found);
    curved = ScreenPatches();
    // Lifted mid-tones: every named patch brighter, the grey most of all.
    for (size_t i = 0; i < kPatches.size(); ++i) {
      SCOPED_TRACE(kPatches[i].name);
      EXPECT_GT(curved[i][0] + curved[i][1] + curved[i][2],
                edited[i][0] + edited[i][1] + edited[i][2]);
    }
    const size_t grey = IndexOf(kGrey);
    EXPECT_GT(curved[grey][1], edited[grey][1] + 10);
    Shot("06-curve-point");

    // The chart's corner circles dragged onto its corner patches.
    Choose(u"View/Edit Chart");
    Later(
        [this] {
          for (int corner = 0; corner < 4; ++corner)
            Later(
                [this, corner] {
                  DragCorner(corner, kCornerPatches[size_t(corner)]);
                },
                "drag corner");
        },
        "drag corners");
  });
  Stage("chart marked", [&] {
    for (int corner = 0; corner < 4; ++corner) {
      const CRealPoint at = Document().GetChartCorner(corner);
      EXPECT_NEAR(at.x, kCornerPatches[size_t(corner)].x, 2) << corner;
      EXPECT_NEAR(at.y, kCornerPatches[size_t(corner)].y, 2) << corner;
    }
    Shot("07-chart-marked");
    ClickPane("Project/LooksPanel/Button/AutoCreateColorAdjustments");
  });
  // It asks before replacing the red edit, then says it is done.
  Stage("confirm", [&] {
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.back().title, "Confirm");
    ClickAlertButton(
        "This operation will clear all existing color adjustments in the " +
            Project::IlluminantLabel1().ToStdString() + " and " +
            Project::IlluminantLabel2().ToStdString() +
            " color tables. Proceed?",
        FrameworkIDs().fAlertOk);
  });
  Stage("built", [&] {
    ASSERT_EQ(alerts.size(), 2u);
    ClickAlertButton("Color table(s) built successfully.",
                     FrameworkIDs().fAlertOk);
    Settle();
  });
  Stage("tables built", [&] {
    EXPECT_EQ(TheRecipe().ColorEditCount(0), 18);
    EXPECT_EQ(TheRecipe().ColorEditCount(1), 18);
    ASSERT_TRUE(TheRecipe().HasBaseProfile());
    EXPECT_EQ(TheRecipe().BaseProfile()->displayName, "ColorChecker");
    fitted = ScreenPatches();
    // The red edit is gone, the fit brings red back from yellow.
    EXPECT_LT(Turn(HueSat(edited[IndexOf(kRed)]).first,
                   HueSat(fitted[IndexOf(kRed)]).first),
              -3.0);
    Shot("08-tables-built");

    // Saved as journey.dcpr.
    Pick(folder / "journey");
    Choose(u"File/Save Recipe As...");
  });
  Stage("saved", [&] {
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_FALSE(TheRecipe().IsModified());
    EXPECT_EQ(TheRecipe().Name().ToStdString(), "journey");
    kept = Kept::Of(TheRecipe());
    savedBytes = twtest::ReadBytes(saved);
    Shot("09-saved");
    // Opened again: the same recipe, and no question (nothing changed).
    Pick(saved);
    Choose(u"File/Open Recipe...");
    Settle();
  });
  Stage("reopened", [&] {
    EXPECT_EQ(Kept::Of(TheRecipe()), kept);
    EXPECT_FALSE(TheRecipe().IsModified());
    EXPECT_EQ(alerts.size(), 2u) << alerts.back().message;
    // The same recipe draws the same image.
    const Patches again = ScreenPatches();
    for (size_t i = 0; i < kPatches.size(); ++i)
      EXPECT_LE(Distance(again[i], fitted[i]), 1) << kPatches[i].name;
    Shot("10-reopened");
    // Exported as journey.dcp.
    Pick(folder / "journey");
    Choose(FileItem(u"Export "));
  });
  Stage("export done", [&] {
    ClickAlertButton("journey.dcp was exported successfully.",
                     FrameworkIDs().fAlertOk);
  });
  Stage("exported", [&] {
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
    Shot("11-exported");

    // The red hue tuner's thumb dragged sideways.
    Choose(u"View/Edit Color Matrices");
    Later(
        [this] {
          auto* redHue = Project::FindPane<Ormund::CEditSlider>(
              &Editor(), Ormund::CObjID("Project/LooksPanel/RedHue1"), true);
          ASSERT_NE(redHue, nullptr);
          Ormund::CNelvoSlider* part = redHue->GetSlider();
          Ormund::CRegion thumb;
          part->GetThumbRegion(thumb, part->GetThumbPosition());
          const Ormund::CRect t = thumb.GetBoundsRect();
          const CPoint at = part->LocalToScreen(
              CPoint((t.left + t.right) / 2, (t.top + t.bottom) / 2));
          Drag({at, CPoint(at.x + 20, at.y), CPoint(at.x + 40, at.y)});
        },
        "drag tuner");
    Settle();
  });
  Stage("tuner changed", [&] {
    EXPECT_GT(TheRecipe().GetMatrixTuner(0), kept.tuners[0]);
    EXPECT_TRUE(TheRecipe().IsModified());
    tuned = ScreenPatches();
    EXPECT_GT(Distance(tuned[IndexOf(kRed)], fitted[IndexOf(kRed)]), 1);
    Shot("12-tuner-changed");
    Choose(u"File/Revert Recipe");
  });
  Stage("revert asked", [&] {
    ClickAlertButton("Revert 'journey' and discard changes?",
                     FrameworkIDs().fAlertOk);
    Settle();
  });
  Stage("reverted", [&] {
    EXPECT_EQ(TheRecipe().GetMatrixTuner(0), kept.tuners[0]);
    EXPECT_FALSE(TheRecipe().IsModified());
    EXPECT_EQ(Kept::Of(TheRecipe()), kept);
    // Back to what the saved recipe draws.
    const Patches back = ScreenPatches();
    for (size_t i = 0; i < kPatches.size(); ++i)
      EXPECT_LE(Distance(back[i], fitted[i]), 1) << kPatches[i].name;
    Shot("13-reverted");

    // Changed again, typed into its field this time.
    auto* redHue = Project::FindPane<Ormund::CEditSlider>(
        &Editor(), Ormund::CObjID("Project/LooksPanel/RedHue1"), true);
    ASSERT_NE(redHue, nullptr);
    Play(InputScript()
             .ClickOn(redHue->GetEditField()->GetNativeWindow())
             .Key(kVkHome)
             .Chord({kVkShift, kVkEnd})
             .Text(u"-20")
             .Key(kVkReturn));
  });
  // Exit answered Cancel, then the box closed, then Don't Save.
  Stage("typed", [&] {
    EXPECT_EQ(TheRecipe().GetMatrixTuner(0), -20);
    EXPECT_TRUE(TheRecipe().IsModified());
    Choose(u"File/Exit");
  });
  Stage("exit asked", [&] {
    ClickAlertButton("Save changes to \"journey\"?",
                     FrameworkIDs().fAlertCancel);
  });
  Stage("exit cancelled", [&] {
    EXPECT_TRUE(App().IsOpen());
    Shot("14-exit-cancelled");
    Choose(u"File/Exit");
  });
  Stage("exit asked again", [&] {
    EXPECT_EQ(alerts.back().message, "Save changes to \"journey\"?");
    // Closed from the keyboard, without a button.
    Play(InputScript().Chord({kVkMenu, kVkF4}));
  });
  Stage("exit closed", [&] {
    EXPECT_TRUE(App().IsOpen());
    EXPECT_TRUE(TheRecipe().IsModified());
    Shot("15-exit-closed");
    Choose(u"File/Exit");
  });
  Stage("exit for good", [&] {
    exitChosen = true;
    ClickAlertButton("Save changes to \"journey\"?",
                     FrameworkIDs().fAlertOther);  // Don't Save
  });

  const int32_t code = RunProgram();
  // The program ended where the user said so, with its exit code.
  EXPECT_TRUE(exitChosen);
  EXPECT_TRUE(stages.empty()) << stages.size() << " stages never ran";
  EXPECT_FALSE(giveUp);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(PApplication::Current(), nullptr);
  EXPECT_EQ(alerts.size(), 7u);
  EXPECT_EQ(twtest::ReadBytes(saved), savedBytes);
  for (const char* stage :
       {"01-start", "04-red-picked", "11-exported", "15-exit-closed"})
    EXPECT_TRUE(fs::exists(screens + "/" + stage + ".png")) << stage;
}

}  // namespace journey_test
