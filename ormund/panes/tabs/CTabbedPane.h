// One case of a tabbed frame: a case pane whose title is its tab's text,
// with an icon for the icon bar, an option menu the application may hang
// on it, and the tab geometry the frame lays out (its rectangle and the
// region presses hit, both in the frame's coordinates). A tab can be left
// out of the bar; leaving it out hides the pane.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/panes/cases/CCasePane.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"

namespace Ormund {

class CMenu;

class CTabbedPane : public CCasePane {
 public:
  // From a layout node: the case pane's attributes and `icon`.
  CTabbedPane(CView* parent, const CQelBuildContext& context);
  CTabbedPane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
              const CString& title = CString(), const CPictureSet& icon = CPictureSet(),
              bool shown = true);

  // ---- Slots ----
  [[nodiscard]] virtual const CPictureSet& GetIcon() const { return fIcon; }
  virtual void SetIcon(const CPictureSet& icon) { fIcon = icon; }
  // Not owned: the application keeps the menu while the pane lives.
  [[nodiscard]] virtual CMenu* GetOptionMenu() const { return fOptionMenu; }
  virtual void SetOptionMenu(CMenu* menu) { fOptionMenu = menu; }
  // Replaces the pane's tips by one showing the title.
  virtual void AddTitleTip();

  [[nodiscard]] bool IsTabShown() const { return fShown; }
  // Clearing the flag hides the pane; the frame's SetTabShown also picks
  // another case and lays the bar out again.
  void SetTabShownFlag(bool shown);

  // Set by the frame's layout.
  [[nodiscard]] const CRect& GetTabRect() const { return fTabRect; }
  void SetTabRect(const CRect& rect) { fTabRect = rect; }
  [[nodiscard]] const CRegion& GetHitRegion() const { return fHitRegion; }
  void SetHitRegion(const CRegion& region) { fHitRegion = region; }

  // ---- Case pane ----
  // The title tip follows the title.
  void SetTitle(const CString& title) override;

  // ---- CView ----
  // The tip shows over the tab, not over the case.
  void GetTipRect(const CTip* tip, CRect& out) const override;
  // Inside the case no tab tip shows.
  void UpdateTooltip(const CMouseEvent& event) override;

 private:
  void AddTitleTipWhenNone();

  CMenu* fOptionMenu = nullptr;
  CPictureSet fIcon;
  CRect fTabRect;
  CRegion fHitRegion;
  bool fShown = true;
};

// Registered as "CTabbedPane"; the case pane's adjustments.
template <>
class CPaneBuilder<CTabbedPane> : public CPaneBuilder<CCasePane> {
 public:
  explicit CPaneBuilder(const char* className = "CTabbedPane")
      : CPaneBuilder<CCasePane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CTabbedPane>& GetTabbedPaneBuilder();

}  // namespace Ormund
