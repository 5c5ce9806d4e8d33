// Colour tables from a photographed chart: the corner order test, the
// patch grid, the neutral test and the confirmation's answers, then the
// whole fit on the test desk over a chart DNG our writer makes from the
// chart's reference colours (and over the shared chart photograph).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_rect.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_simple_image.h"
#include "dng/negative/dng_render.h"
#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_params.h"
#include "image_fixture.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "source/app/PChartSampler.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWAlerts.h"
#include "source/app/TWCommands.h"
#include "source/tw_chart_targets.h"
#include "source/tw_utils.h"
#include "tests/color_difference.h"
#include "tests/dng/dng_test_util.h"
#include "tests/outside_data.h"
#include "tests/source/recipe_test_util.h"

namespace chart_sampler_test {

using Ormund::CRealPoint;
using platform::testing::InputScript;
using Project::ChartCornersInOrder;
using Project::ChartPatchGrid;
using Project::PImageDocument;
using Project::PImagePane;

// Corners as the document keeps them: (vertical, horizontal).
struct Quad {
  CRealPoint c0, c1, c2, c3;
};

// The chart upright: top-left, bottom-left, bottom-right, top-right.
constexpr Quad kUpright{{40, 40}, {160, 40}, {160, 240}, {40, 240}};

TEST(ChartCorners, TheOrderFollowsHowTheImageIsShown) {
  using O = dng_image_orientation;
  const Quad& q = kUpright;
  // The same corners mirrored left to right: as a mirrored image shows
  // them, they run round the chart the right way again.
  const Quad mirrored{q.c3, q.c2, q.c1, q.c0};
  struct Case {
    const char* what;
    Quad quad;
    uint32_t orientation;
    bool inOrder;
  };
  const Case cases[] = {
      {"upright", q, O::kNormal, true},
      {"1 and 3 exchanged", {q.c0, q.c3, q.c2, q.c1}, O::kNormal, false},
      {"0 and 2 exchanged", {q.c2, q.c1, q.c0, q.c3}, O::kNormal, false},
      {"mirrored image, upright corners", q, O::kMirror, false},
      {"mirrored image, mirrored corners", mirrored, O::kMirror, true},
      // Turned a quarter: the stored image's bottom-left patch shows at
      // the top left.
      {"rotated a quarter", {q.c1, q.c2, q.c3, q.c0}, O::kRotate90CW, true},
      {"rotated a quarter, mirrored corners", mirrored, O::kRotate90CW, false},
      {"rotated a half", q, O::kRotate180, true},
      // Collinear corners count as in order.
      {"all on one line",
       {{0, 0}, {0, 10}, {0, 20}, {0, 30}},
       O::kNormal,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChartCornersInOrder(c.quad.c0, c.quad.c1, c.quad.c2, c.quad.c3,
                                  dng_image_orientation(c.orientation)),
              c.inOrder);
  }
}

TEST(ChartGrid, AnUprightChartGivesEvenlySpacedCentresRowByRow) {
  const Quad& q = kUpright;
  const auto grid = ChartPatchGrid(q.c0, q.c1, q.c2, q.c3, 4, 6);
  ASSERT_TRUE(grid.has_value());
  ASSERT_EQ(grid->size(), 24u);
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 6; ++j) {
      const CRealPoint& p = (*grid)[size_t(i * 6 + j)];
      // u and v are single precision.
      EXPECT_NEAR(p.x, 40 + 40 * i, 1e-4) << i << "," << j;
      EXPECT_NEAR(p.y, 40 + 40 * j, 1e-4) << i << "," << j;
    }
  }
}

TEST(ChartGrid, APerspectiveChartKeepsItsCornersAndStraightRows) {
  // The far edge (bottom) shorter: a chart seen from below.
  const Quad q{{0, 0}, {100, 30}, {100, 170}, {0, 200}};
  const auto grid = ChartPatchGrid(q.c0, q.c1, q.c2, q.c3, 4, 6);
  ASSERT_TRUE(grid.has_value());
  const auto& g = *grid;
  auto near = [](const CRealPoint& a, const CRealPoint& b) {
    return std::fabs(a.x - b.x) < 1e-4 && std::fabs(a.y - b.y) < 1e-4;
  };
  EXPECT_TRUE(near(g[0], q.c0));
  EXPECT_TRUE(near(g[5], q.c3));
  EXPECT_TRUE(near(g[18], q.c1));
  EXPECT_TRUE(near(g[23], q.c2));
  // Rows stay horizontal here, and the near rows (at the wide edge) lie
  // further apart than the far ones: a projective map, not a bilinear one.
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 1; j < 6; ++j)
      EXPECT_NEAR(g[size_t(i * 6 + j)].x, g[size_t(i * 6)].x, 1e-4);
  EXPECT_GT(g[6].x - g[0].x, g[18].x - g[12].x);
  EXPECT_GT(g[6].x, 100.0 / 3.0);
}

TEST(ChartGrid, ThreeCornersOnOneLineHaveNoGrid) {
  // Corners 1, 2 and 3 in a line.
  EXPECT_FALSE(ChartPatchGrid({0, 0}, {100, 0}, {100, 100}, {100, 200}, 4, 6)
                   .has_value());
  EXPECT_FALSE(
      ChartPatchGrid({5, 5}, {5, 5}, {5, 5}, {5, 5}, 10, 14).has_value());
}

TEST(ChartChecks, NeutralMeansEightBitChannelsWithinThree) {
  struct Case {
    double r, g, b;
    bool neutral;
  };
  const Case cases[] = {
      {0.5, 0.5, 0.5, true},
      {100 / 255.0, 103 / 255.0, 101 / 255.0, true},
      {100 / 255.0, 104 / 255.0, 101 / 255.0, false},
      // Rounded half away from zero: 100.5 -> 101, 103.49 -> 103.
      {100.5 / 255.0, 103.49 / 255.0, 102 / 255.0, true},
      {99.5 / 255.0, 103.5 / 255.0, 102 / 255.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.r * 255 << " " << c.g * 255 << " " << c.b * 255);
    EXPECT_EQ(Project::IsNeutral(dng_vector_3(c.r, c.g, c.b)), c.neutral);
  }
}

TEST(ChartChecks, OnlyOkGoesOnAfterTheConfirmation) {
  const auto& ids = Ormund::FrameworkIDs();
  EXPECT_TRUE(Project::ConfirmationProceeds(ids.fAlertOk));
  EXPECT_FALSE(Project::ConfirmationProceeds(ids.fAlertCancel));
  EXPECT_FALSE(Project::ConfirmationProceeds(Ormund::CObjID()));
}

// ---- The chart photographed by a camera whose raw space is linear
// ProPhoto RGB under D50: each patch's raw values are its reference
// colour at `exposure`, so that the fit reads back close to the targets.

// Patches of kPatch pixels in cells of kCell, kMargin around the chart.
constexpr int32_t kCell = 40;
constexpr int32_t kPatch = 30;
constexpr int32_t kMargin = 20;
constexpr int32_t kRowsPx = 2 * kMargin + 4 * kCell;
constexpr int32_t kColsPx = 2 * kMargin + 6 * kCell;

// The centre of a patch in image pixels (vertical, horizontal).
CRealPoint PatchCentre(int32_t row, int32_t column) {
  return CRealPoint(kMargin + kCell * row + kCell / 2,
                    kMargin + kCell * column + kCell / 2);
}

struct ChartLook {
  double exposure = 0.7;
  // The camera's white balance as shot; the chart's greys are (1, 1, 1).
  dng_vector_3 asShot{0.8, 1.0, 0.9};
  // A change of one patch's raw values (row, column, rgb), for faults.
  std::function<void(int32_t, int32_t, double (&)[3])> alter;
};

std::string WriteChartDng(const twtest::TempFolder& folder,
                          const ChartLook& look = {}) {
  fk_host host;
  auto negative = host.MakeNegative();
  negative->SetModelName("Chart Camera");
  negative->SetColorChannels(3);
  negative->SetColorKeys(0, 1, 2, 3);
  negative->SetDefaultCropSize(uint32_t(kColsPx), uint32_t(kRowsPx));
  {
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Chart Standard");
    profile->SetCalibrationIlluminant1(23);  // D50
    profile->SetColorMatrix1(dng_space_ProPhoto::Get().MatrixFromPCS());
    negative->AddProfile(std::move(profile));
  }
  negative->SetCameraNeutral(look.asShot);
  negative->SetWhiteLevel(65535);
  negative->SetBlackLevel(0);

  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, kRowsPx, kColsPx), 3, kPixelType_uint16,
      host.Allocator());
  dng_pixel_buffer buffer;
  image->GetPixelBuffer(buffer);
  auto fill = [&](int32_t top, int32_t left, int32_t bottom, int32_t right,
                  const double(&rgb)[3]) {
    for (int32_t r = top; r < bottom; ++r)
      for (int32_t c = left; c < right; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          *buffer.DirtyPixel_uint16(r, c, p) =
              uint16_t(std::lround(std::clamp(rgb[p], 0.0, 1.0) * 65535.0));
  };
  const double surround[3] = {0.02, 0.02, 0.02};
  fill(0, 0, kRowsPx, kColsPx, surround);
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t column = 0; column < 6; ++column) {
      dng_vector_3 hsv;
      Project::Target24D50(hsv, row, column);
      float r = 0, g = 0, b = 0;
      HueSatValToRGB(float(hsv[0]), float(hsv[1]), float(hsv[2]), r, g, b);
      double rgb[3] = {r * look.exposure, g * look.exposure, b * look.exposure};
      if (look.alter) look.alter(row, column, rgb);
      const int32_t top = kMargin + kCell * row + (kCell - kPatch) / 2;
      const int32_t left = kMargin + kCell * column + (kCell - kPatch) / 2;
      fill(top, left, top + kPatch, left + kPatch, rgb);
    }
  }
  negative->SetStage1Image(std::move(image));

  const std::string path = folder / "chart.dng";
  dng_file_stream stream(path.c_str(), true);
  dng_image_writer writer;
  writer.WriteDng(host, stream, *negative, nullptr, 1, nullptr);
  stream.FlushWriteBuffer();
  return path;
}

// ---- The fit on the test desk ----

constexpr char kBuilt[] = "Color table(s) built successfully.";
constexpr char kCannotRead[] =
    "Cannot read color patches. Please use the four color circles to "
    "identify the four corner patches of the chart and try again.";

class ChartFit : public image_fixture::ImageAppTest {
 protected:
  Project::RecipeEditorWindow& Editor() { return *App().EditorWindow(); }
  PImagePane& Pane() { return *App().FrontImagePane(); }

  // Opens the chart with the Chart tab shown.
  PImageDocument& OpenChart(const ChartLook& look = {}) {
    EXPECT_TRUE(folder.ok());
    PImageDocument* document = Open(WriteChartDng(folder, look));
    EXPECT_TRUE(harness.Command(Project::Commands().goToChart));
    return *document;
  }
  // The user drags a corner's circle onto an image point.
  void DragCorner(int corner, const CRealPoint& to) {
    PImagePane& pane = Pane();
    const CRealPoint from = pane.GetDocument()->GetChartCorner(corner);
    auto screen = [&pane](const CRealPoint& image) {
      return pane.LocalToScreen(pane.NegativeToView(image.x, image.y));
    };
    const Ormund::CPoint a = screen(from), b = screen(to);
    InputScript script;
    script.MoveTo(a.x, a.y).Press().MoveTo((a.x + b.x) / 2, (a.y + b.y) / 2);
    script.MoveTo(b.x, b.y).Release();
    harness.Desk().RunScript(std::move(script));
    harness.Pump();
  }
  // The corner patches of the chart fixture, corner by corner.
  static CRealPoint CornerPatch(int corner) {
    return PatchCentre(corner == 1 || corner == 2 ? 3 : 0, corner >= 2 ? 5 : 0);
  }
  // All four circles dragged onto the corner patches.
  void MarkCornerPatches() {
    for (int corner = 0; corner < 4; ++corner)
      DragCorner(corner, CornerPatch(corner));
  }
  // The same corners set on the document, for tests of what follows the
  // marking or of how the circles look: each drag step redraws the whole
  // pane, twelve full renders that only DraggedCircles... and the journey
  // have to look at.
  void PlaceCornersOnPatches(PImageDocument& document) {
    for (int corner = 0; corner < 4; ++corner)
      document.SetChartCorner(corner, CornerPatch(corner));
  }
  // 1-based position of the Chart tab's table popup: 1 both tables, 2 the
  // first illuminant's, 3 the second's.
  void ChooseTables(uint32_t position) {
    auto* popup = Project::FindPane<Ormund::CRadioPopup>(
        &Editor(), Ormund::CObjID("Project/LooksPanel/AutoProfileTable"), true);
    ASSERT_NE(popup, nullptr);
    popup->SetSelection(position, false);
  }
  // The "Create Color Table..." button, its alerts answered in order; the
  // messages of the alerts it showed.
  std::vector<std::string> Create(std::vector<Ormund::CObjID> answers = {
                                      Ormund::FrameworkIDs().fAlertOk}) {
    const size_t before = harness.AlertLog().size();
    for (const Ormund::CObjID& answer : answers)
      harness.AnswerNextAlert(answer);
    Ormund::CCommandMessage press(
        Ormund::CObjID("Project/LooksPanel/Button/AutoCreateColorAdjustments"));
    EXPECT_TRUE(Editor().DoCommand(&press));
    harness.Pump();
    std::vector<std::string> shown;
    const auto log = harness.AlertLog();
    for (size_t i = before; i < log.size(); ++i)
      shown.push_back(log[i].message);
    return shown;
  }
  size_t ColorCheckerEntries() {
    size_t n = 0;
    for (const auto& entry : Recipe().BaseProfiles())
      n += entry->displayName == "ColorChecker";
    return n;
  }
};

TEST_F(ChartFit, DraggedCirclesOnTheCornerPatchesGiveEighteenEditsInBoth) {
  PImageDocument& document = OpenChart();
  MarkCornerPatches();
  for (int corner = 0; corner < 4; ++corner) {
    const CRealPoint at = document.GetChartCorner(corner);
    const CRealPoint want = CornerPatch(corner);
    EXPECT_NEAR(at.x, want.x, 1.0) << corner;
    EXPECT_NEAR(at.y, want.y, 1.0) << corner;
  }
  const std::string asShot = document.WindowTitle().ToStdString();

  EXPECT_EQ(Create(), std::vector<std::string>{kBuilt});
  EXPECT_EQ(Recipe().ColorEditCount(0), 18);
  EXPECT_EQ(Recipe().ColorEditCount(1), 18);
  EXPECT_EQ(Recipe().ColorAdjustments1(), Recipe().ColorAdjustments2());
  ASSERT_TRUE(Recipe().HasBaseProfile());
  EXPECT_EQ(Recipe().BaseProfile()->displayName, "ColorChecker");
  EXPECT_FALSE(Recipe().BaseProfile()->profile.HasLookTable());
  EXPECT_TRUE(Recipe().IsModified());
  EXPECT_EQ(ColorCheckerEntries(), 1u);
  // The white balance now comes from the grey patch, not the camera.
  EXPECT_NE(document.WindowTitle().ToStdString(), asShot);
  EXPECT_FALSE(Editor().IsChartTabShown());
  // The chart's raw values are its reference colours, darker: each edit
  // moves its patch's hue and saturation by no more than rounding.
  for (const Project::ColorEdit& edit : Recipe().ColorAdjustments1()) {
    EXPECT_LE(std::abs(edit.HueAdjust), 1) << edit.SrcHue;
    EXPECT_LE(std::abs(edit.SatAdjust), 1) << edit.SrcHue;
  }

  // Again: the tables have edits now, so it asks first, and the one
  // "ColorChecker" entry is reused.
  const auto again = Create(
      {Ormund::FrameworkIDs().fAlertOk, Ormund::FrameworkIDs().fAlertOk});
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1], kBuilt);
  EXPECT_EQ(ColorCheckerEntries(), 1u);
  EXPECT_EQ(Recipe().ColorEditCount(0), 18);
}

TEST_F(ChartFit, CirclesOutOfOrderOrInALineCannotReadThePatches) {
  PImageDocument& document = OpenChart();
  PlaceCornersOnPatches(document);
  const std::string title = document.WindowTitle().ToStdString();
  const std::string base = Recipe().BaseProfile()->displayName;
  struct Case {
    const char* what;
    CRealPoint c1, c3;
  };
  const Case cases[] = {
      {"1 and 3 exchanged", PatchCentre(0, 5), PatchCentre(3, 0)},
      // Corners 1, 2 and 3 on the bottom row.
      {"three on one line", PatchCentre(3, 0), PatchCentre(3, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    document.SetChartCorner(1, c.c1);
    document.SetChartCorner(3, c.c3);
    EXPECT_EQ(Create(), std::vector<std::string>{kCannotRead});
    EXPECT_EQ(Recipe().ColorEditCount(0) + Recipe().ColorEditCount(1), 0);
    EXPECT_EQ(Recipe().BaseProfile()->displayName, base);
    EXPECT_EQ(document.WindowTitle().ToStdString(), title);
  }
}

TEST_F(ChartFit, ExposureAndColourCastsAreToldByRowAndColumn) {
  struct Case {
    const char* what;
    int32_t row, column;
    double scale[3];
    std::string message;
    bool balanced;  // the white balance changed before the stop
  };
  const Case cases[] = {
      {"a clipped grey patch for the white balance",
       3,
       1,
       {9, 9, 9},
       "Unable to set white balance using gray patches. Please use the four "
       "color circles to identify the four corner patches of the chart and "
       "try again.",
       false},
      {"a clipped colour patch",
       1,
       3,
       {20, 20, 20},
       "The patch in row 2, column 4, appears to be overexposed. Please "
       "reshoot the chart carefully and try again.",
       true},
      {"a grey patch with a cast",
       3,
       3,
       {1.2, 1, 1},
       "Non-neutral gray patches. The gray patch in row 4, column 4, has a "
       "significant color cast. Please reshoot the chart carefully to avoid "
       "color casts and try again.",
       true},
      {"a grey patch too dark",
       3,
       3,
       {0.01, 0.01, 0.01},
       "The patch in row 4, column 4, appears to be underexposed. Please "
       "reshoot the chart carefully and try again.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChartLook look;
    look.alter = [&c](int32_t row, int32_t column, double(&rgb)[3]) {
      if (row != c.row || column != c.column) return;
      for (int p = 0; p < 3; ++p) rgb[p] *= c.scale[p];
    };
    PImageDocument& document = OpenChart(look);
    PlaceCornersOnPatches(document);
    const std::string title = document.WindowTitle().ToStdString();
    EXPECT_EQ(Create(), std::vector<std::string>{c.message});
    EXPECT_EQ(document.WindowTitle().ToStdString() != title, c.balanced);
    EXPECT_EQ(Recipe().ColorEditCount(0) + Recipe().ColorEditCount(1), 0);
    EXPECT_NE(Recipe().BaseProfile()->displayName, "ColorChecker");
    App().CloseAllImages();
    harness.Pump();
  }
}

TEST_F(ChartFit, TheFirstTableAloneAsksNothingWhenOnlyTheSecondHasEdits) {
  PlaceCornersOnPatches(OpenChart());
  Editor().SetEditedIlluminant(1);
  Recipe().AddColorEdit(30, 40, 5, 5, 0, false);
  Recipe().AddColorEdit(200, 60, -5, 0, 0, false);
  const std::vector<Project::ColorEdit> second = Recipe().ColorAdjustments2();
  ASSERT_EQ(Recipe().ColorEditCount(0), 0);
  ChooseTables(2);

  EXPECT_EQ(Create(), std::vector<std::string>{kBuilt});
  EXPECT_EQ(Editor().GetEditedIlluminant(), 0);
  EXPECT_EQ(Recipe().ColorEditCount(0), 18);
  EXPECT_EQ(Recipe().ColorAdjustments2(), second);
}

TEST_F(ChartFit, CancelOrAClosedBoxKeepsTheTablesAndTheNewWhiteBalance) {
  PImageDocument& document = OpenChart();
  PlaceCornersOnPatches(document);
  Recipe().AddColorEdit(30, 40, 5, 5, 0, true);
  ASSERT_EQ(Recipe().ColorEditCount(0), 1);
  ASSERT_EQ(Recipe().ColorEditCount(1), 1);
  const std::string base = Recipe().BaseProfile()->displayName;

  // Cancel.
  std::string title = document.WindowTitle().ToStdString();
  const auto shown = Create({Ormund::FrameworkIDs().fAlertCancel});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "This operation will clear all existing color adjustments in the " +
                Project::IlluminantLabel1().ToStdString() + " and " +
                Project::IlluminantLabel2().ToStdString() +
                " color tables. Proceed?");
  const Ormund::testing::AlertRecord confirm = harness.AlertLog().back();
  EXPECT_EQ(confirm.title, "Confirm");
  EXPECT_EQ(confirm.icon, Project::kIconWarning);
  EXPECT_EQ(confirm.buttons.size(), 2u);
  EXPECT_EQ(confirm.defaultButton,
            Ormund::FrameworkIDs().fAlertOk.GetName().ToStdString());
  EXPECT_NE(document.WindowTitle().ToStdString(), title);

  // A box closed without a button: no consent either.
  document.ResetWhiteBalance(true);
  title = document.WindowTitle().ToStdString();
  auto previous = Ormund::CMessageAlert::SetShowHook(
      [](Ormund::CMessageAlert& alert) { alert.Close(); });
  (void)Create({});
  Ormund::CMessageAlert::SetShowHook(std::move(previous));
  EXPECT_NE(document.WindowTitle().ToStdString(), title);

  for (int32_t illuminant : {0, 1})
    EXPECT_EQ(Recipe().ColorEditCount(illuminant), 1) << illuminant;
  EXPECT_EQ(Recipe().BaseProfile()->displayName, base);
  EXPECT_EQ(ColorCheckerEntries(), 0u);
}

TEST_F(ChartFit, TheCirclesShowOnlyOnTheChartTab) {
  PImageDocument& document = OpenChart();
  PlaceCornersOnPatches(document);
  PImagePane& pane = Pane();
  const auto window = document.GetImageWindow()->GetHandle();
  auto pixelAt = [&](int corner) {
    pane.Redraw(true);
    harness.Pump();
    const CRealPoint c = document.GetChartCorner(corner);
    const Ormund::CPoint at =
        pane.LocalToContext(pane.NegativeToView(c.x, c.y));
    return harness.Desk().Pixel(window, at.x, at.y) & 0xFFFFFFu;
  };
  for (int corner = 0; corner < 4; ++corner) {
    const Project::ChartCornerLook& look =
        Project::kChartCornerLooks[size_t(corner)];
    EXPECT_EQ(pixelAt(corner), (uint32_t(look.red) << 16) |
                                   (uint32_t(look.green) << 8) | look.blue)
        << corner;
  }
  ASSERT_TRUE(harness.Command(Project::Commands().goToColorTable));
  const Project::ChartCornerLook& first = Project::kChartCornerLooks[0];
  EXPECT_NE(pixelAt(0), (uint32_t(first.red) << 16) |
                            (uint32_t(first.green) << 8) | first.blue);
}

// The sampler reads scene-referred light: each patch of the chart in
// proportion to its raw values, the darkest too, whatever black rendering
// the base profile asks for; so the fit is the same with either.
TEST_F(ChartFit, TheSamplerReadsEveryPatchInProportionToItsLight) {
  PImageDocument& document = OpenChart();
  PlaceCornersOnPatches(document);
  ASSERT_FALSE(document.ProfileList().empty());
  const dng_camera_profile embedded = document.ProfileList().front()->profile;
  const ChartLook look;
  std::vector<Project::ColorEdit> edits[2];
  for (const bool noDefaultBlack : {false, true}) {
    SCOPED_TRACE(noDefaultBlack ? "no default black" : "default black");
    dng_camera_profile base(embedded);
    if (noDefaultBlack) {
      base.SetProfileName("Chart No Black");
      dng_profile_extra_tags extra;
      extra.fDefaultBlackRender = 1u;
      base.SetExtraTags(extra);
    }
    Recipe().SetBaseProfile(twtest::MakeEntry(base, "Chart Camera"), true);
    harness.Pump();
    const dng_camera_profile* sampler =
        document.Negative()->ProfileByNameDigest(document.samplerReference,
                                                 false);
    ASSERT_NE(sampler, nullptr);
    ASSERT_EQ(sampler->ExtraTags().fDefaultBlackRender.has_value(),
              noDefaultBlack);
    // The second fit asks before it replaces the first one's edits.
    std::vector<Ormund::CObjID> answers(noDefaultBlack ? 2 : 1,
                                        Ormund::FrameworkIDs().fAlertOk);
    const auto shown = Create(answers);
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.back(), kBuilt);
    edits[noDefaultBlack] = Recipe().ColorAdjustments1();

    // No standard default that changes linear colours is left.
    const fk_params settings = PImagePane::SamplerSettings(document);
    for (uint32_t index = 0; index < kAdjustParamCount; ++index)
      EXPECT_EQ(settings.fAdjust.Value(index),
                double(AdjustParamDefault(index, kAdjustDefaultsNeutral)))
          << AdjustParamName(index);

    // Each patch reads its raw values, the reference colour times the
    // exposure, up to the gains of the white balance that the second grey
    // patch set (its reference is not quite neutral).
    PImagePane& pane = Pane();
    std::vector<dng_vector> read, raw;
    for (int32_t row = 0; row < 4; ++row) {
      for (int32_t column = 0; column < 6; ++column) {
        const CRealPoint c = PatchCentre(row, column);
        read.push_back(
            pane.SampleColor(pane.SampleRectAt(pane.NegativeToView(c.x, c.y))));
        dng_vector_3 hsv;
        Project::Target24D50(hsv, row, column);
        float r = 0, g = 0, b = 0;
        HueSatValToRGB(float(hsv[0]), float(hsv[1]), float(hsv[2]), r, g, b);
        raw.push_back(look.exposure * dng_vector_3(r, g, b));
      }
    }
    const size_t grey = 3 * 6 + 1;
    for (size_t i = 0; i < read.size(); ++i)
      for (uint32_t p = 0; p < 3; ++p) {
        const double want = raw[i][p] * read[grey][p] / raw[grey][p];
        EXPECT_NEAR(read[i][p], want, 0.01 * want + 0.0003)
            << "patch " << i << " plane " << p;
      }
  }
  EXPECT_EQ(edits[0], edits[1]);
}

// The chart's raw hues turned and its saturations scaled patch by patch:
// each edit must turn its patch back and scale it back towards the
// reference.
TEST_F(ChartFit, EachEditUndoesItsPatchsTurnAndSaturationChange) {
  // Degrees the raw hue turns and factor of the raw saturation, by
  // colour patch (rows 0 to 2).
  auto turn = [](int32_t index) { return 12.0 * ((index % 5) - 2) + 3.0; };
  auto scale = [](int32_t index) { return index % 2 ? 0.8 : 1.1; };
  ChartLook look;
  look.alter = [&](int32_t row, int32_t column, double(&rgb)[3]) {
    if (row > 2) return;
    const int32_t index = row * 6 + column;
    float h = 0, s = 0, v = 0;
    RGBToHueSatVal(float(rgb[0]), float(rgb[1]), float(rgb[2]), h, s, v);
    h += float(turn(index) / 60.0);
    if (h < 0) h += 6;
    if (h >= 6) h -= 6;
    s = std::min(float(s * scale(index)), 0.98f);
    float r = 0, g = 0, b = 0;
    HueSatValToRGB(h, s, v, r, g, b);
    rgb[0] = r, rgb[1] = g, rgb[2] = b;
  };
  PlaceCornersOnPatches(OpenChart(look));
  ASSERT_EQ(Create(), std::vector<std::string>{kBuilt});
  const std::vector<Project::ColorEdit>& edits = Recipe().ColorAdjustments1();
  // One edit per colour patch, row by row: the 18 of rows 0 to 2.
  ASSERT_EQ(edits.size(), 18u);
  for (int32_t index = 0; index < 18; ++index) {
    const Project::ColorEdit& edit = edits[size_t(index)];
    SCOPED_TRACE(testing::Message()
                 << "patch " << index << " turned " << turn(index) << " scaled "
                 << scale(index));
    dng_vector_3 target;
    Project::Target24D50(target, index / 6, index % 6);
    // The edit sits where the patch now reads.
    EXPECT_NEAR(
        Project::HueDifference(float(edit.SrcHue), float(target[0] * 60.0)),
        turn(index), 1.5);
    EXPECT_NEAR(edit.HueAdjust, -turn(index), 1.0);
    // Saturation scaled back: up by about 60 x (1 / 0.8 - 1) = 15 where
    // it was lowered, down by about 60 x (1 / 1.1 - 1) = -5 where raised
    // (the render moves low and dark patches' saturation a little).
    if (scale(index) < 1.0)
      EXPECT_GE(edit.SatAdjust, 8);
    else
      EXPECT_LE(edit.SatAdjust, -2);
  }
}

// The shared chart photograph rendered apart from the sampler and from the
// raw engine: the DNG layer's own renderer, linear ProPhoto RGB, no black
// point, no tone curve, with the white balance the fit set and the
// recipe's profile with or without its edits. Each patch's mean over the
// fit's sample square, scaled so the greys meet their targets, is compared
// with its reference colour in CIEDE2000.
class ChartPhotograph : public ChartFit {
 protected:
  struct Errors {
    double mean18 = 0, max18 = 0, mean24 = 0, max24 = 0;
  };

  Errors Measure(PImageDocument& document,
                 const std::vector<CRealPoint>& centres, bool useEdits) {
    dng_camera_profile profile;
    Recipe().MakeCameraProfile("Measure", &document,
                               document.Negative()->ModelName().Text(),
                               useEdits, false, profile);
    dng_curve_point_list noCurve;
    noCurve.Clear();
    profile.SetToneCurve(noCurve);

    dng_host host;
    auto camera = twtest::OpenCameraDng(host, twtest::CameraStage::kStage3);
    EXPECT_NE(camera, nullptr);
    if (!camera) return {};
    dng_negative& negative = *camera->negative;
    negative.ClearProfiles();
    negative.AddProfile(std::make_unique<dng_camera_profile>(profile));
    negative.SetCameraNeutral(document.CameraNeutral());

    dng_render render(host, negative);
    render.SetShadows(0.0);
    render.SetToneCurve(dng_1d_identity::Get());
    // A negative exposure would bend the highlights; lift it to 0.
    double baseline =
        negative.BaselineExposure() - std::log2(negative.Stage3Gain());
    if (const auto& offset = profile.ExtraTags().fBaselineExposureOffset)
      baseline += offset->AsReal64();
    render.SetExposure(std::max(0.0, -baseline));
    render.SetFinalSpace(dng_space_ProPhoto_Linear::Get());
    render.SetFinalPixelType(kPixelType_real32);
    const std::unique_ptr<dng_image> image = render.Render();

    // Each patch over the square the fit sampled it with (stage-3 pixels).
    PImagePane& pane = Pane();
    const dng_point_int32 origin = negative.DefaultCropArea().TopLeft();
    std::vector<dng_vector_3> rendered, wanted;
    double renderedGrey = 0, wantedGrey = 0;
    for (int32_t index = 0; index < 24; ++index) {
      const CRealPoint& c = centres[size_t(index)];
      dng_rect_int32 area = pane.SampleRectAt(pane.NegativeToView(c.x, c.y));
      area.t -= origin.v, area.b -= origin.v;
      area.l -= origin.h, area.r -= origin.h;
      std::vector<float> samples(size_t(area.W()) * area.H() * 3);
      dng_pixel_buffer buffer;
      buffer.fArea = area;
      buffer.fPlanes = 3;
      buffer.fPixelType = kPixelType_real32;
      buffer.fPixelSize = 4;
      buffer.fPlaneStep = 1;
      buffer.fColStep = 3;
      buffer.fRowStep = int32_t(area.W() * 3);
      buffer.fData = samples.data();
      image->ReadPixels(buffer);
      double m[3] = {};
      for (size_t i = 0; i < samples.size(); ++i) m[i % 3] += samples[i];
      const double n = double(samples.size() / 3);
      rendered.emplace_back(m[0] / n, m[1] / n, m[2] / n);

      dng_vector_3 t;
      Project::Target24D50(t, index / 6, index % 6);
      float r = 0, g = 0, b = 0;
      HueSatValToRGB(float(t[0]), float(t[1]), float(t[2]), r, g, b);
      wanted.emplace_back(r, g, b);
      // The four greys of the bottom row.
      if (index >= 19 && index <= 22) {
        renderedGrey += rendered.back()[1];
        wantedGrey += g;
      }
    }
    const dng_matrix& toXYZ = dng_space_ProPhoto::Get().MatrixToPCS();
    Errors e;
    for (size_t i = 0; i < 24; ++i) {
      const dng_vector xr = toXYZ * ((wantedGrey / renderedGrey) * rendered[i]);
      const dng_vector xw = toXYZ * wanted[i];
      const double d =
          twtest::DeltaE2000(twtest::XYZToLab(xr), twtest::XYZToLab(xw));
      if (i < 18) {
        e.mean18 += d / 18.0;
        e.max18 = std::max(e.max18, d);
      }
      e.mean24 += d / 24.0;
      e.max24 = std::max(e.max24, d);
    }
    return e;
  }
};

TEST_F(ChartPhotograph, TheFitBringsThePatchesNearerTheirReference) {
  const std::string path = ChartPath();
  if (path.empty()) TW_SKIP_OR_FAIL_IN_CI("no " + twtest::CameraDngPath());
  PImageDocument& document = *Open(path);
  // The 24-patch chart's corner patches in this photograph.
  const CRealPoint corners[4] = {
      {628, 717}, {930, 705}, {918, 1255}, {610, 1255}};
  for (int corner = 0; corner < 4; ++corner)
    document.SetChartCorner(corner, corners[corner]);
  ASSERT_EQ(Create(), std::vector<std::string>{kBuilt});
  EXPECT_EQ(Recipe().ColorEditCount(0), 18);
  EXPECT_EQ(Recipe().ColorEditCount(1), 18);

  const auto centres =
      ChartPatchGrid(corners[0], corners[1], corners[2], corners[3], 4, 6);
  ASSERT_TRUE(centres.has_value());
  const Errors before = Measure(document, *centres, false);
  const Errors after = Measure(document, *centres, true);
  for (const auto& [name, value] :
       {std::pair{"Before", before}, std::pair{"After", after}}) {
    RecordProperty(std::string("DeltaEMean18") + name,
                   std::to_string(value.mean18));
    RecordProperty(std::string("DeltaEMax18") + name,
                   std::to_string(value.max18));
    RecordProperty(std::string("DeltaEMean24") + name,
                   std::to_string(value.mean24));
    RecordProperty(std::string("DeltaEMax24") + name,
                   std::to_string(value.max24));
  }
  // Measured over the colour patches: 3.79 unfitted, 2.14 fitted. A fit
  // that measured through a black point (4.80), turned hues the wrong way
  // (5.13) or scaled saturation inversely (4.10) leaves them further off.
  EXPECT_LE(after.mean18, 0.6 * before.mean18)
      << before.mean18 << " -> " << after.mean18;
}

}  // namespace chart_sampler_test
