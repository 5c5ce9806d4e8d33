// The frame pane that owns a scrolled pane's bars: up to two scroll bars
// and a corner box kept in step with the pane's position and extent. Bar
// changes, Page Up/Down, Home, End and the wheel scroll the pane; a bar
// with nothing to scroll can hide itself; gaps beside the bars hold other
// small panes, placed through the scroller's named interiors.
#pragma once

#include <cstdint>

#include "ormund/controls/frames/CFramePane.h"
#include "ormund/panes/scroll/CScrollPane.h"
#include "ormund/windows/controls/CCustomScrollbar.h"

namespace Ormund {

class CScrollbarControl;
class CSizeBox;

inline constexpr uint32_t kScroller_NoControls = 0;
inline constexpr uint32_t kScroller_XBar = 1;
inline constexpr uint32_t kScroller_YBar = 2;
inline constexpr uint32_t kScroller_SizeBox = 4;
inline constexpr uint32_t kScroller_WellFrame = 8;
inline constexpr uint32_t kScroller_AutoHideScrollBars = 16;
inline constexpr uint32_t kScroller_AllControls = 7;

// The scroller's interiors beyond the frame pane's 1 to 4.
inline constexpr int32_t kInterior_ScrollerPane = 0;
inline constexpr int32_t kInterior_ScrollerGapLeft = 5;
inline constexpr int32_t kInterior_ScrollerGapTop = 6;
inline constexpr int32_t kInterior_ScrollerGapRight = 7;
inline constexpr int32_t kInterior_ScrollerGapBottom = 8;

// Bits of the scroller's state word.
inline constexpr uint32_t kScrollerXHidden = 1;
inline constexpr uint32_t kScrollerYHidden = 2;
inline constexpr uint32_t kScrollerXHiding = 4;
inline constexpr uint32_t kScrollerYHiding = 8;

// An empty frame style becomes the scroller well when the attributes ask
// for it.
[[nodiscard]] int32_t ScrollerFrameStyle(int32_t frameStyle, uint32_t attributes);

class CScroller : public CFramePane, public CScrollerLink {
 public:
  CScroller(CView* parent, const CQelBuildContext& context);
  CScroller(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
            const CRect& gaps, uint32_t attributes, int32_t frameStyle, int32_t scrollbarStyle);
  ~CScroller() override;

  // ---- Slots ----
  void SetScrollPaneID(CObjID id) override;
  // Only a direct child is the scrolled pane.
  [[nodiscard]] virtual CScrollPane* GetScrollPane() const;
  [[nodiscard]] virtual CScrollbarControl* GetHorizontalBar() const;
  [[nodiscard]] virtual CScrollbarControl* GetVerticalBar() const;
  [[nodiscard]] virtual CSizeBox* GetSizeBox() const;
  void AdjustScrollBars() override;
  virtual void ScrollLineUp();
  virtual void ScrollLineDown();
  virtual void ScrollPageUp();
  virtual void ScrollPageDown();
  virtual void ScrollToTop();
  virtual void ScrollToEnd();

  uint32_t GetAttributes() const { return fAttributes; }
  uint32_t GetState() const { return fState; }
  int32_t GetScrollbarStyle() const { return fScrollbarStyle; }
  CRect GetGaps() const { return fGaps; }
  CRect GetPaneInsets() const { return fPaneInsets; }

  // ---- CView / CMessenger ----
  void GetInteriorRect(CRect& out, int32_t kind) const override;
  void AdjustToParentResize(const CRect& deltas) override;
  bool DoWheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) override;
  bool DoScrollBy(const CMouseEvent& event, const CPoint& distance) override;
  bool DoValue(CValueMessage* message) override;
  bool DoKey(CKeyboardMessage* message) override;
  bool DoMessage(CMessage* message) override;

 private:
  void CreateControls();
  void ScrollVertically(int32_t dy);
  // One bar's part of AdjustScrollBars.
  void AdjustBar(CScrollbarControl* bar, CScrollPane* pane, bool horizontal);

  uint32_t fAttributes = kScroller_AllControls;
  uint32_t fState = 0;
  int32_t fScrollbarStyle = 0;
  CRect fGaps;
  CRect fPaneInsets;
  CObjID fScrollPaneID;
};

// Registered as "CScroller": sizes and children's margins default to the
// frame's borders and the bars.
template <>
class CPaneBuilder<CScroller> : public CPaneBuilder<CFramePane> {
 public:
  explicit CPaneBuilder(const char* className = "CScroller")
      : CPaneBuilder<CFramePane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CScroller>& ScrollerBuilder();

}  // namespace Ormund
