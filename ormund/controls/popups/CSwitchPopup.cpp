/*
 * Keeps a radio popup's selection and a switch pane's current case in step, with the case number,
 * counted from 1, serving as the item number. A choice goes out to the pane through ReportChange;
 * the Select methods and SyncFromSwitch bring the pane's case back into the selection. The pane is
 * looked up again on each call, and without one the list is empty and the case number is 0.
 */
#include "ormund/controls/popups/CSwitchPopup.h"

#include "ormund/panes/cases/CCasePane.h"
#include "ormund/panes/cases/CSwitchPane.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

namespace {
CPaneBuilder<CSwitchPopup> gSwitchPopupBuilder;
}  // namespace

CPaneBuilder<CSwitchPopup>& SwitchPopupBuilder() { return gSwitchPopupBuilder; }

CView* CPaneBuilder<CSwitchPopup>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CSwitchPopup(parent, context);
}

CSwitchPopup::CSwitchPopup(CView* parent, const CQelBuildContext& context)
    : CRadioPopup(parent, context), fSwitchID(context.GetObjID("switch_id")) {}

CSwitchPopup::CSwitchPopup(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                           CObjID id, const CFontSpec& font, uint32_t radioOptions, CObjID switchID)
    : CRadioPopup(parent, frame, options, binding, id, font, 32, radioOptions),
      fSwitchID(switchID) {}

CSwitchPane* CSwitchPopup::GetSwitchPane() const {
  if (fSwitchID.IsNone()) return nullptr;
  CWindow* window = GetWindow();
  return window ? dynamic_cast<CSwitchPane*>(window->FindSubViewByID(fSwitchID, true)) : nullptr;
}

CObjID CSwitchPopup::GetCaseID() const {
  const CSwitchPane* pane = GetSwitchPane();
  return pane ? pane->GetCurrentCaseID() : CObjID();
}

void CSwitchPopup::SelectCaseID(CObjID id) {
  CSwitchPane* pane = GetSwitchPane();
  if (pane) pane->ShowCaseByID(id);
  // Reads the number back from the pane instead of trusting the request, so the selection matches
  // the case that is really showing.
  SetSelection(pane ? uint32_t(pane->GetCurrentCaseNumber()) : 0, true);
}

uint32_t CSwitchPopup::GetCaseNumber() const {
  const CSwitchPane* pane = GetSwitchPane();
  return pane ? uint32_t(pane->GetCurrentCaseNumber()) : 0;
}

void CSwitchPopup::SelectCaseNumber(uint32_t number) {
  CSwitchPane* pane = GetSwitchPane();
  if (pane) pane->ShowCaseByNumber(int32_t(number));
  SetSelection(pane ? uint32_t(pane->GetCurrentCaseNumber()) : 0, true);
}

void CSwitchPopup::FillFromSwitch() {
  RemoveAllItems(true, false);
  if (const CSwitchPane* pane = GetSwitchPane()) {
    const int32_t count = pane->CountCases();
    for (int32_t n = 1; n <= count; ++n) {
      const CCasePane* c = pane->CaseByNumber(n);
      // A missing case still gets an item, or the later items would slip: with case 2 absent, item
      // 3 must still mean case 3.
      AppendTextItem(c ? c->GetTitle() : CString(), true, false);
    }
  }
  SyncSelection(false);
}

void CSwitchPopup::SyncFromSwitch() { SetSelection(GetCaseNumber(), false); }

void CSwitchPopup::FinishCreate() {
  // The base finishes first, then the items are made, and only then can one of them be selected.
  CRadioPopup::FinishCreate();
  FillFromSwitch();
  SyncFromSwitch();
}

void CSwitchPopup::ReportChange(uint32_t third, uint32_t previous, uint32_t value, bool tracking,
                                bool post) {
  // Changes during tracking stop here, so the pane does not flip through cases before the choice
  // is final.
  if (tracking || value == previous) return;
  if (CSwitchPane* pane = GetSwitchPane()) pane->ShowCaseByNumber(int32_t(value));
  CRadioPopup::ReportChange(third, previous, value, tracking, post);
}

}  // namespace Ormund
