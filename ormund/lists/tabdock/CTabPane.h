// The panes a tab dock holds: the content pane of one tab, and the pane
// that encloses a stack of docks. A tab pane starts hidden; inside a dock
// the dock places it, outside one it keeps its layout frame. Tab panes
// without an id of their own take the reserved id of their tab index.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/drawing/regions/CRegion.h"
#include "ormund/lists/tabdock/CTabInterfaces.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CTabDock;
class CTabStack;

// The reserved ids of tab panes: the first for tab index 0, none for an
// index outside the range.
[[nodiscard]] CObjID TabPaneIDFor(int32_t index);
[[nodiscard]] bool IsGeneratedTabPaneID(CObjID id);

// A panel's default size in layouts.
inline constexpr int32_t kTab_DefaultPanelWidth = 206;
inline constexpr int32_t kTab_DefaultPanelHeight = 96;

class CTabPane : public CPane {
 public:
  // From a layout node; the build's client data is the panel (or 0).
  // view_id, view_options (always hidden and a target), the frame,
  // panel_min_x / _y and panel_max_x / _y (default the bounds size).
  CTabPane(CView* parent, const CQelBuildContext& context);
  // Inside a dock, sized from the panel's preferred size.
  CTabPane(CTabPanel* panel, CTabDock* dock);
  // Outside any dock.
  CTabPane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id);
  ~CTabPane() override;

  [[nodiscard]] CTabHost* GetHost() const { return fHost; }
  [[nodiscard]] CTabPanel* GetPanel() const { return fPanel; }
  [[nodiscard]] CTabDock* GetTabDock() const { return fDock; }
  [[nodiscard]] int32_t GetTabIndex() const { return fIndex; }
  [[nodiscard]] const CRect& GetTabRect() const { return fTabRect; }
  [[nodiscard]] const CRegion& GetTabRegion() const { return fTabRegion; }
  void SetTabRect(const CRect& rect) { fTabRect = rect; }
  void SetTabRegion(const CRegion& region) { fTabRegion = region; }

  // ---- Slots ----
  // Null: the panel left its dock; its tab's place is forgotten.
  virtual void SetTabDock(CTabDock* dock);
  // A generated id follows the index.
  virtual void SetTabIndex(int32_t index);
  virtual void BringPanelToFront();
  // The panel's current size becomes the panel's stored size (its height
  // not while the dock is collapsed).
  virtual void ReportPanelSize();

  // ---- Queries ----
  [[nodiscard]] bool IsFirstPanel() const { return fIndex == 0; }
  [[nodiscard]] bool IsLastPanel() const;
  [[nodiscard]] bool IsOnlyPanel() const;
  [[nodiscard]] bool IsOnlyPanelOfStack() const;

  // ---- CPane ----
  void TearDown() override;
  void AdjustToParentResize(const CRect& deltas) override;

 private:
  // Tells the panel its size limits and takes it.
  void AttachToPanel(const CPoint& minimum, const CPoint& maximum);

  CTabHost* fHost = nullptr;
  CTabPanel* fPanel = nullptr;
  CTabDock* fDock = nullptr;
  int32_t fIndex = 0;
  CRect fTabRect;
  CRegion fTabRegion;
};

class CTabEnclosurePane : public CPane, public CTabEnclosure {
 public:
  // From a layout node: view_id, view_binding, view_options (always a
  // target), the frame and enclosure_index. No host, no stack.
  CTabEnclosurePane(CView* parent, const CQelBuildContext& context);
  // Makes the stack with one dock per dock of the host's (at least one).
  CTabEnclosurePane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                    CObjID id, CTabHost* host, int32_t enclosureIndex);
  ~CTabEnclosurePane() override;

  // ---- CTabEnclosure ----
  [[nodiscard]] CTabHost* GetHost() override { return fHost; }
  [[nodiscard]] CTabStack* GetStack() override { return fStack; }
  [[nodiscard]] CView* GetView() override { return this; }
  [[nodiscard]] CWindow* GetWindow() override { return CView::GetWindow(); }
  [[nodiscard]] int32_t GetEnclosureIndex() override { return fEnclosureIndex; }
  [[nodiscard]] int32_t PanelLocation(int32_t, int32_t) override { return fEnclosureIndex; }
  void Refresh() override { CView::Refresh(true); }

  // ---- CPane ----
  void TearDown() override;
  void AdjustToParentResize(const CRect& deltas) override;
  // The application-workspace ink over the update area.
  void Draw(const CDrawArea& area) override;

 private:
  CTabHost* fHost = nullptr;
  CTabStack* fStack = nullptr;
  int32_t fEnclosureIndex = 0;
};

// Registered as "CTabPane" (defines kTab_DefaultPanelWidth and
// kTab_DefaultPanelHeight) and "CTabEnclosurePane" (206 wide unless
// given).
template <>
class CPaneBuilder<CTabPane> : public CPaneBuilder<CPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CPane>("CTabPane") {}
  void DefineConstants(const CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

template <>
class CPaneBuilder<CTabEnclosurePane> : public CPaneBuilder<CPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CPane>("CTabEnclosurePane") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CTabPane>& TabPaneBuilder();
CPaneBuilder<CTabEnclosurePane>& TabEnclosurePaneBuilder();

}  // namespace Ormund
