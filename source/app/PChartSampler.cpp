/*
 * Turns a photographed colour chart into colour edits of the recipe. The user drags four circles
 * onto the chart's corner patches; the document keeps those corners in image coordinates, and a
 * perspective map spreads them into a grid of patch centres. The build then sets the white balance
 * on one grey patch, measures the patches, checks clipping and the greys, and asks before edits
 * are lost. Only then does it replace the tables, adding one edit per coloured patch. The order
 * matters: the measurements are taken after the new white balance is set, and a failed check
 * returns before the recipe is touched.
 */
#include "source/app/PChartSampler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_hue_sat_map.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/tools/CColor.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/tools/CPen.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImagePane.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWAlerts.h"
#include "source/app/TWCommands.h"
#include "source/tw_assert.h"
#include "source/tw_chart_targets.h"
#include "source/tw_color_checker_entry.h"
#include "source/tw_recipe.h"
#include "source/tw_utils.h"

namespace Project {

using Ormund::CPoint;
using Ormund::CRealPoint;
using Ormund::CString;

// Indexed by corner number, so the order is a rule: top left, bottom left, bottom right, top right
// of an upright chart. The order test and the patch grid take corners 0 to 3 in this same
// sequence.
const std::array<ChartCornerLook, 4> kChartCornerLooks = {{
    {119, 83, 69, true},     // dark skin, row 1 column 1
    {247, 246, 242, false},  // white, row 4 column 1
    {51, 52, 54, true},      // black, row 4 column 6
    {96, 190, 172, true},    // bluish green, row 1 column 6
}};

namespace {

constexpr char kCannotRead[] =
    "Cannot read color patches. Please use the four color circles to "
    "identify the four corner patches of the chart and try again.";
constexpr char kCannotSetWhiteBalance[] =
    "Unable to set white balance using gray patches. Please use the four "
    "color circles to identify the four corner patches of the chart and try "
    "again.";
constexpr char kCannotCheckWhiteBalance[] =
    "Unable to check white balance using gray patches. Please use the four "
    "color circles to identify the four corner patches of the chart and try "
    "again.";
constexpr char kBuilt[] = "Color table(s) built successfully.";

// Patches whose largest channel reads above this are clipped.
constexpr double kOverexposed = 0.95;
// Grey patches whose largest channel reads below this are too dark.
constexpr double kUnderexposed = 0.0035;

void Alert(const std::string& text) { ShowErrorAlert(CString::FromUTF8(text)); }

// "row R, column C" counted from 1.
std::string PatchPlace(int32_t index) {
  // Patches are numbered row by row from 0. With six columns, index 8 gives 8 / 6 + 1 = row 2 and
  // 8 % 6 + 1 = column 3.
  return "row " + std::to_string(index / kChartColumns + 1) + ", column " +
         std::to_string(index % kChartColumns + 1);
}

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3, so positive and
// negative adjustments round alike.
int32_t RoundHalfAway(double x) { return int32_t(std::lround(x)); }

// The question before the fit clears edits; empty when there are none
// to lose.
std::string ClearingQuestion(Recipe& recipe, int32_t choice) {
  // Choice 0 stands for both tables, 1 for the first and 2 for the second. For choice 0 the sum is
  // tested, so edits in either table are enough to ask.
  const int32_t n0 = recipe.ColorEditCount(0);
  const int32_t n1 = recipe.ColorEditCount(1);
  const std::string label1 = IlluminantLabel1().ToStdString();
  const std::string label2 = IlluminantLabel2().ToStdString();
  const std::string start =
      "This operation will clear all existing color adjustments in the ";
  if (choice == 0 && n0 + n1 != 0)
    return start + label1 + " and " + label2 + " color tables. Proceed?";
  if (choice == 1 && n0 != 0) return start + label1 + " color table. Proceed?";
  if (choice == 2 && n1 != 0) return start + label2 + " color table. Proceed?";
  return {};
}

// The "ColorChecker" base profile, made from the base profile the first
// time; it is the recipe's base profile afterwards.
const BaseProfileEntry* UseColorCheckerBase(Recipe& recipe) {
  // An entry already in the list is reused, so repeated builds do not add another one.
  if (const BaseProfileEntry* entry = FindColorCheckerEntry(recipe)) {
    recipe.SetBaseProfile(*entry, false);
    return entry;
  }
  if (!TW_ASSERT(recipe.HasBaseProfile(), "bad base profile")) return nullptr;
  BaseProfileEntry made;
  MakeColorCheckerEntry(*recipe.BaseProfile(), made);
  if (!TW_ASSERT(recipe.AddBaseProfileToList(made),
                 "could not add CC base profile"))
    return nullptr;
  recipe.SetBaseProfile(made, false);
  // Looked up again because the caller gets a pointer: it must point to the recipe's own entry,
  // not to the local one, which ends with this function.
  const BaseProfileEntry* entry = FindColorCheckerEntry(recipe);
  TW_ASSERT(entry != nullptr, "bad CC base profile");
  return entry;
}

}  // namespace

// ---- Corners ----

ChartSamplerTracker::ChartSamplerTracker(PImagePane* pane, uint32_t corner)
    : CTracker(pane, 0), fPane(pane), fCorner(corner) {}

// Stores the position on every call, so the document is up to date throughout the drag and nothing
// is left to do when it ends.
bool ChartSamplerTracker::ContinueTracking(bool, bool) {
  MoveChartCorner(*fPane, GetCurrentEvent().GetPoint(), fCorner);
  return true;
}

// The view point is converted to image coordinates before it is stored, so a corner stays on its
// patch when the view is zoomed or scrolled. The stored point has the vertical position in x and
// the horizontal one in y; the geometry below depends on that.
void MoveChartCorner(PImagePane& pane, const CPoint& point, uint32_t corner) {
  if (!TW_ASSERT(corner < 4, "bad index")) return;
  PImageDocument* document = pane.GetDocument();
  if (!TW_ASSERT(document != nullptr, "bad doc")) return;
  const dng_point_real64 image = pane.ViewToNegative(point);
  document->SetChartCorner(int(corner), CRealPoint(image.v, image.h));
  pane.Repaint(false);
}

void DrawChartCorners(PImagePane& pane, const Ormund::CDrawArea& area) {
  PImageDocument* document = pane.GetDocument();
  Ormund::CSystemPort* port = area.GetPort();
  if (!document || !port) return;
  for (uint32_t i = 0; i < 4; ++i) {
    const CRealPoint corner = document->GetChartCorner(int(i));
    // The way back from MoveChartCorner: stored image position to view position, worked out at
    // each drawing.
    const CPoint p = pane.NegativeToView(corner.x, corner.y);
    const ChartCornerLook& look = kChartCornerLooks[i];
    const uint32_t outline = look.whiteOutline ? 255 : 0;
    const Ormund::CInk fill(
        Ormund::CColor::ConstructFromRGB(look.red, look.green, look.blue));
    const Ormund::CPen pen(
        Ormund::CColor::ConstructFromRGB(outline, outline, outline), 1, 1);
    // Both edges of the square belong to it, as they do to the hit test.
    port->PaintFrameOval(
        Ormund::CRect(p.x - kChartCornerRadius, p.y - kChartCornerRadius,
                      p.x + kChartCornerRadius + 1,
                      p.y + kChartCornerRadius + 1),
        fill, pen);
  }
}

// ---- Geometry ----

bool ChartCornersInOrder(const CRealPoint& c0, const CRealPoint& c1,
                         const CRealPoint& c2, const CRealPoint& c3,
                         const dng_image_orientation& orientation) {
  // An axis swap or a flip each reverses the direction in which the corners run round the chart,
  // so only an odd number of them changes the expected sign. A quarter turn, one swap with one
  // flip, is even and keeps it.
  const int odd = int(orientation.SwapsAxes()) +
                  int(orientation.FlipsHorizontally()) +
                  int(orientation.FlipsVertically());
  const float s = (odd % 2) ? -1.0f : 1.0f;
  // (x, y) hold (vertical, horizontal).
  auto cross = [](const CRealPoint& a, const CRealPoint& b,
                  const CRealPoint& c) {
    // Positive when the path a, b, c turns the expected way. For corners (0, 0), (3, 0), (3, 5),
    // given as (vertical, horizontal), it is 0 * 0 - 5 * (0 - 3) = 15; going round the other way,
    // (0, 0), (0, 5), (3, 5), gives -15.
    return (float(a.y) - float(b.y)) * (float(c.x) - float(b.x)) -
           (float(c.y) - float(b.y)) * (float(a.x) - float(b.x));
  };
  // All four turns must agree, which refuses crossed, dented and mirrored outlines. A turn of
  // exactly zero passes here; corners 1, 2 and 3 in one line are refused later by ChartPatchGrid.
  return !(s * cross(c0, c1, c2) < 0.0f || s * cross(c1, c2, c3) < 0.0f ||
           s * cross(c2, c3, c0) < 0.0f || s * cross(c3, c0, c1) < 0.0f);
}

// Maps an evenly spaced grid on the unit square through the perspective that carries the square
// onto the four corners. The points come back row by row, corners included, as (vertical,
// horizontal), or not at all when one of them cannot be mapped.
std::optional<std::vector<CRealPoint>> ChartPatchGrid(
    const CRealPoint& c0, const CRealPoint& c1, const CRealPoint& c2,
    const CRealPoint& c3, int32_t rows, int32_t columns) {
  constexpr double kTiny = 0.00001;
  // Horizontal and vertical positions of the corners.
  const double x1 = c1.y, y1 = c1.x, x2 = c2.y, y2 = c2.x, x3 = c3.y, y3 = c3.x;
  // Twice the signed area of the triangle of corners 1, 2 and 3. It is zero when they lie in one
  // line or coincide, and the coefficients below divide by it. Fewer than two rows or columns
  // would make the grid step divide by zero.
  const double det = x2 * (y1 - y3) + x1 * (y3 - y2) + x3 * (y2 - y1);
  if (std::fabs(det) < kTiny || rows < 2 || columns < 2) return std::nullopt;

  // The unit square's (0, 0), (1, 0), (1, 1), (0, 1) go to c0, c3, c2, c1:
  // u runs along the columns, v along the rows.
  const double px[4] = {c0.y, c3.y, c2.y, c1.y};
  const double py[4] = {c0.x, c3.x, c2.x, c1.x};
  // Zero in both directions when the corners form a parallelogram. Then g and h are zero, w stays
  // 1 and the map is a plain linear one; otherwise they carry the perspective.
  const double sx = px[0] - px[1] + px[2] - px[3];
  const double sy = py[0] - py[1] + py[2] - py[3];
  const double dx1 = px[1] - px[2], dx2 = px[3] - px[2];
  const double dy1 = py[1] - py[2], dy2 = py[3] - py[2];
  const double d = dx1 * dy2 - dx2 * dy1;  // -det, not tiny
  const double g = (sx * dy2 - dx2 * sy) / d;
  const double h = (dx1 * sy - sx * dy1) / d;
  // These follow from putting the corners into the map: at u = 1, v = 0 the result (a + c) / (g +
  // 1) must be px[1], which gives a = px[1] - px[0] + g * px[1]. The others are found in the same
  // way.
  const double a = px[1] - px[0] + g * px[1];
  const double b = px[3] - px[0] + h * px[3];
  const double c = px[0];
  const double dd = py[1] - py[0] + g * py[1];
  const double e = py[3] - py[0] + h * py[3];
  const double f = py[0];

  std::vector<CRealPoint> points;
  points.reserve(size_t(rows) * size_t(columns));
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      // Dividing by columns - 1 puts the first and last columns on the corners themselves. Of six
      // columns, column index 2 gets u = 2 / 5 = 0.4; on an upright rectangle 500 wide that is
      // about 200 from the left edge.
      const float u = std::clamp(float(j) / float(columns - 1), 0.0f, 1.0f);
      const float v = std::clamp(float(i) / float(rows - 1), 0.0f, 1.0f);
      const double w = g * u + h * v + 1.0;
      // Where w reaches zero the point lies at infinity, so the whole grid is given up rather than
      // returned with a gap.
      if (std::fabs(w) < kTiny) return std::nullopt;
      const double x = (a * u + b * v + c) / w;
      const double y = (dd * u + e * v + f) / w;
      points.emplace_back(y, x);
    }
  }
  return points;
}

// Compares the channels on a 0 to 255 scale. For 0.50, 0.51, 0.52 they round to 128, 130 and 133,
// a spread of 5, which passes with a tolerance of 5 and fails with 4. A colour without channels
// counts as neutral.
bool IsNeutral(const dng_vector& color, int32_t tolerance) {
  if (color.Count() == 0) return true;
  int32_t low = RoundHalfAway(color[0] * 255.0);
  int32_t high = low;
  for (uint32_t i = 1; i < color.Count(); ++i) {
    const int32_t v = RoundHalfAway(color[i] * 255.0);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return high - low <= tolerance;
}

bool ConfirmationProceeds(Ormund::CObjID answer) {
  // A box closed without a button answers none, which is no consent.
  return answer == Ormund::FrameworkIDs().fAlertOk;
}

// ---- The fit ----

namespace {

constexpr int32_t kPatches = kChartRows * kChartColumns;
using PatchColors = std::array<dng_vector, kPatches>;

// The reference colours of a table choice, and which patches are grey and
// which coloured (the others, white and black, are not used).
struct ChartPatches {
  // Hue, saturation and value of each patch, numbered row by row. Hue is in units of 60 degrees,
  // saturation in fractions of 1; the two lists below hold indices into this array.
  std::array<dng_vector_3, kPatches> targets;
  std::vector<int32_t> grays;
  std::vector<int32_t> colors;
};

// Sorts by the reference colours, not by what the photograph shows, so a colour cast cannot move a
// patch to another list. The choice indexes the target table unchecked; the caller must have
// checked its range.
ChartPatches ClassifyPatches(int32_t choice) {
  ChartPatches patches;
  for (int32_t index = 0; index < kPatches; ++index) {
    dng_vector_3& t = patches.targets[size_t(index)];
    kChartTargets24[choice](t, index / kChartColumns, index % kChartColumns);
    const float sat = float(t[1]);
    const float val = float(t[2]);
    // The grey test comes first, so a saturation of exactly 0.05 with a value of 0.2 is grey. A
    // saturation of 0.02 with a value of 0.9 falls in neither list: too light for a grey, too pale
    // for a colour.
    if (sat <= 0.05f && val >= 0.08f && val <= 0.4f)
      patches.grays.push_back(index);
    else if (sat >= 0.05f && val >= 0.05f)
      patches.colors.push_back(index);
  }
  return patches;
}

// The white balance from the grey patch around `centre`, which must then
// read neutral; false once the user has been told why not.
bool BalanceOnGreyPatch(PImagePane& pane, PImageDocument& document,
                        const CRealPoint& centre) {
  const fk_negative& negative = *document.Negative();
  const dng_rect_int32 square =
      pane.SampleRectAt(pane.NegativeToView(centre.x, centre.y));
  const dng_rect_int32 crop = negative.LevelCropArea(1.0, 1.0, 0);
  fk_host host;
  // The neutral is measured on the square shifted by the crop area's corner, while the check below
  // samples the unshifted square.
  const dng_vector neutral = PImagePane::WhiteBalanceNeutralFromArea(
      host, negative, document.params.fAdjust,
      OffsetRectByNegative(square, crop.TopLeft()));
  if (neutral.IsEmpty()) {
    Alert(kCannotSetWhiteBalance);
    return false;
  }
  // The new neutral is set and the pane redrawn before the patch is sampled again, so the check
  // judges the new balance. When it fails, the new neutral stays in the document.
  document.SetNeutral(neutral);
  pane.RedrawIf(true);
  if (!IsNeutral(pane.SampleColor(square))) {
    Alert(kCannotCheckWhiteBalance);
    return false;
  }
  return true;
}

// Every patch's colour under the sampler; none once a patch is clipped.
std::optional<PatchColors> MeasurePatches(
    PImagePane& pane, const std::vector<CRealPoint>& centres) {
  PatchColors measured;
  for (int32_t index = 0; index < kPatches; ++index) {
    const CRealPoint& c = centres[size_t(index)];
    dng_vector m =
        pane.SampleColor(pane.SampleRectAt(pane.NegativeToView(c.x, c.y)));
    // One channel is enough: a patch reading 0.96 in red alone stops the build. Every patch is
    // tested, including white and others that never become an edit.
    if (m.MaxEntry() > kOverexposed) {
      Alert("The patch in " + PatchPlace(index) +
            ", appears to be overexposed. Please reshoot the chart carefully "
            "and try again.");
      return std::nullopt;
    }
    measured[size_t(index)] = m;
  }
  return measured;
}

// Grey patches must be neutral and not too dark.
bool GreysAreUsable(const PatchColors& measured,
                    const std::vector<int32_t>& grays) {
  for (int32_t index : grays) {
    const dng_vector& m = measured[size_t(index)];
    if (!IsNeutral(m)) {
      Alert("Non-neutral gray patches. The gray patch in " + PatchPlace(index) +
            ", has a significant color cast. Please reshoot the chart "
            "carefully to avoid color casts and try again.");
      return false;
    }
    // The neutral test cannot catch this case: below 0.0035 every channel rounds to 0 or 1 of 255,
    // so a nearly black patch looks neutral.
    if (m.MaxEntry() < kUnderexposed) {
      Alert("The patch in " + PatchPlace(index) +
            ", appears to be underexposed. Please reshoot the chart carefully "
            "and try again.");
      return false;
    }
  }
  return true;
}

// Asks before edits the user made are lost; only OK goes on.
bool ConfirmClearing(Recipe& recipe, int32_t choice) {
  // An empty question means there is nothing to lose, and the build goes on without showing a box.
  const std::string question = ClearingQuestion(recipe, choice);
  return question.empty() ||
         ConfirmationProceeds(ShowMessageAlert(
             kAlertOkCancel, kIconWarning, CString::FromUTF8(question),
             CString("Confirm"), Ormund::FrameworkIDs().fAlertOk));
}

// The edit that moves a measured colour's hue and saturation onto the
// target's, added to the illuminant being edited.
void AddChartEdit(Recipe& recipe, const dng_vector& measured,
                  const dng_vector_3& target) {
  const dng_vector& m = measured;
  float hue = 0.0f, sat = 0.0f, val = 0.0f;
  // A measurement with fewer than three channels repeats its first one in the missing places, so a
  // single channel reads as grey. At least one channel is needed.
  RGBToHueSatVal(float(m[0]), float(m.Count() > 1 ? m[1] : m[0]),
                 float(m.Count() > 2 ? m[2] : m[0]), hue, sat, val);
  // Rounding can lift a hue of 359.7 to 360, which is why the wrap comes after it.
  const int32_t srcHue = WrappedHue(RoundHalfAway(hue * 60.0f));
  const int32_t srcSat = RoundHalfAway(sat * 100.0f);
  const int32_t dstHue = RoundHalfAway(target[0] * 60.0);
  const int32_t dstSat = RoundHalfAway(target[1] * 100.0);
  const int32_t hueAdjust =
      RoundHalfAway(HueDifference(float(dstHue), float(srcHue)));
  // Only hue and saturation enter the edit. The measured value is left out, so a lighter or darker
  // exposure of the chart is not written into the tables as a correction.
  recipe.AddColorEdit(srcHue, srcSat, hueAdjust,
                      SatAdjustForTarget(srcSat, dstSat), 0, false);
}

// The chosen tables emptied and filled with one edit per colour patch, on
// the "ColorChecker" base profile without a look.
void ReplaceTables(Recipe& recipe, RecipeEditorWindow& editor, int32_t choice,
                   const ChartPatches& patches, const PatchColors& measured) {
  // Done before anything is cleared, so that without a base profile to work on the existing edits
  // remain.
  const BaseProfileEntry* entry = UseColorCheckerBase(recipe);
  if (!entry) return;
  if (choice == 0) {
    recipe.ClearColorEdits(0);
    recipe.ClearColorEdits(1);
  } else {
    // Choices 1 and 2 mean illuminants 0 and 1. The editor is switched to the same illuminant
    // because AddChartEdit writes to the one being edited.
    recipe.ClearColorEdits(choice - 1);
    editor.SetEditedIlluminant(uint32_t(choice - 1));
  }
  recipe.ClearLookEdits();
  // The look table is emptied in a copy, so the entry in the recipe's profile list keeps its own.
  BaseProfileEntry base = *entry;
  base.profile.SetLookTable(dng_hue_sat_map());
  recipe.SetBaseProfile(base, false);

  for (int32_t index : patches.colors)
    AddChartEdit(recipe, measured[size_t(index)],
                 patches.targets[size_t(index)]);
  // The copy has to follow the loop; made earlier, it would miss the edits added after it.
  if (choice == 0) recipe.CopyColorEditsToOtherIlluminant();
}

}  // namespace

void BuildColorTablesFromChart(PImagePane& pane) {
  PImageDocument* document = pane.GetDocument();
  if (!TW_ASSERT(document != nullptr && document->Negative(), "bad doc"))
    return;
  PApplication& app = *PApplication::Instance();
  Recipe& recipe = *app.GetRecipe();
  RecipeEditorWindow* editor = app.EditorWindow();
  if (!TW_ASSERT(editor != nullptr, "bad editor window")) return;
  const int32_t choice = editor->GetChartTableChoice();
  // The choice later indexes the target table and selects the illuminant, so a value out of range
  // ends the build here without a message.
  if (choice < 0 || choice >= int32_t(kChartTargetChoices)) return;

  // The patch centres; a finer grid must map too.
  std::array<CRealPoint, 4> c;
  for (int i = 0; i < 4; ++i) c[size_t(i)] = document->GetChartCorner(i);
  std::optional<std::vector<CRealPoint>> centres;
  // The order test is needed besides the grid: mirrored corners map without trouble, but the
  // centres would then fall on the wrong patches. The 10 by 14 grid is only a trial; its points
  // between the patches reveal a perspective that breaks down inside the chart.
  if (ChartCornersInOrder(c[0], c[1], c[2], c[3],
                          document->Negative()->Orientation()) &&
      ChartPatchGrid(c[0], c[1], c[2], c[3], 10, 14))
    centres = ChartPatchGrid(c[0], c[1], c[2], c[3], kChartRows, kChartColumns);
  if (!centres) {
    Alert(kCannotRead);
    return;
  }

  const ChartPatches patches = ClassifyPatches(choice);
  // Same row-by-row numbering as the grid: row times columns plus column.
  const CRealPoint& grey = (*centres)[size_t(kWhiteBalanceRow * kChartColumns +
                                             kWhiteBalanceColumn)];
  if (!BalanceOnGreyPatch(pane, *document, grey)) return;
  const std::optional<PatchColors> measured = MeasurePatches(pane, *centres);
  if (!measured || !GreysAreUsable(*measured, patches.grays)) return;
  // Until here only the white balance changed.
  if (!ConfirmClearing(recipe, choice)) return;

  ReplaceTables(recipe, *editor, choice, patches, *measured);
  // The build may have added a profile to the recipe's list, so the menu is rebuilt before the
  // controls are brought up to date.
  editor->RebuildBaseProfileMenu();
  editor->UpdateAllControls();
  editor->UpdateFromSelectedEdit();
  editor->GoToTab(Commands().goToColorTable);
  ShowSuccessAlert(CString(kBuilt));
  app.RefreshImageWindows(true);
  recipe.SetModified(true, true);
}

}  // namespace Project
