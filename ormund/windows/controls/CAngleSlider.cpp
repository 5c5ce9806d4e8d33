/*
 * Implements a round dial control that shows a value as a pointer angle and lets the mouse turn
 * it. Values and angles convert through one linear mapping over an arc starting at 0 degrees; the
 * offset and direction are applied only when the pointer is drawn or the mouse is read. During a
 * drag, mouse points become an angle and then a value, SetTrackState stores both and redraws, and
 * value messages follow. The three tracking callbacks share the state, value and angle saved at
 * the press, so an aborted drag can put the old value back.
 */
#include "ormund/windows/controls/CAngleSlider.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/tools/CPen.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/tracking/CViewTracker.h"

namespace Ormund {

namespace {

CPaneBuilder<CAngleSlider> gAngleSliderBuilder;

constexpr double kDegrees = 180.0 / std::numbers::pi;

double Modulo360(double a) { return std::fmod(a, 360.0); }

// The remainder of fmod keeps the sign of its input, so a negative one is moved up a turn: -450
// gives -90, then 270.
double NonNegative360(double a) {
  a = Modulo360(a);
  return a < 0 ? a + 360.0 : a;
}

// The options word is the base and each flag attribute given overrides its own bit, so an explicit
// false clears a bit that the word had set.
uint32_t ReadOptions(const CQelBuildContext& context) {
  int32_t n = 0;
  (void)context.FindInteger("angle_slider_options", n);  // absent: the default
  uint32_t options = uint32_t(n);
  struct Flag {
    const char* name;
    uint32_t bit;
  };
  for (const Flag f : {Flag{"angle_slider_clockwise", kAngleSlider_CW},
                       Flag{"angle_slider_bidirectional", kAngleSlider_BiDirectional},
                       Flag{"angle_slider_pin_value", kAngleSlider_PinValue}}) {
    bool on = false;
    if (context.FindBoolean(f.name, on)) options = on ? (options | f.bit) : (options & ~f.bit);
  }
  return options;
}

double RealOr(const CQelBuildContext& context, const char* name, double fallback) {
  double value = fallback;
  (void)context.FindReal(name, value);  // absent: the fallback stands
  return value;
}

int32_t RoundHalfAway(double v) { return CNumber(v).RoundToInt(); }

}  // namespace

CPaneBuilder<CAngleSlider>& AngleSliderBuilder() { return gAngleSliderBuilder; }

void CPaneBuilder<CAngleSlider>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  // Each side is defaulted on its own: a layout giving only a width of 50 gets a 50 by 36 dial.
  if (r.width == kLayoutSizeNotGiven) r.width = 36;
  if (r.height == kLayoutSizeNotGiven) r.height = 36;
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CAngleSlider>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* dial = new CAngleSlider(parent, context);
  if (parent) parent->AppendChild(dial);
  return dial;
}

CAngleSlider::CAngleSlider(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                           CObjID id, uint32_t sliderOptions, double angleOffset, double angleRange,
                           CNumber value, CNumber minimum, CNumber maximum)
    : CPane(parent, frame, options, binding, 0, 0, id),
      CSliderControl(value, minimum, maximum),
      fOptions(sliderOptions),
      fAngleOffset(Modulo360(angleOffset)),
      fAngleRange(std::clamp(angleRange, 0.0, 360.0)) {
  // The dial paints its own background.
  SetDrawBuffer(true);
  // Must come last, since wrapping reads the options, the value and both limits set up above.
  ClampValue();
}

// Both limits default to 0. With equal limits the value collapses to the minimum, so a layout has
// to give a range before the dial can hold anything else.
CAngleSlider::CAngleSlider(CView* parent, const CQelBuildContext& context)
    : CAngleSlider(parent, ReadViewFrameAttributes(context, parent),
                   ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                   ReadViewIdAttribute(context), ReadOptions(context),
                   RealOr(context, "angle_offset", 0.0), RealOr(context, "angle_range", 360.0),
                   ReadSliderValueAttribute(context, 0), ReadSliderMinimumAttribute(context, 0),
                   ReadSliderMaximumAttribute(context, 0)) {}

CAngleSlider::~CAngleSlider() = default;

// The whole bounding rectangle counts as the dial, corners included.
bool CAngleSlider::HitDial(const CPoint& point) const { return GetBounds().ContainsPoint(point); }

// While tracking, the angle under the mouse is used rather than one derived from the value, so the
// pointer still turns when equal limits hold the value fixed.
double CAngleSlider::GetAngle() const {
  return (fTrackState & kAngleTracking) ? fTrackAngle : ValueToAngle(GetValue());
}

// Brings a value into the limits, which may be given in either order. Pinned dials stop at the
// nearer end; others wrap by the span, so with 0 to 360 a value of 370 becomes 10 and -10 becomes
// 350. The upper limit itself is kept and not wrapped to the lower one.
CNumber CAngleSlider::WrapValue(CNumber value) const {
  const CNumber lo = std::min(GetMinimum(), GetMaximum());
  const CNumber hi = std::max(GetMinimum(), GetMaximum());
  if (fOptions & kAngleSlider_PinValue) return ClampNumber(value, lo, hi);
  // An empty span would make the fmod below divide by zero.
  if (lo == hi) return GetMinimum();
  if (value >= lo && value <= hi) return value;
  const double span = (hi - lo).fValue;
  double r = std::fmod((value - lo).fValue, span);
  if (r < 0) r += span;
  return lo + CNumber(r);
}

void CAngleSlider::GetAngleRange(double& low, double& high) const {
  low = 0;
  high = std::clamp(fAngleRange, 0.0, 360.0);
}

// Folds an angle into the arc, sending the gap to its nearer end. With a range of 270 the gap is
// 90 wide: 300 lies 30 past the end and becomes 270, while 330 lies 60 past it and becomes 0.
double CAngleSlider::NormalizeAngle(double angle) const {
  double low, high;
  GetAngleRange(low, high);
  const double a = NonNegative360(angle);
  if (a <= high) return a;
  // The gap outside the arc is split in half.
  return a - high > (360.0 - high) / 2 ? low : high;
}

// Linear from the minimum at 0 to the maximum at the end of the arc: 25 in 0 to 100 over 270
// degrees gives 67.5. Reversed limits work too, as both differences change sign: with 100 down to
// 0, 25 gives 202.5.
double CAngleSlider::ValueToAngle(CNumber value) const {
  double low, high;
  GetAngleRange(low, high);
  if (GetMaximum() == GetMinimum()) return low;
  return (value - GetMinimum()).fValue * (high - low) / (GetMaximum() - GetMinimum()).fValue + low;
}

CNumber CAngleSlider::AngleToValue(double angle) const {
  double low, high;
  GetAngleRange(low, high);
  // An arc of no width would divide by zero, so it always yields the minimum.
  if (high == low) return GetMinimum();
  return CNumber((GetMaximum() - GetMinimum()).fValue * (angle - low) / (high - low)) +
         GetMinimum();
}

void CAngleSlider::GetTrackState(uint32_t& flags, CNumber& value, double& angle) const {
  flags = fTrackState;
  value = GetValue();
  angle = GetAngle();
}

// The one place where a drag or rollover changes value, angle and flags together. Only bits within
// kAngleTrackFlags are taken from the caller; the other state bits survive.
void CAngleSlider::SetTrackState(uint32_t flags, CNumber value, double angle, bool redrawNow) {
  const double before = GetAngle();
  StoreValue(WrapValue(value));
  fTrackAngle = NormalizeAngle(angle);
  const bool flagsChanged = (flags ^ fTrackState) & kAngleTrackFlags;
  if (flagsChanged) fTrackState = (fTrackState & ~kAngleTrackFlags) | (flags & kAngleTrackFlags);
  // Compares the displayed angle before and after, so a mouse moving within one half of the gap
  // causes no redraw.
  if (flagsChanged || GetAngle() != before) RedrawDial(redrawNow);
}

void CAngleSlider::StepValue(CNumber delta) {
  const CNumber old = GetValue();
  const CNumber target = WrapValue(old + delta);
  // A pinned dial already at its limit stops here, without a redraw or a message.
  if (target == old) return;
  SetValue(target);
  RedrawDial(true);
  (void)SendValueMessage(kValueStepped, ReadModifierKeys(false), CurrentEventTime(), GetValue(),
                         old, old);  // a step need not be taken
}

void CAngleSlider::SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) {
  const CNumber v = GetValue(), lo = GetMinimum(), hi = GetMaximum();
  StoreValueAndRange(value, minimum, maximum);
  ClampValue();
  // Compared after clamping, so a request that ends in the same value and limits does not
  // invalidate the view.
  if (GetValue() == v && GetMinimum() == lo && GetMaximum() == hi) return;
  fTrackAngle = ValueToAngle(GetValue());
  if (IsVisible()) Invalidate();
}

void CAngleSlider::ClampValue() { StoreValue(WrapValue(GetValue())); }

void CAngleSlider::RedrawDial(bool now) {
  if (IsVisible()) Redraw(now);
}

CPoint CAngleSlider::Centre() const {
  const CRect b = GetBounds();
  return CPoint(b.left + (b.right - b.left) / 2, b.top + (b.bottom - b.top) / 2);
}

void CAngleSlider::GetPointer(CPoint& from, CPoint& tip) const {
  const CPoint c = Centre();
  const int32_t r = GetBounds().Width() / 2 - 1;
  double p = GetAngle() + Modulo360(fAngleOffset);
  // Negates the sum, so the offset also runs clockwise; MouseAngle undoes the two in reverse
  // order.
  if (fOptions & kAngleSlider_CW) p = -p;
  auto at = [&](double degrees) {
    const double rad = Modulo360(degrees) / kDegrees;
    // Screen y grows downwards, so the sine is subtracted to make positive angles turn
    // counterclockwise from the right.
    return CPoint(c.x + RoundHalfAway(std::cos(rad) * r), c.y - RoundHalfAway(std::sin(rad) * r));
  };
  tip = at(p);
  // A bidirectional pointer spans the full diameter; otherwise it starts at the centre.
  from = (fOptions & kAngleSlider_BiDirectional) ? at(p + 180.0) : c;
}

void CAngleSlider::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CPortStateSaver saver(*port);
  if (UsesDrawBuffer()) {
    CInk ink;
    GetBackgroundInk(ink, nullptr);
    port->PaintRegion(area.GetRegion(), ink);
  } else {
    DrawBehind(area);
  }
  const bool enabled = IsViewEnabled(), active = IsActive();
  // Follows the zone flag, not kAngleTrackPressed, so the pressed look goes away when a drag
  // leaves the zone.
  const bool pressed = fTrackState & kAngleTrackInZone;
  const bool rollover = fTrackState & kAngleTrackRollover;
  const CPoint c = Centre();
  // Without drawing tools or pictures, the pointer line below is still drawn.
  if (CDrawTools* tools = CDrawTools::Instance(true)) {
    if (const CPictureSet* dial = tools->GetDialPictures())
      port->DrawPicture(dial->GetStatePicture(enabled, active, pressed, rollover), GetBounds());
    if (const CPictureSet* hub = tools->GetDialHubPictures())
      port->DrawPicture(hub->GetStatePicture(enabled, active, pressed, rollover),
                        CRect(c.x - 1, c.y - 1, c.x + 2, c.y + 2));
  }
  CPoint from, tip;
  GetPointer(from, tip);
  const int shade = enabled && active ? 85 : 187;
  port->DrawLine(from.x, from.y, tip.x, tip.y,
                 CPen(CColor::ConstructFromRGB(shade, shade, shade), 1, 1));
}

void CAngleSlider::SetRollover(bool on) {
  const uint32_t flags =
      on ? (fTrackState | kAngleTrackRollover) : (fTrackState & ~kAngleTrackRollover);
  SetTrackState(flags, GetValue(), fTrackAngle, true);
}

void CAngleSlider::MouseEntered(const CPoint&) { SetRollover(true); }

void CAngleSlider::MouseMovedInside(const CMouseEvent&) { SetRollover(true); }

void CAngleSlider::MouseLeft() { SetRollover(false); }

bool CAngleSlider::TrackPress(const CMouseButtonEvent& event) {
  if (!IsActive() || !IsViewEnabled()) return false;
  CViewTracker tracker(this, 0);
  tracker.Track(event);
  return true;
}

bool CAngleSlider::PrimaryMouseDown(const CMouseButtonEvent& event) { return TrackPress(event); }

bool CAngleSlider::ContextMouseDown(const CMouseButtonEvent& event) { return TrackPress(event); }

// The inverse of GetPointer. For a clockwise dial with offset 90, a point straight above the
// centre is 90, mirrored to 270, less the offset 180; GetPointer turns 180 back into -270, which
// is straight up.
double CAngleSlider::MouseAngle(const CPoint& point) const {
  const CPoint c = Centre();
  // A press at the exact centre counts as 0.
  double a = point == c ? 0.0 : std::atan2(double(c.y - point.y), double(point.x - c.x)) * kDegrees;
  if (a < 0) a += 360.0;
  if (fOptions & kAngleSlider_CW) a = 360.0 - a;
  return NonNegative360(a - NonNegative360(fAngleOffset));
}

void CAngleSlider::FollowMouse(const CPoint& point, bool enterOnly, uint32_t& flags, CNumber& value,
                               double& angle) {
  const bool hit = HitDial(point);
  // With enterOnly, once the drag has been inside the dial it stays so, even when the mouse leaves
  // the bounds.
  fInDial = enterOnly ? (fInDial || hit) : hit;
  fInZone = fInDial && InDialZone(point);
  flags = fTrackState | kAngleTracking;
  flags = fInDial ? (flags | kAngleTrackPressed) : (flags & ~kAngleTrackPressed);
  flags = fInZone ? (flags | kAngleTrackInZone) : (flags & ~kAngleTrackInZone);
  // Outside the zone only the flags are written, so callers must load value and angle beforehand.
  if (!fInZone) return;
  // The pointer jumps to the mouse.
  angle = NormalizeAngle(MouseAngle(point));
  value = AngleToValue(angle);
}

void CAngleSlider::Send(uint32_t code, const CMouseEvent& event, CNumber now, CNumber previous) {
  (void)SendValueMessage(code, event.GetModifiers(), event.GetTime(), now, previous,
                         fStartValue);  // a drag need not be taken
}

bool CAngleSlider::TrackCanStart(CViewTracker* tracker) {
  // Saved before any tracking flag is set, because TrackEnded restores this state.
  GetTrackState(fStartState, fStartValue, fStartAngle);
  const CMouseButtonEvent& down = tracker->GetStartEvent();
  uint32_t flags;
  CNumber value = fStartValue;
  double angle = fStartAngle;
  fInDial = false;
  FollowMouse(down.GetPoint(), false, flags, value, angle);
  SetTrackState(flags, value, angle, true);
  if (fInDial) {
    // The start value is announced first, then the jump to the mouse as a separate change, both
    // after the new value is stored.
    Send(kValueTrackBegan, down, fStartValue, fStartValue);
    if (GetValue() != fStartValue) Send(kValueTracked, down, GetValue(), fStartValue);
  }
  return true;
}

bool CAngleSlider::TrackContinue(CViewTracker* tracker, bool, bool modifiersChanged) {
  const CMouseEvent& now = tracker->GetCurrentEvent();
  const CNumber before = GetValue();
  const bool wasInDial = fInDial;
  uint32_t flags;
  CNumber value = before;
  double angle = fTrackAngle;
  FollowMouse(now.GetPoint(), true, flags, value, angle);
  SetTrackState(flags, value, angle, true);
  if (!fInDial) return true;
  // A press that began outside the dial announces its start only when the mouse first enters.
  if (!wasInDial) Send(kValueTrackBegan, now, fStartValue, fStartValue);
  // A modifier change is reported even when the value stays the same.
  if (GetValue() != before || modifiersChanged) Send(kValueTracked, now, GetValue(), before);
  return true;
}

void CAngleSlider::TrackEnded(CViewTracker* tracker, bool aborted) {
  if (!fInDial) return;
  const CMouseEvent& now = tracker->GetCurrentEvent();
  const CNumber current = GetValue();
  const CNumber finalValue = aborted ? fStartValue : current;
  // Stored before the messages go out, so a receiver that reads the control finds the final value.
  SetTrackState(fStartState, finalValue, ValueToAngle(WrapValue(finalValue)), true);
  if (finalValue != current) Send(kValueTracked, now, finalValue, current);
  // Dragging from 10 to 40 sends done and then ended. Aborting it sends tracked from 40 back to 10
  // and then ended, with no done because the value equals the start.
  if (finalValue != fStartValue) Send(kValueDone, now, finalValue, fStartValue);
  Send(kValueTrackEnded, now, finalValue, fStartValue);
}

}  // namespace Ormund
