/*
 * Gives a caller one view of a rectangle and carries changes made there back to the pixmap.
 * SetArea flushes the previous area, then chooses between the pixmap's own tile and copy_; kInCopy
 * records the choice, and the marking methods go by it. The copy takes the bounds of the
 * rectangle, so both sides use the same coordinates, while its planes count from 0 where the
 * pixmap's start at GetFirstPlane. Changes in the copy reach the pixmap only if they were marked
 * before the next flush.
 */
#include "ormund/pixmaps/process/CPixBufferedOperand.h"

#include <algorithm>
#include <cstring>

#include "ormund/pixmaps/kernels/PixelDrivers.h"
#include "ormund/pixmaps/kernels/PlaneKernels.h"
#include "ormund/pixmaps/raster/CPixmap.h"

namespace Ormund {

namespace {

// The plane count an operand over (first, count) of the pixmap ends with.
int32_t RangeCount(const CPixmap& pixmap, int32_t first, int32_t count) {
  // With 4 planes, first 1 and a count of -1 or 9 give 3; first 7 is pulled back to 3, which
  // leaves 1.
  const int32_t n = pixmap.GetPlaneCount();
  if (n <= 0) return 0;
  first = std::clamp(first, 0, n - 1);
  const int32_t available = n - first;
  return count >= 0 && count < available ? count : available;
}

}  // namespace

// copy_ is built before Attach has run, so RangeCount works out the plane count from the arguments
// instead of asking GetPlaneCount.
CPixBufferedOperand::CPixBufferedOperand(CPixmap& pixmap, int32_t firstPlane, int32_t planeCount,
                                         int32_t edgeMode, bool forceCopy)
    : copy_(pixmap.GetDepth(), RangeCount(pixmap, firstPlane, planeCount), 4, 0),
      edgeMode_(edgeMode) {
  Attach(pixmap, firstPlane, planeCount);
  edgeValues_.assign(size_t(GetPlaneCount()) * kEdgeValueBytes, 0);
  if (forceCopy) flags_ |= kForceCopy;
  view_ = GetBuffer();
}

CPixBufferedOperand::CPixBufferedOperand(CPixmap& pixmap, const CRect& area, int32_t firstPlane,
                                         int32_t planeCount, int32_t edgeMode, bool forceCopy)
    : CPixBufferedOperand(pixmap, firstPlane, planeCount, edgeMode, forceCopy) {
  SetArea(area, false);
}

CPixBufferedOperand::CPixBufferedOperand(CPixmap& pixmap, const std::vector<uint8_t>& fillValues,
                                         int32_t firstPlane, int32_t planeCount, bool forceCopy)
    : CPixBufferedOperand(pixmap, firstPlane, planeCount, kEdgeConstant, forceCopy) {
  // Values the caller did not give stay 0.
  std::copy_n(fillValues.begin(), std::min(fillValues.size(), edgeValues_.size()),
              edgeValues_.begin());
}

CPixBufferedOperand::CPixBufferedOperand(CPixmap& pixmap, const CRect& area,
                                         const std::vector<uint8_t>& fillValues, int32_t firstPlane,
                                         int32_t planeCount, bool forceCopy)
    : CPixBufferedOperand(pixmap, fillValues, firstPlane, planeCount, forceCopy) {
  SetArea(area, false);
}

CPixBufferedOperand::~CPixBufferedOperand() {
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report; owners that care flush first.
  }
}

// Only the flag changes here. The current view stays as it is until SetArea does its work again,
// which for the same rectangle needs force.
void CPixBufferedOperand::SetForceCopy(bool on) {
  flags_ = on ? flags_ | kForceCopy : flags_ & ~kForceCopy;
}

void CPixBufferedOperand::SetArea(const CRect& rect, bool force) {
  if (!rect.HasArea()) {
    ClearArea();
    return;
  }
  if (!force && (flags_ & kAreaSet) && rect == area_) return;
  try {
    // The old changes must go out before CPixOperand::SetArea, because Flush takes its target
    // rectangle from GetArea.
    Flush();
    area_ = rect;
    flags_ |= kAreaSet;
    CPixOperand::SetArea(rect);
    const CRect inside = GetArea();
    const bool whollyInside = HasArea() && inside == rect;
    if (!(flags_ & kForceCopy) && whollyInside && !SpansTiles()) {
      flags_ &= ~kInCopy;
      (void)SelectTile(0, 0, true);  // the one piece of a non-empty area
      DescribeTileArea(view_, 0, 0, 0, 0);
      return;
    }
    flags_ |= kInCopy;
    copy_.SetBounds(rect);
    copy_.GetPlane(view_);
    // The inside pixels go in before the edges, as the replicate modes repeat them outward.
    if (HasArea()) {
      kernels::CopyPlanes(copy_, *GetPixmap(), inside, inside, 0, -1, GetFirstPlane(),
                          GetPlaneCount());
      if (!whollyInside) FillEdges(inside);
    } else if (edgeMode_ != kEdgeNone) {
      // There is no inside pixel to repeat here, so the replicate modes get the edge values too;
      // these are 0 unless a fill-value constructor set them.
      FillWholeCopy(false);
    } else {
      // Nothing of the pixmap to show: zeros rather than stale memory.
      FillWholeCopy(true);
    }
  } catch (...) {
    ClearArea();
    throw;
  }
}

std::vector<uint8_t> CPixBufferedOperand::PackedValues(size_t sampleBytes) const {
  const size_t planes = edgeValues_.size() / kEdgeValueBytes;
  std::vector<uint8_t> packed(planes * sampleBytes);
  // For three 16-bit planes, bytes 0-1, 8-9 and 16-17 become six adjacent bytes.
  for (size_t p = 0; p < planes; ++p)
    std::memcpy(&packed[p * sampleBytes], &edgeValues_[p * kEdgeValueBytes], sampleBytes);
  return packed;
}

void CPixBufferedOperand::FillEdges(const CRect& inside) {
  const int32_t depth = copy_.GetDepth();
  if (depth != 8 && depth != 16 && depth != 32) return;
  switch (edgeMode_) {
    case kEdgeConstant: {
      const std::vector<uint8_t> v = PackedValues(size_t(depth / 8));
      if (depth == 8) kernels::FillEdgesConstant8(view_, area_, inside, v.data());
      if (depth == 16) kernels::FillEdgesConstant16(view_, area_, inside, v.data());
      if (depth == 32) kernels::FillEdgesConstant32(view_, area_, inside, v.data());
      break;
    }
    case kEdgeReplicate:
    case kEdgeReplicateToo:
      if (depth == 8) kernels::FillEdgesReplicate8(view_, area_, inside);
      if (depth == 16) kernels::FillEdgesReplicate16(view_, area_, inside);
      if (depth == 32) kernels::FillEdgesReplicate32(view_, area_, inside);
      break;
    default:
      break;
  }
}

void CPixBufferedOperand::FillWholeCopy(bool zero) {
  const int32_t depth = copy_.GetDepth();
  if (depth != 8 && depth != 16 && depth != 32) return;
  const std::vector<uint8_t> v = PackedValues(size_t(depth / 8));
  kernels::FillPixmap(copy_, zero ? nullptr : v.data(), 0, -1);
}

void CPixBufferedOperand::Flush() {
  if (!(flags_ & kCopyChanged)) return;
  // The flag drops before the copying, so if CopyPlanes throws, the ClearArea in SetArea's handler
  // does not try the same write again.
  flags_ &= ~kCopyChanged;
  // A copy that lies wholly outside the pixmap has nothing to write back.
  if (!HasArea()) return;
  const CRect inside = GetArea();
  kernels::CopyPlanes(*GetPixmap(), copy_, inside, inside, GetFirstPlane(), GetPlaneCount(), 0, -1);
}

void CPixBufferedOperand::MarkDirty() {
  if (!(flags_ & kAreaSet)) return;
  if (flags_ & kInCopy)
    flags_ |= kCopyChanged;
  else
    CPixOperand::MarkTileDirty();
}

void CPixBufferedOperand::MarkPlaneDirty(int32_t plane) {
  if (!(flags_ & kAreaSet)) return;
  // One flag stands for the whole copy, so Flush writes back all its planes even when a single one
  // was marked.
  if (flags_ & kInCopy)
    flags_ |= kCopyChanged;
  else
    CPixOperand::MarkPlaneDirty(plane);
}

void CPixBufferedOperand::ClearArea() {
  Flush();
  area_ = CRect();
  flags_ &= ~(kAreaSet | kInCopy | kCopyChanged);
  view_.Reset();
  CPixOperand::Reset();
  copy_.SetSize(0, 0);
}

}  // namespace Ormund
