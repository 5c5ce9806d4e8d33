// A window's menu bar: SetMenu gives a top-level window a bar drawn in its
// non-client area, a 20-pixel strip under the caption; the window owns the
// bar from then on and destroys it with itself. The layout of the bar's
// titles is shared by drawing and hit testing. UI thread only.
#pragma once

#include <vector>

#include "platform/ui/menus.h"
#include "platform/ui/windows.h"

namespace platform {

inline constexpr int32_t kMenuBarHeight = 20;
inline constexpr int32_t kHtMenu = 5;
inline constexpr uint32_t kErrorChildWindowMenu = 1436;

// Child windows have no bar (1436). Null removes the bar. The frame is
// recalculated, so the client area shrinks or grows by the bar.
bool SetMenu(WindowHandle window, MenuHandle menu);
[[nodiscard]] MenuHandle GetMenu(WindowHandle window);
// Repaints the bar after its entries changed.
bool DrawMenuBar(WindowHandle window);

// The window's own copy of the system menu (Restore, Move, Size, Minimize,
// Maximize, a separator and Close with their SC_ commands), made on first
// use; revert puts the standard one back and answers null.
[[nodiscard]] MenuHandle GetSystemMenu(WindowHandle window, bool revert);

// The bar's titles, window coordinates, one per entry (empty rectangles for
// separators); empty without a bar. They end before the document buttons
// (below) or at the bar's end: a title reaching past is cut there, and the
// ones after it are empty rectangles there.
[[nodiscard]] std::vector<Rect> MenuBarItemRects(WindowHandle window);

// While a document of the window's MDI client shows maximised, the bar ends
// in that document's minimise, restore and close buttons, which send it
// SC_MINIMIZE, SC_RESTORE and SC_CLOSE; window coordinates, all empty
// otherwise.
struct MenuBarDocumentButtons {
  Rect minimize, restore, close;
};
[[nodiscard]] MenuBarDocumentButtons GetMenuBarDocumentButtons(WindowHandle window);

namespace ui_detail {
struct WindowObject;
// The bar's strip in window coordinates (empty without one) and drawing it.
[[nodiscard]] Rect MenuBarRect(const WindowObject& w, int32_t edge, int32_t caption);
void PaintMenuBar(const WindowObject& w, DcHandle dc, const Rect& bar);
// The system command of the document button under a screen point, 0 for
// none.
[[nodiscard]] uint32_t MenuBarDocumentCommandAt(WindowHandle window, Point screen);
// A menu label at (x, y) in the DC's font and text colour, its mnemonic
// underlined in the system colour `color` when asked.
void DrawMenuLabel(DcHandle dc, int32_t x, int32_t y, const MenuTextParts& text, int32_t color,
                   bool underline);
}  // namespace ui_detail

}  // namespace platform
