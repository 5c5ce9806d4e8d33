/*
 * Runs one menu at a time, either a popup tracked at a point or menu mode on a window's bar, in
 * its own message loop. A Session on the caller's stack holds the state, and g_session lets the
 * window procedure and the query functions find it. Run takes messages off the queue and turns
 * keys and mouse input into changes of the session: Select moves the highlight, OpenLevel and
 * CloseLevels push and pop popups, and Choose records an identifier and ends the loop. A hidden
 * window must hold the capture while Run loops, and losing it ends the session. Finish then takes
 * everything down, before g_session is cleared and the choice is returned or posted to the owner.
 */
#include "platform/ui/popup_menu.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include "platform/syserror.h"
#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/fonts.h"
#include "platform/ui/input.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/monitors.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/window_system.h"

namespace platform {
namespace {

// Layout reserves these widths and PaintPopup draws at the same offsets, so a change here has to
// suit both.
inline constexpr int32_t kTextLeft = 20;   // room for a check mark
inline constexpr int32_t kColumnGap = 24;  // between label and shortcut
inline constexpr int32_t kTextRight = 12;
inline constexpr int32_t kArrowRoom = 14;  // the submenu arrow
inline constexpr char16_t kPopupClass[] = u"#32768";

// A copy of one menu item, taken when its popup is laid out. Changes the owner makes to the menu
// afterwards do not show in a popup that is already open.
struct PopupItem {
  Rect rect;  // client coordinates
  bool separator = false;
  bool greyed = false;
  bool checked = false;
  // Null when the item opens nothing; Layout also leaves it null when the handle is no live menu.
  MenuHandle sub;
  uint32_t id = 0;
  MenuTextParts text;
};

// One open popup: the first of a tracked menu or a bar title's, then its
// cascades.
struct Level {
  WindowHandle window;
  MenuHandle menu;
  // Separators are kept too, so an index here is also the item's position in the menu.
  std::vector<PopupItem> items;
  // Index into items, -1 while nothing is highlighted. Step and HitLevel pass over separators, so
  // it does not land on one.
  int32_t selected = -1;
  // One x for the whole popup, so that the shortcuts line up in a column.
  int32_t shortcutX = 0;
};

// Everything one run of a menu needs. It lives on the stack of TrackPopupMenu or RunMenuBar, which
// read the outcome from it after Finish.
struct Session {
  WindowHandle owner;
  bool notify = true;
  MenuHandle bar;         // menu mode on a window's bar; null for a tracked popup
  int32_t title = -1;     // the highlighted bar title
  bool keyboard = false;  // started from the keyboard: Escape goes back to the bar
  // Outermost popup first; levels[d + 1] is the cascade opened from levels[d]. Held by pointer so
  // that a Level keeps its address when the vector grows, since OpenLevel and LevelOf hand out raw
  // pointers.
  std::vector<std::unique_ptr<Level>> levels;
  WindowHandle capture;  // a hidden window holding the capture while the session runs
  // Set by a press inside a popup. Until then a release outside does not dismiss, so letting go of
  // the button that brought the menu up leaves it open.
  bool buttonSeenDown = false;
  bool done = false;
  // 0 stands for no choice, so an item with identifier 0 posts no command.
  uint32_t chosen = 0;
  // The loop took WM_QUIT off the queue; Finish posts it again with quitCode so that the outer
  // loop ends too.
  bool quit = false;
  int32_t quitCode = 0;
};

// Points at a local variable of the running call, which has to reset it to null before returning.
Session* g_session = nullptr;  // one menu session at a time

// Layout measures with this font and PaintPopup draws with it; the column widths only fit while
// both use the same one.
FontHandle PopupMenuFont() {
  return HandleCast<HandleKind::kFont>(GetStockObject(StockObject::kDefaultGuiFont));
}

// Null for the hidden capture window, which has the popup class but no level, and for a popup that
// CloseLevels has already taken off the list.
Level* LevelOf(WindowHandle h) {
  if (!g_session) return nullptr;
  for (auto& level : g_session->levels)
    if (level->window == h) return level.get();
  return nullptr;
}

// The item must be a valid index. The origin is asked for on each call, so the result follows the
// window if it moves.
Rect ScreenRectOf(const Level& level, int32_t item) {
  Point origin{0, 0};
  ClientToScreen(level.window, &origin);
  return Offset(level.items[size_t(item)].rect, origin.x, origin.y);
}

void PaintPopup(WindowHandle h) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect client;
  GetClientRect(h, &client);
  // The whole background is filled on each paint, because Select invalidates without erasing and
  // the old highlight has to be covered.
  FillRect(dc, client, GetSysColorBrush(kColorMenu));
  if (const Level* level = LevelOf(h)) {
    const FontHandle old = SelectObject(dc, PopupMenuFont());
    SetBkMode(dc, BackgroundMode::kTransparent);
    for (size_t i = 0; i < level->items.size(); ++i) {
      const PopupItem& it = level->items[i];
      if (it.separator) {
        // A line one pixel high in the middle of the separator: with a height of 8 it lies 4
        // pixels below the top.
        const int32_t y = it.rect.top + kMenuSeparatorHeight / 2;
        FillRect(dc, Rect{it.rect.left + 2, y, it.rect.right - 2, y + 1},
                 GetSysColorBrush(kColorGrayText));
        continue;
      }
      const bool sel = int32_t(i) == level->selected;
      if (sel) FillRect(dc, it.rect, GetSysColorBrush(kColorMenuHilight));
      // Grey wins over the highlight, so a selected greyed item gets the bar behind it but keeps
      // its grey text.
      const int32_t color = it.greyed ? kColorGrayText : sel ? kColorHighlightText : kColorMenuText;
      SetTextColor(dc, GetSysColor(color));
      // Centres text taken as 13 pixels high: (20 - 13) / 2 puts it 3 pixels below the item's top.
      const int32_t y = it.rect.top + (kMenuItemHeight - 13) / 2;
      if (it.checked) TextOut(dc, it.rect.left + 6, y, u"\u2713");
      ui_detail::DrawMenuLabel(dc, it.rect.left + kTextLeft, y, it.text, color, true);
      if (!it.text.shortcut.empty()) TextOut(dc, level->shortcutX, y, it.text.shortcut);
      if (it.sub) TextOut(dc, it.rect.right - 10, y, u">");
    }
    // The previous font goes back before EndPaint gives up the device context.
    SelectObject(dc, old);
  }
  EndPaint(h, ps);
}

LResult PopupProc(WindowHandle h, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case kWmPaint:
      PaintPopup(h);
      return 0;
    case kWmMouseActivate:
      return 3;  // MA_NOACTIVATE: the owner stays active
    case kWmCaptureChanged:
      // The capture taken (deactivation, a modal window) wakes the loop,
      // which then ends the session.
      if (g_session && g_session->capture == h) PostMessageW(h, kWmNull, 0, 0);
      return 0;
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

bool RegisterPopupClass() { return widgets_detail::RegisterOnce(kPopupClass, PopupProc); }

// Measures the items; the popup's client size.
Size Layout(Level& s) {
  const DcHandle dc = CreateCompatibleDC(DcHandle{});
  const FontHandle old = SelectObject(dc, PopupMenuFont());
  // A failed count is negative and is treated as an empty menu.
  const int32_t count = std::max(0, GetMenuItemCount(s.menu));
  int32_t labelWidth = 0, shortcutWidth = 0, y = 0;
  bool anySub = false;
  for (int32_t i = 0; i < count; ++i) {
    MenuItemInfo info;
    info.mask = kMiimState | kMiimId | kMiimType | kMiimSubmenu;
    GetMenuItemInfoW(s.menu, uint32_t(i), true, &info);
    PopupItem it;
    it.separator = (info.type & kMftSeparator) != 0;
    it.greyed = (info.state & kMfsGrayed) != 0;
    it.checked = (info.state & kMfsChecked) != 0;
    it.sub = IsMenu(info.subMenu) ? info.subMenu : MenuHandle{};
    anySub |= bool(it.sub);
    it.id = info.id;
    it.text = SplitMenuText(info.text);
    const int32_t height = it.separator ? kMenuSeparatorHeight : kMenuItemHeight;
    // The right edge stays 0 until every item has been measured and the common width is known.
    // Item, separator, item give tops 0, 20 and 28 and a total height of 48.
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
  // Without shortcuts the gap before their column is taken back. A widest label of 60 gives
  // shortcutX 104 and a width of 104 + 12 - 24 = 92; with a shortcut 30 wide it is 104 + 30 + 12 =
  // 146. One submenu anywhere adds 14 for the arrow, and no popup is narrower than 80.
  const int32_t width =
      std::max(80, s.shortcutX + shortcutWidth + kTextRight - (shortcutWidth ? 0 : kColumnGap) +
                       (anySub ? kArrowRoom : 0));
  for (PopupItem& it : s.items) it.rect.right = width;
  // An empty menu still gets a client area one pixel high.
  return Size{width, std::max(y, 1)};
}

// Repaints the frame at once. Callers set the session's title first, because MenuModeTitle reports
// it to whoever asks during the repaint.
void RedrawBar(const Session& s) {
  if (s.bar && IsWindow(s.owner))
    RedrawWindow(s.owner, nullptr, RegionHandle{}, kRdwFrame | kRdwInvalidate | kRdwUpdateNow);
}

// Opens a popup for the menu. For a cascade, `beside` is the parent item's
// screen rectangle: the popup opens to its right, or to its left when the
// monitor has no room. Otherwise the alignment flags place its corner at.
Level* OpenLevel(Session& s, MenuHandle menu, Point at, uint32_t flags, const Rect* beside) {
  if (!RegisterPopupClass() || !IsMenu(menu)) return nullptr;
  auto level = std::make_unique<Level>();
  level->menu = menu;
  const Size size = Layout(*level);
  const int32_t width = int32_t(size.cx) + 2, height = int32_t(size.cy) + 2;  // a 1-pixel border
  int32_t x = at.x, y = at.y;
  MonitorInfo mi;
  const bool monitor = GetMonitorInfoW(MonitorFromPoint(at, kMonitorDefaultToNearest), &mi);
  if (beside) {
    x = beside->right;
    // One pixel up makes good the popup's border, so the cascade's first item lines up with its
    // parent item.
    y = beside->top - 1;
    if (monitor && x + width > mi.monitor.right) x = beside->left - width;
  } else {
    if (flags & kTpmRightAlign)
      x -= width;
    else if (flags & kTpmCenterAlign)
      x -= width / 2;
    if (flags & kTpmBottomAlign)
      y -= height;
    else if (flags & kTpmVCenterAlign)
      y -= height / 2;
  }
  // The upper bound is never allowed below the lower one, as std::clamp requires. On a monitor 800
  // wide starting at 0, a popup 100 wide asked for at 750 moves to 700; one wider than the monitor
  // starts at its left edge.
  if (monitor) {
    x = std::clamp(x, mi.monitor.left, std::max(mi.monitor.left, mi.monitor.right - width));
    y = std::clamp(y, mi.monitor.top, std::max(mi.monitor.top, mi.monitor.bottom - height));
  }
  level->window =
      CreateWindowExW(kWsExTopmost | kWsExToolWindow | kWsExNoActivate, kPopupClass, u"",
                      kWsPopup | kWsBorder, x, y, width, height, s.owner, 0, nullptr, nullptr);
  if (!level->window) return nullptr;
  // The level joins the session before its window is shown, because UpdateWindow paints right away
  // and PaintPopup finds the items through LevelOf.
  s.levels.push_back(std::move(level));
  Level* out = s.levels.back().get();
  // Shown without activation, so the owner keeps looking active.
  ShowWindow(out->window, kSwShowNA);
  UpdateWindow(out->window);
  return out;
}

// Closes the popups past the first `keep`.
void CloseLevels(Session& s, size_t keep) {
  // Deepest first. Each level leaves the list before its window is destroyed, so messages sent
  // during the destruction find no level. The window may already be gone, for example along with
  // its owner.
  while (s.levels.size() > keep) {
    const WindowHandle w = s.levels.back()->window;
    s.levels.pop_back();
    if (IsWindow(w)) DestroyWindow(w);
  }
}

void Select(Session& s, Level& level, int32_t index) {
  // Mouse moves within one item arrive here repeatedly; this spares a repaint and another
  // WM_MENUSELECT for each.
  if (index == level.selected) return;
  level.selected = index;
  InvalidateRect(level.window, nullptr, false);
  UpdateWindow(level.window);  // the highlight follows the pointer at once
  if (s.notify && s.owner && index >= 0) {
    const PopupItem& it = level.items[size_t(index)];
    uint32_t flags = it.greyed ? kMfGrayed : 0;
    if (it.checked) flags |= kMfChecked;
    if (it.sub) flags |= kMfPopup;
    // WM_MENUSELECT names a command by identifier but a submenu by position: a cascade at index 2
    // sends 2 with the popup flag, a command with identifier 40 sends 40.
    const uint32_t item = it.sub ? uint32_t(index) : it.id;
    SendMessageW(s.owner, kWmMenuSelect, MakeWParam(int32_t(item), int32_t(flags | kMfHilite)),
                 LParam(MenuToParam(level.menu)));
  }
}

// Moves the highlight to the next item that is no separator, wrapping at both ends. It gives up
// after n tries, so a menu of separators only leaves the selection alone.
void Step(Session& s, Level& level, int32_t direction) {
  const int32_t n = int32_t(level.items.size());
  if (n == 0) return;
  int32_t i = level.selected;
  for (int32_t tries = 0; tries < n; ++tries) {
    // With nothing selected, down starts at the first item and up at the last. Adding n keeps the
    // remainder from going negative: in 5 items, up from 0 gives (0 - 1 + 5) % 5 = 4.
    i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
    if (!level.items[size_t(i)].separator) {
      Select(s, level, i);
      return;
    }
  }
}

// Returns the number of levels when the level is not open; OpenCascade's later check on the depth
// then fails and no popup opens.
size_t IndexOf(const Session& s, const Level* level) {
  for (size_t i = 0; i < s.levels.size(); ++i)
    if (s.levels[i].get() == level) return i;
  return s.levels.size();
}

// Opens the submenu of the level's selected item as a cascade.
void OpenCascade(Session& s, Level& level, bool selectFirst) {
  if (level.selected < 0) return;
  const PopupItem& it = level.items[size_t(level.selected)];
  if (!it.sub || it.greyed) return;
  const size_t depth = IndexOf(s, &level);
  // Keeps the popup and its selection when the pointer moves over or a release lands on the parent
  // item again.
  if (s.levels.size() > depth + 1 && s.levels[depth + 1]->menu == it.sub) return;  // open already
  CloseLevels(s, depth + 1);
  // Copied because the owner's handler for the message below may change the session.
  const MenuHandle sub = it.sub;
  if (s.notify && s.owner)
    SendMessageW(s.owner, kWmInitMenuPopup, MenuToParam(sub), MakeLParam(level.selected, 0));
  // The owner has just run its own code, so the menu and the depth are checked again, and the
  // level is fetched anew by index instead of through the reference.
  if (!IsMenu(sub) || s.levels.size() != depth + 1) return;
  const Rect beside = ScreenRectOf(*s.levels[depth], s.levels[depth]->selected);
  if (Level* opened = OpenLevel(s, sub, Point{beside.right, beside.top}, 0, &beside))
    if (selectFirst) Step(s, *opened, 1);
}

void Choose(Session& s, uint32_t id) {
  s.chosen = id;
  s.done = true;
}

// Highlights a bar title; `open` drops its menu (a command title is only
// highlighted: Enter or a release chooses it).
void SelectTitle(Session& s, int32_t title, bool open, bool selectFirst) {
  // Popups of the previous title go first, so the new title's menu becomes level 0.
  CloseLevels(s, 0);
  const int32_t count = GetMenuItemCount(s.bar);
  if (count <= 0) return;
  // Wraps both ways, so callers can pass title - 1 or title + 1 unchecked. With 4 titles, -1
  // becomes 3 and 4 becomes 0.
  title = (title % count + count) % count;
  s.title = title;
  RedrawBar(s);
  const uint32_t state = GetMenuState(s.bar, uint32_t(title), kMfByPosition);
  const MenuHandle sub = GetSubMenu(s.bar, title);
  if (s.notify && state != kMenuStateNotFound)
    SendMessageW(s.owner, kWmMenuSelect,
                 MakeWParam(title, int32_t((state & 0xFF) | (sub ? kMfPopup : 0) | kMfHilite)),
                 LParam(MenuToParam(s.bar)));
  // A greyed title or one without a submenu stays highlighted with no popup open.
  if (!open || !sub || state == kMenuStateNotFound || (state & kMfGrayed)) return;
  SendMessageW(s.owner, kWmInitMenuPopup, MenuToParam(sub), MakeLParam(title, 0));
  const std::vector<Rect> titles = MenuBarItemRects(s.owner);
  Rect wr;
  // The handler for WM_INITMENUPOPUP may have destroyed the menu or the window or removed titles,
  // so nothing read before it is relied on here.
  if (!IsMenu(sub) || size_t(title) >= titles.size() || !GetWindowRect(s.owner, &wr)) return;
  // Title rectangles count from the window's corner, not the client area's: a window at x 100 with
  // a title at 40 drops its menu at 140.
  const Point at{wr.left + titles[size_t(title)].left, wr.top + titles[size_t(title)].bottom};
  if (Level* opened = OpenLevel(s, sub, at, 0, nullptr))
    if (selectFirst) Step(s, *opened, 1);
}

// The bar title as a command: its identifier when it is one and enabled.
void ChooseTitle(Session& s) {
  const uint32_t state = GetMenuState(s.bar, uint32_t(s.title), kMfByPosition);
  if (state == kMenuStateNotFound || (state & kMfGrayed)) return;
  // A title with a submenu opens it with the first item selected, which suits the keys that lead
  // here.
  if (GetSubMenu(s.bar, s.title)) {
    SelectTitle(s, s.title, true, true);
  } else {
    Choose(s, GetMenuItemID(s.bar, s.title));
  }
}

// Virtual key codes of letters and digits equal their upper-case ASCII codes, so 'F' becomes 'f'
// and '7' stays. Other keys give 0, which callers take as no letter.
char16_t KeyLetter(uint8_t vk) {
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') ? char16_t(std::tolower(vk)) : 0;
}

void HandleKey(Session& s, uint8_t vk) {
  if (vk == kVkMenu || vk == kVkLMenu || vk == kVkRMenu || vk == kVkF10) {
    s.done = true;  // Alt or F10 again leaves menu mode, and its release does not re-enter
    ui_detail::System().menuKeyAlone = false;
    return;
  }
  Level* top = s.levels.empty() ? nullptr : s.levels.back().get();
  if (vk == kVkEscape) {
    // With a cascade open, Escape closes just that one. A lone popup closes back to the title only
    // if menu mode was started from the keyboard; after a click, or for a tracked popup, the
    // session ends.
    if (s.levels.size() > 1 || (top && s.bar && s.keyboard))
      CloseLevels(s, s.levels.size() - 1);  // back to the parent, or to the bar title
    else
      s.done = true;
    return;
  }
  const char16_t letter = KeyLetter(vk);
  if (!top) {  // a bar title highlighted, no menu dropped
    if (!s.bar) {
      s.done = true;
      return;
    }
    // SelectTitle wraps the index, so Left on the first title goes to the last. No popup opens
    // while walking the bar this way.
    if (vk == kVkLeft || vk == kVkRight)
      SelectTitle(s, s.title + (vk == kVkLeft ? -1 : 1), false, false);
    if (vk == kVkDown || vk == kVkUp || vk == kVkReturn) ChooseTitle(s);
    if (letter) {
      const int32_t title = ui_detail::MenuBarTitleForMnemonic(s.owner, letter);
      if (title >= 0) {
        s.title = title;
        ChooseTitle(s);
      }
    }
    return;
  }
  switch (vk) {
    case kVkDown:
    case kVkUp:
      Step(s, *top, vk == kVkDown ? 1 : -1);
      return;
    case kVkRight:
      // Right on a greyed submenu counts as having none and goes on to the next bar title. In a
      // tracked popup, which has no bar, it does nothing.
      if (top->selected >= 0 && top->items[size_t(top->selected)].sub &&
          !top->items[size_t(top->selected)].greyed)
        OpenCascade(s, *top, true);
      else if (s.bar)
        SelectTitle(s, s.title + 1, true, true);
      return;
    case kVkLeft:
      if (s.levels.size() > 1)
        CloseLevels(s, s.levels.size() - 1);
      else if (s.bar)
        SelectTitle(s, s.title - 1, true, true);
      return;
    case kVkReturn:
      // Enter with nothing selected, or on a greyed command, leaves the menu open.
      if (top->selected >= 0) {
        const PopupItem& it = top->items[size_t(top->selected)];
        if (it.sub)
          OpenCascade(s, *top, true);
        else if (!it.greyed)
          Choose(s, it.id);
      }
      return;
    default:
      break;
  }
  if (!letter) return;
  // The first item with the letter wins; a later one with the same mnemonic cannot be reached by
  // it. A greyed match is highlighted and the menu stays open.
  for (size_t i = 0; i < top->items.size(); ++i) {
    const PopupItem& it = top->items[i];
    if (it.separator || it.text.mnemonicIndex == std::u16string::npos) continue;
    char16_t c = it.text.label[it.text.mnemonicIndex];
    // Lowered to match what KeyLetter returns.
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != letter) continue;
    Select(s, *top, int32_t(i));
    if (it.sub)
      OpenCascade(s, *top, true);
    else if (!it.greyed)
      Choose(s, it.id);
    return;
  }
}

// The open popup under a screen point (the deepest first) and its item
// there (-1 on a separator or the border); false outside every popup.
bool HitLevel(const Session& s, Point screen, size_t* depth, int32_t* item) {
  // The decrement inside the test lets an unsigned index run down to 0 and stop: two levels are
  // tried as 1, then 0. Deepest first matters because a cascade can overlap its parent.
  for (size_t d = s.levels.size(); d-- > 0;) {
    const Level& level = *s.levels[d];
    Point p = screen;
    ScreenToClient(level.window, &p);
    Rect wr;
    GetWindowRect(level.window, &wr);
    if (!wr.Contains(screen.x, screen.y)) continue;
    *depth = d;
    *item = -1;
    // Windows are compared in screen coordinates, items in client coordinates, hence the two
    // points.
    for (size_t i = 0; i < level.items.size(); ++i)
      if (!level.items[i].separator && level.items[i].rect.Contains(p.x, p.y)) *item = int32_t(i);
    return true;
  }
  return false;
}

void HandleMouse(Session& s, const Msg& m) {
  size_t depth = 0;
  int32_t item = -1;
  const bool inPopup = HitLevel(s, m.pt, &depth, &item);
  // The bar is asked only when no popup lies under the pointer, so a popup covering the bar takes
  // the input.
  const int32_t title = s.bar && !inPopup ? ui_detail::MenuBarTitleAt(s.owner, m.pt) : -1;
  const bool down = m.message == kWmLButtonDown || m.message == kWmRButtonDown ||
                    m.message == kWmNcLButtonDown || m.message == kWmNcRButtonDown;
  const bool up = m.message == kWmLButtonUp || m.message == kWmRButtonUp ||
                  m.message == kWmNcLButtonUp || m.message == kWmNcRButtonUp;
  if (m.message == kWmMouseMove || m.message == kWmNcMouseMove) {
    if (inPopup && item >= 0) {
      Level& level = *s.levels[depth];
      // Resting on the item whose cascade is open keeps it.
      if (!(level.selected == item && s.levels.size() > depth + 1)) {
        // Moving to another item closes the cascades below this level but keeps the level itself,
        // so the reference stays good.
        CloseLevels(s, depth + 1);
        Select(s, level, item);
        if (level.items[size_t(item)].sub) OpenCascade(s, level, false);
      }
    } else if (title >= 0 && title != s.title && !s.levels.empty()) {
      // Happens only while a menu is dropped; with just a title highlighted, moving over the bar
      // changes nothing.
      SelectTitle(s, title, true, false);  // sliding along the bar
    }
    return;
  }
  if (down) {
    if (inPopup) {
      s.buttonSeenDown = true;
    } else if (title >= 0) {
      if (title == s.title && !s.levels.empty())
        s.done = true;  // a click on the open title closes it
      else
        SelectTitle(s, title, true, false);
    } else {
      s.done = true;  // a press outside dismisses
    }
    return;
  }
  if (!up) return;
  if (inPopup && item >= 0) {
    Level& level = *s.levels[depth];
    const PopupItem& it = level.items[size_t(item)];
    if (it.sub) {
      Select(s, level, item);
      OpenCascade(s, level, false);
    } else if (!it.greyed) {
      Choose(s, it.id);
    }
  } else if (!inPopup && title < 0 && s.buttonSeenDown) {
    // The press began in a popup and was dragged off, which counts as giving up.
    s.done = true;
  } else if (title >= 0 && title == s.title && s.levels.empty()) {
    // The press highlighted this title through SelectTitle, and as it has no popup the release on
    // the same title chooses it.
    ChooseTitle(s);  // a command right on the bar
  }
}

// The session's loop: input goes to the menus, everything else on.
void Run(Session& s) {
  SetCapture(s.capture);
  while (!s.done) {
    // Tested before each wait, since the message handled last may have destroyed the owner or
    // moved the capture.
    if (!IsWindow(s.owner) || GetCapture() != s.capture) break;  // gone, or the capture taken
    Msg m;
    // GetMessageW gives 0 for WM_QUIT and a negative value on failure; both end the loop, but only
    // the first is passed on.
    if (GetMessageW(&m, WindowHandle{}, 0, 0) <= 0) {
      s.quit = m.message == kWmQuit;
      s.quitCode = int32_t(m.wParam);
      break;
    }
    if (m.message == kWmKeyDown || m.message == kWmSysKeyDown) {
      HandleKey(s, uint8_t(m.wParam));
      continue;
    }
    if (m.message >= kWmKeyFirst && m.message <= kWmKeyLast) continue;  // the menu owns the keys
    if ((m.message >= kWmMouseFirst && m.message <= kWmMouseLast) ||
        (m.message >= kWmNcMouseMove && m.message <= kWmNcMButtonDblClk)) {
      HandleMouse(s, m);
      continue;
    }
    // Painting, timers and the rest still reach their windows, so the program goes on working
    // behind the menu.
    DispatchMessageW(m);
  }
  // If another window took the capture, it keeps it.
  if (GetCapture() == s.capture) ReleaseCapture();
}

// The hidden window that holds the capture: mouse input comes to the
// session wherever the pointer is, and losing the capture wakes it.
bool MakeTracker(Session& s) {
  // Uses the popup class so that PopupProc hears of the lost capture. The window has no size and
  // is not shown.
  if (!RegisterPopupClass()) return false;
  s.capture = CreateWindowExW(kWsExToolWindow | kWsExNoActivate, kPopupClass, u"", kWsPopup, 0, 0,
                              0, 0, s.owner, 0, nullptr, nullptr);
  return bool(s.capture);
}

// Takes the session down: the popups closed, the bar plain again.
void Finish(Session& s) {
  // Runs while g_session is still set, and clears the title before the bar is redrawn so that
  // MenuModeTitle answers -1 during that repaint.
  CloseLevels(s, 0);
  if (IsWindow(s.capture)) DestroyWindow(s.capture);
  s.title = -1;
  RedrawBar(s);
  if (s.notify && s.owner && IsWindow(s.owner))
    SendMessageW(s.owner, kWmMenuSelect, MakeWParam(0, 0xFFFF), 0);  // the menu closed
  if (s.quit) PostQuitMessage(s.quitCode);
}

// An enabled command of the menu or its submenus.
bool IsChoosable(MenuHandle menu, uint32_t id) {
  // Identifier 0 is turned away before the lookup, so an answer of 0 chooses nothing.
  const uint32_t state = id ? GetMenuState(menu, id, kMfByCommand) : kMenuStateNotFound;
  return state != kMenuStateNotFound && !(state & (kMfGrayed | kMfDisabled | kMfSeparator));
}

// The installed responder's choice for a tracked popup, if it makes one.
std::optional<uint32_t> ResponderAnswer(MenuHandle menu, uint32_t flags, int32_t x, int32_t y,
                                        WindowHandle owner) {
  DialogResponder* responder = GetDialogResponder();
  if (!responder) return std::nullopt;
  PopupMenuRequest request;
  request.menu = menu;
  request.owner = owner;
  request.flags = flags;
  request.x = x;
  request.y = y;
  const int32_t count = std::max(0, GetMenuItemCount(menu));
  // One label for each position, separators included, so an index into labels is a menu position.
  for (int32_t i = 0; i < count; ++i)
    request.labels.push_back(SplitMenuText(GetMenuStringW(menu, uint32_t(i), kMfByPosition)).label);
  return responder->AnswerPopupMenu(request);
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
  if (g_session) return 0;  // one menu at a time
  Session s;
  s.owner = owner;
  s.notify = !(flags & kTpmNoNotify);
  // Sent before the menu is measured or handed to the responder, so that items the owner adds or
  // greys in its handler count.
  if (s.notify) {
    SendMessageW(owner, kWmEnterMenuLoop, 1, 0);
    SendMessageW(owner, kWmInitMenuPopup, MenuToParam(menu), 0);
  }
  g_session = &s;
  const std::optional<uint32_t> answer = ResponderAnswer(menu, flags, x, y, owner);
  if (answer) {
    // An answer replaces the popup altogether: no window is made and no loop runs, but Finish and
    // the closing messages still follow.
    s.chosen = IsChoosable(menu, *answer) ? *answer : 0;
  } else if (MakeTracker(s) && OpenLevel(s, menu, Point{x, y}, flags, nullptr)) {
    Run(s);
  }
  Finish(s);
  g_session = nullptr;
  if (s.notify && IsWindow(owner)) SendMessageW(owner, kWmExitMenuLoop, 1, 0);
  if (flags & kTpmReturnCmd) return s.chosen;
  // Posted, not sent, so the command runs from the owner's own message loop after the menu is
  // gone.
  if (s.chosen && IsWindow(owner))
    PostMessageW(owner, kWmCommand, MakeWParam(int32_t(s.chosen), 0), 0);
  return 1;
}

WindowHandle ActivePopupMenuWindow() {
  return g_session && !g_session->levels.empty() ? g_session->levels.back()->window
                                                 : WindowHandle{};
}

std::u16string ActivePopupMenuItemLabel(int32_t position) {
  const WindowHandle w = ActivePopupMenuWindow();
  // With no session or no open popup the handle is null, LevelOf finds nothing and the label is
  // empty.
  const Level* level = LevelOf(w);
  if (!level || position < 0 || size_t(position) >= level->items.size()) return {};
  return level->items[size_t(position)].text.label;
}

Rect ActivePopupMenuItemRect(int32_t position) {
  const Level* level = LevelOf(ActivePopupMenuWindow());
  if (!level || position < 0 || size_t(position) >= level->items.size()) return Rect{};
  return ScreenRectOf(*level, position);
}

namespace ui_detail {

// The point is moved to the window's corner, as the title rectangles count from there. At a window
// corner of (100, 50), the screen point (145, 60) is tested as (45, 10).
int32_t MenuBarTitleAt(WindowHandle window, Point screen) {
  Rect wr;
  if (!GetWindowRect(window, &wr)) return -1;
  const std::vector<Rect> titles = MenuBarItemRects(window);
  for (size_t i = 0; i < titles.size(); ++i)
    if (titles[i].Contains(screen.x - wr.left, screen.y - wr.top)) return int32_t(i);
  return -1;
}

// An upper-case ASCII character is lowered first, so 'F' and 'f' find the same title; the leftmost
// match wins.
int32_t MenuBarTitleForMnemonic(WindowHandle window, char16_t ch) {
  const MenuHandle bar = GetMenu(window);
  if (!bar) return -1;
  if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch - u'A' + u'a');
  const int32_t count = GetMenuItemCount(bar);
  for (int32_t i = 0; i < count; ++i)
    if (MenuMnemonic(GetMenuStringW(bar, uint32_t(i), kMfByPosition)) == ch) return i;
  return -1;
}

int32_t MenuModeTitle(WindowHandle window) {
  // A tracked popup has no bar, so it reports -1 even for its own owner.
  return g_session && g_session->bar && g_session->owner == window ? g_session->title : -1;
}

void RunMenuBar(WindowHandle window, int32_t position, MenuModeStart start) {
  const MenuHandle bar = GetMenu(window);
  if (!bar || position < 0 || position >= GetMenuItemCount(bar) || g_session) return;
  Session s;
  s.owner = window;
  s.bar = bar;
  s.keyboard = start != MenuModeStart::kClick;
  SendMessageW(window, kWmEnterMenuLoop, 0, 0);
  SendMessageW(window, kWmInitMenu, MenuToParam(bar), 0);
  // The two messages ran the window's code, which may have destroyed the window or its menu.
  if (!IsWindow(window) || !IsMenu(bar) || !MakeTracker(s)) return;
  g_session = &s;
  const uint32_t state = GetMenuState(bar, uint32_t(position), kMfByPosition);
  // From the keyboard the title is only highlighted, even when greyed. A click or a mnemonic opens
  // the submenu, and just the mnemonic selects its first item.
  if (start == MenuModeStart::kKeyboard) {
    SelectTitle(s, position, false, false);
  } else if (state == kMenuStateNotFound || (state & kMfGrayed)) {
    s.done = true;  // a greyed title does not open
  } else if (GetSubMenu(bar, position)) {
    SelectTitle(s, position, true, start == MenuModeStart::kMnemonic);
  } else {
    s.title = position;
    Choose(s, GetMenuItemID(bar, position));  // a command right on the bar
  }
  // A greyed title or a direct command is settled already and skips the loop; Finish is still
  // needed to destroy the hidden window and redraw the bar.
  if (!s.done) Run(s);
  Finish(s);
  g_session = nullptr;
  if (IsWindow(window)) SendMessageW(window, kWmExitMenuLoop, 0, 0);
  if (s.chosen && IsWindow(window))
    PostMessageW(window, kWmCommand, MakeWParam(int32_t(s.chosen), 0), 0);
}

}  // namespace ui_detail
}  // namespace platform
