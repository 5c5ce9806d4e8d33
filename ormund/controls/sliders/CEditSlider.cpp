/*
 * Joins a number field and a slider into one control with one value. Both constructors clamp the
 * value, work out the field's size and hand it to MakeParts, which places the two children and
 * records the offsets that GetInteriorRect uses later. A value message from either child then goes
 * through DoValue, which stores it, sets the other child and relays it upward; SetValueAndRange
 * goes the other way, from the model to both children. The builder at the end measures the field
 * from the same attributes as the layout constructor, so that it can fill in a missing size.
 */
#include "ormund/controls/sliders/CEditSlider.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/panes/text/CStaticText.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"

namespace Ormund {

namespace {

constexpr int32_t kDefaultEditGap = 2;
// The field's frame and its text inset, on each side.
constexpr int32_t kSliderFieldInsets = 2 + 2;

// The static empty font lets a reference be returned for a null pointer too. With a font given,
// the result refers to the caller's object and lives no longer than it.
const CFontSpec& SliderFont(const CFontSpec* font) {
  static const CFontSpec kNone;
  return font ? *font : kNone;
}

// Half the thumb's length, rounded down: 11 gives 5. The field and the label areas are kept this
// far in from the control's ends.
int32_t HalfEndAllowance(int32_t style) {
  return CNelvoSlider::GetNelvoSliderThumbLength(style, kControlSize_Small) / 2;
}

// The slider's length for a range: its ends plus one pixel per position
// (|maximum - minimum| + 1, kept within 33..303) beyond the first.
int32_t SliderLength(int32_t style, int32_t positions) {
  // The 64-bit subtraction can't overflow, even for the lowest int32_t. With 0 or 1 positions just
  // the thumb length is left; 101 positions add 100 pixels.
  return CNelvoSlider::GetNelvoSliderThumbLength(style, kControlSize_Small) +
         int32_t(std::clamp<int64_t>(int64_t(positions) - 1, 0, 1 << 20));
}

// The order of the two limits doesn't matter. 0 to 100 gives 101; 0 to 10 gives 11, raised to 33;
// 0 to 1000 gives 1001, cut to 303.
int32_t DefaultPositions(CNumber minimum, CNumber maximum) {
  const int64_t span =
      std::llabs(int64_t(maximum.RoundToInt()) - int64_t(minimum.RoundToInt())) + 1;
  return int32_t(std::clamp<int64_t>(span, 33, 303));
}

// The field's size from the node's text measures, through a port.
CPoint FieldSizeFromNode(CSystemPort& port, const CQelBuildContext& context) {
  return CEditSlider::MeasureField(
      port, SliderFont(ReadControlFontAttribute(context)),
      ReadWhiteSpaceAttribute(context, CRect(1, 1, 1, 1)), ReadTextWidthAttribute(context, 0),
      ReadTextDigitsAttribute(context, 0), ReadTextCharactersAttribute(context, 0),
      ReadTextLinesAttribute(context, 1));
}

bool SliderKeyDown(const CKeyboardMessage& message) {
  return message.GetKind() == FrameworkIDs().fKeyDown;
}

}  // namespace

CObjID EditSliderFieldID() {
  // Built on first use, so it is ready even when asked for during another file's static
  // initialisation.
  static const CObjID id("ormund/editSlider/edit");
  return id;
}

CObjID EditSliderSliderID() {
  static const CObjID id("ormund/editSlider/slider");
  return id;
}

CPoint CEditSlider::MeasureField(CSystemPort& port, const CFontSpec& font, const CRect& whiteSpace,
                                 int32_t textWidth, int32_t textDigits, int32_t textCharacters,
                                 int32_t textLines) {
  const CFontMetrics metrics(port, font);
  const int64_t zero = port.MeasureText(CString("0"), font, 0);
  const int64_t line = metrics.fAscent + metrics.fDescent + metrics.fExternalLeading;
  // The widest measure counts, not the sum, and one digit is the least. With 5 digits of 7 pixels
  // and no other measure, text is 35, and a white space of 1 all round makes the width 35 + 4 + 1
  // + 1 + 2 = 43.
  const int64_t text = std::max<int64_t>(
      {textWidth, textDigits * zero, textCharacters * int64_t(metrics.fMaxCharWidth), zero});
  // Fewer than one line counts as one: a 16-pixel line gives a height of 16 + 4 + 1 + 1 = 22.
  return CPoint(
      SaturatedLayoutValue(text + kSliderFieldInsets + whiteSpace.left + whiteSpace.right + 2),
      SaturatedLayoutValue(std::max(textLines, 1) * line + kSliderFieldInsets + whiteSpace.top +
                           whiteSpace.bottom));
}

CEditSlider::CEditSlider(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
            ReadViewOptionsAttribute(context, 0, kView_Target | kView_InvalidOnActivate),
            ReadViewBindingAttribute(context, 0), ReadViewBoundsWidthAttribute(context, 0),
            ReadViewBoundsHeightAttribute(context, 0), ReadViewIdAttribute(context)),
      CSliderControl(ReadSliderValueAttribute(context, 0), ReadSliderMinimumAttribute(context, 0),
                     ReadSliderMaximumAttribute(context, 0)),
      fMinorIncrement(ReadMinorIncrementAttribute(context, CNumber(1))),
      fMajorIncrement(ReadMajorIncrementAttribute(context)) {
  // MakeParts reads the value back from the model for both parts, so it has to be clamped before
  // that.
  ClampValue();
  CEditSliderParts parts;
  parts.whiteSpace = ReadWhiteSpaceAttribute(context, CRect(1, 1, 1, 1));
  parts.font = SliderFont(ReadControlFontAttribute(context));
  parts.editIndent = context.GetInteger("edit_indent", 0);
  parts.tickLocation = ReadSliderTickLocAttribute(context, 0);
  parts.ticks = ReadSliderTicksAttribute(context, kTicks_None);
  parts.style = ReadSliderStyleAttribute(context, kSlider_Standard);
  parts.decimalDigits = ReadDecimalDigitsAttribute(context, 2);
  parts.numberFormat = ReadNumberFormatAttribute(context, kNumber_Default);
  parts.maxCharacters = ReadMaxCharactersAttribute(context, 0);
  parts.alignment = ReadTextAlignXAttribute(context, 0);
  // Measured through the parent's port (the desktop's before a window:
  // opening one costs a screen context, so only then).
  std::optional<CDesktopPort> desktop;
  CSystemPort* port = parent ? parent->GetPort() : nullptr;
  // The optional holds the desktop port until the constructor ends, so the pointer stays good for
  // the measuring below.
  if (!port) port = &desktop.emplace();
  parts.fieldSize = FieldSizeFromNode(*port, context);
  MakeParts(parts);
  // Must follow MakeParts: until fSlider exists the forwarding methods do nothing, and the fill
  // and the default value would be lost.
  SetFill(ReadSliderFillAttribute(context, kSliderFill_None),
          ReadFillColorAttribute(context, 1, CColor::ConstructFromRGB(0, 0, 0)),
          ReadFillColorAttribute(context, 2, CColor::ConstructFromRGB(255, 255, 255)), nullptr,
          nullptr, false);
  SetMultiOnMouseUp(true);
  CNumber fallback;
  if (context.FindNumber("slider_default", fallback)) SetDefaultValue(fallback);
}

CEditSlider::CEditSlider(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                         CObjID id, const CFontSpec& font, const CRect& whiteSpace,
                         int32_t fieldWidth, int32_t editIndent, uint32_t numberFormat,
                         int32_t decimalDigits, CNumber value, CNumber minimum, CNumber maximum,
                         CNumber minorIncrement, CNumber majorIncrement)
    : CPane(CPaneParent(parent), frame, options | kView_Target | kView_InvalidOnActivate, binding,
            id),
      CSliderControl(value, minimum, maximum),
      fMinorIncrement(minorIncrement),
      fMajorIncrement(majorIncrement) {
  ClampValue();
  // Alignment and the character limit aren't parameters here; they stay at the 0 that
  // CEditSliderParts gives them.
  CEditSliderParts parts;
  parts.whiteSpace = whiteSpace;
  parts.font = font;
  parts.editIndent = editIndent;
  parts.numberFormat = numberFormat;
  parts.decimalDigits = decimalDigits;
  std::optional<CDesktopPort> desktop;
  CSystemPort* port = GetPort();
  if (!port) port = &desktop.emplace();
  const CFontMetrics metrics(*port, font);
  // fieldWidth is the whole width of the field and the height is the bare line: unlike in
  // MeasureField, neither the frame insets nor the white space is added.
  parts.fieldSize =
      CPoint(fieldWidth, metrics.fAscent + metrics.fDescent + metrics.fExternalLeading);
  MakeParts(parts);
  SetMultiOnMouseUp(true);
}

// Called here because this class's members and overrides still exist; in the base destructors they
// would be gone.
CEditSlider::~CEditSlider() { TearDown(); }

// Puts the field at the top right and the slider along the bottom. For bounds 0, 0, 200, 50, a 60
// by 20 field, a 20-pixel slider, a half allowance of 5 and no indent, the field ends up at 135,
// 0, 195, 20 and the slider at 0, 26, 200, 50; the stored offsets are 135, 5, 20 and 26.
void CEditSlider::MakeParts(const CEditSliderParts& p) {
  const CRect b = GetBounds();
  const int32_t depth = CNelvoSlider::GetNelvoSliderThickness(p.style, kControlSize_Small);
  CRect field(b.right - p.fieldSize.x, b.top, b.right, b.top + p.fieldSize.y);
  CRect slider(b.left, b.bottom - depth, b.right, b.bottom);
  fHalfEndAllowance = HalfEndAllowance(p.style);
  // The slider grows upward into the gap under the field by at most 4 pixels: a gap of 10 gives 4,
  // a gap of 2 gives 2. When the two overlap the gap is negative and the slider keeps its top.
  const int32_t free = std::clamp(slider.top - field.bottom, 0, 4);
  field.Offset(-(fHalfEndAllowance + p.editIndent), 0);
  slider.top -= free;
  // Taken after both moves and relative to the bounds, so GetInteriorRect can add them to the
  // bounds it finds later.
  fEditLeftOffset = field.left - b.left;
  fEditRightOffset = b.right - field.right;
  fEditBottomOffset = field.bottom - b.top;
  fSliderTopOffset = slider.top - b.top;

  // Both parts start from the same clamped numbers and carry the fixed ids by which DoValue tells
  // them apart.
  fEditField = new CEditNumber(CPaneParent(this), field, p.whiteSpace, kView_TabStop,
                               kBind_Top | kBind_Right, EditSliderFieldID(), 0, p.font, p.alignment,
                               p.maxCharacters, p.numberFormat, p.decimalDigits, GetValue(),
                               GetMinimum(), GetMaximum(), fMinorIncrement, fMajorIncrement);
  fEditField->ReserveVerticalArrows(true);
  fSlider =
      new CNelvoSlider(nullptr, slider, 0, kBind_XSizeable | kBind_Bottom, EditSliderSliderID(),
                       GetValue(), GetMinimum(), GetMaximum(), kControlSize_Small,
                       kControlOrient_Horizontal, p.style, p.ticks, p.tickLocation);
  AppendChild(fSlider);
}

// ---- Forwarded ----

void CEditSlider::SetFill(int32_t kind, CColor color1, CColor color2, CSliderFillFunction function,
                          void* context, bool redrawNow) {
  if (fSlider) fSlider->SetFill(kind, color1, color2, function, context, redrawNow);
}

void CEditSlider::SetFillFunction(CSliderFillFunction function, void* context, bool redrawNow) {
  if (fSlider) fSlider->SetFillFunction(function, context, redrawNow);
}

void CEditSlider::ClearFill(bool redrawNow) {
  if (fSlider) fSlider->ClearFill(redrawNow);
}

void CEditSlider::InvalidateFill(bool redrawNow) {
  if (fSlider) fSlider->InvalidateFill(redrawNow);
}

void CEditSlider::SetTicks(int32_t kind, CNumber location, bool redrawNow) {
  if (fSlider) fSlider->SetTicks(kind, location, redrawNow);
}

void CEditSlider::SetMappingFunction(CSliderMappingFunction function, void* context) {
  if (fSlider) fSlider->SetMappingFunction(function, context);
}

void CEditSlider::SetDefaultValue(CNumber value) {
  if (fSlider) fSlider->SetDefaultValue(value);
}

void CEditSlider::ClearDefaultValue() {
  if (fSlider) fSlider->ClearDefaultValue();
}

void CEditSlider::SetAlternateDefault(CNumber value) {
  if (fSlider) fSlider->SetAlternateDefault(value);
}

void CEditSlider::ClearAlternateDefault() {
  if (fSlider) fSlider->ClearAlternateDefault();
}

void CEditSlider::SetMinorIncrement(CNumber step) {
  // Kept here as well as in the field, because DoKey steps the slider with it; the slider gets the
  // step as an argument each time.
  fMinorIncrement = step;
  if (fEditField) fEditField->SetMinorIncrement(step);
}

void CEditSlider::SetMajorIncrement(CNumber step) {
  fMajorIncrement = step;
  if (fEditField) fEditField->SetMajorIncrement(step);
}

bool CEditSlider::IsBlank() const { return fEditField && fEditField->IsBlank(); }

void CEditSlider::SetBlank(bool blank) {
  if (fEditField) fEditField->SetBlank(blank);
}

// ---- Model ----

void CEditSlider::SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) {
  // The numbers are stored and clamped first and the parts then read the model back, so neither is
  // handed a value outside the range, such as 150 for 0 to 100.
  StoreValueAndRange(value, minimum, maximum);
  ClampValue();
  if (fEditField) fEditField->SetValueAndRange(GetValue(), GetMinimum(), GetMaximum());
  if (fSlider) fSlider->SetValueAndRange(GetValue(), GetMinimum(), GetMaximum());
}

// ---- View ----

CStaticText* CEditSlider::FirstLabel() const {
  // The children are searched at each call, so there is no label pointer to go stale. With several
  // labels the first in child order counts.
  for (int32_t i = 0; i < CountChildren(); ++i)
    if (auto* label = dynamic_cast<CStaticText*>(ChildAt(i))) return label;
  return nullptr;
}

void CEditSlider::FinishCreate() {
  CPane::FinishCreate();
  CStaticText* label = FirstLabel();
  if (!label) return;
  // Ids the label already has are kept, so a layout can point its hotkey or its scrubbing at
  // another control.
  if (label->GetHotkeyID().IsNone()) label->SetHotkeyID(GetID(), false);
  if (label->GetScrubID().IsNone()) label->SetScrubID(GetID(), false);
}

CPoint CEditSlider::GetPreferredSize() const {
  if (!fEditField || !fSlider) return CPoint();
  const CPoint slider = fSlider->GetPreferredSize(), field = fEditField->GetPreferredSize();
  // The parts are stacked: a 150 by 20 slider and a 60 by 22 field give 150 by 44. The label isn't
  // measured.
  return CPoint(std::max(slider.x, field.x), slider.y + field.y + 2);
}

void CEditSlider::GetInteriorRect(CRect& out, int32_t kind) const {
  const CRect b = GetBounds();
  // The 4 keeps the label area clear of the field. With the numbers of the MakeParts example the
  // left area runs from 5 to 131.
  const int32_t leftFrom = b.left + fHalfEndAllowance, leftTo = b.left + fEditLeftOffset - 4;
  // The width on the right works out as the edit indent minus 4: an indent of 30 gives 26, while 4
  // or less gives an empty or reversed rectangle.
  const int32_t rightFrom = b.right - fEditRightOffset + 4, rightTo = b.right - fHalfEndAllowance;
  switch (kind) {
    case 1:
      out = CRect(leftFrom, b.top, leftTo, b.top + fEditBottomOffset);
      break;
    case 2:
      out = CRect(rightFrom, b.top, rightTo, b.top + fSliderTopOffset);
      break;
    case 3:
      out = CRect(rightFrom, b.top, rightTo, b.top + fEditBottomOffset);
      break;
    // Kind 0 and any number not listed above land here.
    default:
      out = CRect(leftFrom, b.top, leftTo, b.top + fSliderTopOffset);
      break;
  }
}

void CEditSlider::MarkSliderPart() {
  CPane::MarkSliderPart();
  if (fEditField) fEditField->MarkSliderPart();
  if (fSlider) fSlider->MarkSliderPart();
  // A label that scrubs another control isn't marked. One whose scrub id was left empty passes
  // this test once FinishCreate has filled it in.
  if (CStaticText* label = FirstLabel())
    if (label->GetScrubID() == GetID()) label->MarkSliderPart();
}

bool CEditSlider::ActivateByShortcut(CKeyboardMessage* message) {
  return fEditField ? fEditField->ActivateByShortcut(message) : CPane::ActivateByShortcut(message);
}

// ---- Scrubbing through the label ----

bool CEditSlider::HasActiveEditField() const {
  // DoKey puts the same conditions on its arrow keys.
  return fSlider && IsVisible() && IsActive() && IsViewEnabled();
}

void CEditSlider::ForwardToEditField(const CMouseEvent& event, int32_t steps, int32_t phase) {
  // Bit 20 keeps scrubbing from moving the keyboard target.
  if (fEditField) fEditField->ScrubFromOwner(event, steps, phase, HasNoFocusOnClick());
}

// ---- Messages ----

bool CEditSlider::DoValue(CValueMessage* message) {
  auto* number = dynamic_cast<CValMsg<CNumber>*>(message);
  const CObjID kind = message ? message->GetKind() : CObjID();
  const bool fromField = kind == EditSliderFieldID(), fromSlider = kind == EditSliderSliderID();
  // A null message ends up here too, since its cast gives null. So do number messages from
  // children other than the two parts.
  if (!number || (!fromField && !fromSlider)) return CPane::DoValue(message);
  const CNumber value = number->GetNewValue();
  StoreValue(value);  // as the part reported it: the parts keep their ranges
  // Just the other part is set; the one that reported is left alone.
  if (fromField && fSlider) {
    fSlider->SetValue(value);
    fSlider->Refresh(true);
  } else if (fromSlider && fEditField) {
    // A slider move gives the field a number to show, so the blank state is ended before the value
    // goes in.
    fEditField->SetBlank(false);
    fEditField->SetValue(value);
    fEditField->SelectAll();
    fEditField->Refresh(true);
    // A drag can bring many reports; once the field is the target, the last test skips the
    // request.
    if (!HasNoFocusOnClick() && fEditField->IsEnabledAndActive() && !fEditField->IsCurrentTarget())
      (void)fEditField->BecomeTarget(false);  // a drag goes on without the target
  }
  // The sender and the id are this control's, while the modifiers, the time and the four values
  // are still those of the part's message. The object is on the stack, so a receiver must not keep
  // its address.
  CValMsg<CNumber> relayed(this, number->GetModifiers(), number->GetTime(), GetID(),
                           number->GetValue(), number->GetNewValue(), number->GetPreviousValue(),
                           number->GetStartValue());
  (void)PassValueUp(&relayed);  // a report; nobody has to take it
  return true;
}

bool CEditSlider::DoKey(CKeyboardMessage* message) {
  // Anything that fails these tests, and any key other than Up and Down, goes on to the base
  // class.
  if (message && fSlider && IsVisible() && IsActive() && IsViewEnabled() &&
      SliderKeyDown(*message)) {
    const CKeyStroke& key = message->GetKeyStroke();
    // With increments of 1 and 10, Down passes 1 and Shift+Down passes 10. The result isn't stored
    // here; the model follows when the slider's value message reaches DoValue.
    const CNumber step = message->GetModifiers().IsShiftDown() ? fMajorIncrement : fMinorIncrement;
    if (key.IsUpArrow()) {
      fSlider->IncrementValue(step);
      return true;
    }
    if (key.IsDownArrow()) {
      fSlider->DecrementValue(step);
      return true;
    }
  }
  return CPane::DoKey(message);
}

// ---- Builder ----

namespace {
CPaneBuilder<CEditSlider> gEditSliderBuilder;
}  // namespace

// The builder object has internal linkage, so other files reach it through this function.
CPaneBuilder<CEditSlider>& EditSliderBuilder() { return gEditSliderBuilder; }

void CPaneBuilder<CEditSlider>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  CSystemPort* port = root ? root->GetPort() : nullptr;
  // Measuring needs a port. Without one, or with both sizes given, the record goes to the base
  // class as it is.
  if (port && (r.width == kLayoutSizeNotGiven || r.height == kLayoutSizeNotGiven)) {
    const int32_t style = ReadSliderStyleAttribute(context, kSlider_Standard);
    const CPoint field = FieldSizeFromNode(*port, context);
    if (r.width == kLayoutSizeNotGiven) {
      const int32_t positions = ReadSliderPositionsAttribute(
          context, DefaultPositions(ReadSliderMinimumAttribute(context, 0),
                                    ReadSliderMaximumAttribute(context, 0)));
      // The wider row decides. With an 11-pixel thumb, a range of 0 to 100 needs 11 + 100 = 111
      // and a 43-pixel field without indent needs 43 + 2 * 5 = 53, so the width is 111. One half
      // allowance is the field's inset in MakeParts, the other leaves the same room at the left.
      r.width = SaturatedLayoutValue(std::max<int64_t>(
          SliderLength(style, positions), int64_t(field.x) + context.GetInteger("edit_indent", 0) +
                                              2 * int64_t(HalfEndAllowance(style))));
    }
    // A 20-pixel slider, a 22-pixel field and the default gap of 2 give 44. MakeParts then finds
    // those 2 pixels free and raises the slider's top to close them.
    if (r.height == kLayoutSizeNotGiven)
      r.height = SaturatedLayoutValue(
          int64_t(CNelvoSlider::GetNelvoSliderThickness(style, kControlSize_Small)) + field.y +
          context.GetInteger("edit_gap", kDefaultEditGap));
  }
  // Comes last, so that the base class gets the sizes filled in above.
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CEditSlider>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CEditSlider(parent, context);
}

}  // namespace Ormund
