// A pane: a view inside a parent view, the base of every pane and control.
// Beyond a plain view node it keeps its parent link in step with its
// supervisor, context and port; an optional owned frame border that splits
// its area into interior and frame (outer, interior, frame and exposed
// regions); invalidation and drawing of those regions with the hand-over
// to a tracker; mouse dispatch that tells the interior from the frame; a
// focus ring while it is on the target chain of an active window; a
// shortcut key registered with its window; and the parent's background,
// fonts, tab order and wheel handling. A plain pane is transparent.
#pragma once

#include <cstdint>

#include "ormund/windows/views/CView.h"
#include "ormund/windows/window/CWindowParts.h"

namespace Ormund {

class CBorder;
class CQelBuildContext;

// The parent a pane joins as it is made: at the end of its children, or
// at an index (front to back).
struct CPaneParent {
  explicit CPaneParent(CView* parent, int32_t at = -1) : view(parent), index(at) {}
  CView* view;
  int32_t index;
};

class CPane : public CView, public CMnemonicView {
 public:
  // From a layout node: id, bounds size, binding, options and frame from
  // the node, then its tips.
  CPane(CPaneParent parent, const CQelBuildContext& context);
  // Given values; the tips from the node.
  CPane(CPaneParent parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
        uint32_t binding, CObjID id);
  CPane(CPaneParent parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
        uint32_t binding, int32_t boundsWidth, int32_t boundsHeight, CObjID id);
  // Given values, no tips.
  CPane(CPaneParent parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id);
  CPane(CPaneParent parent, const CRect& frame, uint32_t options, uint32_t binding,
        int32_t boundsWidth, int32_t boundsHeight, CObjID id);
  // Made outside any tree: the caller inserts it into its parent. The
  // supervisor is only the messenger's until then.
  CPane(CView* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
        int32_t extentWidth = 0, int32_t extentHeight = 0, CObjID id = CObjID());
  ~CPane() override;

  // ---- Parent ----
  // Attaches to a view (its supervisor, context and port and five of its
  // states), or detaches with null.
  virtual void SetParentPane(CView* view);
  virtual void DetachFromParent(CView* parent);
  [[nodiscard]] virtual int32_t GetIndexInParent() const;

  // ---- Regions, in the pane's own coordinates ----
  virtual void GetOuterRegion(CRegion& out) const;
  virtual void GetFrameRegion(CRegion& out) const;
  // The parent's region less the outer regions of the shown siblings in
  // front; empty without a parent.
  virtual void GetExposedRegion(CRegion& out) const;
  virtual void GetVisibleOuterRegion(CRegion& out) const;
  virtual void GetVisibleFrameRegion(CRegion& out) const;

  // ---- Shortcut key ----
  [[nodiscard]] virtual bool HasShortcutKey() const { return fShortcutKey != 0; }
  [[nodiscard]] virtual uint32_t GetShortcutKey() const { return fShortcutKey; }
  // Registers with the window while the key is not 0.
  virtual void SetShortcutKey(uint32_t key);
  // The pane's answer to its key: it becomes the target.
  virtual bool ActivateByShortcut(CKeyboardMessage* message);
  // A numeric field a linked label may scrub, and one scrub step to it
  // (the phase an EScrubPhase).
  [[nodiscard]] virtual bool HasActiveEditField() const { return false; }
  virtual void ForwardToEditField(const CMouseEvent&, int32_t, int32_t) {}

  // ---- Frame border ----
  // Installs the border (owned; null removes it) and deletes the old one;
  // invalidates what changed, drawn at once when updateNow.
  virtual void SetFrameBorder(CBorder* border, bool updateNow);
  CBorder* GetFrameBorder() const { return fBorder; }

  // ---- Port ----
  virtual void OffsetPortOrigin();
  virtual void ClipPortToOuter();
  virtual void ClipPortToFrame();

  // ---- Invalidation and immediate update ----
  virtual void InvalidateExposedIn(const CRegion& region);
  virtual void InvalidateExposed();
  virtual void InvalidateOuterIn(const CRegion& region);
  virtual void InvalidateOuter();
  virtual void InvalidateFrameIn(const CRegion& region);
  virtual void InvalidateFrame();
  virtual void UpdateExposedNow();
  virtual void UpdateOuterNow();
  virtual void UpdateFrameNow();
  virtual void RedrawOuterIn(const CRegion& region, bool now);
  virtual void RedrawOuter(bool now);
  virtual void RedrawFrameIn(const CRegion& region, bool now);
  virtual void RedrawFrame(bool now);

  // ---- Drawing ----
  // The entries the parent calls; while a tracker tracks the pane they go
  // to the tracker's DrawContent and DrawFrame.
  virtual void DrawPaneArea(const CDrawArea& area);
  virtual void DrawFrameArea(const CDrawArea& area);
  virtual void DrawBackground(const CDrawArea& area);
  // What lies behind the pane: the parent draws the area.
  virtual void DrawBehind(const CDrawArea& area);
  virtual void DrawBehindInContext(const CDrawArea& area);
  // The interior (the subtree), then the frame.
  virtual void DrawPane(const CDrawArea& area);
  virtual void DrawFrame(const CDrawArea& area);
  virtual void DrawFrameDefault(const CDrawArea& area) { DrawBackground(area); }

  // ---- Mouse ----
  virtual void PaneMouseMoved(const CMouseEvent& event);
  virtual void AdjustFrameCursor(const CMouseEvent& event);
  virtual void PaneMouseDown(const CMouseButtonEvent& event);
  virtual void FrameMouseDown(const CMouseButtonEvent&) {}
  virtual void PaneMouseUp(const CMouseButtonEvent& event);
  virtual void FrameMouseUp(const CMouseButtonEvent&) {}

  // Runs once, first thing in destruction: tells the supervisor, deletes
  // the children and the border, drops the shortcut and leaves the parent.
  // An override releases its own things and ends with this one; its class
  // calls TearDown from its own destructor, as the pane's destructor
  // reaches only this one.
  virtual void TearDown();

  virtual void DefaultOuterRegion(CRegion& out) const { out.SetRect(GetBounds()); }
  virtual void DefaultInteriorRegion(CRegion& out) const { out.SetRect(GetBounds()); }
  virtual void DefaultFrameRegion(CRegion& out) const { out.SetEmpty(); }

  // ---- CView ----
  CView* GetSuperView() const override { return fParent; }
  CPoint GetContextOffset() const override;
  void GetInteriorRegion(CRegion& out) const override;
  void GetRegion(CRegion& out) const override;
  CView* FindTabStop(CView* from, bool forward) override;
  void GetEnclosingRect(CRect& out) const override;
  void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const override;
  // The fonts are the parent's, so the window decides for the tree.
  CFontSpec GetFont() const override;
  CFontSpec GetBoldFont() const override;
  CFontSpec GetSecondFont() const override;
  CFontSpec GetThirdFont() const override;
  void InvalidateAll() override { InvalidateOuter(); }
  void Refresh(bool) override { UpdateOuterNow(); }
  void Redraw(bool now) override { RedrawOuter(now); }
  // A plain pane is transparent.
  void Draw(const CDrawArea& area) override { DrawBackground(area); }
  CView* FindViewAt(const CPoint& point) override;
  CView* AcceptDrag(CDrop* drop) override;
  // What the pane does not take goes to its parent.
  bool WheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) override;
  bool WheelScrollHorizontal(const CMouseEvent& event, int32_t amount) override;
  bool WheelScroll2(const CMouseEvent& event, const CPoint& distance) override;
  void OnViewActivated() override;
  void OnViewDeactivated() override;
  // The focus ring follows the target chain.
  void OnEnterTargetChain() override { AttachFocusBorder(); }
  void OnLeaveTargetChain() override { DetachFocusBorder(); }

  // ---- CMnemonicView ----
  CView* GetMnemonicView() override { return this; }
  bool HasMnemonicKey() const override { return HasShortcutKey(); }
  bool MatchesMnemonic(const CKeyboardMessage& message) const override;
  bool HandleMnemonicKey(CKeyboardMessage* message) override { return ActivateByShortcut(message); }

 protected:
  virtual void AttachFocusBorder();
  virtual void DetachFocusBorder();
  // The pane, inside a subtree that has just joined a window, registers
  // with the window's lists again (the window forgot it when it left).
  virtual void OnJoinedWindow(CWindow& window);

 private:
  CPane(CPaneParent parent, const CQelBuildContext* context, const CRect& frame, uint32_t options,
        uint32_t binding, int32_t boundsWidth, int32_t boundsHeight, CObjID id);
  // The ring of a target-ring pane.
  void InstallTargetRing();
  // Clips to the press's part (interior or frame) around one dispatch.
  template <typename Inside, typename OnFrame>
  void DispatchButton(const CMouseButtonEvent& event, Inside inside, OnFrame onFrame);
  // Draws the region at once: the whole pane, or only its frame.
  void DrawRegionNow(const CRegion& region, bool frameOnly);
  // Everything inside takes the pane's context and port.
  void PassContextDown();
  void JoinWindowTree(CWindow& window);

  CView* fParent = nullptr;
  CBorder* fBorder = nullptr;
  uint32_t fShortcutKey = 0;
  bool fTornDown = false;
};

}  // namespace Ormund
