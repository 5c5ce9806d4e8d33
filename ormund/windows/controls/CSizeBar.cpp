/*
 * Lets the user shift the boundary between two panes by dragging, or collapse and restore one of
 * them by double-clicking. Layout attributes or the caller's settings are copied into fields at
 * construction; the panes are kept as ids and looked up again for each action. A press hands over
 * to a tracker, while SetPosition and ToggleSnap move the bar and both panes through PlaceAt.
 * Either way of collapsing is recorded in fSnapped and fSnapAmount, so a double click can undo a
 * collapse made by dragging.
 */
#include "ormund/windows/controls/CSizeBar.h"

#include <cstdlib>

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/trackers/CSizeBarTracker.h"
#include "ormund/windows/views/CContext.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/clock.h"

namespace Ormund {

namespace {

CPaneBuilder<CSizeBar> gSizeBarBuilder;
CPaneBuilder<CVerticalSizeBar> gVerticalSizeBarBuilder;
CPaneBuilder<CHorizontalSizeBar> gHorizontalSizeBarBuilder;

// The attribute names of one pair of sides.
struct SideNames {
  const char* firstID;
  const char* secondID;
  const char* firstMin;
  const char* secondMin;
};
constexpr SideNames kLeftRight{"left_id", "right_id", "left_min", "right_min"};
constexpr SideNames kTopBottom{"top_id", "bottom_id", "top_min", "bottom_min"};

// An absent number or flag takes the default given here, the same as in CSizeBarSettings. Only the
// ids and minimums depend on `sides`; the other attribute names are common to the three classes.
CSizeBarSettings ReadSettings(const CQelBuildContext& context, int32_t orientation,
                              const SideNames& sides) {
  CSizeBarSettings s;
  s.orientation = orientation;
  s.snapDirection = context.GetInteger("snap_direction", kSizeBar_SnapNone);
  s.limitKind = context.GetInteger("limit_kind", kSizeBar_LimitNone);
  s.firstID = context.GetObjID(sides.firstID);
  s.secondID = context.GetObjID(sides.secondID);
  s.firstMinimum = context.GetInteger(sides.firstMin, 0);
  s.secondMinimum = context.GetInteger(sides.secondMin, 0);
  s.animated = context.GetBoolean("animated", false);
  return s;
}

// Keeps the null checks in one place: without draw tools, or when the getter has no ink, Draw gets
// a default CInk.
CInk SizeBarInk(const CInk* (CDrawTools::*getter)()) {
  CDrawTools* tools = CDrawTools::Instance(true);
  const CInk* ink = tools ? (tools->*getter)() : nullptr;
  return ink ? *ink : CInk();
}

// A vertical bar travels sideways, a horizontal one up or down, so `vertical` selects the x
// offset. `r` is a copy; the caller's rectangle stays as it was.
CRect ShiftedAlong(CRect r, bool vertical, int32_t d) {
  return vertical ? r.Offset(d, 0) : r.Offset(0, d);
}

// Replaces the orientation in the caller's settings, so a fixed-orientation class cannot be built
// the other way round.
CSizeBarSettings WithOrientation(CSizeBarSettings s, int32_t orientation) {
  s.orientation = orientation;
  return s;
}

}  // namespace

CPaneBuilder<CSizeBar>& SizeBarBuilder() { return gSizeBarBuilder; }
CPaneBuilder<CVerticalSizeBar>& VerticalSizeBarBuilder() { return gVerticalSizeBarBuilder; }
CPaneBuilder<CHorizontalSizeBar>& HorizontalSizeBarBuilder() { return gHorizontalSizeBarBuilder; }

// ---- CSizeBar ----

CSizeBar::CSizeBar(CView* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
                   CObjID id)
    : CPane(supervisor, frame, options, binding, 0, 0, id) {
  SetInvalidOnActivate(true);
}

CSizeBar::CSizeBar(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
                   const CSizeBarSettings& s)
    : CPane(CPaneParent(parent), frame, options | kView_InvalidOnActivate, binding, id),
      fOrientation(s.orientation),
      fSnapDirection(s.snapDirection),
      fLimitKind(s.limitKind),
      fFirstID(s.firstID),
      fSecondID(s.secondID),
      fFirstMinimum(s.firstMinimum),
      fSecondMinimum(s.secondMinimum),
      fAnimated(s.animated) {}

CSizeBar::CSizeBar(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context) {
  // The left/right names serve both orientations here: on a horizontal bar left_id is the pane
  // above and right_id the one below.
  const CSizeBarSettings s =
      ReadSettings(context, context.GetInteger("orientation", kSizeBar_Vertical), kLeftRight);
  fOrientation = s.orientation;
  fSnapDirection = s.snapDirection;
  fLimitKind = s.limitKind;
  fFirstID = s.firstID;
  fSecondID = s.secondID;
  fFirstMinimum = s.firstMinimum;
  fSecondMinimum = s.secondMinimum;
  fAnimated = s.animated;
}

CSizeBar::~CSizeBar() = default;

// The bar holds no pane pointers, so a pane may be removed or replaced between uses. No id, or a
// bar outside a window, gives null, and callers must check for it.
CView* CSizeBar::FindPane(CObjID id) const {
  if (id.IsNone()) return nullptr;
  CWindow* window = GetWindow();
  return window ? window->FindSubViewByID(id, true) : nullptr;
}

int32_t CSizeBar::GetPosition() const {
  const CRect r = GetFrame();
  return IsVertical() ? r.left : r.top;
}

// Needs both panes. The panes' outer edges stay put and only the edges touching the bar move: a
// vertical bar placed at 50..57 between panes spanning 0..300 leaves them 0..50 and 57..300.
void CSizeBar::PlaceAt(const CRect& frame, CView* first, CView* second) {
  SetFrame(frame);
  const bool v = IsVertical();
  CRect a = first->GetFrame();
  (v ? a.right : a.bottom) = v ? frame.left : frame.top;
  ResizePane(first, a);
  CRect b = second->GetFrame();
  (v ? b.left : b.top) = v ? frame.right : frame.bottom;
  ResizePane(second, b);
}

void CSizeBar::SetPosition(int32_t position) {
  CView* first = FindFirstPane();
  CView* second = FindSecondPane();
  if (!first || !second) return;
  // The position is taken as given; the minimums are not applied on this path.
  const CRect r = GetFrame();
  PlaceAt(ShiftedAlong(r, IsVertical(), position - GetPosition()), first, second);
}

void CSizeBar::ResizePane(CView* pane, const CRect& frame) {
  if (!pane) return;
  // A pane gets its frame before it is shown and is hidden before it loses its area, so it is not
  // visible with an empty frame.
  if (frame.HasArea()) {
    pane->SetFrame(frame);
    pane->Show();
  } else {
    pane->Hide();
    pane->SetFrame(frame);
  }
}

// Either pane may be null here; PrimaryMouseDown only rules out both being missing.
std::unique_ptr<CSizeBarTracker> CSizeBar::MakeTracker() {
  return std::make_unique<CSizeBarTracker>(this, FindFirstPane(), FindSecondPane(), IsVertical());
}

// Measured from the bar to the snap pane's outer edge, so 0 means collapsed. Every direction but
// left counts as right, so callers must first rule out kSizeBar_SnapNone and check that the panes
// exist.
int32_t CSizeBar::SnapDistance(const CView* first, const CView* second) const {
  const CRect bar = GetFrame();
  const bool v = IsVertical();
  if (fSnapDirection == kSizeBar_SnapLeft) {
    const CRect p = first->GetFrame();
    return v ? bar.left - p.left : bar.top - p.top;
  }
  const CRect p = second->GetFrame();
  return v ? p.right - bar.right : p.bottom - bar.bottom;
}

void CSizeBar::RefreshNow() {
  if (CContext* context = GetContext()) context->Refresh(true);
}

// Works out a signed shift `b` for the bar, negative towards left or top. With left snap, a bar at
// 100 and a first pane starting at 0, the first call stores 100 and shifts by -100; the next
// shifts by +100 and the pane is back.
void CSizeBar::ToggleSnap() {
  CView* first = FindFirstPane();
  CView* second = FindSecondPane();
  if (fSnapDirection == 0 || !first || !second) return;
  int32_t b;
  if (fSnapDirection == kSizeBar_SnapLeft) {
    if (fSnapped) {
      b = fSnapAmount;
      fSnapped = false;
    } else {
      // Must be measured before the bar moves: after the collapse the distance is 0 and the old
      // size could not be recovered.
      fSnapAmount = SnapDistance(first, second);
      fSnapped = true;
      b = -fSnapAmount;
    }
  } else if (fSnapped) {
    b = -fSnapAmount;
    fSnapped = false;
  } else {
    fSnapAmount = SnapDistance(first, second);
    fSnapped = true;
    b = fSnapAmount;
  }
  if (b == 0) return;
  const CRect start = GetFrame();
  const bool v = IsVertical();
  if (fAnimated && IsVisible()) {
    // The easing runs on the unsigned distance and the sign is put back for each frame.
    const int32_t span = std::abs(b);
    const uint64_t begun = platform::TickCount64();
    for (uint64_t e = 0; e < kSizeBarSnapMilliseconds; e = platform::TickCount64() - begun) {
      const int32_t step = EaseBetween(0, span, double(e) / kSizeBarSnapMilliseconds);
      // Each frame is offset from `start`, not from the previous frame, so rounding does not add
      // up.
      PlaceAt(ShiftedAlong(start, v, b < 0 ? -step : step), first, second);
      RefreshNow();
      // One frame: the tick count moves on even where nothing else moves it.
      platform::SleepTicks(kSizeBarFrameMilliseconds);
    }
  }
  // Lands on the exact target. The loop stops once the time is up without drawing a last step, and
  // this is also the whole move when nothing is animated.
  PlaceAt(ShiftedAlong(start, v, b), first, second);
}

CPoint CSizeBar::GetPreferredSize() const { return IsVertical() ? CPoint(7, 11) : CPoint(11, 7); }

void CSizeBar::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  const CRect r = GetBounds();
  // In a bar 7 thick starting at 0 the centre is 3: dark at 0, highlight at 1 and 2, light at 3,
  // face at 4 and 5, dark at 6.
  const int32_t cx = r.left + (r.right - r.left) / 2;
  const int32_t cy = r.top + (r.bottom - r.top) / 2;
  const CInk dark = SizeBarInk(&CDrawTools::GetDarkShadowInk);
  const CInk highlight = SizeBarInk(&CDrawTools::GetBevelHighlightInk);
  const CInk light = SizeBarInk(&CDrawTools::GetLightInk);
  const CInk face = SizeBarInk(&CDrawTools::GetFaceInk);
  const CInk shadow = SizeBarInk(&CDrawTools::GetShadowInk);
  // Strips across the bar's thickness: lines along it at `from`..`to`.
  auto strip = [&](int32_t from, int32_t to, const CInk& ink) {
    // On a very thin bar the highlight and face strips have no room and are skipped.
    if (from >= to) return;
    port->PaintRect(
        IsVertical() ? CRect(from, r.top, to, r.bottom) : CRect(r.left, from, r.right, to), ink);
  };
  const int32_t lo = IsVertical() ? r.left : r.top;
  const int32_t hi = IsVertical() ? r.right : r.bottom;
  const int32_t c = IsVertical() ? cx : cy;
  strip(lo, lo + 1, dark);
  strip(lo + 1, c, highlight);
  strip(c, c + 1, light);
  strip(c + 1, hi - 1, face);
  strip(hi - 1, hi, dark);
  if (!IsViewEnabled()) return;
  if (IsVertical()) {
    // Two grip lines, one on each side of the light centre line and 11 long, which just fits the
    // preferred length. A disabled bar has none.
    port->PaintRect(CRect(cx - 1, cy - 5, cx, cy + 6), shadow);
    port->PaintRect(CRect(cx + 1, cy - 5, cx + 2, cy + 6), shadow);
  } else {
    port->PaintRect(CRect(cx - 5, cy - 1, cx + 6, cy), shadow);
    port->PaintRect(CRect(cx - 5, cy + 1, cx + 6, cy + 2), shadow);
  }
}

void CSizeBar::AdjustCursor(const CMouseEvent&) {
  // The same test as in PrimaryMouseDown, so the sizing cursor appears only where a press could
  // start a drag.
  CSystemCursor* cursor = (IsActive() && IsViewEnabled())
                              ? GetSystemCursor(IsVertical() ? 25021 : 25022)
                              : GetArrowCursor();
  if (cursor) cursor->Set();
}

// One pane is enough to start tracking, but the collapse can be measured only with both and a snap
// direction. Once tracking has run the press counts as handled, even if nothing moved.
bool CSizeBar::PrimaryMouseDown(const CMouseButtonEvent& event) {
  if (!IsActive() || !IsViewEnabled()) return false;
  CView* first = FindFirstPane();
  CView* second = FindSecondPane();
  if (!first && !second) return false;
  const CRect before = GetFrame();
  const bool measure = fSnapDirection != 0 && first && second;
  const int32_t distanceBefore = measure ? SnapDistance(first, second) : 0;
  {
    std::unique_ptr<CSizeBarTracker> tracker = MakeTracker();
    CMouseButtonEvent onScreen(event);
    // The tracker is given screen coordinates; the event is const, so a copy is converted.
    onScreen.SetPoint(LocalToScreen(event.GetPoint()));
    tracker->Track(onScreen);
  }
  const int32_t distanceAfter = measure ? SnapDistance(first, second) : 0;
  // A drag that closes the snap pane counts as a snap and keeps the size from before the drag:
  // dragged from 120 to 0, the next double click restores 120. Any other move ends the snapped
  // state, while a press without movement leaves it alone.
  if (measure && distanceAfter == 0 && distanceBefore >= 1) {
    fSnapped = true;
    fSnapAmount = distanceBefore;
  } else if (GetFrame() != before) {
    fSnapped = false;
  }
  return true;
}

bool CSizeBar::PrimaryMultiClick(const CMouseButtonEvent&, int32_t count) {
  // Exactly two clicks, so a third in the same series does not toggle again.
  if (count != 2 || !IsActive() || !IsViewEnabled()) return false;
  ToggleSnap();
  return true;
}

// ---- Subclasses ----

CVerticalSizeBar::CVerticalSizeBar(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                                   uint32_t binding, const CSizeBarSettings& settings)
    : CSizeBar(parent, id, frame, options, binding, WithOrientation(settings, kSizeBar_Vertical)) {}

// Reads the view attributes itself and goes through the settings constructor, so bars from layout
// and from code are set up the same way.
CVerticalSizeBar::CVerticalSizeBar(CView* parent, const CQelBuildContext& context)
    : CVerticalSizeBar(parent, ReadViewIdAttribute(context),
                       ReadViewFrameAttributes(context, parent),
                       ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                       ReadSettings(context, kSizeBar_Vertical, kLeftRight)) {}

CHorizontalSizeBar::CHorizontalSizeBar(CView* parent, CObjID id, const CRect& frame,
                                       uint32_t options, uint32_t binding,
                                       const CSizeBarSettings& settings)
    : CSizeBar(parent, id, frame, options, binding,
               WithOrientation(settings, kSizeBar_Horizontal)) {}

CHorizontalSizeBar::CHorizontalSizeBar(CView* parent, const CQelBuildContext& context)
    : CHorizontalSizeBar(parent, ReadViewIdAttribute(context),
                         ReadViewFrameAttributes(context, parent),
                         ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                         ReadSettings(context, kSizeBar_Horizontal, kTopBottom)) {}

// ---- Builders ----

void CPaneBuilder<CSizeBar>::DefineConstants(const CQelBuildContext& context) {
  context.DefineConstant("kSizeBar_LimitNone", kSizeBar_LimitNone);
  context.DefineConstant("kSizeBar_LimitHard", kSizeBar_LimitHard);
  context.DefineConstant("kSizeBar_LimitSoft", kSizeBar_LimitSoft);
  context.DefineConstant("kSizeBar_SnapNone", kSizeBar_SnapNone);
  context.DefineConstant("kSizeBar_SnapLeft", kSizeBar_SnapLeft);
  context.DefineConstant("kSizeBar_SnapRight", kSizeBar_SnapRight);
  context.DefineConstant("kSizeBar_Vertical", kSizeBar_Vertical);
  context.DefineConstant("kSizeBar_Horizontal", kSizeBar_Horizontal);
}

void CPaneBuilder<CVerticalSizeBar>::DefineConstants(const CQelBuildContext& context) {
  context.DefineConstant("kVerticalSizeBar_SnapNone", kSizeBar_SnapNone);
  context.DefineConstant("kVerticalSizeBar_SnapLeft", kSizeBar_SnapLeft);
  context.DefineConstant("kVerticalSizeBar_SnapRight", kSizeBar_SnapRight);
}

void CPaneBuilder<CHorizontalSizeBar>::DefineConstants(const CQelBuildContext& context) {
  context.DefineConstant("kHorizontalSizeBar_SnapNone", kSizeBar_SnapNone);
  // Up and down are the left and right values under other names, because the first pane is the
  // upper one.
  context.DefineConstant("kHorizontalSizeBar_SnapUp", kSizeBar_SnapLeft);
  context.DefineConstant("kHorizontalSizeBar_SnapDown", kSizeBar_SnapRight);
}

int32_t CPaneBuilder<CSizeBar>::OrientationOf(const CQelBuildContext& context) const {
  // The default must match the one in CSizeBar's layout constructor, or a node without an
  // orientation would get the other kind's default size.
  return context.GetInteger("orientation", kSizeBar_Vertical);
}

void CPaneBuilder<CSizeBar>::AdjustProperties(CView* root, CQelBuildContext& context) {
  const bool vertical = OrientationOf(context) == kSizeBar_Vertical;
  CQelLayoutRecord& r = context.GetLayoutRecord();
  // Filled in before the base class adjusts the record, so it already finds a size there.
  if (r.width == kLayoutSizeNotGiven) r.width = vertical ? 7 : 11;
  if (r.height == kLayoutSizeNotGiven) r.height = vertical ? 11 : 7;
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CSizeBar>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CSizeBar(parent, context);
}

CView* CPaneBuilder<CVerticalSizeBar>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CVerticalSizeBar(parent, context);
}

CView* CPaneBuilder<CHorizontalSizeBar>::CreatePane(CView* parent,
                                                    const CQelBuildContext& context) {
  return new CHorizontalSizeBar(parent, context);
}

}  // namespace Ormund
