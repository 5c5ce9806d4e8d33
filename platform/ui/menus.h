// Menus: bars and popups as handles holding entries addressed by position
// or by command identifier (a command search reaches into submenus), each
// entry with its type, state, identifier, submenu and text. Entry texts
// keep the '&' mnemonic marker and an optional tab column for the key
// command; MenuMnemonic and SplitMenuText read them. Destroying a menu
// destroys its submenus. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/handles.h"

namespace platform {

inline constexpr uint32_t kErrorInvalidMenuHandle = 1401;
inline constexpr uint32_t kErrorMenuItemNotFound = 1456;

// Entry types.
inline constexpr uint32_t kMftString = 0x0000;
inline constexpr uint32_t kMftSeparator = 0x0800;
inline constexpr uint32_t kMftRightJustify = 0x4000;

// Entry states. Greyed and disabled are both the bits 0x3 when set through
// the item info; AppendMenuW keeps the bit it is given.
inline constexpr uint32_t kMfsGrayed = 0x0003;
inline constexpr uint32_t kMfsDisabled = 0x0003;
inline constexpr uint32_t kMfsChecked = 0x0008;
inline constexpr uint32_t kMfsHilite = 0x0080;
inline constexpr uint32_t kMfsDefault = 0x1000;

// The flags of the older calls (AppendMenuW, RemoveMenu, GetMenuState, ...).
inline constexpr uint32_t kMfByCommand = 0x0000;
inline constexpr uint32_t kMfByPosition = 0x0400;
inline constexpr uint32_t kMfString = 0x0000;
inline constexpr uint32_t kMfEnabled = 0x0000;
inline constexpr uint32_t kMfGrayed = 0x0001;
inline constexpr uint32_t kMfDisabled = 0x0002;
inline constexpr uint32_t kMfUnchecked = 0x0000;
inline constexpr uint32_t kMfChecked = 0x0008;
inline constexpr uint32_t kMfPopup = 0x0010;
inline constexpr uint32_t kMfHilite = 0x0080;
inline constexpr uint32_t kMfSeparator = 0x0800;
inline constexpr uint32_t kMfDefault = 0x1000;
inline constexpr uint32_t kMenuStateNotFound = 0xFFFFFFFFu;

// MenuItemInfo::mask bits.
inline constexpr uint32_t kMiimState = 0x0001;
inline constexpr uint32_t kMiimId = 0x0002;
inline constexpr uint32_t kMiimSubmenu = 0x0004;
inline constexpr uint32_t kMiimData = 0x0020;
inline constexpr uint32_t kMiimString = 0x0040;
inline constexpr uint32_t kMiimFType = 0x0100;
// Type and text together (the older form).
inline constexpr uint32_t kMiimType = 0x0010;

struct MenuItemInfo {
  uint32_t mask = 0;
  uint32_t type = kMftString;
  uint32_t state = 0;
  uint32_t id = 0;
  MenuHandle subMenu;
  uintptr_t itemData = 0;
  std::u16string text;
};

[[nodiscard]] MenuHandle CreateMenu();       // a bar
[[nodiscard]] MenuHandle CreatePopupMenu();  // a popup
// Destroys the menu and, depth first, every submenu it holds; a menu that
// is a window's bar leaves the window.
bool DestroyMenu(MenuHandle menu);
[[nodiscard]] bool IsMenu(MenuHandle menu);

// Inserts before the entry at a position (past the end: appends) or before
// the entry with a command identifier. A submenu may stand in one menu only
// (else 87), and never in itself or its own submenus.
bool InsertMenuItemW(MenuHandle menu, uint32_t item, bool byPosition, const MenuItemInfo& info);
// Fills the fields the mask names.
bool GetMenuItemInfoW(MenuHandle menu, uint32_t item, bool byPosition, MenuItemInfo* info);
bool SetMenuItemInfoW(MenuHandle menu, uint32_t item, bool byPosition, const MenuItemInfo& info);
// flags: MF_POPUP (idOrSubMenu is then a submenu's parameter word, see
// MenuToParam), MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED.
bool AppendMenuW(MenuHandle menu, uint32_t flags, uintptr_t idOrSubMenu, std::u16string_view text);
bool InsertMenuW(MenuHandle menu, uint32_t item, uint32_t flags, uintptr_t idOrSubMenu,
                 std::u16string_view text);
// RemoveMenu keeps the entry's submenu alive; DeleteMenu destroys it.
bool RemoveMenu(MenuHandle menu, uint32_t item, uint32_t flags);
bool DeleteMenu(MenuHandle menu, uint32_t item, uint32_t flags);

// -1 for a stale menu.
[[nodiscard]] int32_t GetMenuItemCount(MenuHandle menu);
// The command identifier at a position; 0xFFFFFFFF for a submenu or none.
[[nodiscard]] uint32_t GetMenuItemID(MenuHandle menu, int32_t position);
[[nodiscard]] MenuHandle GetSubMenu(MenuHandle menu, int32_t position);
// State and type bits; for a submenu entry its entry count in bits 8-15.
// kMenuStateNotFound when there is no such entry.
[[nodiscard]] uint32_t GetMenuState(MenuHandle menu, uint32_t item, uint32_t flags);
// The previous state (MF_GRAYED | MF_DISABLED bits, or MF_CHECKED), or
// kMenuStateNotFound.
uint32_t EnableMenuItem(MenuHandle menu, uint32_t item, uint32_t enable);
uint32_t CheckMenuItem(MenuHandle menu, uint32_t item, uint32_t check);
[[nodiscard]] std::u16string GetMenuStringW(MenuHandle menu, uint32_t item, uint32_t flags);

// A menu handle in a parameter word and back (AppendMenuW's MF_POPUP,
// WM_INITMENU, WM_INITMENUPOPUP).
[[nodiscard]] uintptr_t MenuToParam(MenuHandle menu);
[[nodiscard]] MenuHandle MenuFromParam(uintptr_t value);

// The lower-cased character after the first single '&' ("&&" shows one
// '&'), or 0 when there is none. Only the text before the tab counts.
[[nodiscard]] char16_t MenuMnemonic(std::u16string_view text);
struct MenuTextParts {
  std::u16string label;     // '&' markers taken out, "&&" as '&'
  size_t mnemonicIndex;     // index of the underlined character in label, or npos
  std::u16string shortcut;  // the text after the first tab, right-aligned column
};
[[nodiscard]] MenuTextParts SplitMenuText(std::u16string_view text);

}  // namespace platform
