/*
 * Builds and arranges the column of docks for one enclosure. InsertDock creates a dock, gives it
 * its place in fDocks, renumbers the docks after it and then fills it with the host's panels.
 * CreateDock gives a dock only a provisional frame; its place in the column comes from Relayout,
 * which reads the docks' own sizes and sets the stack's size from them.
 */
#include "ormund/lists/tabdock/CTabStack.h"

#include <algorithm>

#include "ormund/lists/tabdock/CTabDock.h"
#include "ormund/lists/tabdock/CTabInterfaces.h"
#include "ormund/lists/tabdock/CTabPane.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"

namespace Ormund {

namespace {

uint32_t StackBinding(CTabEnclosure* enclosure) {
  return enclosure && enclosure->SizesToStack() ? kBind_Sizeable : kBind_XSizeable | kBind_Top;
}

CObjID StackID(int32_t index) {
  if (index < 0 || uint32_t(index) >= kTabRangeSize) return CObjID();
  return TabRangeID(FrameworkIDs().fTabStack, uint32_t(index));
}

}  // namespace

CTabStack::CTabStack(CTabEnclosure* enclosure, const CRect& frame, uint32_t options,
                     int32_t enclosureIndex)
    : CPane(CPaneParent(enclosure ? enclosure->GetView() : nullptr), frame, options,
            StackBinding(enclosure), StackID(enclosureIndex)),
      fHost(enclosure ? enclosure->GetHost() : nullptr),
      fEnclosure(enclosure),
      fEnclosureIndex(enclosureIndex) {}

CTabStack::~CTabStack() { CTabStack::TearDown(); }

CTabDock* CTabStack::DockAt(int32_t index) const {
  return index >= 0 && index < DockCount() ? fDocks[size_t(index)] : nullptr;
}

CTabDock* CTabStack::CreateDock(int32_t index) {
  CRect frame = GetBounds();
  frame.bottom = frame.top + kTabBarHeight + kTabSplitterHeight;
  return new CTabDock(this, frame, kView_Target, index);
}

CTabDock* CTabStack::InsertDock(int32_t index) {
  const int32_t i = std::clamp(index, 0, DockCount());
  CTabDock* dock = CreateDock(i);
  try {
    fDocks.insert(fDocks.begin() + i, dock);
  } catch (...) {
    // The list never took the dock, so TearDown would not find it.
    delete dock;
    throw;
  }
  // Inserting at 1 in a stack of three moves the old docks 1 and 2 to indexes 2 and 3.
  for (size_t later = size_t(i) + 1; later < fDocks.size(); ++later)
    fDocks[later]->SetDockIndex(int32_t(later));
  if (IsCreated() && !dock->IsCreated()) dock->FinishCreateTree();
  CTabPane* front = nullptr;
  if (fHost) {
    // The first null from the host ends the list. Of several panels flagged front the first wins;
    // with none flagged, SelectTab gets null.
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

void CTabStack::SetLayoutEnabled(bool on) {
  if (on)
    fStackFlags &= ~kLayoutSuspended;
  else
    fStackFlags |= kLayoutSuspended;
}

void CTabStack::Relayout() {
  if (fDocks.empty()) {
    SetFrameSize(0, 0);
    return;
  }
  // The earlier state is put back at the end, so a caller that had suspended layout still finds it
  // suspended.
  const bool wasEnabled = IsLayoutEnabled();
  SetLayoutEnabled(false);
  int32_t width = 0;
  for (CTabDock* dock : fDocks) width = std::max(width, dock->GetFrame().Width());
  const CRect bounds = GetBounds();
  // With bounds.top at 0, docks of heights 100 and 60 land at 0 and 100; y ends at 160.
  int32_t y = bounds.top;
  for (CTabDock* dock : fDocks) {
    const int32_t height = dock->GetFrame().Height();
    dock->SetBinding(kBind_Left | kBind_Top);
    dock->SetFrame(CRect(bounds.left, y, bounds.left + width, y + height));
    y += height;
  }
  // The last dock's splitter lies outside the stack.
  SetFrameSize(width, std::max(0, y - bounds.top - kTabSplitterHeight));
  SetLayoutEnabled(wasEnabled);
}

void CTabStack::RefreshWithEnclosure() {
  CView::Refresh(true);
  if (fEnclosure) fEnclosure->Refresh();
}

void CTabStack::TearDown() {
  // The swap leaves fDocks empty while the docks are deleted, so DockCount answers 0 meanwhile and
  // a second TearDown, as from the destructor, finds nothing to delete.
  std::vector<CTabDock*> docks;
  docks.swap(fDocks);
  for (CTabDock* dock : docks) delete dock;
  CPane::TearDown();
}

}  // namespace Ormund
