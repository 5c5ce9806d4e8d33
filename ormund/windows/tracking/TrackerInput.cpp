/*
 * Decides, message by message, whether a running tracker, the window or nobody gets the input.
 * With no current tracker the window keeps the message and the result is left untouched. Otherwise
 * the result is preset to 0, then moves, cursor requests and cancel mode are settled first, mouse
 * buttons next and keys last; whatever matches none of these goes back to the window.
 */
#include "ormund/windows/tracking/TrackerInput.h"

#include "ormund/core/CMouseButtonEventBase.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/views/CView.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

// The button of a press or release message; none for other messages.
CObjID ButtonOf(const platform::Msg& m, bool& down) {
  down = true;
  switch (m.message) {
    // Release cases clear the flag and fall into the press cases, so both name the same button; a
    // double click counts as a press.
    case platform::kWmLButtonUp:
      down = false;
      [[fallthrough]];
    case platform::kWmLButtonDown:
    case platform::kWmLButtonDblClk:
      return PrimaryMouseButtonID();
    case platform::kWmRButtonUp:
      down = false;
      [[fallthrough]];
    case platform::kWmRButtonDown:
    case platform::kWmRButtonDblClk:
      return ContextMouseButtonID();
    case platform::kWmMButtonUp:
      down = false;
      [[fallthrough]];
    case platform::kWmMButtonDown:
    case platform::kWmMButtonDblClk:
      return TertiaryMouseButtonID();
    case platform::kWmXButtonUp:
      down = false;
      [[fallthrough]];
    case platform::kWmXButtonDown:
    case platform::kWmXButtonDblClk:
      // The high word is 1 for the first extra button, which is the backward one; other values
      // give forward.
      return platform::HiWord(m.wParam) == 1 ? BackwardMouseButtonID() : ForwardMouseButtonID();
    default:
      return CObjID();
  }
}

}  // namespace

TrackerRoute RouteToTracker(const platform::Msg& m, intptr_t& result) {
  CTracker* tracker = CTracker::Current();
  if (!tracker) return TrackerRoute::kWindow;
  result = 0;
  if (m.message == platform::kWmMouseMove) return TrackerRoute::kHandled;
  if (m.message == platform::kWmSetCursor) {
    // A result of 1 tells Windows that the cursor is settled, so it looks no further.
    result = 1;
    return TrackerRoute::kHandled;
  }
  if (m.message == platform::kWmCancelMode) {
    tracker->EndTracking();
    return TrackerRoute::kHandled;
  }
  bool down = false;
  const CObjID button = ButtonOf(m, down);
  if (button != CObjID()) {
    if (!down) {
      // Releases of other buttons are swallowed without ending the loop.
      if (button == tracker->GetStartEvent().GetButton()) tracker->Finish();
      return TrackerRoute::kHandled;
    }
    // The 16-bit casts keep the sign: a low word of 0xFFFB becomes -5, a point left of the client
    // area.
    if (tracker->TakesPresses() && tracker->IsRunning()) {
      // Signed client coordinates of the message's window, to the screen.
      platform::Point p{int16_t(platform::LoWord(uintptr_t(m.lParam))),
                        int16_t(platform::HiWord(uintptr_t(m.lParam)))};
      (void)platform::ClientToScreen(m.hwnd, &p);
      CMouseButtonEvent press(CPoint(p.x, p.y), ReadModifierKeys(false), GetTickSeconds(), button,
                              FrameworkIDs().fMouseDown);
      tracker->MouseDownEvent(press);
    }
    return TrackerRoute::kHandled;
  }
  if (m.message >= platform::kWmKeyFirst && m.message <= platform::kWmKeyLast) {
    CView* view = tracker->GetView();
    if (tracker->WantsKeys() && tracker->IsRunning() && (!view || view->IsCurrentTarget())) {
      CKeyboardMessage key(m, false);
      tracker->KeyEvent(&key);
      return TrackerRoute::kHandled;
    }
    return TrackerRoute::kUnhandled;
  }
  return TrackerRoute::kWindow;
}

}  // namespace Ormund
