// A smoothly varying gain over the image: a coarse grid of gains (one set
// per plane) placed in coordinates relative to the image bounds and
// interpolated bilinearly, and the opcode that multiplies samples by it.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/opcodes/dng_opcodes.h"

class dng_host;
class dng_memory_allocator;
class dng_memory_block;
class dng_stream;

class dng_gain_grid {
 public:
  // Gains are left uninitialised. A single row (column) has spacing 1 and
  // origin 0 whatever is given.
  dng_gain_grid(dng_memory_allocator& allocator, const dng_point_int32& points,
                const dng_point_real64& spacing, const dng_point_real64& origin,
                uint32_t planes);
  ~dng_gain_grid();
  dng_gain_grid(const dng_gain_grid&) = delete;
  dng_gain_grid& operator=(const dng_gain_grid&) = delete;

  // Reads and checks a grid (bad format for a grid that cannot be used).
  static std::unique_ptr<dng_gain_grid> ReadFrom(dng_host& host,
                                                 dng_stream& stream);
  void WriteTo(dng_stream& stream) const;

  // Bytes WriteTo writes.
  uint64_t PutStreamSize() const;

  const dng_point_int32& Points() const { return fPoints; }
  const dng_point_real64& Spacing() const { return fSpacing; }
  const dng_point_real64& Origin() const { return fOrigin; }
  uint32_t Planes() const { return fPlanes; }
  uint32_t RowStep() const { return fRowStep; }

  float Gain(int32_t row, int32_t col, uint32_t plane) const {
    return Gains()[int64_t(row) * fRowStep + int64_t(col) * fPlanes + plane];
  }
  const float* Gains() const;
  float* Gains();

  float InterpolatedGain(int32_t row, int32_t col, uint32_t plane,
                         const dng_rect_int32& imageBounds) const;

  bool operator==(const dng_gain_grid& other) const;

 private:
  dng_point_int32 fPoints;
  dng_point_real64 fSpacing;
  dng_point_real64 fOrigin;
  uint32_t fPlanes;
  uint32_t fRowStep;
  std::unique_ptr<dng_memory_block> fBlock;
};

// Walks a grid along one image row of one gain plane, one column at a
// time; the bilinear evaluation is redone only where a grid column is
// crossed.
class dng_gain_grid_sampler {
 public:
  dng_gain_grid_sampler(const dng_gain_grid& grid,
                        const dng_rect_int32& imageBounds, int32_t row,
                        int32_t column, uint32_t plane);

  float Gain() const { return fBase + fStep * float(fIndex); }
  void Step();

 private:
  float Entry(int32_t column) const;
  void ResetColumn();

  const dng_gain_grid& fGrid;
  double fScaleV;
  double fScaleH;
  double fOffsetV;
  double fOffsetH;
  // 64 bits so that stepping past the last column cannot overflow.
  int64_t fColumn;
  uint32_t fPlane;
  int32_t fFirstRow = 0;
  int32_t fLastRow = 0;
  float fRowFraction = 0.0f;
  int64_t fResetColumn = 0;
  float fBase = 0.0f;
  float fStep = 0.0f;
  uint32_t fIndex = 0;
};

class dng_opcode_GainMap : public dng_inplace_opcode {
 public:
  dng_opcode_GainMap(const dng_opcode_area& area,
                     std::unique_ptr<dng_gain_grid> grid);
  dng_opcode_GainMap(dng_host& host, dng_stream& stream);
  ~dng_opcode_GainMap() override;

  void WriteParameters(dng_stream& stream) const override;
  uint32_t BufferPixelTypeFor(uint32_t imagePixelType) override;
  dng_rect_int32 AffectedBounds(const dng_rect_int32& imageBounds) override;
  void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                   dng_pixel_buffer& buffer, const dng_rect_int32& tile,
                   const dng_rect_int32& imageBounds) override;

  const dng_opcode_area& Area() const { return fAreaSpec; }
  const dng_gain_grid& Grid() const { return *fGrid; }

 private:
  dng_opcode_area fAreaSpec;
  std::unique_ptr<dng_gain_grid> fGrid;
};
