/*
 * Derives every part's rectangle afresh from value, range, page and bounds, so drawing, hit
 * testing and thumb dragging share one geometry and no rectangle is cached. GetPartRects is the
 * root of it: the thumb offset conversions and GetCurrentPartRects call it, and GetPartRect builds
 * on the latter. Mouse movement goes through HitPart into the hover part, and presses go to a
 * tracker that lives for the length of the call. The setters compare old and new state, invalidate
 * the parts concerned and redraw at most once. Layout building fills in missing sizes before the
 * pane is created.
 */
#include "ormund/windows/controls/CCustomScrollbar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/trackers/CScrollbarTracker.h"

namespace Ormund {

namespace {

// Indexed directly by style, so the rows must stay in the order of the kScrollbarStyle_ constants.
// A new style needs a row here as well as a higher upper bound in GetScrollbarMetrics.
constexpr CScrollbarMetrics kMetrics[] = {
    {16, 64, 18, 18, 0},
    {16, 64, 18, 18, 0},
    {15, 64, 14, 15, 0},
    {9, 64, 8, 8, 0},
};

// Pixel lengths round through CNumber, by the same rule that ThumbOffsetToValue uses for whole
// values.
int32_t RoundScroll(double v) { return CNumber(v).RoundToInt(); }

// A square frame counts as horizontal, because the height must be strictly greater than the width.
bool DecideVertical(int32_t orientation, const CRect& frame) {
  if (orientation == 1) return false;
  if (orientation == 2) return true;
  return frame.Height() > frame.Width();
}

// Constructed during static initialisation under its default class name, CCustomScrollbar.
CPaneBuilder<CCustomScrollbar> gCustomScrollbarBuilder;

CNumber NumberOr(const CQelBuildContext& context, const char* name, CNumber fallback) {
  CNumber value = fallback;
  (void)context.FindNumber(name, value);  // absent: the fallback stands
  return value;
}

int32_t IntegerOr(const CQelBuildContext& context, const char* name, int32_t fallback) {
  int32_t value = fallback;
  (void)context.FindInteger(name, value);  // absent: the fallback stands
  return value;
}

}  // namespace

CPaneBuilder<CCustomScrollbar>& CustomScrollbarBuilder() { return gCustomScrollbarBuilder; }

// Fills only the sizes the layout left out, and does so before the base class adjusts the record.
// The long side is 64 when an orientation is given: style 3 with orientation 2 and no sizes
// becomes 9 wide and 64 high. Without an orientation both missing sides get the thickness, and the
// constructor then decides the direction from the resulting frame.
void CPaneBuilder<CCustomScrollbar>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  if (r.width == kLayoutSizeNotGiven || r.height == kLayoutSizeNotGiven) {
    const int32_t thickness =
        GetScrollbarMetrics(IntegerOr(context, "scrollbar_style", 0)).thickness;
    const int32_t orientation = IntegerOr(context, "slider_orientation", 0);
    int32_t width = thickness, height = thickness;
    if (orientation == 1) width = 64;
    if (orientation == 2) height = 64;
    if (r.width == kLayoutSizeNotGiven) r.width = width;
    if (r.height == kLayoutSizeNotGiven) r.height = height;
  }
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

// The parent reaches the bar's constructor as well as AppendChild; with no parent the new bar is
// simply returned unattached.
CView* CPaneBuilder<CCustomScrollbar>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* bar = new CCustomScrollbar(parent, context);
  if (parent) parent->AppendChild(bar);
  return bar;
}

// An unknown style falls back to the metrics of style 0, so callers can index with an unchecked
// layout value.
const CScrollbarMetrics& GetScrollbarMetrics(int32_t style) {
  if (style < kScrollbarStyle_Default || style > kScrollbarStyle_TrevaneMini) return kMetrics[0];
  return kMetrics[style];
}

// The direction is settled once from the orientation and the initial frame; resizing the bar later
// does not turn it. The value is clamped last, when the range is already in place.
CCustomScrollbar::CCustomScrollbar(CView* parent, const CRect& frame, uint32_t options,
                                   uint32_t binding, CObjID id, int32_t style, int32_t orientation,
                                   CNumber value, CNumber minimum, CNumber maximum, CNumber page,
                                   bool integerValues)
    : CPane(parent, frame, options, binding, 0, 0, id),
      CScrollbarControl(value, minimum, maximum, page, 1, 10),
      fStyle(style),
      fIntegerValues(integerValues),
      fVertical(DecideVertical(orientation, frame)) {
  // DrawPictures chooses pictures by the active state, so the bar has to be repainted when
  // activation changes.
  SetInvalidOnActivate(true);
  SetDrawBuffer(true);
  ClampValue();
}

// Missing attributes give style 0, a direction taken from the frame, and zero for value, range and
// page. Such a bar has no range and stays unscrollable until SetValueRangeAndPage supplies one.
// The increments are set in the body because the delegated constructor takes no arguments for
// them.
CCustomScrollbar::CCustomScrollbar(CView* parent, const CQelBuildContext& context)
    : CCustomScrollbar(
          parent, ReadViewFrameAttributes(context, parent), ReadViewOptionsAttribute(context, 0),
          ReadViewBindingAttribute(context, 0), ReadViewIdAttribute(context),
          IntegerOr(context, "scrollbar_style", 0), IntegerOr(context, "slider_orientation", 0),
          ReadSliderValueAttribute(context, 0), ReadSliderMinimumAttribute(context, 0),
          ReadSliderMaximumAttribute(context, 0), NumberOr(context, "scroll_page", 0), true) {
  SetButtonIncrement(NumberOr(context, "scroll_button_increment", 1));
  SetPageIncrement(NumberOr(context, "scroll_page_increment", 10));
}

CCustomScrollbar::~CCustomScrollbar() = default;

void CCustomScrollbar::SetValueRangeAndPage(CNumber value, CNumber minimum, CNumber maximum,
                                            CNumber page) {
  // The old state is copied first, and the comparison below uses what is stored after clamping
  // rather than the arguments. A call that ends with the same four numbers therefore causes no
  // repaint.
  const CNumber v = GetValue(), lo = GetMinimum(), hi = GetMaximum(), p = GetPage();
  StoreValueAndRange(value, minimum, maximum);
  StorePage(page);
  ClampValue();
  if (GetValue() == v && GetMinimum() == lo && GetMaximum() == hi && GetPage() == p) return;
  if (IsVisible()) Invalidate();
}

// A reversed range, with the minimum above the maximum, still scrolls; only equal ends do not. The
// page size plays no part.
bool CCustomScrollbar::IsScrollable() const {
  return (GetMaximum() - GetMinimum()).Abs() > CNumber(0);
}

// Works out the parts for any set of numbers, not just the current ones, which lets
// ValueToThumbOffset ask about other values. For example, a vertical style 0 bar 136 high has a
// track of 100 between its 18 pixel arrows. With range 0 to 100, page 100 and value 50, the thumb
// takes 100 / 200 of the track, 50 pixels, and starts at 18 + 50 * 0.5 = 43 from the top.
void CCustomScrollbar::GetPartRects(CNumber value, CNumber minimum, CNumber maximum, CNumber page,
                                    CRect* track, CRect* thumb, CRect* arrow1,
                                    CRect* arrow2) const {
  double span = (maximum - minimum).fValue, pos = (value - minimum).fValue;
  // Flipping both signs makes a reversed range behave like a forward one: for 100 down to 0 at
  // value 75, span becomes 100 and pos 25.
  if (span < 0) {
    span = -span;
    pos = -pos;
  }
  const double pageSize = std::fabs(page.fValue);
  double fraction = 1, offset = 0;
  // The division by span is only reached for a real range. A page of zero gives a fraction of
  // zero, which the minimum thumb length makes up for below.
  if (span > 0) {
    fraction = std::min(pageSize / (span + pageSize), 1.0);
    offset = std::clamp(pos, 0.0, span) / span;
  }
  const CRect b = GetBounds();
  // Without a range the track fills the whole bar and the other parts are empty. Writing the test
  // as a negation also sends a NaN span here, as every comparison with NaN is false.
  if (!(span > 0)) {
    if (track) *track = b;
    if (thumb) *thumb = CRect();
    if (arrow1) *arrow1 = CRect();
    if (arrow2) *arrow2 = CRect();
    return;
  }
  const CScrollbarMetrics& m = GetScrollbarMetrics(fStyle);
  const int32_t lo = fVertical ? b.top : b.left, hi = fVertical ? b.bottom : b.right;
  // Builds a rectangle from two positions in the scrolling direction, spanning the full thickness
  // in the other, so the code below needs no separate horizontal case.
  auto along = [&](int32_t from, int32_t to) {
    return fVertical ? CRect(b.left, from, b.right, to) : CRect(from, b.top, to, b.bottom);
  };
  const int32_t trackStart = lo + m.arrowLength, trackEnd = hi - m.arrowLength;
  const int32_t trackLength = trackEnd - trackStart;
  // A track shorter than the minimum thumb still gets the minimum thumb.
  int32_t thumbLength = RoundScroll(trackLength * fraction);
  // The minimum is applied last so that it wins over the track length. With range 0 to 1000, page
  // 10 and a track of 100, the share rounds to 1 pixel and the thumb becomes 18 in style 0.
  thumbLength = std::max(std::min(thumbLength, trackLength), m.minimumThumb);
  const int32_t thumbStart = trackStart + RoundScroll((trackLength - thumbLength) * offset);
  if (arrow1) *arrow1 = along(lo, lo + m.arrowLength);
  if (arrow2) *arrow2 = along(hi - m.arrowLength, hi);
  if (track) *track = along(trackStart, trackEnd);
  if (thumb) *thumb = along(thumbStart, thumbStart + thumbLength);
}

void CCustomScrollbar::GetCurrentPartRects(CRect* track, CRect* thumb, CRect* arrow1,
                                           CRect* arrow2) const {
  GetPartRects(GetValue(), GetMinimum(), GetMaximum(), GetPage(), track, thumb, arrow1, arrow2);
}

// The offset is counted from the start of the track, not from the edge of the bar, and is 0 when
// there is no thumb.
int32_t CCustomScrollbar::ValueToThumbOffset(CNumber value) const {
  CRect track, thumb;
  GetPartRects(value, GetMinimum(), GetMaximum(), GetPage(), &track, &thumb, nullptr, nullptr);
  if (!thumb.HasArea()) return 0;
  return fVertical ? thumb.top - track.top : thumb.left - track.left;
}

// Inverse of ValueToThumbOffset, within pixel rounding. The travel is the offset the thumb has at
// the maximum: with a travel of 50 and range 0 to 100, offset 25 gives 0.5 and so 50. Offsets
// beyond either end are clamped, and a thumb with no room to move yields the minimum.
CNumber CCustomScrollbar::ThumbOffsetToValue(int32_t offset) const {
  const int32_t travel = ValueToThumbOffset(GetMaximum());
  if (travel <= 0) return GetMinimum();
  const double f = double(std::clamp(offset, 0, travel)) / travel;
  CNumber value = GetMinimum().fValue + (GetMaximum() - GetMinimum()).fValue * f;
  if (fIntegerValues) value = CNumber::ConstructFromInt(value.RoundToInt());
  return value;
}

// Gives an empty rectangle for unknown parts and for page areas without a thumb. When split at the
// thumb's centre, the two page areas meet underneath the thumb, which suits painting and
// invalidating; otherwise they stop at its edges, which suits hit testing. For a thumb from 43 to
// 93, PageBefore ends at 68 or at 43.
void CCustomScrollbar::GetPartRect(int32_t part, CRect& rect, bool splitAtThumbCentre) const {
  CRect track, thumb, arrow1, arrow2;
  GetCurrentPartRects(&track, &thumb, &arrow1, &arrow2);
  rect = CRect();
  switch (part) {
    case kScrollPart_Track:
      rect = track;
      break;
    case kScrollPart_Thumb:
      rect = thumb;
      break;
    case kScrollPart_Arrow1:
      rect = arrow1;
      break;
    case kScrollPart_Arrow2:
      rect = arrow2;
      break;
    case kScrollPart_PageBefore:
    case kScrollPart_PageAfter: {
      if (!thumb.HasArea()) return;
      rect = track;
      const int32_t start = fVertical ? thumb.top : thumb.left;
      const int32_t end = fVertical ? thumb.bottom : thumb.right;
      const int32_t centre = start + (end - start) / 2;
      // References into rect, so assigning to near or far moves the matching side whichever way
      // the bar runs.
      int32_t& near = fVertical ? rect.top : rect.left;
      int32_t& far = fVertical ? rect.bottom : rect.right;
      if (part == kScrollPart_PageBefore)
        far = splitAtThumbCentre ? centre : start;
      else
        near = splitAtThumbCentre ? centre : end;
      // A minimum thumb longer than its track can reach past the track's ends, which would turn a
      // page area inside out.
      if (far < near) rect = CRect();
      break;
    }
    default:
      break;
  }
}

// Passing kScrollPart_None is harmless: its rectangle is empty, so nothing is marked. The setters
// rely on this when nothing was or becomes hovered or pressed.
void CCustomScrollbar::InvalidatePart(int32_t part) {
  if (!IsVisible()) return;
  CRect r;
  GetPartRect(part, r, true);
  if (!r.HasArea()) return;
  InvalidateRegion(CRegion(r));
}

void CCustomScrollbar::DrawNowIfShown() {
  if (IsVisible()) Redraw(true);
}

void CCustomScrollbar::RedrawPart(int32_t part, bool now) {
  if (!IsVisible()) return;
  CRect r;
  GetPartRect(part, r, true);
  if (!r.HasArea()) return;
  RedrawRegion(CRegion(r), now);
}

// Both the part losing the highlight and the one gaining it are marked, the former before its
// number is overwritten.
void CCustomScrollbar::SetHoverPart(int32_t part, bool redrawNow) {
  if (part == fHoverPart) return;
  InvalidatePart(fHoverPart);
  fHoverPart = part;
  InvalidatePart(fHoverPart);
  if (redrawNow) DrawNowIfShown();
}

void CCustomScrollbar::SetPressedPart(int32_t part, bool redrawNow) {
  if (part == fPressedPart) return;
  InvalidatePart(fPressedPart);
  fPressedPart = part;
  InvalidatePart(fPressedPart);
  if (redrawNow) DrawNowIfShown();
}

void CCustomScrollbar::SetParts(int32_t hover, int32_t pressed, bool redrawNow) {
  // Has to be worked out before the two setters overwrite the old parts. They are called without
  // redrawing, so a change of both leads to a single redraw.
  const bool changed = hover != fHoverPart || pressed != fPressedPart;
  SetHoverPart(hover, false);
  SetPressedPart(pressed, false);
  if (changed && redrawNow) DrawNowIfShown();
}

// Moves the value and both highlights in one step with at most one redraw. The bounds are put in
// order first because clamping needs the low end before the high end, and a reversed range is
// allowed.
void CCustomScrollbar::SetTrackValue(CNumber value, int32_t hover, int32_t pressed,
                                     bool redrawNow) {
  const CNumber lo = std::min(GetMinimum(), GetMaximum()),
                hi = std::max(GetMinimum(), GetMaximum());
  const CNumber v = ClampNumber(value, lo, hi);
  const bool valueChanged = v != GetValue();
  const bool changed = valueChanged || hover != fHoverPart || pressed != fPressedPart;
  if (valueChanged) {
    StoreValue(v);
    // The whole track is marked rather than the thumb, since the thumb's old and new places and
    // both page areas may all look different.
    InvalidatePart(kScrollPart_Track);
  }
  SetHoverPart(hover, false);
  SetPressedPart(pressed, false);
  if (changed && redrawNow) DrawNowIfShown();
}

// The order decides overlaps. The thumb comes first because a minimum thumb can reach over an
// arrow on a short bar, and the page areas come before the track because they lie inside it. With
// no range, all but the track are empty, so a point in the bar gives the track.
int32_t CCustomScrollbar::HitPart(const CPoint& point) const {
  CRect track, thumb, arrow1, arrow2;
  GetCurrentPartRects(&track, &thumb, &arrow1, &arrow2);
  if (thumb.ContainsPoint(point)) return kScrollPart_Thumb;
  if (arrow1.ContainsPoint(point)) return kScrollPart_Arrow1;
  if (arrow2.ContainsPoint(point)) return kScrollPart_Arrow2;
  CRect page;
  GetPartRect(kScrollPart_PageBefore, page, false);
  if (page.ContainsPoint(point)) return kScrollPart_PageBefore;
  GetPartRect(kScrollPart_PageAfter, page, false);
  if (page.ContainsPoint(point)) return kScrollPart_PageAfter;
  if (track.ContainsPoint(point)) return kScrollPart_Track;
  return kScrollPart_None;
}

CPoint CCustomScrollbar::GetPreferredSize() const {
  const CScrollbarMetrics& m = GetScrollbarMetrics(fStyle);
  return fVertical ? CPoint(m.thickness, m.defaultLength) : CPoint(m.defaultLength, m.thickness);
}

// A bar without a range never highlights, although HitPart would report its track.
void CCustomScrollbar::Hover(const CPoint& point) {
  SetHoverPart(IsScrollable() ? HitPart(point) : kScrollPart_None, true);
}

void CCustomScrollbar::MouseEntered(const CPoint& point) { Hover(point); }

void CCustomScrollbar::MouseMovedInside(const CMouseEvent& event) { Hover(event.GetPoint()); }

void CCustomScrollbar::MouseLeft() { SetHoverPart(kScrollPart_None, true); }

// Returns false, leaving the press unhandled, when there is no range or the bar is inactive or
// disabled. The tracker is a local object, so it must not be kept beyond this call.
bool CCustomScrollbar::TrackPress(const CMouseButtonEvent& event) {
  if (!IsScrollable() || !IsActive() || !IsViewEnabled()) return false;
  CScrollbarTracker tracker(this);
  tracker.Track(event);
  return true;
}

bool CCustomScrollbar::PrimaryMouseDown(const CMouseButtonEvent& event) {
  return TrackPress(event);
}

bool CCustomScrollbar::ContextMouseDown(const CMouseButtonEvent& event) {
  return TrackPress(event);
}

// The null port check here also covers DrawBlocks and DrawPictures, which use the port unchecked.
// Styles outside the known ones are drawn as blocks.
void CCustomScrollbar::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CPortStateSaver saver(*port);
  if (fStyle == kScrollbarStyle_Trevane || fStyle == kScrollbarStyle_TrevaneMini)
    DrawPictures(area);
  else
    DrawBlocks(area);
}

void CCustomScrollbar::DrawBlocks(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  // Painted back to front: the page areas run under the thumb to its centre, so the thumb must
  // come last to cover them.
  const int32_t order[] = {kScrollPart_Track,  kScrollPart_PageBefore, kScrollPart_PageAfter,
                           kScrollPart_Arrow1, kScrollPart_Arrow2,     kScrollPart_Thumb};
  for (const int32_t part : order) {
    CRect r;
    GetPartRect(part, r, true);
    if (!r.HasArea()) continue;
    int red, green, blue;
    // Pressed wins over hover when both name the same part. A page area gets paint of its own only
    // in one of these two states.
    if (part == fPressedPart) {
      red = 255, green = 0, blue = 255;
    } else if (part == fHoverPart) {
      red = 0, green = 255, blue = 0;
    } else if (part == kScrollPart_Track) {
      red = 255, green = 255, blue = 0;
    } else if (part == kScrollPart_Arrow1 || part == kScrollPart_Arrow2) {
      red = 0, green = 0, blue = 255;
    } else if (part == kScrollPart_Thumb) {
      red = 255, green = 0, blue = 0;
    } else {
      continue;  // page areas show the track
    }
    port->PaintRect(r, CInk(CColor::ConstructFromRGB(red, green, blue)));
  }
}

void CCustomScrollbar::DrawPictures(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  // The white ground is painted before the tools are fetched, so the bar is still filled when
  // there are none or when a picture set is missing.
  port->PaintRect(GetBounds(), CInk(CColor::ConstructFromRGB(255, 255, 255)));
  CDrawTools* tools = CDrawTools::Instance(true);
  if (!tools) return;
  const bool mini = fStyle == kScrollbarStyle_TrevaneMini, v = fVertical;
  const CPictureSet* track =
      mini ? (v ? tools->GetSBV_BackgroundPictures() : tools->GetSBH_BackgroundPictures())
           : (v ? tools->GetBSB1V_TrackPictures() : tools->GetBSB1H_TrackPictures());
  const CPictureSet* arrow1 =
      mini ? (v ? tools->GetSBV_BtnUpPictures() : tools->GetSBH_BtnLeftPictures())
           : (v ? tools->GetBSB1V_BtnUpPictures() : tools->GetBSB1H_BtnLeftPictures());
  const CPictureSet* arrow2 =
      mini ? (v ? tools->GetSBV_BtnDownPictures() : tools->GetSBH_BtnRightPictures())
           : (v ? tools->GetBSB1V_BtnDownPictures() : tools->GetBSB1H_BtnRightPictures());
  const CPictureSet* thumbStart =
      mini ? (v ? tools->GetSBV_ThumbTopPictures() : tools->GetSBH_ThumbLeftPictures())
           : (v ? tools->GetBSB1V_ThumbTopPictures() : tools->GetBSB1H_ThumbLeftPictures());
  const CPictureSet* thumbMiddle =
      mini ? (v ? tools->GetSBV_ThumbMidPictures() : tools->GetSBH_ThumbMidPictures())
           : (v ? tools->GetBSB1V_ThumbMidPictures() : tools->GetBSB1H_ThumbMidPictures());
  const CPictureSet* thumbEnd =
      mini ? (v ? tools->GetSBV_ThumbBottomPictures() : tools->GetSBH_ThumbRightPictures())
           : (v ? tools->GetBSB1V_ThumbBottomPictures() : tools->GetBSB1H_ThumbRightPictures());
  const CPictureSet* grip =
      mini ? nullptr : (v ? tools->GetBSB1V_GripPictures() : tools->GetBSB1H_GripPictures());
  const bool enabled = IsViewEnabled(), active = IsActive();
  // Skips missing sets and empty rectangles, so callers need not check. The track never shows
  // pressed or hover states, only enabled and active ones.
  auto draw = [&](const CPictureSet* set, const CRect& r, int32_t part) {
    if (!set || !r.HasArea()) return;
    const bool showsState = part != kScrollPart_Track;
    port->DrawPicture(set->GetStatePicture(enabled, active, showsState && fPressedPart == part,
                                           showsState && fHoverPart == part),
                      r);
  };
  CRect trackRect, thumb, a1, a2;
  GetCurrentPartRects(&trackRect, &thumb, &a1, &a2);
  draw(track, trackRect, kScrollPart_Track);
  draw(arrow1, a1, kScrollPart_Arrow1);
  draw(arrow2, a2, kScrollPart_Arrow2);
  if (!thumb.HasArea()) return;
  // Each end of the thumb takes 3 pixels and the middle gets the rest. The minimum thumbs of the
  // two picture styles, 15 and 8, leave at least 9 and 2 pixels for it; a smaller minimum in
  // kMetrics has to stay above 6.
  const int32_t cap = 3;
  CRect start = thumb, middle = thumb, end = thumb;
  if (v) {
    start.bottom = start.top + cap;
    end.top = end.bottom - cap;
    middle.top = start.bottom;
    middle.bottom = end.top;
  } else {
    start.right = start.left + cap;
    end.left = end.right - cap;
    middle.left = start.right;
    middle.right = end.left;
  }
  draw(thumbMiddle, middle, kScrollPart_Thumb);
  draw(thumbStart, start, kScrollPart_Thumb);
  draw(thumbEnd, end, kScrollPart_Thumb);
  if (!grip) return;
  // The grip is 7 pixels along the bar and 5 across, centred on the thumb, and so fits within the
  // 9 pixel middle of the shortest style 2 thumb. The mini style has none.
  const int32_t cx = (thumb.left + thumb.right) / 2, cy = (thumb.top + thumb.bottom) / 2;
  const CRect gripRect =
      v ? CRect(cx - 2, cy - 3, cx + 3, cy + 4) : CRect(cx - 3, cy - 2, cx + 4, cy + 3);
  draw(grip, gripRect, kScrollPart_Thumb);
}

}  // namespace Ormund
