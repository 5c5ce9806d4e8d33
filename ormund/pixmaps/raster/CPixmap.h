// The framework's planar raster. CPixmap is the tile-oriented interface that
// every raster answers (a one-block raster is a single tile as large as
// itself); CBasicPixmap holds the geometry of a one-block raster and works
// out plane addresses, leaving the memory to its kinds. Pixel code never
// reads a pixmap directly: it asks for a CPixelBuffer describing an area of
// some planes and works on that.
//
// Plane order carries the channel meaning: grey / grey, alpha / red, green,
// blue / red, green, blue, alpha; alpha is straight and always last.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CPixelBuffer.h"

namespace Ormund {

class CPixmap {
 public:
  CPixmap() = default;
  CPixmap(const CPixmap&) = default;
  CPixmap& operator=(const CPixmap&) = default;
  virtual ~CPixmap();

  CPoint GetOrigin() const;
  virtual void GetOrigin(CPoint& origin) const = 0;
  virtual void SetOrigin(const CPoint& origin) = 0;
  virtual void SetOrigin(int32_t x, int32_t y) = 0;

  CRect GetBounds() const;
  virtual void GetBounds(CRect& bounds) const = 0;
  virtual void SetBounds(const CRect& bounds);

  CPoint GetSize() const;
  virtual void GetSize(CPoint& size) const = 0;
  virtual void SetSize(const CPoint& size);
  virtual void SetSize(int32_t width, int32_t height) = 0;

  // Size 0 x 0 at the origin (0, 0).
  virtual void MakeEmpty();
  // Sets every sample of every plane to 0 for depths 8, 16, 32 and 64; any
  // other depth is left alone.
  virtual void Clear();

  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual int32_t GetPlaneCount() const = 0;
  virtual int32_t GetDepth() const = 0;
  virtual int32_t GetBytesPerPixel() const = 0;
  // Products of the geometry are 64-bit: a large raster's bit counts pass
  // 2^31 long before its byte counts do.
  virtual int64_t GetRowBits() const = 0;
  virtual int32_t GetRowBytes() const = 0;
  // 0 for fewer than two planes.
  virtual int64_t GetPlaneStrideBits() const = 0;
  virtual int64_t GetPlaneStrideBytes() const = 0;

  // Tiles: edges in the raster's coordinates, tile-relative positions and
  // offsets within a tile's plane.
  virtual int32_t GetTileWidth() const = 0;
  virtual int32_t GetTileHeight() const = 0;
  virtual int32_t GetLeft(int32_t column) const = 0;
  virtual int32_t GetTop(int32_t row) const = 0;
  virtual int32_t GetTileColumn(int32_t x) const = 0;
  virtual int32_t GetTileRow(int32_t y) const = 0;
  virtual int32_t ToLocalX(int32_t x) const = 0;
  virtual int32_t ToLocalY(int32_t y) const = 0;
  virtual int64_t BitOffset(int32_t x, int32_t y) const = 0;
  virtual int64_t ByteOffset(int32_t x, int32_t y) const = 0;
};

class CBasicPixmap : public CPixmap {
 public:
  // Origin (0, 0). rowAlignment is the byte multiple every row is padded
  // to (1 = unpadded).
  CBasicPixmap(int32_t depth, int32_t width, int32_t height, int32_t planeCount,
               int32_t rowAlignment);
  CBasicPixmap(const CBasicPixmap& other) = default;
  CBasicPixmap& operator=(const CBasicPixmap& other);
  ~CBasicPixmap() override;

  using CPixmap::GetBounds;
  using CPixmap::GetOrigin;
  using CPixmap::GetSize;
  using CPixmap::SetSize;

  void GetOrigin(CPoint& origin) const override;
  void SetOrigin(const CPoint& origin) override;
  void SetOrigin(int32_t x, int32_t y) override;
  void GetBounds(CRect& bounds) const override;
  void GetSize(CPoint& size) const override;
  // Stores the size and recomputes rowBytes when either side changes;
  // the kinds also resize their memory.
  void SetSize(int32_t width, int32_t height) override;
  void Clear() override;

  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  int32_t GetPlaneCount() const override { return planeCount_; }
  int32_t GetDepth() const override { return depth_; }
  int32_t GetBytesPerPixel() const override { return depth_ / 8; }
  int64_t GetRowBits() const override { return int64_t{rowBytes_} * 8; }
  int32_t GetRowBytes() const override { return rowBytes_; }
  int64_t GetPlaneStrideBits() const override { return GetPlaneStrideBytes() * 8; }
  int64_t GetPlaneStrideBytes() const override;
  int32_t GetRowAlignment() const { return rowAlignment_; }

  int32_t GetTileWidth() const override { return width_; }
  int32_t GetTileHeight() const override { return height_; }
  int32_t GetLeft(int32_t) const override { return left_; }
  int32_t GetTop(int32_t) const override { return top_; }
  int32_t GetTileColumn(int32_t) const override { return 0; }
  int32_t GetTileRow(int32_t) const override { return 0; }
  int32_t ToLocalX(int32_t x) const override;
  int32_t ToLocalY(int32_t y) const override;
  int64_t BitOffset(int32_t x, int32_t y) const override;
  int64_t ByteOffset(int32_t x, int32_t y) const override;

  virtual int64_t GetPixelCount() const { return int64_t{width_} * height_; }
  // Start of plane 0, supplied by the kind; may be null for an empty raster.
  virtual uint8_t* GetBaseAddress() const = 0;
  // Describes every plane over the whole raster.
  virtual void GetPlane(CPixelBuffer& buffer) const;
  // Describes an area (x, y relative to the top-left pixel) of a range of
  // planes and answers how many planes it described. A width or height of
  // 0 or less reaches the right or bottom edge; a negative planeCount takes
  // every plane from firstPlane on. The area is not clipped: callers pass
  // one inside the raster.
  virtual int32_t GetPlanes(CPixelBuffer& buffer, int32_t x, int32_t y, int32_t width,
                            int32_t height, int32_t firstPlane, int32_t planeCount) const;
  // The rectangle, in the raster's coordinates, clipped to the bounds.
  virtual int32_t GetPlaneForRect(CPixelBuffer& buffer, const CRect& rect, int32_t firstPlane,
                                  int32_t planeCount) const;

  // Bytes the whole raster occupies (rowBytes x height x planes), in 64
  // bits so that it cannot wrap; 0 when any factor is not positive.
  int64_t GetByteCount() const;

 private:
  void ComputeRowBytes();

  int32_t left_ = 0;
  int32_t top_ = 0;
  int32_t depth_;
  int32_t width_;
  int32_t height_;
  int32_t planeCount_;
  int32_t rowAlignment_;
  int32_t rowBytes_ = 0;
};

}  // namespace Ormund
