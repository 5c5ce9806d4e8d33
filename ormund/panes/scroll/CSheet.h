// A scroll pane that can show one in-place text editor over a rectangle
// of itself, and that gives itself a level in message handling: menu,
// command, value and key messages its content leaves go to the sheet's
// handlers before the view's. Cell sheets and list boxes build on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ormund/panes/scroll/CScrollPane.h"

namespace Ormund {

class CEditString;
class CFontSpec;
class CMenu;

class CSheet : public CScrollPane {
 public:
  // From a layout node: binding 0xC303 and options kView_ContextClick by
  // default; invalidation on activation always, drawing in parts never.
  CSheet(CView* parent, const CQelBuildContext& context);
  CSheet(CView* parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
         uint32_t binding, int32_t boundsWidth, int32_t boundsHeight, CObjID id);
  CSheet(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, int32_t boundsWidth,
         int32_t boundsHeight, CObjID id);
  ~CSheet() override;

  // ---- Slots ----
  [[nodiscard]] virtual CMenu* GetContextMenu() const { return fContextMenu; }
  virtual void SetContextMenu(CMenu* menu) { fContextMenu = menu; }
  // The field while shown and enabled in its tree; else none.
  [[nodiscard]] virtual CEditString* GetActiveEditField() const;
  [[nodiscard]] virtual bool IsEditing() const { return GetActiveEditField() != nullptr; }
  // Replaces the field with a new one over the cell; with takeTarget it
  // becomes the keyboard target with all its text selected.
  virtual CEditString* OpenEditField(const CRect& cell, const CFontSpec& font, const CString& text,
                                     int32_t alignment, bool takeTarget);
  // Hides and disables the field; it stays until the next opens.
  virtual void CloseEditField();
  virtual bool DoSheetMenu(CMenuMessage*) { return false; }
  virtual bool DoSheetCommand(CCommandMessage*) { return false; }
  virtual bool DoSheetValue(CValueMessage*) { return false; }
  // Enter or Return in the open field hands the target to the sheet.
  virtual bool DoSheetKey(CKeyboardMessage* message);
  virtual CEditString* CreateEditField(const CRect& cell, const CFontSpec& font, int32_t alignment);

  [[nodiscard]] CEditString* GetEditField() const { return fEditField; }

  // ---- CPane, CView and CMessenger ----
  void TearDown() override;
  void AdjustToParentResize(const CRect& deltas) override;
  void ScrollingHook(int32_t dx, int32_t dy) override;
  void OnViewDeactivated() override;
  void DetachFocusBorder() override;
  bool DoMenu(CMenuMessage* message) override;
  bool DoCommand(CCommandMessage* message) override;
  bool DoValue(CValueMessage* message) override;
  bool DoKey(CKeyboardMessage* message) override;

 private:
  void DeleteEditField();
  // A replaced field may still be handling the message that replaced it:
  // it goes once the current message has returned.
  void RetireEditField();
  void DeleteRetiredFields();

  CMenu* fContextMenu = nullptr;
  CEditString* fEditField = nullptr;
  std::vector<CEditString*> fRetiredFields;
  // Lets a queued clean-up find out whether the sheet is still there.
  std::shared_ptr<CSheet*> fAlive = std::make_shared<CSheet*>(this);
};

// Registered as "CSheet".
template <>
class CPaneBuilder<CSheet> : public CPaneBuilder<CScrollPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CScrollPane>("CSheet") {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CSheet>& GetSheetBuilder();

}  // namespace Ormund
