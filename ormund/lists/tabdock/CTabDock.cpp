#include "ormund/lists/tabdock/CTabDock.h"

#include <algorithm>

#include "ormund/lists/tabdock/CTabInterfaces.h"
#include "ormund/lists/tabdock/CTabPane.h"
#include "ormund/lists/tabdock/CTabStack.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"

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
  for (CTabPane* tab : fTabs)
    if (CTabPanel* panel = tab->GetPanel()) panel->SetDockIndex(index);
}

CTabPane* CTabDock::TabAt(int32_t index) const {
  return index >= 0 && index < TabCount() ? fTabs[size_t(index)] : nullptr;
}

CRect CTabDock::ContentRectFor(int32_t width, int32_t height) const {
  const CRect frame = GetFrame();
  const CRect insets = GetContentInsets();
  const int32_t left = frame.left + insets.left;
  const int32_t top = frame.top + insets.top;
  return CRect(left, top, left + width, top + height);
}

CPoint CTabDock::GetContentSize() const {
  const CRect frame = GetFrame();
  const CRect insets = GetContentInsets();
  return CPoint(frame.Width() - insets.left - insets.right,
                frame.Height() - insets.top - insets.bottom);
}

void CTabDock::SetContentSize(int32_t width, int32_t height) {
  const CRect insets = GetContentInsets();
  SetFrameSize(width + insets.left + insets.right, height + insets.top + insets.bottom);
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
  if (IsShown()) Invalidate();
  return pane;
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
    const bool toStack = fStack && fStack->GetEnclosure() && fStack->GetEnclosure()->SizesToStack();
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

bool CTabDock::IsLastDock() const { return fStack && fDockIndex + 1 == fStack->DockCount(); }

bool CTabDock::IsOnlyDock() const { return fStack && fDockIndex == 0 && fStack->DockCount() == 1; }

void CTabDock::ForgetTab(CTabPane* tab) {
  const auto it = std::find(fTabs.begin(), fTabs.end(), tab);
  if (it == fTabs.end()) return;
  const size_t at = size_t(it - fTabs.begin());
  fTabs.erase(it);
  if (fCurrentTab == tab) fCurrentTab = nullptr;
  Renumber(at);
}

void CTabDock::TearDown() {
  std::vector<CTabPane*> tabs;
  tabs.swap(fTabs);
  fCurrentTab = nullptr;
  for (CTabPane* tab : tabs) delete tab;
  CPane::TearDown();
}

}  // namespace Ormund
