// What the widget kit's controls share: their state kept behind the first
// window word, the notification to the parent, the font, keyboard cues,
// and the raised and sunken edges they are drawn with.
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/windows.h"

namespace platform::widgets_detail {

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

// WM_COMMAND to the parent: the control's identifier, the code, the control.
void NotifyParent(WindowHandle control, uint16_t code);
[[nodiscard]] FontHandle WidgetFont();
// Whether mnemonics (or focus rectangles) show now in the control's window.
[[nodiscard]] bool ShowsAccelerators(WindowHandle control);
[[nodiscard]] bool ShowsFocus(WindowHandle control);
// A one-pixel frame in a system colour.
void FrameBox(DcHandle dc, const Rect& r, int32_t color);
// Two-pixel edges: raised like a button, or sunken like a field.
void DrawRaisedEdge(DcHandle dc, const Rect& r);
void DrawSunkenEdge(DcHandle dc, const Rect& r);

// One registration per class; true when it is registered (again).
bool RegisterButtonClass();
bool RegisterStaticClass();
bool RegisterEditClass();
bool RegisterListBoxClass();

}  // namespace platform::widgets_detail
