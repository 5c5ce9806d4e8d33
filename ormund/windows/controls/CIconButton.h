// Framework-drawn buttons that show a skin picture set in their face: the
// icon button clicks like a push button; the drop-down icon button adds a
// small down arrow at the right of its face and opens a menu instead of
// clicking, like a menu popup.
#pragma once

#include <cstdint>

#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CButton.h"
#include "ormund/windows/controls/CMenuPopup.h"

namespace Ormund {

class CMenu;
class CRegion;

class CIconButton : public CButton {
 public:
  CIconButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
              EButtonKind kind, EButtonValue value, std::unique_ptr<CButtonGraphic> face,
              const CPictureSet& icon, const CPoint& iconOffset);
  // Reads "icon" and "icon_offset" ("icon_offset_x", "icon_offset_y")
  // besides the button's attributes.
  CIconButton(CView* parent, const CQelBuildContext& context);
  ~CIconButton() override;

  virtual void SetIcon(const CPictureSet& icon, bool now);
  virtual void SetIconOffset(const CPoint& offset, bool now);
  // The icon's state picture centred in the content, moved by the offset.
  void DrawContent(const CDrawArea& area, const CRect& content) override;
  // The normal icon's size with the face's insets and margins.
  CPoint GetPreferredSize() const override;
  [[nodiscard]] CPoint GetBestSize() const { return GetPreferredSize(); }

  const CPictureSet& GetIcon() const { return fIcon; }
  CPoint GetIconOffset() const { return fIconOffset; }

 protected:
  // Draws the icon's picture in the state centred on the point.
  void DrawIconAt(const CDrawArea& area, const CPoint& centre, bool pressed, bool rollover) const;

 private:
  CPictureSet fIcon;
  CPoint fIconOffset;
};

// The width of the arrow strip at the right of a drop-down's content.
inline constexpr int32_t kDropDownArrowWidth = 12;

class CIconButtonDropDown : public CIconButton {
 public:
  // No menu, the default placement.
  CIconButtonDropDown(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                      CObjID id, EButtonKind kind, EButtonValue value,
                      std::unique_ptr<CButtonGraphic> face, const CPictureSet& icon,
                      const CPoint& iconOffset);
  // Reads the placement ("popup_pos_x" ... "menu_pos_y") besides.
  CIconButtonDropDown(CView* parent, const CQelBuildContext& context);
  ~CIconButtonDropDown() override;

  // As the menu popup's operations of the same names; the pressed and
  // rollover bits are the button's display flags.
  virtual void SetMenu(CMenu* menu);
  virtual void SetPopupPositions(double popupX, double popupY, double menuX, double menuY);
  [[nodiscard]] virtual uint32_t GetButtonState() const { return GetDisplayFlags(); }
  virtual void SetButtonState(uint32_t flags, bool now);
  virtual void GetButtonRegion(CRegion& out) const;
  virtual void GetPopupAnchor(const CRect& bounds, CPoint& anchor, double& menuX,
                              double& menuY) const;

  // The icon left of the arrow strip, the arrow in it; a button that is on
  // shows the rollover pictures.
  void DrawContent(const CDrawArea& area, const CRect& content) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseHook(int32_t) override { SetRollover(true); }
  void MouseLeft() override;
  // The press opens the menu; there is no click of its own.
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;

  CMenu* GetMenu() const { return fMenu; }

 private:
  void SetRollover(bool on);
  bool Press(const CMouseButtonEvent& event);

  CMenu* fMenu = nullptr;
  CMenuPlacement fPlacement;
};

// Registered as "CIconButton" and "CIconButtonDropDown", with the button's
// size adjustment.
template <>
class CPaneBuilder<CIconButton> : public CPaneBuilder<CButton> {
 public:
  explicit CPaneBuilder(const char* className = "CIconButton") : CPaneBuilder<CButton>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

template <>
class CPaneBuilder<CIconButtonDropDown> : public CPaneBuilder<CButton> {
 public:
  explicit CPaneBuilder(const char* className = "CIconButtonDropDown")
      : CPaneBuilder<CButton>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CIconButton>& IconButtonBuilder();
CPaneBuilder<CIconButtonDropDown>& IconButtonDropDownBuilder();

}  // namespace Ormund
