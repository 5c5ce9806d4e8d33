// The window's native message switch and its handlers: painting, mouse,
// cursor, keys, commands, activation, size limits and the size and move
// notifications. The mouse tracker, the MDI client and the popups they hand
// messages to live above the window folder and are reached through the
// tables the framework's start fills (WindowMessageState.h).
#include "ormund/windows/window/CWindow.h"

#include <algorithm>

#include "ormund/core/CException.h"
#include "ormund/core/CTrackerBase.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/menus/CMenuBar.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/views/CTip.h"
#include "ormund/windows/window/CNativeControlLink.h"
#include "ormund/windows/window/CWindowParts.h"
#include "ormund/windows/window/ThreadWindows.h"
#include "ormund/windows/window/WindowMessageState.h"
#include "platform/ui/def_window.h"
#include "platform/ui/input.h"
#include "platform/ui/mdi.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/theme.h"
#include "platform/ui/widgets/combo_box.h"
#include "platform/ui/widgets/tooltip.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

// The close key.
using platform::kVkF4;

// The largest frame a window may be tracked to, and the growth of the
// system's maximised size below it.
constexpr int32_t kMaxTrackSize = 32767;
constexpr int32_t kMaxSizeGrowthLimit = 16320;
// OnGetMinMaxInfo adds this only to an axis below the limit above: a system width of 1936 becomes
// 2000, while 16320 or more stays as it is.
constexpr int32_t kMaxSizeGrowth = 64;
// A maximum size at this value means no limit. OnGetMinMaxInfo must not add frame insets to it,
// because the sum would overflow int32_t.
constexpr int32_t kUnlimited = 0x7FFFFFFF;

// Shared by the windows of the process, not kept per window, so a repeat goes on counting when the
// target changes in the middle of a held key.
CKeyRepeatRecord gKeyRepeat;
// Whether the last key-down was handled; HandleKeyMessage uses it to swallow the character that
// follows.
bool gLastKeyHandled = false;
// Set when the application loses activation and cleared by whichever activation message comes
// first, so that the process is resumed once.
bool gApplicationInactive = false;
PopupCloser gPopupCloser = nullptr;
CWindowTrackerHooks gTrackerHooks;
MdiClientNotifier gMdiClientNotifier = nullptr;

// What the running tracker takes; the framework's error when nobody filled
// the table.
const CWindowTrackerHooks& TrackerHooks() {
  // All five entries are checked whichever one the caller wants, so a half-filled table fails at
  // the first use and not in the middle of a drag.
  if (!gTrackerHooks.press || !gTrackerHooks.release || !gTrackerHooks.takesKeys ||
      !gTrackerHooks.key || !gTrackerHooks.cancel)
    ThrowFrameworkNotStarted();
  return gTrackerHooks;
}

bool TrackerRuns() { return CTrackerBase::Current() != nullptr; }

// The fallback covers messages that arrive while no process object exists.
double MessageTime() {
  if (CProcess* process = CProcess::Current()) return process->GetCurrentMessageTime();
  return GetTickSeconds();
}

CModifierKeys CurrentModifiers() { return ReadModifierKeys(true); }

// A press or release at `local` reaches the window's views only inside its
// region while it shows.
bool ReachesViews(const CWindow& window, const CPoint& local) {
  // Visibility is tested first, so a hidden window never asks for its region. The point must
  // already be in local coordinates, and both callers convert it before they ask.
  if (!window.IsShown() || !window.IsVisible()) return false;
  CRegion region;
  window.GetRegion(region);
  return region.ContainsPoint(local);
}

CPoint PointOf(platform::LParam lParam) {
  return CPoint(platform::XFromLParam(lParam), platform::YFromLParam(lParam));
}

void SetArrowAndClearHover() {
  if (CSystemCursor* arrow = GetArrowCursor()) arrow->Set();
  CView::ClearHoveredView();
}

// After a reactivation: resume the process and pick up a theme change.
void ResumeAfterInactive(CWindow& window) {
  // The flag goes down before the process resumes, so an activation message that arrives during
  // the resume does not start a second one.
  gApplicationInactive = false;
  if (CProcess* process = CProcess::Current()) process->ResumeTree(0);
  window.ReloadThemeIfChanged();
}

}  // namespace

// This accessor and the next two hand out references, so code elsewhere can change the very state
// that the handlers here read.
CKeyRepeatRecord& KeyRepeatRecord() { return gKeyRepeat; }
bool& LastKeyHandled() { return gLastKeyHandled; }
bool& ApplicationInactive() { return gApplicationInactive; }
void ThrowFrameworkNotStarted() { throw CDebugError(kFrameworkNotStarted, __FILE__, __LINE__); }
void SetPopupCloser(PopupCloser closer) { gPopupCloser = closer; }
// OnActivateApp passes false when the application goes inactive and OnCancelMode passes true.
// Either one throws if no closer has been installed.
void CloseOpenPopups(bool hideVisible) {
  if (!gPopupCloser) ThrowFrameworkNotStarted();
  gPopupCloser(hideVisible);
}
// The table is copied without a check; TrackerHooks() tests it on use.
void SetWindowTrackerHooks(const CWindowTrackerHooks& hooks) { gTrackerHooks = hooks; }
void SetMdiClientNotifier(MdiClientNotifier notifier) { gMdiClientNotifier = notifier; }

// After this the next key-down counts as the first, even if the same key is still held.
void CWindow::ResetKeyRepeat() { gKeyRepeat = CKeyRepeatRecord(); }

// ---- The switch ----

platform::LResult CWindow::HandleWindowMessage(uint32_t message, platform::WParam wParam,
                                               platform::LParam lParam) {
  const Record r{message, wParam, lParam};
  switch (message) {
    case platform::kWmMove:
      return OnMove(r);
    case platform::kWmSize:
      return OnSize(r);
    case platform::kWmActivate:
      return OnActivate(r);
    case platform::kWmSetFocus:
      return OnSetFocus(r);
    case platform::kWmKillFocus:
      return OnKillFocus(r);
    case platform::kWmEnable:
      return OnEnable(r);
    case platform::kWmPaint:
      return OnPaint(r);
    case platform::kWmClose:
      return OnClose(r);
    case platform::kWmEraseBkgnd:
      return OnEraseBackground(r);
    case platform::kWmShowWindow:
      return OnShowWindow(r);
    case platform::kWmActivateApp:
      return OnActivateApp(r);
    case platform::kWmCancelMode:
      return OnCancelMode(r);
    case platform::kWmSetCursor:
      return OnSetCursor(r);
    case platform::kWmMouseActivate:
      return OnMouseActivate(r);
    case platform::kWmGetMinMaxInfo:
      return OnGetMinMaxInfo(r);
    case platform::kWmDrawItem:
      return OnDrawItem(r);
    case platform::kWmMeasureItem:
      return OnMeasureItem(r);
    case platform::kWmWindowPosChanged:
      return OnWindowPosChanged(r);
    case platform::kWmNotify:
      // A tooltip asks for the current tip's text.
      if (lParam && reinterpret_cast<const platform::NotifyHeader*>(lParam)->code ==
                        platform::kTtnGetDispInfoW) {
        (void)SupplyTipText(reinterpret_cast<platform::ToolTipDispInfo*>(lParam));
        return 0;
      }
      return OnOtherMessage(r);
    case platform::kWmNotifyFormat:
      if (lParam == platform::kNfRequery) return platform::kNfrUnicode;
      return OnOtherMessage(r);
    case platform::kWmDisplayChange:
      return OnDisplayChange(r);
    case platform::kWmNcActivate:
      return OnNcActivate(r);
    case platform::kWmKeyDown:
    case platform::kWmKeyUp:
    case platform::kWmChar:
    case platform::kWmDeadChar:
      return OnKey(r);
    case platform::kWmSysKeyDown:
    case platform::kWmSysKeyUp:
    case platform::kWmSysChar:
    case platform::kWmSysDeadChar:
      return OnSysKey(r);
    case platform::kWmCommand:
      return OnCommand(r);
    case platform::kWmHScroll:
    case platform::kWmVScroll:
      return OnScroll(r);
    case platform::kWmInitMenu:
      return OnInitMenu(r);
    case platform::kWmInitMenuPopup:
      return OnInitMenuPopup(r);
    case platform::kWmMenuSelect:
      return OnMenuSelect(r);
    case platform::kWmChangeUIState:
      return OnChangeUIState(r);
    case platform::kWmUpdateUIState:
      return OnUpdateUIState(r);
    case platform::kWmMouseMove:
      return OnMouseMove(r);
    case platform::kWmLButtonDown:
      return OnLeftButtonDown(r);
    case platform::kWmLButtonUp:
      return OnLeftButtonUp(r);
    case platform::kWmLButtonDblClk:
      return OnLeftButtonDoubleClick(r);
    case platform::kWmRButtonDown:
      return OnRightButtonDown(r);
    case platform::kWmRButtonUp:
      return OnRightButtonUp(r);
    case platform::kWmRButtonDblClk:
      return OnRightButtonDoubleClick(r);
    case platform::kWmMButtonDown:
      return OnMiddleButtonDown(r);
    case platform::kWmMButtonUp:
      return OnMiddleButtonUp(r);
    case platform::kWmMButtonDblClk:
      return OnMiddleButtonDoubleClick(r);
    case platform::kWmMouseWheel:
      return OnMouseWheel(r);
    case platform::kWmXButtonDown:
      return OnXButtonDown(r);
    case platform::kWmXButtonUp:
      return OnXButtonUp(r);
    case platform::kWmXButtonDblClk:
      return OnXButtonDoubleClick(r);
    case platform::kWmSizing:
      return OnSizing(r);
    case platform::kWmMoving:
      return OnMoving(r);
    case platform::kWmMdiActivate:
      return OnMdiActivate(r);
    case platform::kWmEnterSizeMove:
      return OnEnterSizeMove(r);
    case platform::kWmExitSizeMove:
      return OnExitSizeMove(r);
    case platform::kWmDropFiles:
      return OnDropFiles(r);
    case platform::kWmThemeChanged:
      return OnThemeChanged(r);
    default:
      return OnOtherMessage(r);
  }
}

// The system has separate default procedures for MDI frames and MDI children, and their
// activation, maximising and menu handling depend on the right one being called. A frame whose
// client window does not exist yet falls through to DefWindowProcW.
platform::LResult CWindow::DefaultProcessing(const Record& r) {
  if (IsMDIFrame()) {
    if (const platform::WindowHandle client = GetMDIClientWindow())
      return platform::DefFrameProcW(fHandle, client, r.message, r.wParam, r.lParam);
  } else if (IsMDIDocument()) {
    return platform::DefMDIChildProcW(fHandle, r.message, r.wParam, r.lParam);
  }
  return platform::DefWindowProcW(fHandle, r.message, r.wParam, r.lParam);
}

// ---- Painting ----

platform::LResult CWindow::OnPaint(const Record&) {
  // Collect what the system wants redrawn; drawing comes after the paint
  // pair, through the context.
  CRegion update;
  (void)platform::GetUpdateRgn(fHandle, update.GetHandle(), false);
  // Into the pending region only: the system already has it.
  CContext::InvalidateUpdateRegion(update);
  // BeginPaint validates the update region, so the region had to be copied before this call;
  // afterwards GetUpdateRgn would report it empty.
  platform::PaintStruct paint;
  (void)platform::BeginPaint(fHandle, &paint);
  const CRect painted(paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                      paint.rcPaint.bottom);
  // The paint rectangle is added as well, since BeginPaint may report an area that the copied
  // region did not hold. An empty rectangle adds nothing.
  if (painted.Width() > 0 && painted.Height() > 0)
    CContext::InvalidateUpdateRegion(CRegion(painted));
  (void)platform::EndPaint(fHandle, paint);
  // Runs after EndPaint and draws what the two calls above put into the pending region.
  Refresh(true);
  return 0;
}

// ---- Mouse ----

platform::LResult CWindow::OnMouseMove(const Record& r) {
  // While a tracker runs, the views hear nothing of the move and the hover state stays as it was.
  if (TrackerRuns()) return 0;
  // An inactive window gives no hover feedback. The arrow and the cleared hover also undo what a
  // view had set before the window lost activation.
  if (!IsActive() || !IsVisible()) {
    SetArrowAndClearHover();
    return 0;
  }
  CMouseEvent event(ContextToLocal(PointOf(r.lParam)), CurrentModifiers(), MessageTime());
  DispatchMouseMoved(event);
  return 0;
}

// Builds the event in client coordinates, then converts it to whatever the chosen route expects:
// local for the window's views, screen for the tracker. Each button's handler comes through here
// and differs only in the button ID.
void CWindow::DispatchPress(const Record& r, CObjID button) {
  const CObjID kind = FrameworkIDs().fMouseDown;
  CMouseButtonEvent event(PointOf(r.lParam), CurrentModifiers(), MessageTime(), button, kind);
  // Every button takes the route the core gives the left one.
  switch (RouteLeftButtonDown()) {
    case LeftButtonRoute::Window: {
      event.SetPoint(ContextToLocal(event.GetPoint()));
      if (!ReachesViews(*this, event.GetPoint())) return;
      // The saver is created before FocusAndClip changes the port and lives until the end of this
      // case, so it spans the whole dispatch.
      CPortStateSaver saver(*this);
      FocusAndClip();
      DispatchMouseDown(event);
      return;
    }
    case LeftButtonRoute::Tracker: {
      // A tracker may follow the mouse across windows, so it gets screen coordinates: a press at
      // client (10, 20) in a window whose client origin is (100, 50) is passed on as (110, 70).
      CPoint screen = event.GetPoint();
      screen += GetClientOrigin();
      event.SetPoint(screen);
      TrackerHooks().press(event);
      return;
    }
    case LeftButtonRoute::Nobody:
      return;
  }
}

// A running tracker gets every release, wherever it happens, and is told only the button. Without
// one, the release goes to the views under the same region test as a press, so a release outside
// the region is dropped.
void CWindow::DispatchRelease(const Record& r, CObjID button) {
  if (TrackerRuns()) {
    TrackerHooks().release(button);
    return;
  }
  CMouseButtonEvent event(ContextToLocal(PointOf(r.lParam)), CurrentModifiers(), MessageTime(),
                          button, FrameworkIDs().fMouseUp);
  if (!ReachesViews(*this, event.GetPoint())) return;
  CPortStateSaver saver(*this);
  FocusAndClip();
  DispatchMouseUp(event);
}

platform::LResult CWindow::OnLeftButtonDown(const Record& r) {
  DispatchPress(r, PrimaryMouseButtonID());
  return 0;
}
platform::LResult CWindow::OnLeftButtonUp(const Record& r) {
  DispatchRelease(r, PrimaryMouseButtonID());
  return 0;
}
platform::LResult CWindow::OnRightButtonDown(const Record& r) {
  DispatchPress(r, ContextMouseButtonID());
  return 0;
}
platform::LResult CWindow::OnRightButtonUp(const Record& r) {
  DispatchRelease(r, ContextMouseButtonID());
  return 0;
}
platform::LResult CWindow::OnMiddleButtonDown(const Record& r) {
  DispatchPress(r, TertiaryMouseButtonID());
  return 0;
}
platform::LResult CWindow::OnMiddleButtonUp(const Record& r) {
  DispatchRelease(r, TertiaryMouseButtonID());
  return 0;
}

// The button of an X-button message, or none for another number.
static CObjID XButtonOf(platform::WParam wParam) {
  // The high word names the button; the low word holds the key and button state.
  switch (platform::HiWord(wParam)) {
    case platform::kXButton1:
      return BackwardMouseButtonID();
    case platform::kXButton2:
      return ForwardMouseButtonID();
    default:
      return CObjID();
  }
}

platform::LResult CWindow::OnXButtonDown(const Record& r) {
  const CObjID button = XButtonOf(r.wParam);
  // A number without a button ID goes to the system and never reaches the views as a press with an
  // empty ID.
  if (button.IsNone()) return DefaultProcessing(r);
  DispatchPress(r, button);
  return 0;
}

// DefWindowProcW turns this message into an application command such as back or forward. Returning
// without it for the two known buttons keeps a click from acting twice.
platform::LResult CWindow::OnXButtonUp(const Record& r) {
  const CObjID button = XButtonOf(r.wParam);
  if (button.IsNone()) return DefaultProcessing(r);
  DispatchRelease(r, button);
  return 0;
}

// Sends the wheel to the view under the pointer, not to the key target. If that view declines, the
// message goes to default processing, which may pass it on to the parent window.
platform::LResult CWindow::OnMouseWheel(const Record& r) {
  const int32_t delta = platform::WheelDelta(r.wParam);
  const uint32_t keys = platform::LoWord(r.wParam);
  // Unlike the other mouse messages, the wheel message carries screen coordinates. They are taken
  // to client and then to local for the view search, and converted afresh from the screen point
  // for the view that was found.
  const CPoint screen = PointOf(r.lParam);
  CMouseEvent event(screen, CurrentModifiers(), MessageTime());
  CPoint client = screen;
  client -= GetClientOrigin();
  CView* target = FindViewAt(ContextToLocal(client));
  // Over no view, the window itself takes the scroll.
  if (!target) target = this;
  event.SetPoint(target->ScreenToLocal(screen));
  CModifierKeys modifiers = event.GetModifiers();
  // Shift and Control come from the message, so they match the moment the wheel turned even if the
  // keys have changed since.
  modifiers.SetShiftDown(keys & platform::kMkShift);
  modifiers.SetControlDown(keys & platform::kMkControl);
  uint32_t setting = 0;
  // Three lines per notch stands only if the system setting cannot be read.
  int32_t lines = 3;
  if (platform::SystemParametersInfo(platform::kSpiGetWheelScrollLines, 0, &setting))
    lines = static_cast<int32_t>(setting);
  // The system reports "one page per notch" as the largest unsigned value, which the cast turns
  // into -1. Control asks for the same thing. One unit per notch is then sent with the page flag
  // set.
  if (lines == -1 || (keys & platform::kMkControl)) {
    lines = 1;
    modifiers.SetPageScroll(true);
  }
  // The modifiers were changed in a copy, so the event is built again to carry them, with the same
  // point and time.
  event = CMouseEvent(event.GetPoint(), modifiers, event.GetTime());
  // A notch is 120, so at three lines a delta of 120 gives 120 * 3 / 120 = 3, and a delta of -240
  // gives -6. The amount is negated in the call, so turning the wheel forward passes -3.
  const int32_t amount = delta * lines / platform::kWheelDelta;
  const int32_t axis = (keys & platform::kMkShift) ? 1 : 2;
  if (!target->WheelScroll(event, axis, -amount)) return DefaultProcessing(r);
  return 0;
}

platform::LResult CWindow::OnSetCursor(const Record& r) {
  // Returning 1 stops further cursor processing, so the cursor chosen during a drag stays.
  if (TrackerRuns()) return 1;
  // Child windows and the frame's borders keep the system's cursors. The hit code is read as a
  // signed 16-bit value because some hit codes are negative.
  if (platform::WindowFromParam(r.wParam) != fHandle ||
      static_cast<int16_t>(platform::LoWord(static_cast<uintptr_t>(r.lParam))) !=
          platform::kHtClient)
    return DefaultProcessing(r);
  if (!IsActive() || !IsVisible()) {
    SetArrowAndClearHover();
    return 1;
  }
  // This message carries no position, so the pointer is asked for directly.
  platform::Point cursor;
  (void)platform::GetCursorPos(&cursor);
  CMouseEvent event(ScreenToLocal(CPoint(cursor.x, cursor.y)), CurrentModifiers(), MessageTime());
  // The view under the pointer sets its cursor first, so that the context cursor can replace it
  // afterwards.
  DispatchMouseMoved(event);
  // Where a context click would open a menu, the view's context cursor shows.
  DispatchContextCursor(event);
  // Default processing would put the window class's cursor back over the one just set.
  return 1;
}

// ---- Keys ----

platform::LResult CWindow::OnKey(const Record& r) {
  return HandleKeyMessage(r, false) ? 0 : DefaultProcessing(r);
}

platform::LResult CWindow::OnSysKey(const Record& r) {
  // Alt and F10 arrive as system keys, so the keyboard cues appear before the key is handled.
  if (r.message == platform::kWmSysKeyDown) ShowKeyboardCues(true);
  return HandleKeyMessage(r, false) ? 0 : DefaultProcessing(r);
}

// Returns whether the message is used up; on false, OnKey and OnSysKey give it to default
// processing. With `force`, a character is sent even when its key-down was already handled.
bool CWindow::HandleKeyMessage(const Record& r, bool force) {
  const bool keyDown = r.message == platform::kWmKeyDown || r.message == platform::kWmSysKeyDown;
  const bool character = r.message == platform::kWmChar || r.message == platform::kWmDeadChar ||
                         r.message == platform::kWmSysChar || r.message == platform::kWmSysDeadChar;
  // Holding a key sends key-downs with no key-up between them: the first sets the count to 1, the
  // second to 2, and from there `repeat` is true. Characters leave the record alone and so share
  // their key-down's repeat state. A key-up clears it before `repeat` is worked out, so a key-up
  // never counts as a repeat.
  if (keyDown) {
    if (gKeyRepeat.count && gKeyRepeat.key == r.wParam) {
      ++gKeyRepeat.count;
    } else {
      gKeyRepeat.key = r.wParam;
      gKeyRepeat.count = 1;
    }
  } else if (!character) {
    gKeyRepeat = CKeyRepeatRecord();
  }
  const bool repeat = gKeyRepeat.count > 1;
  if (TrackerRuns()) {
    // A drag keeps the keyboard: a key it does not take goes to nobody.
    if (!TrackerHooks().takesKeys()) return false;
    CKeyboardMessage key(r.message, r.wParam, r.lParam, repeat);
    TrackerHooks().key(&key);
    return true;
  }
  // Only a character can be held back here. Key-downs and key-ups are always sent to the target,
  // and without a target they count as not handled.
  if (force || !gLastKeyHandled || !character) {
    CKeyboardMessage key(r.message, r.wParam, r.lParam, repeat);
    CMessenger* target = GetCurrentTarget();
    const bool handled = target && target->HandleKey(&key);
    if (keyDown)
      gLastKeyHandled = handled;
    else if (!character)
      gLastKeyHandled = false;
    return handled;
  }
  // The character of a key-down that was handled already.
  return true;
}

// Tries the window's own keys before the base view: Enter, Escape, mnemonics, then the close key.
// A button that refuses the press does not end the search, but Enter and Escape are never tried as
// mnemonics.
bool CWindow::DoKey(CKeyboardMessage* message) {
  if (!message) return false;
  // Buttons and mnemonics answer only in a shown, active and enabled window; the close key below
  // does not need these conditions.
  if (IsShown() && IsActive() && IsViewEnabled()) {
    if (message->IsEnterKey()) {
      if (CWindowButton* button = GetDefaultButtonToPress())
        if (button->PressButton()) return true;
    } else if (message->IsEscapeMessage()) {
      if (CWindowButton* button = GetCancelButton())
        if (button->PressButton()) return true;
    } else if (!IsFloating() && HandleMnemonic(message)) {
      return true;
    }
  }
  // A window without a close box leaves the close key to the base view.
  if (fWindowFlags & kWindowHasCloseBox) {
    // Documents inside a parent close with Ctrl+F4, top-level ones with
    // Alt+F4.
    const CModifierKeys modifiers(fParentHandle ? kModControl : kModOption);
    const CObjID kind = message->GetKind();
    // Both kinds are needed: Ctrl+F4 arrives as a plain key-down, Alt+F4 as a system key-down.
    const bool keyDown = kind == FrameworkIDs().fKeyDown || kind == FrameworkIDs().fSysKeyDown;
    if (keyDown && message->GetKeyStroke().GetVirtualKey() == kVkF4 &&
        SameModifiers(modifiers, message->GetModifiers())) {
      // The key sends the same command as OnClose, so both ways of closing run the same code. The
      // key counts as used even if nobody handles the command.
      CCommandMessage close(this, FrameworkIDs().fCloseBox);
      (void)CMessenger::HandleCommand(&close);
      return true;
    }
  }
  return CView::DoKey(message);
}

// ---- Commands, menus, scrolling, owner-drawn items ----

platform::LResult CWindow::OnCommand(const Record& r) {
  // A nonzero lParam is the control's window handle; menu and accelerator commands carry zero.
  if (r.lParam) {
    // A native control's notification goes to its pane first, as does a
    // framework MDI client's.
    const platform::WindowHandle control = platform::WindowFromParam(uintptr_t(r.lParam));
    if (DispatchControlCommand(control, platform::HiWord(r.wParam), platform::LoWord(r.wParam)))
      return 0;
    // Checked only once the panes have declined, so a window whose panes take their notifications
    // works without the notifier.
    if (!gMdiClientNotifier) ThrowFrameworkNotStarted();
    if (gMdiClientNotifier(control, platform::HiWord(r.wParam), platform::LoWord(r.wParam)))
      return 0;
    return DefaultProcessing(r);
  }
  // What the menu bar declines must still reach default processing: in an MDI frame, DefFrameProcW
  // uses these commands to switch between documents.
  if (fMenuBar && fMenuBar->HandleMenuCommand(platform::LoWord(r.wParam))) return 0;
  return DefaultProcessing(r);
}

// Default processing would destroy the window at once. Sending the command and returning 0 leaves
// it to the command's handler whether the window closes.
platform::LResult CWindow::OnClose(const Record&) {
  CCommandMessage close(this, FrameworkIDs().fCloseBox);
  (void)CMessenger::HandleCommand(&close);
  return 0;
}

platform::LResult CWindow::OnInitMenu(const Record&) {
  // Runs just before a menu opens, so its items are brought up to date before the user sees them.
  UpdateMenuBar(false, false);
  return 0;
}

platform::LResult CWindow::OnScroll(const Record& r) {
  // A native scroll bar's own notification goes to its pane.
  if (r.lParam && DispatchScrollBarMessage(platform::WindowFromParam(uintptr_t(r.lParam)),
                                           platform::LoWord(r.wParam), platform::HiWord(r.wParam)))
    return 0;
  return DefaultProcessing(r);
}

platform::LResult CWindow::OnDrawItem(const Record& r) {
  // An owner-drawn control's item is drawn by its pane.
  if (const auto* item = reinterpret_cast<const platform::DrawItemStruct*>(r.lParam))
    if (DispatchDrawItem(item->hwndItem, r.lParam)) return 1;
  return DefaultProcessing(r);
}

// ---- Focus, showing, enabling ----

platform::LResult CWindow::OnSetFocus(const Record& r) {
  // Default processing may move the focus to another window, so the focus is asked for again
  // before a target inside this window is chosen.
  const platform::LResult result = DefaultProcessing(r);
  if (CanTakeTarget() && IsViewEnabled() && fHandle && platform::GetFocus() == fHandle)
    if (CMessenger* deepest = FindDeepestTarget()) (void)deepest->BecomeTarget(false);
  return result;
}

platform::LResult CWindow::OnShowWindow(const Record& r) {
  // A nonzero lParam means the change comes from the owner or parent, for example when it is
  // minimised. The view's own shown state must not follow that.
  if (r.lParam) return DefaultProcessing(r);
  if (r.wParam) {
    CView::Show();
  } else {
    // The window gives up its active state while it still counts as shown, and is hidden after
    // that.
    Deactivate();
    CView::Hide();
  }
  return 0;
}

platform::LResult CWindow::OnEnable(const Record& r) {
  // The order mirrors itself: when enabling, the window comes before its palettes; when disabling,
  // the palettes come first. Palettes have no part in this for a floating window.
  if (r.wParam) {
    const platform::LResult result = DefaultProcessing(r);
    if (!IsFloating()) EnableOwnedPalettes(true);
    return result;
  }
  if (!IsFloating()) EnableOwnedPalettes(false);
  return DefaultProcessing(r);
}

// ---- Activation ----

platform::LResult CWindow::OnActivate(const Record& r) {
  const uint32_t code = platform::LoWord(r.wParam);
  const platform::WindowHandle other = platform::WindowFromParam(static_cast<uintptr_t>(r.lParam));
  // A window losing activation tells the others before default processing; one gaining it does so
  // afterwards, when the system has already given it the keyboard focus.
  if (code == platform::kWaInactive) {
    BroadcastActivation(code, other);
    return DefaultProcessing(r);
  }
  const platform::LResult result = DefaultProcessing(r);
  BroadcastActivation(code, other);
  if (gApplicationInactive) ResumeAfterInactive(*this);
  return result;
}

// Tells the windows of this thread who gained and who lost. If A is deactivated in favour of B, A
// sends activated = B and deactivated = A; B's own message then sends the same pair as an
// activation. A window that FromHandle does not know counts as null.
void CWindow::BroadcastActivation(uint32_t code, platform::WindowHandle other) {
  CActivationRecord record;
  record.activation = code != platform::kWaInactive;
  CWindow* otherWindow = other ? FromHandle(other) : nullptr;
  record.activated = record.activation ? this : otherWindow;
  record.deactivated = record.activation ? otherWindow : this;
  ForEachThreadWindow(ThreadOf(fHandle), [&](CWindow& w) {
    w.UpdateActivationFor(record);
    return true;
  });
}

// Keeps a window and the palettes it owns looking active together. With palettes P and Q owned by
// W, a click from W to P leaves W active and turns on P and Q; a click from P to an unrelated
// window turns off P, W and Q.
void CWindow::UpdateActivationFor(const CActivationRecord& record) {
  auto isPalette = [](const CWindow* w) { return w && w->IsFloating(); };
  CWindow* const activated = record.activated;
  CWindow* const deactivated = record.deactivated;
  auto setActive = [this](bool on) { on ? Activate() : Deactivate(); };
  if (record.activation) {
    if (this == activated) {
      // A disabled window can be activated by the system but must not look active.
      setActive(IsViewEnabled());
      return;
    }
    // The window that lost out is settled by its own deactivation record, so the activation record
    // leaves it alone.
    if (this == deactivated || !activated || !activated->IsViewEnabled()) return;
    // A palette lights up with its owner or with another palette of the same owner, and an owner
    // lights up with its palette.
    if (isPalette(this)) {
      CWindow* owner = GetOwnerWindow();
      if (activated == owner || (isPalette(activated) && activated->GetOwnerWindow() == owner))
        setActive(true);
    } else if (isPalette(activated) && activated->GetOwnerWindow() == this) {
      setActive(true);
    }
    return;
  }
  if (!deactivated) return;
  // Whether the active look survives the deactivation.
  bool keep;
  // Popups never cost a window its active look, whether they open or close. Otherwise a disabled
  // window loses it, and an enabled one keeps it only if activation stays within the same owner
  // and its palettes.
  if ((activated && activated->IsPopup()) || deactivated->IsPopup())
    keep = true;
  else if (!deactivated->IsViewEnabled())
    keep = false;
  else if (!isPalette(deactivated))
    keep = isPalette(activated) && activated->GetOwnerWindow() == deactivated;
  else
    keep = activated &&
           (activated == deactivated->GetOwnerWindow() ||
            (isPalette(activated) && activated->GetOwnerWindow() == deactivated->GetOwnerWindow()));
  if (this == deactivated) {
    setActive(keep);
    return;
  }
  if (keep) return;
  // The group goes dark together: the owner of a deactivated palette, the palettes of a
  // deactivated owner, and the palettes that share the deactivated one's owner.
  CWindow* const owner = deactivated->GetOwnerWindow();
  if ((isPalette(deactivated) && this == owner) ||
      (isPalette(this) && GetOwnerWindow() == deactivated) ||
      (isPalette(this) && isPalette(deactivated) && GetOwnerWindow() == owner))
    setActive(false);
}

platform::LResult CWindow::OnMdiActivate(const Record& r) {
  const platform::LResult result = DefaultProcessing(r);
  if (IsMDIDocument()) {
    // The message names the document losing activation in wParam and the one gaining it in lParam.
    // Each of the two receives it, so each compares both handles with its own.
    if (platform::WindowFromParam(r.wParam) == fHandle) Deactivate();
    if (platform::WindowFromParam(static_cast<uintptr_t>(r.lParam)) == fHandle) Activate();
    // Switching documents can also maximise or restore them, so the client size is read again.
    SyncToClientSize();
  }
  return result;
}

platform::LResult CWindow::OnActivateApp(const Record& r) {
  if (r.wParam) {
    // Cleared before default processing, so that activation messages sent from inside it do not
    // resume the process as well.
    gApplicationInactive = false;
    const platform::LResult result = DefaultProcessing(r);
    if (CProcess* process = CProcess::Current()) process->ResumeTree(0);
    ReloadThemeIfChanged();
    return result;
  }
  gApplicationInactive = true;
  // Popups close before the process is suspended, while it can still run the work that closing may
  // start.
  CloseOpenPopups(false);
  if (CProcess* process = CProcess::Current()) process->SuspendTree();
  return DefaultProcessing(r);
}

platform::LResult CWindow::OnNcActivate(const Record& r) {
  const platform::LResult result = DefaultProcessing(r);
  // Covers the case where the frame is activated while the application still counts as inactive.
  if (r.wParam && gApplicationInactive) ResumeAfterInactive(*this);
  return result;
}

// The system sends this when a modal loop or capture must end, for instance when a dialog appears.
// The tracker, the popups and any size or move drag all stop here.
platform::LResult CWindow::OnCancelMode(const Record& r) {
  if (TrackerRuns()) TrackerHooks().cancel();
  CloseOpenPopups(true);
  // Left set, this flag would make NotifySizeOrMove take the next size change from code for a
  // user's drag, which would begin but never end.
  SetWindowFlag(kWindowInSizeMoveLoop, false);
  SetResizing(false);
  SetMoving(false);
  return DefaultProcessing(r);
}

// ---- Size limits, size and move ----

platform::LResult CWindow::OnGetMinMaxInfo(const Record& r) {
  CPoint minimum = GetMinimumSize();
  CPoint maximum = GetMaximumSize();
  const platform::LResult result = DefaultProcessing(r);
  auto* info = reinterpret_cast<platform::MinMaxInfo*>(r.lParam);
  // The system's values were filled in before this message was sent; without the structure there
  // is nothing to limit.
  if (!info) return result;
  // The window's limits are client sizes, but the system wants frame sizes. With insets of 8 on
  // the left and right, a minimum client width of 300 becomes 316.
  const CRect insets = GetWindowFrameInsets();
  const int32_t dx = insets.left + insets.right;
  const int32_t dy = insets.top + insets.bottom;
  minimum.x += dx;
  minimum.y += dy;
  if (maximum.x < kUnlimited) maximum.x += dx;
  if (maximum.y < kUnlimited) maximum.y += dy;
  minimum.x = std::max(minimum.x, 1);
  minimum.y = std::max(minimum.y, 1);
  // This also brings an unlimited maximum down to a value the system can track.
  maximum.x = std::min(maximum.x, kMaxTrackSize);
  maximum.y = std::min(maximum.y, kMaxTrackSize);
  auto grow = [](platform::Point& p) {
    if (p.x < kMaxSizeGrowthLimit) p.x += kMaxSizeGrowth;
    if (p.y < kMaxSizeGrowthLimit) p.y += kMaxSizeGrowth;
  };
  // The system's own maxima are raised slightly first, then cut to the window's maximum, so a
  // window with no limit can be a little larger than the system suggests. The minimum can only
  // raise the system's value.
  grow(info->maxSize);
  grow(info->maxTrackSize);
  info->maxSize.x = std::min(info->maxSize.x, maximum.x);
  info->maxSize.y = std::min(info->maxSize.y, maximum.y);
  info->minTrackSize.x = std::max(info->minTrackSize.x, minimum.x);
  info->minTrackSize.y = std::max(info->minTrackSize.y, minimum.y);
  info->maxTrackSize.x = std::min(info->maxTrackSize.x, maximum.x);
  info->maxTrackSize.y = std::min(info->maxTrackSize.y, maximum.y);
  return result;
}

platform::LResult CWindow::OnEnterSizeMove(const Record& r) {
  const platform::LResult result = DefaultProcessing(r);
  // Only the flag is set here. Entering the loop does not tell whether the user will size or move,
  // so the first change decides in NotifySizeOrMove.
  SetWindowFlag(kWindowInSizeMoveLoop, true);
  return result;
}

platform::LResult CWindow::OnExitSizeMove(const Record& r) {
  const platform::LResult result = DefaultProcessing(r);
  SetWindowFlag(kWindowInSizeMoveLoop, false);
  SetResizing(false);
  SetMoving(false);
  return result;
}

// Turns a single size or move into begin, step and end. During a user's drag each message is one
// step, and the end waits for OnExitSizeMove; hidden windows report nothing.
void CWindow::NotifySizeOrMove(bool resize) {
  if (!IsShown()) return;
  bool inDrag = resize ? IsResizing() : IsMoving();
  if (!inDrag && (fWindowFlags & kWindowInSizeMoveLoop)) {
    // The first change of a user drag begins it.
    resize ? SetResizing(true) : SetMoving(true);
    inDrag = true;
  }
  if (inDrag) {
    resize ? NotifyResizeStep() : NotifyMoveStep();
    return;
  }
  // A change from code: begin, step and end at once.
  if (resize) {
    NotifyResizeBegin();
    NotifyResizeStep();
    NotifyResizeEnd();
  } else {
    NotifyMoveBegin();
    NotifyMoveStep();
    NotifyMoveEnd();
  }
}

platform::LResult CWindow::OnSize(const Record& r) {
  // DefFrameProcW would resize the MDI client to fill the frame's whole client area, so a frame
  // skips default processing here.
  const platform::LResult result = IsMDIFrame() ? 0 : DefaultProcessing(r);
  SyncToClientSize();
  // The state is updated before the notification, so whoever reacts to it sees the new state.
  // Other codes concern other windows being maximised or restored and change nothing.
  switch (r.wParam) {
    case platform::kSizeRestored:
      SetRestored();
      break;
    case platform::kSizeMinimized:
      SetMinimized();
      break;
    case platform::kSizeMaximized:
      SetMaximized();
      break;
    default:
      break;
  }
  NotifySizeOrMove(true);
  return result;
}

platform::LResult CWindow::OnMove(const Record& r) {
  const platform::LResult result = DefaultProcessing(r);
  SyncToClientSize();
  NotifySizeOrMove(false);
  return result;
}

// Default processing sends the size and move messages from here, so OnSize and OnMove run inside
// that call. The client size is adopted first so that they find it current.
platform::LResult CWindow::OnWindowPosChanged(const Record& r) {
  if (const auto* pos = reinterpret_cast<const platform::WindowPos*>(r.lParam)) {
    const CRect insets = GetWindowFrameInsets();
    // The structure holds the frame size: a width of 816 with insets of 8 and 8 gives a client
    // width of 800.
    AdoptClientSize(
        CPoint(pos->cx - insets.left - insets.right, pos->cy - insets.top - insets.bottom));
  }
  const platform::LResult result = DefaultProcessing(r);
  SyncToClientSize();
  return result;
}

// ---- Display, theme and cues ----

platform::LResult CWindow::OnDisplayChange(const Record& r) {
  Invalidate();
  return DefaultProcessing(r);
}

platform::LResult CWindow::OnThemeChanged(const Record& r) {
  // Marks the change and repaints; the reload itself is asked for in the activation handlers.
  SetThemeChanged(true);
  Invalidate();
  return DefaultProcessing(r);
}

platform::LResult CWindow::OnUpdateUIState(const Record& r) {
  // Default processing stores the new cue state, so the redraw has to follow it.
  const platform::LResult result = DefaultProcessing(r);
  Redraw(false);
  return result;
}

}  // namespace Ormund
