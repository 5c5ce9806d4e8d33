// The framework-drawn list: a cell sheet in one column whose cells are
// entries of text with an optional icon, an indent, a disabled state, or a
// separator line. Entries are addressed by 1-based positions (0 is none);
// the cell width follows the widest entry and the height the font's line.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/core/CString.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/panes/cells/CCellSheet.h"

namespace Ormund {

class CListBox;
class CPictureSet;

inline constexpr uint32_t kListBox_MultiSelect = 1;
inline constexpr uint32_t kListBox_ContiguousSelect = 2;
inline constexpr uint32_t kListBox_TrackSelect = 4;
inline constexpr uint32_t kListBox_TrackRange = 8;
inline constexpr uint32_t kListBox_DeselectOutside = 16;

inline constexpr uint32_t kListItem_Disabled = 1;
inline constexpr uint32_t kListItem_Separator = 2;  // implies disabled

class CListBoxItem : public CCellSheetItem {
 public:
  CListBoxItem(CListBox* list, uint32_t flags, uintptr_t userValue);
  CListBoxItem(CListBox* list, const CString& text, uint32_t flags, int32_t indent,
               uintptr_t userValue);
  // An icon width <= 0 takes the width of the set's normal picture.
  CListBoxItem(CListBox* list, const CString& text, const CPictureSet& icon, uint32_t flags,
               int32_t indent, int32_t iconWidth, uintptr_t userValue);
  ~CListBoxItem() override;

  virtual void SetText(const CString& text, bool now);
  virtual void SetIcon(const CPictureSet& icon, bool now);
  virtual void SetIconWidth(int32_t width, bool now);
  virtual void SetIndent(int32_t pixels, bool now);
  virtual void ClearIcon(bool now);

  void DrawCell(CSystemPort& port, int32_t index, const CRect& cell, const CRect& frame,
                CRegion& remaining, CRegion& lines, CRegion& highlight) override;
  void ComputeSize(CPoint& size, const CPoint& available) override;

  [[nodiscard]] uint32_t GetFlags() const { return fFlags; }
  [[nodiscard]] bool IsSeparator() const { return fFlags & kListItem_Separator; }
  [[nodiscard]] bool IsDisabled() const { return fFlags & kListItem_Disabled; }
  [[nodiscard]] const CString& GetText() const { return fText; }
  [[nodiscard]] const CPictureSet* GetIcon() const { return fIcon.get(); }
  [[nodiscard]] int32_t GetIndent() const { return fIndent; }
  [[nodiscard]] int32_t GetIconWidth() const { return fIconWidth; }
  [[nodiscard]] uintptr_t GetUserValue() const { return fUserValue; }
  void SetUserValue(uintptr_t value) { fUserValue = value; }

 private:
  [[nodiscard]] CListBox* GetList() const;
  void Changed(bool now);

  uint32_t fFlags;
  CString fText;
  std::unique_ptr<CPictureSet> fIcon;
  int32_t fIndent = 0;
  int32_t fIconWidth = 0;
  uintptr_t fUserValue;
};

class CListBox : public CCellSheet {
 public:
  // From a layout node: list options, id, binding 0xC202, options
  // kView_ContextClick, frame and control font; no cell attribute is read.
  CListBox(CView* parent, const CQelBuildContext& context);
  CListBox(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
           uint32_t listOptions, const CFontSpec& font, const CRect& frameSize = CRect(),
           const CPoint& cellSize = CPoint(), const CPoint& cellSpacing = CPoint(),
           int32_t cellCount = 0);

  // ---- Slots ----
  [[nodiscard]] virtual int32_t GetItemCountInList() const;
  [[nodiscard]] virtual CListBoxItem* GetItemAt(int32_t index) const;
  [[nodiscard]] virtual CListBoxItem* GetItem(int32_t position) const;
  // 0 for an absent entry as for the first: PositionOf tells them apart.
  [[nodiscard]] virtual int32_t IndexOf(const CListBoxItem* item) const;
  [[nodiscard]] virtual int32_t PositionOf(const CListBoxItem* item) const;
  [[nodiscard]] virtual int32_t GetSelectedPosition() const;
  virtual void SelectPosition(int32_t position, bool now);
  virtual void AppendItem(CListBoxItem* item, bool relayout, bool now);
  virtual void PrependItem(CListBoxItem* item, bool relayout, bool now);
  virtual void InsertItem(CListBoxItem* item, int32_t position, bool relayout, bool now);
  virtual void RemoveItem(int32_t position, bool relayout, bool now);
  virtual void RemoveAllItems(bool relayout, bool now);
  virtual void Relayout(bool now);
  virtual void ReloadList(bool now) { Reload(now); }
  virtual void FillItems() {}
  virtual void UpdateCellWidth();
  virtual void InvalidateMaxWidth() { fWidest = -1; }
  [[nodiscard]] virtual int32_t ComputeMaxItemWidth();
  [[nodiscard]] virtual int32_t GetMaxItemWidth();
  [[nodiscard]] virtual int32_t GetTextLineHeight() const;

  void AppendText(const CString& text, bool relayout, bool now);
  void PrependText(const CString& text, bool relayout, bool now);
  void InsertText(const CString& text, int32_t position, bool relayout, bool now);

  [[nodiscard]] const CFontSpec& GetListFont() const { return fFont; }

  // ---- CCellSheet ----
  [[nodiscard]] int32_t GetItemCount() override;
  bool HitTestEmptyCell(int32_t index, int32_t x, int32_t y, int32_t& part) override;

 private:
  void AdjustDefaultCellSize();

  CFontSpec fFont;
  int32_t fWidest = -1;
};

// Registered as "CListBox".
template <>
class CPaneBuilder<CListBox> : public CPaneBuilder<CPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CPane>("CListBox") {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CListBox>& GetListBoxBuilder();

}  // namespace Ormund
