/*
 * Opens a slider window from a button press and keeps the two in step. PrimaryMouseDown builds the
 * popup on first use, loads the current value and range into it and lets it track the press. The
 * slider's changes come back through DoValue and its closing through DoCommand, each checked to be
 * the popup's own before it is taken. The pressed and rollover bits in fButtonState pick the look
 * in Draw, and the pressed bit also decides whether a press goes on to open. The popup object is
 * kept between presses until TearDown.
 */
#include "ormund/controls/popups/CPopupSlider.h"

#include "ormund/drawing/buttons/ButtonGraphicRegistry.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/popups/CSliderPopup.h"

namespace Ormund {

namespace {

CPaneBuilder<CPopupSlider> gPopupSliderBuilder;

int32_t IntegerOr(const CQelBuildContext& context, const char* name, int32_t fallback) {
  int32_t value = fallback;
  (void)context.FindInteger(name, value);  // absent: the fallback stands
  return value;
}

CPopupSlider::Settings ReadSettings(const CQelBuildContext& context) {
  CPopupSlider::Settings s;
  s.controlSize = IntegerOr(context, "control_size", 0);
  s.orientation = IntegerOr(context, "control_orient", 0);
  s.ticks = IntegerOr(context, "slider_ticks", 0);
  (void)context.FindNumber("slider_tick_loc", s.tickLocation);  // absent: 0
  s.buttonStyle = IntegerOr(context, "button_style", 0);
  s.positions = IntegerOr(context, "slider_positions", 101);
  s.minorIncrement = ReadMinorIncrementAttribute(context, CNumber(1));
  // Overwrites the default of 10 in Settings with whatever the reader returns, so that default
  // does not hold for a slider built from a layout.
  s.majorIncrement = ReadMajorIncrementAttribute(context);
  return s;
}

CPictureSet ReadIcon(const CQelBuildContext& context) {
  CPictureSet icon;
  (void)context.FindPictureSet("icon", icon);  // absent: no icon
  return icon;
}

}  // namespace

CPaneBuilder<CPopupSlider>& PopupSliderBuilder() { return gPopupSliderBuilder; }

CView* CPaneBuilder<CPopupSlider>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* slider = new CPopupSlider(parent, context);
  if (parent) parent->AppendChild(slider);
  return slider;
}

CPopupSlider::CPopupSlider(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                           uint32_t binding, const Settings& settings, const CPictureSet& icon,
                           const CPoint& iconOffset, CNumber value, CNumber minimum,
                           CNumber maximum)
    : CPane(parent, frame, options | kView_Target | kView_InvalidOnActivate, binding, 0, 0, id),
      CSliderControl(value, minimum, maximum),
      fSettings(settings),
      fIcon(icon),
      fIconOffset(iconOffset) {
  // The value may arrive outside the range, and the popup is later opened with what is stored
  // here.
  ClampValue();
  fFace = MakeButtonGraphicForStyle(settings.buttonStyle);
}

// The delegated constructor has already made a face from button_style; the one made for the pane
// in the body takes its place. The placement can only be read here, as the other constructor has
// no context.
CPopupSlider::CPopupSlider(CView* parent, const CQelBuildContext& context)
    : CPopupSlider(parent, ReadViewIdAttribute(context), ReadViewFrameAttributes(context, parent),
                   ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                   ReadSettings(context), ReadIcon(context),
                   ReadIconOffsetAttributes(context, CPoint()),
                   ReadSliderValueAttribute(context, 0), ReadSliderMinimumAttribute(context, 0),
                   ReadSliderMaximumAttribute(context, 0)) {
  fPlacement = CMenuPlacement::Read(context);
  // The layout may name a registered face by class.
  fFace = MakeButtonGraphicForPane(context);
}

CPopupSlider::~CPopupSlider() { CPopupSlider::TearDown(); }

// The popup was made with a pointer to this pane, so it goes first, while the pane is still whole.
// unique_ptr clears itself before it deletes, so a closing message sent meanwhile finds fPopup
// null in DoCommand and goes to CPane. The destructor runs this again after an earlier call, when
// both resets do nothing.
void CPopupSlider::TearDown() {
  fPopup.reset();
  CPane::TearDown();
  fFace.reset();
}

void CPopupSlider::SetPopupPositions(double popupX, double popupY, double menuX, double menuY) {
  fPlacement = CMenuPlacement{popupX, popupY, menuX, menuY};
}

void CPopupSlider::SetButtonState(uint32_t flags, bool now) {
  const uint32_t state = flags & kMenuPopupFlags;
  // Mouse moves call this over and over, so an unchanged state must not cause a redraw.
  if (state == (fButtonState & kMenuPopupFlags)) return;
  fButtonState = (fButtonState & ~kMenuPopupFlags) | state;
  Redraw(now);
}

// The anchor is in the pane's own coordinates; PrimaryMouseDown turns it into screen coordinates
// before opening.
void CPopupSlider::GetPopupAnchor(const CRect& bounds, CPoint& anchor, double& menuX,
                                  double& menuY) const {
  anchor = fPlacement.Anchor(bounds);
  menuX = fPlacement.menuX;
  menuY = fPlacement.menuY;
}

void CPopupSlider::SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) {
  StoreValueAndRange(value, minimum, maximum);
  // Clamping comes before the popup is told, so both hold the same value: 120 set with a range of
  // 0 to 100 reaches the popup as 100.
  ClampValue();
  // An open popup follows changes made by the program.
  if (fPopup) fPopup->SetValueAndRange(GetValue(), GetMinimum(), GetMaximum());
}

void CPopupSlider::SetRollover(bool on) {
  SetButtonState(on ? (fButtonState | kMenuPopupRollover) : (fButtonState & ~kMenuPopupRollover),
                 true);
}

void CPopupSlider::MouseEntered(const CPoint&) { SetRollover(true); }

// Sets the bit again on each move, so the rollover look returns if it was cleared while the
// pointer stayed inside.
void CPopupSlider::MouseMovedInside(const CMouseEvent&) { SetRollover(true); }

void CPopupSlider::MouseLeft() { SetRollover(false); }

CPoint CPopupSlider::GetPreferredSize() const {
  // Width and height fall back separately: an icon 20 wide and 0 high with no face gives 20 by 16
  // before the margins.
  CPoint size(fIcon.GetNormalWidth(), fIcon.GetNormalHeight());
  if (size.x <= 0) size.x = fFace ? fFace->GetDefaultWidth() : 16;
  if (size.y <= 0) size.y = fFace ? fFace->GetDefaultHeight() : 16;
  return AddFaceMargins(fFace.get(), size);
}

// The button may itself sit in a popup. Closing everything would then take away its own window, so
// only the popups above that one go.
void CPopupSlider::ClosePopupsAbove() {
  if (auto* popup = dynamic_cast<CPopup*>(GetWindow()))
    (void)CPopup::CloseAbove(popup, true);  // nothing open above is fine
  else
    CPopup::CloseAll(true);
}

bool CPopupSlider::PrimaryMouseDown(const CMouseButtonEvent& event) {
  // A press that cannot open the slider still dismisses other popups and counts as handled.
  if (!IsViewEnabled() || !IsActive() || !GetBounds().ContainsPoint(event.GetPoint())) {
    ClosePopupsAbove();
    return true;
  }
  if (!fPopup)
    fPopup = std::make_unique<CSliderPopup>(
        this, fSettings.positions, PopupSliderPopupID(), fSettings.controlSize,
        fSettings.orientation, uint32_t(fSettings.ticks), fSettings.tickLocation, GetValue(),
        GetMinimum(), GetMaximum(), fSettings.minorIncrement, fSettings.majorIncrement);
  if (fPopup->IsOpen()) {
    // The bit is cleared before closing, so a closing message that reaches DoCommand finds no
    // change and does not redraw. It also makes the test below return without opening the popup
    // again.
    fButtonState &= ~kMenuPopupPressed;
    (void)CPopup::CloseThrough(fPopup.get(), true);  // it and every popup after it
  } else {
    fButtonState |= kMenuPopupPressed;
  }
  // Shows the new look before the popup starts to track the press.
  Redraw(true);
  if (!(fButtonState & kMenuPopupPressed)) return true;
  CPoint anchor;
  double menuX, menuY;
  GetPopupAnchor(GetBounds(), anchor, menuX, menuY);
  // The popup is a separate window, so it gets a copy of the press in screen coordinates and the
  // caller's event stays as it was.
  CMouseButtonEvent press(event);
  press.SetPoint(LocalToScreen(event.GetPoint()));
  // The popup may be left over from an earlier press, so it is loaded afresh each time it opens.
  fPopup->SetValueAndRange(GetValue(), GetMinimum(), GetMaximum());
  // Held past the double-click time: the release ends it.
  if (fPopup->OpenAndTrack(press, LocalToScreen(anchor), menuX, menuY, nullptr)) {
    fButtonState &= ~kMenuPopupPressed;
    (void)CPopup::CloseThrough(fPopup.get(), true);
    Redraw(false);
  }
  return true;
}

void CPopupSlider::Draw(const CDrawArea& area) {
  CRect content;
  if (DrawFaceOverBehind(
          *this, area, fFace.get(),
          CPictureSet::StateFromFlags(IsViewEnabled(), IsActive(), fButtonState & kMenuPopupPressed,
                                      fButtonState & kMenuPopupRollover),
          0, content))
    DrawIcon(area, content);
}

// The offset counts from the centre of the content: centre 10, 10 with offset 1, -2 puts the
// icon's centre at 11, 8.
void CPopupSlider::DrawIcon(const CDrawArea& area, const CRect& content) {
  const CPoint centre = RoundedCentre(content);
  DrawIconCentredAt(area, fIcon, CPoint(centre.x + fIconOffset.x, centre.y + fIconOffset.y),
                    IsViewEnabled(), IsActive(), fButtonState & kMenuPopupPressed,
                    fButtonState & kMenuPopupRollover);
}

bool CPopupSlider::DoValue(CValueMessage* message) {
  auto* part = dynamic_cast<CValMsg<CNumber>*>(message);
  if (!part || message->GetKind() != PopupSliderPopupID()) return CPane::DoValue(message);
  // Stored before the message goes up, so a handler that asks the button for its value gets the
  // new one. The popup is not updated, as the change came from it.
  StoreValue(part->GetNewValue());
  CValMsg<CNumber> own(this, part->GetModifiers(), part->GetTime(), GetControlID(),
                       part->GetValue(), part->GetNewValue(), part->GetPreviousValue(),
                       part->GetStartValue());
  (void)PassValueUp(&own);  // a relay need not be taken
  return true;
}

bool CPopupSlider::DoCommand(CCommandMessage* message) {
  // Other popups can send the same command, so the sender must be this button's own. This path
  // also lets the button up when something else closes the popup.
  if (fPopup && message->GetKind() == FrameworkIDs().fPopupClosed &&
      message->GetSender() == fPopup.get()) {
    SetButtonState(fButtonState & ~kMenuPopupPressed, true);
    return true;
  }
  return CPane::DoCommand(message);
}

}  // namespace Ormund
