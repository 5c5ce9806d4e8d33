// The abstract tiled image: bounds, planes and a pixel type, with pixels
// reached tile by tile through tile buffers. Subclasses decide where the
// pixels live.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_orientation.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_pixel_buffer.h"

class dng_image;

// A view of one piece of an image, lent by the image for the buffer's
// lifetime. The area must lie inside one tile of the image's tile grid.
class dng_tile_buffer : public dng_pixel_buffer {
 public:
  ~dng_tile_buffer() override;
  dng_tile_buffer(const dng_tile_buffer&) = delete;
  dng_tile_buffer& operator=(const dng_tile_buffer&) = delete;

  const dng_image& Image() const { return *fImage; }

  // Reserved for the lending image.
  uintptr_t fRefData = 0;

 protected:
  dng_tile_buffer(const dng_image& image, const dng_rect_int32& area,
                  bool dirty);

 private:
  const dng_image* fImage;
};

class dng_const_tile_buffer : public dng_tile_buffer {
 public:
  dng_const_tile_buffer(const dng_image& image, const dng_rect_int32& area);
  ~dng_const_tile_buffer() override;
};

class dng_dirty_tile_buffer : public dng_tile_buffer {
 public:
  dng_dirty_tile_buffer(dng_image& image, const dng_rect_int32& area);
  ~dng_dirty_tile_buffer() override;
};

class dng_image {
 public:
  enum edge_option : uint32_t {
    edge_none = 0,
    edge_zero = 1,
    edge_repeat = 2,
    edge_repeat_zero_last = 3
  };

  // Empty bounds, no planes or a type without a size: bad format.
  dng_image(const dng_rect_int32& bounds, uint32_t planes, uint32_t pixelType);
  virtual ~dng_image();
  dng_image(const dng_image&) = delete;
  dng_image& operator=(const dng_image&) = delete;

  virtual std::unique_ptr<dng_image> Clone() const;

  // Only types of the same sample size may replace the current one.
  virtual void SetPixelType(uint32_t pixelType);

  // The grid that tile walkers follow.
  virtual dng_rect_int32 RepeatTileArea() const;

  virtual void TrimTo(const dng_rect_int32& r);
  virtual void RotateBy(const dng_image_orientation& orientation);

  // Fills `dstArea` of the buffer with the image's `srcArea` repeated.
  virtual void GetWithRepeatedEdges(dng_pixel_buffer& buffer,
                                    const dng_rect_int32& srcArea,
                                    const dng_rect_int32& dstArea) const;

  // Points the tile's view at the pixels of `area`.
  virtual void AcquireTile(dng_tile_buffer& tile, const dng_rect_int32& area,
                           bool dirty) const;
  virtual void ReleaseTile(dng_tile_buffer& tile) const;

  // Copy between the image and a buffer whose area lies inside the bounds.
  virtual void ReadPixels(dng_pixel_buffer& buffer) const;
  virtual void WritePixels(const dng_pixel_buffer& buffer);

  virtual void FillConstant(uint32_t value, const dng_rect_int32& area);

  const dng_rect_int32& Bounds() const { return fBounds; }
  dng_point_int32 Size() const { return fBounds.Size(); }
  uint32_t Width() const { return fBounds.W(); }
  uint32_t Height() const { return fBounds.H(); }
  uint32_t Planes() const { return fPlanes; }
  uint32_t PixelType() const { return fPixelType; }
  uint32_t SampleByteSize() const { return PixelTypeByteSize(fPixelType); }
  uint32_t MaxSampleValue() const { return PixelTypeMaxValue(fPixelType); }

  // Fills the buffer's area; parts outside the bounds by the edge rule.
  void FetchPixels(dng_pixel_buffer& buffer, uint32_t edgeOption = edge_none,
                   uint32_t repeatV = 1, uint32_t repeatH = 1) const;

  // Writes the part of the buffer inside the bounds; planes at or above the
  // image's count are ignored.
  void StorePixels(const dng_pixel_buffer& buffer);

  void CopyAreaFrom(const dng_image& src, const dng_rect_int32& area,
                    uint32_t srcPlane, uint32_t dstPlane, uint32_t planes);

  bool AreasEqual(const dng_image& other, const dng_rect_int32& area,
                  uint32_t plane, uint32_t planes) const;

 protected:
  void SetBounds(const dng_rect_int32& bounds) { fBounds = bounds; }

  dng_rect_int32 fBounds;
  uint32_t fPlanes;
  uint32_t fPixelType;

 private:
  void FillEdge(dng_pixel_buffer& buffer, uint32_t edgeOption,
                const dng_rect_int32& srcArea,
                const dng_rect_int32& dstArea) const;
};
