// The container pane of layouts: a frame line of one style drawn inside its
// bounds, a margin on each side (the frame size), an interior where the
// children are laid out and four insert strips between the interior and the
// bounds. The line sits in the middle of each side's margin. Group panes
// (CGroupPane.h) and static images build on it; frame inserts
// (CFrameInsert.h) sit in its strips.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CQelLayoutRecord;

// The rectangles a child names with "frame_interior".
inline constexpr int32_t kInterior_FrameInterior = 0;
inline constexpr int32_t kInterior_FrameInsertTop = 1;
inline constexpr int32_t kInterior_FrameInsertLeft = 2;
inline constexpr int32_t kInterior_FrameInsertBottom = 3;
inline constexpr int32_t kInterior_FrameInsertRight = 4;

// Where a frame style's line and the interior lie within the bounds.
struct CFrameRects {
  CRect outer;     // the line's outer edge
  CRect inner;     // the line's inner edge
  CRect interior;  // where the children go
};
// Per side: the margin is the larger of the style's line inset and the
// frame size; its space outside the line gets the odd pixel.
[[nodiscard]] CFrameRects ComputeFrameRects(int32_t style, const CRect& frameSize,
                                            const CRect& bounds);
// Per side, the larger of the style's line inset and the frame size.
[[nodiscard]] CRect FrameMarginsFor(int32_t style, const CRect& frameSize);
// What the builders of framed panes do before the plain pane's adjustment:
// a missing width or height becomes the margins plus the interior size,
// and each side's layout margin not given becomes that side's margin.
void ApplyFrameMarginsToLayout(CQelLayoutRecord& record, const CRect& margins,
                               const CPoint& interiorSize);

class CFramePane : public CPane {
 public:
  // From a layout node ("frame_style", "frame_size" and its axis and side
  // forms); the pane is always a possible target.
  CFramePane(CView* parent, const CQelBuildContext& context);
  CFramePane(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
             int32_t frameStyle, const CRect& frameSize);
  // The same with the tips of a build's node.
  CFramePane(CView* parent, const CQelBuildContext& context, CObjID id, const CRect& frame,
             uint32_t options, uint32_t binding, int32_t frameStyle, const CRect& frameSize);
  ~CFramePane() override;

  // The margins; CView's SetFrameSize (width, height) sizes the pane.
  using CView::SetFrameSize;
  [[nodiscard]] virtual CRect GetFrameSize() const { return fFrameSize; }
  // Invalidates the pane's own area (not its children's) when shown.
  virtual void SetFrameSize(const CRect& frameSize);
  // Per side, how far the interior lies inside the bounds.
  [[nodiscard]] virtual CRect GetInteriorInsets() const;
  // What the pane shows under its frame: by default what lies behind it.
  virtual void DrawContent(const CDrawArea& area);

  int32_t GetFrameStyle() const { return fFrameStyle; }
  [[nodiscard]] CFrameRects GetFrameRects() const;

  // 0 the interior, 1 to 4 the strips above, left of, below and right of
  // it across the bounds; other kinds the interior.
  void GetInteriorRect(CRect& out, int32_t kind) const override;
  // The content (where the frame does not cover it), then the frame.
  void Draw(const CDrawArea& area) override;

 private:
  int32_t fFrameStyle = 0;
  CRect fFrameSize;
};

// Registered as "CFramePane": sizes and margins default to the frame's.
template <>
class CPaneBuilder<CFramePane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CFramePane") : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CFramePane>& FramePaneBuilder();

}  // namespace Ormund
