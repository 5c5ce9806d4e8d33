/*
 * Measures and builds the plain controls an alert window is made of. The sizing functions turn
 * font metrics and display scale into pixel sizes for the alert's layout. Each control appends
 * itself to its parent view, and user actions on it become command or value messages passed up the
 * supervisor chain. The alert reaches the controls only through a factory: the installed one if
 * there is one, else a built-in one making the forms here. Setting a value through the factory
 * sends no message.
 */
#include "ormund/windows/alerts/AlertControls.h"

#include <algorithm>

#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window_paint.h"

namespace Ormund {

namespace alert_controls {

namespace {
// The external leading is included, so heights that multiply this by a line count keep the font's
// own line spacing.
int32_t LineHeight(const CFontSpec& font) {
  CDesktopPort port;
  CFontMetrics metrics(port, font);
  return metrics.fAscent + metrics.fDescent + metrics.fExternalLeading;
}
}  // namespace

int32_t PushButtonWidth(int32_t labelWidth) { return labelWidth + 26; }
int32_t PushButtonHeight(const CFontSpec& font) { return LineHeight(font) + 8; }
// The fraction is cut off: scale 1.0 gives 21, 1.25 gives 6 + 21 = 27, 1.5 gives 12 + 21 = 33.
int32_t CheckMarkWidth(double scale) { return static_cast<int32_t>(scale * 25 - 25) + 21; }
int32_t CheckMarkHeight(double scale) { return scale == 1.0 ? 15 : 17; }
// The extra 6 is added once, not per line: two lines of 16 make 38.
int32_t EditFieldHeight(const CFontSpec& font, int32_t lines) {
  return lines * LineHeight(font) + 6;
}

// 96 dots per inch count as 1.0, so 144 gives 1.5. A lower density such as 72 would give 0.75 and
// is raised to 1.0, as is a failed GetDC.
double DisplayScale() {
  const platform::DcHandle dc = platform::GetDC({});
  if (!dc) return 1.0;
  const int32_t dpi = platform::GetDeviceCaps(dc, platform::DeviceCap::kLogPixelsY);
  (void)platform::ReleaseDC({}, dc);
  return std::max(1.0, dpi / 96.0);
}

}  // namespace alert_controls

namespace {
// The window a pane's supervisor chain ends in.
CWindow* WindowOf(CView* view) {
  // The walk starts at the view itself, so a window passed as the parent is found at once. A chain
  // without a window gives null.
  for (CMessenger* m = view; m; m = m->GetSupervisor())
    if (auto* window = dynamic_cast<CWindow*>(m)) return window;
  return nullptr;
}
}  // namespace

CAlertPushButton::CAlertPushButton(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                                   const CString& label, const CFontSpec& font, bool isDefault,
                                   bool isCancel)
    : CPane(nullptr, frame, 0, binding, 0, 0, id),
      fLabel(label),
      fFont(font),
      fDefault(isDefault),
      fCancel(isCancel) {
  if (parent) {
    parent->AppendChild(this);
    // Looked up once, here; the destructor unregisters from this same window, which must therefore
    // outlive the button.
    fWindow = WindowOf(parent);
  }
  if (fWindow) fWindow->AddButton(this);
}

CAlertPushButton::~CAlertPushButton() {
  // Without this the window would keep a pointer to a destroyed button.
  if (fWindow) fWindow->RemoveButton(this);
}

bool CAlertPushButton::PressButton() {
  // The message lives on the stack, so a receiver must not keep its address. The result is true
  // whether or not a supervisor handled the command.
  CCommandMessage command(this, GetID());
  PassCommandUp(&command);
  return true;
}

bool CAlertPushButton::PrimaryMouseDown(const CMouseButtonEvent&) { return PressButton(); }

CAlertCheckBox::CAlertCheckBox(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                               const CString& label, bool ticked, const CFontSpec& font)
    : CPane(nullptr, frame, 0, binding, 0, 0, id),
      fLabel(label),
      fValue(ticked ? EButtonValue::kOn : EButtonValue::kOff),
      fFont(font) {
  if (parent) parent->AppendChild(this);
}

void CAlertCheckBox::Toggle() {
  const EButtonValue previous = fValue;
  // Stored before the message goes out, so a receiver asking the box already sees the new value.
  // Any value other than kOn turns to kOn.
  fValue = previous == EButtonValue::kOn ? EButtonValue::kOff : EButtonValue::kOn;
  CValMsg<EButtonValue> message(this, GetID(), static_cast<uint32_t>(fValue), fValue, previous,
                                previous);
  PassValueUp(&message);
}

bool CAlertCheckBox::PrimaryMouseDown(const CMouseButtonEvent&) {
  Toggle();
  return true;
}

CAlertEditField::CAlertEditField(CView* parent, const CRect& frame, uint32_t binding,
                                 uint32_t options2, CObjID id, const CFontSpec& font)
    : CPane(nullptr, frame, 0, binding, 0, 0, id), fOptions2(options2), fFont(font) {
  if (parent) parent->AppendChild(this);
}

void CAlertEditField::SetText(const CString& text, bool localize, bool) {
  fText = text;
  if (localize) fText.Localize();
}

void CAlertEditField::EditText(const CString& text) {
  // Retyping the same text stays silent. A real change is stored first because the alert answers
  // the message by reading the field back.
  if (text == fText) return;
  fText = text;
  CValueMessage message(this, GetID(), 0);
  PassValueUp(&message);
}

CAlertText::CAlertText(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                       const CString& text, const CFontSpec& font)
    : CPane(nullptr, frame, 0, binding, 0, 0, id), fText(text), fFont(font) {
  if (parent) parent->AppendChild(this);
}

CPoint CAlertText::GetPreferredSize() const {
  CDesktopPort port;
  // The height depends on the current frame width, so measure only after the frame is set. An
  // empty or inverted frame still measures with width 1.
  const int32_t width = std::max<int32_t>(1, GetFrame().Width());
  return port.MeasureTextBox(fText, fFont, width, kTextWordBreak);
}

CAlertControlFactory::~CAlertControlFactory() = default;

namespace {

// Creates the least forms with new and hands out raw pointers; the alert deletes them in
// BeforeUnrealize. The setters and the getter cast to the class made here, so a control from
// another factory is left alone, and its text reads as empty.
class LeastFactory : public CAlertControlFactory {
 public:
  CWindowButton* MakePushButton(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                                const CString& label, const CFontSpec& font, bool isDefault,
                                bool isCancel) override {
    return new CAlertPushButton(parent, frame, binding, id, label, font, isDefault, isCancel);
  }
  CPane* MakeCheckBox(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                      const CString& label, bool ticked, const CFontSpec& font) override {
    return new CAlertCheckBox(parent, frame, binding, id, label, ticked, font);
  }
  CPane* MakeEditField(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                       const CFontSpec& font) override {
    return new CAlertEditField(parent, frame, binding, 16, id, font);
  }
  CPane* MakeStaticText(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                        const CString& text, const CFontSpec& font) override {
    return new CAlertText(parent, frame, binding, id, text, font);
  }
  void SetButtonLabel(CWindowButton* button, const CString& label) override {
    if (auto* b = dynamic_cast<CAlertPushButton*>(button)) b->SetLabel(label);
  }
  void SetChecked(CPane* checkBox, bool on) override {
    if (auto* c = dynamic_cast<CAlertCheckBox*>(checkBox))
      c->SetValue(on ? EButtonValue::kOn : EButtonValue::kOff);
  }
  CString GetFieldText(CPane* field) override {
    auto* f = dynamic_cast<CAlertEditField*>(field);
    return f ? f->GetText() : CString();
  }
  void SetFieldText(CPane* field, const CString& text) override {
    if (auto* f = dynamic_cast<CAlertEditField*>(field)) f->SetText(text, true);
  }
};

// Not owned: replacing the factory does not delete it, so it has to stay alive while installed.
CAlertControlFactory* gInstalled = nullptr;

}  // namespace

CAlertControlFactory& AlertControlFactory() {
  static LeastFactory least;
  return gInstalled ? *gInstalled : least;
}

// Keep the result to restore it later. Swapping while an alert is open sends that alert's later
// calls to a factory that did not make its controls.
CAlertControlFactory* SetAlertControlFactory(CAlertControlFactory* factory) {
  CAlertControlFactory* previous = gInstalled;
  gInstalled = factory;
  return previous;
}

}  // namespace Ormund
