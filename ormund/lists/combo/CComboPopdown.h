// A framework-drawn drop-down list for a combo box: a popup window holding
// a scroller and a one-column cell sheet of the box's items, each drawn by
// its item. The sheet follows the mouse (separators, disabled items and
// the world outside show the selection from the start of the drag again),
// moves with the arrow keys, Home and End, and ends the drop with Enter,
// Escape or the end of a drag that entered it; the final choice is posted
// to the box's supervisor. No operation of CComboBox opens one: an owner
// that wants it opens it next to its field.
#pragma once

#include <cstdint>

#include "ormund/panes/cells/CCellSheet.h"
#include "ormund/windows/popups/CPopup.h"

namespace Ormund {

class CComboBox;
class CComboSheet;
class CScroller;

// Interned at start-up.
CObjID ComboEditID();             // "Ormund/ComboBox/Edit"
CObjID ComboPopdownID();          // "Ormund/ComboBox/Popdown"
CObjID ComboPopdownScrollerID();  // "Ormund/ComboPopdown/Scroller"
CObjID ComboPopdownSheetID();     // "Ormund/ComboPopdown/Sheet"

class CComboPopdown : public CPopup {
 public:
  explicit CComboPopdown(CComboBox* owner);
  ~CComboPopdown() override;

  [[nodiscard]] CComboBox* GetOwner() const { return fOwner; }
  [[nodiscard]] CScroller* GetScroller() const { return fScroller; }
  [[nodiscard]] CComboSheet* GetSheet() const { return fSheet; }

  // ---- CWindow and CPopup ----
  // The scroller and the sheet exist while the native window does.
  void AfterRealize() override;
  void BeforeUnrealize() override;
  CView* GetTrackingView() override;
  // As wide as the owner, min(count, maxItems) rows of its field's text.
  void GetPopupSize(CPoint& size) const override;

 private:
  void DeleteContents();

  CComboBox* fOwner;
  CScroller* fScroller = nullptr;
  CComboSheet* fSheet = nullptr;
};

class CComboSheet : public CCellSheet {
 public:
  CComboSheet(CComboBox* owner, CComboPopdown* popdown, CView* scroller, const CRect& frame);

  [[nodiscard]] int32_t GetStartIndex() const { return fStartIndex; }
  [[nodiscard]] int32_t GetHighlighted() const { return fHighlighted; }
  [[nodiscard]] bool HasEntered() const { return fEntered; }

  // ---- Slots ----
  // Makes the index the owner's selection and tells the supervisor.
  virtual void SetHighlight(int32_t index, bool tracking, bool post, bool scroll);
  virtual void TrackTo(const CPoint& point);
  // The drag's steps, in the sheet's coordinates.
  virtual bool TrackBegin(const CPoint& point);
  virtual bool TrackMove(const CPoint& point);
  virtual void TrackEnd();
  // Only once entered, and only outside the frame.
  [[nodiscard]] virtual bool WantsAutoScroll(const CPoint& point) const;

  // ---- CCellSheet, CView and CMessenger ----
  void FinishCreate() override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool PrimaryMultiClick(const CMouseButtonEvent&, int32_t) override { return false; }
  void TrackStarted(CViewTracker* tracker) override;
  bool TrackContinue(CViewTracker* tracker, bool moved, bool modifiersChanged) override;
  void TrackEnded(CViewTracker* tracker, bool aborted) override;
  void DrawEmptyCell(CSystemPort& port, int32_t index, const CRect& cell, const CRect& frame,
                     CRegion& remaining, CRegion& lines, CRegion& highlight) override;
  // No cell is marked under the hovering mouse.
  bool HitTestEmptyCell(int32_t, int32_t, int32_t, int32_t& part) override {
    part = 0;
    return false;
  }
  [[nodiscard]] int32_t GetItemCount() override;
  bool DoKey(CKeyboardMessage* message) override;

 private:
  void Close();
  void StepTo(uint32_t index, bool backwards);

  CComboBox* fOwner;
  CComboPopdown* fPopdown;
  int32_t fStartIndex = 0;
  int32_t fCandidate = 0;
  int32_t fHighlighted = 0;
  bool fEntered = false;
};

}  // namespace Ormund
