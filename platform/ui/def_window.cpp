/*
 * Answers the messages a window's own procedure passes on, mostly by measuring the frame afresh
 * from the window's style and state. Calculating the client area, painting and hit testing share
 * that one measurement, so the three agree on where each button lies. A press on the frame becomes
 * a hit code, then a system command sent back to the window, which may start a nested message loop
 * or change the show state. Those loops and the sent messages run other code that can destroy the
 * window, so handles are looked up again before further use.
 */
#include "platform/ui/def_window.h"

#include <algorithm>
#include <functional>

#include "platform/ui/blit.h"
#include "platform/ui/cursors.h"
#include "platform/ui/input.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/monitors.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/shapes.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/window_system.h"

namespace platform {

using namespace ui_detail;

namespace {

// How far from a corner, along either edge, the sizing border still answers with a diagonal code.
constexpr int32_t kCornerGrip = 16;

// One measurement of a window's frame, made on demand and not stored. All rectangles count from
// the window's own top left corner.
struct Frame {
  Rect insets;                              // window minus client, by the style
  int32_t edge = 0;                         // the frame's own thickness
  int32_t caption = 0;                      // caption height, 0 without one
  Rect captionRect;                         // window coordinates
  Rect close, maximize, minimize, sysMenu;  // empty when absent
  Rect menuBar;                             // under the caption, when the window has a bar
};

// Starts from the insets the styles ask for, splits the top one into edge and caption, then cuts
// the buttons out of the caption. A window without a caption returns early with its button
// rectangles empty, which callers read as absent.
Frame FrameOf(const WindowObject& w) {
  Frame f;
  f.insets = NonClientInsets(w.style, w.exStyle);
  f.edge = f.insets.left;
  // The top inset holds the edge and the caption together, so insets of 4 on the left and 26 on
  // top give a caption of 22.
  f.caption = f.insets.top - f.insets.left;
  if (f.caption < 0) f.caption = 0;
  f.menuBar = MenuBarRect(w, f.edge, f.caption);
  // Added after the edge and caption are derived, since a taller top inset would otherwise count
  // as caption. The client area then starts below the bar.
  if (!f.menuBar.IsEmpty()) f.insets.top += kMenuBarHeight;
  if (f.caption == 0) return f;
  const int32_t width = int32_t(w.window.Width());
  f.captionRect = Rect{f.edge, f.edge, width - f.edge, f.edge + f.caption};
  // Buttons are as wide as the caption is high and are laid out from the right. With a width of
  // 200, an edge of 4 and a caption of 20, close takes 176 to 196, maximize 156 to 176 and
  // minimize 136 to 156.
  const int32_t b = f.caption;
  int32_t right = f.captionRect.right;
  if (w.style & kWsSysMenu) {
    f.close = Rect{right - b, f.captionRect.top, right, f.captionRect.bottom};
    right -= b;
    // Either style is enough to place both buttons.
    if (w.style & (kWsMaximizeBox | kWsMinimizeBox)) {
      f.maximize = Rect{right - b, f.captionRect.top, right, f.captionRect.bottom};
      right -= b;
      f.minimize = Rect{right - b, f.captionRect.top, right, f.captionRect.bottom};
    }
    if (!(w.exStyle & kWsExToolWindow))
      f.sysMenu =
          Rect{f.captionRect.left, f.captionRect.top, f.captionRect.left + b, f.captionRect.bottom};
  }
  return f;
}

// Shifts each colour channel by delta and stops at 0 and 255, so 230 raised by 40 gives 255 and
// does not wrap round to 14.
ColorRef Shade(ColorRef c, int32_t delta) {
  auto ch = [&](int s) {
    return uint8_t(std::clamp<int32_t>(int32_t((c >> s) & 0xFF) + delta, 0, 255));
  };
  return Rgb(ch(0), ch(8), ch(16));
}

void Line(DcHandle dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Paints the whole frame in window coordinates; active only selects the colours. Hidden and
// frameless windows are left alone.
void DrawFrame(WindowHandle h, bool active) {
  WindowObject* w = PeekWindowObject(h);
  if (!w || !ShowsOnScreen(*w)) return;
  const Frame f = FrameOf(*w);
  if (f.insets == Rect{}) return;
  const DcHandle dc = GetWindowDC(h);
  if (!dc) return;
  const int32_t width = int32_t(w->window.Width()), height = int32_t(w->window.Height());
  const Rect clientInWindow = Offset(w->client, -w->window.left, -w->window.top);
  // The window less its client area: the fill below covers the full rectangle, and without this
  // clip it would wipe out the client's picture.
  Region outside = Region::Combine(Region(Rect{0, 0, width, height}), Region(clientInWindow),
                                   CombineMode::kDiff);
  const RegionHandle clip = CreateRectRgn(0, 0, 0, 0);
  SetRegion(clip, outside);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);

  const Rect all{0, 0, width, height};
  FillRect(dc, all, GetSysColorBrush(active ? kColorActiveBorder : kColorInactiveBorder));
  if (f.caption) {
    const ColorRef capColor = GetSysColor(active ? kColorActiveCaption : kColorInactiveCaption);
    const ColorRef textColor = GetSysColor(active ? kColorCaptionText : kColorInactiveCaptionText);
    // Brushes and pens created here are deleted here, while stock objects and system colour
    // brushes are only borrowed.
    const BrushHandle cap = CreateSolidBrush(capColor);
    FillRect(dc, f.captionRect, cap);
    DeleteObject(cap);
    const PenHandle pen = CreatePen(0, 1, textColor);
    const PenHandle oldPen = SelectObject(dc, pen);
    if (!f.close.IsEmpty()) {
      const Rect r = f.close;
      // The margin round the glyph is a third of the button but at least 4, so a button 21 wide
      // keeps 7 free on each side and draws in the middle 7.
      const int32_t m = std::max(4, int32_t(r.Width()) / 3);
      Line(dc, r.left + m, r.top + m, r.right - m, r.bottom - m);
      Line(dc, r.right - m - 1, r.top + m, r.left + m - 1, r.bottom - m);
    }
    if (!f.maximize.IsEmpty()) {
      const Rect r = f.maximize;
      const int32_t m = std::max(4, int32_t(r.Width()) / 3);
      // Rectangle also fills its inside with the selected brush; the null brush leaves the caption
      // colour showing through.
      const BrushHandle hollow =
          HandleCast<HandleKind::kBrush>(GetStockObject(StockObject::kNullBrush));
      const BrushHandle oldBrush = SelectObject(dc, hollow);
      Rectangle(dc, r.left + m, r.top + m, r.right - m, r.bottom - m);
      SelectObject(dc, oldBrush);
    }
    if (!f.minimize.IsEmpty() && w->minimized) {
      // Minimised, the button restores: two windows, one behind the other.
      const Rect r = f.minimize;
      const int32_t m = std::max(4, int32_t(r.Width()) / 3);
      // The rear outline moves right and up by half the margin: a margin of 6 shifts it by 3.
      const int32_t shift = std::max(2, m / 2);
      const BrushHandle hollow =
          HandleCast<HandleKind::kBrush>(GetStockObject(StockObject::kNullBrush));
      const BrushHandle oldBrush = SelectObject(dc, hollow);
      Rectangle(dc, r.left + m + shift, r.top + m - shift, r.right - m + shift,
                r.bottom - m - shift);
      // The front outline is filled with the caption colour so that it hides the part of the rear
      // one behind it. The old brush goes back before this one is deleted, as a selected object
      // must not be.
      const BrushHandle face = CreateSolidBrush(capColor);
      SelectObject(dc, face);
      Rectangle(dc, r.left + m, r.top + m, r.right - m, r.bottom - m);
      SelectObject(dc, oldBrush);
      DeleteObject(face);
    } else if (!f.minimize.IsEmpty()) {
      const Rect r = f.minimize;
      const int32_t m = std::max(4, int32_t(r.Width()) / 3);
      Line(dc, r.left + m, r.bottom - m - 1, r.right - m, r.bottom - m - 1);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    if (!w->title.empty()) {
      const std::u16string title = w->title;
      SetBkMode(dc, BackgroundMode::kTransparent);
      SetTextColor(dc, textColor);
      const FontHandle font =
          HandleCast<HandleKind::kFont>(GetStockObject(StockObject::kDefaultGuiFont));
      const FontHandle oldFont = SelectObject(dc, font);
      // The text runs from 4 past the system menu, or past the caption's left end, to the leftmost
      // button. Its top moves down by half of what the caption has beyond 13, which is 5 for a
      // caption of 23.
      Rect text = f.captionRect;
      text.left = (f.sysMenu.IsEmpty() ? text.left : f.sysMenu.right) + 4;
      if (!f.minimize.IsEmpty())
        text.right = f.minimize.left;
      else if (!f.close.IsEmpty())
        text.right = f.close.left;
      // A title that does not fit ends in an ellipsis, as a combo field's
      // text does.
      text.top += std::max(0, (f.caption - 13) / 2);
      DrawText(dc, title, &text, kDtSingleLine | kDtNoPrefix | kDtEndEllipsis);
      SelectObject(dc, oldFont);
    }
  }
  if (!f.menuBar.IsEmpty()) {
    // A null region removes the clip, so the bar is painted without the limit set above.
    SelectClipRgn(dc, RegionHandle{});
    PaintMenuBar(*w, dc, f.menuBar);
  }
  if (!f.caption && f.edge > 1) {
    // A frame without a caption: a lighter inner line gives it depth.
    const PenHandle pen = CreatePen(0, 1, Shade(GetSysColor(kColorActiveBorder), 40));
    const PenHandle oldPen = SelectObject(dc, pen);
    Line(dc, 1, 1, width - 1, 1);
    Line(dc, 1, 1, 1, height - 1);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  // Nothing returns between getting the DC and this line, so it is given back on every path. A new
  // early exit must release it too.
  ReleaseDC(h, dc);
}

// Expects a point in window coordinates that is already known to lie inside the window and outside
// the client, so whatever matches no part below is plain border.
int32_t HitOfFrame(const WindowObject& w, Point p) {
  const int32_t width = int32_t(w.window.Width()), height = int32_t(w.window.Height());
  const Frame f = FrameOf(w);
  // A maximised or minimised window keeps its border but cannot be sized by it.
  const bool sizable = (w.style & kWsThickFrame) && !w.maximized && !w.minimized;
  const int32_t e = f.edge;
  // The point must be in the thin edge band first; only then does the longer corner grip choose a
  // diagonal. With an edge of 4, both (10, 2) and (2, 10) answer top left, while (100, 2) in a
  // window 300 wide answers top.
  if (sizable && (p.x < e || p.y < e || p.x >= width - e || p.y >= height - e)) {
    const bool left = p.x < kCornerGrip, right = p.x >= width - kCornerGrip;
    const bool top = p.y < kCornerGrip, bottom = p.y >= height - kCornerGrip;
    if (p.y < e) return left ? kHtTopLeft : right ? kHtTopRight : kHtTop;
    if (p.y >= height - e) return left ? kHtBottomLeft : right ? kHtBottomRight : kHtBottom;
    if (p.x < e) return top ? kHtTopLeft : bottom ? kHtBottomLeft : kHtLeft;
    return top ? kHtTopRight : bottom ? kHtBottomRight : kHtRight;
  }
  if (f.caption && f.captionRect.Contains(p.x, p.y)) {
    // The buttons lie inside the caption rectangle, so they are tested before the caption itself
    // is the answer.
    if (f.close.Contains(p.x, p.y)) return kHtClose;
    if (f.maximize.Contains(p.x, p.y)) return kHtMaxButton;
    if (f.minimize.Contains(p.x, p.y)) return kHtMinButton;
    if (f.sysMenu.Contains(p.x, p.y)) return kHtSysMenu;
    return kHtCaption;
  }
  if (f.menuBar.Contains(p.x, p.y)) return kHtMenu;
  return e > 0 ? kHtBorder : kHtNowhere;
}

// Reads the button's state at this moment, not as of the last message taken. A negative value
// means down, and with swapped buttons the right one is primary.
bool PrimaryDown() { return GetAsyncKeyState(System().swapButtons ? kVkRButton : kVkLButton) < 0; }

// Forces the size into the limits by moving the dragged side and holding the opposite one still.
// If the left edge is dragged to 250 with the right at 300 and a minimum width of 112, left
// becomes 188. The maximum is raised to the minimum where it is lower, because std::clamp needs
// ordered bounds.
void ClampTrack(Rect& r, const MinMaxInfo& mm, uint32_t edge) {
  const int32_t minW = mm.minTrackSize.x, minH = mm.minTrackSize.y;
  const int32_t maxW = std::max(minW, mm.maxTrackSize.x), maxH = std::max(minH, mm.maxTrackSize.y);
  const bool movesLeft = edge == kWmszLeft || edge == kWmszTopLeft || edge == kWmszBottomLeft;
  const bool movesTop = edge == kWmszTop || edge == kWmszTopLeft || edge == kWmszTopRight;
  const int32_t w = std::clamp(int32_t(r.Width()), minW, maxW);
  const int32_t h = std::clamp(int32_t(r.Height()), minH, maxH);
  if (movesLeft)
    r.left = r.right - w;
  else
    r.right = r.left + w;
  if (movesTop)
    r.top = r.bottom - h;
  else
    r.bottom = r.top + h;
}

// The system's modal loop of a caption or border drag: the window follows
// the pointer until the button goes up, Escape puts it back, losing the
// capture ends it.
void SizeMoveLoop(WindowHandle h, bool sizing, uint32_t edge) {
  WindowObject* w = PeekWindowObject(h);
  // Without a held button there would be no release to end the loop, so a move or size command
  // sent at such a time does nothing.
  if (!w || !PrimaryDown()) return;
  MinMaxInfo mm;
  // The limits are asked for once and serve the whole drag. The window's procedure runs here, so
  // the pointer taken before the call is looked up again.
  SendMessageW(h, kWmGetMinMaxInfo, 0, reinterpret_cast<LParam>(&mm));
  if (!(w = PeekWindowObject(h))) return;
  // Each step works from this rectangle and the total pointer travel, not from the last position,
  // so clamped steps build up no error. A start at 100 with the pointer gone from 500 to 530 gives
  // 130.
  const Rect start = w->window;
  Point origin;
  GetCursorPos(&origin);
  SetCapture(h);
  SendMessageW(h, kWmEnterSizeMove, 0, 0);
  bool quit = false;
  int32_t quitCode = 0;
  while (PeekWindowObject(h) && GetCapture() == h) {
    // The button may already be up while moves and the release still wait in the queue. The loop
    // ends here only when no input is pending, so the last moves are applied.
    if (!PrimaryDown() && PendingInputEvents() == 0) break;
    Msg m;
    // Zero means quit and a negative result an error; both end the drag. The quit code is kept so
    // the message can be posted again for the outer loop.
    if (GetMessageW(&m, WindowHandle{}, 0, 0) <= 0) {
      quit = m.message == kWmQuit;
      quitCode = int32_t(m.wParam);
      break;
    }
    // The capture went away while waiting, so this message is no part of the drag. It is delivered
    // normally before leaving, or it would be lost.
    if (GetCapture() != h) {
      DispatchMessageW(m);
      break;
    }
    if (m.message == kWmMouseMove && m.hwnd == h) {
      const int32_t dx = m.pt.x - origin.x, dy = m.pt.y - origin.y;
      Rect r = start;
      if (sizing) {
        if (edge == kWmszLeft || edge == kWmszTopLeft || edge == kWmszBottomLeft) r.left += dx;
        if (edge == kWmszRight || edge == kWmszTopRight || edge == kWmszBottomRight) r.right += dx;
        if (edge == kWmszTop || edge == kWmszTopLeft || edge == kWmszTopRight) r.top += dy;
        if (edge == kWmszBottom || edge == kWmszBottomLeft || edge == kWmszBottomRight)
          r.bottom += dy;
        // Clamping comes before the notification, so the window's procedure sees a size within the
        // limits. Its own changes to the rectangle are then used as they are.
        ClampTrack(r, mm, edge);
        SendMessageW(h, kWmSizing, edge, reinterpret_cast<LParam>(&r));
      } else {
        r = Offset(start, dx, dy);
        SendMessageW(h, kWmMoving, 0, reinterpret_cast<LParam>(&r));
      }
      // The notification may have destroyed the window, in which case there is nothing left to
      // move or to notify.
      if (!PeekWindowObject(h)) return;
      SetWindowPos(h, WindowHandle{}, r.left, r.top, int32_t(r.Width()), int32_t(r.Height()),
                   kSwpNoZOrder | kSwpNoActivate);
      continue;
    }
    if (m.hwnd == h && (m.message == kWmLButtonUp || m.message == kWmRButtonUp)) break;
    if (m.message == kWmKeyDown && m.wParam == kVkEscape) {
      SetWindowPos(h, WindowHandle{}, start.left, start.top, int32_t(start.Width()),
                   int32_t(start.Height()), kSwpNoZOrder | kSwpNoActivate);
      break;
    }
    if (m.message == kWmKeyDown && m.wParam == kVkReturn) break;
    // Other mouse messages are dropped during the drag, so no window reacts to clicks or wheel
    // turns meanwhile. Timers, painting and the rest still get through.
    if (m.message >= kWmMouseFirst && m.message <= kWmMouseLast) continue;
    TranslateMessage(m);
    DispatchMessageW(m);
  }
  if (GetCapture() == h) ReleaseCapture();
  if (PeekWindowObject(h)) SendMessageW(h, kWmExitSizeMove, 0, 0);
  // Posted last, after the window has heard that the drag ended, so the loop outside this one also
  // stops.
  if (quit) PostQuitMessage(quitCode);
}

// A caption button pressed: it acts when the button goes up over it.
bool TrackButton(WindowHandle h, const std::function<bool(Point)>& over) {
  if (!PrimaryDown()) return false;
  SetCapture(h);
  // True from the start because the press itself was on the button; a click with no movement must
  // count.
  bool inside = true;
  while (PeekWindowObject(h) && GetCapture() == h) {
    if (!PrimaryDown() && PendingInputEvents() == 0) break;
    Msg m;
    if (GetMessageW(&m, WindowHandle{}, 0, 0) <= 0) {
      if (m.message == kWmQuit) PostQuitMessage(int32_t(m.wParam));
      break;
    }
    if (m.hwnd == h && (m.message == kWmMouseMove || m.message == kWmLButtonUp)) {
      // Tested again on each move and on the release, so sliding off and back on before letting go
      // still presses the button.
      inside = over(m.pt);
      if (m.message == kWmLButtonUp) break;
      continue;
    }
    if (m.message >= kWmMouseFirst && m.message <= kWmMouseLast) continue;
    TranslateMessage(m);
    DispatchMessageW(m);
  }
  if (GetCapture() == h) ReleaseCapture();
  return inside && PeekWindowObject(h);
}

// The button counts as hit while the point under the pointer still gives the same hit code as the
// press.
bool TrackCaptionButton(WindowHandle h, int32_t hit) {
  return TrackButton(h, [&](Point p) { return DefaultHitTest(h, p) == hit; });
}

// A maximised document's button on the frame's bar: the command goes to
// the document shown maximised when the button goes up.
bool TrackDocumentButton(WindowHandle h, Point at) {
  // Zero means no document button is at the point, and false lets the caller try the bar's titles.
  // Once a button is found the result is true even if the release misses it, so the press opens no
  // menu.
  const uint32_t command = MenuBarDocumentCommandAt(h, at);
  if (!command) return false;
  if (TrackButton(h, [&](Point p) { return MenuBarDocumentCommandAt(h, p) == command; }))
    if (const WindowHandle document = MdiMaximizedDocumentOf(h))
      SendMessageW(document, kWmSysCommand, command, 0);
  return true;
}

// Opposite sides share one double arrow, and every code that is not a border side or corner gets
// the plain arrow.
CursorHandle CursorForHit(int32_t hit) {
  uint32_t id = kIdcArrow;
  switch (hit) {
    case kHtLeft:
    case kHtRight:
      id = kIdcSizeWE;
      break;
    case kHtTop:
    case kHtBottom:
      id = kIdcSizeNS;
      break;
    case kHtTopLeft:
    case kHtBottomRight:
      id = kIdcSizeNWSE;
      break;
    case kHtTopRight:
    case kHtBottomLeft:
      id = kIdcSizeNESW;
      break;
    default:
      break;
  }
  return LoadCursorW(nullptr, NumericResourceKey(id));
}

// Menu mode from the keyboard: no character highlights the first bar
// title, a character opens the title with that mnemonic; else a beep.
// Keys during a drag (a mouse button held) open nothing.
void KeyMenu(WindowHandle h, char16_t ch) {
  for (const uint8_t button : {kVkLButton, kVkRButton, kVkMButton, kVkXButton1, kVkXButton2})
    if (GetKeyState(button) < 0) return;
  const MenuHandle bar = GetMenu(h);
  const int32_t title = !bar ? -1 : ch ? MenuBarTitleForMnemonic(h, ch) : 0;
  // Catches a missing bar, an unmatched letter and a bar with no items, where title 0 is already
  // out of range.
  if (title < 0 || title >= GetMenuItemCount(bar)) {
    if (ch) (void)MessageBeep(0);  // no title answers the letter
    return;
  }
  RunMenuBar(h, title, ch ? MenuModeStart::kMnemonic : MenuModeStart::kKeyboard);
}

// Applies the change to this window and then sends the same message to its children, so it travels
// down the tree.
void UpdateUIState(WindowHandle h, WParam wParam) {
  WindowObject* w = PeekWindowObject(h);
  if (!w) return;
  const uint32_t action = LoWord(wParam), bits = HiWord(wParam) & 0x3;
  if (action == kUisSet) w->uiState |= bits;
  if (action == kUisClear) w->uiState &= ~bits;
  if (action == kUisInitialize) w->uiState = kUisfHideAccel | kUisfHideFocus;
  // A copy, because a child's handler may create or destroy windows and change the list during the
  // loop. Each handle is checked again for the same reason.
  const std::vector<WindowHandle> kids = w->children;
  for (WindowHandle c : kids)
    if (PeekWindowObject(c)) SendMessageW(c, kWmUpdateUIState, wParam, 0);
}

}  // namespace

// Tests from the outside in: the window's rectangle, its shape if it has one, the client, then the
// frame. The shape is kept in window coordinates, hence the subtraction.
int32_t DefaultHitTest(WindowHandle window, Point screen) {
  const WindowObject* w = PeekWindowObject(window);
  if (!w) return kHtNowhere;
  const Rect wr = WindowRectOnScreen(*w);
  if (!wr.Contains(screen.x, screen.y)) return kHtNowhere;
  if (w->hasShape && !w->shape.Contains(screen.x - wr.left, screen.y - wr.top)) return kHtNowhere;
  if (ClientRectOnScreen(*w).Contains(screen.x, screen.y)) return kHtClient;
  return HitOfFrame(*w, Point{screen.x - wr.left, screen.y - wr.top});
}

// The object pointer holds only until a message is sent, since the receiver may destroy the
// window. Cases that need it after a send look it up again.
LResult DefWindowProcW(WindowHandle h, uint32_t message, WParam wParam, LParam lParam) {
  WindowObject* w = FindWindowObject(h);
  if (!w) return 0;
  switch (message) {
    case kWmNcCreate: {
      const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
      if (cs && cs->name) w->title = cs->name;
      return 1;
    }
    case kWmNcCalcSize: {
      const Rect in = FrameOf(*w).insets;
      // A nonzero wParam means lParam points to the larger record, whose first rectangle is the
      // one to shrink; otherwise it points to a single rectangle.
      Rect* r = wParam ? &reinterpret_cast<NcCalcSizeParams*>(lParam)->rects[0]
                       : reinterpret_cast<Rect*>(lParam);
      if (!r) return 0;
      Rect c{r->left + in.left, r->top + in.top, r->right - in.right, r->bottom - in.bottom};
      // A window smaller than its frame gets an empty client area instead of one with its sides
      // crossed.
      c.right = std::max(c.right, c.left);
      c.bottom = std::max(c.bottom, c.top);
      *r = c;
      return 0;
    }
    case kWmNcHitTest:
      return DefaultHitTest(h, Point{XFromLParam(lParam), YFromLParam(lParam)});
    case kWmNcPaint:
      // A child window is drawn inactive here, whatever window is active.
      DrawFrame(h, w->parent ? false : GetActiveWindow() == h);
      return 0;
    case kWmNcActivate:
      DrawFrame(h, wParam != 0);
      return 1;
    case kWmActivate:
      // The high word marks a minimised window, which does not take the focus on activation.
      if (LoWord(wParam) != kWaInactive && !HiWord(wParam)) SetFocus(h);
      return 0;
    case kWmMouseActivate:
      if (w->parent) {
        const LResult r = SendMessageW(w->parent, kWmMouseActivate, wParam, lParam);
        if (r) return r;
      }
      return kMaActivate;
    case kWmSetCursor: {
      // A nonzero answer from the parent means it has set the cursor, and this window then leaves
      // it alone.
      if (w->parent && SendMessageW(w->parent, kWmSetCursor, wParam, lParam)) return 1;
      if (!(w = PeekWindowObject(h))) return 0;
      // The code is a signed 16-bit value; without the cast a negative one such as kHtError would
      // arrive as a large positive number.
      const int32_t hit = int16_t(LoWord(uintptr_t(lParam)));
      if (hit == kHtClient) {
        if (w->cls && w->cls->desc.cursor) {
          SetCursor(w->cls->desc.cursor);
          return 1;
        }
        return 0;
      }
      if (hit == kHtError) return 0;
      SetCursor(CursorForHit(hit));
      return 1;
    }
    case kWmMouseWheel:
      if (w->parent) return SendMessageW(w->parent, message, wParam, lParam);
      return 0;
    case kWmNcLButtonDown: {
      const int32_t hit = int32_t(wParam);
      if (hit == kHtMenu) {
        const Point at{XFromLParam(lParam), YFromLParam(lParam)};
        if (!TrackDocumentButton(h, at))
          RunMenuBar(h, MenuBarTitleAt(h, at), MenuModeStart::kClick);
        return 0;
      }
      // The low four bits of the command carry the detail. For sizing the left border gives 1 and
      // each following hit code one more, so the hit codes and the kWmsz edges must keep the same
      // order.
      if (hit == kHtCaption && !w->maximized)
        SendMessageW(h, kWmSysCommand, kScMove | kHtCaption, lParam);
      else if (hit >= kHtLeft && hit <= kHtBottomRight)
        SendMessageW(h, kWmSysCommand, kScSize + uint32_t(hit - kHtLeft + 1), lParam);
      else if (hit == kHtClose || hit == kHtMaxButton || hit == kHtMinButton) {
        if (TrackCaptionButton(h, hit)) {
          // The state is read after the tracking loop, as it may have changed while the button was
          // held.
          uint32_t cmd = kScClose;
          if (hit == kHtMaxButton) cmd = IsZoomed(h) ? kScRestore : kScMaximize;
          if (hit == kHtMinButton) cmd = IsIconic(h) ? kScRestore : kScMinimize;
          SendMessageW(h, kWmSysCommand, cmd, lParam);
        }
      }
      return 0;
    }
    case kWmNcLButtonDblClk:
      // Tested first, so a minimised window is restored even without a maximize box.
      if (int32_t(wParam) == kHtCaption && w->minimized)
        SendMessageW(h, kWmSysCommand, kScRestore, lParam);
      else if (int32_t(wParam) == kHtCaption && (w->style & kWsMaximizeBox))
        SendMessageW(h, kWmSysCommand, w->maximized ? kScRestore : kScMaximize, lParam);
      return 0;
    case kWmSysCommand: {
      // Removes the four detail bits before comparing, so kScSize + 3 still matches kScSize and
      // passes 3 on as the edge.
      const uint32_t cmd = uint32_t(wParam) & 0xFFF0;
      if (cmd == kScMove) SizeMoveLoop(h, false, 0);
      if (cmd == kScSize) SizeMoveLoop(h, true, uint32_t(wParam) & 0xF);
      if (cmd == kScClose) SendMessageW(h, kWmClose, 0, 0);
      if (cmd == kScMinimize) ShowWindow(h, kSwMinimize);
      if (cmd == kScMaximize) ShowWindow(h, kSwShowMaximized);
      if (cmd == kScRestore) ShowWindow(h, kSwRestore);
      if (cmd == kScKeyMenu) KeyMenu(h, char16_t(lParam));
      return 0;
    }
    case kWmSysKeyDown:
      // Bit 29 says Alt is held and bit 30 that the key was already down. Key repeat is thus
      // ignored, and holding Alt+F4 sends one close, not a series.
      if (wParam == kVkF4 && (uintptr_t(lParam) & (1u << 29)) &&
          !(uintptr_t(lParam) & (1u << 30))) {
        const WindowHandle root = RootOf(h);
        SendMessageW(root, kWmSysCommand, kScClose, 0);
      } else if (wParam == kVkMenu || wParam == kVkLMenu || wParam == kVkRMenu) {
        SendMessageW(h, kWmChangeUIState, MakeWParam(kUisClear, kUisfHideAccel), 0);
      }
      return 0;
    case kWmSysKeyUp:
      // F10, or Alt pressed and released alone, highlights the bar.
      if ((wParam == kVkF10 || wParam == kVkMenu || wParam == kVkLMenu || wParam == kVkRMenu) &&
          System().menuKeyAlone) {
        // Cleared before the command goes out, so the same key press cannot start menu mode twice.
        System().menuKeyAlone = false;
        SendMessageW(RootOf(h), kWmSysCommand, kScKeyMenu, 0);
      }
      return 0;
    case kWmSysChar:
      // Alt with a bar title's mnemonic opens that menu.
      if (wParam != u'\r') SendMessageW(RootOf(h), kWmSysCommand, kScKeyMenu, LParam(wParam));
      return 0;
    case kWmChangeUIState: {
      // The request climbs to the topmost parent, which decides, and the update then comes down
      // from there to the whole tree.
      if (w->parent) return SendMessageW(w->parent, message, wParam, lParam);
      const uint32_t action = LoWord(wParam), bits = HiWord(wParam) & 0x3;
      const uint32_t next = action == kUisSet     ? (w->uiState | bits)
                            : action == kUisClear ? (w->uiState & ~bits)
                                                  : (kUisfHideAccel | kUisfHideFocus);
      // When the top window's state already matches, nothing is sent to the children.
      if (next != w->uiState) SendMessageW(h, kWmUpdateUIState, wParam, 0);
      return 0;
    }
    case kWmUpdateUIState:
      UpdateUIState(h, wParam);
      return 0;
    case kWmQueryUIState:
      return LResult(w->uiState);
    case kWmSetText: {
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      w->title = text ? std::u16string(text) : std::u16string();
      // kWsCaption is compared whole because it consists of several bits, and a window may carry
      // just one of them.
      if ((w->style & kWsCaption) == kWsCaption && ShowsOnScreen(*w))
        DrawFrame(h, w->parent ? false : GetActiveWindow() == h);
      return 1;
    }
    case kWmGetText: {
      auto* out = reinterpret_cast<char16_t*>(lParam);
      if (!out || wParam == 0) return 0;
      // The size given includes the terminator: room for 5 and a title of 8 units copies 4, adds
      // the zero and returns 4.
      const size_t n = std::min<size_t>(w->title.size(), size_t(wParam) - 1);
      std::copy_n(w->title.data(), n, out);
      out[n] = 0;
      return LResult(n);
    }
    case kWmGetTextLength:
      return LResult(w->title.size());
    case kWmEraseBkgnd: {
      const BrushHandle brush = w->cls ? w->cls->desc.background : BrushHandle{};
      // Zero tells the sender that the background was not erased.
      if (!brush) return 0;
      const DcHandle dc = HandleFromParam<HandleKind::kDC>(wParam);
      FillRect(dc, Rect{0, 0, int32_t(w->client.Width()), int32_t(w->client.Height())}, brush);
      return 1;
    }
    case kWmPaint: {
      PaintStruct ps;
      // Even with nothing to draw, the begin and end pair marks the area as painted; without it
      // the paint message would keep coming back.
      if (BeginPaint(h, &ps)) EndPaint(h, ps);
      return 0;
    }
    case kWmClose:
      DestroyWindow(h);
      return 0;
    case kWmCancelMode:
      if (GetCapture() == h) ReleaseCapture();
      return 0;
    case kWmGetMinMaxInfo: {
      auto* mm = reinterpret_cast<MinMaxInfo*>(lParam);
      if (!mm) return 0;
      const Rect in = NonClientInsets(w->style, w->exStyle);
      MonitorInfo mi;
      GetMonitorInfoW(MonitorFromWindow(h, kMonitorDefaultToPrimary), &mi);
      const int32_t edge = in.left;
      // A maximised window is pushed out by its edge on all sides so that the border falls outside
      // the work area. A work area 1920 wide from 0 and an edge of 4 give position -4 and width
      // 1928.
      mm->maxPosition = Point{mi.work.left - edge, mi.work.top - edge};
      mm->maxSize =
          Point{int32_t(mi.work.Width()) + 2 * edge, int32_t(mi.work.Height()) + 2 * edge};
      const bool caption = (w->style & kWsCaption) == kWsCaption;
      mm->minTrackSize = Point{std::max(in.left + in.right, caption ? 112 : 0), in.top + in.bottom};
      const Rect vs = VirtualScreen();
      // The largest drag size lets the area inside the frame cover all monitors together.
      mm->maxTrackSize = Point{int32_t(vs.Width()) + in.left + in.right,
                               int32_t(vs.Height()) + in.top + in.bottom};
      return 0;
    }
    case kWmWindowPosChanged: {
      const auto* pos = reinterpret_cast<const WindowPos*>(lParam);
      if (!pos) return 0;
      const uint32_t flags = pos->flags;
      if (!(flags & kSwpNoClientMove))
        SendMessageW(h, kWmMove, 0, MakeLParam(w->client.left, w->client.top));
      // The move handler may have destroyed the window, and the client size read below must be the
      // current one.
      if (!(w = PeekWindowObject(h))) return 0;
      if (!(flags & kSwpNoClientSize)) {
        // Minimised is tested first, so a window with both flags set reports minimised.
        const uint32_t state = w->minimized   ? kSizeMinimized
                               : w->maximized ? kSizeMaximized
                                              : kSizeRestored;
        SendMessageW(h, kWmSize, state,
                     MakeLParam(int32_t(w->client.Width()), int32_t(w->client.Height())));
      }
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace platform
