/*
 * Runs a native scroll bar from a floating-point model and carries the user's scrolling back into
 * it. On the way out, the value and page are scaled to whole units and written to the native bar;
 * on the way in, a notification is turned into a new value, clamped, stored and passed up as
 * messages. Construction settles the value and orientation first, then creates the native window,
 * then writes its numbers. One pair of file-level variables, shared by all bars, remembers the
 * gesture under way between notifications.
 */
#include "ormund/panes/native/CScrollBar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/ValueChange.h"
#include "platform/ui/widgets/scroll_bar.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

// The largest signed 16-bit number, matching the int16_t that HandleScroll reads a position into.
constexpr int32_t kMaxUnits = 32767;

// The start value of the gesture under way and the bar it belongs to.
CNumber gScrollStartValue = CNumber::NoValue();
// Set and cleared together with the start value; only compared, never dereferenced.
const CScrollBar* gGestureBar = nullptr;

// With the start value gone, the next scroll notification of any bar counts as the beginning of a
// gesture.
void EndGesture() {
  gScrollStartValue = CNumber::NoValue();
  gGestureBar = nullptr;
}

// Infinity and NaN give 0, and other values are clamped before the cast, because casting an
// out-of-range double to an integer is undefined. 2.5 gives 3 and -2.5 gives -3.
int32_t Nearest(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::round(v);  // halves away from zero
  return static_cast<int32_t>(std::clamp(r, double(std::numeric_limits<int32_t>::min()),
                                         double(std::numeric_limits<int32_t>::max())));
}

CFontSpec ParentFont(CView* parent) { return parent ? parent->GetFont() : CFontSpec(); }

}  // namespace

CScrollBar::CScrollBar(CView* parent, const CQelBuildContext& context)
    : CSystemControl(CPaneParent(parent), context, CRect()),
      CScrollbarControl(ReadSliderValueAttribute(context, CNumber(0)),
                        ReadSliderMinimumAttribute(context, CNumber(0)),
                        ReadSliderMaximumAttribute(context, CNumber(0)),
                        ReadScrollPageAttribute(context, CNumber(0)),
                        ReadScrollButtonIncrementAttribute(context, CNumber(1)),
                        ReadScrollPageIncrementAttribute(context, CNumber(10))) {
  // Must precede the native bar's creation, which writes the position of the current value.
  ClampValue();
  CreateNativeScrollBar(ReadViewFrameAttributes(context, parent),
                        ReadSliderOrientationAttribute(context, kSlider_AutoOrient));
}

CScrollBar::CScrollBar(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                       CObjID id, int32_t orientation, CNumber value, CNumber minimum,
                       CNumber maximum, CNumber page)
    : CSystemControl(CPaneParent(parent), frame, CRect(), options, binding, id, ParentFont(parent)),
      CScrollbarControl(value, minimum, maximum, page, CNumber(1), CNumber(10)) {
  ClampValue();
  CreateNativeScrollBar(frame, orientation);
}

CScrollBar::~CScrollBar() {
  // A gesture of this bar cannot end any more.
  if (gGestureBar == this) EndGesture();
}

// ---- Mapping ----

int32_t CScrollBar::ScrollRangeUnits() const {
  // A fractional span is rounded up, so 2.5 gives 3 units and any small nonzero span still gives
  // 1. A span of 100000 is capped at 32767, and one native step then stands for about 3.05.
  const double span = std::abs(GetMaximum().fValue - GetMinimum().fValue);
  if (!std::isfinite(span)) return 0;
  return static_cast<int32_t>(std::min(std::ceil(span), double(kMaxUnits)));
}

// Scales the page like the range: with a span of 100000, a page of 10000 becomes 3277 units. An
// empty range gives 0, which also avoids dividing by zero.
int32_t CScrollBar::ScrollPageUnits() const {
  const double span = std::abs(GetMaximum().fValue - GetMinimum().fValue);
  return span > 0 ? Nearest(GetPage().fValue * ScrollRangeUnits() / span) : 0;
}

// The span keeps its sign here, so a maximum below the minimum still maps the minimum to 0 and the
// maximum to the last unit.
int32_t CScrollBar::ValueToScrollPos(CNumber value) const {
  const double span = GetMaximum().fValue - GetMinimum().fValue;
  if (span == 0) return 0;
  return Nearest((value.fValue - GetMinimum().fValue) * ScrollRangeUnits() / span);
}

// The inverse of ValueToScrollPos, but only to the nearest unit: over 0 to 2.5, which is 3 units,
// the value 1 becomes position 1 and comes back as about 0.83.
CNumber CScrollBar::ScrollPosToValue(int32_t position) const {
  const int32_t units = ScrollRangeUnits();
  if (units <= 0) return GetMinimum();
  return CNumber(GetMinimum().fValue +
                 position * (GetMaximum().fValue - GetMinimum().fValue) / units);
}

// ---- Native bar ----

void CScrollBar::CreateNativeScrollBar(const CRect& frame, int32_t orientation) {
  // Without an explicit orientation the longer side decides, and a square frame becomes
  // horizontal.
  fVertical = orientation == kSlider_Vertical ||
              (orientation != kSlider_Horizontal && frame.Height() > frame.Width());
  if (!CreateNativeWindow(platform::kScrollBarClass,
                          platform::kWsChild | platform::kWsClipSiblings |
                              (fVertical ? platform::kSbsVert : platform::kSbsHorz),
                          0))
    return;
  WriteScrollInfo();
  FollowPane();
  (void)platform::ShowWindow(fNative, IsVisible() ? platform::kSwShow : platform::kSwHide);
  (void)platform::EnableWindow(fNative, IsActive() && IsViewEnabled() && HasRange());
}

void CScrollBar::WriteScrollInfo() {
  if (!fNative) return;
  const int32_t units = ScrollRangeUnits();
  const int32_t page = ScrollPageUnits();
  platform::ScrollInfo info;
  info.mask =
      platform::kSifRange | platform::kSifPage | platform::kSifPos | platform::kSifDisableNoScroll;
  info.min = 0;
  // A native bar stops its thumb at max - page + 1, so the range is extended to let the position
  // reach the last unit. With 100 units and a page of 10, max is 109 and the thumb stops at 100.
  info.max = page > 1 ? units + page - 1 : units;
  info.page = static_cast<uint32_t>(std::max(page, 0));
  info.pos = ValueToScrollPos(GetValue());
  (void)platform::SetScrollInfo(fNative, platform::kSbCtl, info, false);
}

void CScrollBar::SetValueRangeAndPage(CNumber value, CNumber minimum, CNumber maximum,
                                      CNumber page) {
  const CNumber v = GetValue(), lo = GetMinimum(), hi = GetMaximum(), p = GetPage();
  StoreValueAndRange(value, minimum, maximum);
  StorePage(page);
  ClampValue();
  // Compared after clamping, so a request that ends at the old numbers costs no native write or
  // redraw: in a range of 0 to 10 standing at 10, asking for 12 changes nothing.
  if (GetValue().fValue == v.fValue && GetMinimum().fValue == lo.fValue &&
      GetMaximum().fValue == hi.fValue && GetPage().fValue == p.fValue)
    return;
  WriteScrollInfo();
  if (fNative) (void)platform::EnableWindow(fNative, IsActive() && IsViewEnabled() && HasRange());
  if (IsShown()) Invalidate();
}

void CScrollBar::OnViewEnabled() {
  CSystemControl::OnViewEnabled();
  // Comes after the base call so that this state is the one that stays: a bar with an empty range
  // remains disabled natively even when its view is enabled.
  if (fNative) (void)platform::EnableWindow(fNative, IsActive() && HasRange());
}

void CScrollBar::OnViewActivated() {
  CSystemControl::OnViewActivated();
  if (fNative) (void)platform::EnableWindow(fNative, IsViewEnabled() && HasRange());
}

CPoint CScrollBar::GetPreferredSize() const {
  return fVertical ? CPoint(GetThickness(), GetDefaultLength())
                   : CPoint(GetDefaultLength(), GetThickness());
}

// ---- Notifications ----

bool CScrollBar::HandleScroll(uint32_t code, uint32_t position) {
  // A gesture another bar began (and never ended) is over.
  if (gGestureBar && gGestureBar != this) EndGesture();
  const CNumber old = GetValue();
  double now = old.fValue;
  bool setPosition = true, begin = false, changed = false, end = false;
  // No start value means no gesture is open, so this notification opens one. Later thumb tracking
  // finds the value set and keeps the original start.
  if (gScrollStartValue.IsNoValue()) {
    gScrollStartValue = old;
    gGestureBar = this;
    begin = true;
  }
  const int32_t pos = static_cast<int16_t>(position & 0xFFFF);
  switch (code & 0xFFFF) {
    case platform::kSbLineUp:
      now -= GetButtonIncrement().fValue;
      changed = end = true;
      break;
    case platform::kSbLineDown:
      now += GetButtonIncrement().fValue;
      changed = end = true;
      break;
    case platform::kSbPageUp:
      now -= GetPageIncrement().fValue;
      changed = end = true;
      break;
    case platform::kSbPageDown:
      now += GetPageIncrement().fValue;
      changed = end = true;
      break;
    case platform::kSbThumbPosition:
      now = ScrollPosToValue(pos).fValue;
      changed = end = true;
      break;
    case platform::kSbThumbTrack:
      now = ScrollPosToValue(pos).fValue;
      // The user is holding the thumb during tracking, so its position is not written back.
      setPosition = false;
      changed = true;
      break;
    case platform::kSbTop:
      now = GetMinimum().fValue;
      changed = end = true;
      break;
    case platform::kSbBottom:
      now = GetMaximum().fValue;
      changed = end = true;
      break;
    default:  // SB_ENDSCROLL and above
      // A step such as a line down has already closed its own gesture, so the closing notification
      // would look like a new beginning; clearing begin keeps it silent.
      begin = false;
      EndGesture();
      break;
  }
  if (now < GetMinimum().fValue) now = GetMinimum().fValue;
  if (now > GetMaximum().fValue) now = GetMaximum().fValue;
  // At a limit a step still sends the begin and end messages, but no change.
  if (now == old.fValue) changed = false;
  if (begin || changed || end) {
    // Copied so that the messages below keep the same start even if a handler causes the gesture
    // to be reset.
    const CNumber start = gScrollStartValue;
    const CNumber value(now);
    CSystemPort* port = GetPort();
    CPoint origin;
    CRegion clip;
    if (port) port->SaveOriginAndClip(origin, clip);
    // Stored before any message goes out, so a supervisor that asks the bar for its value gets the
    // new one.
    StoreValue(value);
    if (setPosition && fNative)
      (void)platform::SetScrollPos(fNative, platform::kSbCtl, ValueToScrollPos(value), true);
    const CObjID id = GetControlID();
    if (begin) {
      CValMsg<CNumber> message(this, id, kValueTrackBegan, start);
      (void)PassValueUp(&message);
    }
    if (changed) {
      CValMsg<CNumber> message(this, id, kValueTracked, value, old, start);
      (void)PassValueUp(&message);
    }
    if (end) {
      // Compared with the start, not the previous value: after a drag the release often changes
      // nothing more, yet the whole drag must still be reported. One line down from 10 by 1 sends
      // began 10, tracked 11, done 11, ended 11.
      if (now != start.fValue) {
        CValMsg<CNumber> final(this, id, kValueDone, value, start, start);
        (void)PassValueUp(&final);
      }
      CValMsg<CNumber> message(this, id, kValueTrackEnded, value, old, start);
      (void)PassValueUp(&message);
    }
    if (port) port->RestoreOriginAndClip(origin, clip);
  }
  if (end) EndGesture();
  return true;
}

// ---- Builder ----

namespace {
CPaneBuilder<CScrollBar> gScrollBarBuilder;
}  // namespace

CPaneBuilder<CScrollBar>& GetScrollBarBuilder() { return gScrollBarBuilder; }

void CPaneBuilder<CScrollBar>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  if (r.width == kLayoutSizeNotGiven || r.height == kLayoutSizeNotGiven) {
    // With automatic orientation neither test below matches, so each missing side becomes 16.
    const int32_t orientation = ReadSliderOrientationAttribute(context, kSlider_AutoOrient);
    if (r.width == kLayoutSizeNotGiven)
      r.width = orientation == kSlider_Horizontal ? CScrollBar::GetDefaultLength()
                                                  : CScrollBar::GetThickness();
    if (r.height == kLayoutSizeNotGiven)
      r.height = orientation == kSlider_Vertical ? CScrollBar::GetDefaultLength()
                                                 : CScrollBar::GetThickness();
  }
  // The base builder runs last and so sees the sizes already filled in.
  CPaneBuilder<CSystemControl>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CScrollBar>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CScrollBar(parent, context);
}

}  // namespace Ormund
