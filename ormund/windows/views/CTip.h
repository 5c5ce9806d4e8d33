// Tips: one tooltip or status-help text attached to a view (the view keeps
// a list, newest first). At most one tip is current in the process; it
// shows as a native tooltip over the view's area, asking the view for its
// text when it has none. A separate current help tip sends its text to the
// status help. The message loop relays the mouse to the tooltip and pops
// it on keys and clicks; windows answer the tooltip's text requests.
#pragma once

#include <cstdint>
#include <string>

#include "ormund/core/CGeometry.h"
#include "platform/ui/handles.h"
#include "platform/ui/window_messages.h"

namespace platform {
struct ToolTipDispInfo;
}

namespace Ormund {

class CView;

// Tip kinds.
inline constexpr int32_t kTip_Tip = 1;
inline constexpr int32_t kTip_Enabled = 2;
inline constexpr int32_t kTip_Disabled = 3;
inline constexpr int32_t kTip_Help = 10;
inline constexpr int32_t kTip_HelpEnabled = 11;
inline constexpr int32_t kTip_HelpDisabled = 12;

class CTip {
 public:
  CTip() = default;
  CTip(CView* owner, const std::string& tipText, int32_t tipKind);
  CTip(CView* owner, const std::string& tipText, const CRect& area, int32_t tipKind);
  CTip(CView* owner, const std::string& tipText, const CRect& area, int32_t where, int32_t tipKind);
  CTip(const CTip&) = delete;
  CTip& operator=(const CTip&) = delete;
  // No longer current, and its tooltip window goes.
  virtual ~CTip();

  // Makes the tooltip over the view; immediate skips the initial delay.
  virtual void Show(bool immediate);
  virtual void Hide();
  // A visible tip hides and stays current; an unshown one stops being it.
  virtual void Cancel();
  virtual void RelayEvent(const platform::Msg& message);
  [[nodiscard]] virtual bool IsVisible() const;

  [[nodiscard]] platform::WindowHandle GetTipWindow() const { return tipWindow; }

  CView* view = nullptr;
  std::string text;       // empty: the view supplies it on demand
  CRect rect;             // empty: the view's tip rectangle
  int32_t placement = 0;  // stored; the native tooltip places itself
  int32_t kind = kTip_Tip;
  CTip* next = nullptr;

 private:
  platform::WindowHandle tipWindow;
  std::u16string fToolText;
  bool fPopped = false;  // a cancel hid it; it stays current until replaced
};

// What was last shown, for tests to read: the text and rectangle (screen)
// the view supplied, whether the tip skipped the delay, and counters.
struct CTipDisplay {
  const CTip* shownTip = nullptr;
  const CTip* shownHelp = nullptr;
  std::string tipText;
  CRect tipRect;
  bool quick = false;
  std::string helpText;
  int tipsShown = 0;
  int tipsHidden = 0;
  int helpCleared = 0;
};
CTipDisplay& TipDisplay();

// The current tip: a tip that follows within a second of a visible one's
// hiding shows at once. None hides the current one.
void SetCurrentTip(CTip* tip);
void HideCurrentTip();
[[nodiscard]] CTip* GetCurrentTip();
void ReleaseTip(CTip* tip);
[[nodiscard]] bool AreTipsEnabled();
void SetTipsEnabled(bool on);
inline void EnableTips() { SetTipsEnabled(true); }
// Hides the current tip; none shows until tips are enabled again.
inline void DisableTips() { SetTipsEnabled(false); }

void SetCurrentHelpTip(CTip* tip);
void ClearCurrentHelpTip();
[[nodiscard]] CTip* GetCurrentHelpTip();
void ReleaseHelpTip(CTip* tip);

// Every message before dispatch: the mouse goes to the current tooltip;
// keys and clicks pop it.
void FilterMessageForTips(const platform::Msg& message);
// A tooltip asks for the current tip's text; whether it got one.
bool SupplyTipText(platform::ToolTipDispInfo* request);

}  // namespace Ormund
