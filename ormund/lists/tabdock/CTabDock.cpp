#include "ormund/lists/tabdock/CTabDock.h"

#include <algorithm>

#include "ormund/lists/tabdock/CTabInterfaces.h"
#include "ormund/lists/tabdock/CTabPane.h"
#include "ormund/lists/tabdock/CTabStack.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"

namespace Ormund {

namespace {

CObjID DockID(int32_t index) {
  if (index < 0 || uint32_t(index) >= kTabRangeSize) return CObjID();
  return TabRangeID(FrameworkIDs().fTabDock, uint32_t(index));
}

}  // namespace

CTabDock::CTabDock(CTabStack* stack, const CRect& frame, uint32_t options, int32_t dockIndex)
    : CPane(CPaneParent(stack), frame, options | kView_InvalidOnActivate | kView_DrawBuffer,
            kBind_XSizeable | kBind_Top, DockID(dockIndex)),
      fHost(stack ? stack->GetHost() : nullptr),
      fStack(stack),
      fDockIndex(dockIndex) {}

CTabDock::~CTabDock() { CTabDock::TearDown(); }

void CTabDock::SetDockIndex(int32_t index) {
  fDockIndex = index;
  SetID(DockID(index));
  for (CTabPane* tab : fTabs)
    if (CTabPanel* panel = tab->GetPanel()) panel->SetDockIndex(index);
}

CTabPane* CTabDock::TabAt(int32_t index) const {
  return index >= 0 && index < TabCount() ? fTabs[size_t(index)] : nullptr;
}

CRect CTabDock::ContentRectFor(int32_t width, int32_t height) const {
  const CRect bounds = GetBounds();
  const CRect insets = GetContentInsets();
  const int32_t left = bounds.left + insets.left;
  const int32_t top = bounds.top + insets.top;
  return CRect(left, top, TabLimitSum(left, width), TabLimitSum(top, height));
}

CPoint CTabDock::GetContentSize() const {
  const CRect frame = GetFrame();
  const CRect insets = GetContentInsets();
  return CPoint(frame.Width() - insets.left - insets.right,
                frame.Height() - insets.top - insets.bottom);
}

void CTabDock::SetContentSize(int32_t width, int32_t height) {
  const CRect insets = GetContentInsets();
  SetFrameSize(TabLimitSum(width, int64_t(insets.left) + insets.right),
               TabLimitSum(height, int64_t(insets.top) + insets.bottom));
}

void CTabDock::GetInteriorRect(CRect& out, int32_t) const {
  const CRect bounds = GetBounds();
  const CRect insets = GetContentInsets();
  out = CRect(bounds.left + insets.left, bounds.top + insets.top, bounds.right - insets.right,
              bounds.bottom - insets.bottom);
}

bool CTabDock::GetSizeLimits(CTabSizeLimits& limits) const {
  const CRect insets = GetContentInsets();
  const int32_t chromeX = insets.left + insets.right;
  const int32_t chromeY = insets.top + insets.bottom;
  const CTabPanel* panel = fCurrentTab ? fCurrentTab->GetPanel() : nullptr;
  if (!panel) {
    limits.preferred = limits.minimum = CPoint(chromeX, chromeY);
    if (IsOnlyDock() && fTabs.empty()) {
      limits.maximum = CPoint(kTabNoLimit, kTabNoLimit);
      return true;
    }
    limits.maximum = CPoint(kTabNoLimit, chromeY);
    return false;
  }
  // A collapsed dock's panel counts no height.
  auto height = [this](int32_t h) { return fCollapsed ? 0 : h; };
  const CPoint p = panel->GetPreferredSize();
  const CPoint lo = panel->GetMinimumSize();
  const CPoint hi = panel->GetMaximumSize();
  limits.preferred = CPoint(TabLimitSum(p.x, chromeX), TabLimitSum(height(p.y), chromeY));
  limits.minimum = CPoint(TabLimitSum(lo.x, chromeX), TabLimitSum(height(lo.y), chromeY));
  limits.maximum = CPoint(TabLimitSum(hi.x, chromeX), TabLimitSum(height(hi.y), chromeY));
  return true;
}

void CTabDock::Renumber(size_t from) {
  for (size_t i = from; i < fTabs.size(); ++i) fTabs[i]->SetTabIndex(int32_t(i));
}

CTabPane* CTabDock::InsertTab(int32_t index, CTabPanel* panel) {
  if (!panel) return nullptr;
  const int32_t i = std::clamp(index, 0, TabCount());
  CTabPane* pane = panel->GetDetachedTabPane();
  if (pane) {
    pane->SetTabDock(this);
    pane->SetTabIndex(i);
    AppendChild(pane);
    panel->SetDetachedTabPane(nullptr);
  } else {
    pane = panel->MakeTabPane(this);
    if (!pane) return nullptr;
    pane->SetTabIndex(i);
  }
  try {
    fTabs.insert(fTabs.begin() + i, pane);
  } catch (...) {
    delete pane;
    throw;
  }
  Renumber(size_t(i) + 1);
  if (IsCreated() && !pane->IsCreated()) pane->FinishCreateTree();
  InvalidateTabLayout();
  if (IsShown()) Invalidate();
  return pane;
}

bool CTabDock::RemoveTab(int32_t index, bool detach) {
  CTabPane* pane = TabAt(index);
  if (!pane) return false;
  const bool wasCurrent = pane == fCurrentTab;
  if (wasCurrent) {
    CTabPane* next = TabAt(index + 1);
    SelectTab(next ? next : TabAt(index - 1));
  }
  fTabs.erase(fTabs.begin() + index);
  CTabPanel* panel = pane->GetPanel();
  if (detach && panel) {
    RemoveChild(pane);
    panel->SetDetachedTabPane(pane);
    pane->SetTabDock(nullptr);
  } else {
    pane->SetTabDock(nullptr);  // already out of the list
    delete pane;
  }
  Renumber(size_t(index));
  InvalidateTabLayout();
  if (IsShown()) Invalidate();
  fLastClickedTab = nullptr;
  return wasCurrent;
}

void CTabDock::SelectTab(CTabPane* tab) {
  if (tab == fCurrentTab) return;
  CTabPane* previous = fCurrentTab;
  fCurrentTab = tab;
  for (CTabPane* t : fTabs) {
    if (CTabPanel* panel = t->GetPanel()) panel->SetFront(t == tab);
    t->Hide();
    t->SetBinding(kBind_Left | kBind_Top);
  }
  if (tab) {
    CTabPanel* panel = tab->GetPanel();
    CPoint size = panel ? panel->GetPreferredSize() : CPoint();
    const bool toStack = fStack && fStack->EnclosureSizesToStack();
    if (previous && !toStack && panel) {
      previous->ReportPanelSize();
      const CPoint wanted = previous->GetPanel() ? previous->GetPanel()->GetPreferredSize() : size;
      const CPoint low = panel->GetMinimumSize();
      const CPoint high = panel->GetMaximumSize();
      size = CPoint(std::clamp(wanted.x, low.x, std::max(low.x, high.x)),
                    std::clamp(wanted.y, low.y, std::max(low.y, high.y)));
      panel->SetPreferredSize(size);
    }
    tab->SetFrame(ContentRectFor(size.x, size.y));
    if (fCollapsed) {
      SetContentSize(size.x, 0);
      tab->SetBinding(kBind_XSizeable | kBind_Top);
    } else {
      SetContentSize(size.x, size.y);
      tab->SetBinding(kBind_Sizeable);
      tab->Show();
    }
  } else {
    SetContentSize(kTabEmptyContentWidth, 0);
  }
  if (IsShown()) Invalidate();
}

void CTabDock::Rearranged() {
  if (IsShown()) Invalidate();
  if (fStack) {
    fStack->Relayout();
    if (CTabEnclosure* enclosure = fStack->GetEnclosure()) enclosure->ArrangementChanged();
  }
}

void CTabDock::Collapse() {
  if (fCollapsed) return;
  if (fCurrentTab) {
    fCurrentTab->ReportPanelSize();
    fCurrentTab->SetBinding(kBind_XSizeable | kBind_Top);
    fCurrentTab->Hide();
  }
  SetContentSize(GetContentSize().x, 0);
  fCollapsed = true;
  Rearranged();
  fLastClickedTab = nullptr;
}

void CTabDock::Expand() {
  if (!fCollapsed) return;
  fExpanding = true;
  fCollapsed = false;
  if (fCurrentTab) {
    SetContentSize(GetContentSize().x, fCurrentTab->GetFrame().Height());
    fCurrentTab->SetBinding(kBind_Sizeable);
    fCurrentTab->Show();
  } else {
    SetContentSize(GetContentSize().x, 0);
  }
  try {
    Rearranged();
  } catch (...) {
    fExpanding = false;
    throw;
  }
  fExpanding = false;
  fLastClickedTab = nullptr;
}

bool CTabDock::IsLastDock() const { return fStack && fDockIndex + 1 == fStack->DockCount(); }

bool CTabDock::IsOnlyDock() const { return fStack && fDockIndex == 0 && fStack->DockCount() == 1; }

bool CTabDock::IsLastExpandedDock() const {
  if (fCollapsed) return false;
  if (!fStack || IsOnlyDock()) return true;
  for (int32_t i = 0; i < fStack->DockCount(); ++i) {
    const CTabDock* other = fStack->DockAt(i);
    if (other != this && !other->IsCollapsed()) return false;
  }
  return true;
}

bool CTabDock::IsSplitterActive() const {
  if (!fStack) return false;
  return fStack->HasResizableDockUpTo(fDockIndex) &&
         (fStack->EnclosureSizesToStack() || fStack->HasResizableDockAfter(fDockIndex));
}

void CTabDock::ForgetTab(CTabPane* tab) {
  if (fLastClickedTab == tab) fLastClickedTab = nullptr;
  const auto it = std::find(fTabs.begin(), fTabs.end(), tab);
  if (it == fTabs.end()) return;
  const size_t at = size_t(it - fTabs.begin());
  fTabs.erase(it);
  if (fCurrentTab == tab) fCurrentTab = nullptr;
  Renumber(at);
}

bool CTabDock::DoCommand(CCommandMessage* message) {
  const CFrameworkIDs& ids = FrameworkIDs();
  if (message && fStack) {
    if (message->GetKind() == ids.fSizeBoxBegin) {
      fStack->SetStretchDock(fDockIndex);
      return true;
    }
    if (message->GetKind() == ids.fSizeBoxEnd) {
      fStack->UpdateStretchDock();
      return true;
    }
  }
  return CPane::DoCommand(message);
}

void CTabDock::TearDown() {
  std::vector<CTabPane*> tabs;
  tabs.swap(fTabs);
  fCurrentTab = nullptr;
  fLastClickedTab = nullptr;
  for (CTabPane* tab : tabs) delete tab;
  CPane::TearDown();
}

}  // namespace Ormund
