/*
 * Converts between a value and a thumb position in pixels, and keeps the two in step through mouse
 * tracking, stepping and resets to a default. While the tracking flag is set the stored position
 * places the thumb; otherwise the position is derived from the value. SetTrackState is where
 * rollover and tracking changes arrive, and it decides between repainting everything and only the
 * thumb's path. Drawing runs from front to back, each layer removing its area from what the next
 * may paint. Steps and double-click resets change the value, redraw, and then send a message.
 */
#include "ormund/windows/controls/CCustomSlider.h"

#include <algorithm>
#include <cstdint>

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/trackers/CSliderTracker.h"

namespace Ormund {

namespace {

CPaneBuilder<CCustomSlider> gCustomSliderBuilder;

// A position far outside the range must not wrap when the low end is added.
int32_t ToPosition(int64_t p) {
  // Clamping happens in 64 bits before the cast, so the result stops at the 32-bit limits.
  return static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

}  // namespace

CPaneBuilder<CCustomSlider>& CustomSliderBuilder() { return gCustomSliderBuilder; }

CCustomSlider::CCustomSlider(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                             CObjID id, int32_t controlSize, int32_t orientation, CNumber value,
                             CNumber minimum, CNumber maximum)
    : CPane(parent, frame, options, binding, 0, 0, id),
      CSliderControl(value, minimum, maximum),
      fControlSize(controlSize),
      fOrientation(orientation) {
  // Repeated clicks count at the release, so a double click never cuts
  // into the drag the press starts.
  SetMultiOnMouseUp(true);
}

// A default exists only when the layout names one; without it PrimaryMultiClick declines double
// clicks.
CCustomSlider::CCustomSlider(CView* parent, const CQelBuildContext& context)
    : CCustomSlider(parent, ReadViewFrameAttributes(context, parent),
                    ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                    ReadViewIdAttribute(context), ReadControlSizeAttribute(context, 0),
                    ReadControlOrientAttribute(context, 0), ReadSliderValueAttribute(context, 0),
                    ReadSliderMinimumAttribute(context, 0),
                    ReadSliderMaximumAttribute(context, 0)) {
  CNumber fallback;
  if (context.FindNumber("slider_default", fallback)) SetDefaultValue(fallback);
}

CCustomSlider::~CCustomSlider() = default;

// Compares the state after clamping, so a call that ends with the same value and range neither
// moves the thumb nor repaints. The stored position is refreshed too, because it is what
// GetThumbPosition returns during tracking.
void CCustomSlider::SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) {
  const CNumber oldValue = GetValue(), oldMinimum = GetMinimum(), oldMaximum = GetMaximum();
  StoreValueAndRange(value, minimum, maximum);
  ClampValue();
  if (GetValue() == oldValue && GetMinimum() == oldMinimum && GetMaximum() == oldMaximum) return;
  fThumbPosition = ValueToPosition(GetValue());
  if (IsVisible()) Invalidate();
}

// Leaves the value alone and only moves the thumb to where the new mapping puts it. The context
// pointer is kept and handed to every later mapping call, so it must stay valid until the function
// is replaced or cleared; a null function drops it.
void CCustomSlider::SetMappingFunction(CSliderMappingFunction function, void* context) {
  fMappingFunction = function;
  fMappingContext = function ? context : nullptr;
  fThumbPosition = ValueToPosition(GetValue());
  if (IsVisible()) Invalidate();
}

// Stored unclamped. The range is applied when the default is used, so it may be set before the
// range is final.
void CCustomSlider::SetDefaultValue(CNumber value) {
  fDefaultValue = value;
  fHasDefault = true;
}

// Turns off the alternate default as well, since PrimaryMultiClick gives up first when there is no
// main one.
void CCustomSlider::ClearDefaultValue() { fHasDefault = false; }

void CCustomSlider::SetAlternateDefault(CNumber value) {
  fAlternateDefault = value;
  fHasAlternateDefault = true;
}

void CCustomSlider::ClearAlternateDefault() { fHasAlternateDefault = false; }

bool CCustomSlider::HitThumb(const CPoint& point) const {
  CRegion thumb;
  GetThumbRegion(thumb, GetThumbPosition());
  return thumb.ContainsPoint(point);
}

bool CCustomSlider::HitTrack(const CPoint& point) const {
  CRegion track;
  GetTrackRegion(track);
  return track.ContainsPoint(point);
}

// Negative margins enlarge the bounds, more generously along the slider than across it. A
// horizontal slider with bounds 0, 0, 120, 20 gets a zone from -100, -50 to 220, 70.
bool CCustomSlider::InTrackingZone(const CPoint& point) const {
  CRect zone = GetBounds();
  const int32_t along = 100, across = 50;
  if (IsHorizontal())
    zone.InsetByMargins(CRect(-along, -across, -along, -across));
  else
    zone.InsetByMargins(CRect(-across, -along, -across, -along));
  return zone.ContainsPoint(point);
}

// During tracking the thumb can rest on a pixel that the value alone would not round to, so the
// stored position takes precedence.
int32_t CCustomSlider::GetThumbPosition() const {
  return (fTrackState & kSliderTracking) ? fThumbPosition : ValueToPosition(GetValue());
}

int32_t CCustomSlider::ClampPosition(int32_t position) const {
  int32_t low, high;
  GetPositionRange(low, high);
  // Raising the upper bound to at least low keeps std::clamp valid when the range is inverted; the
  // result is then low.
  return std::clamp(position, low, std::max(low, high));
}

// Scales linearly, then lets the mapping function adjust a position counted from the low end. With
// positions 10 to 110 and range 0 to 100, value 25 gives 25 + 10 = 35. Equal ends return low,
// which avoids dividing by zero. Only mapped results are held within the position range; a plain
// value outside its range lands outside it too.
int32_t CCustomSlider::ValueToPosition(CNumber value) const {
  int32_t low, high;
  GetPositionRange(low, high);
  const CNumber minimum = GetMinimum(), maximum = GetMaximum();
  if (maximum == minimum) return low;
  const int64_t span = int64_t(high) - low;
  int32_t p =
      CNumber((value - minimum).fValue * double(span) / (maximum - minimum).fValue).RoundToInt();
  if (!fMappingFunction) return ToPosition(int64_t(p) + low);
  fMappingFunction(&p, &value, kSliderValueToPosition, const_cast<CCustomSlider*>(this),
                   int32_t(span), fMappingContext);
  return ToPosition(std::clamp<int64_t>(int64_t(p) + low, low, std::max(low, high)));
}

// The reverse of ValueToPosition: in the same example position 35 gives 25 * 100 / 100 + 0 = 25.
// Without a mapping function the result is not clamped, so position 120 gives 110 and the caller
// has to limit it. The mapping function receives the linear value as its starting point and may
// overwrite it.
CNumber CCustomSlider::PositionToValue(int32_t position) const {
  int32_t low, high;
  GetPositionRange(low, high);
  const CNumber minimum = GetMinimum(), maximum = GetMaximum();
  if (high == low) return minimum;
  const double span = double(int64_t(high) - low);
  CNumber value =
      (maximum - minimum).fValue * double(int64_t(position) - low) / span + minimum.fValue;
  if (!fMappingFunction) return value;
  int32_t relative = ToPosition(int64_t(position) - low);
  fMappingFunction(&relative, &value, kSliderPositionToValue, const_cast<CCustomSlider*>(this),
                   ToPosition(int64_t(high) - low), fMappingContext);
  return ClampNumber(value, minimum, maximum);
}

// Reports the state in the form SetTrackState takes, so a caller can save it and put it back
// later.
void CCustomSlider::GetTrackState(uint32_t& flags, CNumber& value, int32_t& position) const {
  flags = fTrackState;
  value = GetValue();
  position = GetThumbPosition();
}

// Value and position are clamped separately and neither is derived from the other, so the caller
// must pass a matching pair.
void CCustomSlider::SetTrackState(uint32_t flags, CNumber value, int32_t position, bool redrawNow) {
  const CNumber v = ClampNumber(value, GetMinimum(), GetMaximum());
  const int32_t p = ClampPosition(position);
  // A changed state flag can alter the look of the whole slider, so everything is redrawn. Bits
  // outside kSliderStateFlags keep their old setting.
  if ((flags ^ fTrackState) & kSliderStateFlags) {
    StoreValue(v);
    fThumbPosition = p;
    fTrackState = (fTrackState & ~kSliderStateFlags) | (flags & kSliderStateFlags);
    RedrawWhole(redrawNow);
    return;
  }
  const bool tracking = fTrackState & kSliderTracking;
  // Must be read before StoreValue and the new position overwrite what it depends on.
  const int32_t before = tracking ? fThumbPosition : ValueToPosition(GetValue());
  const int32_t after = tracking ? p : ValueToPosition(v);
  StoreValue(v);
  fThumbPosition = p;
  // Different values can share a pixel: with range 0 to 1000 over 100 pixels, 500 and 502 both
  // round to 50, and nothing is redrawn.
  if (before == after || !IsVisible()) return;
  // Only the thumb moved: the union of where it was and where it is.
  CRegion area, now;
  GetThumbRegion(area, before);
  GetThumbRegion(now, after);
  area.Unite(now);
  RedrawRegion(area, redrawNow);
}

void CCustomSlider::IncrementValue(CNumber step) { Step(step, true); }

void CCustomSlider::DecrementValue(CNumber step) { Step(step, false); }

// The sign of the step is ignored; only the up flag sets the direction. With a maximum of 100, a
// step of 10 from 95 goes to 100, and the next one returns early without a redraw or message. The
// redraw comes before the message, so the thumb has already been asked to move when a receiver
// reacts.
void CCustomSlider::Step(CNumber step, bool up) {
  const CNumber old = GetValue();
  const CNumber size = step.Abs();
  const CNumber target = ClampNumber(up ? old + size : old - size, GetMinimum(), GetMaximum());
  if (target == old) return;
  SetValue(target);
  RedrawWhole(true);
  (void)SendValueMessage(kValueStepped, ReadModifierKeys(false), CurrentEventTime(), GetValue(),
                         old, old);  // nobody need take a step
}

void CCustomSlider::RedrawWhole(bool now) {
  if (IsVisible()) Redraw(now);
}

void CCustomSlider::DrawBackground(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CInk ink;
  GetBackgroundInk(ink, nullptr);
  if (UsesDrawBuffer()) {
    port->SetFillInk(ink);
    port->PaintRegion(area.GetRegion());
  } else {
    // Until panes can draw what lies behind them, the supervisor's
    // background stands in for it.
    port->EraseRegion(area.GetRegion(), ink);
  }
}

// Thumb, track and background are each clipped to what the layers before them left over, so no
// pixel is painted by two of them. DrawThumb and DrawTrack must therefore fill their own regions
// completely, as no background is put beneath them.
void CCustomSlider::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CPortStateSaver saver(*port);
  CRegion rest(area.GetRegion());
  CRegion part;
  const int32_t position = GetThumbPosition();
  CRegion thumb;
  GetThumbRegion(thumb, position);
  if (IntersectRegions(thumb, rest, part)) {
    port->SetClip(part);
    DrawThumb(CDrawArea(area, part), part, position);
    rest.Subtract(part);
  }
  CRegion track;
  GetTrackRegion(track);
  if (IntersectRegions(track, rest, part)) {
    port->SetClip(part);
    DrawTrack(CDrawArea(area, part), part);
    rest.Subtract(part);
  }
  if (rest.IsEmpty()) return;
  port->SetClip(rest);
  DrawBackground(CDrawArea(area, rest));
}

// Runs on every mouse move inside the slider. When the bit is already as wanted, the flags match
// and SetTrackState skips the full redraw.
void CCustomSlider::SetRollover(bool on) {
  const uint32_t flags = on ? (fTrackState | kSliderRollover) : (fTrackState & ~kSliderRollover);
  SetTrackState(flags, GetValue(), fThumbPosition, true);
}

void CCustomSlider::MouseEntered(const CPoint&) { SetRollover(true); }

void CCustomSlider::MouseMovedInside(const CMouseEvent&) { SetRollover(true); }

void CCustomSlider::MouseLeft() { SetRollover(false); }

// An inactive or disabled slider leaves the press unhandled. The tracker is a local object and
// ends with this call.
bool CCustomSlider::TrackPress(const CMouseButtonEvent& event) {
  if (!IsActive() || !IsViewEnabled()) return false;
  CSliderTracker tracker(this);
  // A press in the track never counts towards a double click.
  if (!HitThumb(event.GetPoint())) ResetClickCounting();
  tracker.Track(event);
  return true;
}

bool CCustomSlider::PrimaryMouseDown(const CMouseButtonEvent& event) { return TrackPress(event); }

bool CCustomSlider::ContextMouseDown(const CMouseButtonEvent& event) { return TrackPress(event); }

// Resets to the default on a double click on the thumb, with Shift choosing the alternate if one
// is set. The default is clamped here, so 150 in a range of 0 to 100 resets to 100. A slider
// already at the target still reports the click as handled but sends no message.
bool CCustomSlider::PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) {
  if (!fHasDefault || count != 2 || !HitThumb(event.GetPoint())) return false;
  CNumber target = fDefaultValue;
  if (fHasAlternateDefault && event.GetModifiers().IsShiftDown()) target = fAlternateDefault;
  target = ClampNumber(target, GetMinimum(), GetMaximum());
  const CNumber old = GetValue();
  if (target == old) return true;
  SetValue(target);
  RedrawWhole(true);
  (void)SendValueMessage(kValueEditEnded, event.GetModifiers(), event.GetTime(), GetValue(), old,
                         old);  // a reset need not be taken
  return true;
}

}  // namespace Ormund
