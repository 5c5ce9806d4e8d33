/*
 * Shows the chosen case among its children and hides the other cases, remembering the choice as an
 * id and not as a pointer. Lookups walk the children afresh, so there is no index to keep in step
 * when children come or go. Numbers from outside become positions through MapNumberIn and go back
 * through MapNumberOut; a subclass that renumbers must keep the two inverse.
 */
#include "ormund/panes/cases/CSwitchPane.h"

#include <vector>

#include "ormund/panes/cases/CCasePane.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

CSwitchPane::CSwitchPane(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
            ReadViewOptionsAttribute(context, 0, kView_Target),
            ReadViewBindingAttribute(context, 0), ReadViewBoundsWidthAttribute(context, 0),
            ReadViewBoundsHeightAttribute(context, 0), ReadViewIdAttribute(context)),
      fCurrentCase(context.GetObjID("case_id")) {}

CSwitchPane::CSwitchPane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                         CObjID id, CObjID caseID)
    : CPane(CPaneParent(parent), frame, options, binding, id), fCurrentCase(caseID) {}

CObjID CSwitchPane::GetCaseIDAt(int32_t number) const {
  const CCasePane* pane = CaseByNumber(number);
  return pane ? pane->GetID() : CObjID();
}

int32_t CSwitchPane::NumberOfCase(CObjID id) const {
  if (id.IsNone()) return 0;
  int32_t position = 0;
  for (CPane* child : Children()) {
    auto* pane = dynamic_cast<CCasePane*>(child);
    if (!pane) continue;
    // Only case children advance the position: with a label, case A and case B as children, B is
    // at position 2.
    ++position;
    if (pane->GetID() == id) return MapNumberOut(position);
  }
  return 0;
}

int32_t CSwitchPane::CountCases() const {
  int32_t count = 0;
  for (CPane* child : Children())
    if (dynamic_cast<CCasePane*>(child)) ++count;
  return count;
}

CCasePane* CSwitchPane::CaseAt(int32_t position) const {
  if (position <= 0) return nullptr;
  int32_t count = 0;
  for (CPane* child : Children()) {
    auto* pane = dynamic_cast<CCasePane*>(child);
    if (pane && ++count == position) return pane;
  }
  return nullptr;
}

CCasePane* CSwitchPane::CaseByNumber(int32_t number) const {
  if (number == 0 || !HasChildren()) return nullptr;
  return CaseAt(MapNumberIn(number));
}

CCasePane* CSwitchPane::CaseByID(CObjID id) const {
  if (id.IsNone()) return nullptr;
  for (CPane* child : Children()) {
    auto* pane = dynamic_cast<CCasePane*>(child);
    if (pane && pane->GetID() == id) return pane;
  }
  return nullptr;
}

CCasePane* CSwitchPane::GetCurrentCase() const { return CaseByID(fCurrentCase); }

void CSwitchPane::ShowCaseByID(CObjID id) {
  // Cleared first, so an id that matches no case leaves none current. On a match it is set before
  // Show, so code that runs on showing already finds the new case current.
  fCurrentCase = CObjID();
  // A copy: showing or hiding may not change the children, but a case's
  // own handlers are outside our control.
  const std::vector<CPane*> children = Children();
  for (CPane* child : children) {
    auto* pane = dynamic_cast<CCasePane*>(child);
    if (!pane) continue;
    if (!id.IsNone() && pane->GetID() == id) {
      fCurrentCase = id;
      pane->Show();
    } else {
      pane->Hide();
    }
  }
}

int32_t CSwitchPane::GetCurrentCaseNumber() const { return NumberOfCase(fCurrentCase); }

void CSwitchPane::ShowCaseByNumber(int32_t number) {
  fCurrentCase = CObjID();
  // 0 stays a position that ++count cannot reach, as counting starts at 1, so it hides the cases
  // without asking MapNumberIn.
  const int32_t wanted = number != 0 ? MapNumberIn(number) : 0;
  int32_t count = 0;
  const std::vector<CPane*> children = Children();
  for (CPane* child : children) {
    auto* pane = dynamic_cast<CCasePane*>(child);
    if (!pane) continue;
    if (++count == wanted) {
      // Only the id is remembered, so GetCurrentCase finds this pane again if the id is its own.
      fCurrentCase = pane->GetID();
      pane->Show();
    } else {
      pane->Hide();
    }
  }
}

void CSwitchPane::FinishCreate() {
  CPane::FinishCreate();
  // The constructor could only store the id; the cases it is matched against are children added
  // after it ran.
  ShowCaseByID(fCurrentCase);
}

namespace {
CPaneBuilder<CSwitchPane> gSwitchPaneBuilder;
}  // namespace

CPaneBuilder<CSwitchPane>& GetSwitchPaneBuilder() { return gSwitchPaneBuilder; }

CView* CPaneBuilder<CSwitchPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CSwitchPane(parent, context);
}

}  // namespace Ormund
