// A pixel-process operand with a working copy. For a requested rectangle
// it hands out a CPixelBuffer that either points straight into the
// pixmap's memory (the rectangle lies inside the pixmap and inside one
// tile) or describes a private memory pixmap holding a copy of the
// rectangle, the part outside the pixmap filled by an edge rule. Changes
// made in the copy go back to the pixmap on Flush, a new area, ClearArea
// or destruction, once MarkDirty said there are some.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CPixelBuffer.h"
#include "ormund/pixmaps/process/CPixOperand.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"

namespace Ormund {

class CPixmap;

class CPixBufferedOperand : public CPixOperand {
 public:
  // Edge modes: what the copy holds outside the pixmap.
  static constexpr int32_t kEdgeNone = 0;       // left unfilled
  static constexpr int32_t kEdgeConstant = 1;   // the edge values
  static constexpr int32_t kEdgeReplicate = 2;  // the nearest inside pixel
  static constexpr int32_t kEdgeReplicateToo = 3;

  // Bytes of edge value kept per plane; the sample is read from its start.
  static constexpr size_t kEdgeValueBytes = 8;

  CPixBufferedOperand(CPixmap& pixmap, int32_t firstPlane, int32_t planeCount, int32_t edgeMode,
                      bool forceCopy);
  CPixBufferedOperand(CPixmap& pixmap, const CRect& area, int32_t firstPlane, int32_t planeCount,
                      int32_t edgeMode, bool forceCopy);
  // Edge mode 1 with the caller's values, kEdgeValueBytes per plane.
  CPixBufferedOperand(CPixmap& pixmap, const std::vector<uint8_t>& fillValues, int32_t firstPlane,
                      int32_t planeCount, bool forceCopy);
  CPixBufferedOperand(CPixmap& pixmap, const CRect& area, const std::vector<uint8_t>& fillValues,
                      int32_t firstPlane, int32_t planeCount, bool forceCopy);
  CPixBufferedOperand(const CPixBufferedOperand&) = delete;
  CPixBufferedOperand& operator=(const CPixBufferedOperand&) = delete;
  // Writes back a changed copy; call Flush first to see its errors.
  ~CPixBufferedOperand();

  // An empty rect clears the area. The same rect again does nothing unless
  // forced.
  void SetArea(const CRect& rect, bool force);
  void Flush();
  void MarkDirty();
  void MarkPlaneDirty(int32_t plane);
  void ClearArea();
  void SetForceCopy(bool on);

  const CPixelBuffer& GetView() const { return view_; }
  CPixelBuffer& GetView() { return view_; }
  const CRect& GetRequestedArea() const { return area_; }
  bool WorksInCopy() const { return (flags_ & kInCopy) != 0; }
  bool IsCopyChanged() const { return (flags_ & kCopyChanged) != 0; }
  int32_t GetEdgeMode() const { return edgeMode_; }
  int32_t GetFirstPlane() const { return GetBuffer().GetFirstPlane(); }
  int32_t GetPlaneCount() const { return GetBuffer().GetPlaneCount(); }
  const CMemoryPixmap& GetCopy() const { return copy_; }

 private:
  static constexpr uint32_t kAreaSet = 1;
  static constexpr uint32_t kInCopy = 2;
  static constexpr uint32_t kCopyChanged = 4;
  static constexpr uint32_t kForceCopy = 8;

  void FillEdges(const CRect& inside);
  void FillWholeCopy(bool zero);
  // The edge values packed as the kernels take them: one sample per plane.
  std::vector<uint8_t> PackedValues(size_t sampleBytes) const;

  CMemoryPixmap copy_;
  CPixelBuffer view_;
  std::vector<uint8_t> edgeValues_;
  CRect area_;
  uint32_t flags_ = 0;
  int32_t edgeMode_ = kEdgeNone;
};

}  // namespace Ormund
