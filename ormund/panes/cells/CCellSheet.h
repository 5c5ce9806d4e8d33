// A sheet of cells: a grid of equal cells that wraps to the sheet's width
// (or height), or a strip whose cells may each have their own size. Cells
// may carry an item that holds the cell's selected flag; the sheet does
// the layout arithmetic, hit testing, the selection model with an anchor,
// arrow-key navigation, and tells its supervisor when the selection
// changes. List boxes and combo sheets derive from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ormund/drawing/regions/CRegion.h"
#include "ormund/panes/scroll/CSheet.h"
#include "ormund/windows/messages/CMouseEvent.h"

namespace Ormund {

class CCellSheet;
class CCommandMessage;
class CDrawArea;
class CKeyboardMessage;
class CMenuMessage;
class CSystemPort;
class CValueMessage;

// Layout option constants; the sheet stores each at twice its value (bit 1
// is its own "grid valid" bit).
inline constexpr uint32_t kCellSheet_FlowRight = 1;
inline constexpr uint32_t kCellSheet_OneDimension = 2;
inline constexpr uint32_t kCellSheet_SizeVariable = 4;
inline constexpr uint32_t kCellSheet_VariableResizes = 8;
inline constexpr uint32_t kCellSheet_FillEmpty = 16;
inline constexpr uint32_t kCellSheet_MultiSelect = 32;
inline constexpr uint32_t kCellSheet_ContiguousSelect = 64;
inline constexpr uint32_t kCellSheet_TrackSelect = 128;
inline constexpr uint32_t kCellSheet_TrackRange = 256;
inline constexpr uint32_t kCellSheet_DeselectOutside = 512;

// Notification numbers sent to the supervisor as a value message.
inline constexpr uint32_t kCellNotify_SelectionChanged = 2;
inline constexpr uint32_t kCellNotify_BandStarted = 6;
inline constexpr uint32_t kCellNotify_BandChanged = 7;
inline constexpr uint32_t kCellNotify_BandEnded = 8;

// What a cell shows and holds; it tells its sheet when it goes.
class CCellSheetItem {
 public:
  explicit CCellSheetItem(CCellSheet* sheet) : fSheet(sheet) {}
  CCellSheetItem(const CCellSheetItem&) = delete;
  CCellSheetItem& operator=(const CCellSheetItem&) = delete;
  virtual ~CCellSheetItem();

  [[nodiscard]] virtual bool IsSelected() const { return fState & kSelected; }
  virtual void SetSelected(bool on) { on ? fState |= kSelected : fState &= ~kSelected; }
  virtual void GetSize(CPoint& size);
  virtual void InvalidateSize() { fState &= ~kMeasured; }
  virtual void Measure();
  virtual void Remeasure() {
    InvalidateSize();
    Measure();
  }
  virtual void Redraw(bool now);
  // Paints the cell, takes what it painted out of remaining and adds to the
  // line and highlight regions as it needs.
  virtual void DrawCell(CSystemPort& port, int32_t index, const CRect& cell, const CRect& frame,
                        CRegion& remaining, CRegion& lines, CRegion& highlight);
  // Coordinates x, y are relative to the cell's top-left corner.
  virtual bool HitTest(int32_t index, int32_t x, int32_t y, int32_t& part);
  // The cell's menu, or none; selectFirst asks for the cell to be
  // selected before the menu shows.
  virtual CMenu* GetContextMenu(int32_t index, int32_t x, int32_t y, bool& selectFirst);
  virtual bool PrimaryClick(const CMouseButtonEvent& event, int32_t index, int32_t x, int32_t y);
  virtual bool ContextClick(const CMouseButtonEvent& event, int32_t index, int32_t x, int32_t y);
  virtual bool MultiClick(const CMouseButtonEvent& event, int32_t count, int32_t index, int32_t x,
                          int32_t y);
  virtual void AdjustCursor(const CMouseEvent& event, int32_t index, int32_t x, int32_t y);
  virtual void AdjustContextCursor(const CMouseEvent& event, int32_t index, int32_t x, int32_t y);
  // What the sheet hears while this cell's context menu shows comes here
  // first; nothing is taken by default.
  virtual bool DoMenu(CMenuMessage*) { return false; }
  virtual bool DoCommand(CCommandMessage*) { return false; }
  virtual bool DoValue(CValueMessage*) { return false; }
  virtual bool DoKey(CKeyboardMessage*) { return false; }
  virtual void ComputeSize(CPoint& size, const CPoint& available);

  [[nodiscard]] CCellSheet* GetSheet() const { return fSheet; }
  void DetachFromSheet() { fSheet = nullptr; }

 private:
  static constexpr uint32_t kSelected = 1;
  static constexpr uint32_t kMeasured = 2;

  CCellSheet* fSheet;
  uint32_t fState = 0;
  CPoint fMeasured;
};

class CCellSheet : public CSheet {
 public:
  CCellSheet(CView* parent, const CQelBuildContext& context);
  CCellSheet(CView* parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
             uint32_t binding, CObjID id, uint32_t cellOptions, const CRect& frameSize,
             const CPoint& cellSize, const CPoint& cellSpacing, int32_t cellCount);
  CCellSheet(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
             uint32_t cellOptions, const CRect& frameSize, const CPoint& cellSize,
             const CPoint& cellSpacing, int32_t cellCount);
  ~CCellSheet() override;

  // ---- Slots ----
  virtual void ReleaseItem(CCellSheetItem*) {}
  [[nodiscard]] virtual CCellSheetItem* GetCellItem(int32_t index) const;
  [[nodiscard]] virtual int32_t IndexOfItem(const CCellSheetItem* item) const;
  [[nodiscard]] virtual CPoint GetCellSize() const;
  [[nodiscard]] virtual CRect GetCellArea() const;
  [[nodiscard]] virtual CRect GetCellRect(int32_t index) const;
  [[nodiscard]] virtual CRect GetCellFrame(int32_t index) const;
  [[nodiscard]] virtual CPoint IndexToCell(int32_t index) const;
  [[nodiscard]] virtual int32_t CellToIndex(const CPoint& cell) const;
  virtual void SetGeometry(int32_t count, const CPoint& cellSize, const CPoint& spacing,
                           const CRect& frameSize, bool flowRight, bool oneDimension,
                           bool sizeVariable, bool variableResizes, bool redraw, bool updateNow,
                           bool force);
  virtual void SetCellCount(int32_t count, int32_t firstChanged, bool updateNow);
  virtual void ResetCells(bool now);
  virtual void Reload(bool now);
  virtual void InvalidateItemSizes();
  [[nodiscard]] virtual bool HasSelection() const;
  virtual bool GetSelectionRange(int32_t& first, int32_t& last, int32_t& number) const;
  virtual void GetSelectionFlags(std::vector<uint8_t>& flags) const;
  virtual bool ApplySelection(const std::vector<uint8_t>& flags, uint32_t notification, bool now);
  virtual void NotifySelection(uint32_t notification, bool now);
  virtual void SelectNone(uint32_t notification, bool now);
  virtual void SelectAll(uint32_t notification, bool now);
  virtual void SelectCell(int32_t index, bool extend, bool toggle, uint32_t notification, bool now);
  virtual void ScrollToCell(int32_t index, bool minimal);
  virtual void RedrawCell(int32_t index, bool now);
  // Columns (left, right) and rows (top, bottom) of the cells meeting the
  // rectangle, inclusive; false when none.
  virtual bool GetCellsInRect(const CRect& rect, CRect& range) const;
  // A black frame one pixel wide.
  virtual void DrawBandFrame(CSystemPort& port, const CRect& band);
  virtual void EraseCellRect(CSystemPort& port, const CRect& rect);
  virtual void DrawEmptyCell(CSystemPort& port, int32_t index, const CRect& cell,
                             const CRect& frame, CRegion& remaining, CRegion& lines,
                             CRegion& highlight);
  virtual void FillGridLines(CSystemPort& port, const CRegion& lines);
  virtual void FillHighlight(CSystemPort& port, const CRegion& highlight);
  virtual void EraseRegion(CSystemPort& port, const CRegion& region);
  virtual bool FindCellAt(const CPoint& point, int32_t& index) const;
  virtual void SetHotCell(int32_t index, int32_t part, bool now);
  virtual bool HitTestEmptyCell(int32_t index, int32_t x, int32_t y, int32_t& part);
  virtual void TrackHover(const CPoint& point);
  // The arrow.
  virtual void AdjustCursorOutsideCells(const CMouseEvent& event);
  // The context-menu cursor when the sheet has a menu, else the arrow.
  virtual void AdjustContextCursorOutsideCells(const CMouseEvent& event);
  // The arrow.
  virtual void AdjustCellCursor(const CMouseEvent& event, int32_t index, int32_t x, int32_t y);
  // The context-menu cursor when the cell has a menu, else the cell's own.
  virtual void AdjustCellContextCursor(const CMouseEvent& event, int32_t index, int32_t x,
                                       int32_t y);
  virtual bool ClickOutsideCells(const CMouseButtonEvent& event);
  virtual bool ClickCell(const CMouseButtonEvent& event, int32_t index, int32_t x, int32_t y);
  [[nodiscard]] virtual CMenu* GetCellContextMenu(int32_t index, int32_t x, int32_t y,
                                                  bool& selectFirst);
  // Pops the menu up for the sheet a little right of the click, the cell
  // marked as the menu cell meanwhile.
  virtual void ShowCellMenu(const CMouseButtonEvent& event, CMenu* menu, int32_t index);
  virtual bool ContextClickOutsideCells(const CMouseButtonEvent& event);
  virtual bool MultiClickCell(const CMouseButtonEvent&, int32_t, int32_t, int32_t, int32_t) {
    return false;
  }
  virtual bool ContextClickCell(const CMouseButtonEvent& event, int32_t index, int32_t x,
                                int32_t y);
  [[nodiscard]] virtual CPoint ComputeGrid() const;
  [[nodiscard]] virtual CRect ComputeContentRect() const;
  virtual void RecalcLayout(bool fitBounds, bool redraw, bool updateNow);
  [[nodiscard]] virtual int32_t GetItemCount() { return 0; }
  virtual void DeleteItems();
  virtual void MoveRight(bool shift);
  virtual void MoveLeft(bool shift);
  virtual void MoveUp(bool shift);
  virtual void MoveDown(bool shift);
  virtual void SelectFirst();
  virtual void SelectLast();

  // Setters keep the other geometry and recompute the layout.
  void SetCellSize(const CPoint& size, bool updateNow, bool force);
  void SetCellSpacing(const CPoint& spacing, bool updateNow, bool force);
  void SetCellFrameSize(const CRect& frameSize, bool updateNow, bool force);
  void SetFlowRight(bool on, bool updateNow, bool force);
  void SetOneDimension(bool on, bool updateNow, bool force);
  void ChangeCellCount(int32_t count, int32_t firstChanged, bool updateNow, bool force);

  // Layout options as given (kCellSheet_ values).
  [[nodiscard]] uint32_t GetCellOptions() const { return fCellOptions >> 1; }
  [[nodiscard]] bool IsGridValid() const { return fCellOptions & kGridValid; }
  [[nodiscard]] int32_t GetCellCount() const { return fCellCount; }
  // The cell size as set, before stretching or filling.
  [[nodiscard]] CPoint GetCellSizeStored() const { return fCellSize; }
  [[nodiscard]] CPoint GetGrid() const { return fGrid; }
  [[nodiscard]] CRect GetCellFrameSize() const { return fFrameSize; }
  [[nodiscard]] CPoint GetCellSpacing() const { return fCellSpacing; }
  [[nodiscard]] int32_t GetAnchor() const { return fAnchor; }
  [[nodiscard]] int32_t GetHotCell() const { return fHotCell; }
  [[nodiscard]] int32_t GetHotPart() const { return fHotPart; }
  [[nodiscard]] int32_t GetMenuCell() const { return fMenuCell; }
  [[nodiscard]] int32_t GetLastClickedCell() const { return fLastClicked; }
  [[nodiscard]] uintptr_t GetUserData() const { return fUserData; }
  void SetUserData(uintptr_t data) { fUserData = data; }

  // ---- CSheet, CScrollPane and CView ----
  void FinishCreate() override;
  void AdjustToParentResize(const CRect& deltas) override;
  void Draw(const CDrawArea& area) override;
  void MouseEntered(const CPoint& point) override { TrackHover(point); }
  void MouseMovedInside(const CMouseEvent& event) override { TrackHover(event.GetPoint()); }
  void MouseLeft() override { SetHotCell(-1, 0, true); }
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;
  bool PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) override;
  void AdjustCursor(const CMouseEvent& event) override;
  void AdjustContextCursor(const CMouseEvent& event) override;
  void GetScrollSteps(CPoint& line, CPoint& page) const override;
  [[nodiscard]] CPoint GetMaxScrollPosition() const override;
  void TearDown() override;
  bool DoSheetKey(CKeyboardMessage* message) override;
  // The item under an open context menu hears first.
  bool DoMenu(CMenuMessage* message) override;
  bool DoCommand(CCommandMessage* message) override;
  bool DoValue(CValueMessage* message) override;
  bool DoKey(CKeyboardMessage* message) override;

 protected:
  void ResetHover() {
    fHotCell = -1;
    fHotPart = 0;
    fLastClicked = -1;
  }
  // The item list, made on first use; index = cell index.
  std::vector<CCellSheetItem*>& ItemList();
  // The cells that may have an item: the first ones, as many as the list.
  [[nodiscard]] int32_t CellsWithItems() const;

 private:
  static constexpr uint32_t kGridValid = 1;
  [[nodiscard]] bool HasOption(uint32_t option) const { return fCellOptions & (option << 1); }
  [[nodiscard]] bool IsVariableStrip() const {
    return HasOption(kCellSheet_OneDimension) && HasOption(kCellSheet_SizeVariable);
  }
  [[nodiscard]] int32_t StripCellLength(int32_t index) const;
  [[nodiscard]] bool IsChangeVisible(int32_t firstChanged) const;
  void MoveTo(int32_t target, bool extend);
  // The item of the cell whose context menu shows, or none.
  [[nodiscard]] CCellSheetItem* MenuCellItem() const {
    return fMenuCell >= 0 ? GetCellItem(fMenuCell) : nullptr;
  }
  // Finds the cell under the point and its item's coordinates.
  [[nodiscard]] bool CellPointAt(const CPoint& point, int32_t& index, int32_t& x, int32_t& y) const;

  uint32_t fCellOptions = 0;
  CRect fFrameSize;
  std::unique_ptr<std::vector<CCellSheetItem*>> fItems;
  CPoint fCellSize;
  CPoint fCellSpacing;
  int32_t fCellCount = 0;
  CPoint fGrid;
  int32_t fAnchor = -1;
  int32_t fHotCell = -1;
  int32_t fHotPart = 0;
  int32_t fMenuCell = -1;
  int32_t fLastClicked = -1;
  uintptr_t fUserData = 0;
};

// Registered as "CCellSheet".
template <>
class CPaneBuilder<CCellSheet> : public CPaneBuilder<CPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CPane>("CCellSheet") {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CCellSheet>& GetCellSheetBuilder();

}  // namespace Ormund
