// A pane whose content is larger than what it shows: it scrolls by the
// wheel and by request, reports every scroll to its supervisor, paints an
// opaque white background and hooks itself to the enclosing scroller (the
// frame pane that owns the scroll bars) so the bars follow its extent.
#pragma once

#include <cstdint>

#include "ormund/core/CObjID.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

// What a scroll pane asks of the scroller that owns its bars; the lists
// layer's scroller implements it.
class CScrollerLink {
 public:
  virtual ~CScrollerLink();
  // The pane the bars stand for; the scroller then adjusts its bars.
  virtual void SetScrollPaneID(CObjID id) = 0;
  virtual void AdjustScrollBars() = 0;
};

class CScrollPane : public CPane {
 public:
  CScrollPane(CView* parent, const CQelBuildContext& context);
  CScrollPane(CView* parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
              uint32_t binding, int32_t boundsWidth, int32_t boundsHeight, CObjID id);
  CScrollPane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
              int32_t boundsWidth, int32_t boundsHeight, CObjID id);

  // ---- Slots ----
  // The parent when it is a scroller, else (when asked) the nearest
  // ancestor that is one; none without.
  [[nodiscard]] virtual CScrollerLink* FindScroller(bool searchAncestors) const;
  virtual void AttachToScroller();
  // One line and one page; a page is never less than a line.
  virtual void GetScrollSteps(CPoint& line, CPoint& page) const;
  // May change a wheel scroll before it is done.
  virtual void AdjustWheelScroll(CPoint&, int32_t&, int32_t, CModifierKeys) {}
  [[nodiscard]] virtual CPoint GetMinScroll() const { return CPoint(); }
  [[nodiscard]] virtual CPoint GetMaxScrollPosition() const { return CView::GetMaxScroll(); }

  // ---- CView ----
  void SetContentRect(const CRect& rect, bool invalidate) override;
  void ScrollChanged(const CPoint& a, const CPoint& b, const CPoint& c, const CPoint& d) override;
  void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const override;
  void Draw(const CDrawArea& area) override;
  void DrawInsideContent(const CDrawArea& area) override;
  void DrawOutsideContent(const CDrawArea& area) override;
  bool DoWheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) override;
  // A scroll by a distance (a hand drag); handled while enabled and active.
  bool DoScrollBy(const CMouseEvent& event, const CPoint& distance) override;

 private:
  void PaintOpaque(const CDrawArea& area);
};

// Registered as "CScrollPane".
template <>
class CPaneBuilder<CScrollPane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CScrollPane") : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CScrollPane>& GetScrollPaneBuilder();

}  // namespace Ormund
