#include "ormund/lists/tabdock/CTabStack.h"

#include <algorithm>
#include <cmath>

#include "ormund/lists/tabdock/CTabDock.h"
#include "ormund/lists/tabdock/CTabInterfaces.h"
#include "ormund/lists/tabdock/CTabPane.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"

namespace Ormund {

namespace {

constexpr uint32_t kFixedTopLeft = kBind_Left | kBind_Top;

uint32_t StackBinding(CTabEnclosure* enclosure) {
  return enclosure && enclosure->SizesToStack() ? kBind_Sizeable : kBind_XSizeable | kBind_Top;
}

CObjID StackID(int32_t index) {
  if (index < 0 || uint32_t(index) >= kTabRangeSize) return CObjID();
  return TabRangeID(FrameworkIDs().fTabStack, uint32_t(index));
}

// The dock's chrome: tab bar and splitter.
int32_t ChromeOf(const CTabDock* dock) {
  const CRect insets = dock->GetContentInsets();
  return insets.top + insets.bottom;
}

}  // namespace

int32_t TabLimitSum(int64_t a, int64_t b) {
  return int32_t(std::clamp<int64_t>(a + b, INT32_MIN, kTabNoLimit));
}

CTabStack::CTabStack(CTabEnclosure* enclosure, const CRect& frame, uint32_t options,
                     int32_t enclosureIndex)
    : CPane(CPaneParent(enclosure ? enclosure->GetView() : nullptr), frame, options,
            StackBinding(enclosure), StackID(enclosureIndex)),
      fHost(enclosure ? enclosure->GetHost() : nullptr),
      fEnclosure(enclosure),
      fEnclosureIndex(enclosureIndex) {}

CTabStack::~CTabStack() { CTabStack::TearDown(); }

bool CTabStack::EnclosureSizesToStack() const { return fEnclosure && fEnclosure->SizesToStack(); }

CTabDock* CTabStack::DockAt(int32_t index) const {
  return index >= 0 && index < DockCount() ? fDocks[size_t(index)] : nullptr;
}

CTabDock* CTabStack::CreateDock(int32_t index) {
  CRect frame = GetBounds();
  frame.bottom = frame.top + kTabBarHeight + kTabSplitterHeight;
  return new CTabDock(this, frame, kView_Target, index);
}

void CTabStack::Renumber(size_t from) {
  for (size_t i = from; i < fDocks.size(); ++i) fDocks[i]->SetDockIndex(int32_t(i));
}

CTabDock* CTabStack::InsertDock(int32_t index) {
  const int32_t i = std::clamp(index, 0, DockCount());
  CTabDock* dock = CreateDock(i);
  try {
    fDocks.insert(fDocks.begin() + i, dock);
  } catch (...) {
    delete dock;
    throw;
  }
  Renumber(size_t(i) + 1);
  if (IsCreated() && !dock->IsCreated()) dock->FinishCreateTree();
  CTabPane* front = nullptr;
  if (fHost) {
    for (int32_t n = 0;; ++n) {
      CTabPanel* panel = fHost->PanelAt(fEnclosureIndex, i, n);
      if (!panel) break;
      CTabPane* tab = dock->AppendTab(panel);
      if (!front && (panel->GetFlags() & kTabPanel_Front)) front = tab;
    }
  }
  dock->SelectTab(front);
  // A dock the host gave nothing is as wide as an empty dock and shows
  // only its bar.
  if (dock->TabCount() == 0) dock->SetContentSize(kTabEmptyContentWidth, 0);
  return dock;
}

void CTabStack::RemoveDockAt(int32_t index) {
  if (index < 0 || index >= DockCount()) return;
  CTabDock* dock = fDocks[size_t(index)];
  fDocks.erase(fDocks.begin() + index);
  delete dock;
  Renumber(size_t(index));
}

bool CTabStack::GetSizeLimits(CTabSizeLimits& out) const {
  // Sums are wide and saturate at no limit.
  int64_t preferredW = 0, preferredH = 0, minimumW = 0, minimumH = 0;
  int64_t maximumW = kTabNoLimit, maximumH = 0, stretchMaximum = 0;
  bool any = false;
  for (const CTabDock* dock : fDocks) {
    CTabSizeLimits d;
    if (dock->GetSizeLimits(d)) any = true;
    preferredW = std::max<int64_t>(preferredW, d.preferred.x);
    preferredH = TabLimitSum(preferredH, d.preferred.y);
    minimumW = std::max<int64_t>(minimumW, d.minimum.x);
    maximumW = std::min<int64_t>(maximumW, d.maximum.x);
    if (dock->GetBinding() & kBind_YSizeable) {
      minimumH = TabLimitSum(minimumH, d.minimum.y);
      stretchMaximum = d.maximum.y;
    } else {
      minimumH = TabLimitSum(minimumH, d.preferred.y);
      maximumH = TabLimitSum(maximumH, d.preferred.y);
    }
  }
  if (minimumH >= kTabSplitterHeight) minimumH -= kTabSplitterHeight;
  maximumH = TabLimitSum(maximumH, stretchMaximum);
  if (maximumH >= kTabSplitterHeight && maximumH < kTabNoLimit) maximumH -= kTabSplitterHeight;
  if (maximumH == 0) maximumH = kTabNoLimit;
  maximumW = std::max(maximumW, minimumW);
  maximumH = std::max(maximumH, minimumH);
  preferredW = std::clamp(preferredW, minimumW, maximumW);
  preferredH = std::clamp(preferredH, minimumH, maximumH);
  if (preferredW == 0) preferredW = kTabEmptyContentWidth;
  out.preferred = CPoint(int32_t(preferredW), int32_t(preferredH));
  out.minimum = CPoint(int32_t(minimumW), int32_t(minimumH));
  out.maximum = CPoint(int32_t(maximumW), int32_t(maximumH));
  return any;
}

CPoint CTabStack::GetPreferredSize() const {
  CTabSizeLimits limits;
  (void)GetSizeLimits(limits);
  return limits.preferred;
}

bool CTabStack::IsResizableDock(int32_t index) const {
  const CTabDock* dock = DockAt(index);
  if (!dock || dock->IsCollapsed()) return false;
  if (!EnclosureSizesToStack() && dock->IsLastExpandedDock()) return false;
  const CTabPane* tab = dock->GetCurrentTab();
  const CTabPanel* panel = tab ? tab->GetPanel() : nullptr;
  return panel && panel->CanChangeHeight();
}

bool CTabStack::HasResizableDockUpTo(int32_t index) const {
  for (int32_t i = 0; i <= index && i < DockCount(); ++i)
    if (IsResizableDock(i)) return true;
  return false;
}

bool CTabStack::HasResizableDockAfter(int32_t index) const {
  for (int32_t i = std::max(index + 1, 0); i < DockCount(); ++i)
    if (IsResizableDock(i)) return true;
  return false;
}

void CTabStack::RecomputeWeights() {
  double sum = 0;
  for (CTabDock* dock : fDocks) {
    dock->SetWeight(0);
    if (!dock->IsCollapsed()) sum += std::max(dock->GetFrame().Height() - ChromeOf(dock), 1);
  }
  if (sum <= 0) return;
  for (CTabDock* dock : fDocks)
    if (!dock->IsCollapsed())
      dock->SetWeight(std::max(dock->GetFrame().Height() - ChromeOf(dock), 1) / sum);
}

void CTabStack::SetLayoutEnabled(bool on) {
  if (on)
    fStackFlags &= ~kLayoutSuspended;
  else
    fStackFlags |= kLayoutSuspended;
}

void CTabStack::LayoutDocks() {
  if (fDocks.empty()) {
    SetFrameSize(0, 0);
    return;
  }
  CTabSizeLimits own;
  (void)GetSizeLimits(own);
  const CPoint room = fEnclosure ? fEnclosure->GetSize() : CPoint(GetBounds().Width(), 0);
  int32_t width = std::clamp(room.x, own.minimum.x, std::max(own.minimum.x, own.maximum.x));
  if (width == 0) width = kTabEmptyContentWidth;
  int64_t available = int64_t(room.y) + kTabSplitterHeight;

  const size_t n = fDocks.size();
  std::vector<int64_t> low(n), high(n), height(n), chrome(n);
  CTabDock* expanding = nullptr;
  int64_t wanted = 0;
  for (size_t i = 0; i < n; ++i) {
    CTabDock* dock = fDocks[i];
    CTabSizeLimits d;
    (void)dock->GetSizeLimits(d);
    chrome[i] = ChromeOf(dock);
    low[i] = std::max<int64_t>(int64_t(d.minimum.y) - chrome[i], 0);
    high[i] = std::max<int64_t>(int64_t(d.maximum.y) - chrome[i], low[i]);
    height[i] = low[i];
    available -= chrome[i];
    if (!expanding && dock->IsExpanding()) {
      expanding = dock;
      wanted = std::max<int64_t>(dock->GetFrame().Height() - chrome[i], 1);
    }
  }
  if (expanding && wanted < available) {
    const double v = double(wanted) / double(available);
    const double old = expanding->GetWeight();
    if (old < 1.0) {
      for (CTabDock* dock : fDocks)
        if (dock != expanding) dock->SetWeight(dock->GetWeight() * (1 - v) / (1 - old));
      expanding->SetWeight(v);
    }
  }
  int64_t lowSum = 0;
  for (size_t i = 0; i < n; ++i) lowSum += low[i];
  if (lowSum < available) {
    int64_t given = 0;
    for (size_t i = 0; i < n; ++i) {
      const double share = fDocks[i]->GetWeight() * double(available);
      const double rounded = share >= 0 ? std::floor(share + 0.5) : -std::floor(0.5 - share);
      height[i] = std::clamp(int64_t(rounded), low[i], high[i]);
      given += height[i];
    }
    // The rounding's rest, handed out (or taken back) in shares.
    int64_t rest = available - given;
    auto spread = [&](bool grow) {
      size_t open = n;
      while (rest != 0 && open > 0) {
        const int64_t share = std::max<int64_t>((grow ? rest : -rest) / int64_t(open), 1);
        for (size_t i = 0; i < n && rest != 0; ++i) {
          const int64_t space = grow ? high[i] - height[i] : height[i] - low[i];
          if (space <= 0) continue;
          const int64_t step = std::min({space, share, grow ? rest : -rest});
          height[i] += grow ? step : -step;
          rest += grow ? -step : step;
        }
        open = 0;
        for (size_t i = 0; i < n; ++i)
          if (grow ? height[i] < high[i] : height[i] > low[i]) ++open;
      }
    };
    if (rest > 0) spread(true);
    if (rest < 0) spread(false);
  }
  const CRect bounds = GetBounds();
  int64_t y = bounds.top;
  for (size_t i = 0; i < n; ++i) {
    CTabDock* dock = fDocks[i];
    const int64_t bottom = y + height[i] + chrome[i];
    dock->SetBinding(kFixedTopLeft);
    dock->SetFrame(CRect(bounds.left, int32_t(y), bounds.left + width,
                         int32_t(std::min<int64_t>(bottom, kTabNoLimit))));
    if (CTabPane* tab = dock->GetCurrentTab()) tab->ReportPanelSize();
    y = bottom;
  }
  SetFrameSize(width,
               int32_t(std::clamp<int64_t>(y - bounds.top - kTabSplitterHeight, 0, kTabNoLimit)));
}

void CTabStack::Relayout() {
  if (fDocks.empty()) {
    SetFrameSize(0, 0);
    return;
  }
  if (!EnclosureSizesToStack()) {
    RecomputeWeights();
    LayoutDocks();
    UpdateStretchDock();
    return;
  }
  const int32_t width = GetPreferredSize().x;
  SetLayoutEnabled(false);
  const CRect bounds = GetBounds();
  int64_t y = bounds.top;
  for (CTabDock* dock : fDocks) {
    const int32_t height = dock->GetFrame().Height();
    dock->SetBinding(kFixedTopLeft);
    dock->SetFrame(CRect(bounds.left, int32_t(y), bounds.left + width, int32_t(y + height)));
    y += height;
  }
  SetFrameSize(width, int32_t(std::max<int64_t>(0, y - bounds.top - kTabSplitterHeight)));
  SetLayoutEnabled(true);
  UpdateStretchDock();
}

void CTabStack::FixAllDocks() {
  for (CTabDock* dock : fDocks) dock->SetBinding(kFixedTopLeft);
}

void CTabStack::SetStretchDock(int32_t s) {
  for (int32_t i = 0; i < DockCount(); ++i) {
    CTabDock* dock = fDocks[size_t(i)];
    uint32_t binding;
    if (dock->IsOnlyDock() && dock->TabCount() == 0)
      binding = kBind_Sizeable;
    else if (i < s)
      binding = kBind_XSizeable | kBind_Top;
    else if (i > s)
      binding = kBind_XSizeable | kBind_Bottom;
    else
      binding = kBind_Sizeable;
    dock->SetBinding(binding);
  }
}

void CTabStack::UpdateStretchDock() {
  int32_t s = DockCount();
  for (int32_t i = DockCount() - 1; i >= 0; --i) {
    const CTabDock* dock = fDocks[size_t(i)];
    const CTabPane* tab = dock->GetCurrentTab();
    const CTabPanel* panel = tab ? tab->GetPanel() : nullptr;
    if (!dock->IsCollapsed() && panel && panel->CanChangeHeight()) {
      s = i;
      break;
    }
  }
  SetStretchDock(s);
}

void CTabStack::RefreshWithEnclosure() {
  CView::Refresh(true);
  if (fEnclosure) fEnclosure->Refresh();
}

void CTabStack::TearDown() {
  std::vector<CTabDock*> docks;
  docks.swap(fDocks);
  for (CTabDock* dock : docks) delete dock;
  CPane::TearDown();
}

}  // namespace Ormund
