// A node of a window's view tree: where it sits in its supervisor, what
// part of its own plane it shows, the scrollable extent, its child panes
// (front to back), the state that flows down the tree, tab navigation,
// invalidation through the owning context, drawing of a subtree, and the
// routing of mouse presses with click counting and hover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "ormund/windows/views/CTip.h"

namespace Ormund {

// Holds the geometry, state bits and child list that a view in a window is built on. Location,
// bounds, extent and content rectangle are the stored geometry; scroll positions, scroll limits
// and the offsets to the supervisor and the content are worked out from them at each call, so
// there is no second copy to keep in step. One flag word carries the view's state and options, and
// visibility and enabling each need two bits, the view's own and the one for the views above it.
// Derived classes supply the context offset and the enclosing rectangle, and hook in through
// virtual methods whose defaults do nothing or give a fixed answer.
class CContext;
class CDrop;
// An incomplete type is enough to declare GetFont and its siblings, which return it by value. Code
// that calls or defines them needs the full class.
class CFontSpec;
class CInk;
class CKeyboardMessage;
// Panes are views, so their class needs this one complete first and can only be named here. Inline
// code in this header therefore can't convert a CPane pointer to a CView pointer; AsView is
// declared for that and defined elsewhere.
class CPane;
class CSystemPort;
class CTracker;
class CView;
class CViewTracker;
class CWindow;

// View flag bits.
inline constexpr uint32_t kViewShown = 0x1;
// Second half of the visible state: IsVisible asks for this bit and kViewShown together, 0x3 in
// all. It is separate so that a view keeps its own shown choice whatever happens above it.
inline constexpr uint32_t kViewSuperVisible = 0x2;
inline constexpr uint32_t kViewEnabled = 0x4;
// Pairs with kViewEnabled in the same way; IsViewEnabled wants both, 0xC in all.
inline constexpr uint32_t kViewSuperEnabled = 0x8;
inline constexpr uint32_t kViewActive = 0x10;
inline constexpr uint32_t kViewMinimized = 0x20;
// There is no bit for the restored state: a view with neither this bit nor kViewMinimized counts
// as restored.
inline constexpr uint32_t kViewMaximized = 0x40;
inline constexpr uint32_t kViewTarget = 0x80;
inline constexpr uint32_t kViewBullseye = 0x100;
inline constexpr uint32_t kViewTabStop = 0x200;
inline constexpr uint32_t kViewTargetRing = 0x400;
inline constexpr uint32_t kViewInvalidOnActivate = 0x800;
inline constexpr uint32_t kViewDrawBuffer = 0x1000;
inline constexpr uint32_t kViewDrawParts = 0x2000;
inline constexpr uint32_t kViewChunkyScroll = 0x4000;
inline constexpr uint32_t kViewEntireScroll = 0x8000;
inline constexpr uint32_t kViewBigCoordinates = 0x10000;
inline constexpr uint32_t kViewContextClick = 0x20000;
inline constexpr uint32_t kViewIgnoreMouse = 0x40000;
inline constexpr uint32_t kViewMultiOnMouseUp = 0x80000;
inline constexpr uint32_t kViewNoFocusOnClick = 0x100000;
inline constexpr uint32_t kViewNoTabNavigate = 0x200000;
inline constexpr uint32_t kViewSuppressSurrenders = 0x400000;
inline constexpr uint32_t kViewCreated = 0x800000;
// The value steps over 0x1000000, the bit that IsReservedSet reads and that must stay clear for
// UsesDrawBuffer to answer true.
inline constexpr uint32_t kViewSliderPart = 0x2000000;

// Option words of the layout language.
inline constexpr uint32_t kView_Invisible = 0x1;
// Option words have their own numbering and must not be stored as flag bits: 0x4 is kView_Target
// here but kViewEnabled among the flags, and 0x100 is kView_DrawBuffer here but kViewBullseye
// there. Some also have the opposite sense, as this one names the disabled state where the flag
// names the enabled one.
inline constexpr uint32_t kView_Disabled = 0x2;
inline constexpr uint32_t kView_Target = 0x4;
inline constexpr uint32_t kView_Bullseye = 0x8;
inline constexpr uint32_t kView_TabStop = 0x10;
inline constexpr uint32_t kView_TargetRing = 0x20;
inline constexpr uint32_t kView_ContextClick = 0x40;
inline constexpr uint32_t kView_InvalidOnActivate = 0x80;
inline constexpr uint32_t kView_DrawBuffer = 0x100;
inline constexpr uint32_t kView_DrawParts = 0x200;
inline constexpr uint32_t kView_ChunkyScroll = 0x400;
inline constexpr uint32_t kView_EntireScroll = 0x800;
inline constexpr uint32_t kView_BigCoordinates = 0x1000;
inline constexpr uint32_t kView_IgnoreMouseEvents = 0x2000;
inline constexpr uint32_t kView_MultiOnMouseUp = 0x4000;
inline constexpr uint32_t kView_NoFocusOnClick = 0x8000;
inline constexpr uint32_t kView_NoTabNavigate = 0x10000;
inline constexpr uint32_t kView_SupressSurrenders = 0x20000;

// Binding bits.
inline constexpr uint32_t kBind_Fixed = 0;
inline constexpr uint32_t kBind_XSizeable = 0x1;
inline constexpr uint32_t kBind_YSizeable = 0x2;
// Both axes at once, 0x1 | 0x2. A plain AND with a combined value is nonzero when just one axis is
// set, so a test for both has to compare the result with the whole mask.
inline constexpr uint32_t kBind_Sizeable = 0x3;
inline constexpr uint32_t kBind_XCenter = 0x4;
inline constexpr uint32_t kBind_YCenter = 0x8;
// Equals kBind_XCenter | kBind_YCenter, 0x4 | 0x8.
inline constexpr uint32_t kBind_FixedMiddle = 0xC;
inline constexpr uint32_t kBind_Left = 0x10;
inline constexpr uint32_t kBind_Top = 0x20;
inline constexpr uint32_t kBind_Right = 0x40;
inline constexpr uint32_t kBind_Bottom = 0x80;
inline constexpr uint32_t kBind_XScrollable = 0x100;
inline constexpr uint32_t kBind_YScrollable = 0x200;
// Equals kBind_XScrollable | kBind_YScrollable; IsXScrollable and IsYScrollable test the single
// bits instead.
inline constexpr uint32_t kBind_Scrollable = 0x300;
inline constexpr uint32_t kBind_PinLeft = 0x400;
inline constexpr uint32_t kBind_PinTop = 0x800;
inline constexpr uint32_t kBind_PinRight = 0x1000;
inline constexpr uint32_t kBind_PinBottom = 0x2000;
inline constexpr uint32_t kBind_LimitLeft = 0x4000;
inline constexpr uint32_t kBind_LimitTop = 0x8000;
inline constexpr uint32_t kBind_LimitRight = 0x10000;
inline constexpr uint32_t kBind_LimitBottom = 0x20000;
inline constexpr uint32_t kBind_PortCoordinates = 0x40000;

// The messenger is a virtual base, so a class that reaches CMessenger by several virtual paths
// still has a single messenger part. The price is that a CMessenger pointer can't be turned into a
// CView pointer with static_cast; it takes dynamic_cast. Two methods are pure, GetContextOffset
// and GetEnclosingRect, so a plain CView can't be created.
class CView : public virtual CMessenger {
 public:
  // A copy would hold the same child and tip pointers as its source, and DeleteChildren on both
  // would then delete the same panes twice.
  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;
  ~CView() override;

  // Life cycle and tree.
  virtual void FinishCreate() {}
  virtual void FinishCreateTree();
  // Converting to bool turns a nonzero value into true, so a high bit such as 0x800000 isn't lost
  // as it would be in a narrow integer.
  virtual bool IsCreated() const { return fFlags & kViewCreated; }
  // The plain view has nothing above it. A class whose views sit inside others overrides this, and
  // code that climbs the tree must expect null at the top.
  virtual CView* GetSuperView() const { return nullptr; }
  // The cast gives a signed count that matches the index type of ChildAt and InsertChildAt.
  // AppendChild uses it as the index one past the last child.
  virtual int32_t CountChildren() const { return static_cast<int32_t>(fChildren.size()); }
  virtual CPane* ChildAt(int32_t index) const;
  virtual int32_t IndexOfChild(const CView* child) const;
  virtual CView* FindSuperViewByID(CObjID id, bool climb);
  virtual CView* FindSubViewByID(CObjID id, bool deep);

  // Tips.
  virtual CTip* FindTip(int32_t kind, int32_t fallback) const;
  virtual CTip* AddTip(const std::string& text, int32_t kind);
  virtual CTip* AddTipForRect(const std::string& text, const CRect& rect, int32_t kind);
  virtual CTip* AddPlacedTip(const std::string& text, int32_t placement, int32_t kind);
  virtual void AttachTip(CTip* tip);
  virtual void DeleteTips();

  // Offsets and regions.
  virtual CPoint GetContentOffset() const { return CPoint(-fContent.left, -fContent.top); }
  // Maps the top left corner of the bounds onto fLocation. With a location of (30, 40) and bounds
  // starting at (0, 100), the offset is (30, -60), so the local point (5, 110) becomes (35, 50) in
  // the supervisor. Scrolling moves the bounds and so changes this offset, even though the view
  // stays where it is.
  virtual CPoint GetSuperOffset() const {
    return CPoint(fLocation.x - fBounds.left, fLocation.y - fBounds.top);
  }
  // The conversions to and from the context, for points, rectangles and regions alike, rest on
  // this one answer. An override must agree with where the view really sits after each move or
  // scroll.
  virtual CPoint GetContextOffset() const = 0;
  virtual CPoint GetScreenOffset() const;
  virtual void GetInteriorRegion(CRegion& out) const { out.SetRect(fBounds); }
  virtual void GetVisibleInteriorRegion(CRegion& out) const;
  virtual void ExcludeChildren(CRegion& region, const CView* stopAt) const;
  virtual void GetRegion(CRegion& out) const { out.SetRect(fBounds); }
  virtual void GetUncoveredRegion(CRegion& out) const;

  // Flag queries and option setters.
  virtual bool UsesDrawBuffer() const { return (fFlags & kViewDrawBuffer) && !IsReservedSet(); }
  // The bit has the negative sense, so a view with no flags set does take mouse events.
  virtual bool AcceptsMouseEvents() const { return !(fFlags & kViewIgnoreMouse); }
  virtual bool HasNoFocusOnClick() const { return fFlags & kViewNoFocusOnClick; }
  virtual bool HasNoTabNavigate() const { return fFlags & kViewNoTabNavigate; }
  virtual bool SuppressesSurrenders() const { return fFlags & kViewSuppressSurrenders; }
  // Bit 0x1000000 is reserved: nothing sets it.
  virtual bool IsReservedSet() const { return fFlags & 0x1000000; }
  // Like the setters after it, this changes the bit and nothing else: no redraw, no hook. A caller
  // that wants the change to show at once has to invalidate the view itself.
  virtual void SetInvalidOnActivate(bool on) { SetFlag(kViewInvalidOnActivate, on); }
  virtual void SetDrawBuffer(bool on) { SetFlag(kViewDrawBuffer, on); }
  virtual void SetDrawParts(bool on) { SetFlag(kViewDrawParts, on); }
  virtual void SetContextClick(bool on) { SetFlag(kViewContextClick, on); }
  virtual void SetIgnoreMouseEvents(bool on) { SetFlag(kViewIgnoreMouse, on); }
  virtual void SetMultiOnMouseUp(bool on) { SetFlag(kViewMultiOnMouseUp, on); }
  virtual void SetNoFocusOnClick(bool on) { SetFlag(kViewNoFocusOnClick, on); }
  virtual void SetNoTabNavigate(bool on) { SetFlag(kViewNoTabNavigate, on); }
  virtual void SetSupressSurrenders(bool on) { SetFlag(kViewSuppressSurrenders, on); }
  virtual void GetScrollModes(bool& entire, bool& chunky) const {
    entire = fFlags & kViewEntireScroll;
    chunky = fFlags & kViewChunkyScroll;
  }
  // Both bits are written on each call, so passing false for a mode clears it rather than leaving
  // it as it was. To change one mode, read the pair with GetScrollModes first.
  virtual void SetScrollModes(bool entire, bool chunky) {
    SetFlag(kViewEntireScroll, entire);
    SetFlag(kViewChunkyScroll, chunky);
  }
  virtual void ClearScrollModes() { SetScrollModes(false, false); }
  // Also switches the entire mode off, since SetScrollModes writes both bits.
  virtual void UseChunkyScroll() { SetScrollModes(false, true); }
  virtual void UseEntireScroll() { SetScrollModes(true, false); }

  // Visibility, enabling, activation, window size state.
  virtual bool IsVisible() const {
    // Comparing with the whole mask matters: a shown view inside a hidden one has flags 0x1, and
    // 0x1 & 0x3 is nonzero but not 0x3, so the answer is false.
    return (fFlags & (kViewShown | kViewSuperVisible)) == (kViewShown | kViewSuperVisible);
  }
  virtual bool IsShown() const { return fFlags & kViewShown; }
  virtual bool IsSuperVisible() const { return fFlags & kViewSuperVisible; }
  virtual void SetSuperVisible(bool on);
  // Goes through the virtual Show and Hide instead of setting the bit, so overrides of those two
  // run on this route as well. SetViewEnabled and SetViewActive follow the same pattern.
  virtual void SetShown(bool on) { on ? Show() : Hide(); }
  virtual void Show();
  virtual void Hide();
  // Named apart from the messenger's enabled state, which it drives.
  virtual bool IsViewEnabled() const {
    // Both bits must be set: 0x4 alone, a view enabled inside a disabled one, gives 0x4 against
    // the mask 0xC and so false.
    return (fFlags & (kViewEnabled | kViewSuperEnabled)) == (kViewEnabled | kViewSuperEnabled);
  }
  // The view's own choice alone. It can be true while IsViewEnabled is false, when the views above
  // are disabled.
  virtual bool IsEnabledSelf() const { return fFlags & kViewEnabled; }
  virtual bool IsSuperEnabled() const { return fFlags & kViewSuperEnabled; }
  virtual void SetSuperEnabled(bool on);
  virtual void SetViewEnabled(bool on) { on ? Enable() : Disable(); }
  virtual void Enable();
  virtual void Disable();
  // One bit decides here; unlike visibility and enabling there is no separate bit for the views
  // above.
  virtual bool IsActive() const { return fFlags & kViewActive; }
  virtual void SetViewActive(bool on) { on ? Activate() : Deactivate(); }
  virtual void Activate();
  virtual void Deactivate();
  // True only when both size bits are clear; either 0x20 or 0x40 makes it false.
  virtual bool IsRestored() const { return !(fFlags & (kViewMinimized | kViewMaximized)); }
  virtual void SetRestored();
  virtual bool IsMinimized() const { return fFlags & kViewMinimized; }
  virtual void SetMinimized();
  virtual bool IsMaximized() const { return fFlags & kViewMaximized; }
  virtual void SetMaximized();

  // Keyboard target and tab order.
  virtual bool IsTarget() const { return fFlags & kViewTarget; }
  virtual bool IsBullseye() const { return fFlags & kViewBullseye; }
  virtual bool IsTabStop() const { return fFlags & kViewTabStop; }
  virtual bool CanTakeTabFocus() const;
  virtual bool HasTargetRing() const { return fFlags & kViewTargetRing; }
  virtual void SetTargetOptions(bool target, bool bullseye, bool tabStop);
  virtual void UpdateMessengerState();
  virtual CView* GetFirstTabStop() { return FindFirstTabStop(); }
  virtual CView* FindFirstTabStop();
  virtual CView* FindLastTabStop();
  virtual CView* FindTabStop(CView* after, bool forward);
  virtual bool TakeTabFocus();
  // Tab or Shift-Tab reached this view: by default it takes the focus.
  virtual bool EnterByTab(bool) { return TakeTabFocus(); }
  virtual bool TabToFirst(bool forward);

  // Binding and geometry.
  virtual uint32_t GetBinding() const { return fBinding; }
  // Replaces the whole word, including the scrollable bits that IsXScrollable and IsYScrollable
  // read, so bits to be kept must be passed again. Nothing is laid out or redrawn here.
  virtual void SetBinding(uint32_t binding) { fBinding = binding; }
  virtual void AdjustChildrenToResize(const CRect& deltas);
  virtual void ContentChanged(const CRect& oldContent);
  virtual void ApplyFrameEdgeDeltas(const CRect& deltas);
  virtual void AdjustToParentResize(const CRect& deltas);
  virtual void GetEnclosingRect(CRect& out) const = 0;
  virtual CRect GetBounds() const { return fBounds; }
  virtual void SetFrameSize(int32_t width, int32_t height);
  virtual CRect GetFrame() const;
  virtual void SetFrame(const CRect& frame);
  virtual void AdjustFrameBy(const CRect& deltas);
  virtual CPoint GetMinimumSize() const { return CPoint(); }
  // The largest int32_t on each axis stands for no limit. Adding a margin to it would overflow a
  // signed integer, so compare against it before doing arithmetic.
  virtual CPoint GetMaximumSize() const { return CPoint(0x7FFFFFFF, 0x7FFFFFFF); }
  // Calls the virtual GetMinimumSize, so a class that overrides only the minimum changes its
  // preferred size too.
  virtual CPoint GetPreferredSize() const { return GetMinimumSize(); }
  virtual CRect GetContentRect() const { return fContent; }
  virtual void SetContentRect(const CRect& rect, bool invalidate);
  // Places the bounds at anchor - size * (fx, fy), each product rounded by
  // round, and gives the scrollable axes the rectangle as content.
  virtual void PlaceContentRect(const CRect& rect, const CPoint& anchor, double fx, double fy,
                                double (*round)(double), bool invalidate);
  virtual CRect GetExtent() const { return fExtent; }
  // The child is ignored here, and one content rectangle serves them all. Overrides that answer by
  // child must accept null, because GetContentLeft and its three siblings pass null by default.
  virtual CRect GetContentRectFor(const CView*) const { return GetContentRect(); }
  // The rectangle a child naming this interior kind ("frame_interior") is
  // placed in, in this view's coordinates; framed panes, grids and
  // scrollers answer by kind.
  virtual void GetInteriorRect(CRect& out, int32_t /*kind*/) const { out = GetContentRect(); }

  // Scrolling.
  virtual bool IsXScrollable() const { return fBinding & kBind_XScrollable; }
  virtual bool IsYScrollable() const { return fBinding & kBind_YScrollable; }
  // Exact opposite of HasBigCoordinates, read from the same bit. Both are virtual, so an override
  // of one needs a matching override of the other.
  virtual bool HasSmallCoordinates() const { return !(fFlags & kViewBigCoordinates); }
  virtual bool HasBigCoordinates() const { return fFlags & kViewBigCoordinates; }
  virtual void ConstrainScrollPosition(CPoint& position) const;
  virtual void SetScrollPosition(const CPoint& position);
  virtual void ScrollChanged(const CPoint&, const CPoint&, const CPoint&, const CPoint&) {}
  virtual void ScrollBy(int32_t dx, int32_t dy, bool notify, bool usePortState);
  virtual void ScrollTo(const CPoint& position, bool notify, bool usePortState);
  virtual void ScrollToShow(const CRect& rect, bool notify, bool usePortState);
  virtual void Reveal(const CRect& rect, bool notify, bool usePortState) {
    // The false is the partial argument; callers that want a partial reveal call RevealRect
    // directly.
    RevealRect(rect, false, notify, usePortState);
  }
  virtual void RevealRect(const CRect& rect, bool partial, bool notify, bool usePortState);
  virtual bool IsOutsideBounds(const CPoint& p) const;

  // Port focus and clipping.
  virtual CPoint GetDrawOrigin() const;
  virtual void FocusPort();
  virtual void FocusPortOnChild(const CView* child);
  virtual void ClipToRegion();
  virtual void ClipToUncoveredRegion();
  virtual void ClipToContent();

  // Appearance.
  virtual void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const;
  virtual void PrepareBackground();
  virtual CFontSpec GetFont() const;
  virtual CFontSpec GetBoldFont() const;
  virtual CFontSpec GetSecondFont() const;
  virtual CFontSpec GetThirdFont() const;

  // Invalidation and immediate update.
  virtual void ValidateLocalRegion(const CRegion& region);
  virtual void InvalidateLocalRegion(const CRegion& region);
  // A separate entry from Invalidate, with the same effect until a class overrides it. RedrawAll
  // stands to Redraw in the same way.
  virtual void InvalidateAll() { Invalidate(); }
  virtual void InvalidateRegion(const CRegion& region);
  virtual void Invalidate();
  virtual void InvalidateUncoveredRegion(const CRegion& region);
  virtual void InvalidateUncovered();
  virtual void UpdateLocalRegionNow(const CRegion& region);
  // The argument is ignored here; a class that needs it overrides this method.
  virtual void Refresh(bool) { UpdateNow(); }
  virtual void UpdateNow();
  virtual void UpdateUncoveredNow();
  virtual void RedrawAll(bool now) { Redraw(now); }
  virtual void RedrawRegion(const CRegion& region, bool now);
  virtual void Redraw(bool now);
  virtual void RedrawUncoveredRegion(const CRegion& region, bool now);
  virtual void RedrawUncovered(bool now);
  virtual void RedrawContentRegion(const CRegion& region, bool now);
  virtual void RedrawContent(bool now);

  // Drawing. While a tracker runs on this view, the tree, buffered, whole,
  // inside and outside entries hand the area to the tracker instead.
  virtual void DrawTreeOrTracker(const CDrawArea& area);
  virtual void DrawSelfBuffered(const CDrawArea& area);
  virtual void DrawParts(const CDrawArea& area);
  virtual void DrawWhole(const CDrawArea& area);
  virtual void DrawInsideContent(const CDrawArea& area);
  virtual void DrawOutsideContent(const CDrawArea& area);
  virtual void DrawTree(const CDrawArea& area);
  virtual void DrawSelf(const CDrawArea& area);
  virtual void Draw(const CDrawArea& area);
  virtual void DrawContentPart(const CDrawArea& area);
  virtual void DrawMarginPart(const CDrawArea& area);

  // Mouse, hover, tips and clicks.
  virtual CView* FindViewAt(const CPoint& point);
  virtual void DispatchMouseMoved(const CMouseEvent& event);
  virtual void MouseMoved(const CMouseEvent& event);
  virtual void MouseEntered(const CPoint&) {}
  virtual void MouseMovedInside(const CMouseEvent&) {}
  virtual void MouseHook(int32_t) {}  // nothing calls it
  virtual void MouseLeft() {}
  virtual void AdjustCursor(const CMouseEvent& event);
  virtual void AdjustCursorAt(const CPoint& point);
  // The cursor while a context click is possible: the context-menu cursor.
  virtual void AdjustContextCursor(const CMouseEvent& event);
  // After a move has chosen the cursor: the deepest view under the point,
  // when it takes context clicks (kView_ContextClick), shows its context
  // cursor instead. Nothing on a pane's frame.
  void DispatchContextCursor(const CMouseEvent& event);
  [[nodiscard]] bool TakesContextClicks() const { return fFlags & kViewContextClick; }
  virtual void UpdateTooltip(const CMouseEvent& event);
  // Where a tip of this view shows, in view coordinates.
  virtual void GetTipRect(const CTip* tip, CRect& out) const;
  // Lets the view change a tip's text as it shows.
  virtual void PrepareTip(const CTip*, std::string&) {}
  virtual void UpdateHelp(const CMouseEvent& event);
  virtual void PrepareHelp(const CTip*, std::string&) {}
  virtual void DispatchMouseDown(const CMouseButtonEvent& event);
  virtual bool MouseDown(const CMouseButtonEvent& event);
  // The press, release and multi-click handlers for the five buttons all answer false by default,
  // so a derived class overrides just the ones it wants.
  virtual bool PrimaryMouseDown(const CMouseButtonEvent&) { return false; }
  virtual bool ContextMouseDown(const CMouseButtonEvent&) { return false; }
  virtual bool TertiaryMouseDown(const CMouseButtonEvent&) { return false; }
  virtual bool BackwardMouseDown(const CMouseButtonEvent&) { return false; }
  virtual bool ForwardMouseDown(const CMouseButtonEvent&) { return false; }
  virtual void DispatchMouseUp(const CMouseButtonEvent& event);
  virtual bool MouseUp(const CMouseButtonEvent& event);
  virtual bool PrimaryMouseUp(const CMouseButtonEvent&) { return false; }
  virtual bool ContextMouseUp(const CMouseButtonEvent&) { return false; }
  virtual bool TertiaryMouseUp(const CMouseButtonEvent&) { return false; }
  virtual bool BackwardMouseUp(const CMouseButtonEvent&) { return false; }
  virtual bool ForwardMouseUp(const CMouseButtonEvent&) { return false; }
  virtual bool PrimaryMultiClick(const CMouseButtonEvent&, int32_t) { return false; }
  virtual bool ContextMultiClick(const CMouseButtonEvent&, int32_t) { return false; }
  virtual bool TertiaryMultiClick(const CMouseButtonEvent&, int32_t) { return false; }
  virtual bool BackwardMultiClick(const CMouseButtonEvent&, int32_t) { return false; }
  virtual bool ForwardMultiClick(const CMouseButtonEvent&, int32_t) { return false; }
  virtual void EndClickSequence();
  virtual void StartClickSequence(const CMouseButtonEvent& event);
  // True when the pointer moves the distance before the button comes up.
  virtual bool WaitMouseMoved(const CMouseButtonEvent& event, const CPoint& distance);
  // What a view tracker hands on, in its callbacks' order.
  virtual void TrackStarted(CViewTracker*) {}
  // The hooks that return a bool default to true and the others do nothing, so a view can override
  // one of them without having to supply the rest.
  virtual bool TrackCanStart(CViewTracker*) { return true; }
  virtual bool TrackContinue(CViewTracker*, bool, bool) { return true; }
  virtual bool TrackEventHook(CViewTracker*, CKeyboardMessage*) { return true; }
  virtual bool TrackButtonHook(CViewTracker*, const CMouseButtonEvent&) { return true; }
  virtual bool TrackTimeHook(CViewTracker*, double) { return true; }
  virtual void TrackEnded(CViewTracker*, bool) {}
  virtual void TrackFinished(CViewTracker*) {}

  // Sets the bit directly, and there is no public counterpart that clears it.
  virtual void MarkSliderPart() { fFlags |= kViewSliderPart; }
  // Drag and drop: the view that takes a drag (none by default) and what
  // it hears while the drag passes over it.
  virtual CView* AcceptDrag(CDrop*) { return nullptr; }
  virtual void DragEnter(CDrop*) {}
  virtual void DragWithin(CDrop*) {}
  virtual bool ReleasesDragOutside(CDrop*) { return true; }
  virtual void DragLeave(CDrop*) {}
  virtual bool ReceiveDrop(CDrop*) { return false; }

  // Wheel.
  virtual bool WheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount);
  virtual bool DoWheelScroll(const CMouseEvent&, int32_t, int32_t) { return false; }
  virtual bool WheelScrollHorizontal(const CMouseEvent& event, int32_t amount);
  virtual bool DoWheelScrollHorizontal(const CMouseEvent&, int32_t) { return false; }
  // A scroll by a distance in pixels (a hand drag, a precise wheel): the
  // view's DoScrollBy when it takes mouse events; panes pass on what they
  // do not take.
  virtual bool WheelScroll2(const CMouseEvent& event, const CPoint& distance);
  virtual bool DoScrollBy(const CMouseEvent&, const CPoint&) { return false; }

  // Tree maintenance and scroll hooks.
  // Detaches without destroying (named apart from the port's Reset).
  virtual void ResetView();
  virtual void InsertChildAt(int32_t index, CPane* pane);
  virtual void RemoveChild(CPane* pane);
  virtual void AdjustExtent();
  virtual void ScrollingHook(int32_t, int32_t) {}
  virtual void NotifyScroll(int32_t dx, int32_t dy);
  virtual bool WantsUpdateAfterScroll(int32_t, int32_t) { return false; }
  virtual bool AnyWantsUpdateAfterScroll(int32_t dx, int32_t dy);
  virtual void AfterScroll(int32_t, int32_t) {}
  // May change the area a scroll moves (view coordinates).
  virtual void AdjustScrollRegion(CRegion&, int32_t, int32_t) {}

  // State hooks.
  virtual void OnShown() {}
  // The state hooks are empty here, so an override that derives straight from CView has no base
  // work to call. A class further down should still call its own base, which may have filled the
  // hook in.
  virtual void OnHidden() {}
  virtual void OnViewEnabled() {}
  virtual void OnViewDisabled() {}
  virtual void OnViewActivated() {}
  virtual void OnViewDeactivated() {}
  virtual void OnRestored() {}
  virtual void OnMinimized() {}
  virtual void OnMaximized() {}

  // The messenger part's own handling.
  CMessenger* FindChildByID(CObjID id) override;
  bool DoKey(CKeyboardMessage* message) override;

  // The context as an executable (the window), or none.
  CExecutable* GetExecutable() override;

  // Non-virtual.
  CContext* GetContext() const { return fContext; }
  // The context as a window, or none.
  CWindow* GetWindow() const;
  // The pointer starts out null, so code that may run before a port has been set must check it.
  CSystemPort* GetPort() const { return fPort; }
  CPoint GetLocation() const { return fLocation; }
  uint32_t GetViewFlags() const { return fFlags; }
  const CTip* GetTips() const { return fTips; }
  bool HasChildren() const { return !fChildren.empty(); }
  // Index 0 is the front, so appending places the pane behind its siblings: with three children it
  // goes in at index 3. InsertChildAt is virtual, so its overrides see appended and prepended
  // panes too.
  void AppendChild(CPane* pane) { InsertChildAt(CountChildren(), pane); }
  void PrependChild(CPane* pane) { InsertChildAt(0, pane); }
  void RemoveAllChildren();
  CPoint GetScrollPosition() const {
    // How far the bounds have moved from the start of the extent. With an extent starting at 0 and
    // bounds starting at 120 the position is 120, and it is 0 when the two corners meet.
    return CPoint(fBounds.left - fExtent.left, fBounds.top - fExtent.top);
  }
  int32_t GetScrollX() const { return fBounds.left - fExtent.left; }
  int32_t GetScrollY() const { return fBounds.top - fExtent.top; }
  // The farthest scroll position on each axis: an extent 1000 wide seen through bounds 300 wide
  // gives 700. Nothing is clamped, so an extent of 200 in the same bounds gives -100, and callers
  // must be ready for a negative limit.
  CPoint GetMaxScroll() const {
    return CPoint(fExtent.Width() - fBounds.Width(), fExtent.Height() - fBounds.Height());
  }
  int32_t GetMaxScrollX() const { return fExtent.Width() - fBounds.Width(); }
  int32_t GetMaxScrollY() const { return fExtent.Height() - fBounds.Height(); }
  CPoint GetBoundsSize() const { return fBounds.GetSize(); }
  int32_t GetBoundsWidth() const { return fBounds.Width(); }
  int32_t GetBoundsHeight() const { return fBounds.Height(); }
  // Asks the virtual GetContentRectFor instead of reading fContent, so a class that places
  // children differently is respected.
  int32_t GetContentLeft(const CView* child = nullptr) const {
    return GetContentRectFor(child).left;
  }
  int32_t GetContentTop(const CView* child = nullptr) const { return GetContentRectFor(child).top; }
  int32_t GetContentRight(const CView* child = nullptr) const {
    return GetContentRectFor(child).right;
  }
  int32_t GetContentBottom(const CView* child = nullptr) const {
    return GetContentRectFor(child).bottom;
  }
  // The point is taken by value, so the += works on a copy and the caller's point stays as it was.
  // Each pair of conversions adds and subtracts the same offset, so one undoes the other as long
  // as the view hasn't moved or scrolled in between.
  CPoint LocalToSuper(CPoint p) const { return p += GetSuperOffset(); }
  CPoint SuperToLocal(CPoint p) const { return p -= GetSuperOffset(); }
  CPoint LocalToContext(CPoint p) const { return p += GetContextOffset(); }
  CPoint ContextToLocal(CPoint p) const { return p -= GetContextOffset(); }
  CPoint LocalToScreen(CPoint p) const { return p += GetScreenOffset(); }
  CPoint ScreenToLocal(CPoint p) const { return p -= GetScreenOffset(); }
  // Makes the top left corner of the content rectangle the origin: with content starting at (8, 4)
  // the offset is (-8, -4), and the local point (8, 4) becomes (0, 0).
  CPoint LocalToContent(CPoint p) const { return p += GetContentOffset(); }
  CPoint ContentToLocal(CPoint p) const { return p -= GetContentOffset(); }
  CRect LocalRectToContext(CRect r) const { return Moved(r, GetContextOffset(), 1); }
  CRect ContextRectToLocal(CRect r) const { return Moved(r, GetContextOffset(), -1); }
  CRect LocalRectToSuper(CRect r) const { return Moved(r, GetSuperOffset(), 1); }
  CRect SuperRectToLocal(CRect r) const { return Moved(r, GetSuperOffset(), -1); }
  CRect LocalRectToScreen(CRect r) const { return Moved(r, GetScreenOffset(), 1); }
  CRect ScreenRectToLocal(CRect r) const { return Moved(r, GetScreenOffset(), -1); }
  CRect LocalRectToContent(CRect r) const { return Moved(r, GetContentOffset(), 1); }
  CRect ContentRectToLocal(CRect r) const { return Moved(r, GetContentOffset(), -1); }
  // Regions are shifted in place, unlike points and rectangles, which come back as moved copies.
  // Copy the region first if the old coordinates are still needed.
  void LocalRegionToContext(CRegion& r) const { r.OffsetByPoint(GetContextOffset()); }
  void ContextRegionToLocal(CRegion& r) const { r.OffsetByNegatedPoint(GetContextOffset()); }
  void LocalRegionToSuper(CRegion& r) const { r.OffsetByPoint(GetSuperOffset()); }
  void SuperRegionToLocal(CRegion& r) const { r.OffsetByNegatedPoint(GetSuperOffset()); }
  void LocalRegionToScreen(CRegion& r) const { r.OffsetByPoint(GetScreenOffset()); }
  void ScreenRegionToLocal(CRegion& r) const { r.OffsetByNegatedPoint(GetScreenOffset()); }
  void LocalRegionToContent(CRegion& r) const { r.OffsetByPoint(GetContentOffset()); }
  void ContentRegionToLocal(CRegion& r) const { r.OffsetByNegatedPoint(GetContentOffset()); }

  // Process-wide references.
  static CView* GetHoveredView();
  static void SetHoveredView(CView* view, const CPoint& point);
  static void ClearHoveredView();
  static void ClearHoveredViewIf(const CView* view);
  // The view under a screen point in the framework window there, or none.
  static CView* FindViewAtScreenPoint(const CPoint& screen);
  static CView* GetDropTargetView();
  static void SetDropTargetView(CView* view);
  static void ResetClickCounting();
  static int32_t GetClickCount();
  static CView* GetLastClickedView();
  // Whether a press at b may repeat one at a (in one view's coordinates).
  static bool InClickReach(const CPoint& a, const CPoint& b);

 protected:
  // Protected, since only derived classes can build a view. The messenger is a virtual base and
  // CView is abstract, so the most derived class initializes the CMessenger part itself; an
  // initializer for it in this constructor would never run. Each concrete class must therefore
  // choose the right CMessenger constructor of its own.
  CView(CMessenger* supervisor, CContext* context, const CRect& frame, uint32_t options,
        uint32_t binding, int32_t extentWidth, int32_t extentHeight, CObjID id);

  // Leaves the other bits alone: clearing 0x4 in 0x5 leaves 0x1. A mask of several bits sets or
  // clears them together. No hook runs, so state that others watch should change through methods
  // such as Show or Enable.
  void SetFlag(uint32_t bit, bool on) { on ? fFlags |= bit : fFlags &= ~bit; }
  // Overwrites the whole word, state bits and options alike. Start from GetViewFlags when only
  // some bits should change.
  void SetViewFlags(uint32_t flags) { fFlags = flags; }
  void SetContextAndPort(CContext* context, CSystemPort* port) {
    fContext = context;
    fPort = port;
  }
  // Stores the value only; children, invalidation and port are left to the caller. The offset to
  // the supervisor changes at once, as it is computed from this field.
  void SetLocation(const CPoint& location) { fLocation = location; }
  // Also shifts the scroll position and its limit, which are derived from the bounds and the
  // extent.
  void SetBoundsRect(const CRect& bounds) { fBounds = bounds; }
  // Refers to the live list. Inserting or removing a child during a loop over it can invalidate
  // the iterators, so a loop that may change the tree should walk a copy or use indices with care.
  const std::vector<CPane*>& Children() const { return fChildren; }
  // Deletes the children, last first.
  void DeleteChildren();
  // A child's view part (panes are views).
  static CView* AsView(CPane* pane);
  // The running tracker when it tracks this view and is not passing the
  // given drawing entry through to it right now.
  CTracker* TrackerFor(uint32_t entry) const;
  // The sign picks the direction, so one helper serves both halves of each conversion pair. For an
  // offset of (30, -60), sign 1 moves the rectangle by (30, -60) and sign -1 by (-30, 60).
  static CRect Moved(CRect r, const CPoint& by, int32_t sign) {
    return r.Offset(sign * by.x, sign * by.y);
  }

 private:
  bool RunButtonHandler(const CMouseButtonEvent& event, bool down);
  bool RunMultiClick(const CMouseButtonEvent& event, int32_t count);
  // The area of the content rectangle within the bounds.
  void GetContentArea(CRegion& out) const;

  CContext* fContext = nullptr;
  CSystemPort* fPort = nullptr;
  // In the supervisor's coordinates: the point where the top left corner of fBounds appears.
  CPoint fLocation;
  // The part of the view's own plane that is showing. Its corner need not be (0, 0), so take sizes
  // from Width and Height, never from right and bottom alone.
  CRect fBounds;
  // The full scrollable area, in the same coordinates as fBounds, which makes the subtractions in
  // GetScrollPosition and GetMaxScroll valid.
  CRect fExtent;
  // In the view's own coordinates too; GetContentOffset negates its corner.
  CRect fContent;
  // Raw pointers, front child first. DeleteChildren deletes the panes, so a pane that must outlive
  // the view has to be taken out of the list beforehand.
  std::vector<CPane*> fChildren;
  // With no bits set a view is neither shown nor enabled, so both have to be turned on explicitly.
  uint32_t fFlags = 0;
  uint32_t fBinding = 0;
  // Null while there are no tips. GetTips hands it out as const, so outside callers change tips
  // through the add, attach and delete methods.
  CTip* fTips = nullptr;
};

}  // namespace Ormund
