// Popup menus and menu mode. TrackPopupMenu shows a menu as a popup window
// we draw and runs its own loop until an item is chosen or the menu is
// dismissed (Escape, a click outside, Alt, the owner gone, the capture
// taken). Keys: Up and Down move over the items (separators skipped),
// Enter chooses, a mnemonic letter chooses its item; the mouse highlights
// and a release chooses. Greyed items highlight but are never chosen. An
// item with a submenu opens it as a cascade (Right, Enter, its letter, or
// the pointer resting on it); Left and Escape close the cascade again.
// Menu mode from a window's bar (a click on a title, Alt with a title's
// mnemonic, or F10 and Alt alone, which only highlight the first title)
// sends WM_INITMENU, WM_INITMENUPOPUP and WM_MENUSELECT, and WM_COMMAND for
// the item chosen; Left and Right walk the bar's titles. Mnemonics are
// underlined in popups, and on the bar while menu mode runs or the window
// shows keyboard cues. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/menus.h"
#include "platform/ui/windows.h"

namespace platform {

inline constexpr uint32_t kWmInitMenu = 0x0116;
inline constexpr uint32_t kWmInitMenuPopup = 0x0117;
inline constexpr uint32_t kWmMenuSelect = 0x011F;
inline constexpr uint32_t kWmEnterMenuLoop = 0x0211;
inline constexpr uint32_t kWmExitMenuLoop = 0x0212;

// TrackPopupMenu flags.
inline constexpr uint32_t kTpmLeftButton = 0x0000;
inline constexpr uint32_t kTpmRightButton = 0x0002;
inline constexpr uint32_t kTpmLeftAlign = 0x0000;
inline constexpr uint32_t kTpmCenterAlign = 0x0004;
inline constexpr uint32_t kTpmRightAlign = 0x0008;
inline constexpr uint32_t kTpmTopAlign = 0x0000;
inline constexpr uint32_t kTpmVCenterAlign = 0x0010;
inline constexpr uint32_t kTpmBottomAlign = 0x0020;
inline constexpr uint32_t kTpmNoNotify = 0x0080;
inline constexpr uint32_t kTpmReturnCmd = 0x0100;

inline constexpr int32_t kMenuItemHeight = 20;
inline constexpr int32_t kMenuSeparatorHeight = 8;

// With TPM_RETURNCMD the chosen identifier (0: none); otherwise non-zero
// when shown, and the choice is posted to the owner as WM_COMMAND. An
// installed dialog responder may choose instead of the user (an answer
// that is no enabled command of the menu chooses nothing). Without
// TPM_NONOTIFY the owner gets WM_INITMENUPOPUP first. The popup's corner
// given by the alignment lies at (x, y), moved to stay on the monitor.
uint32_t TrackPopupMenu(MenuHandle menu, uint32_t flags, int32_t x, int32_t y, int32_t reserved,
                        WindowHandle owner, const Rect* notUsed);

// The popup a running TrackPopupMenu shows, or null (for tests and
// presenters).
[[nodiscard]] WindowHandle ActivePopupMenuWindow();
// An item's rectangle in the running popup, screen coordinates; empty when
// no popup runs or there is no such item.
[[nodiscard]] Rect ActivePopupMenuItemRect(int32_t position);
// The item's label as shown ('&' markers out, no key column).
[[nodiscard]] std::u16string ActivePopupMenuItemLabel(int32_t position);

namespace ui_detail {
// How menu mode on a bar starts: a click drops the title's menu, a
// mnemonic drops it with its first item selected, the keyboard (F10, Alt
// alone) only highlights the title.
enum class MenuModeStart { kClick, kMnemonic, kKeyboard };
// Menu mode on the bar title at a position (window's bar).
void RunMenuBar(WindowHandle window, int32_t position, MenuModeStart start);
// The bar title menu mode highlights on the window, or -1.
[[nodiscard]] int32_t MenuModeTitle(WindowHandle window);
// The bar title under a screen point, or -1.
[[nodiscard]] int32_t MenuBarTitleAt(WindowHandle window, Point screen);
// The bar title whose mnemonic is the character, or -1.
[[nodiscard]] int32_t MenuBarTitleForMnemonic(WindowHandle window, char16_t ch);
}  // namespace ui_detail

}  // namespace platform
