#include "platform/ui/menu_bar.h"

#include <algorithm>
#include <utility>

#include "platform/syserror.h"
#include "platform/ui/blit.h"
#include "platform/ui/fonts.h"
#include "platform/ui/frame_control.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/window_system.h"

namespace platform {
namespace {

inline constexpr int32_t kTitlePadding = 6;                     // each side of a bar title
inline constexpr int32_t kDocumentButton = kMenuBarHeight - 4;  // square, 2 pixels free around

bool HasBar(const ui_detail::WindowObject& w) { return !(w.style & kWsChild) && IsMenu(w.menu); }

// Right to left from the bar's end: close, a gap, restore and minimise
// side by side, as a maximised window's caption has them.
MenuBarDocumentButtons DocumentButtons(const ui_detail::WindowObject& w, const Rect& bar) {
  if (bar.IsEmpty() || !ui_detail::MdiMaximizedDocumentOf(w.self)) return {};
  const int32_t top = bar.top + (int32_t(bar.Height()) - kDocumentButton) / 2;
  const auto at = [&](int32_t right) {
    return Rect{right - kDocumentButton, top, right, top + kDocumentButton};
  };
  MenuBarDocumentButtons b;
  b.close = at(bar.right - 2);
  b.restore = at(b.close.left - 2);
  b.minimize = at(b.restore.left);
  return b;
}

// Where the titles end: before a maximised document's buttons, with the
// gap they keep between them, else at the bar's end.
int32_t TitlesEnd(const ui_detail::WindowObject& w, const Rect& bar) {
  const MenuBarDocumentButtons buttons = DocumentButtons(w, bar);
  return buttons.minimize.IsEmpty() ? bar.right : buttons.minimize.left - 2;
}

// Lays the titles left to right from the bar's left edge to their end, so
// that none runs under the document buttons. A title that reaches past the
// end is cut there; the ones after it have no room (empty at the end, where
// menu mode drops their menus from).
std::vector<Rect> Layout(const ui_detail::WindowObject& w, DcHandle dc, const Rect& bar) {
  std::vector<Rect> out;
  const int32_t end = TitlesEnd(w, bar);
  const int32_t count = GetMenuItemCount(w.menu);
  int32_t x = bar.left;
  for (int32_t i = 0; i < count; ++i) {
    // A title that opens a menu keeps its item count in the high byte,
    // where a plain entry keeps the separator flag.
    const uint32_t state = GetMenuState(w.menu, uint32_t(i), kMfByPosition);
    if (!(state & kMfPopup) && (state & kMfSeparator)) {
      out.push_back(Rect{});
      continue;
    }
    const MenuTextParts parts = SplitMenuText(GetMenuStringW(w.menu, uint32_t(i), kMfByPosition));
    Size size{};
    GetTextExtentPoint32(dc, parts.label, &size);
    const int32_t width = int32_t(size.cx) + 2 * kTitlePadding;
    out.push_back(Rect{std::min(x, end), bar.top, std::min(x + width, end), bar.bottom});
    x += width;
  }
  return out;
}

FontHandle MenuFont() {
  return HandleCast<HandleKind::kFont>(GetStockObject(StockObject::kDefaultGuiFont));
}

}  // namespace

bool SetMenu(WindowHandle window, MenuHandle menu) {
  ui_detail::WindowObject* w = ui_detail::FindWindowObject(window);
  if (!w) return false;
  if (w->style & kWsChild) {
    SetLastError(kErrorChildWindowMenu);
    return false;
  }
  if (menu && !IsMenu(menu)) {
    SetLastError(kErrorInvalidMenuHandle);
    return false;
  }
  // The old bar goes back to the caller, who may destroy it.
  w->menu = menu;
  SetWindowPos(window, WindowHandle{}, 0, 0, 0, 0,
               kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate | kSwpFrameChanged);
  return true;
}

MenuHandle GetMenu(WindowHandle window) {
  ui_detail::WindowObject* w = ui_detail::FindWindowObject(window);
  if (!w || !HasBar(*w)) return MenuHandle{};
  return w->menu;
}

bool DrawMenuBar(WindowHandle window) {
  ui_detail::WindowObject* w = ui_detail::FindWindowObject(window);
  if (!w) return false;
  return RedrawWindow(window, nullptr, RegionHandle{}, kRdwFrame | kRdwInvalidate);
}

MenuHandle GetSystemMenu(WindowHandle window, bool revert) {
  ui_detail::WindowObject* w = ui_detail::FindWindowObject(window);
  if (!w) return MenuHandle{};
  if (revert) {
    if (w->systemMenu) DestroyMenu(w->systemMenu);
    w->systemMenu = MenuHandle{};
    return MenuHandle{};
  }
  if (!IsMenu(w->systemMenu)) {
    const MenuHandle m = CreatePopupMenu();
    AppendMenuW(m, kMfString, kScRestore, u"&Restore");
    AppendMenuW(m, kMfString, kScMove, u"&Move");
    AppendMenuW(m, kMfString, kScSize, u"&Size");
    AppendMenuW(m, kMfString, kScMinimize, u"Mi&nimize");
    AppendMenuW(m, kMfString, kScMaximize, u"Ma&ximize");
    AppendMenuW(m, kMfSeparator, 0, u"");
    AppendMenuW(m, kMfString, kScClose, u"&Close\tAlt+F4");
    w->systemMenu = m;
  }
  return w->systemMenu;
}

MenuBarDocumentButtons GetMenuBarDocumentButtons(WindowHandle window) {
  ui_detail::WindowObject* w = ui_detail::FindWindowObject(window);
  if (!w || !HasBar(*w)) return {};
  const Rect in = NonClientInsets(w->style, w->exStyle);
  return DocumentButtons(*w, ui_detail::MenuBarRect(*w, in.left, in.top - in.left));
}

std::vector<Rect> MenuBarItemRects(WindowHandle window) {
  ui_detail::WindowObject* w = ui_detail::FindWindowObject(window);
  if (!w || !HasBar(*w)) return {};
  const Rect in = NonClientInsets(w->style, w->exStyle);
  const Rect bar = ui_detail::MenuBarRect(*w, in.left, in.top - in.left);
  const DcHandle dc = CreateCompatibleDC(DcHandle{});
  const FontHandle old = SelectObject(dc, MenuFont());
  std::vector<Rect> out = Layout(*w, dc, bar);
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

namespace ui_detail {

Rect MenuBarRect(const WindowObject& w, int32_t edge, int32_t caption) {
  if (!HasBar(w)) return Rect{};
  const int32_t width = int32_t(w.window.Width());
  return Rect{edge, edge + caption, width - edge, edge + caption + kMenuBarHeight};
}

void PaintMenuBar(const WindowObject& w, DcHandle dc, const Rect& bar) {
  if (bar.IsEmpty()) return;
  FillRect(dc, bar, GetSysColorBrush(kColorMenuBar));
  // A cut title's label ends where the title does.
  const int32_t saved = SaveDC(dc);
  const RegionHandle room = CreateRectRgn(bar.left, bar.top, TitlesEnd(w, bar), bar.bottom);
  SelectClipRgn(dc, room);
  DeleteObject(room);
  const FontHandle old = SelectObject(dc, MenuFont());
  SetBkMode(dc, BackgroundMode::kTransparent);
  const std::vector<Rect> titles = Layout(w, dc, bar);
  const int32_t highlighted = MenuModeTitle(w.self);
  // Mnemonics show in menu mode, or once the keyboard asked for cues.
  const bool cues = highlighted >= 0 || !(w.uiState & kUisfHideAccel);
  for (size_t i = 0; i < titles.size(); ++i) {
    if (titles[i].IsEmpty()) continue;
    const uint32_t state = GetMenuState(w.menu, uint32_t(i), kMfByPosition);
    const bool lit = int32_t(i) == highlighted;
    if (lit) FillRect(dc, titles[i], GetSysColorBrush(kColorMenuHilight));
    const int32_t color = (state & kMfGrayed) ? kColorGrayText
                          : lit               ? kColorHighlightText
                                              : kColorMenuText;
    SetTextColor(dc, GetSysColor(color));
    const MenuTextParts parts = SplitMenuText(GetMenuStringW(w.menu, uint32_t(i), kMfByPosition));
    DrawMenuLabel(dc, titles[i].left + kTitlePadding, bar.top + (kMenuBarHeight - 13) / 2, parts,
                  color, cues);
  }
  SelectObject(dc, old);
  RestoreDC(dc, saved);
  const MenuBarDocumentButtons buttons = DocumentButtons(w, bar);
  const std::pair<Rect, uint32_t> faces[] = {{buttons.minimize, kDfcsCaptionMin},
                                             {buttons.restore, kDfcsCaptionRestore},
                                             {buttons.close, kDfcsCaptionClose}};
  for (auto [r, part] : faces)
    if (!r.IsEmpty()) DrawFrameControl(dc, &r, kDfcCaption, part);
}

uint32_t MenuBarDocumentCommandAt(WindowHandle window, Point screen) {
  Rect wr;
  if (!GetWindowRect(window, &wr)) return 0;
  const MenuBarDocumentButtons b = GetMenuBarDocumentButtons(window);
  const Point p{screen.x - wr.left, screen.y - wr.top};
  if (b.minimize.Contains(p.x, p.y)) return kScMinimize;
  if (b.restore.Contains(p.x, p.y)) return kScRestore;
  if (b.close.Contains(p.x, p.y)) return kScClose;
  return 0;
}

void DrawMenuLabel(DcHandle dc, int32_t x, int32_t y, const MenuTextParts& text, int32_t color,
                   bool underline) {
  TextOut(dc, x, y, text.label);
  if (!underline || text.mnemonicIndex >= text.label.size()) return;
  Size before{}, letter{};
  GetTextExtentPoint32(dc, std::u16string_view(text.label).substr(0, text.mnemonicIndex), &before);
  GetTextExtentPoint32(dc, std::u16string_view(text.label).substr(text.mnemonicIndex, 1), &letter);
  TextMetric tm;
  if (!GetTextMetrics(dc, tm)) return;
  const int32_t lineY = y + tm.ascent + 1;
  FillRect(dc,
           Rect{x + before.cx, lineY, x + before.cx + std::max<int32_t>(letter.cx, 1), lineY + 1},
           GetSysColorBrush(color));
}

}  // namespace ui_detail
}  // namespace platform
