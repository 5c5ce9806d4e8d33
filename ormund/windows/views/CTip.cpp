/*
 * Runs the process's current tooltip and its separate current help text. SetCurrentTip is the hub:
 * it hides the old tip, records the new one as current and calls Show, which builds a native
 * tooltip window over the view's area. FilterMessageForTips then relays mouse moves to that window
 * and cancels the tip on keys and clicks, while SupplyTipText answers a tooltip made without text.
 * The globals carry this state with no locking, so calls belong on the UI thread.
 */
#include "ormund/windows/views/CTip.h"

#include "ormund/core/CString.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/views/CView.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/tooltip.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

constexpr int32_t kMaxTipWidth = 300;
constexpr int32_t kUseDefault = static_cast<int32_t>(0x80000000u);

// The process's tip state (UI thread only).
CTip* gCurrentTip = nullptr;
CTip* gCurrentHelpTip = nullptr;
bool gTipsDisabled = false;
bool gTipRecentlyHidden = false;
double gTipHideTime = 0;
// Keeps the last text handed to a tooltip alive after the request.
std::u16string gTipTextBuffer;

// Localizes a copy, so the tip keeps its original text and is localized afresh at each show.
std::string Localized(const std::string& text) {
  CString copy(text.c_str());
  copy.Localize();
  return copy.ToStdString();
}

}  // namespace

CTipDisplay& TipDisplay() {
  static CTipDisplay display;
  return display;
}

// ---- CTip ----

CTip::CTip(CView* owner, const std::string& tipText, int32_t tipKind)
    : view(owner), text(tipText), kind(tipKind) {}

CTip::CTip(CView* owner, const std::string& tipText, const CRect& area, int32_t tipKind)
    : view(owner), text(tipText), rect(area), kind(tipKind) {}

CTip::CTip(CView* owner, const std::string& tipText, const CRect& area, int32_t where,
           int32_t tipKind)
    : view(owner), text(tipText), rect(area), placement(where), kind(tipKind) {}

CTip::~CTip() {
  // Gives up both current roles first, since later messages reach a tip through those globals. The
  // display pointers are checked separately because Show can be called directly on a tip that is
  // not current.
  ReleaseTip(this);
  ReleaseHelpTip(this);
  if (TipDisplay().shownTip == this) TipDisplay().shownTip = nullptr;
  if (TipDisplay().shownHelp == this) TipDisplay().shownHelp = nullptr;
  if (tipWindow) (void)platform::DestroyWindow(tipWindow);
}

void CTip::Show(bool immediate) {
  gTipRecentlyHidden = false;
  fPopped = false;
  const std::string shown = Localized(text);
  if (tipWindow) {
    (void)platform::DestroyWindow(tipWindow);
    tipWindow = platform::WindowHandle();
  }
  CRect area = rect;
  CWindow* window = view ? view->GetWindow() : nullptr;
  if (view && !area.HasArea()) view->GetTipRect(this, area);

  CTipDisplay& display = TipDisplay();
  display.shownTip = this;
  display.quick = immediate;
  display.tipText = shown;
  if (view) {
    view->PrepareTip(this, display.tipText);
    display.tipRect = view->LocalRectToScreen(area);
  }
  ++display.tipsShown;

  const platform::WindowHandle w = window ? window->GetHandle() : platform::WindowHandle();
  // Without a view, window handle or area there is nothing to attach a tooltip to; the display
  // record above has changed all the same.
  if (!view || !w || !area.HasArea()) return;
  const CRect inWindow = view->LocalRectToContext(area);
  const platform::WindowHandle tool = view->GetFocusHandle();
  (void)platform::RegisterWidgetClasses();
  tipWindow = platform::CreateWindowExW(0, platform::kTooltipClass, u"", platform::kTtsAlwaysTip,
                                        kUseDefault, kUseDefault, kUseDefault, kUseDefault,
                                        platform::WindowHandle(), 0, GetExeModuleTable(), nullptr);
  if (!tipWindow) return;
  (void)platform::SendMessageW(tipWindow, platform::kTtmSetMaxTipWidth, 0, kMaxTipWidth);
  platform::ToolInfo info;
  info.window = w;
  // With no separate focus window the tool is an area of the view's window, named by the tip's
  // kind; otherwise it is that focus window itself, named by its handle.
  if (!tool || tool == w) {
    info.flags = platform::kTtfTransparent;
    info.id = uintptr_t(kind);
  } else {
    info.flags = platform::kTtfTransparent | platform::kTtfIdIsHwnd;
    info.id = uintptr_t(platform::HandleToParam(tool));
  }
  info.rect = platform::Rect{inWindow.left, inWindow.top, inWindow.right, inWindow.bottom};
  fToolText = CString(shown.c_str()).ToWideString();
  // Empty text makes the tooltip call back for it, which SupplyTipText answers through the view.
  // What PrepareTip changed above reaches the display record, not this text.
  info.text = shown.empty() ? platform::kLpstrTextCallback : fToolText.c_str();
  (void)platform::SendMessageW(tipWindow, platform::kTtmAddToolW, 0,
                               reinterpret_cast<platform::LParam>(&info));
  if (immediate)
    (void)platform::SendMessageW(tipWindow, platform::kTtmSetDelayTime, platform::kTtdtInitial, 0);
}

void CTip::Hide() {
  gTipRecentlyHidden = false;
  if (!tipWindow) return;
  (void)platform::SendMessageW(tipWindow, platform::kTtmPop, 0, 0);
  (void)platform::DestroyWindow(tipWindow);
  tipWindow = platform::WindowHandle();
}

void CTip::Cancel() {
  // A key comes as several messages: the ones after the first that popped
  // the tip leave it current, so moving on in the view does not bring it
  // back.
  if (IsVisible()) {
    Hide();
    // Hide has destroyed the window, so the next Cancel finds an invisible tip; this flag alone
    // keeps that call from releasing it.
    fPopped = true;
  } else if (!fPopped) {
    ReleaseTip(this);
  }
}

void CTip::RelayEvent(const platform::Msg& message) {
  // Every window the loop sees is this process's own.
  if (!tipWindow || !message.hwnd || message.message != platform::kWmMouseMove) return;
  (void)platform::SendMessageW(tipWindow, platform::kTtmRelayEvent, 0,
                               reinterpret_cast<platform::LParam>(&message));
}

bool CTip::IsVisible() const { return tipWindow && platform::IsWindowVisible(tipWindow); }

// ---- The current tip ----

void SetCurrentTip(CTip* tip) {
  if (gTipsDisabled) tip = nullptr;
  if (tip == gCurrentTip) return;
  const double now = GetTickSeconds();
  if (CTip* old = gCurrentTip) {
    // Hide clears the recently-hidden flag, so visibility is read before it and the flag is set
    // after it.
    const bool wasVisible = old->IsVisible();
    old->Hide();
    if (wasVisible) {
      gTipHideTime = now;
      gTipRecentlyHidden = true;
    }
  }
  // Current before Show runs, since a text request during setup looks the tip up here.
  gCurrentTip = tip;
  if (!tip) {
    TipDisplay().shownTip = nullptr;
    return;
  }
  // The argument is worked out before Show clears the flag. A tip hidden at 10.0 lets one at 10.8
  // skip the delay, but not one at 11.5; replacing a visible tip directly gives a gap of 0.
  tip->Show(gTipRecentlyHidden && now - gTipHideTime <= 1.0);
}

void HideCurrentTip() {
  SetCurrentTip(nullptr);
  ++TipDisplay().tipsHidden;
}

CTip* GetCurrentTip() { return gCurrentTip; }

void ReleaseTip(CTip* tip) {
  if (tip && tip == gCurrentTip) SetCurrentTip(nullptr);
}

bool AreTipsEnabled() { return !gTipsDisabled; }

void SetTipsEnabled(bool on) {
  if (on == !gTipsDisabled) return;
  if (on) {
    gTipsDisabled = false;
  } else {
    HideCurrentTip();
    gTipsDisabled = true;
  }
}

// ---- Help ----

void SetCurrentHelpTip(CTip* tip) {
  CTipDisplay& display = TipDisplay();
  display.shownHelp = tip;
  // Setting the same help tip again sends nothing, so a changed text is not picked up until
  // another tip, or none, comes between.
  if (tip == gCurrentHelpTip) return;
  gCurrentHelpTip = tip;
  std::string text = tip ? Localized(tip->text) : std::string();
  CView* view = tip ? tip->view : nullptr;
  if (view) view->PrepareHelp(tip, text);
  display.helpText = text;
  if (CProcess* process = CProcess::Current()) process->ShowHelpText(CString(text.c_str()), view);
}

void ClearCurrentHelpTip() {
  SetCurrentHelpTip(nullptr);
  ++TipDisplay().helpCleared;
}

CTip* GetCurrentHelpTip() { return gCurrentHelpTip; }

void ReleaseHelpTip(CTip* tip) {
  if (tip && tip == gCurrentHelpTip) SetCurrentHelpTip(nullptr);
}

// ---- The message loop and the window ----

void FilterMessageForTips(const platform::Msg& message) {
  CTip* tip = gCurrentTip;
  if (!tip) return;
  tip->RelayEvent(message);
  // Both ranges include their ends: 0x100 and 0x109 cancel the tip, 0x200 does not. Cancel comes
  // last because it may end the tip's time as current.
  const bool key = message.message >= 0x100 && message.message <= 0x109;
  const bool click = message.message >= 0x201 && message.message <= 0x20E;
  if (key || click) tip->Cancel();
}

bool SupplyTipText(platform::ToolTipDispInfo* request) {
  CTip* tip = gCurrentTip;
  if (!request || !tip || !tip->view) return false;
  std::string text;
  tip->view->PrepareTip(tip, text);
  if (text.empty()) return false;
  if (tip->GetTipWindow())
    (void)platform::SendMessageW(tip->GetTipWindow(), platform::kTtmSetMaxTipWidth, 0,
                                 kMaxTipWidth);
  // The request takes only a pointer, so the text must outlive this call; the next request
  // overwrites it.
  gTipTextBuffer = CString(text.c_str()).ToWideString();
  request->text = gTipTextBuffer.c_str();
  request->flags |= platform::kTtfDiSetItem;
  return true;
}

}  // namespace Ormund
