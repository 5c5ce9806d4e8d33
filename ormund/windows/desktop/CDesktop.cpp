/*
 * Keeps the list of monitors, answers which one suits a rectangle, and counts nested modal, hold
 * and full screen requests. Refresh rebuilds the list through CollectMonitor and MakeRecord, and
 * the bounds, region and choosing queries read that list as it stands. Pointers to monitor records
 * point into the list, so they hold only until the next Refresh, which a change of the bars'
 * hidden state also triggers. By default a hold also raises the modal count.
 */
#include "ormund/windows/desktop/CDesktop.h"

#include "ormund/core/CService.h"
#include "ormund/drawing/SystemGeometry.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/window_paint.h"

namespace Ormund {

namespace {

double Area(const CRect& r) {
  // Each edge is widened before the subtraction, so a large rectangle cannot overflow: 65536 by
  // 65536 gives 4294967296.
  return (static_cast<double>(r.right) - r.left) * (static_cast<double>(r.bottom) - r.top);
}

bool Touches(const CRect& a, const CRect& b) {
  CRect common = a;
  return common.IntersectWith(b);
}

// Depth and resolution of a device context; the record keeps its
// defaults without one.
void ReadDeviceCaps(platform::DcHandle dc, CMonitorInfo& record) {
  if (!dc) return;
  record.fDepth = platform::GetDeviceCaps(dc, platform::DeviceCap::kBitsPixel);
  record.fResolutionX = platform::GetDeviceCaps(dc, platform::DeviceCap::kLogPixelsX);
  record.fResolutionY = platform::GetDeviceCaps(dc, platform::DeviceCap::kLogPixelsY);
}

// The record of a monitor already read, or without one (no info) the
// single screen the system metrics describe.
CMonitorInfo MakeRecord(platform::MonitorHandle handle, const platform::MonitorInfo* info) {
  CMonitorInfo record;
  if (info) {
    record.fHandle = handle;
    if (info->flags & platform::kMonitorInfoPrimary) record.fFlags |= kMonitorMain;
    record.fMonitor = FromSystemRect(info->monitor);
    record.fWork = FromSystemRect(info->work);
    record.fUsable = record.fWork;
    // An information context is enough for these queries and is ended with DeleteDC, while the
    // GetDC screen context below goes back through ReleaseDC.
    const platform::DcHandle ic = platform::CreateICW(u"DISPLAY", info->device);
    ReadDeviceCaps(ic, record);
    if (ic) (void)platform::DeleteDC(ic);
  } else {
    record.fFlags |= kMonitorMain;
    record.fMonitor = CRect(0, 0, platform::GetSystemMetrics(platform::kSmCxScreen),
                            platform::GetSystemMetrics(platform::kSmCyScreen));
    platform::Rect work;
    record.fWork = platform::SystemParametersInfo(platform::kSpiGetWorkArea, 0, &work)
                       ? FromSystemRect(work)
                       : record.fMonitor;
    record.fUsable = record.fWork;
    const platform::DcHandle dc = platform::GetDC({});
    ReadDeviceCaps(dc, record);
    if (dc) (void)platform::ReleaseDC({}, dc);
  }
  // Depth keeps its default of 1 when no context could be had, so such a monitor is not marked as
  // color.
  if (record.fDepth > 1) record.fFlags |= kMonitorColor;
  return record;
}

bool CollectMonitor(platform::MonitorHandle monitor, platform::DcHandle, const platform::Rect&,
                    platform::LParam data) {
  auto* list = reinterpret_cast<std::vector<CMonitorInfo>*>(data);
  // No exception may leave through the system's enumeration, which calls this function.
  try {
    platform::MonitorInfo info;
    if (!platform::GetMonitorInfoW(monitor, &info)) return true;
    CMonitorInfo record = MakeRecord(monitor, &info);
    // Found in the order B, main, C, the list becomes main, B, C.
    if (record.IsMain())
      list->insert(list->begin(), record);
    else
      list->push_back(record);
  } catch (...) {
    // A monitor that cannot be read is skipped; the others still count.
  }
  return true;
}

}  // namespace

CDesktop::CDesktop() {
  if (CProcess* process = CProcess::Current()) fApplicationActive = process->IsActive();
  Refresh();
}

CDesktop::~CDesktop() = default;

CDesktop* CDesktop::Instance(bool create) {
  static CServiceT<CDesktop> service;
  return service.GetInstance(create);
}

void CDesktop::Refresh() {
  fMonitors.clear();
  (void)platform::EnumDisplayMonitors({}, nullptr, &CollectMonitor,
                                      reinterpret_cast<platform::LParam>(&fMonitors));
  // Keeps the list from being empty, so GetMainMonitor has a record to return.
  if (fMonitors.empty()) fMonitors.push_back(MakeRecord({}, nullptr));
}

// One rectangle around all monitors can include places none of them shows. A 1920 by 1080 screen
// with a 1280 by 1024 one to its right, tops level, gives 3200 by 1080, including 56 rows below
// the second; GetMonitorRegion leaves those out.
void CDesktop::GetMonitorBounds(CRect& out) const {
  platform::Rect all;
  for (const CMonitorInfo& m : fMonitors) all = platform::Union(all, ToSystemRect(m.fMonitor));
  out = FromSystemRect(all);
}

void CDesktop::GetMonitorRegion(CRegion& out) const {
  out.SetEmpty();
  for (const CMonitorInfo& m : fMonitors) out.Unite(CRegion(m.fMonitor));
}

void CDesktop::GetWorkBounds(CRect& out) const {
  platform::Rect all;
  for (const CMonitorInfo& m : fMonitors) all = platform::Union(all, ToSystemRect(m.fWork));
  out = FromSystemRect(all);
}

void CDesktop::GetWorkRegion(CRegion& out) const {
  out.SetEmpty();
  for (const CMonitorInfo& m : fMonitors) out.Unite(CRegion(m.fWork));
}

void CDesktop::GetUsableBounds(CRect& out) const {
  platform::Rect all;
  for (const CMonitorInfo& m : fMonitors) all = platform::Union(all, ToSystemRect(m.fUsable));
  out = FromSystemRect(all);
}

void CDesktop::GetUsableRegion(CRegion& out) const {
  out.SetEmpty();
  for (const CMonitorInfo& m : fMonitors) out.Unite(CRegion(m.fUsable));
}

const CMonitorInfo* CDesktop::GetMonitor(int32_t index) const {
  if (index < 0 || index >= CountMonitors()) return nullptr;
  return &fMonitors[static_cast<size_t>(index)];
}

const CMonitorInfo* CDesktop::GetMainMonitor() const {
  for (const CMonitorInfo& m : fMonitors)
    if (m.IsMain()) return &m;
  return fMonitors.empty() ? nullptr : &fMonitors.front();
}

const CMonitorInfo* CDesktop::GetDefaultMonitor(int32_t) const { return GetMainMonitor(); }

int32_t CDesktop::CountMonitorsTouching(const CRect& rect) const {
  int32_t count = 0;
  for (const CMonitorInfo& m : fMonitors)
    if (Touches(m.fMonitor, rect)) ++count;
  return count;
}

template <typename Score>
const CMonitorInfo* CDesktop::Choose(const CRect& rect, Score score) const {
  const CMonitorInfo* best = nullptr;
  double bestScore = 0;
  for (const CMonitorInfo& m : fMonitors) {
    double value;
    if (!score(m, rect, value)) continue;
    // The first candidate is taken whatever its score, even 0. The main monitor comes first in the
    // list, so on equal scores it keeps its place.
    if (!best || value > bestScore || (value == bestScore && m.IsMain())) {
      best = &m;
      bestScore = value;
    }
  }
  // Without a candidate, for instance for a rectangle off all screens, the main monitor is the
  // answer.
  return best ? best : GetMainMonitor();
}

// Scores by shared area: on two screens meeting at x = 1920, a rectangle 100 high from x = 1800 to
// 2200 scores 12000 and 28000, so the right one wins.
const CMonitorInfo* CDesktop::GetMonitorMostOverlapping(const CRect& rect) const {
  return Choose(rect, [](const CMonitorInfo& m, const CRect& r, double& value) {
    CRect common = m.fMonitor;
    if (!common.IntersectWith(r)) return false;
    value = Area(common);
    return true;
  });
}

const CMonitorInfo* CDesktop::GetLargestMonitorTouching(const CRect& rect) const {
  return Choose(rect, [](const CMonitorInfo& m, const CRect& r, double& value) {
    if (!Touches(m.fMonitor, r)) return false;
    // The whole monitor counts, not the shared part, so a bare touch is enough for a large one to
    // win.
    value = Area(m.fMonitor);
    return true;
  });
}

const CMonitorInfo* CDesktop::GetDeepestMonitorTouching(const CRect& rect) const {
  return Choose(rect, [](const CMonitorInfo& m, const CRect& r, double& value) {
    if (!Touches(m.fMonitor, r)) return false;
    value = m.fDepth;
    return true;
  });
}

void CDesktop::UpdateMenuBar(bool keysOnly, bool skip) {
  if (CProcess* process = CProcess::Current()) process->UpdateMenuBar(keysOnly, skip);
}

void CDesktop::BeginModal() {
  // Nested calls only count; the hook and the menu bar update run at the outermost one, when
  // IsModal is already true.
  if (++fModalCount != 1) return;
  OnBeginModal();
  UpdateMenuBar(false, true);
}

void CDesktop::EndModal() {
  if (fModalCount == 0) return;
  if (--fModalCount != 0) return;
  OnEndModal();
  UpdateMenuBar(false, true);
}

void CDesktop::BeginHold() {
  if (++fHoldCount == 1) BeginHoldHook();
}

void CDesktop::EndHold() {
  if (fHoldCount == 0) return;
  if (--fHoldCount == 0) EndHoldHook();
}

void CDesktop::BeginFullScreen(bool holdBars) {
  // An inner call leaves fHoldBars as the outermost call set it.
  if (++fFullScreenCount != 1) return;
  fHoldBars = holdBars;
  HideBars();
}

void CDesktop::EndFullScreen() {
  if (fFullScreenCount == 0) return;
  if (--fFullScreenCount == 0) ShowBars();
}

// Lowers the count by one only, so with two requests open the state stays full screen.
void CDesktop::ToggleFullScreen(bool holdBars) {
  if (fFullScreenCount > 0)
    EndFullScreen();
  else
    BeginFullScreen(holdBars);
}

void CDesktop::SetApplicationActive(bool active) {
  if (fApplicationActive == active) return;
  fApplicationActive = active;
  // The bars are hidden only while the application is active and full screen. The count survives a
  // switch away, so coming back hides them again.
  SetBarsHidden(active && fFullScreenCount > 0);
}

void CDesktop::HideBars() {
  if (fApplicationActive) SetBarsHidden(true);
}

void CDesktop::SetBarsHidden(bool hidden) {
  if (fBarsHidden == hidden) return;
  fBarsHidden = hidden;
  if (!hidden) {
    fSavedRect = CRect();
    ReactivateWindow();
  }
  Refresh();
}

void CDesktop::ReactivateWindow() {
  const platform::WindowHandle start = platform::GetActiveWindow();
  platform::WindowHandle handle = start;
  // Floating, tool and popup windows hand over to their owners; the first
  // ordinary framework window takes the activation.
  while (CWindow* window = CWindow::FromHandle(handle)) {
    if (!window->IsFloating() && !window->IsToolWindow() && !window->IsPopup()) {
      (void)platform::SetActiveWindow(handle);
      return;
    }
    handle = window->GetParentHandle();
  }
  // No ordinary window was found up the owner chain, so the window that was active at the start is
  // activated again.
  if (start) (void)platform::SetActiveWindow(start);
}

}  // namespace Ormund
