/*
 * Edits one number as text, keeps it within a range and reports its changes upward. fValue holds
 * the clamped number; SetValue turns it into text, and ReadValueFromText goes the other way
 * without touching the text. Typing arrives in OnTextChanged, up and down arrows in HandleEditKey
 * and mouse steps in Scrub, and their changes go out through Report. Commit and CanResignTarget
 * bring text outside the range back in and may show the alert. A blank field keeps fValue but
 * shows no text.
 */
#include "ormund/controls/numbers/CEditNumber.h"

#include "ormund/core/CAlertHost.h"
#include "ormund/core/CLocaleMarks.h"
#include "ormund/core/CStringTable.h"
#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

namespace {

// The alert's stop icon.
constexpr int32_t kStopIcon = 4;

const CFontSpec& NumberFont(const CFontSpec* font) {
  static const CFontSpec kNone;
  return font ? *font : kNone;
}

}  // namespace

CEditNumber::CEditNumber(CView* parent, const CQelBuildContext& context)
    : CEditString(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
                  ReadWhiteSpaceAttribute(context, CRect(1, 1, 1, 1)),
                  ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                  ReadViewIdAttribute(context),
                  ReadTextOptionsAttribute(context, 0, 0, kEdit_MultiLine),
                  NumberFont(ReadTextFontAttribute(context)), ReadTextAlignXAttribute(context, 0),
                  ReadMaxCharactersAttribute(context, 0)),
      fValue(ReadNumberValueAttribute(context, CNumber(0))),
      fMinimum(ReadNumberMinimumAttribute(context, CNumber(-2147483648.0))),
      fMaximum(ReadNumberMaximumAttribute(context, CNumber(2147483647.0))),
      fMinorIncrement(ReadMinorIncrementAttribute(context, CNumber(1))),
      fMajorIncrement(ReadMajorIncrementAttribute(context)),
      fNumberFormat(ReadNumberFormatAttribute(context, kNumber_Default)),
      fDecimalDigits(ReadDecimalDigitsAttribute(context, 2)) {
  SetCharacterFilter(true);
  // fValue holds the raw attribute up to here. SetValue clamps it and writes the first text, so
  // the range and format members must already be set.
  SetValue(fValue);
}

// The multi-line bit is cleared whatever the caller passes, since the field holds a single number.
CEditNumber::CEditNumber(CPaneParent parent, const CRect& frame, const CRect& whiteSpace,
                         uint32_t options, uint32_t binding, CObjID id, uint32_t textOptions,
                         const CFontSpec& font, int32_t alignment, int32_t maxCharacters,
                         uint32_t numberFormat, int32_t decimalDigits, CNumber value,
                         CNumber minimum, CNumber maximum, CNumber minorIncrement,
                         CNumber majorIncrement)
    : CEditString(parent, frame, whiteSpace, options, binding, id, textOptions & ~kEdit_MultiLine,
                  font, alignment, maxCharacters),
      fValue(value),
      fMinimum(minimum),
      fMaximum(maximum),
      fMinorIncrement(minorIncrement),
      fMajorIncrement(majorIncrement),
      fNumberFormat(numberFormat),
      fDecimalDigits(decimalDigits) {
  SetCharacterFilter(true);
  SetValue(fValue);
}

CEditNumber::~CEditNumber() { TearDown(); }

// ---- Text ----

CString CEditNumber::FormatNumber(CNumber value) const {
  return FormatNumberText(value.fValue, fNumberFormat, fDecimalDigits);
}

CNumber CEditNumber::ParseNumber(const CString& text) const {
  return CNumber(ParseNumberText(text));
}

CNumber CEditNumber::GetTextValue() const {
  // A blank field's text is empty and says nothing about the number. The result of this method is
  // not clamped on the typed path, which lets callers see that the input was outside the range.
  if (fBlank) return fValue;
  const CString text = GetText();
  CNumber value;
  if (fParser && fParser(*this, text, value, fParserData)) return value;
  return ParseNumber(text);
}

CNumber CEditNumber::ReadValueFromText() {
  // With a range of 0 to 100 and 250 typed, fValue becomes 100 while the text still reads 250, so
  // Commit can later tell that it was outside.
  fValue = ClampToRange(GetTextValue(), fMinimum, fMaximum);
  return fValue;
}

// ---- Value and range ----

void CEditNumber::SetValue(CNumber value) {
  // There is no early return for an equal value: rewriting the text is what puts typed input back
  // into the format. Nothing is reported here; callers that need a report send it themselves.
  fValue = ClampToRange(value, fMinimum, fMaximum);
  CString text;
  // A formatter that returns false has its text replaced by the built-in format.
  if (!fBlank && !(fFormatter && fFormatter(*this, text, fValue, fFormatterData)))
    text = FormatNumber(fValue);
  CEditString::SetText(text, false);
}

void CEditNumber::SetMinimum(CNumber minimum) {
  if (minimum.fValue == fMinimum.fValue) return;
  fMinimum = minimum;
  SetValue(fValue);
}

void CEditNumber::SetMaximum(CNumber maximum) {
  if (maximum.fValue == fMaximum.fValue) return;
  fMaximum = maximum;
  SetValue(fValue);
}

void CEditNumber::SetRange(CNumber minimum, CNumber maximum) {
  if (minimum.fValue == fMinimum.fValue && maximum.fValue == fMaximum.fValue) return;
  // Both limits change before the single clamp, so the value is not held against a mix of old and
  // new limits.
  fMinimum = minimum;
  fMaximum = maximum;
  SetValue(fValue);
}

void CEditNumber::SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) {
  // The range must go first. When 0 to 100 becomes 400 to 600 with a value of 500, clamping to the
  // old range would turn 500 into 100.
  fMinimum = minimum;
  fMaximum = maximum;
  SetValue(value);
}

void CEditNumber::SetBlank(bool blank) {
  if (blank == fBlank) return;
  // Set before the target moves: from here GetTextValue answers with fValue, so a CanResignTarget
  // call during the hand-over does not judge leftover text.
  fBlank = blank;
  if (blank) {
    // A blank field holds no value to edit: the window keeps the target.
    if (IsCurrentTarget())
      if (CWindow* window = GetWindow()) (void)window->BecomeTarget(false);
    SetTargetOptions(true, true, false);
  } else {
    SetTargetOptions(true, true, true);
  }
  SetValue(fValue);
}

// ---- Format ----

void CEditNumber::Redisplay() { SetValue(ReadValueFromText()); }

void CEditNumber::SetFormatFlag(uint32_t flag, bool on) {
  if (bool(fNumberFormat & flag) == on) return;
  fNumberFormat = on ? fNumberFormat | flag : fNumberFormat & ~flag;
  // The value is read back from the text and written in the new format, so digits typed but not
  // yet committed are kept.
  Redisplay();
}

void CEditNumber::SetDecimal(bool on) { SetFormatFlag(kNumber_Decimal, on); }
void CEditNumber::SetFixedDecimal(bool on) { SetFormatFlag(kNumber_FixedDecimal, on); }
void CEditNumber::SetPadInteger(bool on) { SetFormatFlag(kNumber_PadInteger, on); }
void CEditNumber::SetShowPlus(bool on) { SetFormatFlag(kNumber_ShowPlus, on); }

void CEditNumber::SetDecimalDigits(int32_t digits) {
  if (digits == fDecimalDigits) return;
  fDecimalDigits = digits;
  Redisplay();
}

// ---- Steps ----

CNumber CEditNumber::StepValue(CNumber value, CNumber delta) const {
  return StepNumber(value, delta, fMinimum, fMaximum, fNumberFormat & kNumber_WrapAround);
}

void CEditNumber::Increment(CNumber delta) {
  const CNumber old = fValue;
  const CNumber now = StepValue(old, delta);
  if (now.fValue == old.fValue) return;
  SetValue(now);
  if (IsVisible()) Refresh(true);
  Report(kValueStepped, fValue, old, old);
}

void CEditNumber::ScrubFromOwner(const CMouseEvent& event, int32_t steps, int32_t phase,
                                 bool keepTarget) {
  // Unless keepTarget is set, an enabled and active field must win the target first, and a refusal
  // drops the call. Once it is won, the same test in Scrub passes.
  if (!keepTarget && IsEnabledAndActive() && !IsCurrentTarget() &&
      !BecomeTargetAndActivate(SuppressesSurrenders()))
    return;
  Scrub(event, steps, phase, !keepTarget);
}

void CEditNumber::Scrub(const CMouseEvent& event, int32_t steps, int32_t phase,
                        bool requestTarget) {
  // Any phase other than a step or an end starts a new track. The value kept here goes into the
  // later step and end reports as the start.
  if (phase != kScrubStep && phase != kScrubEnd) fScrubStartValue = fValue;
  if (requestTarget && IsEnabledAndActive() && !IsCurrentTarget() &&
      !BecomeTargetAndActivate(SuppressesSurrenders()))
    return;
  if (phase == kScrubBegin) {
    Report(kValueTrackBegan, fValue, fValue, fValue, &event);
    return;
  }
  if (phase == kScrubEnd) {
    Report(kValueTrackEnded, fValue, fScrubStartValue, fScrubStartValue, &event);
    // kValueDone follows only when the whole track changed the number: going from 10 to 13 and
    // back to 10 ends with kValueTrackEnded alone.
    if (fValue.fValue != fScrubStartValue.fValue)
      Report(kValueDone, fValue, fScrubStartValue, fScrubStartValue, &event);
    return;
  }
  const CNumber step = event.GetModifiers().IsShiftDown() ? fMajorIncrement : fMinorIncrement;
  const CNumber old = fValue;
  // With a minor increment of 1, a maximum of 100 and 3 steps, 10 becomes 13 and the report
  // carries 13, 10 and the start 10; another 3 steps give 16, 13 and 10.
  const CNumber now = StepValue(old, CNumber(step.fValue * steps));
  if (now.fValue != old.fValue) {
    SetValue(now);
    if (IsVisible()) {
      SelectAll();
      Refresh(true);
    }
  }
  // Every step reports, changed or not.
  Report(kValueTracked, fValue, old, fScrubStartValue, &event);
}

// ---- Hooks ----

void CEditNumber::GetFormatter(CNumberFormatter& formatter, uintptr_t& data) const {
  formatter = fFormatter;
  data = fFormatterData;
}

void CEditNumber::SetFormatter(CNumberFormatter formatter, uintptr_t data) {
  // The text is not rewritten here; a new formatter takes effect from the next SetValue.
  fFormatter = formatter;
  fFormatterData = data;
}

void CEditNumber::GetParser(CNumberParser& parser, uintptr_t& data) const {
  parser = fParser;
  data = fParserData;
}

void CEditNumber::SetParser(CNumberParser parser, uintptr_t data) {
  fParser = parser;
  fParserData = data;
}

// ---- Range alert ----

bool CEditNumber::ShowRangeAlert() {
  // Returns true when the alert was shown, which callers take as a reason to refuse. False means
  // it was held back, and they go on with the clamped value.
  const CProcess* process = CProcess::Current();
  if ((GetEditFlags() & kEditNoRangeAlert) || !process || !process->IsActive() || !IsVisible() ||
      !IsViewEnabled() || !IsActive())
    return false;
  CString message(
      "$$$/Ormund/Alert/OutOfRange/Message=A value between ^0 and ^1 is^rrequired. Closest value "
      "inserted.");
  message.Localize();
  ReplaceParameter(message, 0, FormatNumber(fMinimum));
  ReplaceParameter(message, 1, FormatNumber(fMaximum));
  CString title("$$$/Ormund/Alert/OutOfRange/Title=Out of Range");
  title.Localize();
  CWindow* owner = GetWindow();
  // Climbs from a floating or popup window to the window that owns it, and stops at the first
  // ordinary one or where there is no further owner.
  while (owner && (owner->IsFloating() || owner->IsPopup()) && owner->GetOwnerWindow())
    owner = owner->GetOwnerWindow();
  // Focus moves while the alert is up must neither report nor commit.
  const uint32_t quiet = kEditSettingText | kEditCommitting;
  // Remembers which of the two flags were already set. Afterwards both are cleared and just these
  // are set again, so an alert raised inside a commit does not end the outer state; the throwing
  // path does the same.
  const uint32_t saved = GetEditFlags() & quiet;
  SetEditFlag(quiet, true);
  try {
    CMessageAlert alert(owner, kAlertButtonsOk, kStopIcon, message, CString(), title,
                        FrameworkIDs().fAlertOk, false, false, false, false);
    (void)alert.PositionAndShow();  // a single OK: nothing to decide
  } catch (...) {
    SetEditFlag(quiet, false);
    SetEditFlag(saved, true);
    throw;
  }
  SetEditFlag(quiet, false);
  SetEditFlag(saved, true);
  return true;
}

// ---- Reports ----

void CEditNumber::Report(uint32_t code, CNumber now, CNumber previous, CNumber start,
                         const CMouseEvent* event) {
  const CModifierKeys keys = event ? event->GetModifiers() : ReadModifierKeys(false);
  const double time = event ? event->GetTime() : CurrentEventTime();
  CValMsg<CNumber> message(this, keys, time, GetID(), code, now, previous, start);
  (void)PassValueUp(&message);  // a report; nobody has to take it
}

void CEditNumber::ReportUnblanked() {
  if (!GetID().IsNone()) Report(kValueDone, fValue, fValue, fValue);
}

// ---- Overrides ----

bool CEditNumber::PrimaryMouseDown(const CMouseButtonEvent& event) {
  if (!fBlank || !IsViewEnabled() || !IsActive()) return CEditString::PrimaryMouseDown(event);
  // The first click on a blank field is used up by bringing the number back; it does not reach
  // CEditString's own mouse handling.
  SetBlank(false);
  Refresh(true);
  ReportUnblanked();
  return true;
}

bool CEditNumber::HasActiveEditField() const {
  return IsVisible() && IsActive() && IsViewEnabled();
}

void CEditNumber::ForwardToEditField(const CMouseEvent& event, int32_t steps, int32_t phase) {
  Scrub(event, steps, phase, true);
}

void CEditNumber::OnTextChanged() {
  // ShowRangeAlert sets kEditSettingText too, so a text change under the alert is not taken as
  // typing.
  if ((GetEditFlags() & kEditSettingText) || GetID().IsNone()) return;
  const CNumber old = fValue;
  const CNumber now = ReadValueFromText();
  // Clamped values are compared: with a maximum of 100, typing 250 and then 2500 reports 100 once.
  // The text stays as typed, so with a minimum of 10 a 5 can still grow into 50.
  if (now.fValue != old.fValue) Report(kValueTyped, now, old, old);
}

bool CEditNumber::Commit() {
  const bool nested = GetEditFlags() & kEditCommitting;
  // The typed value and the range test are taken before SetValue, which overwrites the text they
  // depend on.
  const CNumber typed = GetTextValue();
  const bool outside = typed < fMinimum || typed > fMaximum;
  SetValue(typed);  // the text now shows the clamped value in the format
  // A commit reached while the alert is up ends here, so it neither raises a second alert nor
  // reports.
  if (nested) return true;
  bool accepted = true;
  if (outside && ShowRangeAlert()) accepted = false;
  if (!GetID().IsNone()) Report(kValueEditEnded, fValue, fValue, fValue);
  return accepted;
}

bool CEditNumber::AcceptsCharacter(const CKeyboardMessage& message) const {
  if (!CEditString::AcceptsCharacter(message)) return false;
  const CKeyStroke& key = message.GetKeyStroke();
  const uint32_t c = key.GetCharacter();
  if (key.IsControlCharacter() || key.IsDigit() || key.IsArrowKey()) return true;
  if ((fNumberFormat & kNumber_Decimal) && (c == '.' || c == DecimalSeparator())) return true;
  if (c == '+') return (fNumberFormat & kNumber_ShowPlus) && fMaximum >= CNumber(0);
  // A range of 0 to 100 refuses the minus sign, since it holds no negative number. These tests
  // look at the character alone, not at its place in the text.
  if (c == '-') return fMinimum < CNumber(0);
  return false;
}

bool CEditNumber::HandleEditKey(const CKeyboardMessage& message, bool& passOn) {
  passOn = false;
  if (message.GetKind() == FrameworkIDs().fKeyDown) {
    const CKeyStroke& key = message.GetKeyStroke();
    const bool shift = message.GetModifiers().IsShiftDown();
    // Up and down step the value on key down and are consumed, even at a limit where nothing
    // changes. Other keys go on to CEditString.
    if (key.IsUpArrow() || key.IsDownArrow()) {
      const CNumber step = shift ? fMajorIncrement : fMinorIncrement;
      key.IsUpArrow() ? Increment(step) : Decrement(step);
      return true;
    }
  }
  return CEditString::HandleEditKey(message, passOn);
}

bool CEditNumber::CanResignTarget(bool force) {
  const CNumber typed = GetTextValue();
  if (!(typed < fMinimum) && !(typed > fMaximum)) return true;
  // The text is clamped before the alert, so a second attempt to leave finds it in range and
  // succeeds. With force set, the target is given up without an alert.
  SetValue(typed);
  return force || !ShowRangeAlert();
}

void CEditNumber::OnActivatedByKey() {
  // Typed text is clamped and put into the format before everything is selected, so the selection
  // covers the final text.
  SetValue(ReadValueFromText());
  SelectAll();
}

void CEditNumber::OnBecameTarget() {
  CEditString::OnBecameTarget();
  // Gaining the target brings a blank field's number back, as a click does, and reports it with an
  // unchanged value.
  if (!fBlank) return;
  SetBlank(false);
  Refresh(true);
  ReportUnblanked();
}

// ---- Builder ----

namespace {
CPaneBuilder<CEditNumber> gEditNumberBuilder;
}  // namespace

CPaneBuilder<CEditNumber>& EditNumberBuilder() { return gEditNumberBuilder; }

void CPaneBuilder<CEditNumber>::AdjustProperties(CView* root, CQelBuildContext& context) {
  GetEditStringBuilder().AdjustProperties(root, context);
}

CView* CPaneBuilder<CEditNumber>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CEditNumber(parent, context);
}

}  // namespace Ormund
