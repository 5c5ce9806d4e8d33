/*
 * Builds a transparent grid pane whose cells sit inside margins chosen by a tool frame code, and
 * paints a divider along the side that code selects. ToolFrameOf is the single source of both the
 * margins and the divider, so the geometry handed to the base grid and the line painted in Draw
 * agree. A pane comes from a build context, through the registered builder, or from explicit
 * arguments, and both routes shape the grid with ToolGridSpec.
 */
#include "ormund/panes/tools/CToolGrid.h"

#include "ormund/drawing/frames/CFrameGraphic.h"
#include "ormund/drawing/frames/FrameKinds.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

namespace {

struct ToolFrame {
  CRect margins;
  int32_t divider;
};

// The divider's side gets the wide margin, 4 at the left or top but 3 at the right or bottom. The
// opposite side gets 0 and the other two get 1.
ToolFrame ToolFrameOf(int32_t toolFrame) {
  switch (toolFrame) {
    case kToolFrame_LDiv:
      return {CRect(4, 1, 0, 1), kDividerLeft};
    case kToolFrame_TDiv:
      return {CRect(1, 4, 1, 0), kDividerTop};
    case kToolFrame_RDiv:
      return {CRect(0, 1, 3, 1), kDividerRight};
    case kToolFrame_BDiv:
      return {CRect(1, 0, 1, 3), kDividerBottom};
    // kToolFrame_Normal and unknown codes both end here; divider 0 tells Draw to paint no line.
    default:
      return {CRect(), 0};
  }
}

CPoint ReadCellCount(const CQelBuildContext& c) {
  return CPoint(ReadIntegerChain(c, "cell_count", nullptr, "cell_count_x", 1),
                ReadIntegerChain(c, "cell_count", nullptr, "cell_count_y", 1));
}

int32_t ReadToolFrame(const CQelBuildContext& c) { return c.GetInteger("tool_frame", 0); }

}  // namespace

CGridSpec ToolGridSpec(int32_t toolFrame, const CPoint& cellCount) {
  CGridSpec g;
  g.frameSizes = ToolFrameOf(toolFrame).margins;
  g.cellCount = cellCount;
  g.cellSize = CPoint(25, 21);
  g.cellSpacing = CPoint(1, 1);
  return g;
}

int32_t ToolFrameDivider(int32_t toolFrame) { return ToolFrameOf(toolFrame).divider; }

// The base is built before fToolFrame, so the context is read once for each of them.
CToolGrid::CToolGrid(CView* parent, const CQelBuildContext& context)
    : CGridPane(parent, context, ToolGridSpec(ReadToolFrame(context), ReadCellCount(context))),
      fToolFrame(ReadToolFrame(context)) {}

// Only the frame's left and top are used; the extent follows from the cell count. With
// kToolFrame_LDiv and a frame starting at (10, 20), the grid starts at (14, 21).
CToolGrid::CToolGrid(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                     CObjID id, const CPoint& cellCount, int32_t toolFrame)
    : CGridPane(parent,
                CPoint(frame.left + ToolFrameOf(toolFrame).margins.left,
                       frame.top + ToolFrameOf(toolFrame).margins.top),
                ToolGridSpec(toolFrame, cellCount), options, binding, id),
      fToolFrame(toolFrame) {}

void CToolGrid::Draw(const CDrawArea& area) {
  // Transparent: what lies behind shows through, with the divider on top.
  DrawBehind(area);
  CSystemPort* port = area.GetPort();
  const int32_t divider = ToolFrameDivider(fToolFrame);
  if (port && divider != 0) (void)CFrameGraphic(GetBounds(), divider).Draw(*port);
}

namespace {
CPaneBuilder<CToolGrid> gToolGridBuilder;
}  // namespace

CPaneBuilder<CToolGrid>& GetToolGridBuilder() { return gToolGridBuilder; }

void CPaneBuilder<CToolGrid>::DefineConstants(const CQelBuildContext& context) {
  CPaneBuilder<CGridPane>::DefineConstants(context);
  context.DefineConstant("kToolFrame_Normal", kToolFrame_Normal);
  context.DefineConstant("kToolFrame_LDiv", kToolFrame_LDiv);
  context.DefineConstant("kToolFrame_TDiv", kToolFrame_TDiv);
  context.DefineConstant("kToolFrame_RDiv", kToolFrame_RDiv);
  context.DefineConstant("kToolFrame_BDiv", kToolFrame_BDiv);
}

// Uses the same readers and spec function as the context constructor, so this grid matches the
// pane that CreatePane makes from the same context.
CGridSpec CPaneBuilder<CToolGrid>::GridForSize(const CQelBuildContext& context) {
  return ToolGridSpec(ReadToolFrame(context), ReadCellCount(context));
}

CView* CPaneBuilder<CToolGrid>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CToolGrid(parent, context);
}

}  // namespace Ormund
