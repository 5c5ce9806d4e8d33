// One dock of a tab stack: a bar of tabs, one per panel, with the pane of
// the current tab below it and a splitter at the bottom. The dock owns its
// tab panes and keeps them in tab order, left to right; it can collapse to
// its bar, and its weight is its share of the stack's content height.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/drawing/text/CFont.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CMenu;
class CRegion;
class CString;
class CTabHost;
class CTabPane;
class CTabPanel;
class CTabStack;
struct CTabSizeLimits;

// The tab bar above the content and the splitter below it.
inline constexpr int32_t kTabBarHeight = 16;
inline constexpr int32_t kTabSplitterHeight = 7;
// A dock's content width without a tab.
inline constexpr int32_t kTabEmptyContentWidth = 206;
// A tab is at least this wide; neighbouring tabs overlap by 24 pixels.
inline constexpr int32_t kTabMinimumWidth = 43;

class CTabDock : public CPane {
 public:
  static constexpr uint32_t kHoverPressed = 0x2;
  static constexpr uint32_t kHoverOver = 0x4;

  // Adds kView_InvalidOnActivate and kView_DrawBuffer; bound to the
  // stack's width and top.
  CTabDock(CTabStack* stack, const CRect& frame, uint32_t options, int32_t dockIndex);
  ~CTabDock() override;

  [[nodiscard]] CTabHost* GetHost() const { return fHost; }
  [[nodiscard]] CTabStack* GetStack() const { return fStack; }
  [[nodiscard]] int32_t GetDockIndex() const { return fDockIndex; }
  [[nodiscard]] double GetWeight() const { return fWeight; }
  void SetWeight(double weight) { fWeight = weight; }
  [[nodiscard]] CTabPane* GetLastClickedTab() const { return fLastClickedTab; }
  void SetLastClickedTab(CTabPane* tab) { fLastClickedTab = tab; }
  // Where the tabs were last laid out; empty when they must be again.
  [[nodiscard]] const CRect& GetTabBarCache() const { return fTabBarCache; }
  void SetTabBarCache(const CRect& rect) { fTabBarCache = rect; }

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
  // A content rectangle of that size at the content's top-left (in the
  // dock's own coordinates, where its tab panes lie).
  [[nodiscard]] virtual CRect ContentRectFor(int32_t width, int32_t height) const;
  [[nodiscard]] virtual CPoint GetContentSize() const;
  virtual void SetContentSize(int32_t width, int32_t height);
  // The current panel's sizes with the bar and splitter; whether the dock
  // may grow (a dock without a current tab only when it is the only dock
  // and has no tabs).
  virtual bool GetSizeLimits(CTabSizeLimits& limits) const;
  // The panel's tab pane (its detached one, or a new one) at the index (at
  // most the count).
  virtual CTabPane* InsertTab(int32_t index, CTabPanel* panel);
  CTabPane* AppendTab(CTabPanel* panel) { return InsertTab(TabCount(), panel); }
  CTabPane* InsertFirstTab(CTabPanel* panel) { return InsertTab(0, panel); }
  // Detached, the pane goes to its panel to be reused in another dock of
  // the window; else it is deleted. Whether it was the current tab.
  virtual bool RemoveTab(int32_t index, bool detach);
  virtual void InvalidateTabLayout() { fTabBarCache = CRect(); }
  [[nodiscard]] virtual bool IsCollapsed() const { return fCollapsed; }
  [[nodiscard]] virtual bool IsExpanding() const { return fExpanding; }
  virtual void Collapse();
  virtual void Expand();
  virtual void SetCollapsed(bool on) { on ? Collapse() : Expand(); }
  virtual void ToggleCollapsed() { SetCollapsed(!IsCollapsed()); }

  // ---- The bar, the body and the splitter ----
  // Places the tabs in the bar (again only when the dock's size changed
  // or InvalidateTabLayout asked): each as wide as its sizing title and
  // the pictures' ends, overlapping, squeezed to fit.
  virtual void LayoutTabs();
  // The options button at the bar's right end.
  [[nodiscard]] virtual CRect GetFlyoutButtonRect() const;
  // The tab from its panel's title; front tabs open into the body.
  virtual void DrawTab(CTabPane* tab, bool front, bool flyoutShown);
  virtual void DrawTabBar(const CRegion& region);
  virtual void DrawBody(const CRegion& region);
  virtual void DrawSplitter(const CRegion& region);
  // A press in the bar or on the splitter; anything else ends the click.
  virtual bool HandleMouseDown(const CMouseButtonEvent& event, int32_t clicks);
  virtual void ClickTabBar(const CMouseButtonEvent& event, int32_t clicks);
  virtual void ClickSplitter(const CMouseButtonEvent& event, int32_t clicks);
  // The tab becomes current, the stack lays out again and the dock opens.
  virtual void ActivateTab(CTabPane* tab);
  // Drags the tab from the press; a press that never moves 4 pixels
  // activates it.
  virtual void DragTab(const CMouseButtonEvent& event, CTabPane* tab);
  // Forgets the last clicked tab and starts the click count again.
  void EndClick();
  // The options button: 2 pressed, 4 under the pointer.
  [[nodiscard]] virtual uint32_t GetHoverState() const { return fHoverState; }
  virtual void SetHoverState(uint32_t flags, bool now);
  virtual void TrackHover(const CPoint& point);
  // Opens the current panel's options menu below its button.
  virtual void ShowFlyoutMenu(const CMouseButtonEvent& event, CMenu* menu);
  // The current panel's options menu, or null.
  [[nodiscard]] CMenu* GetOptionsMenu() const;
  // The tab whose region holds the point (the current one first), or null.
  [[nodiscard]] CTabPane* FindTabAt(const CPoint& point) const;
  [[nodiscard]] CRect GetTabBarBand() const;
  // The width of a sizing title in the tab font.
  [[nodiscard]] virtual int32_t MeasureTitle(const CString& title) const;
  [[nodiscard]] CRect GetSplitterBand() const;

  // ---- Queries ----
  [[nodiscard]] bool IsFirstDock() const { return fDockIndex == 0; }
  [[nodiscard]] bool IsLastDock() const;
  [[nodiscard]] bool IsOnlyDock() const;
  [[nodiscard]] bool IsLastExpandedDock() const;
  [[nodiscard]] bool IsSplitterActive() const;

  // A tab pane going away on its own leaves the list.
  void ForgetTab(CTabPane* tab);

  // ---- CPane ----
  void GetInteriorRect(CRect& out, int32_t kind) const override;
  void Draw(const CDrawArea& area) override;
  void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const override;
  // The panels' fonts: the small UI font, its bold form for bold.
  CFontSpec GetFont() const override;
  CFontSpec GetBoldFont() const override;
  CFontSpec GetSecondFont() const override { return GetFont(); }
  CFontSpec GetThirdFont() const override { return GetFont(); }
  void AdjustCursor(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) override;
  void MouseEntered(const CPoint& point) override { TrackHover(point); }
  void MouseMovedInside(const CMouseEvent& event) override { TrackHover(event.GetPoint()); }
  void MouseLeft() override { SetHoverState(fHoverState & ~kHoverOver, true); }
  // Drop target for tab drags of the same host: zone 1 into the dock, 2
  // a new dock above (the first dock's top 7 pixels), 3 a new dock below
  // (the splitter, or the 7 pixels above the last dock's).
  CView* AcceptDrag(CDrop* drop) override;
  void DragEnter(CDrop* drop) override;
  void DragWithin(CDrop* drop) override;
  void DragLeave(CDrop* drop) override;
  bool ReceiveDrop(CDrop* drop) override;
  // The drop zone's highlight over the tree.
  void DrawTree(const CDrawArea& area) override;

  [[nodiscard]] int32_t GetDropZone() const { return fDropZone; }
  [[nodiscard]] CTabPane* GetDropSource() const { return fDropSource; }
  [[nodiscard]] CTabPane* GetPressedTab() const { return fPressedTab; }
  // The size box's begin makes this dock the one that stretches; its end
  // gives the stretch back to the panels.
  bool DoCommand(CCommandMessage* message) override;
  void TearDown() override;

 private:
  void Renumber(size_t from);
  void Rearranged();
  // The drag's tab when it is a tab drag of this dock's host.
  [[nodiscard]] CTabPane* OwnTabDrag(const CDrop* drop) const;
  // The highlight of a drop zone.
  [[nodiscard]] CRect DropZoneRect(int32_t zone, bool ring) const;

  CTabHost* fHost;
  CTabStack* fStack;
  int32_t fDockIndex;
  double fWeight = 1.0;
  bool fCollapsed = false;
  bool fExpanding = false;
  std::vector<CTabPane*> fTabs;
  CTabPane* fCurrentTab = nullptr;
  CTabPane* fLastClickedTab = nullptr;
  CTabPane* fPressedTab = nullptr;
  CTabPane* fDropSource = nullptr;
  int32_t fDropZone = 0;
  uint32_t fHoverState = 0;
  CRect fTabBarCache;
};

}  // namespace Ormund
