/*
 * Shows a combo box's items in a popup and turns mouse and keys into a selection. The popup builds
 * a scroller with the sheet inside once its native window exists, and takes both down before that
 * window goes. Item indexes count from 1, with 0 for no selection, while the sheet's cells count
 * from 0, so the code shifts by one wherever the two meet. Mouse tracking and keys meet in
 * SetHighlight, which changes the box's selection at once. The index the drop started with is
 * kept, so that Escape can return to it and the closing notice can name it.
 */
#include "ormund/lists/combo/CComboPopdown.h"

#include <algorithm>

#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/lists/combo/CComboBox.h"
#include "ormund/lists/combo/CComboItem.h"
#include "ormund/lists/scroller/CScroller.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/tracking/CViewTracker.h"
#include "platform/ui/input.h"

namespace Ormund {

namespace {

constexpr uint32_t kPopdownFeatures = 0x100;
using platform::kVkDown, platform::kVkEnd, platform::kVkHome, platform::kVkReturn, platform::kVkUp;

// The drag asks the sheet whether to scroll.
class ComboSheetTracker : public CViewTracker {
 public:
  explicit ComboSheetTracker(CComboSheet* sheet)
      : CViewTracker(sheet, 2, kTrack_ScrollY), fSheet(sheet) {}
  // The scroll question goes back to the sheet, since it knows whether the drag has entered it
  // yet.
  bool AskView(const CPoint& point) override { return fSheet->WantsAutoScroll(point); }

 private:
  CComboSheet* fSheet;
};

// Interned once, at start-up.
const CObjID gEditID("Ormund/ComboBox/Edit");
const CObjID gPopdownID("Ormund/ComboBox/Popdown");
const CObjID gScrollerID("Ormund/ComboPopdown/Scroller");
const CObjID gSheetID("Ormund/ComboPopdown/Sheet");

}  // namespace

CObjID ComboEditID() { return gEditID; }
CObjID ComboPopdownID() { return gPopdownID; }
CObjID ComboPopdownScrollerID() { return gScrollerID; }
CObjID ComboPopdownSheetID() { return gSheetID; }

// ---- CComboPopdown ----

CComboPopdown::CComboPopdown(CComboBox* owner)
    : CPopup(owner, kPopdownFeatures, CWindowState(), gPopdownID), fOwner(owner) {}

// DeleteContents may already have run through BeforeUnrealize. It clears both pointers, so a
// second run deletes nothing.
CComboPopdown::~CComboPopdown() {
  Dispose();
  DeleteContents();
}

void CComboPopdown::DeleteContents() {
  // The sheet lives in the scroller; both go.
  CComboSheet* sheet = fSheet;
  // The members are cleared before anything is deleted, so code reached from the destructors finds
  // no half-destroyed view. The sheet goes before the scroller it is a child of.
  CScroller* scroller = fScroller;
  fSheet = nullptr;
  fScroller = nullptr;
  delete sheet;
  delete scroller;
}

void CComboPopdown::AfterRealize() {
  CPopup::AfterRealize();
  // A scroller that is still there means the contents exist; a second set would leak the first.
  if (fScroller || !fOwner) return;
  CRect r = GetBounds();
  fScroller = new CScroller(this, r, kView_Target, 3, gScrollerID, CRect(), 2, 0, 0);
  // r is used twice: first as the popup's bounds for the scroller, then as the area the scroller
  // leaves for the sheet.
  fScroller->GetInteriorRect(r, 0);
  fSheet = new CComboSheet(fOwner, this, fScroller, r);
  fSheet->FinishCreate();
}

void CComboPopdown::BeforeUnrealize() {
  DeleteContents();
  CPopup::BeforeUnrealize();
}

CView* CComboPopdown::GetTrackingView() { return fSheet; }

void CComboPopdown::GetPopupSize(CPoint& size) const {
  if (!fOwner) {
    size = CPoint();
    return;
  }
  // With 20 items, a limit of 8 and a text height of 15, the list is 8 rows or 120 high. A
  // negative limit counts as 0 rows.
  const int32_t rows =
      std::min<int64_t>(fOwner->GetItemCount(), std::max(fOwner->GetMaxItems(), 0));
  size = CPoint(fOwner->GetBounds().Width(), fOwner->GetFieldTextRect().Height() * rows);
}

// ---- CComboSheet ----

CComboSheet::CComboSheet(CComboBox* owner, CComboPopdown* popdown, CView* scroller,
                         const CRect& frame)
    : CCellSheet(scroller, frame, kView_Bullseye, 0xC203, gSheetID, kCellSheet_OneDimension,
                 CRect(), owner ? owner->GetFieldTextRect().GetSize() : CPoint(), CPoint(),
                 owner ? int32_t(owner->GetItemCount()) : 0),
      fOwner(owner),
      fPopdown(popdown) {
  // All three start at the box's selection, so a drop closed without a move reports no change.
  fStartIndex = fCandidate = fHighlighted = owner ? int32_t(owner->GetSelection()) : 0;
}

int32_t CComboSheet::GetItemCount() { return fOwner ? int32_t(fOwner->GetItemCount()) : 0; }

void CComboSheet::FinishCreate() {
  CCellSheet::FinishCreate();
  // Selection 5 is cell 4. With no selection there is nothing to bring into view.
  if (fOwner && fOwner->GetSelection() > 0)
    ScrollToCell(int32_t(fOwner->GetSelection()) - 1, false);
}

void CComboSheet::DrawEmptyCell(CSystemPort& port, int32_t index, const CRect& cell, const CRect&,
                                CRegion& remaining, CRegion&, CRegion&) {
  CInk background;
  GetBackgroundInk(background, nullptr);
  // The row is marked by the box's selection and not by fHighlighted, so SetHighlight has to set
  // the selection before it redraws.
  const uint32_t item = uint32_t(index) + 1;
  if (CComboItem* entry = fOwner ? fOwner->GetItem(item) : nullptr)
    entry->DrawInList(fOwner, port, cell, &remaining, background, this,
                      item == fOwner->GetSelection());
  else
    port.PaintRect(cell, background);
  // The cell is fully painted now and leaves the region that still needs painting.
  remaining -= CRegion(cell);
}

void CComboSheet::Close() {
  if (fPopdown) fPopdown->SetDone(true);
}

// Moving from 3 to 5 selects 5 in the box, redraws cells 2 and 4, then reports start, old and new
// index. The notice comes last, when sheet and box already agree. An unchanged index sends no
// notice and at most scrolls.
void CComboSheet::SetHighlight(int32_t index, bool tracking, bool post, bool scroll) {
  if (index != fHighlighted) {
    const int32_t old = fHighlighted;
    if (fOwner) fOwner->SetSelection(uint32_t(std::max(index, 0)), true);
    if (old > 0) RedrawCell(old - 1, true);
    if (index > 0) RedrawCell(index - 1, true);
    fHighlighted = index;
    if (scroll && index > 0) ScrollToCell(index - 1, true);
    if (fOwner)
      fOwner->NotifySelectionChanged(uint32_t(fStartIndex), uint32_t(std::max(old, 0)),
                                     uint32_t(std::max(index, 0)), tracking, post);
    return;
  }
  if (scroll && index > 0) ScrollToCell(index - 1, true);
}

void CComboSheet::TrackTo(const CPoint& point) {
  // fCandidate is the selection at the start of the drag. If that was 3, a point over a disabled
  // row or outside the sheet brings the highlight back to 3.
  int32_t target = fCandidate;
  // Once set, this stays set: leaving the sheet later still counts as a drag that entered it.
  if (GetBounds().ContainsPoint(point)) fEntered = true;
  if (fEntered) {
    int32_t cell = -1;
    if (FindCellAt(point, cell) && fOwner && fOwner->IsItemSelectable(uint32_t(cell) + 1))
      target = cell + 1;
  }
  SetHighlight(target, true, false, false);
}

bool CComboSheet::TrackBegin(const CPoint& point) {
  // fStartIndex is left alone, so a second drag in the same drop still measures its result against
  // the selection the drop opened with.
  fCandidate = fHighlighted = fOwner ? int32_t(fOwner->GetSelection()) : 0;
  TrackTo(point);
  return true;
}

bool CComboSheet::TrackMove(const CPoint& point) {
  TrackTo(point);
  return true;
}

void CComboSheet::TrackEnd() {
  // A press released without having entered the sheet leaves the list open, ready for a second
  // click or the keys.
  if (!fEntered) return;
  Close();
  // During the drag the notices were marked as tracking; this one is the final choice, given as a
  // change from the start index, and is left out when the drag ended where the drop began.
  if (fHighlighted != fStartIndex && fOwner)
    fOwner->NotifySelectionChanged(uint32_t(fStartIndex), uint32_t(fStartIndex),
                                   uint32_t(std::max(fHighlighted, 0)), false, true);
}

bool CComboSheet::WantsAutoScroll(const CPoint& point) const {
  return fEntered && !GetBounds().ContainsPoint(point);
}

bool CComboSheet::PrimaryMouseDown(const CMouseButtonEvent& event) {
  if (!IsViewEnabled() || !IsActive()) return false;
  ComboSheetTracker tracker(this);
  tracker.TrackWithMode(event, 2);
  return true;
}

void CComboSheet::TrackStarted(CViewTracker* tracker) {
  if (tracker) (void)TrackBegin(tracker->GetCurrentEvent().GetPoint());
}

bool CComboSheet::TrackContinue(CViewTracker* tracker, bool, bool) {
  return tracker ? TrackMove(tracker->GetCurrentEvent().GetPoint()) : true;
}

void CComboSheet::TrackEnded(CViewTracker*, bool) { TrackEnd(); }

void CComboSheet::StepTo(uint32_t index, bool backwards) {
  // Disabled entries and separators are stepped over by the box's search. When it finds nothing
  // selectable, the highlight stays where it is.
  if (fOwner && fOwner->FindSelectableIndex(index, backwards))
    SetHighlight(int32_t(index), true, true, true);
}

bool CComboSheet::DoKey(CKeyboardMessage* message) {
  if (!message || !IsVisible() || !IsActive() || !IsViewEnabled() || !fOwner)
    return CView::DoKey(message);
  const CFrameworkIDs& ids = FrameworkIDs();
  const bool down = message->GetKind() == ids.fKeyDown;
  const bool character = message->GetKind() == ids.fKeyChar;
  const uint32_t vk = message->GetKeyStroke().GetVirtualKey();
  const uint32_t c = message->GetKeyStroke().GetCharacter();
  // Return is taken as a key press or as a character, whichever arrives first.
  if ((down && vk == kVkReturn) || (character && (c == 13 || c == 3))) {
    if (fHighlighted != fStartIndex)
      fOwner->NotifySelectionChanged(uint32_t(fStartIndex), uint32_t(fStartIndex),
                                     uint32_t(std::max(fHighlighted, 0)), false, true);
    Close();
    return true;
  }
  if (character && c == 27) {
    // Going through SetHighlight also puts the box's own selection back and tells the supervisor.
    SetHighlight(fStartIndex, true, true, true);
    Close();
    return true;
  }
  if (!down) return CView::DoKey(message);
  switch (vk) {
    case kVkUp:
      // From 5 the search begins at 4 and goes up; from 1 or no selection it begins at 1, so the
      // index can't drop below the first item.
      StepTo(fHighlighted < 2 ? 1 : uint32_t(fHighlighted - 1), true);
      return true;
    case kVkDown:
      StepTo(uint32_t(fHighlighted + 1), false);
      return true;
    case kVkHome:
      StepTo(1, false);
      return true;
    case kVkEnd:
      // The search runs backwards from the last item, so a disabled last entry gives way to the
      // nearest selectable one before it.
      StepTo(fOwner->GetItemCount(), true);
      return true;
    default:
      return CView::DoKey(message);
  }
}

}  // namespace Ormund
