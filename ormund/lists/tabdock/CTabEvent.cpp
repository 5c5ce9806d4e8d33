/*
 * Carries out a tab drop later, from the process's event queue. The posting functions hand each
 * event to the current process, and Process sorts the drop into a float, a move within one
 * enclosure or a move to another. It takes the tab out of its dock and then places the panel,
 * through putInto or the host. A list of live events lets a dying tab or dock clear the pointers
 * that waiting events still hold.
 */
#include "ormund/lists/tabdock/CTabEvent.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ormund/lists/tabdock/CTabDock.h"
#include "ormund/lists/tabdock/CTabInterfaces.h"
#include "ormund/lists/tabdock/CTabPane.h"
#include "ormund/lists/tabdock/CTabStack.h"
#include "ormund/windows/program/CProcess.h"

namespace Ormund {

namespace {

// The events made and not yet deleted (UI thread only).
std::vector<CTabEvent*>& LiveEvents() {
  static std::vector<CTabEvent*> events;
  return events;
}

// Without a current process the event is deleted here and the result is null. Otherwise the
// process takes the event over, and the returned pointer doesn't own it.
CTabEvent* Post(std::unique_ptr<CTabEvent> event) {
  CProcess* process = CProcess::Current();
  if (!process) return nullptr;
  CTabEvent* posted = event.get();
  process->PostEvent(event.release());
  return posted;
}

}  // namespace

CTabEvent::CTabEvent(CTabPane* tab, CTabDock* target, const CPoint& point, int32_t zone)
    : CProcessEvent(kTabEventPriority), fTab(tab), fTargetDock(target), fPoint(point), fZone(zone) {
  Register();
}

CTabEvent::CTabEvent(const CTabEvent& other)
    : CProcessEvent(other),
      fTab(other.fTab),
      fTargetDock(other.fTargetDock),
      fPoint(other.fPoint),
      fZone(other.fZone) {
  Register();
}

// No Register here, because this object has been in the list since it was constructed; a second
// entry isn't needed.
CTabEvent& CTabEvent::operator=(const CTabEvent& other) {
  CProcessEvent::operator=(other);
  fTab = other.fTab;
  fTargetDock = other.fTargetDock;
  fPoint = other.fPoint;
  fZone = other.fZone;
  return *this;
}

CTabEvent::~CTabEvent() { std::erase(LiveEvents(), this); }

void CTabEvent::Register() { LiveEvents().push_back(this); }

void CTabEvent::ForgetTab(const CTabPane* tab) {
  for (CTabEvent* event : LiveEvents())
    if (event->fTab == tab) event->fTab = nullptr;
}

void CTabEvent::ForgetDock(const CTabDock* dock) {
  for (CTabEvent* event : LiveEvents())
    if (event->fTargetDock == dock) {
      // The tab is cleared too, since a null target alone would read as a float.
      event->fTab = nullptr;
      event->fTargetDock = nullptr;
    }
}

CTabEvent* PostTabMove(CTabPane* tab, CTabDock* dock, int32_t zone) {
  return Post(std::make_unique<CTabEvent>(tab, dock, CPoint(), zone));
}

CTabEvent* PostTabFloat(CTabPane* tab, const CPoint& screenPoint) {
  return Post(std::make_unique<CTabEvent>(tab, nullptr, screenPoint, kTabZone_None));
}

void CTabEvent::Process() {
  CTabPane* t = fTab;
  // Cleared before any work, so running the same event again does nothing.
  fTab = nullptr;
  CTabDock* D = t ? t->GetTabDock() : nullptr;
  CTabStack* S = D ? D->GetStack() : nullptr;
  CTabEnclosure* E = S ? S->GetEnclosure() : nullptr;
  CTabPanel* P = t ? t->GetPanel() : nullptr;
  if (!t || !D || !S || !E || !P) return;
  const int32_t i = t->GetTabIndex();
  auto activate = [&] { D->ActivateTab(t); };
  // Passing true keeps the tab pane with its panel, for AppendTab to use again.
  auto detach = [&] { (void)D->RemoveTab(t->GetTabIndex(), true); };
  const bool onlyTab = D->TabCount() == 1;
  const bool onlyTabOfOnlyDock = onlyTab && D->IsOnlyDock();

  // Puts P into the target's stack: a new dock (zones above and below) or
  // the target dock itself.
  auto putInto = [&](CTabDock* Dt, CTabStack* St, CTabEnclosure* Et, int32_t newDockAt) {
    // Dt may be null in this branch: a new dock needs only the stack and the index.
    if (fZone == kTabZone_Above || fZone == kTabZone_Below) {
      P->SetLocation(Et->PanelLocation(newDockAt, 0));
      P->SetFront(true);
      (void)St->InsertDock(P->GetLocation().dock);
      St->Relayout();
      Et->ArrangementChanged();
      return;
    }
    P->SetLocation(Et->PanelLocation(Dt->GetDockIndex(), Dt->TabCount()));
    P->SetFront(false);
    if (CTabPane* pane = Dt->AppendTab(P)) Dt->SelectTab(pane);
    St->Relayout();
    Et->ArrangementChanged();
    Dt->Expand();
  };

  CTabDock* Dt = fTargetDock;
  if (!Dt) {
    // A float.
    if (onlyTabOfOnlyDock) {
      // Nothing else is in the enclosure, so it moves as a whole and the tab stays in its dock.
      E->MoveTo(fPoint);
      return;
    }
    if (onlyTab) {
      S->RemoveDockAt(D->GetDockIndex());
      S->Relayout();
      E->ArrangementChanged();
    } else {
      const bool wasCurrent = D->RemoveTab(i, false);
      // When a tab in the background leaves, the dock goes on showing the same panel and needs no
      // new layout.
      if (wasCurrent) {
        S->Relayout();
        E->ArrangementChanged();
      }
    }
    CTabHost* host = S->GetHost();
    const int32_t n = host ? host->NewEnclosureIndex() : 0;
    P->SetLocation(CTabLocation{n, 0, 0});
    P->SetFront(true);
    if (host) host->FloatPanel(n, fPoint);
    return;
  }
  CTabStack* St = Dt->GetStack();
  CTabEnclosure* Et = St ? St->GetEnclosure() : nullptr;
  if (!St || !Et) return;
  const int32_t dt = Dt->GetDockIndex();
  // A drop on dock 2 puts the new dock at 2 for above and at 3 for below.
  const int32_t newDockAt = fZone == kTabZone_Above ? dt : dt + 1;

  if (Et == E) {
    if (onlyTabOfOnlyDock) {
      activate();
      return;
    }
    if (fZone == kTabZone_Into) {
      if (Dt == D) {
        activate();
        return;
      }
      detach();
      if (onlyTab) S->RemoveDockAt(D->GetDockIndex());
      putInto(Dt, St, Et, 0);
      return;
    }
    if (onlyTab) {
      // Indices as they are before any change.
      int32_t b = newDockAt;
      const int32_t d = D->GetDockIndex();
      // Removing dock d moves the docks after it down by one index. With d = 0 and a drop below
      // dock 1, b goes from 2 to 1. With d = 1 and a drop below itself, b also goes from 2 to 1,
      // which equals d, so the dock is already in place.
      if (d < b) --b;
      if (d == b) {
        activate();
        return;
      }
      detach();
      S->RemoveDockAt(d);
      putInto(nullptr, St, Et, b);
      return;
    }
    detach();
    // The old dock keeps its other tabs and its place, so newDockAt needs no adjustment.
    putInto(nullptr, St, Et, newDockAt);
    return;
  }

  // Into another enclosure: first out of this one.
  const bool sameWindow = E->GetWindow() == Et->GetWindow();
  if (onlyTabOfOnlyDock) {
    // The tab pane is kept only when both enclosures share a window. Otherwise the panel moves on
    // without it.
    if (sameWindow) {
      detach();
      S->Relayout();
      E->ArrangementChanged();
    }
    E->Emptied();
  } else if (onlyTab) {
    if (sameWindow) detach();
    S->RemoveDockAt(D->GetDockIndex());
    S->Relayout();
    E->ArrangementChanged();
  } else {
    const bool wasCurrent = D->RemoveTab(i, sameWindow);
    if (wasCurrent) {
      S->Relayout();
      E->ArrangementChanged();
    }
  }
  putInto(Dt, St, Et, newDockAt);
}

}  // namespace Ormund
