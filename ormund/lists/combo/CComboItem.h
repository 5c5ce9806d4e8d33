// One entry of a combo box and the port its owner-drawn rows are painted
// through. An entry has flags (disabled, separator), a localised text, an
// optional six-state picture set, an indent, an icon gap and the caller's
// value; it tells its box of every visible change, and it draws itself
// both for the native owner-drawn list and for the framework-drawn one.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/core/CString.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"

namespace platform {
struct DrawItemStruct;
}

namespace Ormund {

class CComboBox;
class CInk;
class CRegion;
class CView;

// Item flags; a separator is always disabled too.
inline constexpr uint32_t kComboItem_Disabled = 0x1;
inline constexpr uint32_t kComboItem_Separator = 0x2;

// A port over the device context an owner-draw request hands in; the
// context is borrowed, never created or released. Its bounds are the
// client area of the window the context draws.
class CComboPort : public CRadioPort {
 public:
  using CRadioPort::CRadioPort;
};

class CComboItem {
 public:
  // Empty text.
  CComboItem(CComboBox* owner, uint32_t flags, uint32_t value);
  CComboItem(CComboBox* owner, const CString& text, uint32_t flags, int32_t indent, uint32_t value);
  // An icon gap of 0 or less is the width of the set's normal picture.
  CComboItem(CComboBox* owner, const CString& text, const CPictureSet& pictures, uint32_t flags,
             int32_t indent, int32_t iconGap, uint32_t value);
  virtual ~CComboItem();
  CComboItem(const CComboItem&) = delete;
  CComboItem& operator=(const CComboItem&) = delete;

  // ---- Slots ----
  // Each setter but SetValue tells the owner (ItemChanged with the item's
  // own index).
  virtual void SetText(const CString& text, bool redraw);
  virtual void SetEnabled(bool enabled, bool redraw);
  virtual void SetPicture(const CPictureSet& pictures, bool redraw);
  virtual void SetIconGap(int32_t gap, bool redraw);
  virtual void SetIndent(int32_t indent, bool redraw);
  virtual void SetValue(uint32_t value) { fValue = value; }
  // A row of the framework-drawn list through the sheet's port; the look
  // is judged by the sheet, or by the owner without one (then without the
  // indent).
  virtual void DrawInList(CComboBox* owner, CSystemPort& port, const CRect& rect,
                          const CRegion* region, const CInk& background, CView* sheet,
                          bool selected);
  // A row or the closed field of the native owner-drawn control.
  virtual void DrawForNative(CSystemPort& port, const CRect& rect,
                             const platform::DrawItemStruct& record);

  [[nodiscard]] CComboBox* GetOwner() const { return fOwner; }
  void SetOwner(CComboBox* owner) { fOwner = owner; }
  [[nodiscard]] uint32_t GetFlags() const { return fFlags; }
  [[nodiscard]] bool IsEnabled() const { return !(fFlags & kComboItem_Disabled); }
  [[nodiscard]] bool IsSeparator() const { return fFlags & kComboItem_Separator; }
  [[nodiscard]] bool IsSelectable() const { return IsEnabled() && !IsSeparator(); }
  [[nodiscard]] CString GetText() const { return fText; }
  [[nodiscard]] const CPictureSet* GetPictures() const { return fPictures.get(); }
  [[nodiscard]] int32_t GetIndent() const { return fIndent; }
  [[nodiscard]] int32_t GetIconGap() const { return fIconGap; }
  [[nodiscard]] uint32_t GetValue() const { return fValue; }

 private:
  // What both forms share once the background and look are decided.
  struct Look {
    bool enabled = false;  // judged enabled and a selectable item
    bool active = false;   // the judging view's window state
    bool selected = false;
    bool indent = false;
  };
  void DrawContent(CSystemPort& port, const CRect& rect, const Look& look);
  void Changed(bool redraw);

  CComboBox* fOwner;
  uint32_t fFlags;
  CString fText;
  std::unique_ptr<CPictureSet> fPictures;
  int32_t fIndent = 0;
  int32_t fIconGap = 0;
  uint32_t fValue = 0;
};

}  // namespace Ormund
