// The framework's scrolling tree list. Rows (CListSheetSlot, nodes and the
// root) stack vertically from the top of the interior, each as high as it
// measures; an expanded node's children follow below it. The sheet keeps
// the layout in step with the cached sizes, draws only damaged rows, hit
// tests by descending into the one block that holds the point, keeps one
// current row and a hover row, moves the current row with the arrow keys,
// expands and collapses on double clicks and Ctrl+Right/Left, shows
// context menus and routes menu, command, value and key messages to the
// row whose menu is open, then to the current row.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/lists/tree/CListSheetSlot.h"
#include "ormund/panes/scroll/CSheet.h"

namespace Ormund {

// Layout flag: the content rectangle matches the rows.
inline constexpr uint32_t kListSheet_LayoutValid = 0x1;

class CListSheet : public CSheet {
 public:
  CListSheet(CView* parent, const CQelBuildContext& context);
  CListSheet(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id);
  ~CListSheet() override;

  // ---- Slots ----
  // Made on first use through MakeRoot.
  virtual CListSheetRoot* GetRoot();
  // Fills the root with the top-level rows; empty in the framework.
  virtual void LoadRootChildren(CListSheetRoot&) {}
  // Clears the current, hover and click rows when they are this one.
  virtual void ForgetSlot(const CListSheetSlot* slot);
  virtual void InvalidateLayout() { fLayoutFlags &= ~kListSheet_LayoutValid; }
  virtual void UpdateLayout(bool now);
  virtual void Relayout(bool now) { UpdateLayout(now); }
  virtual bool LoadNode(CListSheetNode* node, bool now);
  virtual bool ReloadNode(CListSheetNode* node, bool now);
  virtual void SetNodeExpanded(CListSheetNode* node, bool expand, bool now);
  virtual void SetChildrenExpanded(CListSheetNode* node, bool expand, bool now);
  // Whether the current row changed.
  virtual bool SetCurrent(CListSheetSlot* slot, bool now);
  virtual void ClearCurrent(bool now) { (void)SetCurrent(nullptr, now); }
  virtual bool CurrentQuery(uint32_t) { return false; }
  virtual void CurrentChanged(bool) {}
  virtual void ScrollSlotIntoView(CListSheetSlot* slot, bool edge);
  virtual void ScrollNodeIntoView(CListSheetNode* node, bool edge);
  virtual void RevealSlot(CListSheetSlot* slot, bool scroll, bool makeCurrent, bool expand,
                          bool updateNow);
  virtual void RefreshSlot(CListSheetSlot* slot, bool now);
  virtual void RefreshNode(CListSheetNode* node, bool now);
  // The default row: erased with the background ink.
  virtual void DrawSlot(CListSheetSlot* slot, CSystemPort& port, CRegion& region, const CRect& rect,
                        int32_t depth);
  virtual void DrawBackground(CSystemPort& port, const CRegion& region);
  using CSheet::DrawBackground;
  // The row under a point and its top (the interior top when none).
  virtual CListSheetSlot* SlotAt(const CPoint& point, int32_t& top);
  virtual void SetHover(CListSheetSlot* slot, int32_t part, bool now);
  virtual void UpdateHover(const CPoint& point);
  [[nodiscard]] virtual CMenu* GetMenu() const { return GetContextMenu(); }
  virtual CMenu* GetSlotMenu(CListSheetSlot* slot, bool& selectFirst);
  virtual void GetMenuPlacement(CListSheetSlot* slot, CPoint& point, double& hAlign,
                                double& vAlign);
  // Returns when the menu has closed.
  virtual void PopUpMenu(const CMouseButtonEvent& event, CMenu* menu, CListSheetSlot* slot);
  virtual CCursor* GetCursor(const CMouseEvent& event);
  virtual CCursor* GetAltCursor(const CMouseEvent& event);
  virtual CCursor* GetSlotCursor(CListSheetSlot* slot, const CMouseEvent& event, int32_t x,
                                 int32_t y);
  virtual CCursor* GetSlotAltCursor(CListSheetSlot* slot, const CMouseEvent& event, int32_t x,
                                    int32_t y);
  virtual bool ClickedEmpty(const CMouseButtonEvent& event);
  virtual bool ContextClickedEmpty(const CMouseButtonEvent& event);
  virtual bool ClickedSlot(CListSheetSlot* slot, const CMouseButtonEvent& event, int32_t x,
                           int32_t y);
  virtual bool ContextClickedSlot(CListSheetSlot* slot, const CMouseButtonEvent& event, int32_t x,
                                  int32_t y);
  virtual bool MultiClickedSlot(CListSheetSlot* slot, const CMouseButtonEvent& event, int32_t count,
                                int32_t x, int32_t y);
  virtual bool HandleListKey(const CKeyboardMessage& message);
  virtual CListSheetRoot* MakeRoot();

  // ---- Non-virtual ----
  [[nodiscard]] CListSheetSlot* GetCurrent() const { return fCurrent; }
  [[nodiscard]] CListSheetSlot* GetHover() const { return fHover; }
  [[nodiscard]] int32_t GetHoverPart() const { return fHoverPart; }
  [[nodiscard]] CListSheetSlot* GetMenuSlot() const { return fMenuSlot; }
  [[nodiscard]] CListSheetSlot* GetClickSlot() const { return fClickSlot; }
  [[nodiscard]] bool IsLayoutValid() const { return fLayoutFlags & kListSheet_LayoutValid; }
  // Rows span from the interior's left to the content's right edge.
  [[nodiscard]] CRect RowRect(int32_t top, int32_t height) const;
  [[nodiscard]] int32_t GetInteriorTop() const;
  void ExpandNode(CListSheetNode* node, bool now) { SetNodeExpanded(node, true, now); }
  void CollapseNode(CListSheetNode* node, bool now) { SetNodeExpanded(node, false, now); }
  void ToggleNode(CListSheetNode* node, bool now);
  void SelectNext();
  void SelectPrevious();
  void SelectFirst();
  void SelectLast();

  // ---- CSheet, CScrollPane, CPane, CView and CMessenger ----
  void FinishCreate() override;
  void Draw(const CDrawArea& area) override;
  void MouseEntered(const CPoint& point) override { UpdateHover(point); }
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseLeft() override { SetHover(nullptr, 0, true); }
  void AdjustCursor(const CMouseEvent& event) override;
  // The alternative cursors: the row's, or the sheet's outside the rows.
  void AdjustContextCursor(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;
  bool PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) override;
  void TearDown() override;
  void GetScrollSteps(CPoint& line, CPoint& page) const override;
  [[nodiscard]] CPoint GetMinScroll() const override { return CPoint(); }
  // Vertical only: the horizontal position stays.
  [[nodiscard]] CPoint GetMaxScrollPosition() const override;
  bool DoSheetKey(CKeyboardMessage* message) override;
  bool DoMenu(CMenuMessage* message) override;
  bool DoCommand(CCommandMessage* message) override;
  bool DoValue(CValueMessage* message) override;
  bool DoKey(CKeyboardMessage* message) override;

 private:
  [[nodiscard]] bool TakesInput() const { return IsViewEnabled() && IsActive(); }
  void RedrawRow(CListSheetSlot* slot);
  void ShowSelection(CListSheetSlot* slot, bool now);
  // The row's cursor, or its alternative one, at the event's point.
  void SetCursorAt(const CMouseEvent& event, bool alternative);

  std::unique_ptr<CListSheetRoot> fRoot;
  uint32_t fLayoutFlags = 0;
  CListSheetSlot* fCurrent = nullptr;
  CListSheetSlot* fHover = nullptr;
  int32_t fHoverPart = 0;
  CListSheetSlot* fMenuSlot = nullptr;
  CListSheetSlot* fClickSlot = nullptr;
};

// Registered as "CListSheet"; it adjusts properties as the sheet's does.
template <>
class CPaneBuilder<CListSheet> : public CPaneBuilder<CScrollPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CScrollPane>("CListSheet") {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CListSheet>& ListSheetBuilder();

}  // namespace Ormund
