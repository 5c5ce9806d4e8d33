/*
 * Keeps the state of text, command and separator entries and mirrors it into the native menu. A
 * setter stores the change first and touches the native entry only when it can be located, so the
 * stored state is what a later insertion shows. In an update the item sends a message about itself
 * to the target, and whatever the handler did not set falls back to the defaults; marks that the
 * setters leave in fFlags tell the two apart. Inserts and updates return the position after the
 * one entry, ready for the next item.
 */
#include "ormund/windows/menus/CTextItem.h"

#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "platform/ui/menus.h"

namespace Ormund {

namespace {

// The low six option bits have the same values as the item flags and are copied as they are. The
// ampersand option must be translated, because its value 0x40 means kEnabledSet among the flags:
// options 0x54 give 0x14 | 0x400 = 0x414.
uint32_t TextItemFlags(uint32_t options) {
  uint32_t flags = options & 0x3F;
  if (options & kMenuLiteralAmpersands) flags |= CTextItem::kLiteralAmpersands;
  return flags;
}

CString LocalizedItem(const CString& text) {
  CString copy = text;
  copy.Localize();
  return copy;
}

CObjID AsObjID(CCommandID id) { return CObjID::FromNumber(id.GetNumber()); }

}  // namespace

CTextItem::CTextItem(CObjID id, uint32_t options) : CSoloItem(id), fFlags(TextItemFlags(options)) {}

CTextItem::CTextItem(const CString& text, CObjID id, uint32_t options)
    : CSoloItem(id),
      fFlags(TextItemFlags(options)),
      fBaseText(LocalizedItem(text)),
      fShownText(fBaseText) {}

// The parent is called while the object is still a CTextItem, even when a CCommandItem is being
// built, so virtual calls made during the append reach the CTextItem versions.
CTextItem::CTextItem(CGroupItem* parent, const CString& text, CObjID id, uint32_t options)
    : CTextItem(text, id, options) {
  if (parent) parent->AppendChild(this);
}

CTextItem::CTextItem(const CString& text, const CKeyCommand& key, CObjID id, uint32_t options)
    : CTextItem(text, id, options) {
  fKey = key;
}

// The key is stored by the delegated constructor before the append, so a label built during the
// append already shows it.
CTextItem::CTextItem(CGroupItem* parent, const CString& text, const CKeyCommand& key, CObjID id,
                     uint32_t options)
    : CTextItem(text, key, id, options) {
  if (parent) parent->AppendChild(this);
}

CString CTextItem::Label() const {
  CString label = fShownText;
  CString keyText;
  if (fKey.Format(keyText)) {
    label += CString("\t");
    label += keyText;
  }
  // Escaping comes last, so it covers the key text too: "Cut & Paste" with the key text "Ctrl+X"
  // ends up as "Cut && Paste", tab, "Ctrl+X".
  if (fFlags & kLiteralAmpersands) label.EscapeAmpersands();
  return label;
}

uint32_t CTextItem::InsertNative(CMenu* menu, uint32_t position) {
  platform::MenuItemInfo info;
  info.mask = platform::kMiimState | platform::kMiimId | platform::kMiimType;
  info.type = platform::kMftString;
  info.state =
      (IsEnabled() ? 0 : platform::kMfsDisabled) | (IsChecked() ? platform::kMfsChecked : 0);
  info.id = GetID().GetNumber();
  info.text = Label().ToWideString();
  (void)platform::InsertMenuItemW(menu->GetNativeMenu(), position, true, info);
  return position + 1;
}

void CTextItem::SetEnabled(bool on, CMenu* menu, uint32_t position) {
  if (on != IsEnabled()) {
    SetFlag(kEnabled, on);
    if (Locate(menu, position)) menu->SetNativeEnabled(position, on);
  }
  // Marked even when nothing changed: a handler that enables an already enabled item has still
  // decided, and UpdateItem must not put the default over it.
  fFlags |= kEnabledSet;
}

void CTextItem::SetChecked(bool on, CMenu* menu, uint32_t position) {
  if (on != IsChecked()) {
    SetFlag(kChecked, on);
    if (Locate(menu, position)) menu->SetNativeChecked(position, on);
  }
  fFlags |= kCheckedSet;
}

void CTextItem::SetText(const CString& text, CMenu* menu, uint32_t position) {
  // The comparison is between localized texts, since fShownText is kept localized; an equal text
  // leaves the native entry alone.
  const CString localized = LocalizedItem(text);
  if (localized.NotEquals(fShownText)) {
    fShownText = localized;
    if (Locate(menu, position)) menu->SetNativeText(position, Label());
  }
  fFlags |= kTextSet;
}

void CTextItem::SetShortcut(const CKeyCommand& key, CMenu* menu, uint32_t position) {
  if (!(key == fKey)) {
    fKey = key;
    // Key and text share one native label, so a new key means rebuilding the whole label.
    if (Locate(menu, position)) menu->SetNativeText(position, Label());
  }
  fFlags |= kKeySet;
}

// The shown text stays as it is until an update next applies the defaults.
void CTextItem::SetBaseText(const CString& text) { fBaseText = LocalizedItem(text); }

uint32_t CTextItem::UpdateDefault(CMenu* menu, uint32_t position) {
  if (AppliesDefaults()) {
    SetEnabled(IsEnabledByDefault(menu, position), menu, position);
    SetChecked(IsCheckedByDefault(menu, position), menu, position);
    SetText(fBaseText, menu, position);
  }
  return position + 1;
}

uint32_t CTextItem::UpdateItem(CMessenger* target, CMenu* menu, uint32_t position, bool keysOnly,
                               bool skip) {
  if (skip) return position + 1;
  if (TakesUpdates() && (!keysOnly || fKey.IsSet())) {
    // Marks left by earlier calls, including those from UpdateDefault, must go before the message
    // is sent, or old settings would pass for the handler's answer.
    fFlags &= ~(kEnabledSet | kCheckedSet | kTextSet);
    CMenuMessage message(GetID(), this, menu, position, keysOnly);
    if (target) target->HandleMenu(&message);
    // Without a target no mark is set, so all three defaults apply. An item that is not enabled by
    // default is therefore disabled unless a handler enables it in this very update.
    if (AppliesDefaults()) {
      if (!(fFlags & kEnabledSet)) SetEnabled(IsEnabledByDefault(menu, position), menu, position);
      if (!(fFlags & kCheckedSet)) SetChecked(IsCheckedByDefault(menu, position), menu, position);
      if (!(fFlags & kTextSet)) SetText(fBaseText, menu, position);
    }
  }
  return position + 1;
}

bool CTextItem::HandleKeyCommand(CKeyboardMessage* message) {
  // The test uses the stored enabled state and does not update the item first. Passing false
  // refuses auto-repeated presses, so holding the key down does not choose the item again and
  // again.
  if (!message || !IsEnabled() || !fKey.IsSet() || !fKey.Matches(*message, false)) return false;
  const CMenuChoice choice(this, message->GetModifiers(), message->GetTime(), true,
                           message->IsAutoRepeat());
  Choose(choice);
  // The key counts as handled even if Choose returned false.
  return true;
}

CCommandItem::CCommandItem(const CString& text, CCommandID id, uint32_t options)
    : CTextItem(text, AsObjID(id), options) {}

CCommandItem::CCommandItem(CGroupItem* parent, const CString& text, CCommandID id, uint32_t options)
    : CTextItem(parent, text, AsObjID(id), options) {}

CCommandItem::CCommandItem(const CString& text, const CKeyCommand& key, CCommandID id,
                           uint32_t options)
    : CTextItem(text, key, AsObjID(id), options) {}

CCommandItem::CCommandItem(CGroupItem* parent, const CString& text, const CKeyCommand& key,
                           CCommandID id, uint32_t options)
    : CTextItem(parent, text, key, AsObjID(id), options) {}

// The command carries the item's identifier as its kind, the same one UpdateItem sends in its menu
// message, so one handler can recognize the item in both. The message lives on the stack only for
// this call.
bool CCommandItem::Choose(const CMenuChoice&) {
  CMessenger* target = GetTarget();
  if (!target) return false;
  CMenuCommand command(this);
  return target->HandleCommand(&command);
}

CSeparatorItem::CSeparatorItem(CMenu* parent) {
  if (parent) parent->AppendChild(this);
}

uint32_t CSeparatorItem::InsertNative(CMenu* menu, uint32_t position) {
  platform::MenuItemInfo info;
  // Only the type is filled in: a separator has no identifier, state or text to give.
  info.mask = platform::kMiimType;
  info.type = platform::kMftSeparator;
  (void)platform::InsertMenuItemW(menu->GetNativeMenu(), position, true, info);
  return position + 1;
}

}  // namespace Ormund
