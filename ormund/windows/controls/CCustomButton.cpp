/*
 * Keeps the value and display flags that subclasses draw from, and turns clicks into messages. A
 * press of either mouse button runs a tracker, while a simulated click plays the pressed look
 * itself and then calls Click. Flag changes go through SetDisplayState, which redraws only when
 * something shown has changed. A check button changes its own value before it reports; the other
 * kinds leave their value alone and send a command.
 */
#include "ormund/windows/controls/CCustomButton.h"

#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/trackers/CButtonTracker.h"
#include "platform/clock.h"

namespace Ormund {

namespace {

CPaneBuilder<CCustomButton> gCustomButtonBuilder;

// Layouts may give any integer: anything but the known kinds and values
// is the default.
EButtonKind KindFrom(int32_t n) {
  return n == 1   ? EButtonKind::kCheckButton
         : n == 2 ? EButtonKind::kRadioButton
                  : EButtonKind::kPushButton;
}
EButtonValue ValueFrom(int32_t n) {
  return n == 1 ? EButtonValue::kOn : n == 2 ? EButtonValue::kNeutral : EButtonValue::kOff;
}

}  // namespace

CPaneBuilder<CCustomButton>& CustomButtonBuilder() { return gCustomButtonBuilder; }

CCustomButton::CCustomButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                             CObjID id, EButtonKind kind, EButtonValue value)
    : CPane(parent, frame, options, binding, 0, 0, id), CButtonControl(kind), fValue(value) {}

CCustomButton::CCustomButton(CView* parent, const CQelBuildContext& context)
    : CCustomButton(parent, context, ReadViewFrameAttributes(context, parent)) {}

CCustomButton::CCustomButton(CView* parent, const CQelBuildContext& context, const CRect& frame)
    : CCustomButton(parent, frame, ReadViewOptionsAttribute(context, 0),
                    ReadViewBindingAttribute(context, 0), ReadViewIdAttribute(context),
                    KindFrom(ReadButtonKindAttribute(context, 0)),
                    ValueFrom(ReadButtonValueAttribute(context, 0))) {}

CCustomButton::~CCustomButton() = default;

bool CCustomButton::HitTest(const CPoint& point) const {
  CRegion interior;
  GetInteriorRegion(interior);
  return interior.ContainsPoint(point);
}

void CCustomButton::Click(CModifierKeys modifiers, double time) {
  if (IsCheckKind()) {
    // The old value is read before Toggle, since the message reports both: a neutral button sends
    // on as the new value and neutral as the old.
    const EButtonValue old = GetValue();
    Toggle();
    // SetValue only asks for a later redraw; this one is immediate, so the new face shows before
    // the message's takers run.
    RedrawFace(true);
    CValMsg<EButtonValue> message(this, modifiers, time, GetButtonID(), 2, GetValue(), old, old);
    (void)PassValueUp(&message);  // a click nobody takes is still a click
    return;
  }
  // Push and radio buttons: a radio button's value is set by its group.
  RedrawFace(true);
  // The message lives on the stack, so a taker must not keep its address after the call.
  CCommandMessage command(this, modifiers, time, GetButtonID());
  (void)PassCommandUp(&command);
}

int32_t CCustomButton::GetDrawState() const {
  // The order of the tests is the precedence: disabled, inactive, pressed, rollover. An enabled,
  // active button with flags 0x6 is both pressed and under the mouse, and gives 1.
  if (!IsViewEnabled()) return IsActive() ? 4 : 5;
  if (!IsActive()) return 3;
  if (fDisplayState & kButtonPressed) return 1;
  if (fDisplayState & kButtonRollover) return 2;
  return 0;
}

void CCustomButton::GetDisplayState(EButtonValue& value, uint32_t& flags) const {
  value = fValue;
  flags = fDisplayState;
}

void CCustomButton::SetDisplayState(EButtonValue value, uint32_t flags, bool redrawNow) {
  // Bits outside the display mask neither cause a redraw nor get stored. With 0x4 held, 0x6
  // differs in 0x2 and redraws, while 0xC differs only in 0x8 and returns here.
  if (value == fValue && !((flags ^ fDisplayState) & kButtonDisplayFlags)) return;
  fValue = value;
  fDisplayState = (fDisplayState & ~kButtonDisplayFlags) | (flags & kButtonDisplayFlags);
  RedrawFace(redrawNow);
}

void CCustomButton::GetFaceRegion(CRegion& region) const { region.SetRect(GetBounds()); }

void CCustomButton::SetValue(EButtonValue value) {
  if (value == fValue) return;
  fValue = value;
  RedrawFace(false);
}

void CCustomButton::RedrawFace(bool now) {
  // The callers have already stored their change, so a hidden button loses nothing and draws the
  // current state once it is shown.
  if (!IsVisible()) return;
  CRegion face;
  GetFaceRegion(face);
  RedrawRegion(face, now);
}

bool CCustomButton::SimulateClick() {
  if (!IsVisible() || !IsActive() || !IsViewEnabled()) return false;
  // The flags are kept to be put back afterwards, so a rollover survives: 0x4 becomes 0x6 and then
  // 0x4 again.
  const uint32_t flags = fDisplayState;
  // The redraw must be immediate, because the sleep that follows holds up this thread and a
  // deferred one would not appear in time.
  SetDisplayState(fValue, flags | kButtonPressed, true);
  // On the tick source's clock, so a test desk's clock moves instead.
  platform::SleepTicks(kSimulatedClickMilliseconds);
  SetDisplayState(fValue, flags, true);
  // The click comes after the pressed look has ended, so whatever its message sets off finds the
  // button in its normal state.
  Click(ReadModifierKeys(false), CurrentEventTime());
  return true;
}

bool CCustomButton::TrackPress(const CMouseButtonEvent& event) {
  if (!IsActive() || !IsViewEnabled()) return false;
  // The tracker is a local object, so Track has to be finished with it on return. The result is
  // true even if the press ended without a click; false means only that the button was inactive or
  // disabled.
  CButtonTracker tracker(this);
  tracker.Track(event);
  return true;
}

bool CCustomButton::PrimaryMouseDown(const CMouseButtonEvent& event) { return TrackPress(event); }

bool CCustomButton::ContextMouseDown(const CMouseButtonEvent& event) { return TrackPress(event); }

void CCustomButton::SetRollover(bool on) {
  // Called for every mouse move inside, yet cheap: once the flag is set, SetDisplayState sees no
  // difference and returns without drawing.
  SetDisplayState(
      fValue, on ? (fDisplayState | kButtonRollover) : (fDisplayState & ~kButtonRollover), true);
}

void CCustomButton::MouseEntered(const CPoint&) { SetRollover(true); }

void CCustomButton::MouseMovedInside(const CMouseEvent&) { SetRollover(true); }

void CCustomButton::MouseLeft() { SetRollover(false); }

void CPaneBuilder<CCustomButton>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  // The sizes are filled in before the base builder runs, so it does not meet the not-given mark.
  // Each is tested alone, and a given width stays beside a default height.
  if (r.width == kLayoutSizeNotGiven) r.width = 16;
  if (r.height == kLayoutSizeNotGiven) r.height = 16;
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CCustomButton>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* button = new CCustomButton(parent, context);
  // The button is appended only once it is fully constructed.
  if (parent) parent->AppendChild(button);
  return button;
}

}  // namespace Ormund
