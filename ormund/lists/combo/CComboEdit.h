// A framework edit field for a combo box, made by an owner that wants one
// as its child (with the id "Ormund/ComboBox/Edit"). It is a single-line
// field whose editing, changes, commits, command and accepted characters
// are the box's; Up and Down are the box's keys, never the field's.
#pragma once

#include <cstdint>

#include "ormund/panes/native/CEditString.h"

namespace Ormund {

class CComboBox;

class CComboEdit : public CEditString {
 public:
  // The box is also the view the field is made in; multi-line and
  // auto-grow are taken out of the text options.
  CComboEdit(CComboBox* owner, const CRect& frame, const CRect& whiteSpace, uint32_t options,
             uint32_t binding, CObjID id, uint32_t textOptions, const CFontSpec& font,
             int32_t alignment, int32_t maxCharacters);

  [[nodiscard]] CComboBox* GetOwner() const { return fOwner; }

  // ---- CEditString ----
  void OnEditFocusGained() override;
  void OnEditFocusLost() override;
  void OnTextChanged() override;
  bool Commit() override;
  bool SendEnterCommand() override;
  [[nodiscard]] bool AcceptsCharacter(const CKeyboardMessage& message) const override;
  bool HandleEditKey(const CKeyboardMessage& message, bool& passOn) override;

 private:
  CComboBox* fOwner;
};

}  // namespace Ormund
