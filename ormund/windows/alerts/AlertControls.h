// The controls the alert window builds come from a factory: the panes
// layer installs one making its native push buttons, check box, edit field
// and static texts at start-up. The least forms here (framework-drawn
// panes with their sizes, values and messages) serve the window layer
// alone, its own tests included.
#pragma once

#include <cstdint>

#include "ormund/core/CString.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CWindowParts.h"

namespace Ormund {

class CWindow;

namespace alert_controls {
// A push button's width for a label width, and its height for a font.
int32_t PushButtonWidth(int32_t labelWidth);
int32_t PushButtonHeight(const CFontSpec& font);
// The check mark's size at a display scale (at least 1.0).
int32_t CheckMarkWidth(double scale);
int32_t CheckMarkHeight(double scale);
// An edit field's height for a number of lines, with its frame.
int32_t EditFieldHeight(const CFontSpec& font, int32_t lines);
// The display scale of the desktop (at least 1.0).
double DisplayScale();
}  // namespace alert_controls

// A push button: pressing it sends a command of its own identifier.
class CAlertPushButton : public CPane, public CWindowButton {
 public:
  CAlertPushButton(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                   const CString& label, const CFontSpec& font, bool isDefault, bool isCancel);
  ~CAlertPushButton() override;

  const CString& GetLabel() const { return fLabel; }
  void SetLabel(const CString& label) { fLabel = label; }

  CView* GetButtonView() override { return this; }
  bool IsDesignatedDefault() const override { return fDefault; }
  bool IsCancelButton() const override { return fCancel; }
  void SetDesignatedDefault(bool on) override { fDefault = on; }
  void SetCancelButton(bool on) override { fCancel = on; }
  void ShowDefaultMark(bool on) override { fDefaultMark = on; }
  bool IsDefaultMarkShown() const { return fDefaultMark; }
  bool PressButton() override;
  bool IsPushButton() const override { return true; }
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;

 private:
  CWindow* fWindow = nullptr;
  CString fLabel;
  CFontSpec fFont;
  bool fDefault;
  bool fCancel;
  bool fDefaultMark = false;
};

// A check box: toggling sends a button value message with the previous and
// the new value.
class CAlertCheckBox : public CPane {
 public:
  CAlertCheckBox(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                 const CString& label, bool ticked, const CFontSpec& font);

  const CString& GetLabel() const { return fLabel; }
  EButtonValue GetValue() const { return fValue; }
  // Sets the value without a message.
  void SetValue(EButtonValue value) { fValue = value; }
  // Flips the value and tells the supervisors.
  void Toggle();
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;

 private:
  CString fLabel;
  EButtonValue fValue;
  CFontSpec fFont;
};

// A one-field text editor: a changed text sends a value message with the
// field's identifier.
class CAlertEditField : public CPane {
 public:
  CAlertEditField(CView* parent, const CRect& frame, uint32_t binding, uint32_t options2, CObjID id,
                  const CFontSpec& font);

  // The flag is the native control's and ignored here.
  void SetText(const CString& text, bool localize, bool flag = false);
  const CString& GetText() const { return fText; }
  // Text typed by the user: stored, then reported when it changed.
  void EditText(const CString& text);

 private:
  CString fText;
  uint32_t fOptions2;
  CFontSpec fFont;
};

// The alert's text: its preferred size is its measured text.
class CAlertText : public CPane {
 public:
  CAlertText(CView* parent, const CRect& frame, uint32_t binding, CObjID id, const CString& text,
             const CFontSpec& font);

  const CString& GetText() const { return fText; }
  void SetText(const CString& text) { fText = text; }
  // The text measured in the font, wrapped to the pane's width.
  CPoint GetPreferredSize() const override;

 private:
  CString fText;
  CFontSpec fFont;
};

// Makes the alert's controls and answers for them. Push buttons are the
// window's buttons; the other controls are panes the factory made. Each
// control is bound to the alert's edges by the binding given, so it keeps
// its place when the alert grows to its text.
class CAlertControlFactory {
 public:
  virtual ~CAlertControlFactory();
  virtual CWindowButton* MakePushButton(CView* parent, const CRect& frame, uint32_t binding,
                                        CObjID id, const CString& label, const CFontSpec& font,
                                        bool isDefault, bool isCancel) = 0;
  // Sends a button value message with its identifier when clicked.
  virtual CPane* MakeCheckBox(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                              const CString& label, bool ticked, const CFontSpec& font) = 0;
  // Sends a value message with its identifier when its text changes.
  virtual CPane* MakeEditField(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                               const CFontSpec& font) = 0;
  // Its preferred size is its text measured in its font.
  virtual CPane* MakeStaticText(CView* parent, const CRect& frame, uint32_t binding, CObjID id,
                                const CString& text, const CFontSpec& font) = 0;
  virtual void SetButtonLabel(CWindowButton* button, const CString& label) = 0;
  virtual void SetChecked(CPane* checkBox, bool on) = 0;
  [[nodiscard]] virtual CString GetFieldText(CPane* field) = 0;
  // The text is localised first; no change message.
  virtual void SetFieldText(CPane* field, const CString& text) = 0;
};

// The installed factory, else the least forms'.
CAlertControlFactory& AlertControlFactory();
// Installs a factory (none: the least forms again); the previous one.
CAlertControlFactory* SetAlertControlFactory(CAlertControlFactory* factory);

}  // namespace Ormund
