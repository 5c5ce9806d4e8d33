// A pane that opens a menu when pressed: the menu (given by code, not
// owned) shows as a native popup at an anchor point of the pane, with a
// chosen point of the menu put on the anchor. The pane keeps a pressed
// (menu open) and a rollover state for the look of its subclasses, but
// draws nothing of its own. The menu opens only by a mouse press.
#pragma once

#include <cstdint>
#include <functional>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CMenu;
class CRegion;

// Button state flags of a menu popup.
inline constexpr uint32_t kMenuPopupPressed = 0x2;  // the menu is open
inline constexpr uint32_t kMenuPopupRollover = 0x4;
inline constexpr uint32_t kMenuPopupFlags = kMenuPopupPressed | kMenuPopupRollover;

// Where a pane's menu opens: fractions of the pane's bounds give the
// anchor, fractions of the menu's size the menu's point put on it.
struct CMenuPlacement {
  double popupX = 0;
  double popupY = 1;
  double menuX = 0;
  double menuY = 0;
  // From "popup_pos_x", "popup_pos_y", "menu_pos_x" and "menu_pos_y".
  [[nodiscard]] static CMenuPlacement Read(const CQelBuildContext& context);
  // Rounded half away from zero.
  [[nodiscard]] CPoint Anchor(const CRect& bounds) const;
};

// The press of a pane that opens a menu: nothing (false) without a menu or
// on an inactive or disabled pane; the press that closed the menu opens
// nothing (true). Otherwise the pressed bit is set, the menu opens at the
// anchor (pane coordinates) with the pane as its commands' target, and
// afterwards the state from before the press comes back without its
// rollover bit, also when the menu's command throws.
bool OpenMenuForPress(CView& pane, CMenu* menu, const CMouseButtonEvent& event,
                      const CPoint& anchor, double menuX, double menuY, uint32_t state,
                      const std::function<void(uint32_t)>& setState);

class CMenuPopup : public CPane {
 public:
  // Reads the four positions ("popup_pos_x", "popup_pos_y", "menu_pos_x",
  // "menu_pos_y") from the context.
  CMenuPopup(CView* parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
             uint32_t binding, CObjID id, CMenu* menu);
  // The default positions: the menu's top-left at the pane's bottom-left.
  CMenuPopup(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
             CMenu* menu);
  CMenuPopup(CView* parent, const CQelBuildContext& context);
  ~CMenuPopup() override;

  virtual void SetMenu(CMenu* menu);
  // Popup fractions of the pane's bounds give the anchor; menu fractions of
  // the menu's size give its point put there.
  virtual void SetPopupPositions(double popupX, double popupY, double menuX, double menuY);
  [[nodiscard]] virtual uint32_t GetButtonState() const { return fButtonState; }
  // Takes only the pressed and rollover bits; redraws the button region
  // when they changed and the pane is shown.
  virtual void SetButtonState(uint32_t flags, bool now);
  [[nodiscard]] virtual bool HitTest(const CPoint& point) const;
  virtual void GetButtonRegion(CRegion& out) const;
  // The anchor is rounded half away from zero.
  virtual void GetPopupAnchor(const CRect& bounds, CPoint& anchor, double& menuX,
                              double& menuY) const;

  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseLeft() override;

  CMenu* GetMenu() const { return fMenu; }

 private:
  bool Press(const CMouseButtonEvent& event);
  void SetRollover(bool on);

  CMenu* fMenu = nullptr;
  uint32_t fButtonState = 0;
  CMenuPlacement fPlacement;
};

// Registered as "CMenuPopup"; a plain pane's adjustment.
template <>
class CPaneBuilder<CMenuPopup> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CMenuPopup") : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CMenuPopup>& MenuPopupBuilder();

}  // namespace Ormund
