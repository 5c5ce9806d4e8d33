/*
 * Joins a CEditNumber child with a slider popup that a button at the right edge opens, and makes
 * the two act as one numeric control. Reports from either part arrive in DoValue, which stores the
 * value, copies it to the other part and relays the report under the control's own id. Values set
 * by the program go the other way, from SetValueAndRange down to both parts. Mouse presses and the
 * popup-closed command share the pressed flag that Draw reads. The builder at the top sizes a
 * layout node from its font and range before the pane is created.
 */
#include "ormund/controls/popups/CEditPopupSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ormund/controls/numbers/CEditNumber.h"
#include "ormund/controls/popups/ComboLook.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/panes/native/CEditString.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/controls/CCustomSlider.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/popups/CSliderPopup.h"

namespace Ormund {

namespace {

CPaneBuilder<CEditPopupSlider> gEditPopupSliderBuilder;

// The field's white space and its frame and text insets, on each side.
constexpr int32_t kWhiteSpace = 1;
// MeasureForNode counts this and the white space once per side, so the two add 2 * 1 + 2 * 2 = 6
// pixels in each direction.
constexpr int32_t kFieldInsets = 2;

const CFontSpec& FontOrNone(const CFontSpec* font) {
  // Static because the function returns a reference, which would dangle if the fallback were a
  // local object.
  static const CFontSpec kNone;
  return font ? *font : kNone;
}

// Gathers the settings in one struct because they are needed twice: MakeParts builds the field
// from them at once, while the popup is built from the stored copy at the first button press.
CEditPopupSlider::Parts ReadParts(const CQelBuildContext& context) {
  CEditPopupSlider::Parts p;
  p.font = FontOrNone(ReadControlFontAttribute(context));
  p.sliderPositions = ReadSliderPositionsAttribute(context, 101);
  p.minorIncrement = ReadMinorIncrementAttribute(context, CNumber(1));
  p.majorIncrement = ReadMajorIncrementAttribute(context);
  p.ticks = ReadSliderTicksAttribute(context, 0);
  p.tickLocation = ReadSliderTickLocAttribute(context, 0);
  p.decimalDigits = ReadDecimalDigitsAttribute(context, 2);
  p.numberFormat = ReadNumberFormatAttribute(context, 0);
  p.maxCharacters = ReadMaxCharactersAttribute(context, 0);
  p.alignment = ReadTextAlignXAttribute(context, 0);
  return p;
}

// Decimal digits of a whole number's magnitude (1 for 0 to 9).
int32_t DigitsOf(int64_t n) {
  int32_t digits = 1;
  // For 250 the loop divides twice, 250 to 25 to 2, and gives 3.
  for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++digits;
  return digits;
}

bool IsKeyDown(const CKeyboardMessage& message) {
  return message.GetKind() == FrameworkIDs().fKeyDown;
}

}  // namespace

// DoValue tells the two parts apart by comparing a message's kind with this id and the popup's, so
// the two must stay different.
CObjID EditPopupSliderFieldID() {
  static const CObjID id("ormund/editPopupSlider/edit");
  return id;
}

CObjID EditPopupSliderPopupID() {
  static const CObjID id("ormund/editPopupSlider/popup");
  return id;
}

CPaneBuilder<CEditPopupSlider>& EditPopupSliderBuilder() { return gEditPopupSliderBuilder; }

CPoint CEditPopupSlider::MeasureForNode(CSystemPort& port, const CQelBuildContext& context) {
  const CFontSpec& font = FontOrNone(ReadControlFontAttribute(context));
  const CFontMetrics metrics(port, font);
  const int32_t zero = port.MeasureText(CString("0"), font, 0);
  const CNumber minimum = ReadSliderMinimumAttribute(context, 0);
  const CNumber maximum = ReadSliderMaximumAttribute(context, 0);
  // The bound with more digits decides the width, whichever side of zero it lies on. For -50 to
  // 100 that is 100, so the text gets three zero widths plus one more for the minus sign of the
  // negative minimum.
  const int64_t largest = std::max(std::llabs(int64_t(minimum.RoundToInt())),
                                   std::llabs(int64_t(maximum.RoundToInt())));
  int64_t text = int64_t(zero) * DigitsOf(largest) + (minimum < CNumber(0) ? zero : 0);
  // The widest of the three candidates wins. Decimals are not part of the first one, so a node
  // makes room for them with its text digits, text characters or pad width. The sums are kept in
  // 64 bits and only brought into the layout's range at the return.
  text =
      std::max<int64_t>({text, int64_t(ReadTextDigitsAttribute(context, 0)) * zero,
                         int64_t(ReadTextCharactersAttribute(context, 0)) * metrics.fMaxCharWidth});
  const int64_t line = metrics.fAscent + metrics.fDescent + metrics.fExternalLeading;
  const int64_t frame = 2 * kWhiteSpace + 2 * kFieldInsets;
  return CPoint(SaturatedLayoutValue(kComboButtonWidth + frame + text +
                                     ReadPadWidthAttribute(context, 0) + 2),
                SaturatedLayoutValue(line + frame + ReadPadHeightAttribute(context, 0)));
}

void CPaneBuilder<CEditPopupSlider>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  // Only a size the layout left out is measured; a given width or height stays as it is. The
  // desktop's port stands in when there is no root or the root has no port.
  if (r.width == kLayoutSizeNotGiven || r.height == kLayoutSizeNotGiven) {
    CDesktopPort desktop;
    CSystemPort* port = root && root->GetPort() ? root->GetPort() : &desktop;
    const CPoint size = CEditPopupSlider::MeasureForNode(*port, context);
    if (r.width == kLayoutSizeNotGiven) r.width = size.x;
    if (r.height == kLayoutSizeNotGiven) r.height = size.y;
  }
  // Runs last so that the base adjustment sees both sizes filled in.
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CEditPopupSlider>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* pane = new CEditPopupSlider(parent, context);
  // Without a parent the new pane is returned unattached, and the caller has to place it.
  if (parent) parent->AppendChild(pane);
  return pane;
}

CEditPopupSlider::CEditPopupSlider(CView* parent, const CRect& frame, uint32_t options,
                                   uint32_t binding, CObjID id, const Parts& parts, CNumber value,
                                   CNumber minimum, CNumber maximum)
    : CPane(CPaneParent(parent), frame, options | kView_Target | kView_InvalidOnActivate, binding,
            id),
      CSliderControl(value, minimum, maximum),
      fParts(parts) {
  // Must come before MakeParts, which hands the stored value and range to the new field.
  ClampValue();
  MakeParts(parts);
}

CEditPopupSlider::CEditPopupSlider(CView* parent, const CQelBuildContext& context)
    : CEditPopupSlider(parent, ReadViewFrameAttributes(context, parent),
                       ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                       ReadViewIdAttribute(context), ReadParts(context),
                       ReadSliderValueAttribute(context, 0), ReadSliderMinimumAttribute(context, 0),
                       ReadSliderMaximumAttribute(context, 0)) {}

CEditPopupSlider::~CEditPopupSlider() { CEditPopupSlider::TearDown(); }

void CEditPopupSlider::TearDown() {
  // The popup was built with this control as its first argument, so it goes before the pane itself
  // is torn down. Clearing the field pointer next makes the null checks in the other methods skip
  // the field from here on.
  fPopup.reset();
  fEditField = nullptr;  // a child: the pane's tear-down deletes it
  CPane::TearDown();
}

void CEditPopupSlider::MakeParts(const Parts& parts) {
  CRect r = GetEditRect();
  // The field starts one pixel further in than the edit rectangle at the left and top only. With
  // bounds starting at 0 the edit rectangle begins at 2 and the field at 3, while right and bottom
  // stay the same.
  r.left += 1;
  r.top += 1;
  const CRect white(kWhiteSpace, kWhiteSpace, kWhiteSpace, kWhiteSpace);
  fEditField =
      new CEditNumber(CPaneParent(this), r, white, kView_TabStop, kBind_Sizeable,
                      EditPopupSliderFieldID(), kEdit_NoFrame, parts.font, parts.alignment,
                      parts.maxCharacters, parts.numberFormat, parts.decimalDigits, GetValue(),
                      GetMinimum(), GetMaximum(), parts.minorIncrement, parts.majorIncrement);
  fEditField->ReserveVerticalArrows(true);
}

// The field holds the blank state and the control keeps no copy, so without a field it counts as
// not blank.
bool CEditPopupSlider::IsBlank() const { return fEditField && fEditField->IsBlank(); }

void CEditPopupSlider::SetBlank(bool blank) {
  if (fEditField) fEditField->SetBlank(blank);
}

// Nothing is stored here. The field steps its own value, and its report comes back through
// DoValue, which updates the control and the popup and tells the supervisor.
void CEditPopupSlider::StepUp(bool useMajor) {
  if (fEditField) fEditField->Increment(useMajor ? fParts.majorIncrement : fParts.minorIncrement);
}

void CEditPopupSlider::StepDown(bool useMajor) {
  if (fEditField) fEditField->Decrement(useMajor ? fParts.majorIncrement : fParts.minorIncrement);
}

CRect CEditPopupSlider::GetFieldRect() const {
  CRect r = GetBounds();
  r.right -= kComboButtonWidth;
  return r;
}

CRect CEditPopupSlider::GetEditRect() const {
  const CRect f = GetFieldRect();
  return CRect(f.left + 2, f.top + 2, f.right - 2, f.bottom - 2);
}

CRect CEditPopupSlider::GetButtonRect() const {
  CRect r = GetBounds();
  // Two pixels wider than the button itself, which makes its left edge meet the right edge of
  // GetEditRect and covers the field's border in between.
  r.left = r.right - kComboButtonWidth - 2;
  return r;
}

void CEditPopupSlider::RedrawButton() {
  if (IsVisible()) RedrawRegion(CRegion(GetButtonRect()), true);
}

void CEditPopupSlider::UpdateButtonHover(const CPoint& point) {
  const bool hover = IsViewEnabled() && IsActive() && GetButtonRect().ContainsPoint(point);
  // Mouse moves arrive in quick succession, so the button is redrawn only when the hover state
  // really changes.
  if (hover == fButtonHover) return;
  fButtonHover = hover;
  RedrawButton();
}

void CEditPopupSlider::MouseEntered(const CPoint& point) { UpdateButtonHover(point); }

void CEditPopupSlider::MouseMovedInside(const CMouseEvent& event) {
  UpdateButtonHover(event.GetPoint());
}

void CEditPopupSlider::MouseLeft() {
  if (!fButtonHover) return;
  fButtonHover = false;
  RedrawButton();
}

void CEditPopupSlider::SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) {
  StoreValueAndRange(value, minimum, maximum);
  // Clamping comes before the parts are updated, so the control, the field and an existing popup
  // all receive the same value.
  ClampValue();
  if (fEditField) fEditField->SetValueAndRange(GetValue(), GetMinimum(), GetMaximum());
  // An open popup follows changes made by the program.
  if (fPopup) fPopup->SetValueAndRange(GetValue(), GetMinimum(), GetMaximum());
}

CPoint CEditPopupSlider::GetPreferredSize() const {
  if (!fEditField) return CPoint();
  const CPoint field = fEditField->GetPreferredSize();
  // Adds back what GetEditRect takes away: two pixels on each side and the button's width.
  return CPoint(field.x + 2 + 2 + kComboButtonWidth, field.y + 2 + 2);
}

void CEditPopupSlider::ClosePopupsAbove() {
  // A control that sits inside a popup closes only the popups above its own; closing all of them
  // would take away the window it lives in.
  if (auto* popup = dynamic_cast<CPopup*>(GetWindow()))
    (void)CPopup::CloseAbove(popup, true);  // nothing open above is fine
  else
    CPopup::CloseAll(true);
}

bool CEditPopupSlider::PrimaryMouseDown(const CMouseButtonEvent& event) {
  // A press outside the button, or on a disabled or inactive control, only dismisses popups and
  // still counts as handled.
  if (!IsViewEnabled() || !IsActive() || !GetButtonRect().ContainsPoint(event.GetPoint())) {
    ClosePopupsAbove();
    return true;
  }
  // Created on the first press and then kept for later ones, so a control whose button is never
  // used has no popup.
  if (!fPopup)
    fPopup = std::make_unique<CSliderPopup>(
        this, fParts.sliderPositions, EditPopupSliderPopupID(), kControlSize_Small,
        kControlOrient_Horizontal, uint32_t(fParts.ticks), fParts.tickLocation, GetValue(),
        GetMinimum(), GetMaximum(), fParts.minorIncrement, fParts.majorIncrement);
  if (fPopup->IsOpen()) {
    // A press while the popup is open closes it, so the button works as a toggle. The flag is
    // cleared first, so a popup-closed command that arrives during the close finds nothing left to
    // redraw.
    fButtonPressed = false;
    (void)CPopup::CloseThrough(fPopup.get(), true);  // it and every popup after it
  } else {
    // Set and redrawn before OpenAndTrack, so the button already looks pressed while the popup
    // opens.
    fButtonPressed = true;
    fButtonHover = false;
  }
  RedrawButton();
  if (!fButtonPressed) return true;
  const CRect b = GetBounds();
  // The event is const and its point is in the control's coordinates, so a copy carries the screen
  // position to the popup.
  CMouseButtonEvent press(event);
  press.SetPoint(LocalToScreen(event.GetPoint()));
  fPopup->SetValueAndRange(GetValue(), GetMinimum(), GetMaximum());
  // The popup's top-right corner 3 pixels below the control's bottom-right.
  if (fPopup->OpenAndTrack(press, LocalToScreen(CPoint(b.right, b.bottom + 3)), 1, 0, nullptr)) {
    fButtonPressed = false;
    (void)CPopup::CloseThrough(fPopup.get(), true);
    RedrawButton();
  }
  return true;
}

bool CEditPopupSlider::DoCommand(CCommandMessage* message) {
  // Lets the button up however the popup came to close. The sender is compared too, so another
  // popup's closing is passed on to the pane.
  if (fPopup && message && message->GetKind() == FrameworkIDs().fPopupClosed &&
      message->GetSender() == fPopup.get()) {
    if (fButtonPressed) {
      fButtonPressed = false;
      RedrawButton();
    }
    return true;
  }
  return CPane::DoCommand(message);
}

bool CEditPopupSlider::DoValue(CValueMessage* message) {
  auto* number = dynamic_cast<CValMsg<CNumber>*>(message);
  const CObjID kind = message ? message->GetKind() : CObjID();
  const bool fromField = kind == EditPopupSliderFieldID();
  const bool fromPopup = kind == EditPopupSliderPopupID();
  // The cast gives null for a null message or one that carries another value type; those, and
  // reports from other panes, go to the base class.
  if (!number || (!fromField && !fromPopup)) return CPane::DoValue(message);
  const CNumber value = number->GetNewValue();
  StoreValue(value);  // as the part reported it
  if (fromField && fPopup) {
    // Only the other part is updated, never the one that reported. Writing back to the field would
    // replace the text while the user is still typing it.
    fPopup->SetValue(value);
    fPopup->Refresh(true);
  } else if (fromPopup && fEditField) {
    // The target stays where it is.
    fEditField->SetBlank(false);
    // The blank state has to be lifted first, since a blank field takes a value without showing
    // it.
    fEditField->SetValue(value);
    fEditField->SelectAll();
    fEditField->Refresh(true);
  }
  // The supervisor sees one control: the sender and id are replaced, while the change code and all
  // values are carried over. Stepping from 5 to 6 relays new value 6 and previous value 5, which
  // must come from the message because StoreValue has already overwritten the control's own.
  CValMsg<CNumber> relayed(this, number->GetModifiers(), number->GetTime(), GetID(),
                           number->GetValue(), number->GetNewValue(), number->GetPreviousValue(),
                           number->GetStartValue());
  (void)PassValueUp(&relayed);  // a report; nobody has to take it
  return true;
}

bool CEditPopupSlider::DoKey(CKeyboardMessage* message) {
  // Only key-down messages step the value, so releasing the arrow does not step it again.
  if (message && fEditField && IsVisible() && IsActive() && IsViewEnabled() &&
      IsKeyDown(*message)) {
    const CKeyStroke& key = message->GetKeyStroke();
    const bool major = message->GetModifiers().IsShiftDown();
    if (key.IsUpArrow()) {
      StepUp(major);
      return true;
    }
    if (key.IsDownArrow()) {
      StepDown(major);
      return true;
    }
  }
  return CPane::DoKey(message);
}

bool CEditPopupSlider::DelegatesTarget() const {
  // Bit 20 keeps the target on the control itself.
  return !HasNoFocusOnClick() && fEditField && fEditField->IsEnabledAndActive();
}

// Offers the field in place of the control, so typing goes to the text once the control is
// targeted.
CMessenger* CEditPopupSlider::GetTargetCandidate() {
  return DelegatesTarget() ? fEditField : CPane::GetTargetCandidate();
}

bool CEditPopupSlider::ActivateByShortcut(CKeyboardMessage* message) {
  return fEditField ? fEditField->ActivateByShortcut(message) : CPane::ActivateByShortcut(message);
}

bool CEditPopupSlider::HasActiveEditField() const {
  return fEditField && IsVisible() && IsActive() && IsViewEnabled();
}

void CEditPopupSlider::ForwardToEditField(const CMouseEvent& event, int32_t steps, int32_t phase) {
  // Bit 20 keeps scrubbing from moving the keyboard target.
  if (fEditField) fEditField->ScrubFromOwner(event, steps, phase, HasNoFocusOnClick());
}

// Paints only the frame and the button; the number is drawn by the field, a child pane. The
// pressed and hover flags are read here, so code that changes them must also call RedrawButton.
void CEditPopupSlider::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CComboLook look;
  look.bounds = GetBounds();
  look.field = GetEditRect();
  look.button = GetButtonRect();
  look.enabled = IsViewEnabled() && IsActive();
  look.pressed = fButtonPressed;
  look.hot = fButtonHover;
  look.disabledArrowState = 3;
  DrawComboLook(*port, look);
}

}  // namespace Ormund
