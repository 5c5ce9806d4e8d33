// The rows of a tree list. A plain row is a CListSheetSlot; a node is a
// row owning child rows that it loads lazily and that show below it while
// it is expanded; the invisible root holds the top-level rows. Each row
// caches its own measured size (in 16 bits, as measured) and each node the
// size of its children block, invalidated upwards only while the chain is
// expanded, so layout, drawing and hit testing skip whole collapsed or
// off-screen blocks. Row classes supply MeasureRow, their drawing and the
// loading of children; the framework does not indent rows.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CCommandMessage;
class CCursor;
class CKeyboardMessage;
class CListSheet;
class CListSheetNode;
class CListSheetRoot;
class CMenu;
class CMenuMessage;
class CMouseButtonEvent;
class CMouseEvent;
class CRegion;
class CSystemPort;
class CValueMessage;

// Row flags.
inline constexpr uint32_t kSlot_RowSizeValid = 0x1;
inline constexpr uint32_t kSlot_ChildrenSizeValid = 0x2;
inline constexpr uint32_t kSlot_Loaded = 0x4;
inline constexpr uint32_t kSlot_Expanded = 0x8;
inline constexpr uint32_t kSlot_Selected = 0x10;

class CListSheetSlot {
 public:
  // The slot is made for its parent, then inserted into it.
  explicit CListSheetSlot(CListSheetNode* parent) : fParent(parent) {}
  virtual ~CListSheetSlot();
  CListSheetSlot(const CListSheetSlot&) = delete;
  CListSheetSlot& operator=(const CListSheetSlot&) = delete;

  // ---- Slots ----
  virtual CListSheetNode* AsNode() { return nullptr; }
  [[nodiscard]] virtual const CListSheetNode* AsNode() const { return nullptr; }
  virtual CListSheetRoot* AsRoot() { return nullptr; }
  [[nodiscard]] virtual const CListSheetRoot* AsRoot() const { return nullptr; }
  [[nodiscard]] virtual CListSheet* GetSheet() const;
  virtual CListSheetRoot* GetRootNode();
  // Display order; neither loads children.
  [[nodiscard]] virtual CListSheetSlot* GetPrevious(bool descend, bool toParent) const;
  [[nodiscard]] virtual CListSheetSlot* GetNext(bool intoChildren, bool climb) const;
  [[nodiscard]] virtual bool IsSelected() const { return fFlags & kSlot_Selected; }
  virtual void SetSelected(bool on);
  virtual void InvalidateSize();
  // Measures when the cached size is not valid; whether it changed.
  virtual bool UpdateSize();
  virtual CPoint GetRowSize();
  virtual CPoint GetChildrenSize() { return CPoint(); }
  virtual CPoint GetTotalSize() { return GetRowSize(); }
  // The row's top in the sheet; false when it is not laid out.
  virtual bool GetTop(int32_t& top);
  virtual bool GetRowRect(const CListSheet& sheet, CRect& out);
  virtual bool GetTotalRect(const CListSheet& sheet, CRect& out);
  // Every ancestor up to the root is expanded.
  [[nodiscard]] virtual bool IsShown() const;
  virtual void RevealAncestors();
  virtual void Refresh(bool now);
  virtual void DrawRow(CListSheet& sheet, CSystemPort& port, CRegion& region, const CRect& rect,
                       int32_t depth);
  // Draws the row when it meets the band [top, bottom) and takes it out of
  // the region.
  virtual void Draw(CListSheet& sheet, CSystemPort& port, CRegion& region, int32_t top,
                    int32_t bottom, int32_t y, int32_t depth);
  // The row under the point for a row laid out at y; top is its top.
  virtual CListSheetSlot* HitTest(const CPoint& point, int32_t y, int32_t& top);
  // False refuses the hover. Coordinates are relative to the row.
  virtual bool HitPart(int32_t, int32_t, int32_t& part) {
    part = 0;
    return true;
  }
  // These forward to the sheet with the row as first argument.
  virtual CMenu* GetMenu(bool& selectFirst);
  virtual void GetMenuPlacement(CPoint& point, double& hAlign, double& vAlign);
  virtual CCursor* GetCursor(const CMouseEvent& event, int32_t x, int32_t y);
  virtual CCursor* GetAltCursor(const CMouseEvent& event, int32_t x, int32_t y);
  virtual bool Clicked(const CMouseButtonEvent& event, int32_t x, int32_t y);
  virtual bool ContextClicked(const CMouseButtonEvent& event, int32_t x, int32_t y);
  virtual bool MultiClicked(const CMouseButtonEvent& event, int32_t count, int32_t x, int32_t y);
  virtual bool DoMenu(CMenuMessage*) { return false; }
  virtual bool DoCommand(CCommandMessage*) { return false; }
  virtual bool DoValue(CValueMessage*) { return false; }
  virtual bool DoKey(CKeyboardMessage*) { return false; }
  // (width, height) of the row.
  virtual CPoint MeasureRow() = 0;

  [[nodiscard]] CListSheetNode* GetParent() const { return fParent; }
  [[nodiscard]] uint32_t GetSlotFlags() const { return fFlags; }
  // The cached size as stored.
  [[nodiscard]] CPoint GetStoredRowSize() const { return CPoint(fRowWidth, fRowHeight); }

 protected:
  uint32_t fFlags = 0;

 private:
  CListSheetNode* fParent;
  int16_t fRowWidth = 0;
  int16_t fRowHeight = 0;
};

class CListSheetNode : public CListSheetSlot {
 public:
  explicit CListSheetNode(CListSheetNode* parent) : CListSheetSlot(parent) {}
  ~CListSheetNode() override;

  // ---- Slots ----
  [[nodiscard]] virtual bool SelectsSubtree() const { return false; }
  [[nodiscard]] virtual bool IsExpanded() const { return fFlags & kSlot_Expanded; }
  // Whether the state changed; a node without children does not expand.
  virtual bool SetExpanded(bool on);
  [[nodiscard]] virtual bool IsLoaded() const { return fFlags & kSlot_Loaded; }
  virtual void MarkUnloaded();
  // Loads once; whether it loaded now.
  virtual bool EnsureLoaded();
  virtual bool Reload();
  virtual void Unload();
  virtual bool LoadAll();
  virtual bool LoadExpanded();
  [[nodiscard]] virtual bool HasChildren() const { return !fChildren.empty(); }
  [[nodiscard]] virtual int32_t GetChildCount() const { return int32_t(fChildren.size()); }
  [[nodiscard]] virtual CListSheetSlot* GetChild(int32_t index) const;
  // 0 also when the child is not in the list.
  [[nodiscard]] virtual int32_t IndexOf(const CListSheetSlot* child) const;
  // Each takes the child (deleted when it cannot be inserted).
  virtual void InsertChild(CListSheetSlot* child, int32_t index, bool relayout, bool now);
  virtual void AppendChild(CListSheetSlot* child, bool relayout, bool now);
  virtual void PrependChild(CListSheetSlot* child, bool relayout, bool now);
  virtual void MoveChild(CListSheetSlot* child, int32_t index, bool relayout, bool now);
  virtual void RemoveChild(CListSheetSlot* child, bool relayout, bool now);
  virtual void RemoveChildAt(int32_t index, bool relayout, bool now);
  // Empty and loaded.
  virtual void ResetChildren(bool relayout, bool now);
  virtual bool GetChildrenTop(int32_t& top);
  virtual bool GetChildTop(const CListSheetSlot* child, int32_t& top);
  virtual bool GetChildrenRect(const CListSheet& sheet, CRect& out);
  virtual void NotifyParent();
  virtual void InvalidateChildrenSize();
  virtual bool UpdateChildrenSize();
  virtual void RefreshSubtree(bool now);
  virtual void DrawChildren(CListSheet& sheet, CSystemPort& port, CRegion& region, int32_t top,
                            int32_t bottom, int32_t y, int32_t depth);
  virtual CListSheetSlot* ChildAt(const CPoint& point, int32_t y, int32_t& top);
  // Makes the children; empty in the framework.
  virtual void LoadChildren() {}
  // Forgets and deletes every child; the loaded flag stays.
  virtual void RemoveAllChildren();
  virtual CPoint MeasureChildren();
  [[nodiscard]] virtual bool CanExpand() { return HasChildren(); }
  virtual void DidExpand() {}
  [[nodiscard]] virtual bool CanCollapse() { return true; }
  virtual void DidCollapse() {}

  // ---- CListSheetSlot ----
  CListSheetNode* AsNode() override { return this; }
  [[nodiscard]] const CListSheetNode* AsNode() const override { return this; }
  void SetSelected(bool on) override;
  CPoint GetChildrenSize() override;
  CPoint GetTotalSize() override;
  void Draw(CListSheet& sheet, CSystemPort& port, CRegion& region, int32_t top, int32_t bottom,
            int32_t y, int32_t depth) override;
  CListSheetSlot* HitTest(const CPoint& point, int32_t y, int32_t& top) override;

  [[nodiscard]] const std::vector<CListSheetSlot*>& GetChildren() const { return fChildren; }

 private:
  [[nodiscard]] int32_t Find(const CListSheetSlot* child) const;
  void RelayoutSheet(bool relayout, bool now);

  std::vector<CListSheetSlot*> fChildren;
  int32_t fChildrenWidth = 0;
  int32_t fChildrenHeight = 0;
};

// The invisible node that holds the top-level rows; the sheet makes it.
class CListSheetRoot : public CListSheetNode {
 public:
  explicit CListSheetRoot(CListSheet* sheet) : CListSheetNode(nullptr), fSheet(sheet) {}

  CListSheetRoot* AsRoot() override { return this; }
  [[nodiscard]] const CListSheetRoot* AsRoot() const override { return this; }
  [[nodiscard]] CListSheet* GetSheet() const override { return fSheet; }
  CListSheetRoot* GetRootNode() override { return this; }
  bool GetTop(int32_t& top) override { return GetChildrenTop(top); }
  [[nodiscard]] bool IsShown() const override { return true; }
  CPoint MeasureRow() override { return CPoint(); }
  bool GetChildrenTop(int32_t& top) override;
  void NotifyParent() override;
  void LoadChildren() override;

 private:
  CListSheet* fSheet;
};

}  // namespace Ormund
