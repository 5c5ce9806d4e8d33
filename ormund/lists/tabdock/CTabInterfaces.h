// What the tab docks reach outside themselves: the enclosure that holds a
// stack of docks, the application's host that owns the panels and knows
// where each belongs, and a panel, the content model behind one tab (the
// dock's record of it: its place, its sizes and its tab pane).
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CTabDock;
class CTabPane;
class CTabStack;
class CView;
class CWindow;

// A panel's flag: its tab is the current one when its dock is made.
inline constexpr uint32_t kTabPanel_Front = 0x1;

class CTabPanel {
 public:
  CTabPanel() = default;
  CTabPanel(const CTabPanel&) = delete;
  CTabPanel& operator=(const CTabPanel&) = delete;
  virtual ~CTabPanel() = default;

  // The tab pane showing the panel, and one kept while the panel moves
  // between docks of one window.
  [[nodiscard]] CTabPane* GetTabPane() const { return fTabPane; }
  [[nodiscard]] CTabPane* GetDetachedTabPane() const { return fDetached; }
  [[nodiscard]] CPoint GetPreferredSize() const { return fPreferred; }
  [[nodiscard]] CPoint GetMinimumSize() const { return fMinimum; }
  [[nodiscard]] CPoint GetMaximumSize() const { return fMaximum; }
  [[nodiscard]] uint32_t GetFlags() const { return fFlags; }
  [[nodiscard]] int32_t GetDockIndex() const { return fDockIndex; }
  [[nodiscard]] int32_t GetTabIndex() const { return fTabIndex; }
  [[nodiscard]] int32_t GetLocation() const { return fLocation; }
  [[nodiscard]] bool IsFront() const { return fFront; }
  // Whether the panel can change height.
  [[nodiscard]] bool CanChangeHeight() const { return fMinimum.y < fMaximum.y; }

  virtual void SetTabPane(CTabPane* pane) { fTabPane = pane; }
  virtual void SetDetachedTabPane(CTabPane* pane) { fDetached = pane; }
  virtual void SetDockIndex(int32_t index) { fDockIndex = index; }
  virtual void SetTabIndex(int32_t index) { fTabIndex = index; }
  virtual void SetLocation(int32_t location) { fLocation = location; }
  virtual void SetFront(bool front) { fFront = front; }
  virtual void SetPreferredSize(const CPoint& size) { fPreferred = size; }
  virtual void SetSizeLimits(const CPoint& size, const CPoint& minimum, const CPoint& maximum) {
    fPreferred = size;
    fMinimum = minimum;
    fMaximum = maximum;
  }
  void SetFlags(uint32_t flags) { fFlags = flags; }
  // A new tab pane for this panel inside the dock.
  virtual CTabPane* MakeTabPane(CTabDock* dock) = 0;

 private:
  CTabPane* fTabPane = nullptr;
  CTabPane* fDetached = nullptr;
  CPoint fPreferred;
  CPoint fMinimum;
  CPoint fMaximum;
  uint32_t fFlags = 0;
  int32_t fDockIndex = 0;
  int32_t fTabIndex = 0;
  int32_t fLocation = 0;
  bool fFront = false;
};

// The application's owner of the panels; nothing in the framework is one.
class CTabHost {
 public:
  virtual ~CTabHost() = default;
  [[nodiscard]] virtual int32_t DockCount(int32_t enclosureIndex) = 0;
  // The n-th panel of a dock, or null after the last.
  [[nodiscard]] virtual CTabPanel* PanelAt(int32_t enclosureIndex, int32_t dockIndex,
                                           int32_t n) = 0;
};

// The container of a stack of docks.
class CTabEnclosure {
 public:
  virtual ~CTabEnclosure() = default;
  [[nodiscard]] virtual CTabHost* GetHost() = 0;
  [[nodiscard]] virtual CTabStack* GetStack() = 0;
  // The enclosure's own view: the stack's parent.
  [[nodiscard]] virtual CView* GetView() = 0;
  [[nodiscard]] virtual CWindow* GetWindow();
  [[nodiscard]] virtual int32_t GetEnclosureIndex() = 0;
  // What a panel placed at (dock, tab) is given as its location.
  [[nodiscard]] virtual int32_t PanelLocation(int32_t dockIndex, int32_t tabPosition) = 0;
  // The view's frame size.
  [[nodiscard]] virtual CPoint GetSize();
  // True: the enclosure takes its height from the stack; false: the stack
  // divides the enclosure's height among its docks.
  [[nodiscard]] virtual bool SizesToStack() { return false; }
  // Hooks after an arrangement change, a visual change, a splitter drag
  // that changed the docks' total height, the last tab leaving, and the
  // only tab dropped outside every dock.
  virtual void ArrangementChanged() {}
  virtual void Refresh() {}
  virtual void StackHeightChanged(int32_t, int32_t) {}
  virtual void Emptied() {}
  virtual void MoveTo(const CPoint&) {}
};

}  // namespace Ormund
