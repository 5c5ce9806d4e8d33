/*
 * Text field that hands its editing events to an owning combo box. Focus, text changes, commits,
 * the enter command and character filtering go to the box, which decides what they mean; other key
 * handling stays with CEditString. With no owner, the events are dropped.
 */
#include "ormund/lists/combo/CComboEdit.h"

#include "ormund/lists/combo/CComboBox.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"

namespace Ormund {

namespace {
constexpr uint32_t kEditVkUp = 0x26, kEditVkDown = 0x28;
}  // namespace

// Multi-line and auto-grow are masked out of textOptions, so the field stays one line whatever the
// caller passes.
CComboEdit::CComboEdit(CComboBox* owner, const CRect& frame, const CRect& whiteSpace,
                       uint32_t options, uint32_t binding, CObjID id, uint32_t textOptions,
                       const CFontSpec& font, int32_t alignment, int32_t maxCharacters)
    : CEditString(CPaneParent(owner), frame, whiteSpace, options, binding, id,
                  textOptions & ~(kEdit_MultiLine | kEdit_AutoGrow), font, alignment,
                  maxCharacters),
      fOwner(owner) {
  ReserveVerticalArrows(true);
}

void CComboEdit::OnEditFocusGained() {
  if (fOwner) fOwner->EditingBegan();
}

void CComboEdit::OnEditFocusLost() {
  (void)Commit();  // the box's commit, then the box's end of editing
  // CComboBox's default EditingEnded calls CommitEdit too, so one focus loss can reach CommitEdit
  // twice.
  if (fOwner) fOwner->EditingEnded();
}

void CComboEdit::OnTextChanged() {
  // Changes made while kEditSettingText is set are not reported to the box.
  if (fOwner && !(GetEditFlags() & kEditSettingText)) fOwner->EditTextChanged();
}

bool CComboEdit::Commit() {
  // A commit already under way returns true here, so it cannot re-enter the box.
  if ((GetEditFlags() & kEditCommitting) || !fOwner) return true;
  return fOwner->CommitEdit();
}

bool CComboEdit::SendEnterCommand() { return fOwner && fOwner->SendCommand(); }

bool CComboEdit::AcceptsCharacter(const CKeyboardMessage& message) const {
  return fOwner ? fOwner->AcceptsKey(message) : CEditString::AcceptsCharacter(message);
}

bool CComboEdit::HandleEditKey(const CKeyboardMessage& message, bool& passOn) {
  if (message.GetKind() == FrameworkIDs().fKeyDown) {
    const uint32_t vk = message.GetKeyStroke().GetVirtualKey();
    // Claimed without acting and with passOn untouched, so CEditString never handles these
    // key-downs.
    if (vk == kEditVkUp || vk == kEditVkDown) return true;
  }
  return CEditString::HandleEditKey(message, passOn);
}

}  // namespace Ormund
