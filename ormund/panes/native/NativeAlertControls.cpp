/*
 * Builds an alert's buttons, check box, prompt field and texts from the native control classes,
 * and changes them later through the base pointers the alert holds. The making methods return new
 * panes under the given parent. The setters and the getter cast back to the concrete class first,
 * so a pointer to some other kind of pane is ignored. The factory holds no state, and one shared
 * instance serves all alerts once InstallNativeAlertControls has registered it.
 */
#include "ormund/panes/native/NativeAlertControls.h"

#include "ormund/panes/native/CEditString.h"
#include "ormund/panes/native/CSystemButton.h"
#include "ormund/panes/text/CStaticText.h"
#include "ormund/windows/alerts/AlertControls.h"

namespace Ormund {

namespace {

class NativeAlertControls : public CAlertControlFactory {
 public:
  CWindowButton* MakePushButton(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                                const CString& label, const CFontSpec& font, bool isDefault,
                                bool isCancel) override {
    return new CPushButton(parent, frame, 0, binding, id, font, label, isDefault, isCancel);
  }
  CPane* MakeCheckBox(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                      const CString& label, bool ticked, const CFontSpec& font) override {
    return new CCheckButton(parent, frame, 0, binding, id, font, label,
                            ticked ? EButtonValue::kOn : EButtonValue::kOff, false);
  }
  CPane* MakeEditField(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                       const CFontSpec& font) override {
    // A framed single-line field; its frame already holds the insets.
    return new CEditString(CPaneParent(parent), frame, CRect(1, 1, 1, 1), 0, binding, id,
                           kEdit_NoOptions, font, 0, 0);
  }
  CPane* MakeStaticText(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                        const CString& text, const CFontSpec& font) override {
    return new CStaticText(parent, frame, 0, binding, id, text, font, 0, 0, true, false);
  }
  void SetButtonLabel(CWindowButton* button, const CString& label) override {
    // A null button fails the cast just as one of another class does, so neither needs its own
    // test.
    if (auto* b = dynamic_cast<CPushButton*>(button)) b->SetText(label);
  }
  void SetChecked(CPane* checkBox, bool on) override {
    if (auto* c = dynamic_cast<CCheckButton*>(checkBox))
      c->SetValue(on ? EButtonValue::kOn : EButtonValue::kOff);
  }
  CString GetFieldText(CPane* field) override {
    auto* f = dynamic_cast<CEditString*>(field);
    // An empty result can mean an empty field or a pane that is no CEditString; the caller cannot
    // tell which.
    return f ? f->GetText() : CString();
  }
  void SetFieldText(CPane* field, const CString& text) override {
    if (auto* f = dynamic_cast<CEditString*>(field)) f->SetText(text, true);
  }
};

}  // namespace

void InstallNativeAlertControls() {
  // The static object outlives the call, so the registered pointer stays valid; a second call
  // registers the same object again.
  static NativeAlertControls controls;
  (void)SetAlertControlFactory(&controls);
}

}  // namespace Ormund
