/*
 * Keeps a list of menus and the entries of a native menu bar in parallel, so that a menu's index
 * in fMenus is also its native position. Menus report changes of title and enabled state, which
 * are written to their entry and redrawn in the attached window. Updates run from the bar down
 * through its menus, and a command number is searched for in them to find the item to run. The bar
 * deletes the menus it still lists when it is destroyed; a removed menu passes to the caller.
 */
#include "ormund/windows/menus/CMenuBar.h"

#include <algorithm>

#include "ormund/core/CException.h"
#include "ormund/core/OSThrow.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/menus.h"

namespace Ormund {

namespace {

platform::MenuHandle NewBar() {
  const platform::MenuHandle menu = platform::CreateMenu();
  if (!menu) OSThrow(kErrorOutOfMemory);
  return menu;
}

}  // namespace

CMenuBar::CMenuBar() : fNative(NewBar()) {}

CMenuBar::CMenuBar(CMessenger* target) : fTarget(target), fNative(NewBar()) {}

CMenuBar::~CMenuBar() {
  // The popups must leave the bar before it is destroyed, because destroying a native menu also
  // destroys the submenus attached to it, and each CMenu destroys its own popup.
  DetachAndDeleteAll();
  platform::DestroyMenu(fNative);
}

CMessenger* CMenuBar::GetTarget() const { return fTarget ? fTarget : GetCurrentTarget(); }

CMessenger* CMenuBar::SetTarget(CMessenger* target) {
  CMessenger* previous = fTarget;
  fTarget = target;
  return previous;
}

uint32_t CMenuBar::IndexOfMenu(const CMenu* menu) const {
  auto it = std::find(fMenus.begin(), fMenus.end(), menu);
  // A menu that is not listed yields CountMenus(), so callers compare the result with the count
  // before using it.
  return static_cast<uint32_t>(it - fMenus.begin());
}

void CMenuBar::RedrawMenuBar() {
  if (fWindow) (void)platform::DrawMenuBar(fWindow);
}

void CMenuBar::MenuChanged(CMenu* menu) {
  const uint32_t index = IndexOfMenu(menu);
  if (index < CountMenus()) {
    platform::MenuItemInfo info;
    // Only the label is written; the entry keeps its submenu, identifier and enabled state.
    info.mask = platform::kMiimType;
    info.type = platform::kMftString;
    info.text = menu->GetText().ToWideString();
    (void)platform::SetMenuItemInfoW(fNative, index, true, info);
  }
  RedrawMenuBar();
}

void CMenuBar::MenuEnableChanged(CMenu* menu) {
  const uint32_t index = IndexOfMenu(menu);
  if (index < CountMenus()) {
    platform::MenuItemInfo info;
    info.mask = platform::kMiimState;
    // Reading the state first keeps its other bits when the grayed bit changes.
    if (platform::GetMenuItemInfoW(fNative, index, true, &info)) {
      info.mask = platform::kMiimState;
      info.state = menu->IsEnabled() ? (info.state & ~platform::kMfsGrayed)
                                     : (info.state | platform::kMfsGrayed);
      (void)platform::SetMenuItemInfoW(fNative, index, true, info);
    }
  }
  RedrawMenuBar();
}

void CMenuBar::InsertMenuAt(uint32_t index, CMenu* menu, bool addToList) {
  if (!menu) return;
  // A listed insert caps the index, so 9 in a bar of three menus becomes 3 and appends. With
  // addToList false the index is used as given and fMenus stays unchanged, so the caller must keep
  // the list and the native positions in step.
  if (addToList) {
    index = std::min(index, CountMenus());
    fMenus.insert(fMenus.begin() + index, menu);
  }
  menu->SetMenuBar(this);
  platform::MenuItemInfo info;
  info.mask =
      platform::kMiimState | platform::kMiimId | platform::kMiimSubmenu | platform::kMiimType;
  info.type = platform::kMftString;
  info.state = menu->IsEnabled() ? 0 : platform::kMfsGrayed;
  info.id = menu->GetID().GetNumber();
  info.subMenu = menu->GetNativeMenu();
  info.text = menu->GetText().ToWideString();
  (void)platform::InsertMenuItemW(fNative, index, true, info);
  RedrawMenuBar();
}

CMenu* CMenuBar::RemoveMenuFromBar(CMenu* menu) {
  const uint32_t index = IndexOfMenu(menu);
  return index < CountMenus() ? RemoveMenuAt(index) : nullptr;
}

CMenu* CMenuBar::RemoveMenuAt(uint32_t index) {
  if (index >= CountMenus()) return nullptr;
  CMenu* menu = fMenus[index];
  fMenus.erase(fMenus.begin() + index);
  // With the back pointer cleared, deleting the menu later does not call back into this bar.
  menu->SetMenuBar(nullptr);
  // Removing keeps the popup alive: the menu owns it.
  (void)platform::RemoveMenu(fNative, index, platform::kMfByPosition);
  RedrawMenuBar();
  return menu;
}

CMenu* CMenuBar::RemoveMenuByID(CMenuID id) {
  // Only the bar's own menus are compared here; submenus are not searched, unlike in FindMenuByID.
  for (uint32_t i = 0; i < CountMenus(); ++i)
    if (fMenus[i]->GetID().GetNumber() == id.GetNumber()) return RemoveMenuAt(i);
  return nullptr;
}

void CMenuBar::RemoveAllMenus() {
  while (!fMenus.empty()) RemoveMenuAt(CountMenus() - 1);
}

void CMenuBar::DeleteAllMenus() {
  while (!fMenus.empty()) delete RemoveMenuAt(CountMenus() - 1);
}

void CMenuBar::AttachToWindow(platform::WindowHandle window) {
  fWindow = window;
  if (window) {
    (void)platform::SetMenu(window, fNative);
    RedrawMenuBar();
  }
}

void CMenuBar::DetachFromWindow() {
  // The bar is taken off only if the window still exists and still shows this one, so another bar
  // set in the meantime stays. The handle is forgotten in either case.
  if (!fWindow) return;
  // The window gives the bar back without destroying it.
  if (platform::IsWindow(fWindow) && platform::GetMenu(fWindow) == fNative)
    (void)platform::SetMenu(fWindow, {});
  fWindow = {};
}

void CMenuBar::DetachAndRemoveAll() {
  DetachFromWindow();
  RemoveAllMenus();
}

void CMenuBar::DetachAndDeleteAll() {
  // Detaching first clears fWindow, so the removals that follow do not redraw the window one by
  // one.
  DetachFromWindow();
  DeleteAllMenus();
}

CMenuItem* CMenuBar::FindItemByID(CObjID id) {
  if (id.IsNone()) return nullptr;
  for (CMenu* menu : fMenus)
    if (CMenuItem* item = menu->FindByID(id)) return item;
  return nullptr;
}

CMenu* CMenuBar::FindMenuByID(CObjID id) {
  // CMenu::FindMenu compares identifiers directly, so without this test a menu that has none would
  // count as a match.
  if (id.IsNone()) return nullptr;
  for (CMenu* menu : fMenus)
    if (CMenu* found = menu->FindMenu(id)) return found;
  return nullptr;
}

void CMenuBar::UpdateAll() {
  for (CMenu* menu : std::vector<CMenu*>(fMenus)) menu->Update();
}

void CMenuBar::UpdateForTarget(bool keysOnly, bool skip) {
  // The target hears once, with a null menu, about the bar as a whole; each menu then notifies its
  // own target, which may be a different one.
  if (!skip)
    if (CMessenger* target = GetTarget()) target->Notify(nullptr, keysOnly);
  // Handlers run during this loop and may add or remove menus, so it goes over a copy of the list.
  // The copy holds plain pointers, so the menus must live until the loop ends.
  for (CMenu* menu : std::vector<CMenu*>(fMenus)) menu->UpdateForTarget(keysOnly, skip);
}

bool CMenuBar::HandleKeyCommand(CKeyboardMessage* message) {
  for (CMenu* menu : std::vector<CMenu*>(fMenus))
    if (menu->HandleKeyCommand(message)) return true;
  return false;
}

bool CMenuBar::HandleMenuCommand(uint16_t idNumber) {
  // The search covers submenus as far as the items' own FindByID reaches, and only numbers up to
  // 65535 can arrive here.
  CMenuItem* item = FindItemByID(CObjID::FromNumber(idNumber));
  if (!item) return false;
  const CMenuChoice choice(item, ReadModifierKeys(true), GetTickSeconds(), false, false);
  item->Choose(choice);
  return true;
}

}  // namespace Ormund
