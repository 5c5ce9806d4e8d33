// Push buttons: a press inside captures the mouse and shows the button
// pushed while the pointer stays on it; a release there clicks. Space does
// the same from the keyboard. A click sends BN_CLICKED to the parent.
#include "platform/ui/blit.h"
#include "platform/ui/cursors.h"
#include "platform/ui/def_window.h"
#include "platform/ui/focus_rect.h"
#include "platform/ui/input.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"

namespace platform::widgets_detail {
namespace {

struct ButtonState {
  bool pushed = false;    // drawn pushed
  bool tracking = false;  // the mouse pressed it
  bool spaceDown = false;
  bool focused = false;
};

bool IsDefault(WindowHandle h) {
  return (uint32_t(GetWindowLongPtrW(h, kGwlStyle)) & 0xF) == kBsDefPushButton;
}

void Paint(WindowHandle h, const ButtonState& s) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect r;
  GetClientRect(h, &r);
  FillRect(dc, r, GetSysColorBrush(kColorBtnFace));
  Rect face = r;
  if (IsDefault(h) || s.focused) {
    FrameBox(dc, face, kColorWindowFrame);
    face = Rect{face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
  }
  if (s.pushed)
    FrameBox(dc, face, kColorBtnShadow);
  else
    DrawRaisedEdge(dc, face);
  const FontHandle old = SelectObject(dc, WidgetFont());
  SetBkMode(dc, BackgroundMode::kTransparent);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? kColorBtnText : kColorGrayText));
  Rect text = face;
  if (s.pushed) text = Offset(text, 1, 1);
  DrawText(dc, GetWindowTextW(h), &text,
           kDtCenter | kDtVCenter | kDtSingleLine | (ShowsAccelerators(h) ? 0 : kDtHidePrefix));
  SelectObject(dc, old);
  if (s.focused && ShowsFocus(h))
    DrawFocusRect(dc, Rect{face.left + 3, face.top + 3, face.right - 3, face.bottom - 3});
  EndPaint(h, ps);
}

void SetPushed(WindowHandle h, ButtonState& s, bool pushed) {
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  InvalidateRect(h, nullptr, false);
  UpdateWindow(h);
}

void Click(WindowHandle h) { NotifyParent(h, kBnClicked); }

LResult Handle(WindowHandle h, ButtonState& state, uint32_t message, WParam wParam, LParam lParam) {
  ButtonState* s = &state;
  switch (message) {
    case kWmPaint:
      Paint(h, *s);
      return 0;
    case kWmGetDlgCode:
      return kDlgcButton | (IsDefault(h) ? kDlgcDefPushButton : kDlgcUndefPushButton);
    case kWmSetFocus:
    case kWmKillFocus:
      s->focused = message == kWmSetFocus;
      if (!s->focused) {
        s->spaceDown = false;
        SetPushed(h, *s, false);
      }
      InvalidateRect(h, nullptr, false);
      return 0;
    case kWmLButtonDown:
    case kWmLButtonDblClk:
      SetFocus(h);
      SetCapture(h);
      s->tracking = true;
      SetPushed(h, *s, true);
      return 0;
    case kWmMouseMove:
      if (s->tracking) {
        Rect r;
        GetClientRect(h, &r);
        SetPushed(h, *s, r.Contains(XFromLParam(lParam), YFromLParam(lParam)));
      }
      return 0;
    case kWmLButtonUp:
      if (s->tracking) {
        const bool inside = s->pushed;
        s->tracking = false;
        SetPushed(h, *s, false);
        if (GetCapture() == h) ReleaseCapture();
        if (inside) Click(h);
      }
      return 0;
    case kWmCaptureChanged:
      if (s->tracking) {
        s->tracking = false;
        SetPushed(h, *s, false);
      }
      return 0;
    case kWmKeyDown:
      if (wParam == kVkSpace && !(uintptr_t(lParam) & (1u << 30))) {
        s->spaceDown = true;
        SetPushed(h, *s, true);
      }
      return 0;
    case kWmKeyUp:
      if (wParam == kVkSpace && s->spaceDown) {
        s->spaceDown = false;
        SetPushed(h, *s, false);
        Click(h);
      }
      return 0;
    case kBmClick:
      if (IsWindowEnabled(h)) Click(h);
      return 0;
    case kBmGetState:
      return (s->pushed ? kBstPushed : 0) | (s->focused ? kBstFocus : 0);
    case kBmSetState:
      SetPushed(h, *s, wParam != 0);
      return 0;
    case kBmSetStyle:
      SetWindowLongPtrW(
          h, kGwlStyle,
          (GetWindowLongPtrW(h, kGwlStyle) & ~intptr_t(0xFFFF)) | intptr_t(wParam & 0xFFFF));
      if (lParam) InvalidateRect(h, nullptr, false);
      return 0;
    case kWmSetText:
    case kWmEnable:
    case kWmUpdateUIState:
      return DefaultAndRedraw(h, message, wParam, lParam);
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

}  // namespace

bool RegisterButtonClass() {
  return RegisterOnce(kButtonClass, StatefulProc<ButtonState, Handle>,
                      {0, LoadCursorW(nullptr, NumericResourceKey(kIdcArrow)), {}});
}

}  // namespace platform::widgets_detail
