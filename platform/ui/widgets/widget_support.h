// What the widget kit's controls share: their state kept behind the first
// window word, the notification to the parent, the font, keyboard cues,
// and the raised and sunken edges they are drawn with.
#pragma once

#include <cstdint>

#include "platform/ui/def_window.h"
#include "platform/ui/gdi.h"
#include "platform/ui/geometry.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/windows.h"

namespace platform::widgets_detail {

[[nodiscard]] FontHandle WidgetFont();

// The control's window style word.
[[nodiscard]] inline uint32_t StyleOf(WindowHandle h) {
  return uint32_t(GetWindowLongPtrW(h, kGwlStyle));
}

// ASCII capitals folded to small letters, as the controls compare texts.
[[nodiscard]] inline char16_t Folded(char16_t c) {
  return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// The control's state object, made at WM_NCCREATE and deleted at
// WM_NCDESTROY; null outside that span.
template <class State>
State* StateOf(WindowHandle h) {
  return reinterpret_cast<State*>(GetWindowLongPtrW(h, 0));
}
template <class State>
State* AttachState(WindowHandle h) {
  auto* state = new State;
  SetWindowLongPtrW(h, 0, reinterpret_cast<intptr_t>(state));
  return state;
}
template <class State>
void DetachState(WindowHandle h) {
  delete StateOf<State>(h);
  SetWindowLongPtrW(h, 0, 0);
}

// The procedure of a control with a state object: the state lives from
// WM_NCCREATE to WM_NCDESTROY, the control paints its whole face (no
// erasing) in the widget font, and Handle answers the rest.
template <class State, LResult (*Handle)(WindowHandle, State&, uint32_t, WParam, LParam)>
LResult StatefulProc(WindowHandle h, uint32_t message, WParam wParam, LParam lParam) {
  if (message == kWmNcCreate) AttachState<State>(h);
  State* s = StateOf<State>(h);
  if (!s) return DefWindowProcW(h, message, wParam, lParam);
  switch (message) {
    case kWmNcDestroy:
      DetachState<State>(h);
      return DefWindowProcW(h, message, wParam, lParam);
    case kWmEraseBkgnd:
      return 1;
    case kWmGetFont:
      return HandleToParam(WidgetFont());
    default:
      return Handle(h, *s, message, wParam, lParam);
  }
}

// WM_COMMAND to the parent: the control's identifier, the code, the control.
void NotifyParent(WindowHandle control, uint16_t code);
// Whether mnemonics (or focus rectangles) show now in the control's window.
[[nodiscard]] bool ShowsAccelerators(WindowHandle control);
[[nodiscard]] bool ShowsFocus(WindowHandle control);
// A one-pixel frame in a system colour.
void FrameBox(DcHandle dc, const Rect& r, int32_t color);
// Two-pixel edges: raised like a button, or sunken like a field.
void DrawRaisedEdge(DcHandle dc, const Rect& r);
void DrawSunkenEdge(DcHandle dc, const Rect& r);

// How a class of ours looks; every one keeps one state word (8 bytes).
struct ClassLook {
  uint32_t style = 0;
  CursorHandle cursor;
  BrushHandle background;
};
// Registers the class unless it is registered already; true when it is.
bool RegisterOnce(const char16_t* name, WindowProc proc, const ClassLook& look = {});
// The default procedure's answer, with the control drawn anew (a new text,
// a change of enabling).
LResult DefaultAndRedraw(WindowHandle h, uint32_t message, WParam wParam, LParam lParam);

// One registration per class; true when it is registered (again).
bool RegisterButtonClass();
bool RegisterStaticClass();
bool RegisterEditClass();
bool RegisterListBoxClass();

}  // namespace platform::widgets_detail
