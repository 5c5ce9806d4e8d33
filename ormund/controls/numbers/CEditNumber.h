// The framework's field for one number: an edit field that keeps a value
// with a range, two step sizes and a display format. It shows the value as
// text, reads it back from what is typed, steps it with the Up and Down
// arrows and by scrubbing (a drag on a linked label), refuses characters
// that cannot belong to a number, clamps out-of-range input with an alert,
// and reports each change to its supervisor as a CValMsg<CNumber> whose
// value change code (EValueChange) says how the value changed: typed,
// editing ended, stepped, a scrub's track codes, or done.
#pragma once

#include <cstdint>

#include "ormund/controls/numbers/NumberFormat.h"
#include "ormund/core/CNumber.h"
#include "ormund/panes/native/CEditString.h"
#include "ormund/windows/messages/ValueChange.h"

namespace Ormund {

class CEditNumber;

// Hooks that replace the field's own formatting and parsing. Each answers
// true when it filled its result; false leaves the work to the field. The
// data is the caller's, pointer-sized.
using CNumberFormatter = bool (*)(const CEditNumber& field, CString& text, CNumber value,
                                  uintptr_t data);
using CNumberParser = bool (*)(const CEditNumber& field, const CString& text, CNumber& value,
                               uintptr_t data);

class CEditNumber : public CEditString {
 public:
  // From a layout node: the edit field's attributes (never multi-line),
  // "number_value", "number_minimum", "number_maximum", the increments,
  // "number_format" with its booleans and "decimal_digits".
  CEditNumber(CView* parent, const CQelBuildContext& context);
  CEditNumber(CPaneParent parent, const CRect& frame, const CRect& whiteSpace, uint32_t options,
              uint32_t binding, CObjID id, uint32_t textOptions, const CFontSpec& font,
              int32_t alignment, int32_t maxCharacters, uint32_t numberFormat,
              int32_t decimalDigits, CNumber value, CNumber minimum, CNumber maximum,
              CNumber minorIncrement, CNumber majorIncrement);
  ~CEditNumber() override;

  // ---- Text ----
  [[nodiscard]] virtual CString FormatNumber(CNumber value) const;
  [[nodiscard]] virtual CNumber ParseNumber(const CString& text) const;
  // The stored value while blank; else the text's value (through the
  // parser hook when it takes it).
  [[nodiscard]] virtual CNumber GetTextValue() const;
  // Stores the text's value, clamped, and answers it; the text stays.
  virtual CNumber ReadValueFromText();

  // ---- Value and range ----
  [[nodiscard]] virtual CNumber GetMinimum() const { return fMinimum; }
  [[nodiscard]] virtual CNumber GetMaximum() const { return fMaximum; }
  // Clamps, stores and shows the value (blank shows nothing); no report.
  virtual void SetValue(CNumber value);
  virtual void SetMinimum(CNumber minimum);
  virtual void SetMaximum(CNumber maximum);
  [[nodiscard]] virtual bool IsBlank() const { return fBlank; }
  virtual void SetBlank(bool blank);
  virtual void SetRange(CNumber minimum, CNumber maximum);
  virtual void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum);

  // ---- Format: a change redisplays the current text in the new form ----
  virtual void SetDecimal(bool on);
  virtual void SetFixedDecimal(bool on);
  virtual void SetPadInteger(bool on);
  virtual void SetShowPlus(bool on);
  virtual void SetDecimalDigits(int32_t digits);

  // ---- Steps ----
  virtual void SetMinorIncrement(CNumber step) { fMinorIncrement = step; }
  virtual void SetMajorIncrement(CNumber step) { fMajorIncrement = step; }
  [[nodiscard]] virtual CNumber StepValue(CNumber value, CNumber delta) const;
  // Steps the value and reports kValueStepped when it changed.
  virtual void Increment(CNumber delta);
  virtual void Decrement(CNumber delta) { Increment(-delta); }
  // One phase of a scrub (EScrubPhase): kScrubStep steps by steps
  // increments (major with Shift).
  virtual void Scrub(const CMouseEvent& event, int32_t steps, int32_t phase, bool requestTarget);
  // A scrub relayed by the control that owns this field: unless keepTarget,
  // the field first takes the keyboard target, and a refusal ends the scrub.
  void ScrubFromOwner(const CMouseEvent& event, int32_t steps, int32_t phase, bool keepTarget);

  // ---- Hooks ----
  virtual void GetFormatter(CNumberFormatter& formatter, uintptr_t& data) const;
  virtual void SetFormatter(CNumberFormatter formatter, uintptr_t data);
  virtual void ClearFormatter() { SetFormatter(nullptr, 0); }
  virtual void GetParser(CNumberParser& parser, uintptr_t& data) const;
  virtual void SetParser(CNumberParser parser, uintptr_t data);
  virtual void ClearParser() { SetParser(nullptr, 0); }

  // The out-of-range alert naming the bounds; true when it was shown.
  virtual bool ShowRangeAlert();

  CNumber GetValue() const { return fValue; }
  uint32_t GetNumberFormat() const { return fNumberFormat; }
  int32_t GetDecimalDigits() const { return fDecimalDigits; }
  CNumber GetMinorIncrement() const { return fMinorIncrement; }
  CNumber GetMajorIncrement() const { return fMajorIncrement; }

  // ---- CView, CPane, CEditString and CMessenger ----
  // A click on a blank field shows the value and reports kValueDone.
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  [[nodiscard]] bool HasActiveEditField() const override;
  void ForwardToEditField(const CMouseEvent& event, int32_t steps, int32_t phase) override;
  void OnTextChanged() override;
  bool Commit() override;
  [[nodiscard]] bool AcceptsCharacter(const CKeyboardMessage& message) const override;
  bool HandleEditKey(const CKeyboardMessage& message, bool& passOn) override;
  bool CanResignTarget(bool force) override;
  void OnActivatedByKey() override;
  void OnBecameTarget() override;

 private:
  void Redisplay();
  void SetFormatFlag(uint32_t flag, bool on);
  // Reports kValueDone with the value three times when the field has an id.
  void ReportUnblanked();
  void Report(uint32_t code, CNumber now, CNumber previous, CNumber start,
              const CMouseEvent* event = nullptr);

  CNumber fValue;
  CNumber fMinimum;
  CNumber fMaximum;
  bool fBlank = false;
  CNumber fMinorIncrement{1};
  CNumber fMajorIncrement{10};
  CNumber fScrubStartValue;
  uint32_t fNumberFormat = kNumber_Default;
  int32_t fDecimalDigits = 2;
  CNumberFormatter fFormatter = nullptr;
  uintptr_t fFormatterData = 0;
  CNumberParser fParser = nullptr;
  uintptr_t fParserData = 0;
};

// Registered as "CEditNumber": sized as the edit field is (its builder's
// adjustment, without taking over its name).
template <>
class CPaneBuilder<CEditNumber> : public CPaneBuilder<CSystemControl> {
 public:
  CPaneBuilder() : CPaneBuilder<CSystemControl>("CEditNumber") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CEditNumber>& EditNumberBuilder();

}  // namespace Ormund
