/*
 * Drives dialogs from the keyboard and keeps them modal by pumping messages itself. RunModalLoop
 * passes what it reads to IsDialogMessageW, which asks the focused child through WM_GETDLGCODE
 * which keys it wants and turns the others into focus moves, button clicks or WM_COMMAND. Nothing
 * about the controls is cached: child order, styles and dialog codes are read from the windows
 * again for a key, so a control may be hidden, disabled or made the default while the dialog is
 * up.
 */
#include "platform/ui/dialogs/modal_dialog.h"

#include <algorithm>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "platform/ui/monitors.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"

namespace platform {
namespace {

// The children in z-order, which is also the tab order. The list is a snapshot, so messages sent
// while walking it cannot disturb the iteration.
std::vector<WindowHandle> Children(WindowHandle dialog) {
  std::vector<WindowHandle> out;
  for (WindowHandle c = GetWindow(dialog, kGwChild); c; c = GetWindow(c, kGwHwndNext))
    out.push_back(c);
  return out;
}

uint32_t DialogCode(WindowHandle control) {
  return control ? uint32_t(SendMessageW(control, kWmGetDlgCode, 0, 0)) : 0;
}

bool IsPushButton(WindowHandle control) {
  return (DialogCode(control) & (kDlgcDefPushButton | kDlgcUndefPushButton)) != 0;
}

// The control owning the focus inside the dialog: the focus window or the
// dialog's child holding it.
WindowHandle FocusedControl(WindowHandle dialog) {
  WindowHandle f = GetFocus();
  while (f && GetParent(f) && GetParent(f) != dialog) f = GetParent(f);
  // Null when the focus is on the dialog itself or in another window; DialogCode then gives 0, as
  // for a control that wants no keys.
  return f && GetParent(f) == dialog ? f : WindowHandle{};
}

void FocusControl(WindowHandle control) {
  if (!control) return;
  SetFocus(control);
  // 0 to -1 selects the whole text, so typing after a Tab replaces it.
  if (DialogCode(control) & kDlgcHasSetSel) SendMessageW(control, kEmSetSel, 0, -1);
}

void Command(WindowHandle dialog, int32_t id, WindowHandle from) {
  SendMessageW(dialog, kWmCommand, MakeWParam(id, kBnClicked), HandleToParam(from));
}

// A mnemonic: a button clicks, a label hands the focus to the control
// after it. False when no control has it.
bool Mnemonic(WindowHandle dialog, char16_t ch) {
  if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch - u'A' + u'a');
  const std::vector<WindowHandle> children = Children(dialog);
  for (size_t i = 0; i < children.size(); ++i) {
    const WindowHandle c = children[i];
    if (!IsWindowVisible(c) || !IsWindowEnabled(c)) continue;
    const uint32_t code = DialogCode(c);
    if (!(code & (kDlgcButton | kDlgcStatic))) continue;
    if (MenuMnemonic(GetWindowTextW(c)) != ch) continue;
    if (code & kDlgcButton) {
      SetFocus(c);
      SendMessageW(c, kBmClick, 0, 0);
    } else {
      // The search starts behind the label, so its place in the child order decides which control
      // it names. Null is ignored by FocusControl, yet the key still counts as handled.
      FocusControl(GetNextDlgTabItem(dialog, c, false));
    }
    return true;
  }
  return false;
}

}  // namespace

WindowHandle GetDlgItem(WindowHandle dialog, int32_t id) {
  for (WindowHandle c : Children(dialog))
    if (int32_t(GetWindowLongPtrW(c, kGwlpId)) == id) return c;
  return WindowHandle{};
}

WindowHandle GetNextDlgTabItem(WindowHandle dialog, WindowHandle control, bool previous) {
  std::vector<WindowHandle> children = Children(dialog);
  // Reversed, the same forward search finds the previous control.
  if (previous) std::reverse(children.begin(), children.end());
  const auto takes = [](WindowHandle c) {
    return IsWindowVisible(c) && IsWindowEnabled(c) &&
           (GetWindowLongPtrW(c, kGwlStyle) & kWsTabStop);
  };
  const auto at = std::find(children.begin(), children.end(), control);
  // A control not in the list, null included, starts at the last index, so the first step wraps to
  // index 0. With no children the subtraction wraps around, but the loop below then never runs and
  // the value stays unused.
  const size_t start = at == children.end() ? children.size() - 1 : size_t(at - children.begin());
  // k reaches size(), so the given control itself is tried last: with four children and start 2
  // the order is 3, 0, 1, 2. A sole tab stop therefore gets the focus back.
  for (size_t k = 1; k <= children.size(); ++k) {
    const WindowHandle c = children[(start + k) % children.size()];
    if (takes(c)) return c;
  }
  return WindowHandle{};
}

bool IsDialogMessageW(WindowHandle dialog, const Msg& msg) {
  if (!IsWindow(dialog) || (msg.hwnd != dialog && !IsChild(dialog, msg.hwnd))) return false;
  const WindowHandle focus = FocusedControl(dialog);
  const uint32_t code = DialogCode(focus);
  if (msg.message == kWmKeyDown && !(code & kDlgcWantAllKeys)) {
    switch (msg.wParam) {
      case kVkTab:
        // This break leaves only the switch; the key then goes on to the focused control through
        // the dispatch at the end.
        if (code & kDlgcWantTab) break;
        // Shows the focus rectangles, which may be hidden until the keyboard is used.
        SendMessageW(dialog, kWmChangeUIState, MakeWParam(kUisClear, kUisfHideFocus), 0);
        FocusControl(GetNextDlgTabItem(dialog, focus, GetKeyState(kVkShift) < 0));
        return true;
      case kVkLeft:
      case kVkRight:
      case kVkUp:
      case kVkDown:
        if ((code & kDlgcWantArrows) || !IsPushButton(focus)) break;
        {
          const bool back = msg.wParam == kVkLeft || msg.wParam == kVkUp;
          const WindowHandle next = GetNextDlgTabItem(dialog, focus, back);
          // Arrows stay among push buttons: if the next tab stop is something else the focus does
          // not move, but the key is still consumed.
          if (IsPushButton(next)) FocusControl(next);
        }
        return true;
      case kVkReturn: {
        if (IsPushButton(focus)) {
          SendMessageW(focus, kBmClick, 0, 0);
          return true;
        }
        for (WindowHandle c : Children(dialog))
          if (DialogCode(c) & kDlgcDefPushButton) {
            // A disabled default button swallows Enter; it does not fall through to the IDOK
            // command below.
            if (IsWindowEnabled(c)) Command(dialog, int32_t(GetWindowLongPtrW(c, kGwlpId)), c);
            return true;
          }
        Command(dialog, kIdOk, WindowHandle{});
        return true;
      }
      case kVkEscape:
        Command(dialog, kIdCancel, WindowHandle{});
        return true;
      default:
        break;
    }
  }
  // Space and control characters are left out for WM_CHAR, so a space still reaches the focused
  // control.
  if (msg.message == kWmSysChar ||
      (msg.message == kWmChar && !(code & kDlgcWantChars) && msg.wParam > 0x20)) {
    if (Mnemonic(dialog, char16_t(msg.wParam))) return true;
    if (msg.message == kWmSysChar) {
      (void)MessageBeep(0);  // Alt with a letter no control has
      return true;
    }
  }
  // Reached by messages no rule above consumed. TranslateMessage makes the WM_CHAR or WM_SYSCHAR
  // that comes back here later as a mnemonic, and the true result keeps the caller from
  // dispatching twice.
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return true;
}

bool KeepDialogFocus(WindowHandle dialog, WParam activation, WindowHandle* saved) {
  if (LoWord(activation) == kWaInactive) {
    const WindowHandle focus = GetFocus();
    // When the focus has already left the dialog, the control saved earlier is kept.
    if (focus && IsChild(dialog, focus)) *saved = focus;
    return false;
  }
  // A nonzero high word means the window is minimised. The saved control may since have been
  // destroyed, hidden or disabled, so it is checked again.
  if (HiWord(activation) || !IsWindow(*saved) || !IsChild(dialog, *saved) ||
      !IsWindowVisible(*saved) || !IsWindowEnabled(*saved))
    return false;
  SetFocus(*saved);
  return true;
}

void CenterWindowOn(WindowHandle window, WindowHandle on) {
  Rect me, area;
  if (!GetWindowRect(window, &me)) return;
  MonitorInfo mi;
  const MonitorHandle monitor = on ? MonitorFromWindow(on, kMonitorDefaultToNearest)
                                   : MonitorFromWindow({}, kMonitorDefaultToPrimary);
  const bool haveMonitor = GetMonitorInfoW(monitor, &mi);
  if (!on || !GetWindowRect(on, &area)) area = haveMonitor ? mi.work : Rect{0, 0, 1920, 1080};
  int32_t x = area.left + (int32_t(area.Width()) - int32_t(me.Width())) / 2;
  int32_t y = area.top + (int32_t(area.Height()) - int32_t(me.Height())) / 2;
  if (haveMonitor) {
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    // A 2000-pixel window on a work area from 0 to 1920 gets the bounds 0 and 0, so its left edge
    // stays visible.
    x = std::clamp(x, mi.work.left, std::max(mi.work.left, mi.work.right - int32_t(me.Width())));
    y = std::clamp(y, mi.work.top, std::max(mi.work.top, mi.work.bottom - int32_t(me.Height())));
  }
  SetWindowPos(window, WindowHandle{}, x, y, 0, 0, kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
}

void RunModalLoop(WindowHandle dialog, WindowHandle owner, WindowHandle focus, const bool& done) {
  const WindowHandle root = owner ? GetAncestor(owner, kGaRoot) : WindowHandle{};
  // True only if this call is the one that disables the root. In nested dialogs the inner loop
  // thus leaves alone a window the outer one blocked.
  const bool reenable = root && IsWindowEnabled(root);
  const WindowHandle ownerFocus = GetFocus();  // given back with the activation
  CenterWindowOn(dialog, root);
  if (reenable) EnableWindow(root, false);
  ShowWindow(dialog, kSwShow);
  SetActiveWindow(dialog);
  FocusControl(focus);
  UpdateWindow(dialog);
  bool quit = false;
  int32_t quitCode = 0;
  // `done` is a reference to the caller's variable and is read again after each message, so a
  // handler run by the dispatch can end the loop.
  while (!done && IsWindow(dialog)) {
    Msg m;
    if (GetMessageW(&m, WindowHandle{}, 0, 0) <= 0) {
      quit = m.message == kWmQuit;
      quitCode = int32_t(m.wParam);
      break;
    }
    // False means another window's message, such as the disabled owner's repaint, which must still
    // be delivered.
    if (!IsDialogMessageW(dialog, m)) {
      TranslateMessage(m);
      DispatchMessageW(m);
    }
  }
  // The owner comes back before the dialog goes, so activation returns to it;
  // an owner still blocked by another dialog is left to that dialog.
  if (reenable && IsWindow(root)) EnableWindow(root, true);
  if (root && IsWindow(root) && IsWindowVisible(root) && IsWindowEnabled(root)) {
    SetActiveWindow(root);
    if (IsWindow(ownerFocus) && IsChild(root, ownerFocus)) SetFocus(ownerFocus);
  }
  // Posted again so that the loop that called into this one ends too, with the same exit code.
  if (quit) PostQuitMessage(quitCode);
}

}  // namespace platform
