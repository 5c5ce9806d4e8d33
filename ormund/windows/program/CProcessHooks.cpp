/*
 * Connects the process's message handling to the windows, popups, tips and desktop. The hooks
 * object holds no state: each call asks those layers afresh, so one shared instance is enough.
 * Button presses are put to the open popups, pointer positions become hover in the window beneath,
 * and Enter or mnemonics reach floating windows.
 */
#include "ormund/windows/program/CProcessHooks.h"

#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/popups/CPopup.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/views/CTip.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

void CProcessHooks::ClearHoveredView() { CView::ClearHoveredView(); }

// Every early exit except the drag one clears the hover, so no view stays hovered once the pointer
// has no active window to act on. Without a process object the activity check is skipped.
void CProcessHooks::UpdateHover(const CMouseEvent& event) {
  CProcess* process = CProcess::Current();
  if (process && !process->IsActive()) {
    ClearHoveredView();
    return;
  }
  CWindow* window = CWindow::WindowUnderPoint(event.GetPoint());
  if (!window || !window->IsActive()) {
    ClearHoveredView();
    return;
  }
  // Bounds and point must both be in screen coordinates for the test. The CView:: qualification
  // calls the base versions even if CWindow overrides them.
  CRect bounds = window->CView::GetBounds();
  bounds += window->CView::GetScreenOffset();
  if (!bounds.ContainsPoint(event.GetPoint())) {
    ClearHoveredView();
    return;
  }
  if (!window->AcceptsMouseEvents()) {
    if (CSystemCursor* arrow = GetArrowCursor()) arrow->Set();
    ClearHoveredView();
    return;
  }
  // A drag over the window hovers through its drop target instead.
  CDesktop* desktop = CDesktop::Instance(false);
  if (desktop && desktop->GetDragWindow() == window) return;
  // The caller's event is const and in screen coordinates, so a copy carries the window's local
  // point.
  CMouseEvent local(event);
  local.SetPoint(window->CView::ScreenToLocal(event.GetPoint()));
  window->DispatchMouseMoved(local);
}

bool CProcessHooks::IsDesktopModal() {
  CDesktop* desktop = CDesktop::Instance(false);
  return desktop && desktop->IsModal();
}

void CProcessHooks::SetApplicationActive(bool active) {
  CDesktop::Instance(true)->SetApplicationActive(active);
}

// Enter in a floating window gives up the target there and brings the owner forward; it counts as
// handled even when there is no owner. Any other key, or Enter elsewhere, is tried as a palette
// mnemonic.
bool CProcessHooks::HandleKeyInFloatingWindows(CKeyboardMessage* message) {
  if (!message) return false;
  if (message->IsEnterKey()) {
    if (auto* view = dynamic_cast<CView*>(CurrentTargetOnly())) {
      CWindow* window = view->GetWindow();
      if (window && window->IsFloating()) {
        (void)window->PassTargetUp(false);
        if (CWindow* owner = window->GetOwnerWindow()) owner->BringToFront();
        return true;
      }
    }
  }
  return CWindow::HandleMnemonicInAnyPalette(message);
}

CProcessHooks& ProcessHooks() {
  static CProcessHooks hooks;
  return hooks;
}

namespace {

// Covers presses and double clicks in client and non-client areas. Releases and moves are left
// out, so they pass FilterMessage even while a popup is open.
bool IsButtonPress(uint32_t message) {
  switch (message) {
    case platform::kWmLButtonDown:
    case platform::kWmLButtonDblClk:
    case platform::kWmRButtonDown:
    case platform::kWmRButtonDblClk:
    case platform::kWmMButtonDown:
    case platform::kWmMButtonDblClk:
    case platform::kWmXButtonDown:
    case platform::kWmXButtonDblClk:
    case platform::kWmNcLButtonDown:
    case platform::kWmNcLButtonDblClk:
    case platform::kWmNcRButtonDown:
    case platform::kWmNcRButtonDblClk:
    case platform::kWmNcMButtonDown:
    case platform::kWmNcMButtonDblClk:
    case platform::kWmNcXButtonDown:
    case platform::kWmNcXButtonDblClk:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CProcessHooks::FilterMessage(const platform::Msg& msg) {
  FilterMessageForTips(msg);
  if (!IsButtonPress(msg.message) || !CPopup::AnyOpen()) return true;
  return CPopup::DismissForClick(msg.hwnd, CPoint(msg.pt.x, msg.pt.y));
}

}  // namespace Ormund
