// The desktop service: the monitors with their rectangles, work areas,
// depth and resolution, which monitor a rectangle belongs to, and the
// counted states that windows raise and lower (modal, hold, full screen)
// plus whether the application is active. Only the transitions of a count
// between 0 and 1 act; lowering a count at 0 does nothing. Windows read the
// monitors anew (Refresh) each time they place themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CGeometry.h"
#include "platform/ui/monitors.h"

namespace Ormund {

class CRegion;
class CWindow;

inline constexpr uint32_t kMonitorMain = 0x1;
inline constexpr uint32_t kMonitorColor = 0x2;

struct CMonitorInfo {
  platform::MonitorHandle fHandle;  // none for the fallback record
  CRect fMonitor;
  CRect fWork;
  CRect fUsable;
  int32_t fDepth = 1;
  double fResolutionX = 72.0;
  double fResolutionY = 72.0;
  uint32_t fFlags = 0;

  bool IsMain() const { return fFlags & kMonitorMain; }
};

class CDesktop {
 public:
  CDesktop();
  CDesktop(const CDesktop&) = delete;
  CDesktop& operator=(const CDesktop&) = delete;
  virtual ~CDesktop();

  static CDesktop* Instance(bool create);

  virtual void Refresh();
  virtual void GetMonitorBounds(CRect& out) const;
  virtual void GetMonitorRegion(CRegion& out) const;
  virtual void GetWorkBounds(CRect& out) const;
  virtual void GetWorkRegion(CRegion& out) const;
  virtual void GetUsableBounds(CRect& out) const;
  virtual void GetUsableRegion(CRegion& out) const;
  virtual int32_t CountMonitors() const { return static_cast<int32_t>(fMonitors.size()); }
  // Null outside the list.
  virtual const CMonitorInfo* GetMonitor(int32_t index) const;
  virtual const CMonitorInfo* GetMainMonitor() const;
  virtual const CMonitorInfo* GetDefaultMonitor(int32_t kind) const;
  virtual int32_t CountMonitorsTouching(const CRect& rect) const;
  virtual const CMonitorInfo* GetMonitorMostOverlapping(const CRect& rect) const;
  virtual const CMonitorInfo* GetLargestMonitorTouching(const CRect& rect) const;
  virtual const CMonitorInfo* GetDeepestMonitorTouching(const CRect& rect) const;
  virtual void UpdateMenuBar(bool keysOnly, bool skip);
  virtual void OnBeginModal() {}
  virtual void OnEndModal() {}
  virtual void BeginHoldHook() { BeginModal(); }
  virtual void EndHoldHook() { EndModal(); }
  virtual void SetBarsHidden(bool hidden);
  virtual void HideBars();
  virtual void ShowBars() { SetBarsHidden(false); }

  void BeginModal();
  void EndModal();
  void BeginHold();
  void EndHold();
  void BeginFullScreen(bool holdBars);
  void EndFullScreen();
  void ToggleFullScreen(bool holdBars);
  void SetApplicationActive(bool active);
  bool IsModal() const { return fModalCount > 0; }
  bool IsHeld() const { return fHoldCount > 0; }
  bool IsFullScreen() const { return fFullScreenCount > 0; }
  bool IsApplicationActive() const { return fApplicationActive; }
  bool AreBarsHidden() const { return fBarsHidden; }
  bool GetHoldBars() const { return fHoldBars; }
  int32_t GetModalCount() const { return fModalCount; }
  int32_t GetHoldCount() const { return fHoldCount; }
  int32_t GetFullScreenCount() const { return fFullScreenCount; }

  // The window a drag is over now, or none; drop targets set it, hover
  // tracking compares against it.
  CWindow* GetDragWindow() const { return fDragWindow; }
  void SetDragWindow(CWindow* window) { fDragWindow = window; }

 private:
  // Chooses over the list with a score; ties go to a later main monitor.
  template <typename Score>
  const CMonitorInfo* Choose(const CRect& rect, Score score) const;
  void ReactivateWindow();

  std::vector<CMonitorInfo> fMonitors;  // the main monitor first
  int32_t fModalCount = 0;
  int32_t fHoldCount = 0;
  int32_t fFullScreenCount = 0;
  bool fApplicationActive = true;
  bool fBarsHidden = false;
  bool fHoldBars = true;
  CRect fSavedRect;
  CWindow* fDragWindow = nullptr;
};

}  // namespace Ormund
