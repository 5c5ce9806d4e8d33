/*
 * Edits a tone curve as points on a 256 by 256 grid of input and output levels. Clicks, drags,
 * keys and the two number fields each build a changed copy of the curve and its selection flags
 * and hand it to ApplyCurve, the one place that stores them after construction. From there the
 * change goes to the lookup table, the recipe, the editor, the image windows, the screen, the
 * fields and the parent views. A drag is run by FKCurveTracker, which works each step out afresh
 * from the curve as it was at the start. Points are kept in rising order of input, which hit
 * testing and the limits rely on.
 */
#include "source/app/TWCurvePane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "dng/color/dng_spline.h"
#include "dng/color/dng_tone_curve.h"
#include "ormund/controls/numbers/CEditNumber.h"
#include "ormund/core/CException.h"
#include "ormund/core/CNumber.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/tools/CPen.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/views/CContext.h"
#include "platform/ui/input.h"
#include "source/app/PApplication.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/tw_recipe.h"

namespace Project {

using Ormund::CColor;
using Ormund::CInk;
using Ormund::CPen;
using Ormund::CPoint;
using Ormund::CRect;

namespace {

constexpr int32_t kLevels = 256;
// The highest level, for input and output alike.
constexpr int32_t kTop = kLevels - 1;

// The framework's arrow, the system crosshair and the four-way cross.
constexpr uint32_t kArrowCursor = 25000;
constexpr uint32_t kInsertCursor = 25004;
constexpr uint32_t kMoveCursor = 25065;

CColor Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return CColor::ConstructFromRGB(r, g, b);
}

// Point i as (output, input).
dng_point_int32 PointAt(const fk_tone_curve& curve, int32_t i) {
  return {curve.fPoint[i].y, curve.fPoint[i].x};
}

// Needs a free slot, which it does not check: HitTest offers an insert only below the maximum
// count. Works from the end down, so that no point is overwritten before it has been copied. The
// new point starts unselected.
void InsertPoint(fk_tone_curve& curve, CurveFlags& flags, int32_t index,
                 const dng_point_int32& p) {
  for (int32_t i = curve.fCount; i > index; --i) {
    curve.fPoint[i] = curve.fPoint[i - 1];
    flags[i] = flags[i - 1];
  }
  curve.fPoint[index].x = p.h;
  curve.fPoint[index].y = p.v;
  flags[index] = false;
  ++curve.fCount;
}

void RemovePoint(fk_tone_curve& curve, CurveFlags& flags, int32_t index) {
  for (int32_t i = index; i + 1 < curve.fCount; ++i) {
    curve.fPoint[i] = curve.fPoint[i + 1];
    flags[i] = flags[i + 1];
  }
  --curve.fCount;
  // The freed slot's flag must go too, because SelectedCount counts over the whole array and not
  // just up to fCount.
  curve.fPoint[curve.fCount] = fk_tone_curve::point{};
  flags[curve.fCount] = false;
}

CurveFlags OnlyFlag(int32_t index) {
  CurveFlags flags{};
  flags[index] = true;
  return flags;
}

// Without its picture the pointer keeps what it shows.
void SetCursorById(uint32_t id) {
  try {
    if (Ormund::CSystemCursor* cursor = Ormund::GetSystemCursor(id))
      cursor->Set();
  } catch (const Ormund::CSystemError&) {
  }
}

// The one-pixel ring on the rectangle's own edge pixels: the port's outline
// runs through the right and bottom coordinates, one pixel outside.
void FrameInside(Ormund::CSystemPort& port, const CRect& r, const CPen& pen) {
  port.FrameRect(CRect(r.left, r.top, r.right - 1, r.bottom - 1), pen);
}

RecipeEditorWindow* CurveEditor() {
  PApplication* app = PApplication::Current();
  return app ? app->EditorWindow() : nullptr;
}

void MarkModified() {
  if (Recipe* recipe = CurrentRecipe()) recipe->SetModified(true, true);
}

}  // namespace

TWCurvePane::TWCurvePane(Ormund::CView* parent,
                         const Ormund::CQelBuildContext& context)
    : CPane(Ormund::CPaneParent(parent), context) {
  // The table has to match the curve from the start, as hit testing and drawing read it without a
  // check.
  fCurve.Reset();
  RebuildTable();
}

TWCurvePane::~TWCurvePane() = default;

// ---- Geometry and the curve's rules ----

dng_point_int32 TWCurvePane::PaneToCurve(const CPoint& point, bool pin) const {
  const CRect bounds = GetBounds();
  // Undoes the one-pixel frame and turns the vertical axis over. In a pane 258 high and wide at
  // the origin, y 256 is output 0 and y 1 is output 255, while x 1 is input 0 and x 256 is input
  // 255.
  dng_point_int32 p(bounds.bottom - point.y - 2, point.x - bounds.left - 1);
  // Unpinned, a point outside the plot gives levels below 0 or above 255, which the tracker needs
  // to measure how far the pointer has gone.
  if (pin) {
    p.h = std::clamp(p.h, 0, kTop);
    p.v = std::clamp(p.v, 0, kTop);
  }
  return p;
}

CRect TWCurvePane::PlotRect() const {
  // The bounds without the frame; a pane of 258 by 258 leaves exactly one pixel for each level.
  const CRect b = GetBounds();
  return CRect(b.left + 1, b.top + 1, b.right - 1, b.bottom - 1);
}

TWCurvePane::HitResult TWCurvePane::HitTest(const dng_point_int32& p) const {
  return HitTest(fCurve, fCurveTable.data(), p);
}

// Decides in two steps. The point must lie within kHitReach of the curve, measured in output at
// its input level; then the closest point by input alone decides between picking and inserting. On
// a tie the left one wins.
TWCurvePane::HitResult TWCurvePane::HitTest(const fk_tone_curve& curve,
                                            const uint8_t table[256],
                                            const dng_point_int32& p) {
  const int32_t h = std::clamp(p.h, 0, kTop);
  if (std::abs(p.v - int32_t(table[h])) > kHitReach) return {};
  int32_t nearest = -1;
  int32_t distance = 0;
  for (int32_t i = 0; i < curve.fCount; ++i) {
    const int32_t d = std::abs(p.h - curve.fPoint[i].x);
    if (nearest < 0 || d < distance) {
      nearest = i;
      distance = d;
    }
  }
  // A full curve has no room for an insert, so the nearest point is picked however far away it is.
  if (nearest >= 0 &&
      (distance < kPickReach || curve.fCount >= fk_tone_curve::kMaxPoints))
    return {Hit::kPoint, nearest};
  // The number of points left of the click, which is where the new one belongs. With points at 0,
  // 100 and 255 a click at 150 gives 2, so the last point moves up to 3.
  int32_t index = 0;
  for (int32_t j = 1; j <= curve.fCount; ++j)
    if (curve.fPoint[j - 1].x < p.h) index = j;
  return {Hit::kInsert, index};
}

// Moves the selected points by one distance and then restores the curve's rules. A selected end
// point is held inside its limits, while a selected inner point that breaks them is removed. The
// result depends only on the source and the distance, so a caller that keeps its source gets
// removed points back by passing a smaller distance.
void TWCurvePane::MoveSelectedPoints(const fk_tone_curve& source,
                                     const CurveFlags& sourceFlags, int32_t dh,
                                     int32_t dv, fk_tone_curve& curve,
                                     CurveFlags& flags) {
  curve = source;
  flags = sourceFlags;
  const int32_t count = curve.fCount;
  if (count < 1) return;
  for (int32_t i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    curve.fPoint[i].x += dh;
    curve.fPoint[i].y += dv;
  }
  auto& first = curve.fPoint[0];
  if (flags[0]) {
    // The nearest point to the right that stays put limits the first one. Selected points between
    // them are passed over, as they move too; with all selected the limit is the top level.
    int32_t n = kTop;
    for (int32_t i = 1; i < count; ++i)
      if (!flags[i]) {
        n = curve.fPoint[i].x;
        break;
      }
    // The inner max keeps the upper bound from falling below 0, as clamp needs its bounds in
    // order.
    first.x = std::clamp(first.x, 0, std::max(0, n - kPointGap));
    first.y = std::clamp(first.y, 0, kTop);
  }
  const int32_t lastIndex = count - 1;
  // The mirror image of the first point's case. A curve of a single point has been dealt with
  // above.
  if (lastIndex > 0 && flags[lastIndex]) {
    auto& last = curve.fPoint[lastIndex];
    int32_t m = 0;
    for (int32_t i = lastIndex - 1; i >= 0; --i)
      if (!flags[i]) {
        m = curve.fPoint[i].x;
        break;
      }
    last.x = std::clamp(last.x, std::min(kTop, m + kPointGap), kTop);
    last.y = std::clamp(last.y, 0, kTop);
  }
  // From the right, so that a removal leaves the points still to be looked
  // at where they were.
  for (int32_t i = curve.fCount - 2; i >= 1; --i) {
    if (!flags[i]) continue;
    const int32_t n = curve.fCount;
    // The bounds are the nearest points that do not move, or else the end points, which by now
    // have their final places.
    int32_t lo = curve.fPoint[0].x;
    for (int32_t j = i - 1; j >= 1; --j)
      if (!flags[j]) {
        lo = curve.fPoint[j].x;
        break;
      }
    int32_t hi = curve.fPoint[n - 1].x;
    for (int32_t j = i + 1; j <= n - 2; ++j)
      if (!flags[j]) {
        hi = curve.fPoint[j].x;
        break;
      }
    const auto& p = curve.fPoint[i];
    // Between fixed neighbours at inputs 100 and 200 the point survives from 100 + kPointGap to
    // 200 - kPointGap, both included, and with an output from 0 to 255.
    if (p.x < lo + kPointGap || p.x > hi - kPointGap || p.y < 0 || p.y > kTop)
      RemovePoint(curve, flags, i);
  }
}

// How far the selection can move as a whole from where it is now, as distances and not as levels.
// Only a selected point beside an unselected one narrows the input; each selected point narrows
// the output. With points at inputs 50, 100 and 200 and only the middle one selected, at output
// 120, the input may change by -50 + kPointGap to 100 - kPointGap and the output by -120 to 135.
TWCurvePane::Limits TWCurvePane::SelectionLimits(const fk_tone_curve& curve,
                                                 const CurveFlags& flags) {
  Limits limits;
  const int32_t count = curve.fCount;
  if (count < 1) return limits;
  const auto x = [&](int32_t i) { return curve.fPoint[i].x; };
  limits.greatestInput = flags[count - 1] ? kTop - x(count - 1) : kTop;
  limits.leastInput = flags[0] ? -x(0) : -kTop;
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (flags[i] && !flags[i + 1])
      limits.greatestInput =
          std::min(limits.greatestInput, x(i + 1) - x(i) - kPointGap);
    if (!flags[i] && flags[i + 1])
      limits.leastInput =
          std::max(limits.leastInput, x(i) - x(i + 1) + kPointGap);
  }
  limits.leastOutput = -kTop;
  limits.greatestOutput = kTop;
  for (int32_t i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    limits.leastOutput = std::max(limits.leastOutput, -curve.fPoint[i].y);
    limits.greatestOutput =
        std::min(limits.greatestOutput, kTop - curve.fPoint[i].y);
  }
  return limits;
}

// ---- What the editor window calls ----

void TWCurvePane::SetNumberFields(Ormund::CEditNumber* input,
                                  Ormund::CEditNumber* output) {
  fInputField = input;
  fOutputField = output;
}

void TWCurvePane::ApplyCurve(const fk_tone_curve& candidate,
                             const CurveFlags* flags, uint32_t kind, bool now,
                             bool updateFields) {
  std::optional<Ormund::CPortStateSaver> saver;
  if (Ormund::CContext* context = GetContext()) saver.emplace(*context);
  // Copies first: the caller may hand in the pane's own curve or flags.
  const fk_tone_curve curve = candidate;
  // Without flags the selection is cleared.
  const CurveFlags newFlags = flags ? *flags : CurveFlags{};

  const bool curveChanged = curve != fCurve;
  // The table comes first, so that whatever redraws finds it matching the curve. The recipe gets
  // the curve before the editor and the image windows are told, so neither can find the old one
  // there.
  if (curveChanged) {
    fCurve = curve;
    RebuildTable();
    if (Recipe* recipe = CurrentRecipe()) recipe->SetToneCurve(fCurve);
    if (RecipeEditorWindow* editor = CurveEditor())
      editor->UpdateCurveSetting();
    if (PApplication* app = PApplication::Current())
      app->RefreshImageWindows(true);
  }
  const bool flagChanged = newFlags != fSelected;
  fSelected = newFlags;

  // The vertical guide line exists only during a drag, and only while exactly one point is
  // selected.
  int32_t guide = -1;
  if (fTracking && SelectedCount() == 1)
    for (int32_t i = 0; i < fCurve.fCount; ++i)
      if (fSelected[i]) guide = i;
  const bool guideChanged = guide != fGuideIndex;
  fGuideIndex = guide;

  // A call that changes nothing visible paints nothing, which keeps repeated drag steps at the
  // same place cheap.
  if (curveChanged || flagChanged || guideChanged) RedrawNowOrLater(now);

  if (updateFields) {
    // A drag step leaves the shown count and the origin alone. If the drag removes a selected
    // point, the count no longer matches and UpdateNumberFields switches the fields off; when the
    // point comes back they work again, still measured from the same origin.
    if (kind != kCurveDragStep) {
      const int32_t k = SelectedCount();
      if (flagChanged || k != fShownSelectionCount) {
        fShownSelectionCount = k;
        // With one point the origin is zero and the fields show its levels. With several they show
        // the distance moved since they were selected: if the first was at input 50 and is nudged
        // to 53, the input field shows 3.
        fSelectionOrigin = k < 2 ? dng_point_int32(0, 0) : FirstSelectedPoint();
      }
    }
    UpdateNumberFields();
  }
  // Comes last, so that whoever answers finds the curve, the recipe and the fields already
  // changed.
  if (kind != kCurveChangeNone) Notify(kind);
}

void TWCurvePane::CopyCurve(fk_tone_curve& curve, CurveFlags* flags) const {
  curve = fCurve;
  if (flags) *flags = fSelected;
}

void TWCurvePane::NumberFieldChanged(Ormund::CValueMessage* message) {
  auto* typed = dynamic_cast<Ormund::CValMsg<Ormund::CNumber>*>(message);
  if (!typed) return;
  const int32_t n = typed->GetNewValue().RoundToInt();
  const dng_point_int32 f = FirstSelectedPoint();
  const bool input = fInputField && message->GetKind() == fInputField->GetID();
  // Turns the typed number into a distance for all selected points. For one point at input 100,
  // typing 110 gives 110 + 0 - 100 = 10. For several whose first began at 50 and is now at 53,
  // typing 8 gives 8 + 50 - 53 = 5.
  const int32_t delta =
      input ? n + fSelectionOrigin.h - f.h : n + fSelectionOrigin.v - f.v;
  fk_tone_curve curve = fCurve;
  // The points are not clamped here; the range UpdateNumberFields set on the field is what keeps
  // the move within the rules.
  for (int32_t i = 0; i < curve.fCount; ++i) {
    if (!fSelected[i]) continue;
    if (input)
      curve.fPoint[i].x += delta;
    else
      curve.fPoint[i].y += delta;
  }
  // The fields are not updated, since the number being entered is already in one of them.
  ApplyCurve(curve, &fSelected, message->GetValue(), false, false);
}

void TWCurvePane::SetHoverLevel(int32_t red, int32_t green, int32_t blue) {
  // -1 means no level, and a red of 0 or less gives that whatever the other channels are.
  // Otherwise the level is midway between the least and the greatest channel: 40, 100 and 200 give
  // 120.
  int32_t level = -1;
  if (red > 0) {
    const int32_t lo = std::min({red, green, blue});
    const int32_t hi = std::max({red, green, blue});
    // Channels come as 0..255; anything else must not index the table.
    level = std::clamp((lo + hi) >> 1, 0, kTop);
  }
  if (level == fHoverLevel) return;
  fHoverLevel = level;
  std::optional<Ormund::CPortStateSaver> saver;
  if (Ormund::CContext* context = GetContext()) saver.emplace(*context);
  Redraw(true);
}

void TWCurvePane::AddPointAtHoverLevel() {
  if (fHoverLevel == -1) return;
  const dng_point_int32 p(fCurveTable[fHoverLevel], fHoverLevel);
  // The point is taken from the table and so lies on the curve: the test cannot miss. It yields
  // either a place for a new point or an existing point close by, which is then moved to the
  // level.
  const HitResult hit = HitTest(p);
  fk_tone_curve curve = fCurve;
  CurveFlags flags{};
  if (hit.hit == Hit::kInsert) InsertPoint(curve, flags, hit.index, p);
  curve.fPoint[hit.index].x = p.h;
  curve.fPoint[hit.index].y = p.v;
  flags = OnlyFlag(hit.index);
  ApplyCurve(curve, &flags, kCurvePointsRemovedOrAdded, false, true);
  (void)BecomeTarget(false);  // the keys act on the new point if they can
}

// ---- Editing ----

void TWCurvePane::RemoveSelectedPoints() {
  fk_tone_curve curve = fCurve;
  CurveFlags flags = fSelected;
  const bool firstRemoved = fSelected[0];
  // From the right, so that a removal, which shifts points and flags down, does not disturb the
  // indexes still to come.
  for (int32_t i = curve.fCount - 1; i >= 0; --i)
    if (flags[i]) RemovePoint(curve, flags, i);
  // A curve keeps at least two points. If the first of two is removed, (0, 0) takes its place; if
  // the second is, (255, 255) does; if both are, the two steps together leave the straight
  // diagonal.
  if (curve.fCount < 2 && firstRemoved)
    InsertPoint(curve, flags, 0, dng_point_int32(0, 0));
  if (curve.fCount < 2)
    InsertPoint(curve, flags, curve.fCount, dng_point_int32(kTop, kTop));
  ApplyCurve(curve, nullptr, kCurvePointsRemovedOrAdded, false, true);
}

// Steps from the edge of the selection, its first point going back and its last going on, and
// wraps round at the ends. With four points and the last one selected, going on selects the first.
// Without a selection nothing happens.
void TWCurvePane::SelectAdjacentPoint(bool previous) {
  const int32_t count = fCurve.fCount;
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < count; ++i)
    if (fSelected[i]) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return;
  int32_t target;
  if (previous)
    target = first == 0 ? count - 1 : first - 1;
  else
    target = last == count - 1 ? 0 : last + 1;
  const CurveFlags flags = OnlyFlag(target);
  ApplyCurve(fCurve, &flags, kCurveChangeNone, false, true);
  (void)BecomeTarget(false);  // already the target when a key got here
}

void TWCurvePane::UpdateNumberFields() {
  if (!fInputField || !fOutputField) return;
  const int32_t k = SelectedCount();
  // The counts differ only while a drag has removed some of the selected points.
  if (k >= 1 && k == fShownSelectionCount) {
    const dng_point_int32 f = FirstSelectedPoint();
    const dng_point_int32 d(f.v - fSelectionOrigin.v, f.h - fSelectionOrigin.h);
    // The limits are distances from the present place, so adding the shown value turns them into
    // the field's range. One point at input 100 between neighbours at 50 and 200 gets 50 +
    // kPointGap to 200 - kPointGap.
    const Limits limits = SelectionLimits(fCurve, fSelected);
    fInputField->SetValueAndRange(Ormund::CNumber(d.h),
                                  Ormund::CNumber(d.h + limits.leastInput),
                                  Ormund::CNumber(d.h + limits.greatestInput));
    fInputField->Enable();
    fOutputField->SetValueAndRange(
        Ormund::CNumber(d.v), Ormund::CNumber(d.v + limits.leastOutput),
        Ormund::CNumber(d.v + limits.greatestOutput));
    fOutputField->Enable();
    return;
  }
  // The range goes back to all levels, as the one left from a selection might not contain the
  // hover value set next.
  for (Ormund::CEditNumber* field : {fInputField, fOutputField}) {
    field->Disable();
    field->SetRange(Ormund::CNumber(0), Ormund::CNumber(kTop));
  }
  if (fPointerInside && fShownSelectionCount == 0) {
    fInputField->SetValue(Ormund::CNumber(fHoverPoint.h));
    fOutputField->SetValue(Ormund::CNumber(fHoverPoint.v));
  } else {
    fInputField->SetText(Ormund::CString(), false);
    fOutputField->SetText(Ormund::CString(), false);
  }
}

// ---- Pointer and keys ----

void TWCurvePane::MouseEntered(const CPoint& point) {
  fPointerInside = true;
  fHoverPoint = PaneToCurve(point, true);
  fLastHoverPoint = fHoverPoint;
  // With a selection the fields belong to the selected points, and the pointer's levels stay out
  // of them.
  if (SelectedCount() == 0) UpdateNumberFields();
}

void TWCurvePane::MouseMovedInside(const Ormund::CMouseEvent& event) {
  fPointerInside = true;
  fHoverPoint = PaneToCurve(event.GetPoint(), true);
  // Several pixels outside the plot pin to the same levels, and a move among them need not touch
  // the fields.
  if (fHoverPoint == fLastHoverPoint) return;
  fLastHoverPoint = fHoverPoint;
  if (SelectedCount() == 0) UpdateNumberFields();
}

void TWCurvePane::MouseLeft() {
  fPointerInside = false;
  if (SelectedCount() == 0) UpdateNumberFields();
}

void TWCurvePane::SetCursorAt(const CPoint& point) {
  switch (HitTest(PaneToCurve(point, true)).hit) {
    case Hit::kMiss:
      SetCursorById(kArrowCursor);
      break;
    case Hit::kInsert:
      SetCursorById(kInsertCursor);
      break;
    case Hit::kPoint:
      SetCursorById(kMoveCursor);
      break;
  }
}

void TWCurvePane::AdjustCursor(const Ormund::CMouseEvent& event) {
  SetCursorAt(event.GetPoint());
}

bool TWCurvePane::PrimaryMouseDown(const Ormund::CMouseButtonEvent& event) {
  SetCursorAt(event.GetPoint());
  const dng_point_int32 p = PaneToCurve(event.GetPoint(), true);
  const HitResult hit = HitTest(p);
  (void)BecomeTarget(false);  // a refusal leaves the keys where they were
  if (hit.hit == Hit::kMiss) return true;
  // Also a click that only selects: the recipe counts it as an edit.
  MarkModified();

  fk_tone_curve curve = fCurve;
  CurveFlags flags = fSelected;
  const Ormund::CModifierKeys keys = event.GetModifiers();
  const bool shift = keys.IsShiftDown();
  // Shift wins when both keys are down. With Command alone, a click that hits no existing point
  // goes on below and adds one.
  const bool remove = keys.IsCommandDown() && !shift;
  const int32_t index = hit.index;

  if (shift && flags[index]) {
    // For an insert this is the point right of the click.
    flags[index] = false;
    ApplyCurve(curve, &flags, kCurveChangeNone, false, true);
    return true;
  }
  if (remove && hit.hit == Hit::kPoint) {
    // End points are never removed by a click.
    if (index > 0 && index < curve.fCount - 1) {
      RemovePoint(curve, flags, index);
      ApplyCurve(curve, nullptr, kCurvePointsRemovedOrAdded, false, true);
    }
    return true;
  }
  if (hit.hit == Hit::kInsert) {
    InsertPoint(curve, flags, index, p);
    // Shift adds the new point to the selection, otherwise it becomes the only one.
    if (!shift) flags = CurveFlags{};
    flags[index] = true;
  } else if (shift) {
    flags[index] = true;
  } else if (!flags[index]) {
    // A click near an unselected point snaps it to the click.
    flags = OnlyFlag(index);
    curve.fPoint[index].x = p.h;
    curve.fPoint[index].y = p.v;
  }

  // Set before the curve is applied, so that the guide line shows from the first moment of the
  // drag.
  fTracking = true;
  ApplyCurve(curve, &flags, kCurveDragBegan, true, true);
  {
    // Made only after ApplyCurve, because its constructor copies the pane's curve and selection as
    // the state to drag from.
    FKCurveTracker tracker(this);
    try {
      tracker.Track(event);
    } catch (...) {
      // Left set, it would make later selections show the guide line as if a drag were still on.
      fTracking = false;
      throw;
    }
  }
  fTracking = false;
  // The curve is the one already held. The call takes away the guide line, measures the fields'
  // origin again if points were lost, and announces the end of the drag.
  ApplyCurve(fCurve, &fSelected, kCurveDragEnded, false, true);
  return true;
}

bool TWCurvePane::DoKey(Ormund::CKeyboardMessage* message) {
  // Without a selected point there is nothing to act on, and the base class gets the key.
  if (!message || !IsShown() || !IsActive() || !IsViewEnabled() ||
      SelectedCount() == 0)
    return CPane::DoKey(message);
  const Ormund::CFrameworkIDs& ids = Ormund::FrameworkIDs();
  const Ormund::CObjID kind = message->GetKind();
  const bool down = kind == ids.fKeyDown || kind == ids.fSysKeyDown;
  const uint32_t key = message->GetKeyStroke().GetVirtualKey();
  const Ormund::CModifierKeys keys = message->GetModifiers();
  const bool shift = keys.IsShiftDown();
  const bool control = keys.IsControlDown();
  const int32_t step = shift ? 10 : 1;

  if (down && (key == platform::kVkBack || key == platform::kVkDelete)) {
    RemoveSelectedPoints();
    MarkModified();
    return true;
  }
  if (control &&
      ((down && key == platform::kVkTab) || message->IsCharacter('\t'))) {
    SelectAdjacentPoint(shift);
    return true;
  }
  if (control && down && key == platform::kVkOemPlus) {
    SelectAdjacentPoint(false);
    return true;
  }
  if (control && down && key == platform::kVkOemMinus) {
    SelectAdjacentPoint(true);
    return true;
  }
  int32_t dh = 0, dv = 0;
  if (down) {
    if (key == platform::kVkUp) dv = step;
    if (key == platform::kVkDown) dv = -step;
    if (key == platform::kVkRight) dh = step;
    if (key == platform::kVkLeft) dh = -step;
  }
  if (dh == 0 && dv == 0) return CPane::DoKey(message);
  fk_tone_curve curve;
  CurveFlags flags{};
  // Follows the same rules as a drag, but each press starts from the curve as the last one left
  // it. An inner point nudged too close to its neighbour is therefore gone for good, where a drag
  // could still bring it back.
  MoveSelectedPoints(fCurve, fSelected, dh, dv, curve, flags);
  ApplyCurve(curve, &flags, kCurvePointsNudged, true, true);
  MarkModified();
  return true;
}

// ---- Drawing ----

void TWCurvePane::Draw(const Ormund::CDrawArea& area) {
  Ormund::CSystemPort* port = area.GetPort();
  if (!port) return;
  const CRect bounds = GetBounds();
  const CRect plot = PlotRect();
  const CPen black(Rgb(0, 0, 0), 1, 1);
  FrameInside(*port, bounds, black);
  port->PaintRect(plot, CInk(Rgb(255, 255, 255)));

  for (int32_t i = 0; i < 7; ++i) {
    // Seven lines each way at levels 32, 64 and so on up to 224, in two alternating greys.
    const int32_t pos = (i + 1) * kLevels / 8;
    const CInk ink(i % 2 == 0 ? Rgb(187, 187, 187) : Rgb(192, 192, 192));
    port->PaintRect(
        CRect(plot.left, plot.bottom - pos - 1, plot.right, plot.bottom - pos),
        ink);
    port->PaintRect(
        CRect(plot.left + pos, plot.top, plot.left + pos + 1, plot.bottom),
        ink);
  }

  // Drawn before the curves, so that they stay visible on top of it.
  if (fGuideIndex >= 0 && fGuideIndex < fCurve.fCount) {
    const int32_t h = fCurve.fPoint[fGuideIndex].x;
    port->PaintRect(
        CRect(plot.left + h, plot.top, plot.left + h + 1, plot.bottom),
        CInk(Rgb(187, 187, 187)));
  }

  RecipeEditorWindow* editor = CurveEditor();
  const Recipe* recipe = CurrentRecipe();
  if (editor && recipe && editor->IsShowBaseToneCurveOn()) {
    const dng_curve_point_list base = recipe->BaseToneCurvePoints();
    if (base.IsValid()) {
      dng_spline_solver spline;
      base.SolveInto(spline);
      port->SetPen(CPen(Rgb(255, 0, 0), 1, 1));
      port->MoveTo(plot.left, plot.bottom);
      for (int32_t j = 0; j < kLevels; ++j) {
        // The spline may leave the range between its points, so its value is held to 0 through 1
        // before it is scaled.
        const double y = std::clamp(spline.Evaluate(j / 255.0), 0.0, 1.0);
        // Rounds to the nearest level: 0.5 gives 127.5 and then 128.
        const int32_t o = int32_t(std::floor(255.0 * y + 0.5));
        port->LineTo(plot.left + j, plot.bottom - o - 1);
      }
    }
  }

  port->SetPen(black);
  // Starts in the corner just below level 0; each level's pixel then lies one row higher than its
  // distance from the bottom.
  port->MoveTo(plot.left, plot.bottom);
  for (int32_t k = 0; k < kLevels; ++k)
    port->LineTo(plot.left + k, plot.bottom - fCurveTable[k] - 1);

  if (fHoverLevel != -1) {
    const int32_t x = plot.left + fHoverLevel;
    const int32_t y = plot.bottom - fCurveTable[fHoverLevel] - 1;
    port->FrameOval(CRect(x - 4, y - 4, x + 5, y + 5),
                    CPen(Rgb(64, 64, 64), 1, 1));
  }

  for (int32_t i = 0; i < fCurve.fCount; ++i) {
    const int32_t h = fCurve.fPoint[i].x;
    const int32_t v = fCurve.fPoint[i].y;
    // Five pixels each way, centred on the point's own pixel. Clipping to the pane cuts it at the
    // edges: in a 258 pixel pane the square for (0, 0) keeps only 4 by 4 pixels.
    CRect square(plot.left + h - 2, plot.bottom - v - 3, plot.left + h + 3,
                 plot.bottom - v + 2);
    square.left = std::max(square.left, bounds.left);
    square.top = std::max(square.top, bounds.top);
    square.right = std::min(square.right, bounds.right);
    square.bottom = std::min(square.bottom, bounds.bottom);
    if (square.left >= square.right || square.top >= square.bottom) continue;
    if (fSelected[i])
      port->PaintRect(square, CInk(Rgb(0, 0, 0)));
    else
      FrameInside(*port, square, black);
  }
}

// ---- Helpers ----

int32_t TWCurvePane::SelectedCount() const {
  return int32_t(std::count(fSelected.begin(), fSelected.end(), true));
}

dng_point_int32 TWCurvePane::FirstSelectedPoint() const {
  for (int32_t i = 0; i < fCurve.fCount; ++i)
    if (fSelected[i]) return PointAt(fCurve, i);
  // Also a possible point, so the count and not this result tells whether anything is selected.
  return {0, 0};
}

// The table is a cache of the curve and has to be rebuilt after each change to fCurve.
void TWCurvePane::RebuildTable() { fCurve.MakeTable8(fCurveTable.data()); }

void TWCurvePane::Notify(uint32_t kind) {
  // Lives on the stack, so a receiver must not keep it after the call.
  Ormund::CValueMessage message(this, GetID(), kind);
  (void)PassValueUp(&message);  // nobody need answer it
}

void TWCurvePane::RedrawNowOrLater(bool now) {
  // Drags and nudges ask for the immediate redraw so that the picture keeps up with the hand;
  // other changes can wait for the next paint.
  if (now)
    Redraw(true);
  else
    Invalidate();
}

// ---- The tracker ----

FKCurveTracker::FKCurveTracker(TWCurvePane* pane)
    : CTracker(pane, 0), fPane(pane) {
  // This copy stays untouched for the whole drag, as each step is measured from it.
  pane->CopyCurve(fStartCurve, &fStartSelected);
}

bool FKCurveTracker::ContinueTracking(bool, bool) {
  // Both ends are left unpinned, so the distance goes on growing outside the pane: from input 100
  // to 20 pixels left of the plot is -120, not -100.
  const dng_point_int32 s =
      fPane->PaneToCurve(GetStartEvent().GetPoint(), false);
  const dng_point_int32 c =
      fPane->PaneToCurve(GetCurrentEvent().GetPoint(), false);
  fk_tone_curve curve;
  CurveFlags flags{};
  // Uses the whole distance from the start and not the last step, so a point removed on the way
  // returns when the pointer does.
  TWCurvePane::MoveSelectedPoints(fStartCurve, fStartSelected, c.h - s.h,
                                  c.v - s.v, curve, flags);
  fPane->ApplyCurve(curve, &flags, kCurveDragStep, true, true);
  return true;
}

}  // namespace Project

namespace Ormund {

namespace {
CPaneBuilder<Project::TWCurvePane> gCurvePaneBuilder;
}  // namespace

CPaneBuilder<Project::TWCurvePane>& CurvePaneBuilder() {
  // Hands out the file's single builder, which nothing outside can name directly.
  return gCurvePaneBuilder;
}

CView* CPaneBuilder<Project::TWCurvePane>::CreatePane(
    CView* parent, const CQelBuildContext& context) {
  return new Project::TWCurvePane(parent, context);
}

}  // namespace Ormund
