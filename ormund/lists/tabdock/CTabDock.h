// One dock of a tab stack: a bar of tabs, one per panel, with the pane of
// the current tab below it and a splitter at the bottom. The dock owns its
// tab panes and keeps them in tab order, left to right.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CTabHost;
class CTabPane;
class CTabPanel;
class CTabStack;

// The tab bar above the content and the splitter below it.
inline constexpr int32_t kTabBarHeight = 16;
inline constexpr int32_t kTabSplitterHeight = 7;
// A dock's content width without a tab.
inline constexpr int32_t kTabEmptyContentWidth = 206;

class CTabDock : public CPane {
 public:
  // Adds kView_InvalidOnActivate and kView_DrawBuffer; bound to the
  // stack's width and top.
  CTabDock(CTabStack* stack, const CRect& frame, uint32_t options, int32_t dockIndex);
  ~CTabDock() override;

  [[nodiscard]] CTabHost* GetHost() const { return fHost; }
  [[nodiscard]] CTabStack* GetStack() const { return fStack; }
  [[nodiscard]] int32_t GetDockIndex() const { return fDockIndex; }

  // ---- Slots ----
  // Stores the index and tells every tab's panel.
  virtual void SetDockIndex(int32_t index);
  [[nodiscard]] virtual int32_t TabCount() const { return int32_t(fTabs.size()); }
  [[nodiscard]] virtual CTabPane* TabAt(int32_t index) const;
  [[nodiscard]] virtual CTabPane* GetCurrentTab() const { return fCurrentTab; }
  // Makes the tab current (null: none), sized from the previous tab.
  virtual void SelectTab(CTabPane* tab);
  // Tab bar above, splitter below.
  [[nodiscard]] virtual CRect GetContentInsets() const {
    return CRect(0, kTabBarHeight, 0, kTabSplitterHeight);
  }
  // A content rectangle of that size at the content's top-left.
  [[nodiscard]] virtual CRect ContentRectFor(int32_t width, int32_t height) const;
  [[nodiscard]] virtual CPoint GetContentSize() const;
  virtual void SetContentSize(int32_t width, int32_t height);
  // The panel's tab pane (its detached one, or a new one) at the index (at
  // most the count).
  virtual CTabPane* InsertTab(int32_t index, CTabPanel* panel);
  CTabPane* AppendTab(CTabPanel* panel) { return InsertTab(TabCount(), panel); }
  CTabPane* InsertFirstTab(CTabPanel* panel) { return InsertTab(0, panel); }
  [[nodiscard]] virtual bool IsCollapsed() const { return fCollapsed; }

  // ---- Queries ----
  [[nodiscard]] bool IsFirstDock() const { return fDockIndex == 0; }
  [[nodiscard]] bool IsLastDock() const;
  [[nodiscard]] bool IsOnlyDock() const;

  // A tab pane going away on its own leaves the list.
  void ForgetTab(CTabPane* tab);

  void TearDown() override;

 private:
  void Renumber(size_t from);

  CTabHost* fHost;
  CTabStack* fStack;
  int32_t fDockIndex;
  bool fCollapsed = false;
  std::vector<CTabPane*> fTabs;
  CTabPane* fCurrentTab = nullptr;
};

}  // namespace Ormund
