#include "ormund/lists/tabdock/CTabBarTracker.h"

#include <algorithm>

#include "ormund/lists/tabdock/CTabDock.h"
#include "ormund/lists/tabdock/CTabInterfaces.h"
#include "ormund/lists/tabdock/CTabStack.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

CTabBarTracker::CTabBarTracker(CTabDock* dock, bool pushMode)
    : CTracker(0, dock ? dock->GetContext() : nullptr),
      fStack(dock ? dock->GetStack() : nullptr),
      fDock(dock),
      fPushMode(pushMode) {}

CTabBarTracker::~CTabBarTracker() = default;

void CTabBarTracker::SetLiveResizing(bool on) {
  if (CWindow* window = fDock ? fDock->GetWindow() : nullptr) window->SetResizing(on);
}

bool CTabBarTracker::StartTracking() {
  if (!fStack || !fDock) return false;
  fDockHeights.assign(size_t(fStack->DockCount()), Heights());
  for (int32_t i = 0; i < fStack->DockCount(); ++i) {
    const CTabDock* dock = fStack->DockAt(i);
    const int32_t h = dock->GetFrame().Height();
    CTabSizeLimits limits;
    Heights& record = fDockHeights[size_t(i)];
    record.current = record.previous = record.start = h;
    // A dock that may not grow keeps its height.
    const bool sizable = dock->GetSizeLimits(limits);
    record.minimum = sizable ? limits.minimum.y : h;
    record.maximum = sizable ? std::max(limits.maximum.y, limits.minimum.y) : h;
  }
  fResizableBelow = fStack->HasResizableDockAfter(fDock->GetDockIndex());
  fStack->FixAllDocks();
  fLastDelta = 0;
  SetLiveResizing(true);
  return true;
}

bool CTabBarTracker::SetHeight(Heights& record, int64_t height) {
  record.previous = record.current;
  record.current = int32_t(std::clamp<int64_t>(height, 0, kTabNoLimit));
  return record.current != record.previous;
}

bool CTabBarTracker::ContinueTracking(bool, bool) {
  if (!fStack || !fDock) return true;
  const int32_t delta = GetCurrentEvent().GetPoint().y - GetStartEvent().GetPoint().y;
  if (delta == fLastDelta) return true;
  fLastDelta = delta;
  const int64_t n = int64_t(fDockHeights.size());
  const int64_t k = std::min<int64_t>(fDock->GetDockIndex() + 1, n);
  const bool lowerFollow = !(fPushMode && !fResizableBelow);
  const bool limited = fPushMode && fResizableBelow;
  bool changed = false;
  // Wide: limits may be no limit.
  auto clampTo = [](int64_t v, const Heights& r) {
    return std::clamp<int64_t>(v, r.minimum, std::max(r.minimum, r.maximum));
  };
  if (delta >= 0) {
    int64_t d = delta;
    if (limited) {
      int64_t room = 0;
      for (int64_t i = k; i < n; ++i)
        room += fDockHeights[size_t(i)].start - fDockHeights[size_t(i)].minimum;
      d = std::min(d, std::max<int64_t>(room, 0));
    }
    int64_t acc = 0;
    for (int64_t i = k - 1; i >= 0; --i) {
      Heights& r = fDockHeights[size_t(i)];
      const int64_t next = clampTo(r.start + d, r);
      acc += next - r.start;
      d -= next - r.start;
      changed |= SetHeight(r, next);
    }
    if (lowerFollow)
      for (int64_t i = k; i < n; ++i) {
        Heights& r = fDockHeights[size_t(i)];
        const int64_t next = clampTo(r.start - acc, r);
        acc -= r.start - next;
        changed |= SetHeight(r, next);
      }
  } else {
    int64_t e = -int64_t(delta);
    if (limited) {
      int64_t room = 0;
      for (int64_t i = k; i < n; ++i)
        room = std::min<int64_t>(
            room + fDockHeights[size_t(i)].maximum - fDockHeights[size_t(i)].start, kTabNoLimit);
      e = std::min(e, std::max<int64_t>(room, 0));
    }
    int64_t acc = 0;
    for (int64_t i = k - 1; i >= 0; --i) {
      Heights& r = fDockHeights[size_t(i)];
      const int64_t next = clampTo(r.start - e, r);
      acc += r.start - next;
      e -= r.start - next;
      changed |= SetHeight(r, next);
    }
    if (lowerFollow)
      for (int64_t i = k; i < n; ++i) {
        Heights& r = fDockHeights[size_t(i)];
        const int64_t next = clampTo(r.start + acc, r);
        acc -= next - r.start;
        changed |= SetHeight(r, next);
      }
  }
  if (!changed) return true;
  const CRect frame = fStack->GetBounds();
  int64_t y = frame.top;
  int64_t growth = 0;
  for (int32_t i = 0; i < int32_t(n); ++i) {
    const Heights& r = fDockHeights[size_t(i)];
    const int64_t bottom = std::min<int64_t>(y + r.current, kTabNoLimit);
    fStack->DockAt(i)->SetFrame(CRect(frame.left, int32_t(y), frame.right, int32_t(bottom)));
    y = bottom;
    growth += int64_t(r.current) - r.previous;
  }
  CTabEnclosure* enclosure = fStack->GetEnclosure();
  if (enclosure && growth != 0)
    enclosure->StackHeightChanged(0, int32_t(std::clamp<int64_t>(growth, INT32_MIN, INT32_MAX)));
  if (enclosure) enclosure->Refresh();
  // A stack that changed its height may have moved what other windows show.
  if (growth != 0) CWindow::RefreshAllWindows();
  return true;
}

void CTabBarTracker::StopTracking(bool) {
  // A cancelled drag keeps the heights it reached.
  if (fStack) {
    fStack->UpdateStretchDock();
    fStack->RecomputeWeights();
  }
  SetLiveResizing(false);
}

}  // namespace Ormund
