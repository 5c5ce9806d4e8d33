// The least of the push button, check box, edit field and static text the
// alert window builds: framework-drawn panes with their sizes, values and
// messages. Native controls go inside them later.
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
class CPushButton : public CPane, public CWindowButton {
 public:
  CPushButton(CView* parent, const CRect& frame, uint32_t options, CObjID id, const CString& label,
              const CFontSpec& font, bool isDefault, bool isCancel);
  ~CPushButton() override;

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
class CCheckButton : public CPane {
 public:
  CCheckButton(CView* parent, const CRect& frame, uint32_t options, CObjID id, const CString& label,
               bool ticked, const CFontSpec& font);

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
  CAlertEditField(CView* parent, const CRect& frame, uint32_t options, uint32_t options2, CObjID id,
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
  CAlertText(CView* parent, const CRect& frame, uint32_t options, CObjID id, const CString& text,
             const CFontSpec& font);

  const CString& GetText() const { return fText; }
  void SetText(const CString& text) { fText = text; }
  // The text measured in the font, wrapped to the pane's width.
  CPoint GetPreferredSize() const;

 private:
  CString fText;
  CFontSpec fFont;
};

}  // namespace Ormund
