// Buttons: a press inside captures the mouse and shows the button pushed
// while the pointer stays on it; a release there clicks. Space does the
// same from the keyboard. A click sends BN_CLICKED to the parent. Check
// boxes and radio buttons draw their glyph and label, and keep the check
// the owner gives them: a click never changes it.
#include "platform/ui/widgets/button.h"

#include <algorithm>

#include "platform/ui/blit.h"
#include "platform/ui/cursors.h"
#include "platform/ui/def_window.h"
#include "platform/ui/focus_rect.h"
#include "platform/ui/frame_control.h"
#include "platform/ui/input.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/window_paint.h"

namespace platform::widgets_detail {
namespace {

constexpr int32_t kGlyphSide = 13;
constexpr int32_t kLabelLeft = kGlyphSide + 4;  // a check's label starts after the glyph

struct ButtonState {
  bool pushed = false;    // drawn pushed
  bool tracking = false;  // the mouse pressed it
  // Set by a space key-down and cleared by its key-up or by losing the focus, so a key-up whose
  // press went to another window does not click.
  bool spaceDown = false;
  bool focused = false;
  uint32_t check = kBstUnchecked;
};

enum class Kind { kPush, kCheck, kThreeState, kRadio };

// The style's low four bits hold a number, not flags, so they are compared whole: kBs3State (5)
// contains the bit of kBsRadioButton (4). A value without a case here is treated as a push button.
Kind KindOf(WindowHandle h) {
  switch (StyleOf(h) & kBsKindMask) {
    case kBsCheckBox:
      return Kind::kCheck;
    case kBs3State:
      return Kind::kThreeState;
    case kBsRadioButton:
      return Kind::kRadio;
    default:
      return Kind::kPush;
  }
}

bool IsDefault(WindowHandle h) { return (StyleOf(h) & kBsKindMask) == kBsDefPushButton; }

// The label in a rectangle: one line centred vertically, or with
// BS_MULTILINE wrapped at words and the block centred. The rectangle the
// text took.
Rect DrawLabel(WindowHandle h, DcHandle dc, const Rect& box, uint32_t align) {
  const std::u16string label = GetWindowTextW(h);
  const uint32_t prefix = ShowsAccelerators(h) ? 0 : kDtHidePrefix;
  Rect r = box;
  if (StyleOf(h) & kBsMultiLine) {
    // Measured first because kDtVCenter centres a single line only. Text 26 high in a box 40 high
    // starts (40 - 26) / 2 = 7 down; text taller than the box starts at its top and runs past the
    // bottom.
    Rect calc = box;
    DrawText(dc, label, &calc, align | kDtWordBreak | kDtCalcRect | prefix);
    const int32_t height = int32_t(calc.Height());
    r.top = box.top + std::max(0, (int32_t(box.Height()) - height) / 2);
    r.bottom = r.top + height;
    DrawText(dc, label, &r, align | kDtWordBreak | prefix);
  } else {
    DrawText(dc, label, &r, align | kDtVCenter | kDtSingleLine | prefix);
  }
  // Where the text went, for the focus rectangle.
  Rect used = r;
  // This pass only measures, so the place is worked out again from the size: text 40 wide centred
  // in a box 60 wide at left 10 starts at 10 + (60 - 40) / 2 = 20.
  DrawText(
      dc, label, &used,
      align | kDtCalcRect | prefix | ((StyleOf(h) & kBsMultiLine) ? kDtWordBreak : kDtSingleLine));
  const int32_t width = int32_t(used.Width()), height = int32_t(used.Height());
  const int32_t left = (align & kDtCenter) ? box.left + (int32_t(box.Width()) - width) / 2 : r.left;
  const int32_t top =
      (StyleOf(h) & kBsMultiLine) ? r.top : box.top + (int32_t(box.Height()) - height) / 2;
  return Rect{left, top, left + width, top + height};
}

void PaintPush(WindowHandle h, const ButtonState& s, DcHandle dc, const Rect& r) {
  Rect face = r;
  // A default or focused button gives one pixel all round to a dark frame; the edge, label and
  // focus rectangle are then laid out inside what is left.
  if (IsDefault(h) || s.focused) {
    FrameBox(dc, face, kColorWindowFrame);
    face = Rect{face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
  }
  if (s.pushed)
    FrameBox(dc, face, kColorBtnShadow);
  else
    DrawRaisedEdge(dc, face);
  Rect text{face.left + 3, face.top + 2, face.right - 3, face.bottom - 2};
  // One pixel right and down, so the label seems to sink with the face.
  if (s.pushed) text = Offset(text, 1, 1);
  (void)DrawLabel(h, dc, text, kDtCenter);
  if (s.focused && ShowsFocus(h))
    DrawFocusRect(dc, Rect{face.left + 3, face.top + 3, face.right - 3, face.bottom - 3});
}

void PaintCheck(WindowHandle h, const ButtonState& s, DcHandle dc, const Rect& r) {
  const Kind kind = KindOf(h);
  uint32_t state = kind == Kind::kRadio        ? kDfcsButtonRadio
                   : kind == Kind::kThreeState ? kDfcsButton3State
                                               : kDfcsButtonCheck;
  if (s.check != kBstUnchecked) state |= kDfcsChecked;
  if (s.pushed) state |= kDfcsPushed;
  if (!IsWindowEnabled(h)) state |= kDfcsInactive;
  Rect glyph{r.left, r.top, r.left + kGlyphSide, r.bottom};
  DrawFrameControl(dc, &glyph, kDfcButton, state);
  const Rect text = DrawLabel(h, dc, Rect{r.left + kLabelLeft, r.top, r.right, r.bottom}, kDtLeft);
  // An empty label leaves nothing to frame. The rectangle lies a pixel outside the text, with its
  // right side held to the client area.
  if (s.focused && ShowsFocus(h) && !GetWindowTextW(h).empty())
    DrawFocusRect(
        dc, Rect{text.left - 1, text.top - 1, std::min(text.right + 1, r.right), text.bottom + 1});
}

void PaintButton(WindowHandle h, const ButtonState& s) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect r;
  GetClientRect(h, &r);
  FillRect(dc, r, GetSysColorBrush(kColorBtnFace));
  const FontHandle old = SelectObject(dc, WidgetFont());
  SetBkMode(dc, BackgroundMode::kTransparent);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? kColorBtnText : kColorGrayText));
  if (KindOf(h) == Kind::kPush)
    PaintPush(h, s, dc, r);
  else
    PaintCheck(h, s, dc, r);
  SelectObject(dc, old);
  EndPaint(h, ps);
}

// Repaints at once through UpdateWindow, so even a quick press and release is seen. The early
// return keeps a run of mouse moves from repainting each time.
void SetPushed(WindowHandle h, ButtonState& s, bool pushed) {
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  InvalidateRect(h, nullptr, false);
  UpdateWindow(h);
}

// The parent may destroy the button while it handles this, so callers bring their state up to date
// first and click last.
void Click(WindowHandle h) { NotifyParent(h, kBnClicked); }

void NotifyFocus(WindowHandle h, uint16_t code) {
  if (StyleOf(h) & kBsNotify) NotifyParent(h, code);
}

// Sends no notification, so an owner can call for it while handling a click without starting
// another. A push button has no check and ignores it.
void SetCheck(WindowHandle h, ButtonState& s, WParam value) {
  const Kind kind = KindOf(h);
  if (kind == Kind::kPush) return;
  // Two bits give 0 to 3. On a two-state box 2 (indeterminate) is stored as 1, and 3 is stored as
  // 0 on each kind that has a check.
  uint32_t check = uint32_t(value) & 3;
  if (check == kBstIndeterminate && kind != Kind::kThreeState) check = kBstChecked;
  if (check > kBstIndeterminate) check = kBstUnchecked;
  if (check == s.check) return;
  s.check = check;
  InvalidateRect(h, nullptr, false);
}

LResult HandleMouse(WindowHandle h, ButtonState& s, uint32_t message, LParam lParam) {
  Rect r;
  GetClientRect(h, &r);
  // With the mouse captured the point may lie outside the client area, even at negative
  // coordinates; this tells a press still on the button from one dragged off.
  const bool inside = r.Contains(XFromLParam(lParam), YFromLParam(lParam));
  switch (message) {
    case kWmLButtonDown:
      if (GetFocus() != h) SetFocus(h);
      SetCapture(h);
      s.tracking = true;
      SetPushed(h, s, true);
      return 0;
    case kWmMouseMove:
      if (s.tracking) SetPushed(h, s, inside);
      return 0;
    case kWmLButtonUp:
      if (s.tracking) {
        // Cleared before ReleaseCapture, whose capture-changed message would otherwise find the
        // press still tracked and handle it as cancelled.
        s.tracking = false;
        SetPushed(h, s, false);
        if (GetCapture() == h) ReleaseCapture();
        if (inside) Click(h);
      }
      return 0;
    default:
      return 0;
  }
}

LResult HandleKey(WindowHandle h, ButtonState& s, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case kWmKeyDown:
      // Bit 30 is set when the key was already down, so auto-repeat does not press the button
      // again.
      if (wParam == kVkSpace && !(uintptr_t(lParam) & (1u << 30))) {
        s.spaceDown = true;
        SetPushed(h, s, true);
      }
      return 0;
    case kWmKeyUp:
      if (wParam == kVkSpace && s.spaceDown) {
        s.spaceDown = false;
        SetPushed(h, s, false);
        Click(h);
      }
      return 0;
    case kWmChar: {
      // A check box: + and = ask for the check, - for none (the owner
      // decides, as for a click).
      const Kind kind = KindOf(h);
      if (kind != Kind::kCheck && kind != Kind::kThreeState) return 0;
      // A key asking for what the box already shows sends nothing. Indeterminate counts as not
      // checked here: + clicks and - does not.
      if ((wParam == u'+' || wParam == u'=') && s.check != kBstChecked) Click(h);
      if (wParam == u'-' && s.check == kBstChecked) Click(h);
      return 0;
    }
    default:
      return 0;
  }
}

LResult Handle(WindowHandle h, ButtonState& state, uint32_t message, WParam wParam, LParam lParam) {
  ButtonState* s = &state;
  switch (message) {
    case kWmPaint:
      PaintButton(h, *s);
      return 0;
    case kWmGetDlgCode:
      switch (KindOf(h)) {
        case Kind::kPush:
          return kDlgcButton | (IsDefault(h) ? kDlgcDefPushButton : kDlgcUndefPushButton);
        case Kind::kRadio:
          return kDlgcButton | kDlgcRadioButton;
        default:
          return kDlgcButton;
      }
    case kWmSetFocus:
    case kWmKillFocus:
      s->focused = message == kWmSetFocus;
      if (!s->focused) {
        // The key-up will go to another window, so a pending space press is dropped here without a
        // click.
        s->spaceDown = false;
        SetPushed(h, *s, false);
      }
      InvalidateRect(h, nullptr, false);
      NotifyFocus(h, s->focused ? kBnSetFocus : kBnKillFocus);
      return 0;
    case kWmLButtonDown:
    case kWmLButtonDblClk:
      // The second press of a double click counts as an ordinary press, so fast clicking loses
      // none.
      return HandleMouse(h, *s, kWmLButtonDown, lParam);
    case kWmMouseMove:
    case kWmLButtonUp:
      return HandleMouse(h, *s, message, lParam);
    case kWmCaptureChanged:
      // Another window took the mouse, so the press ends without a click. After a normal release
      // tracking is already false and nothing happens.
      if (s->tracking) {
        s->tracking = false;
        SetPushed(h, *s, false);
      }
      return 0;
    case kWmKeyDown:
    case kWmKeyUp:
    case kWmChar:
      return HandleKey(h, *s, message, wParam, lParam);
    case kBmClick:
      // Goes straight to the notification, without the pushed look, focus or capture of a real
      // press.
      if (IsWindowEnabled(h)) Click(h);
      return 0;
    case kBmGetCheck:
      return KindOf(h) == Kind::kPush ? 0 : LResult(s->check);
    case kBmSetCheck:
      SetCheck(h, *s, wParam);
      return 0;
    case kBmGetState:
      return s->check | (s->pushed ? kBstPushed : 0) | (s->focused ? kBstFocus : 0);
    case kBmSetState:
      SetPushed(h, *s, wParam != 0);
      return 0;
    case kBmSetStyle:
      // Replaces the low 16 bits, where the button's styles are; the high half holds general
      // window styles such as child and visible, which must survive.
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
