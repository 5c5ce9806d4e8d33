#include "ormund/panes/grid/CGridPane.h"

#include <algorithm>
#include <limits>

#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

namespace {

CPaneBuilder<CGridPane> gGridPaneBuilder;

CRect ReadFrameSizes(const CQelBuildContext& c) {
  return CRect(ReadIntegerChain(c, "frame_size", "frame_size_x", "frame_size_left", 0),
               ReadIntegerChain(c, "frame_size", "frame_size_y", "frame_size_top", 0),
               ReadIntegerChain(c, "frame_size", "frame_size_x", "frame_size_right", 0),
               ReadIntegerChain(c, "frame_size", "frame_size_y", "frame_size_bottom", 0));
}

CPoint ReadPair(const CQelBuildContext& c, const char* both, const char* x, const char* y,
                int32_t d) {
  return CPoint(ReadIntegerChain(c, both, both, x, d), ReadIntegerChain(c, both, both, y, d));
}

CPoint ReadCellCount(const CQelBuildContext& c) {
  return ReadPair(c, "cell_count", "cell_count_x", "cell_count_y", 1);
}
CPoint ReadCellSize(const CQelBuildContext& c) {
  return ReadPair(c, "cell_size", "cell_size_x", "cell_size_y", 1);
}
CPoint ReadCellSpacing(const CQelBuildContext& c) {
  return ReadPair(c, "cell_spacing", "cell_spacing_x", "cell_spacing_y", 0);
}

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The length of n cells with the gaps between them.
int64_t Span(int64_t count, int64_t size, int64_t spacing) {
  return count * size + (count - 1) * spacing;
}

CRect FrameFromOrigin(const CPoint& o, const CPoint& count, const CPoint& size,
                      const CPoint& spacing, const CRect& fs) {
  return CRect(Saturate(int64_t(o.x) - fs.left), Saturate(int64_t(o.y) - fs.top),
               Saturate(o.x + int64_t(fs.right) + Span(count.x, size.x, spacing.x)),
               Saturate(o.y + int64_t(fs.bottom) + Span(count.y, size.y, spacing.y)));
}

}  // namespace

CGridPane::CGridPane(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context),
      fFrameSizes(ReadFrameSizes(context)),
      fCellCount(ReadCellCount(context)),
      fCellSize(ReadCellSize(context)),
      fCellSpacing(ReadCellSpacing(context)) {}

CGridPane::CGridPane(CView* parent, const CQelBuildContext& context, const CPoint& cellCount,
                     const CPoint& cellSize, const CPoint& cellSpacing, const CRect& frameSizes)
    : CPane(CPaneParent(parent), context),
      fFrameSizes(frameSizes),
      fCellCount(cellCount),
      fCellSize(cellSize),
      fCellSpacing(cellSpacing) {}

CGridPane::CGridPane(CView* parent, const CPoint& origin, const CPoint& cellCount,
                     const CPoint& cellSize, const CPoint& cellSpacing, const CRect& frameSizes,
                     uint32_t options, uint32_t binding, CObjID id)
    : CPane(CPaneParent(parent),
            FrameFromOrigin(origin, cellCount, cellSize, cellSpacing, frameSizes), options, binding,
            id),
      fFrameSizes(frameSizes),
      fCellCount(cellCount),
      fCellSize(cellSize),
      fCellSpacing(cellSpacing) {}

CGridPane::~CGridPane() = default;

CPoint CGridPane::GridOrigin() const {
  CRect interior;
  CPane::GetInteriorRect(interior, 0);
  return CPoint(Saturate(int64_t(interior.left) + fFrameSizes.left),
                Saturate(int64_t(interior.top) + fFrameSizes.top));
}

CRect CGridPane::CellAt(int64_t column, int64_t row) const {
  // In 64 bits: a far cell (a large interior number) must not wrap round.
  const CPoint o = GridOrigin();
  const int64_t left = o.x + column * (int64_t(fCellSize.x) + fCellSpacing.x);
  const int64_t top = o.y + row * (int64_t(fCellSize.y) + fCellSpacing.y);
  return CRect(Saturate(left), Saturate(top), Saturate(left + fCellSize.x),
               Saturate(top + fCellSize.y));
}

void CGridPane::GetCellRect(const CPoint& cell, CRect& out) const { out = CellAt(cell.x, cell.y); }

void CGridPane::GetInteriorRect(CRect& out, int32_t kind) const {
  if (fCellCount.x < 1 || fCellCount.y < 1) {
    const CPoint o = GridOrigin();
    out = CRect(o.x, o.y, o.x, o.y);
    return;
  }
  const uint64_t n = static_cast<uint32_t>(kind);
  const auto columns = static_cast<uint64_t>(fCellCount.x);
  out = CellAt(static_cast<int64_t>(n % columns), static_cast<int64_t>(n / columns));
}

CPaneBuilder<CGridPane>& GridPaneBuilder() { return gGridPaneBuilder; }

void CPaneBuilder<CGridPane>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  const CRect fs = ReadFrameSizes(context);
  const CPoint count = ReadCellCount(context), size = ReadCellSize(context),
               spacing = ReadCellSpacing(context);
  if (r.width == kLayoutSizeNotGiven)
    r.width = Saturate(int64_t(fs.left) + fs.right + Span(count.x, size.x, spacing.x));
  if (r.height == kLayoutSizeNotGiven)
    r.height = Saturate(int64_t(fs.top) + fs.bottom + Span(count.y, size.y, spacing.y));
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CGridPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CGridPane(parent, context);
}

}  // namespace Ormund
