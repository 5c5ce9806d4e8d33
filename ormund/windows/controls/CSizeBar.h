// A size bar: the thin splitter between two sibling panes, named by their
// view ids and looked up in the bar's window when used. Dragging it moves
// the boundary between them (a CSizeBarTracker applies the minimums, the
// soft snapping and the collapsing); a double click collapses the pane on
// the snap side and a second one restores it, optionally animated. The bar
// sends no messages: it changes the panes' frames directly.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CSizeBarTracker;

// "limit_kind": how the minimums hold during a drag.
inline constexpr int32_t kSizeBar_LimitNone = 0;
inline constexpr int32_t kSizeBar_LimitHard = 1;
inline constexpr int32_t kSizeBar_LimitSoft = 2;
// "snap_direction": which pane a double click collapses.
inline constexpr int32_t kSizeBar_SnapNone = 0;
inline constexpr int32_t kSizeBar_SnapLeft = 1;
inline constexpr int32_t kSizeBar_SnapRight = 2;
// "orientation": a vertical bar lies between a left and a right pane.
inline constexpr int32_t kSizeBar_Vertical = 0;
inline constexpr int32_t kSizeBar_Horizontal = 1;

// How long a snap animates, and the wait between its frames (on the tick
// source's clock, so a test desk's clock moves with it).
inline constexpr uint64_t kSizeBarSnapMilliseconds = 100;
inline constexpr uint32_t kSizeBarFrameMilliseconds = 10;

// What a size bar is given in code.
struct CSizeBarSettings {
  CObjID firstID;
  CObjID secondID;
  int32_t orientation = kSizeBar_Vertical;
  int32_t snapDirection = kSizeBar_SnapNone;
  int32_t limitKind = kSizeBar_LimitNone;
  int32_t firstMinimum = 0;
  int32_t secondMinimum = 0;
  bool animated = false;
};

class CSizeBar : public CPane {
 public:
  // Made outside any tree, without panes (the caller inserts it).
  CSizeBar(CView* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
           CObjID id = CObjID());
  CSizeBar(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
           const CSizeBarSettings& settings);
  // From a layout node: the plain pane's attributes, orientation,
  // snap_direction, limit_kind, left_id, right_id, left_min, right_min,
  // animated.
  CSizeBar(CView* parent, const CQelBuildContext& context);
  ~CSizeBar() override;

  // What the tracker reads: the panes' minimums (0 for none) and whether
  // they are hard.
  [[nodiscard]] virtual int32_t GetFirstSnapSize() const { return fFirstMinimum; }
  [[nodiscard]] virtual int32_t GetSecondSnapSize() const { return fSecondMinimum; }
  [[nodiscard]] virtual int32_t GetLimitKind() const { return fLimitKind; }

  // ---- Slots ----
  [[nodiscard]] virtual bool IsSnapped() const { return fSnapDirection != 0 && fSnapped; }
  // Collapses the snap-side pane, or restores it when collapsed.
  virtual void ToggleSnap();
  [[nodiscard]] virtual bool IsAnimated() const { return fAnimated; }
  virtual void SetAnimated(bool on) { fAnimated = on; }
  // The bar's left (vertical) or top (horizontal) edge in its parent.
  [[nodiscard]] virtual int32_t GetPosition() const;
  // Moves the bar there and the panes' edges with it; nothing without both
  // panes.
  virtual void SetPosition(int32_t position);
  // A rectangle with area: the pane takes it and shows; else it hides.
  virtual void ResizePane(CView* pane, const CRect& frame);
  [[nodiscard]] virtual std::unique_ptr<CSizeBarTracker> MakeTracker();

  // ---- CView ----
  [[nodiscard]] CPoint GetPreferredSize() const override;
  [[nodiscard]] CPoint GetBestSize() const { return GetPreferredSize(); }
  void Draw(const CDrawArea& area) override;
  void AdjustCursor(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) override;

  // ---- Settings ----
  [[nodiscard]] bool IsVertical() const { return fOrientation == kSizeBar_Vertical; }
  [[nodiscard]] int32_t GetOrientation() const { return fOrientation; }
  [[nodiscard]] int32_t GetSnapDirection() const { return fSnapDirection; }
  [[nodiscard]] CObjID GetFirstPaneID() const { return fFirstID; }
  [[nodiscard]] CObjID GetSecondPaneID() const { return fSecondID; }
  [[nodiscard]] int32_t GetSnapAmount() const { return fSnapAmount; }
  void SetPaneIDs(CObjID first, CObjID second) {
    fFirstID = first;
    fSecondID = second;
  }
  void SetSnapSizes(int32_t first, int32_t second) {
    fFirstMinimum = first;
    fSecondMinimum = second;
  }
  void SetLimitKind(int32_t kind) { fLimitKind = kind; }
  void SetSnapDirection(int32_t direction) { fSnapDirection = direction; }

  // The panes in the bar's window, or null.
  [[nodiscard]] CView* FindFirstPane() const { return FindPane(fFirstID); }
  [[nodiscard]] CView* FindSecondPane() const { return FindPane(fSecondID); }

 private:
  [[nodiscard]] CView* FindPane(CObjID id) const;
  // The snap-side pane's extent towards the bar.
  [[nodiscard]] int32_t SnapDistance(const CView* first, const CView* second) const;
  // The bar at `frame`, the first pane's far edge and the second pane's
  // near edge on it.
  void PlaceAt(const CRect& frame, CView* first, CView* second);
  void RefreshNow();

  int32_t fOrientation = kSizeBar_Vertical;
  int32_t fSnapDirection = kSizeBar_SnapNone;
  int32_t fLimitKind = kSizeBar_LimitNone;
  CObjID fFirstID;
  CObjID fSecondID;
  int32_t fFirstMinimum = 0;
  int32_t fSecondMinimum = 0;
  bool fSnapped = false;
  int32_t fSnapAmount = 0;
  bool fAnimated = false;
};

// The same bar with its orientation fixed and the sides in the attribute
// names (left_/right_ and top_/bottom_).
class CVerticalSizeBar : public CSizeBar {
 public:
  CVerticalSizeBar(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
                   const CSizeBarSettings& settings);
  CVerticalSizeBar(CView* parent, const CQelBuildContext& context);
};

class CHorizontalSizeBar : public CSizeBar {
 public:
  CHorizontalSizeBar(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                     uint32_t binding, const CSizeBarSettings& settings);
  CHorizontalSizeBar(CView* parent, const CQelBuildContext& context);
};

// Registered as "CSizeBar", "CVerticalSizeBar" and "CHorizontalSizeBar": a
// missing width is 7 across a vertical bar, 11 along a horizontal one; a
// missing height the other way round.
template <>
class CPaneBuilder<CSizeBar> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CSizeBar") : CPaneBuilder<CPane>(className) {}
  void DefineConstants(const CQelBuildContext& context) override;
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;

 protected:
  // The orientation the node's bar will have.
  [[nodiscard]] virtual int32_t OrientationOf(const CQelBuildContext& context) const;
};

template <>
class CPaneBuilder<CVerticalSizeBar> : public CPaneBuilder<CSizeBar> {
 public:
  CPaneBuilder() : CPaneBuilder<CSizeBar>("CVerticalSizeBar") {}
  void DefineConstants(const CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;

 protected:
  [[nodiscard]] int32_t OrientationOf(const CQelBuildContext&) const override {
    return kSizeBar_Vertical;
  }
};

template <>
class CPaneBuilder<CHorizontalSizeBar> : public CPaneBuilder<CSizeBar> {
 public:
  CPaneBuilder() : CPaneBuilder<CSizeBar>("CHorizontalSizeBar") {}
  void DefineConstants(const CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;

 protected:
  [[nodiscard]] int32_t OrientationOf(const CQelBuildContext&) const override {
    return kSizeBar_Horizontal;
  }
};

CPaneBuilder<CSizeBar>& SizeBarBuilder();
CPaneBuilder<CVerticalSizeBar>& VerticalSizeBarBuilder();
CPaneBuilder<CHorizontalSizeBar>& HorizontalSizeBarBuilder();

}  // namespace Ormund
