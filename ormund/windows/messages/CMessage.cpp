/*
 * Implements the common message data, the menu command and the item calls of menu messages.
 * Constructors without a time stamp take the current event time. Menu messages pass each question
 * or change on to their item, with the menu and position they were built with.
 */
#include "ormund/windows/messages/CMessage.h"

#include "ormund/windows/events/InputQueries.h"

#include "platform/clock.h"

namespace Ormund {

double CurrentEventTime() { return GetTickSeconds(); }

CMessage::CMessage() : fTime(CurrentEventTime()) {}
CMessage::CMessage(CObjID kind) : fTime(CurrentEventTime()), fKind(kind) {}
CMessage::CMessage(CMessenger* sender, CObjID kind)
    : fSender(sender), fTime(CurrentEventTime()), fKind(kind) {}
CMessage::CMessage(CModifierKeys modifiers, double time, CObjID kind)
    : fModifiers(modifiers), fTime(time), fKind(kind) {}
CMessage::CMessage(CMessenger* sender, CModifierKeys modifiers, double time, CObjID kind)
    : fSender(sender), fModifiers(modifiers), fTime(time), fKind(kind) {}

// Clones come through here as well, so whoever queues one must mark it posted afterwards.
CMessage::CMessage(const CMessage& other)
    : fSender(other.fSender),
      fModifiers(other.fModifiers),
      fTime(other.fTime),
      fKind(other.fKind),
      fFlags(other.fFlags & ~kMessagePosted) {}

// The target loses its own posted mark too, since all flags are replaced.
CMessage& CMessage::operator=(const CMessage& other) {
  fSender = other.fSender;
  fModifiers = other.fModifiers;
  fTime = other.fTime;
  fKind = other.fKind;
  fFlags = other.fFlags & ~kMessagePosted;
  return *this;
}

CMessage::~CMessage() = default;

CMenuItemBase::~CMenuItemBase() = default;

// A null item gives a command without a kind. The item is not owned, and copies point to the same
// one.
CMenuCommand::CMenuCommand(CMenuItemBase* item)
    : CCommandMessage(item ? item->GetItemID() : CObjID()), fItem(item) {}

// The header declares these four instantiations extern, so the two lists must match or users may
// fail to link.
template class CValMsg<CNumber>;
template class CValMsg<CObjID>;
template class CValMsg<uint32_t>;
template class CValMsg<EButtonValue>;

void CMenuMessage::SetItemEnabled(bool enabled) {
  if (fItem) fItem->SetItemEnabled(enabled, fMenu, fPosition);
}
void CMenuMessage::SetItemChecked(bool checked) {
  if (fItem) fItem->SetItemChecked(checked, fMenu, fPosition);
}
void CMenuMessage::SetItemText(const CString& text) {
  if (fItem) fItem->SetItemText(text, fMenu, fPosition);
}
void CMenuMessage::SetItemKeyCommand(const CKeyCommand& command) {
  if (fItem) fItem->SetItemKeyCommand(command, fMenu, fPosition);
}
CString CMenuMessage::GetItemText() const { return fItem ? fItem->GetItemText() : CString(); }
CKeyCommand CMenuMessage::GetItemKeyCommand() const {
  return fItem ? fItem->GetItemKeyCommand() : CKeyCommand();
}

}  // namespace Ormund
