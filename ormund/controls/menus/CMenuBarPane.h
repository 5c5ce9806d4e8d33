// A menu bar drawn inside a window's view tree: the titles of a CMenuBar's
// menus in a row, a raised frame on the title under the mouse, a sunken one
// on the title whose menu is open, and a press on a title opens its menu
// as a popup right below it. The title layout is measured in the bar's
// font when first needed and kept until the menu bar changes. The menus
// open only by mouse.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/drawing/text/CFont.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CDrawArea;
class CMenuBar;
class CMessenger;

class CMenuBarPane : public CPane {
 public:
  // Adds kView_InvalidOnActivate to the options.
  CMenuBarPane(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
               const CFontSpec& menuBarFont, const CFontSpec& menuFont, CMenuBar* menuBar);
  // Reads "menu_bar_font" and "menu_font" (each by default "control_font").
  CMenuBarPane(CView* parent, const CQelBuildContext& context);
  ~CMenuBarPane() override;

  virtual void SetMenuBar(CMenuBar* menuBar, bool now);
  // The layout is measured again at the next drawing or mouse event.
  virtual void InvalidateLayout(bool now);
  // None: the menus send their commands along the current target chain.
  virtual CMessenger* GetCommandTarget() { return nullptr; }
  [[nodiscard]] virtual CRect GetTitleRect(int32_t index) const;
  // The title widened by the gap on both sides, the bounds' full height.
  [[nodiscard]] virtual CRect GetItemRect(int32_t index) const;
  virtual void RedrawItem(int32_t index, bool now);
  virtual void GetItemStates(int32_t& hot, int32_t& open) const;
  virtual void SetItemStates(int32_t hot, int32_t open, bool now);
  // The first title whose item rectangle holds the point, or -1.
  [[nodiscard]] virtual int32_t FindItemAt(const CPoint& point) const;
  virtual void ClearHotItem();
  virtual void TrackHotItem(const CPoint& point);
  virtual void Layout(bool force);

  void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const override;
  void Draw(const CDrawArea& area) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseLeft() override;
  void AdjustCursor(const CMouseEvent& event) override;
  void AdjustCursorAt(const CPoint& point) override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;

  CMenuBar* GetMenuBar() const { return fMenuBar; }
  bool IsLaidOut() const { return fLaidOut; }
  int32_t GetTextTop() const { return fTextTop; }
  int32_t GetGap() const { return fGap; }

 private:
  struct Title {
    int32_t x;
    int32_t width;
  };
  bool Press(const CMouseButtonEvent& event);

  CMenuBar* fMenuBar;
  CFontSpec fMenuBarFont;
  CFontSpec fMenuFont;
  std::vector<Title> fTitles;
  int32_t fHot = -1;
  int32_t fOpen = -1;
  int32_t fFirstX = 0;
  int32_t fTextTop = 0;
  int32_t fTextHeight = 0;
  int32_t fGap = 0;
  bool fLaidOut = false;
};

// Registered as "CMenuBarPane": a missing width is 100, a missing height 23.
template <>
class CPaneBuilder<CMenuBarPane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CMenuBarPane") : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CMenuBarPane>& MenuBarPaneBuilder();

}  // namespace Ormund
