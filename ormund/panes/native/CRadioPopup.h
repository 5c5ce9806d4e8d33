// A choice of one item through the native drop-down list. The pane keeps
// the items itself, mirrors them into the native list, skips separators
// and disabled items, and posts the user's choice to its supervisor (so it
// arrives after the native list's notification has returned). Owner-drawn
// lists show pictures, indents and dimmed items. Item numbers are 1-based,
// 0 meaning none.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ormund/core/CString.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/panes/native/CSystemControl.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"

namespace platform {
struct DrawItemStruct;
}

namespace Ormund {

class CRadioPopup;

// "radio_options".
inline constexpr uint32_t kRadio_NoOptions = 0;
inline constexpr uint32_t kRadio_CustomItems = 0x1;
inline constexpr uint32_t kRadio_ReportAll = 0x2;

// Item flags; a separator is always disabled too.
inline constexpr uint32_t kRadioItemDisabled = 0x1;
inline constexpr uint32_t kRadioItemSeparator = 0x2;

// A drawing port over a device context an owner-drawn list hands out; it
// does not own the context.
class CRadioPort : public CSystemPort {
 public:
  explicit CRadioPort(platform::DcHandle dc);
  platform::DcHandle GetDC() override { return fDC; }
  void GetBounds(CRect& out) override;
  void GetLocalBounds(CRect& out) override;

 private:
  platform::DcHandle fDC;
};

class CRadioPopupItem {
 public:
  // A separator.
  CRadioPopupItem(CRadioPopup* owner, uint32_t flags, uintptr_t data);
  CRadioPopupItem(CRadioPopup* owner, const CString& text, uint32_t flags, int32_t indent,
                  uintptr_t data);
  CRadioPopupItem(CRadioPopup* owner, const CString& text, const CPictureSet& picture,
                  uint32_t flags, int32_t indent, int32_t pictureWidth, uintptr_t data);
  virtual ~CRadioPopupItem();
  CRadioPopupItem(const CRadioPopupItem&) = delete;
  CRadioPopupItem& operator=(const CRadioPopupItem&) = delete;

  virtual void SetText(const CString& text, bool redraw);
  virtual void SetEnabled(bool enabled, bool redraw);
  virtual void SetPicture(const CPictureSet& picture, bool redraw);
  virtual void SetPictureWidth(int32_t pixels, bool redraw);
  virtual void SetIndent(int32_t pixels, bool redraw);
  virtual void SetData(uintptr_t data) { fData = data; }
  virtual void DrawItem(CSystemPort& port, const CRect& rect,
                        const platform::DrawItemStruct& record);

  [[nodiscard]] CRadioPopup* GetOwner() const { return fOwner; }
  void SetOwner(CRadioPopup* owner) { fOwner = owner; }
  [[nodiscard]] uint32_t GetFlags() const { return fFlags; }
  [[nodiscard]] bool IsEnabled() const { return !(fFlags & kRadioItemDisabled); }
  [[nodiscard]] bool IsSeparator() const { return fFlags & kRadioItemSeparator; }
  [[nodiscard]] const CString& GetText() const { return fText; }
  [[nodiscard]] const CPictureSet* GetPicture() const { return fPicture.get(); }
  [[nodiscard]] int32_t GetIndent() const { return fIndent; }
  [[nodiscard]] int32_t GetPictureWidth() const { return fPictureWidth; }
  [[nodiscard]] uintptr_t GetData() const { return fData; }

 private:
  void Changed(bool redraw);

  CRadioPopup* fOwner;
  uint32_t fFlags;
  CString fText;
  std::unique_ptr<CPictureSet> fPicture;
  int32_t fIndent = 0;
  int32_t fPictureWidth = 0;
  uintptr_t fData = 0;
};

class CRadioPopup : public CSystemControl {
 public:
  // From a layout node: control_font, max_items, radio_options,
  // min_dropdown_width.
  CRadioPopup(CView* parent, const CQelBuildContext& context);
  CRadioPopup(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
              const CFontSpec& font, int32_t rows = 32, uint32_t radioOptions = kRadio_NoOptions);
  ~CRadioPopup() override;

  [[nodiscard]] uint32_t GetRadioOptions() const { return fRadioOptions; }
  [[nodiscard]] int32_t GetRowCount() const { return fRows; }

  // ---- Slots ----
  [[nodiscard]] virtual uint32_t GetSelection() const { return fSelection; }
  [[nodiscard]] virtual CRadioPopupItem* GetSelectedItem() const {
    return ItemByNumber(GetSelection());
  }
  // Past the count: the last; never a message.
  virtual void SetSelection(uint32_t number, bool redraw);
  [[nodiscard]] virtual uint32_t CountItems() const { return uint32_t(fItems.size()); }
  [[nodiscard]] virtual CRadioPopupItem* ItemAtIndex(uint32_t index) const;
  [[nodiscard]] virtual CRadioPopupItem* ItemByNumber(uint32_t number) const;
  [[nodiscard]] virtual uint32_t IndexOfItem(const CRadioPopupItem* item) const;
  [[nodiscard]] virtual uint32_t NumberOfItem(const CRadioPopupItem* item) const;
  [[nodiscard]] virtual bool IsItemEnabled(uint32_t number) const;
  [[nodiscard]] virtual bool IsItemSeparator(uint32_t number) const;
  [[nodiscard]] virtual bool IsItemSelectable(uint32_t number) const;
  [[nodiscard]] virtual CString GetItemText(uint32_t number) const;
  [[nodiscard]] virtual uintptr_t GetItemData(uint32_t number) const;
  virtual void SetItemText(uint32_t number, const CString& text, bool redraw);
  virtual void SetItemEnabled(uint32_t number, bool enabled, bool redraw);
  virtual void SetItemData(uint32_t number, uintptr_t data);
  virtual void AppendItem(CRadioPopupItem* item, bool reselect, bool redraw);
  virtual void PrependItem(CRadioPopupItem* item, bool reselect, bool redraw);
  // Takes the item; the chosen item stays chosen.
  virtual void InsertItem(CRadioPopupItem* item, uint32_t number, bool reselect, bool redraw);
  // Removing the chosen item chooses the one before it. The removed number.
  virtual uint32_t RemoveItem(uint32_t number, bool reselect, bool redraw);
  virtual void RemoveAllItems(bool reselect, bool redraw);
  virtual void SyncSelection(bool redraw) { SelectInNativeList(GetSelection(), redraw); }
  virtual void UpdateItem(uint32_t number, bool redraw);
  virtual void ItemChangedHook() {}
  virtual void SetDropDownWidth(int32_t pixels);
  virtual void DrawListItem(const platform::DrawItemStruct& record);
  // Tells the supervisor of a choice: a CValMsg<uint32_t> (code 7 while
  // tracking, else 2), posted or at once.
  virtual void ReportChange(uint32_t third, uint32_t previous, uint32_t value, bool tracking,
                            bool post);

  // Helpers making and inserting items.
  void AppendTextItem(const CString& text, bool reselect, bool redraw);
  void PrependTextItem(const CString& text, bool reselect, bool redraw);
  void AppendItemWithData(const CString& text, uintptr_t data, bool enabled, bool reselect,
                          bool redraw);
  void PrependItemWithData(const CString& text, uintptr_t data, bool enabled, bool reselect,
                           bool redraw);
  void AppendSeparator(bool reselect, bool redraw);
  void PrependSeparator(bool reselect, bool redraw);

  // ---- CSystemControl and CView ----
  void TearDown() override;
  void Draw(const CDrawArea& area) override;
  [[nodiscard]] CPoint GetPreferredSize() const override;
  bool HandleNotification(uint32_t code) override;
  bool DrawOwnerItem(platform::LParam record) override;
  LResult OnKey(const NativeMessage& m) override;
  LResult HandleNativeMessage(uint32_t message, platform::WParam wParam,
                              platform::LParam lParam) override;

 protected:
  [[nodiscard]] int32_t GetNativeExtraHeight() const override { return fExtraHeight; }

 private:
  void CreateNativeList(int32_t minDropDownWidth);
  void SelectInNativeList(uint32_t number, bool redraw);
  [[nodiscard]] uint32_t NativeNumber() const;
  [[nodiscard]] bool IsDropped() const;
  // The first selectable number from `from` stepping up or down; 0 for none.
  [[nodiscard]] uint32_t FindSelectable(uint32_t from, bool up) const;
  void KeepListOnMonitor(platform::WindowHandle list);

  std::vector<CRadioPopupItem*> fItems;
  uint32_t fRadioOptions = kRadio_NoOptions;
  uint32_t fSelection = 0;
  int32_t fRows = 32;
  int32_t fExtraHeight = 0;
  bool fDroppedAtKeyDown = false;
};

// Whether the current target edits text: an edit field with edit focus
// (combo boxes join later).
[[nodiscard]] bool CurrentTargetIsTextEntry();
// Whether the current target is an edit field or a radio popup.
[[nodiscard]] bool CurrentTargetIsTextControl();

// Registered as "CRadioPopup": a missing width is 54 + pad_width, a
// missing height the control font's line + 8 + pad_height.
template <>
class CPaneBuilder<CRadioPopup> : public CPaneBuilder<CSystemControl> {
 public:
  explicit CPaneBuilder(const char* className = "CRadioPopup")
      : CPaneBuilder<CSystemControl>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CRadioPopup>& GetRadioPopupBuilder();

}  // namespace Ormund
