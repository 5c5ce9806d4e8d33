// A framework-drawn pane shaped like a drop-down list: a sunken well with
// a drop-down arrow at its right end. A click in the well acts as a button
// and sends the pane's identifier as a command; a press on the arrow opens
// the pane's menu below it (or where its placement says). The well's
// content is drawn by an overridable operation, white here, so subclasses
// can show a swatch or the like. CWellPopupTracker follows a press in the
// well until the release.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CMenuPopup.h"
#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CDrawArea;
class CMenu;
class CRegion;

// Well state flags.
inline constexpr uint32_t kWellPressed = 0x2;
inline constexpr uint32_t kWellMouseOver = 0x4;
inline constexpr uint32_t kWellStateFlags = kWellPressed | kWellMouseOver;

// The arrow zone at the right of the bounds, whatever the height; the arrow
// rectangle adds the well's 2-pixel margin.
inline constexpr int32_t kWellArrowZone = 17;
inline constexpr int32_t kWellArrowWidth = 19;

class CWellPopup : public CPane {
 public:
  // Reads the placement ("popup_pos_x" ... "menu_pos_y") from the context.
  CWellPopup(CView* parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
             uint32_t binding, CObjID id, CMenu* menu);
  // The default placement: the menu's top-left at the bottom-left.
  CWellPopup(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
             CMenu* menu);
  CWellPopup(CView* parent, const CQelBuildContext& context);
  ~CWellPopup() override;

  virtual void SetWellMenu(CMenu* menu);
  virtual void SetMenuPlacement(double popupX, double popupY, double menuX, double menuY);
  [[nodiscard]] virtual CRect GetWellRect() const;
  [[nodiscard]] virtual CRect GetWellContentRect() const;
  [[nodiscard]] virtual CRect GetArrowRect() const;
  virtual void GetPaneArea(CRegion& out) const;
  virtual void GetArrowArea(CRegion& out) const;
  virtual void GetWellArea(CRegion& out) const;
  [[nodiscard]] virtual bool IsInPane(const CPoint& point) const;
  [[nodiscard]] virtual bool IsInArrow(const CPoint& point) const;
  [[nodiscard]] virtual bool IsInWell(const CPoint& point) const;
  [[nodiscard]] virtual uint32_t GetWellState() const { return fState; }
  // Takes only the pressed and mouse-over bits.
  virtual void SetWellState(uint32_t flags, bool redrawNow);
  // White here.
  virtual void DrawWellContent(const CDrawArea& area, const CRect& content);
  // Redraws at once, then passes the pane's identifier up as a command.
  virtual void FireWell(CModifierKeys modifiers, double time);
  // Shows the press for a moment, then fires; false when hidden, inactive
  // or disabled.
  virtual bool SimulateWellClick();
  virtual void GetMenuPlacement(const CRect& rect, CPoint& point, double& menuX,
                                double& menuY) const;

  void Draw(const CDrawArea& area) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseLeft() override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;

  CMenu* GetWellMenu() const { return fMenu; }

 private:
  bool Press(const CMouseButtonEvent& event);
  // Whether it draws as usable: enabled, in an active window.
  [[nodiscard]] bool DrawnEnabled() const { return IsViewEnabled() && IsActive(); }
  [[nodiscard]] bool DrawThemed(const CDrawArea& area) const;
  void DrawClassic(const CDrawArea& area) const;

  CMenu* fMenu;
  uint32_t fState = 0;
  CMenuPlacement fPlacement;
};

// Follows a press in the well: pressed while the pointer is in it, and a
// command when it is released there.
class CWellPopupTracker : public CTracker {
 public:
  explicit CWellPopupTracker(CWellPopup* well);
  ~CWellPopupTracker() override;

  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  void StopTracking(bool aborted) override;

 private:
  CWellPopup* fWell;
  uint32_t fSavedState = 0;
  bool fInside = false;
};

// Registered as "CWellPopup"; a plain pane's adjustment.
template <>
class CPaneBuilder<CWellPopup> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CWellPopup") : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CWellPopup>& WellPopupBuilder();

}  // namespace Ormund
