// The framework's combo box over the native "ComboBox" control: an
// editable box (a text field with a drop-down list) or a drop-down list,
// either optionally drawing its own items (icons, indents, separators,
// disabled entries). The box keeps its item objects beside the native list
// in the same order, keeps a 1-based selection (0 none) mirrored into the
// native control, reports changes to its supervisor as value messages of
// its own id (1 editing began, 2 changed, 5 editing ended, 7 moving through
// the list), routes keys between the native control and the target chain
// and serves the Edit commands on its text.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CString.h"
#include "ormund/panes/native/CSystemControl.h"

namespace platform {
struct DrawItemStruct;
}

namespace Ormund {

class CComboItem;
class CKeyboardMessage;

// "combo_options".
inline constexpr uint32_t kCombo_NoOptions = 0;
inline constexpr uint32_t kCombo_Editable = 0x1;
inline constexpr uint32_t kCombo_CustomItems = 0x2;

// The box's flag word beyond the two options.
inline constexpr uint32_t kComboEditing = 0x4;
inline constexpr uint32_t kComboExitTab = 0x8;  // always set
inline constexpr uint32_t kComboExitEnter = 0x10;
inline constexpr uint32_t kComboExitReturn = 0x20;
inline constexpr uint32_t kComboExitEscape = 0x40;
inline constexpr uint32_t kComboExitHorizontal = 0x80;
inline constexpr uint32_t kComboExitVertical = 0x100;
inline constexpr uint32_t kComboExitRefused = 0x200;
inline constexpr uint32_t kComboQuietChange = 0x400;
inline constexpr uint32_t kComboQuietCommit = 0x800;

// The arrow column's width, whatever the height.
inline constexpr int32_t kComboArrowWidth = 19;

// One record for every box of the process: only one list drops at a time.
struct CComboDropState {
  int32_t dropSelection = 0;
  uint32_t lastListSelection = 0;
  bool cancelled = false;
};
CComboDropState& ComboDropState();

class CComboBox : public CSystemControl {
 public:
  // From a layout node: control_font, view_*, combo_options, max_items,
  // max_characters.
  CComboBox(CView* parent, const CQelBuildContext& context);
  CComboBox(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
            uint32_t comboOptions, const CFontSpec& font, int32_t maxItems = 32,
            int32_t maxCharacters = 0);
  ~CComboBox() override;

  [[nodiscard]] uint32_t GetComboFlags() const { return fFlags; }
  [[nodiscard]] bool IsEditable() const { return fFlags & kCombo_Editable; }
  [[nodiscard]] bool HasCustomItems() const { return fFlags & kCombo_CustomItems; }
  [[nodiscard]] int32_t GetMaxItems() const { return fMaxItems; }
  [[nodiscard]] int32_t GetMaxCharacters() const { return fMaxCharacters; }
  [[nodiscard]] platform::WindowHandle GetEditWindow() const { return fEditWindow; }
  // Subclasses choose their exit keys (bits 0x10 to 0x200).
  void SetComboFlag(uint32_t flag, bool on) { fFlags = on ? fFlags | flag : fFlags & ~flag; }

  // ---- Slots ----
  [[nodiscard]] virtual bool IsEditing() const;
  virtual void SetEditing(bool on);
  [[nodiscard]] virtual CString GetEditText() const;
  // Sends neither a change (2) nor a commit (5) message.
  virtual void SetEditText(const CString& text, bool localize, bool redraw);
  [[nodiscard]] virtual int32_t GetEditTextLength() const;
  [[nodiscard]] virtual bool CanInsertCharacter() const;
  virtual void GetEditSelection(uint32_t& start, uint32_t& end) const;
  virtual void SetEditSelection(int32_t start, int32_t end);
  virtual void SelectAllText() { SetEditSelection(0, -1); }
  [[nodiscard]] virtual uint32_t GetSelection() const { return fSelection; }
  [[nodiscard]] virtual CComboItem* GetSelectedItem() const { return GetItem(fSelection); }
  // Clamped to the count; silent.
  virtual void SetSelection(uint32_t index, bool redraw);
  // Whether the selection changed; the native selection is left alone.
  virtual bool SyncSelectionToText();
  [[nodiscard]] virtual CString GetTextAt(uint32_t index) const;
  // Exact first, then ignoring case; disabled items and separators never
  // match. 0 when nothing does.
  [[nodiscard]] virtual uint32_t FindItemByText(const CString& text) const;
  [[nodiscard]] virtual uint32_t GetItemCount() const { return uint32_t(fItems.size()); }
  [[nodiscard]] virtual CComboItem* GetItemAtOffset(uint32_t offset) const;
  [[nodiscard]] virtual CComboItem* GetItem(uint32_t index) const;
  // 0 also when the item is not in the list.
  [[nodiscard]] virtual uint32_t GetItemOffset(const CComboItem* item) const;
  [[nodiscard]] virtual uint32_t GetItemIndex(const CComboItem* item) const;
  [[nodiscard]] virtual bool IsItemEnabled(uint32_t index) const;
  [[nodiscard]] virtual bool IsItemSeparator(uint32_t index) const;
  [[nodiscard]] virtual bool IsItemSelectable(uint32_t index) const;
  [[nodiscard]] virtual CString GetItemText(uint32_t index) const;
  [[nodiscard]] virtual uint32_t GetItemValue(uint32_t index) const;
  virtual void SetItemText(uint32_t index, const CString& text, bool redraw);
  virtual void SetItemEnabled(uint32_t index, bool enabled, bool redraw);
  virtual void SetItemValue(uint32_t index, uint32_t value);
  // From index stepping (down when backwards) to the first selectable
  // item; index holds the last one examined.
  [[nodiscard]] virtual bool FindSelectableIndex(uint32_t& index, bool backwards) const;
  virtual void AppendItem(CComboItem* item, bool update, bool redraw);
  virtual void PrependItem(CComboItem* item, bool update, bool redraw);
  // Takes the item (deleted when it cannot be added); the selected item
  // stays selected.
  virtual void InsertItem(CComboItem* item, uint32_t index, bool update, bool redraw);
  // Removing the selected item selects the one before it.
  virtual void RemoveItem(uint32_t index, bool update, bool redraw);
  virtual void RemoveAllItems(bool update, bool redraw);
  virtual void ApplySelection(bool redraw) { SetNativeSelection(fSelection, redraw); }
  // The item's native entry shows its current text again.
  virtual void ItemChanged(uint32_t index, bool redraw);
  [[nodiscard]] virtual CRect GetFieldRect() const;
  [[nodiscard]] virtual CRect GetFieldTextRect() const;
  [[nodiscard]] virtual CRect GetArrowRect() const;
  [[nodiscard]] virtual bool CanPaste() const;
  virtual void Cut();
  virtual void Copy();
  virtual void Paste();
  virtual void Clear();
  // An owner-draw request of the native control; whether it was drawn.
  virtual bool DrawItem(const platform::DrawItemStruct& record);
  virtual void EditingBegan();
  virtual void EditingEnded() { (void)CommitEdit(); }
  virtual void EditTextChanged();
  virtual bool CommitEdit();
  // Whether some messenger handled the box's command.
  virtual bool SendCommand();
  virtual void NotifySelectionChanged(uint32_t start, uint32_t previous, uint32_t now,
                                      bool tracking, bool post);
  [[nodiscard]] virtual bool IsExitKey(const CKeyboardMessage& message) const;
  [[nodiscard]] virtual bool AcceptsKey(const CKeyboardMessage& message) const;
  // Whether the key was handled; passToWindow asks for the window's
  // handling.
  virtual bool HandleEditKeyCommand(const CKeyboardMessage& message, bool& passToWindow);
  virtual LResult EditSetCursor(const NativeMessage& m) { return CallEditProcedure(m); }
  virtual LResult EditKeyMessage(const NativeMessage& m);
  virtual LResult EditSysKeyMessage(const NativeMessage& m) { return CallEditProcedure(m); }
  virtual LResult EditSetFocus(const NativeMessage& m) { return CallEditProcedure(m); }
  virtual LResult EditKillFocus(const NativeMessage& m) { return CallEditProcedure(m); }
  virtual LResult EditOtherMessage(const NativeMessage& m) { return CallEditProcedure(m); }
  virtual LResult CallEditProcedure(const NativeMessage& m);
  virtual LResult EditMessageSwitch(const NativeMessage& m);

  // ---- Native control and item shortcuts ----
  [[nodiscard]] bool IsDroppedDown() const;
  [[nodiscard]] uint32_t GetNativeSelection() const;
  void SetNativeSelection(uint32_t index, bool redraw);
  // Replaces the stored font without telling the native control.
  void StoreControlFont(const CFontSpec& font);
  void AddTextItem(const CString& text, bool update, bool redraw);
  void PrependTextItem(const CString& text, bool update, bool redraw);
  void InsertTextItem(const CString& text, uint32_t index, bool update, bool redraw);
  void AddSeparator(bool update, bool redraw);
  void PrependSeparator(bool update, bool redraw);
  void InsertSeparator(uint32_t index, bool update, bool redraw);
  // The edit child's window procedure.
  static LResult ComboEditWindowProc(platform::WindowHandle window, uint32_t message,
                                     platform::WParam wParam, platform::LParam lParam);

  // ---- CSystemControl, CPane, CView and CMessenger ----
  void AdjustToParentResize(const CRect& deltas) override;
  [[nodiscard]] CPoint GetMinimumSize() const override;
  [[nodiscard]] CPoint GetPreferredSize() const override;
  void Draw(const CDrawArea& area) override;
  void AdjustCursor(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent&) override { return true; }
  void OnViewActivated() override;
  void OnViewDeactivated() override;
  void TearDown() override;
  bool HandleNotification(uint32_t code) override;
  bool DrawOwnerItem(platform::LParam record) override;
  LResult OnKey(const NativeMessage& m) override;
  void SelectAll() override { SelectAllText(); }
  bool DoCommand(CCommandMessage* message) override;
  bool DoMenu(CMenuMessage* message) override;
  void OnBecameTarget() override;
  void OnStoppedBeingTarget() override;

 protected:
  [[nodiscard]] int32_t GetNativeExtraHeight() const override { return fExtraHeight; }

 private:
  void CreateNativeControl();
  [[nodiscard]] int32_t LineHeight() const;
  [[nodiscard]] CPoint SizeForText(const char* sample) const;
  [[nodiscard]] bool HasEditSelection() const;
  void InsertNative(CComboItem* item, uint32_t index, bool atEnd);
  void PostOrPass(const CMessage& message, bool post);

  std::vector<CComboItem*> fItems;
  uint32_t fFlags = 0;
  uint32_t fSelection = 0;
  int32_t fMaxItems = 32;
  int32_t fMaxCharacters = 0;
  int32_t fExtraHeight = 0;
  platform::WindowHandle fEditWindow;
  intptr_t fEditProcedure = 0;
  bool fKeyDownWhileDropped = false;
};

// Registered as "CComboBox": a missing width is 22 + pad_width + 32, a
// missing height the control font's line + 6 (editable) or + 8 and
// pad_height.
template <>
class CPaneBuilder<CComboBox> : public CPaneBuilder<CSystemControl> {
 public:
  CPaneBuilder() : CPaneBuilder<CSystemControl>("CComboBox") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CComboBox>& ComboBoxBuilder();

}  // namespace Ormund
