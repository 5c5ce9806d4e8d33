/*
 * Shows a hue and saturation wheel with the selected colour edit drawn on it as an arrow from
 * source to target, and lets the mouse select, drag, delete and add edits. The pane works from its
 * own copy of the selected edit, filled by LoadSelectedEdit or ShowNewEdit. PrimaryMouseDown
 * decides what was hit and sets the drag mode; the tracker then passes pointer positions to
 * DragStep, which writes to the recipe, reads the resulting target back and has the editor and the
 * images follow. Marks are drawn and hit through the same HueSatToPoint, so a click lands on what
 * is seen.
 */
#include "source/app/TWSlicePane.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ormund/core/CException.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/tools/CPen.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/views/CContext.h"
#include "source/app/PApplication.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/tw_recipe.h"
#include "source/tw_utils.h"

namespace Project {

using Ormund::CPoint;
using Ormund::CRect;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Degrees in one radian: multiplying by it turns radians into degrees, dividing turns degrees into
// radians.
constexpr double kDegrees = 180.0 / kPi;

// Without its picture the pointer keeps what it shows.
void SetCursor(Ormund::CSystemCursor* (*get)()) {
  try {
    if (Ormund::CSystemCursor* cursor = get()) cursor->Set();
  } catch (const Ormund::CSystemError&) {
  }
}

// The angle of (dx, dy) counter-clockwise from the right, in whole
// degrees; 0 at the centre.
int32_t HueOf(double dx, double dy) {
  if (dx == 0.0 && dy == 0.0) return 0;
  // Pane coordinates grow downwards, so dy is negated to make the angle run counter-clockwise: a
  // point straight above the centre, (0, -10), gives 90.
  double angle = std::atan2(-dy, dx) * kDegrees;
  if (angle < 0.0)
    angle += 360.0;
  else if (angle >= 360.0)
    angle -= 360.0;
  // Rounding comes after the wrap, so 359.6 becomes 360 and the result runs from 0 to 360
  // inclusive.
  return int32_t(std::lround(angle));
}

RecipeEditorWindow* SliceEditor() {
  PApplication* app = PApplication::Current();
  return app ? app->EditorWindow() : nullptr;
}

bool ShowAllEdits() {
  PApplication* app = PApplication::Current();
  return app && app->ShowAllColorEditsOnWheel();
}

}  // namespace

TWSlicePane::TWSlicePane(Ormund::CView* parent,
                         const Ormund::CQelBuildContext& context)
    : CPane(Ormund::CPaneParent(parent), context) {}

TWSlicePane::~TWSlicePane() = default;

// ---- What the editor window shows ----

void TWSlicePane::LoadSelectedEdit() {
  // Without a selected edit the copied fields keep their old values. Only fHasEdit tells whether
  // they mean anything, so it has to be tested before they are used.
  Recipe* recipe = CurrentRecipe();
  const ColorEdit* edit = recipe ? recipe->SelectedColorEdit() : nullptr;
  fHasEdit = edit != nullptr;
  if (edit) {
    fSourceHue = edit->SrcHue;
    fSourceSat = edit->SrcSat;
    fTargetHue = edit->TargetHue();
    fTargetSat = edit->TargetSatRounded();
    fHueRangeLow = edit->HueLow;
    fHueRangeHigh = edit->HueHigh;
    fSatRangeLow = edit->SatLow;
    fSatRangeHigh = edit->SatHigh;
  }
  Redraw(false);
}

// Source and target start at the same place, so the new edit shows no movement yet. Only the
// pane's copy is filled here; the recipe is not touched.
void TWSlicePane::ShowNewEdit(int32_t hue, int32_t saturation) {
  fSourceHue = fTargetHue = hue;
  fSourceSat = fTargetSat = saturation;
  fHueRangeLow = WrappedHue(hue - 35);
  fHueRangeHigh = WrappedHue(hue + 35);
  fSatRangeLow = 0;
  fSatRangeHigh = 100;
  fHasEdit = true;
  Redraw(false);
}

void TWSlicePane::ClearEdit() {
  fHasEdit = false;
  Redraw(false);
}

void TWSlicePane::SetSampleMarker(int32_t hue, int32_t saturation) {
  if (hue == fSampleHue && saturation == fSampleSat) return;
  // Only the old mark's square and the new one's are drawn again.
  RedrawSampleMark(fSampleHue, fSampleSat);
  fSampleHue = hue;
  fSampleSat = saturation;
  RedrawSampleMark(fSampleHue, fSampleSat);
}

void TWSlicePane::RedrawSampleMark(int32_t hue, int32_t saturation) {
  // Draw uses the same rule, so a hue or saturation of 0 or less has no mark to erase or paint.
  if (hue <= 0 || saturation <= 0) return;  // not marked
  const CPoint p = HueSatToPoint(hue, saturation);
  // The square is one pixel larger than the mark on the left and top and two on the right and
  // bottom: around x = 100 it spans 94 to 107, the circle 95 to 105.
  RedrawRegion(Ormund::CRegion(CRect(p.x - 6, p.y - 6, p.x + 7, p.y + 7)),
               false);
}

// ---- Geometry ----

CPoint TWSlicePane::Center() const {
  const CRect bounds = GetBounds();
  return CPoint(bounds.left + bounds.Width() / 2,
                bounds.top + bounds.Height() / 2);
}

int32_t TWSlicePane::Radius() const {
  const CRect bounds = GetBounds();
  // The margin of 10 pixels leaves room for marks that sit on the rim. A pane of 200 by 160 has a
  // radius of 70; one less than 20 pixels wide or high gets 0 or less, which callers that divide
  // by the radius must check.
  return std::min(bounds.Width(), bounds.Height()) / 2 - 10;
}

// With the centre at (100, 100) and a radius of 80, hue 90 and saturation 50 lie 40 pixels
// straight up, at (100, 60). Fractions are cut off, so converting back can differ slightly from
// the values put in.
CPoint TWSlicePane::HueSatToPoint(int32_t hue, int32_t sat) const {
  const CPoint c = Center();
  const double r = double(Radius()) * double(sat) / 100.0;
  const double a = double(hue) / kDegrees;
  return CPoint(int32_t(double(c.x) + r * std::cos(a)),
                int32_t(double(c.y) - r * std::sin(a)));
}

// The reverse of HueSatToPoint. Both results are set even when it returns false, and saturation is
// not capped: a point at twice the radius gives 200.
bool TWSlicePane::PointToHueSat(const CPoint& point, bool limit, int32_t& hue,
                                int32_t& sat) const {
  const CPoint c = Center();
  const double dx = double(point.x - c.x);
  const double dy = double(point.y - c.y);
  hue = HueOf(dx, dy);
  const int32_t radius = Radius();
  // A wheel with no room has every point outside its rim.
  sat = radius > 0 ? int32_t(std::lround(std::sqrt(dx * dx + dy * dy) * 100.0 /
                                         double(radius)))
                   : 100;
  // Only a caller that asks for the limit can be refused, and then the rim itself already counts
  // as outside.
  return !limit || sat < 100;
}

bool TWSlicePane::Hits(const CPoint& point, const CPoint& position) {
  // A mark takes clicks in a square of 11 by 11 pixels around its centre, corners included.
  return point.x >= position.x - 5 && point.x <= position.x + 5 &&
         point.y >= position.y - 5 && point.y <= position.y + 5;
}

// Null means that the wheel is drawn plain: the pane shows no edit, there is no application, or
// the display of affected colours is off.
const ColorEdit* TWSlicePane::AffectingEdit() const {
  PApplication* app = PApplication::Current();
  if (!fHasEdit || !app || !app->ShowsAffectedColors()) return nullptr;
  return app->GetRecipe()->SelectedColorEdit();
}

// Gives the brightness, in percent, at which a colour is painted. Weights up to 0.25 give the
// darkest value, 35, and a weight of 1 gives 100; a weight of 0.625 is half way and gives 68 after
// rounding. A plain wheel has 90 throughout.
int32_t TWSlicePane::ValueFor(const ColorEdit* shown, int32_t hue,
                              int32_t sat) {
  if (!shown) return 90;
  const float w = CurrentRecipe()->ColorEditWeight(hue, sat, *shown);
  const double t = std::min(std::max(double(w) - 0.25, 0.0), 1.0) * 4.0 / 3.0;
  return 35 + int32_t(std::lround(65.0 * t));
}

int32_t TWSlicePane::WheelValueAt(int32_t hue, int32_t sat) const {
  return ValueFor(AffectingEdit(), hue, sat);
}

// ---- Drawing ----

void TWSlicePane::BuildDisc(Ormund::CMemoryPixmap& pixmap, const int32_t bg[3],
                            const ColorEdit* shown) {
  // Counts the computed discs, so a drawing that reuses the kept disc leaves the number as it was.
  ++fDiscBuilds;
  const int32_t w = pixmap.GetWidth();
  const int32_t h = pixmap.GetHeight();
  uint8_t* base = pixmap.GetBaseAddress();
  const int64_t rowBytes = pixmap.GetRowBytes();
  const int64_t planeBytes = pixmap.GetPlaneStrideBytes();
  // An odd width leaves the last column to the background.
  for (int p = 0; p < 3; ++p)
    for (int32_t i = 0; i < h; ++i)
      std::fill_n(base + planeBytes * p + rowBytes * i, size_t(w),
                  uint8_t(bg[p]));

  // A pane too small for a wheel shows only its background.
  const int32_t radius = Radius();
  // With no radius cx is 0 and the column loop below never runs, while the scale of 0 avoids a
  // division by zero.
  const int32_t cx = radius > 0 ? w / 2 : 0;
  const int32_t cy = h / 2;
  const float scale = radius > 0 ? 100.0f / float(radius) : 0.0f;
  for (int32_t i = 0; i < h; ++i) {
    const int32_t dy = i - cy;
    for (int32_t dx = -cx; dx < cx; ++dx) {
      const float d = std::sqrt(float(dx * dx + dy * dy));
      // The distance from the centre as a percentage of the radius, which is also the saturation.
      const float s = d * scale;
      if (!(s < 100.0f)) continue;  // the background
      const int32_t hue = HueOf(dx, dy);
      int32_t rgb[3] = {};
      if (s >= 99.0f) {
        // The rim fades into the background.
        HsvPercentToRgb255(hue, 99, ValueFor(shown, hue, 99), rgb[0], rgb[1],
                           rgb[2]);
        // The share of the colour falls from 1 to 0 across the last percent of the radius. At s =
        // 99.25 a channel of 200 over a background of 100 becomes 200 * 0.75 + 100 * 0.25 = 175.
        const float a = 100.0f - s;
        for (int p = 0; p < 3; ++p)
          rgb[p] = int32_t(float(rgb[p]) * a + float(bg[p]) * (1.0f - a));
      } else {
        const int32_t sat = int32_t(s);
        HsvPercentToRgb255(hue, sat, ValueFor(shown, hue, sat), rgb[0], rgb[1],
                           rgb[2]);
      }
      const int32_t column = dx + cx;
      for (int p = 0; p < 3; ++p)
        base[planeBytes * p + rowBytes * i + column] = uint8_t(rgb[p]);
    }
  }
}

void TWSlicePane::Draw(const Ormund::CDrawArea& area) {
  Ormund::CSystemPort* port = area.GetPort();
  const CRect bounds = GetBounds();
  const int32_t w = bounds.Width();
  const int32_t h = bounds.Height();
  // Leaving here also keeps pixmaps without width or height from being made below.
  if (!port || w <= 0 || h <= 0) return;

  Ormund::CInk background;
  GetBackgroundInk(background, nullptr);
  const Ormund::CColor bgColor = background.GetForeColor();
  const int32_t bg[3] = {int32_t(bgColor.GetRed()), int32_t(bgColor.GetGreen()),
                         int32_t(bgColor.GetBlue())};
  // Packs the three channels, 8 bits each, into one number, so that a change of background shows
  // in a single comparison.
  const uint32_t bgKey =
      (uint32_t(bg[0]) << 16) | (uint32_t(bg[1]) << 8) | uint32_t(bg[2]);

  // The plain disc depends only on the size and the background and is
  // kept; one that shows an edit's reach follows the recipe and is
  // computed for each drawing.
  const ColorEdit* shown = AffectingEdit();
  // Owns the disc made for this drawing alone. It has to be declared outside the branch, because
  // the plain pointer beside it is still used by DrawPixmap further down.
  std::unique_ptr<Ormund::CMemoryPixmap> once;
  Ormund::CMemoryPixmap* disc = nullptr;
  if (shown) {
    once =
        std::make_unique<Ormund::CMemoryPixmap>(CRect(0, 0, w, h), 8, 3, 4, 0);
    BuildDisc(*once, bg, shown);
    disc = once.get();
  } else {
    // A change of width, height or background makes the kept disc useless, and it is built anew.
    if (!fDisc || fDisc->GetWidth() != w || fDisc->GetHeight() != h ||
        fDiscBackground != bgKey) {
      fDisc = std::make_unique<Ormund::CMemoryPixmap>(CRect(0, 0, w, h), 8, 3,
                                                      4, 0);
      BuildDisc(*fDisc, bg, nullptr);
      fDiscBackground = bgKey;
    }
    disc = fDisc.get();
  }
  // The disc fills the whole pane, background included, so it has to come before the edit and the
  // sample mark.
  port->DrawPixmap(*disc, CRect(0, 0, w, h), bounds);

  if (fHasEdit) DrawEdit(*port);

  if (fSampleHue > 0 && fSampleSat > 0) {
    const CPoint p = HueSatToPoint(fSampleHue, fSampleSat);
    port->FrameOval(
        CRect(p.x - 5, p.y - 5, p.x + 5, p.y + 5),
        Ormund::CPen(Ormund::CColor::ConstructFromRGB(255, 255, 255), 1, 1));
  }
}

// Draws the other edits first, then the arrow, and the source circle last, so that the selected
// edit lies on top. The pane must have an edit, since the source and target fields are used
// unchecked.
void TWSlicePane::DrawEdit(Ormund::CSystemPort& port) {
  const Ormund::CColor white = Ormund::CColor::ConstructFromRGB(255, 255, 255);
  if (ShowAllEdits()) {
    const Ormund::CInk fill(Ormund::CColor::ConstructFromRGB(64, 64, 64));
    const Ormund::CPen frame(Ormund::CColor::ConstructFromRGB(192, 192, 192), 1,
                             1);
    for (const ColorEdit& edit : CurrentRecipe()->CurrentColorEdits()) {
      // The selected edit is recognised by its source colour and not by its index. HitsOtherEdit
      // skips by the same test, so the squares drawn here are the ones that can be clicked.
      if (edit.SrcHue == fSourceHue && edit.SrcSat == fSourceSat) continue;
      const CPoint p = HueSatToPoint(edit.SrcHue, edit.SrcSat);
      port.PaintFrameRect(CRect(p.x - 3, p.y - 3, p.x + 3, p.y + 3), fill,
                          frame);
    }
  }

  const CPoint s = HueSatToPoint(fSourceHue, fSourceSat);
  const CPoint t = HueSatToPoint(fTargetHue, fTargetSat);
  Ormund::CDrawTools* tools = Ormund::CDrawTools::Instance(true);
  const Ormund::CPen* highlight =
      tools ? tools->GetBevelHighlightPen() : nullptr;
  const Ormund::CPen line = highlight ? *highlight : Ormund::CPen(white, 1, 1);
  port.DrawLine(s.x, s.y, t.x, t.y, line);

  // The vector points from the target back to the source, so the strokes of the head run backwards
  // from the tip.
  const double ux = double(s.x - t.x);
  const double uy = double(s.y - t.y);
  const double length = std::sqrt(ux * ux + uy * uy);
  // A shorter arrow gets no head. The test also keeps the divisions below away from a length of
  // zero.
  if (length > 10.0) {
    // Two strokes 30 degrees either side of the shaft, 5 pixels long.
    const double vx = ux * 5.0 / length;
    const double vy = uy * 5.0 / length;
    // For a shaft that runs to the right, the vector is (-5, 0), and the two strokes end about 4.3
    // pixels behind the tip and 2.5 to either side, before rounding.
    for (const double angle : {30.0, -30.0}) {
      const double a = angle / kDegrees;
      const double rx = vx * std::cos(a) - vy * std::sin(a);
      const double ry = vx * std::sin(a) + vy * std::cos(a);
      port.DrawLine(t.x, t.y, t.x + int32_t(std::lround(rx)),
                    t.y + int32_t(std::lround(ry)), line);
    }
  }

  port.PaintFrameOval(CRect(s.x - 5, s.y - 5, s.x + 5, s.y + 5),
                      Ormund::CInk(Ormund::CColor::ConstructFromRGB(0, 0, 0)),
                      Ormund::CPen(white, 1, 1));
}

// ---- Mouse ----

bool TWSlicePane::HitsOtherEdit(const CPoint& point, int32_t& index) const {
  // The other edits are on the wheel only while all edits are shown, so at other times there is
  // nothing to hit.
  if (!fHasEdit || !ShowAllEdits()) return false;
  const std::vector<ColorEdit>& edits = CurrentRecipe()->CurrentColorEdits();
  for (size_t i = 0; i < edits.size(); ++i) {
    const ColorEdit& edit = edits[i];
    if (edit.SrcHue == fSourceHue && edit.SrcSat == fSourceSat) continue;
    if (!Hits(point, HueSatToPoint(edit.SrcHue, edit.SrcSat))) continue;
    // Set only on a hit; where squares overlap, the edit that comes first in the list wins.
    index = int32_t(i);
    return true;
  }
  return false;
}

void TWSlicePane::AdjustCursor(const Ormund::CMouseEvent& event) {
  const CPoint point = event.GetPoint();
  const Ormund::CModifierKeys keys = event.GetModifiers();
  // During a drag the cursor stays the same, whatever the pointer passes over and whichever keys
  // are down.
  if (fDragMode != kDragNone) {
    SetCursor(&Ormund::GetSystemCursor25030);
    return;
  }
  // Only what the wheel shows can be taken.
  if (fHasEdit) {
    if (ShowAllEdits())
      for (const ColorEdit& edit : CurrentRecipe()->CurrentColorEdits())
        if (Hits(point, HueSatToPoint(edit.SrcHue, edit.SrcSat))) {
          SetCursor(keys.IsOptionDown() ? &Ormund::GetSystemCursor25027
                                        : &Ormund::GetSystemCursor25030);
          return;
        }
    if (Hits(point, HueSatToPoint(fSourceHue, fSourceSat))) {
      // Option changes the cursor over a source because an Option click there deletes the edit.
      // The target has no such variant, as a click on it starts a drag with or without Option.
      SetCursor(keys.IsOptionDown() ? &Ormund::GetSystemCursor25027
                                    : &Ormund::GetSystemCursor25030);
      return;
    }
    if (Hits(point, HueSatToPoint(fTargetHue, fTargetSat))) {
      SetCursor(&Ormund::GetSystemCursor25030);
      return;
    }
  }
  // Tested last, since a Control click adds an edit only where no mark takes the click.
  if (keys.IsControlDown()) {
    SetCursor(&Ormund::GetSystemCursor25026);
    return;
  }
  SetCursor(&Ormund::GetArrowCursor);
}

// Tries the possible meanings of a click in a fixed order: delete by Option on the source, drag
// the target, drag the source, select or delete another edit, add one with Control. Only the two
// drags go on to the tracker.
bool TWSlicePane::PrimaryMouseDown(const Ormund::CMouseButtonEvent& event) {
  AdjustCursor(event);
  fDragMode = kDragNone;
  const CPoint point = event.GetPoint();
  const Ormund::CModifierKeys keys = event.GetModifiers();
  Recipe* recipe = CurrentRecipe();
  RecipeEditorWindow* editor = SliceEditor();
  if (!recipe) return true;

  if (fHasEdit) {
    const bool onSource = Hits(point, HueSatToPoint(fSourceHue, fSourceSat));
    // This comes before the test of the target, so Option still deletes an edit whose source and
    // target coincide.
    if (keys.IsOptionDown() && onSource) {
      if (editor && recipe->SelectedColorEdit())
        editor->DeleteColorEdit(uint32_t(recipe->SelectedColorEditIndex()));
      return true;
    }
    // Where source and target coincide the click takes the target.
    if (Hits(point, HueSatToPoint(fTargetHue, fTargetSat)))
      fDragMode = kDragTarget;
    else if (onSource)
      fDragMode = kDragSource;
  }

  if (fDragMode == kDragNone) {
    int32_t index = 0;
    if (HitsOtherEdit(point, index)) {
      if (editor) {
        if (keys.IsOptionDown())
          editor->DeleteColorEdit(uint32_t(index));
        else
          editor->SelectColorEdit(uint32_t(index));
      }
      return true;
    }
    if (keys.IsControlDown() && editor) {
      int32_t hue = 0, sat = 0;
      (void)PointToHueSat(point, false, hue, sat);  // any point adds
      // A click outside the wheel comes back with more than 100, for example 200 at twice the
      // radius, and counts as a click on the rim.
      sat = PinInt32(0, sat, 100);
      ColorSample sample{};
      // The sample carries its colour in elements 2 to 4, at half brightness; the others keep the
      // zeros they were initialised with.
      HsvPercentToRgb255(hue, sat, 50, sample[2], sample[3], sample[4]);
      editor->AddColorEditFromSample(sample);
    }
    return true;
  }

  // The drag mode has to be set by now, because DragStep does nothing without it, and it is
  // cleared only once tracking has returned.
  CSliceTracker tracker(this);
  tracker.Track(event);
  fDragMode = kDragNone;
  return true;
}

bool TWSlicePane::PrimaryMouseUp(const Ormund::CMouseButtonEvent&) {
  fDragMode = kDragNone;
  return true;
}

void TWSlicePane::MouseLeft() { fDragMode = kDragNone; }

bool TWSlicePane::PrimaryMultiClick(const Ormund::CMouseButtonEvent&, int32_t) {
  return true;
}

// Moves one end of the edit to the pointer: first in the pane's copy, then in the recipe, and from
// there back into the copy before anything is redrawn.
void TWSlicePane::DragStep(const CPoint& point) {
  if (fDragMode != kDragSource && fDragMode != kDragTarget) return;
  // The tracker may call again without a movement; a repeated point would render the images for
  // nothing.
  if (point == fLastDragPoint) return;
  fLastDragPoint = point;
  int32_t hue = 0, sat = 0;
  // The edit then stays as the last accepted point left it, and moves again once the pointer is
  // back inside the wheel.
  if (!PointToHueSat(point, true, hue, sat)) return;  // on or past the rim

  if (fDragMode == kDragSource) {
    // The hue range turns with the source.
    const int32_t delta = WrappedHue(hue - fSourceHue);
    // Both ends move by the same amount, so the range keeps its width: with a source going from
    // hue 40 to 50, a range of 5 to 75 becomes 15 to 85.
    fHueRangeLow = WrappedHue(fHueRangeLow + delta);
    fHueRangeHigh = WrappedHue(fHueRangeHigh + delta);
    // The source is held 5 inside either end of the saturation range: with 0 to 100, a pointer at
    // 98 gives 95. In a range narrower than 10 the upper limit wins.
    fSourceSat = std::min(std::max(sat, fSatRangeLow + 5), fSatRangeHigh - 5);
    fSourceHue = hue;
  } else {
    fTargetHue = hue;
    fTargetSat = sat;
  }

  Recipe* recipe = CurrentRecipe();
  if (!recipe || !recipe->SelectedColorEdit()) return;
  recipe->SetSelectedColorEditSource(fSourceHue, fSourceSat, fHueRangeLow,
                                     fHueRangeHigh, fSatRangeLow,
                                     fSatRangeHigh);
  // A source drag does not set a target; it only picks up, below, the one that the edit then has.
  if (fDragMode == kDragTarget)
    recipe->SetSelectedColorEditTarget(fTargetHue, fTargetSat);
  // The head shows what the edit reaches, and follows a moved source.
  if (const ColorEdit* edit = recipe->SelectedColorEdit()) {
    fTargetHue = edit->TargetHue();
    fTargetSat = edit->TargetSatRounded();
  }
  Redraw(false);
  if (RecipeEditorWindow* editor = SliceEditor()) {
    editor->RedrawEditList();
    editor->UpdateFromSelectedEdit();
  }
  if (PApplication* app = PApplication::Current())
    app->RefreshImageWindows(true);
  recipe->SetModified(true, true);
}

// ---- Tracker ----

CSliceTracker::CSliceTracker(TWSlicePane* pane)
    : Ormund::CTracker(pane, 0), fPane(pane) {}

// Both arguments are ignored, since DragStep itself compares the point with the last one. The
// constant result means that a step never asks for the drag to end.
bool CSliceTracker::ContinueTracking(bool, bool) {
  fPane->DragStep(GetCurrentEvent().GetPoint());
  // Invalidated views wait for the window's next paint, which a drag
  // never brings: the window draws them now.
  if (Ormund::CContext* context = fPane->GetContext()) context->Refresh(true);
  return true;
}

}  // namespace Project

namespace Ormund {

namespace {
CPaneBuilder<Project::TWSlicePane> gSlicePaneBuilder;
}  // namespace

// Gives access to the one builder object, which lives as long as the program, so the reference may
// be kept.
CPaneBuilder<Project::TWSlicePane>& SlicePaneBuilder() {
  return gSlicePaneBuilder;
}

CView* CPaneBuilder<Project::TWSlicePane>::CreatePane(
    CView* parent, const CQelBuildContext& context) {
  return new Project::TWSlicePane(parent, context);
}

}  // namespace Ormund
