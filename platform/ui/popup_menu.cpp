#include "platform/ui/popup_menu.h"

#include <algorithm>
#include <vector>

#include "platform/syserror.h"
#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/input.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/monitors.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/window_paint.h"

namespace platform {
namespace {

inline constexpr int32_t kTextLeft = 20;   // room for a check mark
inline constexpr int32_t kColumnGap = 24;  // between label and shortcut
inline constexpr int32_t kTextRight = 12;
inline constexpr char16_t kPopupClass[] = u"#32768";

struct PopupItem {
  Rect rect;  // client coordinates
  bool separator = false;
  bool greyed = false;
  bool checked = false;
  bool hasSub = false;
  uint32_t id = 0;
  MenuTextParts text;
};

struct PopupState {
  WindowHandle window;
  MenuHandle menu;
  std::vector<PopupItem> items;
  int32_t selected = -1;
  int32_t shortcutX = 0;
};

PopupState* g_popup = nullptr;  // the popup being tracked (one at a time)

FontHandle MenuFont() {
  return HandleCast<HandleKind::kFont>(GetStockObject(StockObject::kDefaultGuiFont));
}

void Paint(WindowHandle h) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect client;
  GetClientRect(h, &client);
  FillRect(dc, client, GetSysColorBrush(kColorMenu));
  if (g_popup && g_popup->window == h) {
    const FontHandle old = SelectObject(dc, MenuFont());
    SetBkMode(dc, BackgroundMode::kTransparent);
    for (size_t i = 0; i < g_popup->items.size(); ++i) {
      const PopupItem& it = g_popup->items[i];
      if (it.separator) {
        const int32_t y = it.rect.top + kMenuSeparatorHeight / 2;
        FillRect(dc, Rect{it.rect.left + 2, y, it.rect.right - 2, y + 1},
                 GetSysColorBrush(kColorGrayText));
        continue;
      }
      const bool sel = int32_t(i) == g_popup->selected;
      if (sel) FillRect(dc, it.rect, GetSysColorBrush(kColorMenuHilight));
      SetTextColor(dc, GetSysColor(it.greyed ? kColorGrayText
                                   : sel     ? kColorHighlightText
                                             : kColorMenuText));
      const int32_t y = it.rect.top + (kMenuItemHeight - 13) / 2;
      if (it.checked) TextOut(dc, it.rect.left + 6, y, u"\u2713");
      TextOut(dc, it.rect.left + kTextLeft, y, it.text.label);
      if (!it.text.shortcut.empty()) TextOut(dc, g_popup->shortcutX, y, it.text.shortcut);
      if (it.hasSub) TextOut(dc, it.rect.right - 10, y, u">");
    }
    SelectObject(dc, old);
  }
  EndPaint(h, ps);
}

LResult PopupProc(WindowHandle h, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case kWmPaint:
      Paint(h);
      return 0;
    case kWmMouseActivate:
      return 3;  // MA_NOACTIVATE: the owner stays active
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

bool RegisterPopupClass() {
  WindowClass probe;
  if (GetClassInfoW(kPopupClass, &probe)) return true;
  WindowClass wc;
  wc.className = kPopupClass;
  wc.proc = PopupProc;
  return RegisterClassW(wc) != 0;
}

// Measures the items; the popup's client size.
Size Layout(PopupState& s) {
  const DcHandle dc = CreateCompatibleDC(DcHandle{});
  const FontHandle old = SelectObject(dc, MenuFont());
  const int32_t count = std::max(0, GetMenuItemCount(s.menu));
  int32_t labelWidth = 0, shortcutWidth = 0, y = 0;
  for (int32_t i = 0; i < count; ++i) {
    MenuItemInfo info;
    info.mask = kMiimState | kMiimId | kMiimType | kMiimSubmenu;
    GetMenuItemInfoW(s.menu, uint32_t(i), true, &info);
    PopupItem it;
    it.separator = (info.type & kMftSeparator) != 0;
    it.greyed = (info.state & kMfsGrayed) != 0;
    it.checked = (info.state & kMfsChecked) != 0;
    it.hasSub = bool(info.subMenu);
    it.id = info.id;
    it.text = SplitMenuText(info.text);
    const int32_t height = it.separator ? kMenuSeparatorHeight : kMenuItemHeight;
    it.rect = Rect{0, y, 0, y + height};
    y += height;
    Size sz{};
    GetTextExtentPoint32(dc, it.text.label, &sz);
    labelWidth = std::max(labelWidth, int32_t(sz.cx));
    if (!it.text.shortcut.empty()) {
      GetTextExtentPoint32(dc, it.text.shortcut, &sz);
      shortcutWidth = std::max(shortcutWidth, int32_t(sz.cx));
    }
    s.items.push_back(std::move(it));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  s.shortcutX = kTextLeft + labelWidth + kColumnGap;
  const int32_t width =
      std::max(80, s.shortcutX + shortcutWidth + kTextRight - (shortcutWidth ? 0 : kColumnGap));
  for (PopupItem& it : s.items) it.rect.right = width;
  return Size{width, std::max(y, 1)};
}

int32_t ItemAt(const PopupState& s, Point screen) {
  Point p = screen;
  ScreenToClient(s.window, &p);
  Rect client;
  GetClientRect(s.window, &client);
  if (!client.Contains(p.x, p.y)) return -2;  // outside the popup
  for (size_t i = 0; i < s.items.size(); ++i)
    if (!s.items[i].separator && s.items[i].rect.Contains(p.x, p.y)) return int32_t(i);
  return -1;
}

void Select(PopupState& s, int32_t index, WindowHandle owner, bool notify) {
  if (index == s.selected) return;
  s.selected = index;
  InvalidateRect(s.window, nullptr, false);
  UpdateWindow(s.window);  // the highlight follows the pointer at once
  if (notify && owner && index >= 0) {
    const PopupItem& it = s.items[size_t(index)];
    uint32_t flags = it.greyed ? kMfGrayed : 0;
    if (it.checked) flags |= kMfChecked;
    if (it.hasSub) flags |= kMfPopup;
    const uint32_t item = it.hasSub ? uint32_t(index) : it.id;
    SendMessageW(owner, kWmMenuSelect, MakeWParam(int32_t(item), int32_t(flags | kMfHilite)),
                 LParam(MenuToParam(s.menu)));
  }
}

void Step(PopupState& s, int32_t direction, WindowHandle owner, bool notify) {
  const int32_t n = int32_t(s.items.size());
  if (n == 0) return;
  int32_t i = s.selected;
  for (int32_t tries = 0; tries < n; ++tries) {
    i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
    if (!s.items[size_t(i)].separator) {
      Select(s, i, owner, notify);
      return;
    }
  }
}

// The loop: 0 when dismissed, else the chosen item's identifier.
uint32_t Track(PopupState& s, WindowHandle owner, bool notify, bool* quit, int32_t* quitCode) {
  SetCapture(s.window);
  bool buttonSeenDown = false;
  uint32_t chosen = 0;
  while (IsWindow(s.window) && (!owner || IsWindow(owner))) {
    Msg m;
    if (GetMessageW(&m, WindowHandle{}, 0, 0) <= 0) {
      *quit = m.message == kWmQuit;
      *quitCode = int32_t(m.wParam);
      break;
    }
    if (m.message == kWmKeyDown || m.message == kWmSysKeyDown) {
      const auto vk = uint8_t(m.wParam);
      if (vk == kVkEscape || (m.message == kWmSysKeyDown && vk != kVkMenu)) break;
      if (vk == kVkDown) Step(s, 1, owner, notify);
      if (vk == kVkUp) Step(s, -1, owner, notify);
      if (vk == kVkReturn && s.selected >= 0) {
        const PopupItem& it = s.items[size_t(s.selected)];
        if (!it.greyed && !it.hasSub) {
          chosen = it.id;
          break;
        }
      }
      const char16_t ch =
          (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') ? char16_t(std::tolower(vk)) : 0;
      if (ch) {
        for (size_t i = 0; i < s.items.size(); ++i) {
          const PopupItem& it = s.items[i];
          if (it.separator || it.text.mnemonicIndex == std::u16string::npos) continue;
          char16_t c = it.text.label[it.text.mnemonicIndex];
          if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
          if (c != ch) continue;
          Select(s, int32_t(i), owner, notify);
          if (!it.greyed && !it.hasSub) chosen = it.id;
          break;
        }
        if (chosen) break;
      }
      continue;
    }
    if (m.message >= kWmKeyFirst && m.message <= kWmKeyLast) continue;  // the menu owns the keys
    if (m.message >= kWmMouseFirst && m.message <= kWmMouseLast) {
      const int32_t at = ItemAt(s, m.pt);
      if (m.message == kWmMouseMove) {
        if (at >= 0) Select(s, at, owner, notify);
        continue;
      }
      const bool down = m.message == kWmLButtonDown || m.message == kWmRButtonDown;
      const bool up = m.message == kWmLButtonUp || m.message == kWmRButtonUp;
      if (down) {
        if (at == -2) break;  // a press outside dismisses
        buttonSeenDown = true;
      }
      if (up && at >= 0) {
        const PopupItem& it = s.items[size_t(at)];
        if (!it.greyed && !it.hasSub) {
          chosen = it.id;
          break;
        }
      } else if (up && at == -2 && buttonSeenDown) {
        break;
      }
      continue;
    }
    if (GetCapture() != s.window && m.message != kWmPaint && m.message != kWmTimer) {
      DispatchMessageW(m);
      break;  // someone took the capture: the menu closes
    }
    DispatchMessageW(m);
  }
  if (GetCapture() == s.window) ReleaseCapture();
  return chosen;
}

// Shows the popup, runs it, takes it down: the chosen identifier or 0.
uint32_t RunPopup(MenuHandle menu, uint32_t flags, Point at, WindowHandle owner, bool notify) {
  if (!RegisterPopupClass()) return 0;
  PopupState s;
  s.menu = menu;
  const Size size = Layout(s);
  const int32_t width = int32_t(size.cx) + 2, height = int32_t(size.cy) + 2;  // a 1-pixel border
  int32_t x = at.x, y = at.y;
  if (flags & kTpmRightAlign)
    x -= width;
  else if (flags & kTpmCenterAlign)
    x -= width / 2;
  if (flags & kTpmBottomAlign)
    y -= height;
  else if (flags & kTpmVCenterAlign)
    y -= height / 2;
  MonitorInfo mi;
  if (GetMonitorInfoW(MonitorFromPoint(at, kMonitorDefaultToNearest), &mi)) {
    x = std::clamp(x, mi.monitor.left, std::max(mi.monitor.left, mi.monitor.right - width));
    y = std::clamp(y, mi.monitor.top, std::max(mi.monitor.top, mi.monitor.bottom - height));
  }
  s.window = CreateWindowExW(kWsExTopmost | kWsExToolWindow | kWsExNoActivate, kPopupClass, u"",
                             kWsPopup | kWsBorder, x, y, width, height, owner, 0, nullptr, nullptr);
  if (!s.window) return 0;
  PopupState* outer = g_popup;
  g_popup = &s;
  ShowWindow(s.window, kSwShowNA);
  UpdateWindow(s.window);
  bool quit = false;
  int32_t quitCode = 0;
  const uint32_t chosen = Track(s, owner, notify, &quit, &quitCode);
  g_popup = outer;
  DestroyWindow(s.window);
  if (notify && owner && IsWindow(owner))
    SendMessageW(owner, kWmMenuSelect, MakeWParam(0, 0xFFFF), 0);  // the menu closed
  if (quit) PostQuitMessage(quitCode);
  return chosen;
}

}  // namespace

uint32_t TrackPopupMenu(MenuHandle menu, uint32_t flags, int32_t x, int32_t y, int32_t,
                        WindowHandle owner, const Rect*) {
  if (!IsMenu(menu)) {
    SetLastError(kErrorInvalidMenuHandle);
    return 0;
  }
  if (!IsWindow(owner)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  if (g_popup) return 0;  // one popup menu at a time
  const bool notify = !(flags & kTpmNoNotify);
  if (notify) {
    SendMessageW(owner, kWmEnterMenuLoop, 1, 0);
    SendMessageW(owner, kWmInitMenuPopup, MenuToParam(menu), 0);
  }
  const uint32_t chosen = RunPopup(menu, flags, Point{x, y}, owner, notify);
  if (notify && IsWindow(owner)) SendMessageW(owner, kWmExitMenuLoop, 1, 0);
  if (flags & kTpmReturnCmd) return chosen;
  if (chosen && IsWindow(owner)) PostMessageW(owner, kWmCommand, MakeWParam(int32_t(chosen), 0), 0);
  return 1;
}

WindowHandle ActivePopupMenuWindow() { return g_popup ? g_popup->window : WindowHandle{}; }

std::u16string ActivePopupMenuItemLabel(int32_t position) {
  if (!g_popup || position < 0 || size_t(position) >= g_popup->items.size()) return {};
  return g_popup->items[size_t(position)].text.label;
}

Rect ActivePopupMenuItemRect(int32_t position) {
  if (!g_popup || position < 0 || size_t(position) >= g_popup->items.size()) return Rect{};
  Point origin{0, 0};
  ClientToScreen(g_popup->window, &origin);
  return Offset(g_popup->items[size_t(position)].rect, origin.x, origin.y);
}

namespace ui_detail {

int32_t MenuBarTitleAt(WindowHandle window, Point screen) {
  Rect wr;
  if (!GetWindowRect(window, &wr)) return -1;
  const std::vector<Rect> titles = MenuBarItemRects(window);
  for (size_t i = 0; i < titles.size(); ++i)
    if (titles[i].Contains(screen.x - wr.left, screen.y - wr.top)) return int32_t(i);
  return -1;
}

int32_t MenuBarTitleForMnemonic(WindowHandle window, char16_t ch) {
  const MenuHandle bar = GetMenu(window);
  if (!bar) return -1;
  if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch - u'A' + u'a');
  const int32_t count = GetMenuItemCount(bar);
  for (int32_t i = 0; i < count; ++i)
    if (MenuMnemonic(GetMenuStringW(bar, uint32_t(i), kMfByPosition)) == ch) return i;
  return -1;
}

void RunMenuBar(WindowHandle window, int32_t position) {
  const MenuHandle bar = GetMenu(window);
  if (!bar || position < 0 || position >= GetMenuItemCount(bar) || g_popup) return;
  SendMessageW(window, kWmEnterMenuLoop, 0, 0);
  SendMessageW(window, kWmInitMenu, MenuToParam(bar), 0);
  if (!IsWindow(window) || !IsMenu(bar)) return;
  const uint32_t state = GetMenuState(bar, uint32_t(position), kMfByPosition);
  const MenuHandle sub = GetSubMenu(bar, position);
  uint32_t chosen = 0;
  if (state != kMenuStateNotFound && !(state & kMfGrayed)) {
    if (sub) {
      SendMessageW(window, kWmMenuSelect,
                   MakeWParam(position, int32_t((state & 0xFF) | kMfPopup | kMfHilite)),
                   LParam(MenuToParam(bar)));
      SendMessageW(window, kWmInitMenuPopup, MenuToParam(sub), MakeLParam(position, 0));
      const std::vector<Rect> titles = MenuBarItemRects(window);
      Rect wr;
      GetWindowRect(window, &wr);
      if (IsMenu(sub) && size_t(position) < titles.size()) {
        const Point at{wr.left + titles[size_t(position)].left,
                       wr.top + titles[size_t(position)].bottom};
        chosen = RunPopup(sub, 0, at, window, true);
      }
    } else {
      chosen = GetMenuItemID(bar, position);  // a command right on the bar
    }
  }
  if (IsWindow(window)) SendMessageW(window, kWmExitMenuLoop, 0, 0);
  if (chosen && IsWindow(window))
    PostMessageW(window, kWmCommand, MakeWParam(int32_t(chosen), 0), 0);
}

}  // namespace ui_detail
}  // namespace platform
