// Repair of defective sensor samples in a single-plane 16-bit mosaic:
// samples equal to a marker value, or listed points and rectangles, are
// replaced by estimates from same-colour neighbours. The mosaic is known
// only through a Bayer phase.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/opcodes/dng_opcodes.h"

class dng_stream;

// True when the sample at (row, col) is green for a Bayer phase.
bool IsGreenSample(int32_t row, int32_t col, uint32_t bayerPhase);

class dng_opcode_FixBadPixelsConstant : public dng_filter_opcode {
 public:
  dng_opcode_FixBadPixelsConstant(uint32_t constant, uint32_t bayerPhase);
  explicit dng_opcode_FixBadPixelsConstant(dng_stream& stream);

  void WriteParameters(dng_stream& stream) const override;
  dng_point_int32 SourceRepeat() override;
  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea,
                               const dng_rect_int32& imageBounds) override;
  // Single-plane 16-bit images only.
  void PrepareBuffers(dng_negative& negative, uint32_t threadCount,
                      const dng_point_int32& tileSize,
                      const dng_rect_int32& imageBounds, uint32_t imagePlanes,
                      uint32_t bufferPixelType,
                      dng_memory_allocator& allocator) override;
  void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                   dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer,
                   const dng_rect_int32& dstArea,
                   const dng_rect_int32& imageBounds) override;

  uint32_t Constant() const { return fConstant; }
  uint32_t BayerPhase() const { return fBayerPhase; }

 private:
  uint32_t fConstant;
  uint32_t fBayerPhase;
};

class dng_bad_pixel_set {
 public:
  static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

  void AddPoint(const dng_point_int32& point) { fPoints.push_back(point); }
  void AddRect(const dng_rect_int32& rect) { fRects.push_back(rect); }
  void Reserve(uint32_t points, uint32_t rects);

  // Points by row, then column; rectangles by top, left, bottom, right.
  void Sort();

  uint32_t PointCount() const { return uint32_t(fPoints.size()); }
  uint32_t RectCount() const { return uint32_t(fRects.size()); }
  const dng_point_int32& PointAt(uint32_t index) const {
    return fPoints[index];
  }
  const dng_rect_int32& RectAt(uint32_t index) const { return fRects[index]; }

  // No other point within `radius` rows and columns, and no rectangle
  // meeting the square of that radius. Needs sorted points.
  bool PointStandsAlone(uint32_t index, uint32_t radius) const;
  // The rectangle grown by `radius` meets no other rectangle.
  bool RectStandsAlone(uint32_t index, uint32_t radius) const;
  // Inside the image and not in a bad rectangle; with an index (the point
  // being repaired), also not a bad point.
  bool IsUsableNeighbour(const dng_point_int32& position,
                         const dng_rect_int32& imageBounds,
                         uint32_t index = kNoIndex) const;

  // Index of the first point at or below `row` (sorted points).
  uint32_t FirstPointAtRow(int32_t row) const;

  bool operator==(const dng_bad_pixel_set& other) const;

 private:
  std::vector<dng_point_int32> fPoints;
  std::vector<dng_rect_int32> fRects;
};

class dng_opcode_FixBadPixelsList : public dng_filter_opcode {
 public:
  dng_opcode_FixBadPixelsList(std::unique_ptr<dng_bad_pixel_set> list,
                              uint32_t bayerPhase);
  explicit dng_opcode_FixBadPixelsList(dng_stream& stream);
  ~dng_opcode_FixBadPixelsList() override;

  void WriteParameters(dng_stream& stream) const override;
  dng_point_int32 SourceRepeat() override;
  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea,
                               const dng_rect_int32& imageBounds) override;
  void PrepareBuffers(dng_negative& negative, uint32_t threadCount,
                      const dng_point_int32& tileSize,
                      const dng_rect_int32& imageBounds, uint32_t imagePlanes,
                      uint32_t bufferPixelType,
                      dng_memory_allocator& allocator) override;
  void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                   dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer,
                   const dng_rect_int32& dstArea,
                   const dng_rect_int32& imageBounds) override;

  const dng_bad_pixel_set& List() const { return *fList; }
  uint32_t BayerPhase() const { return fBayerPhase; }

 protected:
  virtual void RepairIsolatedPoint(dng_pixel_buffer& buffer,
                                   const dng_point_int32& point);
  virtual void RepairCrowdedPoint(dng_pixel_buffer& buffer, uint32_t index,
                                  const dng_rect_int32& imageBounds);
  virtual void RepairColumnStrip(dng_pixel_buffer& buffer,
                                 const dng_rect_int32& rect);
  virtual void RepairRowStrip(dng_pixel_buffer& buffer,
                              const dng_rect_int32& rect);
  virtual void RepairRectangle(dng_pixel_buffer& buffer,
                               const dng_rect_int32& rect,
                               const dng_rect_int32& imageBounds);

 private:
  std::unique_ptr<dng_bad_pixel_set> fList;
  uint32_t fBayerPhase;
};
