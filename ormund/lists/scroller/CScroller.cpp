/*
 * Surrounds a scroll pane with scroll bars and a corner box and keeps bars and pane in step. The
 * constructors place the controls; the pane comes later, is named through SetScrollPaneID and is
 * looked up among the direct children whenever it is needed. A bar's value message scrolls the
 * pane through DoValue, and the pane's scroll message moves the bars through DoMessage.
 * AdjustScrollBars recomputes the ranges after a new pane id or a resize, and may hide bars that
 * have nothing to scroll. The builder at the end computes layout sizes from the same metrics the
 * controls are placed with.
 */
#include "ormund/lists/scroller/CScroller.h"

#include "ormund/drawing/frames/FrameKinds.h"
#include "ormund/panes/native/CScrollBar.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/window/CSizeBox.h"

namespace Ormund {

namespace {

constexpr uint32_t kPageUpKey = 134;
constexpr uint32_t kPageDownKey = 135;
constexpr uint32_t kHomeKey = 132;
constexpr uint32_t kEndKey = 133;

constexpr uint32_t kHorizontalBarBinding = 0x81;
constexpr uint32_t kVerticalBarBinding = 0x42;
constexpr uint32_t kCornerBinding = 0xC0;

// The room a bar takes from the interior. A bar overlaps the frame by its inset, so one 17 thick
// with inset 1 costs 16.
int32_t BarWidth(int32_t style) {
  const CScrollbarMetrics& m = GetScrollbarMetrics(style);
  return m.thickness - m.inset;
}

}  // namespace

int32_t ScrollerFrameStyle(int32_t frameStyle, uint32_t attributes) {
  // The well stands in for an empty frame alone; a frame style that was asked for wins over the
  // attribute.
  if (frameStyle == kFrameEmpty && (attributes & kScroller_WellFrame)) return kFrameScrollerWell;
  return frameStyle;
}

// The attributes are read a second time for the frame style, because the base class is built
// before fAttributes has a value.
CScroller::CScroller(CView* parent, const CQelBuildContext& context)
    : CFramePane(
          parent, context, ReadViewIdAttribute(context), ReadViewFrameAttributes(context, parent),
          ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
          ScrollerFrameStyle(ReadFrameStyleAttribute(context, kFrameEmpty),
                             ReadScrollerAttributesAttribute(context, kScroller_AllControls)),
          ReadFrameSizeAttribute(context, CRect())),
      fAttributes(ReadScrollerAttributesAttribute(context, kScroller_AllControls)),
      fScrollbarStyle(ReadScrollbarStyleAttribute(context, 0)),
      fGaps(ReadScrollerGapAttributes(context, CRect())) {
  CreateControls();
}

CScroller::CScroller(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                     CObjID id, const CRect& gaps, uint32_t attributes, int32_t frameStyle,
                     int32_t scrollbarStyle)
    : CFramePane(parent, id, frame, options, binding, ScrollerFrameStyle(frameStyle, attributes),
                 CRect()),
      fAttributes(attributes),
      fScrollbarStyle(scrollbarStyle),
      fGaps(gaps) {
  CreateControls();
}

CScroller::~CScroller() = default;

void CScroller::CreateControls() {
  const CScrollbarMetrics& m = GetScrollbarMetrics(fScrollbarStyle);
  const int32_t o = m.inset;
  const int32_t w = m.thickness - o;
  const int32_t w2 = m.thickness - 2 * o;
  const CRect r = GetBounds();
  const CRect i = GetFrameRects().interior;
  const bool xBar = fAttributes & kScroller_XBar;
  const bool yBar = fAttributes & kScroller_YBar;
  const bool sizeBox = fAttributes & kScroller_SizeBox;

  // Take an interior of 200 by 100, thickness 17 and inset 1. The horizontal bar runs from -1 to
  // 185 and 84 to 101, the vertical one from 184 to 201 and -1 to 85, and the corner covers 184 to
  // 201 by 84 to 101. Bars and corner share their one-pixel edges instead of drawing them twice.
  CRect hBar(i.left - o, i.bottom - w, i.right - w2, i.bottom + o);
  CRect vBar(i.right - w, i.top - o, i.right + o, i.bottom - w2);
  const CRect corner(i.right - w, i.bottom - w, i.right + o, i.bottom + o);
  // These are widths per side and not a rectangle: the frame's border, plus w on the right for a
  // vertical bar and at the bottom for a horizontal one. A size box alone takes nothing from the
  // pane.
  fPaneInsets = CRect(i.left - r.left, i.top - r.top, r.right - i.right + (yBar ? w : 0),
                      r.bottom - i.bottom + (xBar ? w : 0));
  // With nothing in the corner the single bar runs on through it, in the example from 185 to 201.
  if (!yBar && !sizeBox) hBar.right = corner.right;
  if (!xBar && !sizeBox) vBar.bottom = corner.bottom;
  // The inset is added to undo the overlap, so a gap is measured from the interior's edge: a left
  // gap of 30 moves the bar's start from -1 to 30. GetInteriorRect gives out the freed areas and
  // must follow the same sums.
  if (fGaps.left > 0) hBar.left += fGaps.left + o;
  if (fGaps.top > 0) vBar.top += fGaps.top + o;
  if (fGaps.right > 0) hBar.right -= fGaps.right + o;
  if (fGaps.bottom > 0) vBar.bottom -= fGaps.bottom + o;

  const CFrameworkIDs& ids = FrameworkIDs();
  // Remembers the finished controls for the catch block, which deletes them in reverse order. When
  // a constructor throws, this class's destructor does not run.
  CPane* made[3] = {};
  int count = 0;
  try {
    auto makeBar = [&](const CRect& frame, uint32_t binding, CObjID id, int32_t orientation) {
      CPane* bar;
      if (fScrollbarStyle == kScrollbarStyle_Default)
        bar = new CScrollBar(this, frame, 0, binding, id, orientation, CNumber(), CNumber(),
                             CNumber(), CNumber());
      else
        bar = new CCustomScrollbar(this, frame, 0, binding, id, fScrollbarStyle, orientation,
                                   CNumber(), CNumber(), CNumber(), CNumber(), false);
      // A bar that already attached itself to this view while being built must not be added twice.
      if (bar->GetSuperView() != this) AppendChild(bar);
      made[count++] = bar;
    };
    if (xBar) makeBar(hBar, kHorizontalBarBinding, ids.fScrollerHorizontalBar, kSlider_Horizontal);
    if (yBar) makeBar(vBar, kVerticalBarBinding, ids.fScrollerVerticalBar, kSlider_Vertical);
    // Two bars leave a hole where they meet, so the corner is filled even when no size box was
    // asked for.
    if (sizeBox || (xBar && yBar)) {
      // Without a size box asked for, the corner is filled by an inert box.
      made[count++] =
          new CSizeBox(this, corner, 0, kCornerBinding, ids.fScrollerSizeBox, false, !sizeBox);
    }
  } catch (...) {
    while (count > 0) delete made[--count];
    throw;
  }
}

// The bars take the new pane's range at once. An id that matches no child sets them to zero.
void CScroller::SetScrollPaneID(CObjID id) {
  fScrollPaneID = id;
  AdjustScrollBars();
}

namespace {

// Looks one level down, so a bar with the same id in a scroller nested deeper is not mistaken for
// this one's.
CView* DirectChild(const CView* parent, CObjID id) {
  for (int32_t n = 0; n < parent->CountChildren(); ++n) {
    CView* child = parent->ChildAt(n);
    if (child && child->GetID() == id) return child;
  }
  return nullptr;
}

}  // namespace

// No pointer to the pane is kept, so one that has been removed is simply no longer found. The
// first child with the id decides; if it is not a scroll pane the answer is null.
CScrollPane* CScroller::GetScrollPane() const {
  if (fScrollPaneID.IsNone()) return nullptr;
  for (int32_t n = 0; n < CountChildren(); ++n) {
    CView* child = ChildAt(n);
    if (child && child->GetID() == fScrollPaneID) return dynamic_cast<CScrollPane*>(child);
  }
  return nullptr;
}

CScrollbarControl* CScroller::GetHorizontalBar() const {
  return dynamic_cast<CScrollbarControl*>(DirectChild(this, FrameworkIDs().fScrollerHorizontalBar));
}

CScrollbarControl* CScroller::GetVerticalBar() const {
  return dynamic_cast<CScrollbarControl*>(DirectChild(this, FrameworkIDs().fScrollerVerticalBar));
}

CSizeBox* CScroller::GetSizeBox() const {
  return dynamic_cast<CSizeBox*>(DirectChild(this, FrameworkIDs().fScrollerSizeBox));
}

void CScroller::AdjustBar(CScrollbarControl* bar, CScrollPane* pane, bool horizontal) {
  // These values stand if the pane leaves its steps unset.
  CPoint line(1, 1), page(10, 10);
  pane->GetScrollSteps(line, page);
  const CRect visible = pane->GetBounds();
  const CRect extent = pane->GetExtent();
  // The position is how far the visible area has moved into the extent. With 200 visible from 100
  // on in an extent of 0 to 1000, the bar gets position 100, range 0 to 800 and page 200.
  const int32_t position = horizontal ? visible.left - extent.left : visible.top - extent.top;
  const int32_t size = horizontal ? visible.Width() : visible.Height();
  const int32_t whole = horizontal ? extent.Width() : extent.Height();
  bar->SetValueRangeAndPage(CNumber(position), CNumber(0), CNumber(whole - size), CNumber(size));
  bar->SetButtonIncrement(CNumber(horizontal ? line.x : line.y));
  bar->SetPageIncrement(CNumber(horizontal ? page.x : page.y));
  if (!(fAttributes & kScroller_AutoHideScrollBars)) return;

  auto* view = dynamic_cast<CView*>(bar);
  // Hidden means the bar is out of view and the pane has its room; hiding marks the change while
  // it is under way.
  const uint32_t hidden = horizontal ? kScrollerXHidden : kScrollerYHidden;
  const uint32_t hiding = horizontal ? kScrollerXHiding : kScrollerYHiding;
  const int32_t w = BarWidth(fScrollbarStyle);
  // The pane gets the bar's strip at its bottom or right edge and gives up the same amount later.
  // Both must use the same w, or the pane would drift with each hide and show.
  const CRect grow = horizontal ? CRect(0, 0, 0, w) : CRect(0, 0, w, 0);
  const CRect shrink = horizontal ? CRect(0, 0, 0, -w) : CRect(0, 0, -w, 0);
  // Read back from the bar after it was set, so the range the bar has settled on decides.
  const bool empty = bar->GetMinimum().fValue == bar->GetMaximum().fValue;
  if (empty && !(fState & (hidden | hiding))) {
    // Set before Hide and AdjustFrameBy, so that a call back into this method from either of them
    // does not start hiding the bar again.
    fState |= hiding;
    try {
      if (view) view->Hide();
      fState |= hidden;
      pane->AdjustFrameBy(grow);
    } catch (...) {
      // After a failure the mark must go, or the bar could not be hidden in a later pass. The
      // hidden flag stays if Hide itself had succeeded, so the bar can still be shown again.
      fState &= ~hiding;
      throw;
    }
    fState &= ~hiding;
  } else if (!empty && (fState & hidden)) {
    if (view) view->Show();
    // Cleared before the pane shrinks, so a nested pass triggered by the resize already sees the
    // bar as shown.
    fState &= ~hidden;
    pane->AdjustFrameBy(shrink);
  }
}

void CScroller::AdjustScrollBars() {
  CScrollPane* pane = GetScrollPane();
  CScrollbarControl* hBar = GetHorizontalBar();
  CScrollbarControl* vBar = GetVerticalBar();
  CSizeBox* box = GetSizeBox();
  // Without a pane the bars stay where they are with an empty range; hiding is left to AdjustBar.
  if (!pane) {
    for (CScrollbarControl* bar : {hBar, vBar})
      if (bar) bar->SetValueRangeAndPage(CNumber(), CNumber(), CNumber(), CNumber());
    return;
  }
  if (hBar) AdjustBar(hBar, pane, true);
  // AdjustBar reads the pane's bounds anew, so this pass works with the size the horizontal bar
  // has left behind.
  if (vBar) AdjustBar(vBar, pane, false);
  if (box) {
    // Judged after both bars, whose passes may have changed fState. One visible bar is enough to
    // keep the corner filled.
    const bool bothHidden =
        (fState & (kScrollerXHidden | kScrollerYHidden)) == (kScrollerXHidden | kScrollerYHidden);
    bothHidden ? box->Hide() : box->Show();
  }
}

void CScroller::ScrollVertically(int32_t dy) {
  CScrollPane* pane = GetScrollPane();
  if (!pane) return;
  // The horizontal position is carried over, so a vertical step leaves it unchanged.
  const CPoint at = pane->GetScrollPosition();
  pane->ScrollTo(CPoint(at.x, at.y + dy), true, false);
}

void CScroller::ScrollLineUp() {
  if (CScrollPane* pane = GetScrollPane()) {
    // The steps are asked for at every call, so a pane may change its line height at any time; 1
    // is used if it sets none.
    CPoint line(1, 1), page(10, 10);
    pane->GetScrollSteps(line, page);
    ScrollVertically(-line.y);
  }
}

void CScroller::ScrollLineDown() {
  if (CScrollPane* pane = GetScrollPane()) {
    CPoint line(1, 1), page(10, 10);
    pane->GetScrollSteps(line, page);
    ScrollVertically(line.y);
  }
}

void CScroller::ScrollPageUp() {
  if (CScrollPane* pane = GetScrollPane()) {
    CPoint line(1, 1), page(10, 10);
    pane->GetScrollSteps(line, page);
    ScrollVertically(-page.y);
  }
}

void CScroller::ScrollPageDown() {
  if (CScrollPane* pane = GetScrollPane()) {
    CPoint line(1, 1), page(10, 10);
    pane->GetScrollSteps(line, page);
    ScrollVertically(page.y);
  }
}

void CScroller::ScrollToTop() {
  if (CScrollPane* pane = GetScrollPane()) pane->ScrollTo(CPoint(0, 0), true, false);
}

void CScroller::ScrollToEnd() {
  // The pane's own maximum is the target, on both axes.
  if (CScrollPane* pane = GetScrollPane()) pane->ScrollTo(pane->GetMaxScroll(), true, false);
}

// Gives the frame's insert areas through the base class, the gaps beside the bars from the layout
// in CreateControls, and for other kinds the area left for the pane. With no border, both bars and
// w of 16, a 200 by 100 scroller leaves 184 by 84.
void CScroller::GetInteriorRect(CRect& out, int32_t kind) const {
  const CRect r = GetBounds();
  const CRect i = GetFrameRects().interior;
  const int32_t w = BarWidth(fScrollbarStyle);
  switch (kind) {
    case kInterior_FrameInsertTop:
    case kInterior_FrameInsertLeft:
    case kInterior_FrameInsertBottom:
    case kInterior_FrameInsertRight:
      CFramePane::GetInteriorRect(out, kind);
      return;
    case kInterior_ScrollerGapLeft:
      out = CRect(i.left, i.bottom - w, i.left + fGaps.left, i.bottom);
      return;
    case kInterior_ScrollerGapTop:
      out = CRect(i.right - w, i.top, i.right, i.top + fGaps.top);
      return;
    case kInterior_ScrollerGapRight: {
      // The right gap ends where the corner begins, if there is one. In an interior 200 wide with
      // w of 16, a gap of 30 covers 154 to 184 beside a vertical bar and 170 to 200 without one.
      const int32_t c =
          (fAttributes & (kScroller_YBar | kScroller_SizeBox)) ? i.right - w : i.right;
      out = CRect(c - fGaps.right, i.bottom - w, c, i.bottom);
      return;
    }
    case kInterior_ScrollerGapBottom: {
      // The same rule on the other axis: a horizontal bar or a size box moves the end of the gap
      // up by w.
      const int32_t c =
          (fAttributes & (kScroller_XBar | kScroller_SizeBox)) ? i.bottom - w : i.bottom;
      out = CRect(i.right - w, c - fGaps.bottom, i.right, c);
      return;
    }
    default:
      out = CRect(r.left + fPaneInsets.left, r.top + fPaneInsets.top, r.right - fPaneInsets.right,
                  r.bottom - fPaneInsets.bottom);
      return;
  }
}

void CScroller::AdjustToParentResize(const CRect& deltas) {
  CFramePane::AdjustToParentResize(deltas);
  // The base class has to resize the children first, since the page sizes and ranges are taken
  // from the pane's new bounds.
  AdjustScrollBars();
}

bool CScroller::DoWheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) {
  // The pane has the first say; a wheel turn it does not use goes on to the base class.
  if (CScrollPane* pane = GetScrollPane())
    if (pane->DoWheelScroll(event, axis, amount)) return true;
  return CFramePane::DoWheelScroll(event, axis, amount);
}

bool CScroller::DoScrollBy(const CMouseEvent& event, const CPoint& distance) {
  if (CScrollPane* pane = GetScrollPane())
    if (pane->DoScrollBy(event, distance)) return true;
  return CFramePane::DoScrollBy(event, distance);
}

bool CScroller::DoValue(CValueMessage* message) {
  const CFrameworkIDs& ids = FrameworkIDs();
  const CObjID kind = message->GetKind();
  // The message's kind is the id of the bar that sent it, which tells the axis.
  const bool horizontal = kind == ids.fScrollerHorizontalBar;
  if (!horizontal && kind != ids.fScrollerVerticalBar) return CFramePane::DoValue(message);
  auto* number = dynamic_cast<CValMsg<CNumber>*>(message);
  if (!number) return CFramePane::DoValue(message);
  // Handled even without a pane: the bar's value goes no further up.
  if (CScrollPane* pane = GetScrollPane()) {
    const CPoint at = pane->GetScrollPosition();
    const int32_t v = number->GetNewValue().RoundToInt();
    // A bar knows its own axis alone, so the other coordinate is taken from the pane's present
    // position.
    pane->ScrollTo(horizontal ? CPoint(v, at.y) : CPoint(at.x, v), false, false);
  }
  return true;
}

// The four scrolling keys count as handled even without a pane, where they do nothing. Other keys
// go to the base class.
bool CScroller::DoKey(CKeyboardMessage* message) {
  if (message->IsKeyDown(kPageUpKey)) {
    ScrollPageUp();
    return true;
  }
  if (message->IsKeyDown(kPageDownKey)) {
    ScrollPageDown();
    return true;
  }
  if (message->IsKeyDown(kHomeKey)) {
    ScrollToTop();
    return true;
  }
  if (message->IsKeyDown(kEndKey)) {
    ScrollToEnd();
    return true;
  }
  return CFramePane::DoKey(message);
}

bool CScroller::DoMessage(CMessage* message) {
  auto* scroll = dynamic_cast<CScrollMessage*>(message);
  CScrollPane* pane = GetScrollPane();
  // Scroll messages from other senders are not this scroller's to follow. The cast makes both
  // sides of the comparison pointers to the same base class.
  if (!scroll || !pane || scroll->GetSender() != static_cast<CMessenger*>(pane))
    return CFramePane::DoMessage(message);
  const CPoint delta = scroll->GetPoint(0);
  const CPoint position = scroll->GetPoint(1);
  auto follow = [](CScrollbarControl* bar, int32_t value) {
    if (!bar) return;
    bar->SetValue(CNumber(value));
    if (auto* view = dynamic_cast<CView*>(bar)) view->Redraw(true);
  };
  // A bar is touched when its axis moved: a delta of 0 and 40 updates and redraws the vertical bar
  // alone.
  if (delta.x != 0) follow(GetHorizontalBar(), position.x);
  if (delta.y != 0) follow(GetVerticalBar(), position.y);
  return true;
}

// ---- Builder ----

namespace {

CPaneBuilder<CScroller> gScrollerBuilder;

}  // namespace

CPaneBuilder<CScroller>& ScrollerBuilder() { return gScrollerBuilder; }

CView* CPaneBuilder<CScroller>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CScroller(parent, context);
}

void CPaneBuilder<CScroller>::AdjustProperties(CView* root, CQelBuildContext& context) {
  // Uses the same readers and defaults as the building constructor; a different default here would
  // reserve room for controls that are not made, or too little for those that are.
  const uint32_t attributes = ReadScrollerAttributesAttribute(context, kScroller_AllControls);
  const int32_t style =
      ScrollerFrameStyle(ReadFrameStyleAttribute(context, kFrameEmpty), attributes);
  const int32_t barStyle = ReadScrollbarStyleAttribute(context, 0);
  const CRect gaps = ReadScrollerGapAttributes(context, CRect());
  const CRect border = FrameMarginsFor(style, ReadFrameSizeAttribute(context, CRect()));
  const CScrollbarMetrics& m = GetScrollbarMetrics(barStyle);
  const int32_t w = m.thickness - m.inset;
  const bool xBar = attributes & kScroller_XBar;
  const bool yBar = attributes & kScroller_YBar;
  const bool sizeBox = attributes & kScroller_SizeBox;

  // Summed in 64 bits, so large gaps can't overflow before SaturatedLayoutValue narrows the
  // result.
  auto along = [&](int32_t gapA, int32_t gapB) { return int64_t(m.defaultLength) + gapA + gapB; };
  // A bar along this axis sets the least length, and it wins over the thickness of the bar across
  // it.
  const int64_t extraX = xBar      ? along(gaps.left, gaps.right)
                         : yBar    ? m.thickness
                         : sizeBox ? 16
                                   : 0;
  const int64_t extraY = yBar      ? along(gaps.top, gaps.bottom)
                         : xBar    ? m.thickness
                         : sizeBox ? 16
                                   : 0;
  // The children's margins leave room for the bars; the sizes count the
  // bars in the extra alone, so take the margins' share back out.
  const CRect margins(border.left, border.top,
                      SaturatedLayoutValue(int64_t(border.right) + (yBar ? w : 0)),
                      SaturatedLayoutValue(int64_t(border.bottom) + (xBar ? w : 0)));
  // With both bars, a default length of 48, gaps of 10 and 0, and w of 16, extraX is 58. The right
  // margin already holds 16 of it, so 42 is left here and the total is 58 again.
  const CPoint interior(SaturatedLayoutValue(extraX - (yBar ? w : 0)),
                        SaturatedLayoutValue(extraY - (xBar ? w : 0)));
  ApplyFrameMarginsToLayout(context.GetLayoutRecord(), margins, interior);
  CPaneBuilder<CFramePane>::AdjustProperties(root, context);
}

}  // namespace Ormund
