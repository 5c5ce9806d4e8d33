/*
 * Holds a tree of menu items over one native popup menu and runs it as a popup. The title and
 * enabled state live in fTitle and fFlags, and a change is passed on to the bar; the enabled state
 * can go to the owner item instead. An update clears kEnabledSet, asks the target, and applies the
 * default if no answer set the state. TrackPopup swaps a target in, updates the items, shows the
 * menu and lets the chosen item act before the old target returns.
 */
#include "ormund/windows/menus/CMenu.h"

#include "ormund/core/CException.h"
#include "ormund/core/OSThrow.h"
#include "ormund/windows/menus/CMenuBar.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "platform/clock.h"
#include "platform/ui/menus.h"
#include "platform/ui/popup_menu.h"

namespace Ormund {

namespace {

// The low three option bits are kNoUpdates, kNoDefaults and kEnabled and carry over unchanged; the
// other two options are translated. kEnabled with kMenuEnabledByDefault gives 0x4 | 0x8 = 0xC.
uint32_t MenuFlags(uint32_t options) {
  uint32_t flags = options & 0x7;
  if (options & kMenuEnabledByDefault) flags |= CMenu::kEnabledDefault;
  if (options & kMenuLiteralAmpersands) flags |= CMenu::kLiteralAmpersands;
  return flags;
}

CObjID AsObjID(CMenuID id) { return CObjID::FromNumber(id.GetNumber()); }

platform::MenuHandle NewPopupMenu() {
  const platform::MenuHandle menu = platform::CreatePopupMenu();
  if (!menu) OSThrow(kErrorOutOfMemory);
  return menu;
}

CString Localized(const CString& text) {
  // Localize changes its string in place, so it works on a copy and the caller's text stays as it
  // was.
  CString copy = text;
  copy.Localize();
  return copy;
}

}  // namespace

CMenu::CMenu(CMenuID id, uint32_t options)
    : CGroupItem(AsObjID(id)), fNative(NewPopupMenu()), fFlags(MenuFlags(options)) {}

CMenu::CMenu(CMessenger* target, CMenuID id, uint32_t options) : CMenu(id, options) {
  fTarget = target;
}

CMenu::CMenu(const CString& title, CMenuID id, uint32_t options) : CMenu(id, options) {
  fTitle = Localized(title);
}

CMenu::CMenu(CMessenger* target, const CString& title, CMenuID id, uint32_t options)
    : CMenu(title, id, options) {
  fTarget = target;
}

CMenu::CMenu(CMenuBar* bar, const CString& title, CMenuID id, uint32_t options)
    : CMenu(title, id, options) {
  if (!bar) return;
  try {
    bar->AppendMenuToBar(this);
  } catch (...) {
    platform::DestroyMenu(fNative);
    throw;
  }
}

CMenu::~CMenu() {
  // The order matters: the menu leaves its bar first, and the children go while fNative and this
  // class's GetMenu still exist, because each takes its entries out of the native popup. The base
  // destructor could no longer reach the popup.
  CMenu::Detach();
  DeleteAllChildren();
  platform::DestroyMenu(fNative);
}

CMessenger* CMenu::GetTarget() const {
  if (fTarget) return fTarget;
  // A bar without its own target already answers with the current one, so the owner item is asked
  // only when no bar holds the menu or the bar finds no target at all.
  if (fMenuBar)
    if (CMessenger* target = fMenuBar->GetTarget()) return target;
  if (fOwnerItem)
    if (CMessenger* target = fOwnerItem->GetTarget()) return target;
  return GetCurrentTarget();
}

void CMenu::Detach() {
  // The bar clears fMenuBar while removing the menu, so a second Detach skips this step.
  if (fMenuBar) fMenuBar->RemoveMenuFromBar(this);
  CGroupItem::Detach();
}

CMenu* CMenu::FindMenu(CObjID id) {
  if (id == GetID()) return this;
  return CGroupItem::FindMenu(id);
}

void CMenu::SetEnabled(bool on, CMenu*, uint32_t) {
  if (on != IsEnabled()) {
    // The flag must change before the bar is told, since the bar reads IsEnabled back. Without a
    // bar, an owner item follows the menu only if it has no identifier.
    SetFlag(kEnabled, on);
    if (fMenuBar)
      fMenuBar->MenuEnableChanged(this);
    else if (fOwnerItem && fOwnerItem->GetID().IsNone())
      fOwnerItem->SetEnabled(on, nullptr, 0);
  }
  // Marked even when the state did not change: UpdateItem reads this bit to learn that a handler
  // has answered.
  fFlags |= kEnabledSet;
}

void CMenu::SetText(const CString& text, CMenu*, uint32_t) {
  const CString localized = Localized(text);
  if (localized.NotEquals(fTitle)) {
    fTitle = localized;
    if (fMenuBar) fMenuBar->MenuChanged(this);
  }
}

uint32_t CMenu::UpdateDefault(CMenu* menu, uint32_t position) {
  if (AppliesDefaults()) SetEnabled(IsEnabledByDefault(menu, position));
  return CGroupItem::UpdateDefault(menu, position);
}

void CMenu::UpdateForTarget(bool keysOnly, bool skip) {
  CMessenger* target = GetTarget();
  if (!skip && target) target->Notify(this, keysOnly);
  // A missing target does not stop the update: no message is sent, and the defaults alone decide.
  UpdateItem(target, this, 0, keysOnly, skip);
}

uint32_t CMenu::UpdateItem(CMessenger* target, CMenu* menu, uint32_t position, bool keysOnly,
                           bool skip) {
  if (TakesUpdates()) {
    // Cleared before asking, so the bit then shows whether a handler called SetEnabled. With
    // kEnabledDefault on, a handler's SetEnabled(false) leaves the menu disabled; with no such
    // call the default enables it.
    fFlags &= ~kEnabledSet;
    CMenuMessage message(GetID(), this, menu, position, keysOnly);
    if (target) target->HandleMenu(&message);
    if (AppliesDefaults() && !(fFlags & kEnabledSet))
      SetEnabled(IsEnabledByDefault(menu, position));
  }
  // This also runs when the menu itself takes no updates, so its items still get theirs. With
  // skip, only the position moves past them.
  return CGroupItem::UpdateItem(target, menu, position, keysOnly, skip);
}

CMessenger* CMenu::SetTarget(CMessenger* target) {
  CMessenger* previous = fTarget;
  fTarget = target;
  return previous;
}

void CMenu::SetNativeEnabled(uint32_t position, bool on) {
  platform::MenuItemInfo info;
  info.mask = platform::kMiimState;
  // The state is read first so that only the disabled bit changes and a check mark survives.
  if (!platform::GetMenuItemInfoW(fNative, position, true, &info)) return;
  info.mask = platform::kMiimState;
  info.state = on ? (info.state & ~platform::kMfsDisabled) : (info.state | platform::kMfsDisabled);
  (void)platform::SetMenuItemInfoW(fNative, position, true, info);
}

void CMenu::SetNativeChecked(uint32_t position, bool on) {
  platform::MenuItemInfo info;
  info.mask = platform::kMiimState;
  if (!platform::GetMenuItemInfoW(fNative, position, true, &info)) return;
  info.mask = platform::kMiimState;
  info.state = on ? (info.state | platform::kMfsChecked) : (info.state & ~platform::kMfsChecked);
  (void)platform::SetMenuItemInfoW(fNative, position, true, info);
}

void CMenu::SetNativeText(uint32_t position, const CString& text) {
  platform::MenuItemInfo info;
  info.mask = platform::kMiimType;
  info.type = platform::kMftString;
  info.text = text.ToWideString();
  (void)platform::SetMenuItemInfoW(fNative, position, true, info);
}

void CMenu::TrackPopup(CMessenger* messenger, const CMouseButtonEvent& event, double horizontal,
                       double vertical) {
  if (!messenger) messenger = GetCurrentTarget();
  if (!messenger) return;
  const platform::WindowHandle owner = messenger->GetOwnerHandle();
  if (!owner) return;

  // The messenger is the target while the popup shows, also when a
  // handler throws.
  struct TargetSwap {
    CMenu* menu;
    CMessenger* previous;
    ~TargetSwap() { menu->SetTarget(previous); }
  } swap{this, SetTarget(messenger)};

  // The call returns the chosen identifier instead of posting a command, so the item is run below,
  // while the swap still holds the messenger as target.
  uint32_t flags = platform::kTpmReturnCmd | platform::kTpmNoNotify;
  if (event.IsContextButton()) flags |= platform::kTpmRightButton;
  // The range is cut into thirds: 0.5 centers, 0.7 aligns right, and exactly 1/3 still aligns
  // left, which adds no flag.
  if (horizontal > 2.0 / 3)
    flags |= platform::kTpmRightAlign;
  else if (horizontal > 1.0 / 3)
    flags |= platform::kTpmCenterAlign;
  if (vertical > 2.0 / 3)
    flags |= platform::kTpmBottomAlign;
  else if (vertical > 1.0 / 3)
    flags |= platform::kTpmVCenterAlign;

  // This needs the swapped target and must come before the menu shows, so that the items appear in
  // the state the messenger gives them.
  UpdateForTarget(false, false);
  const CPoint at = event.GetPoint();
  const uint32_t chosen =
      platform::TrackPopupMenu(fNative, flags, at.x, at.y - 1, 0, owner, nullptr);
  if (chosen != 0 && chosen != 0xFFFFFFFFu) {
    if (CMenuItem* item = FindByID(CObjID::FromNumber(chosen))) {
      const CMenuChoice choice(item, event.GetModifiers(), event.GetTime(), false, false);
      item->Choose(choice);
    }
  }
  fClosingTime = platform::TickCount64();
  fPoppedUp = true;
}

// Ticks are milliseconds and the time is in seconds: a closing tick of 12500 is 12.5, so a time of
// 12.5 gives true and 12.6 gives false.
bool CMenu::ClosedSince(double time) const { return fPoppedUp && fClosingTime / 1000.0 >= time; }

}  // namespace Ormund
