/*
 * Places one text editor over a cell and offers incoming messages to the sheet's own handlers
 * before the base class. OpenEditField closes and retires the old field, then creates a hidden
 * one, fills it and shows it. Closing hides and disables the field but keeps the object. Resizing,
 * scrolling, deactivation and the loss of the focus border all close it. Retired fields wait in a
 * list until a queued event deletes them.
 */
#include "ormund/panes/scroll/CSheet.h"

#include <algorithm>
#include <utility>

#include "ormund/panes/native/CEditString.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/program/CProcessEvent.h"

namespace Ormund {

namespace {

constexpr uint32_t kSheetBinding = 0xC303;  // sizeable, scrollable, limited top-left
constexpr uint32_t kBind_FixedTopLeft = kBind_Left | kBind_Top;

// All the constructors pass their options through here, so a caller can neither drop the first
// flag nor set the second.
uint32_t SheetOptions(uint32_t options) {
  return (options | kView_InvalidOnActivate) & ~kView_DrawParts;
}

// Deletes a sheet's replaced fields from the event queue, after the
// message that replaced them has returned.
class CRetiredFieldsEvent : public CProcessEvent {
 public:
  CRetiredFieldsEvent(std::weak_ptr<CSheet*> sheet, void (*run)(CSheet*))
      : fSheet(std::move(sheet)), fRun(run) {}
  void Run() override {
    // The lock fails once the sheet and its fAlive are gone, so an event that outlives its sheet
    // does nothing.
    if (const std::shared_ptr<CSheet*> sheet = fSheet.lock()) fRun(*sheet);
  }

 private:
  std::weak_ptr<CSheet*> fSheet;
  void (*fRun)(CSheet*);
};

}  // namespace

CSheet::CSheet(CView* parent, const CQelBuildContext& context)
    : CScrollPane(parent, context, ReadViewFrameAttributes(context, parent),
                  SheetOptions(ReadViewOptionsAttribute(context, kView_ContextClick)),
                  ReadViewBindingAttribute(context, kSheetBinding),
                  ReadViewBoundsWidthAttribute(context, 0),
                  ReadViewBoundsHeightAttribute(context, 0), ReadViewIdAttribute(context)) {}

CSheet::CSheet(CView* parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
               uint32_t binding, int32_t boundsWidth, int32_t boundsHeight, CObjID id)
    : CScrollPane(parent, context, frame, SheetOptions(options), binding, boundsWidth, boundsHeight,
                  id) {}

CSheet::CSheet(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
               int32_t boundsWidth, int32_t boundsHeight, CObjID id)
    : CScrollPane(parent, frame, SheetOptions(options), binding, boundsWidth, boundsHeight, id) {}

CSheet::~CSheet() {
  // After TearDown both calls find nothing left; they matter for a sheet destroyed without it.
  DeleteEditField();
  DeleteRetiredFields();
}

void CSheet::TearDown() {
  CloseEditField();
  DeleteEditField();
  DeleteRetiredFields();
  CScrollPane::TearDown();
}

void CSheet::RetireEditField() {
  if (!fEditField) return;
  // Two replacements during one message make the list 1 and then 2 long: the first queues the
  // event, and that event deletes both fields.
  fRetiredFields.push_back(fEditField);
  fEditField = nullptr;
  if (fRetiredFields.size() > 1) return;  // a clean-up is already queued
  // The lambda captures nothing, so it converts to the plain function pointer the event stores,
  // yet it may still call the private method.
  auto* event =
      new CRetiredFieldsEvent(fAlive, [](CSheet* sheet) { sheet->DeleteRetiredFields(); });
  if (!CProcess::PostToCurrent(event)) {
    delete event;
    DeleteRetiredFields();  // no event loop: nothing can be running in it
  }
}

void CSheet::DeleteRetiredFields() {
  std::vector<CEditString*> fields;
  // The member list is emptied before any field is deleted, so a field retired meanwhile starts a
  // new list and queues its own event.
  fields.swap(fRetiredFields);
  for (CEditString* field : fields) {
    RemoveChild(field);
    delete field;
  }
}

void CSheet::DeleteEditField() {
  if (!fEditField) return;
  CEditString* field = fEditField;
  // Cleared first, so code that runs during the removal finds no field instead of a dying one.
  fEditField = nullptr;
  RemoveChild(field);
  delete field;
}

CEditString* CSheet::GetActiveEditField() const {
  return fEditField && fEditField->IsShown() && fEditField->IsViewEnabled() ? fEditField : nullptr;
}

CEditString* CSheet::CreateEditField(const CRect& cell, const CFontSpec& font, int32_t alignment) {
  const CRect b = GetBounds();
  // The field reaches one pixel past the cell at the left, right and bottom, then is cut to the
  // bounds. A cell (0, 20, 100, 36) in bounds (0, 0, 100, 200) gives (0, 20, 100, 37). The clamps
  // need bounds whose edges are in order.
  const CRect grown(cell.left - 1, cell.top, cell.right + 1, cell.bottom + 1);
  const CRect frame(std::clamp(grown.left, b.left, b.right), std::clamp(grown.top, b.top, b.bottom),
                    std::clamp(grown.right, b.left, b.right),
                    std::clamp(grown.bottom, b.top, b.bottom));
  // The field starts hidden and disabled so that OpenEditField can set its text before it appears.
  return new CEditString(CPaneParent(this), frame, CRect(1, 0, 1, 1),
                         kView_Invisible | kView_Disabled, kBind_FixedTopLeft, CObjID(),
                         kEdit_NoFrame, font, alignment, 0);
}

CEditString* CSheet::OpenEditField(const CRect& cell, const CFontSpec& font, const CString& text,
                                   int32_t alignment, bool takeTarget) {
  // Closing must come first: it works on fEditField, which retiring sets to null.
  CloseEditField();
  RetireEditField();
  fEditField = CreateEditField(cell, font, alignment);
  if (!fEditField) return nullptr;
  fEditField->Enable();
  fEditField->SetText(text, true);
  fEditField->Show();
  UpdateNow();
  // If the field refuses the target it stays open, with no text selected here.
  if (takeTarget && fEditField->BecomeTarget(true)) fEditField->SelectAll();
  return fEditField;
}

void CSheet::CloseEditField() {
  if (!fEditField) return;
  fEditField->Hide();
  fEditField->Disable();
}

bool CSheet::DoSheetKey(CKeyboardMessage* message) {
  CEditString* field = fEditField;
  if (!message || !field || !field->IsVisible() || !field->IsViewEnabled() || !field->IsActive() ||
      !message->IsEnterKey())
    return false;
  // Enter counts here when the typing goes to the field, not when some other view has the target.
  if (!field->IsOnTargetChain()) return false;
  // The target goes to the sheet, else the nearest able ancestor.
  for (CView* v = this; v; v = v->GetSuperView()) {
    if (v->IsEnabledAndActive()) {
      (void)v->BecomeTarget(true);
      break;
    }
  }
  // The field is hidden after the target has been offered elsewhere, not while it is still the
  // place where keys go.
  CloseEditField();
  return true;
}

void CSheet::AdjustToParentResize(const CRect& deltas) {
  CScrollPane::AdjustToParentResize(deltas);
  // The field was placed for the old geometry, so it is closed rather than moved; ScrollingHook
  // does the same.
  CloseEditField();
}

void CSheet::ScrollingHook(int32_t dx, int32_t dy) {
  CScrollPane::ScrollingHook(dx, dy);
  CloseEditField();
}

void CSheet::OnViewDeactivated() {
  CScrollPane::OnViewDeactivated();
  CloseEditField();
}

void CSheet::DetachFocusBorder() {
  CScrollPane::DetachFocusBorder();
  CloseEditField();
}

bool CSheet::DoMenu(CMenuMessage* message) {
  // A sheet handler that returns true ends the matter; the base class sees what it declines. The
  // three methods below follow the same order.
  return DoSheetMenu(message) || CScrollPane::DoMenu(message);
}
bool CSheet::DoCommand(CCommandMessage* message) {
  return DoSheetCommand(message) || CScrollPane::DoCommand(message);
}
bool CSheet::DoValue(CValueMessage* message) {
  return DoSheetValue(message) || CScrollPane::DoValue(message);
}
bool CSheet::DoKey(CKeyboardMessage* message) {
  return DoSheetKey(message) || CScrollPane::DoKey(message);
}

namespace {
CPaneBuilder<CSheet> gSheetBuilder;
}  // namespace

CPaneBuilder<CSheet>& GetSheetBuilder() { return gSheetBuilder; }

CView* CPaneBuilder<CSheet>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CSheet(parent, context);
}

}  // namespace Ormund
