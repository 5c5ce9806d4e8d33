/*
 * Keeps a coarse grid of gains and multiplies image samples by values interpolated from it. A grid
 * is built empty by its constructor or filled from a stream by ReadFrom, and WriteTo stores the
 * same fields in the same order. For each selected row of a tile and each plane, ProcessArea
 * creates a sampler, which blends two grid rows once and then moves along the image columns.
 * Positions are relative to the bounds of the whole image, so results do not depend on how it is
 * cut into tiles.
 */
#include "dng/opcodes/dng_gain_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_stream.h"

namespace {

// Points, spacing, origin and planes.
constexpr uint64_t kGridHeaderBytes = 44;

uint64_t GainBytes(const dng_point_int32& points, uint32_t planes) {
  return uint64_t(uint32_t(points.v)) * uint32_t(points.h) * planes * 4;
}

// Column numbers come from doubles that far-off grids make huge; they are
// limited while still doubles so the conversion stays defined.
int64_t CeilToColumn(double x) {
  // NaN fails both range comparisons below, so without this test it would reach the integer
  // conversion, which is undefined for it.
  if (std::isnan(x)) return 0;
  const double c = std::ceil(x);
  if (c <= double(INT32_MIN)) return INT32_MIN;
  if (c >= double(INT32_MAX)) return INT32_MAX;
  return int64_t(c);
}

}  // namespace

// ------------------------------------------------------------ dng_gain_grid

dng_gain_grid::dng_gain_grid(dng_memory_allocator& allocator,
                             const dng_point_int32& points,
                             const dng_point_real64& spacing,
                             const dng_point_real64& origin, uint32_t planes)
    : fPoints(points), fSpacing(spacing), fOrigin(origin), fPlanes(planes) {
  // Here a bad shape is a caller's mistake and raises a program error; ReadFrom reports the same
  // fault in stored data as bad format.
  if (points.v < 1 || points.h < 1 || planes < 1)
    ThrowProgramError("Empty gain grid");
  const uint64_t bytes = GainBytes(points, planes);
  // The allocator is given a 32-bit byte count, so larger sizes must be refused before the
  // narrowing below.
  if (bytes > 0xFFFFFFFFull) ThrowOutOfMemory("Gain grid too large");
  // With one grid row there is nothing to interpolate vertically. Fixed placement values also let
  // two such grids compare equal whatever spacing they were given.
  if (points.v == 1) {
    fSpacing.v = 1.0;
    fOrigin.v = 0.0;
  }
  if (points.h == 1) {
    fSpacing.h = 1.0;
    fOrigin.h = 0.0;
  }
  // Counted in floats, not bytes. Planes are interleaved: with 4 columns and 2 planes the step is
  // 8, and row 1, column 2, plane 1 is entry 8 + 4 + 1 = 13.
  fRowStep = planes * uint32_t(points.h);
  fBlock = allocator.NewBlock(uint32_t(bytes));
}

dng_gain_grid::~dng_gain_grid() = default;

const float* dng_gain_grid::Gains() const {
  return static_cast<const float*>(fBlock->Data());
}

float* dng_gain_grid::Gains() { return static_cast<float*>(fBlock->Data()); }

std::unique_ptr<dng_gain_grid> dng_gain_grid::ReadFrom(dng_host& host,
                                                       dng_stream& stream) {
  dng_point_int32 points;
  points.v = int32_t(stream.ReadU32());
  points.h = int32_t(stream.ReadU32());
  dng_point_real64 spacing;
  spacing.v = stream.ReadReal64();
  spacing.h = stream.ReadReal64();
  dng_point_real64 origin;
  origin.v = stream.ReadReal64();
  origin.h = stream.ReadReal64();
  const uint32_t planes = stream.ReadU32();

  // Done before the checks below, so a stored spacing of zero is accepted along an axis that has a
  // single point.
  if (points.v == 1) {
    spacing.v = 1.0;
    origin.v = 0.0;
  }
  if (points.h == 1) {
    spacing.h = 1.0;
    origin.h = 0.0;
  }

  // Writing the spacing tests as !(x > 0) rejects NaN along with zero and negative values.
  if (points.v < 1 || points.h < 1 || planes < 1 || !(spacing.v > 0.0) ||
      !(spacing.h > 0.0))
    ThrowBadFormat("Bad gain grid");
  // Infinite or undefined placement would break the column arithmetic.
  if (!std::isfinite(spacing.v) || !std::isfinite(spacing.h) ||
      !std::isfinite(origin.v) || !std::isfinite(origin.h))
    ThrowBadFormat("Bad gain grid placement");

  const uint64_t bytes = GainBytes(points, planes);
  if (bytes > 0xFFFFFFFFull) ThrowBadFormat("Gain grid too large");
  // The length check comes before the grid is built, because building it allocates the full block.
  CheckOpcodeBytesLeft(stream, bytes);

  auto grid = std::make_unique<dng_gain_grid>(host.Allocator(), points, spacing,
                                              origin, planes);
  float* gains = grid->Gains();
  const uint64_t count = bytes / 4;
  stream.ReadReal32Array(gains, uint32_t(count));
  return grid;
}

// A grid of 3 by 4 points with 2 planes takes 44 + 3 * 4 * 2 * 4 = 140 bytes.
uint64_t dng_gain_grid::PutStreamSize() const {
  return kGridHeaderBytes + GainBytes(fPoints, fPlanes);
}

// The field order must match ReadFrom. Row count, column count, two spacings, two origins and the
// plane count make up the 44 header bytes.
void dng_gain_grid::WriteTo(dng_stream& stream) const {
  stream.WriteU32(uint32_t(fPoints.v));
  stream.WriteU32(uint32_t(fPoints.h));
  stream.WriteReal64(fSpacing.v);
  stream.WriteReal64(fSpacing.h);
  stream.WriteReal64(fOrigin.v);
  stream.WriteReal64(fOrigin.h);
  stream.WriteU32(fPlanes);
  const float* gains = Gains();
  const uint64_t count = GainBytes(fPoints, fPlanes) / 4;
  for (uint64_t i = 0; i < count; ++i) stream.WriteReal32(gains[i]);
}

// Sets up a whole sampler for one value. Code that walks along a row should keep one sampler and
// call Step instead.
float dng_gain_grid::InterpolatedGain(int32_t row, int32_t col, uint32_t plane,
                                      const dng_rect_int32& imageBounds) const {
  return dng_gain_grid_sampler(*this, imageBounds, row, col, plane).Gain();
}

// The gains are compared only after shape and planes match, so both blocks hold the compared
// length. The comparison is bitwise: 0.0 and -0.0 count as different.
bool dng_gain_grid::operator==(const dng_gain_grid& other) const {
  return fPoints == other.fPoints && fSpacing == other.fSpacing &&
         fOrigin == other.fOrigin && fPlanes == other.fPlanes &&
         std::memcmp(Gains(), other.Gains(),
                     size_t(GainBytes(fPoints, fPlanes))) == 0;
}

// ---------------------------------------------------- dng_gain_grid_sampler

dng_gain_grid_sampler::dng_gain_grid_sampler(const dng_gain_grid& grid,
                                             const dng_rect_int32& imageBounds,
                                             int32_t row, int32_t column,
                                             uint32_t plane)
    : fGrid(grid),
      fScaleV(1.0 / double(imageBounds.H())),
      fScaleH(1.0 / double(imageBounds.W())),
      fOffsetV(0.5 - double(imageBounds.t)),
      fOffsetH(0.5 - double(imageBounds.l)),
      fColumn(column),
      fPlane(plane < grid.Planes() ? plane : grid.Planes() - 1) {
  // Vertical position in grid units, taken at the sample's centre. In an image with rows 0 to 99,
  // origin 0 and spacing 0.5, row 24 gives 24.5 / 100 / 0.5 = 0.49, which blends grid rows 0 and 1
  // with fraction 0.49.
  const int32_t pointsV = grid.Points().v;
  const double y =
      ((double(row) + fOffsetV) * fScaleV - grid.Origin().v) / grid.Spacing().v;
  // Rows above the first grid point, and a NaN position, take the first grid row unchanged.
  if (!(y > 0.0)) {
    fFirstRow = fLastRow = 0;
    fRowFraction = 0.0f;
  } else if (y < double(pointsV - 1)) {
    // Since y is below pointsV - 1, i + 1 is still a valid grid row.
    const int32_t i = int32_t(y);
    fFirstRow = i;
    fLastRow = i + 1;
    fRowFraction = float(y - double(i));
  } else {
    fFirstRow = fLastRow = pointsV - 1;
    fRowFraction = 0.0f;
  }
  // Must come last: it calls Entry, which needs the row pair, fraction and plane set above.
  ResetColumn();
}

// Gain at one grid column, blended between the two grid rows chosen by the constructor.
float dng_gain_grid_sampler::Entry(int32_t column) const {
  const double f = fRowFraction;
  return float(double(fGrid.Gain(fFirstRow, column, fPlane)) * (1.0 - f) +
               double(fGrid.Gain(fLastRow, column, fPlane)) * f);
}

// Evaluates the gain at fColumn and finds the first column where that straight line stops holding.
// Clearing fIndex makes Gain() return fBase here.
void dng_gain_grid_sampler::ResetColumn() {
  const int32_t pointsH = fGrid.Points().h;
  const double spacing = fGrid.Spacing().h;
  const double origin = fGrid.Origin().h;
  const double x = ((double(fColumn) + fOffsetH) * fScaleH - origin) / spacing;

  if (!(x > 0.0)) {
    fBase = Entry(0);
    fStep = 0.0f;
    // The gain stays flat until the sample centre reaches the origin. With width 8, left edge 0
    // and origin 0.25 the boundary is 0.25 * 8 - 0.5 = 1.5, so column 2 is evaluated anew.
    fResetColumn = CeilToColumn(origin / fScaleH - fOffsetH);
  } else if (x >= double(pointsH - 1)) {
    fBase = Entry(pointsH - 1);
    fStep = 0.0f;
    // Right of the last grid point the gain stays constant, so no further reset is wanted on this
    // row.
    fResetColumn = INT32_MAX;
  } else {
    const int32_t j = int32_t(x);
    const float e0 = Entry(j);
    const float d = Entry(j + 1) - e0;
    fBase = float(double(e0) + double(d) * (x - double(j)));
    // One image column moves x by fScaleH / spacing. With width 8, spacing 0.5 and origin 0 that
    // is 0.25, and cell 0 ends at 0.5 * 8 - 0.5 = 3.5, so the next reset falls on column 4.
    fStep = float(double(d) * fScaleH / spacing);
    fResetColumn =
        CeilToColumn((double(j + 1) * spacing + origin) / fScaleH - fOffsetH);
  }
  fIndex = 0;
}

// Between boundaries only fIndex grows. Gain() multiplies it by fStep, so rounding errors do not
// add up from column to column.
void dng_gain_grid_sampler::Step() {
  ++fColumn;
  // At or past the boundary: a rounded boundary must not be stepped over.
  if (fColumn >= fResetColumn)
    ResetColumn();
  else
    ++fIndex;
}

// ------------------------------------------------------- dng_opcode_GainMap

dng_opcode_GainMap::dng_opcode_GainMap(const dng_opcode_area& area,
                                       std::unique_ptr<dng_gain_grid> grid)
    : dng_inplace_opcode(dngOpcode_GainMap, dngVersion_1_3_0_0, kFlag_None),
      fAreaSpec(area),
      fGrid(std::move(grid)) {
  // The other methods dereference fGrid without testing it.
  if (!fGrid) ThrowProgramError("Gain map without a grid");
}

dng_opcode_GainMap::dng_opcode_GainMap(dng_host& host, dng_stream& stream)
    : dng_inplace_opcode(dngOpcode_GainMap, stream, "GainMap") {
  const uint32_t size = stream.ReadU32();
  const uint64_t start = stream.Position();
  fAreaSpec.Read(stream);
  fGrid = dng_gain_grid::ReadFrom(host, stream);
  // The declared size must equal what the area and grid really consumed, or the next reader would
  // start at the wrong place.
  if (stream.Position() != start + size)
    ThrowBadFormat("GainMap parameter size");
}

dng_opcode_GainMap::~dng_opcode_GainMap() = default;

void dng_opcode_GainMap::WriteParameters(dng_stream& stream) const {
  // The area takes 32 bytes; with a 140-byte grid the stored size is 172.
  const uint64_t size = 32 + fGrid->PutStreamSize();
  if (size > 0xFFFFFFFFull) ThrowProgramError("Gain map too large to store");
  stream.WriteU32(uint32_t(size));
  fAreaSpec.Write(stream);
  fGrid->WriteTo(stream);
}

uint32_t dng_opcode_GainMap::BufferPixelTypeFor(uint32_t) {
  return kPixelType_real32;
}

dng_rect_int32 dng_opcode_GainMap::AffectedBounds(
    const dng_rect_int32& imageBounds) {
  return fAreaSpec.SelectedBounds(imageBounds);
}

void dng_opcode_GainMap::ProcessArea(dng_negative&, uint32_t,
                                     dng_pixel_buffer& buffer,
                                     const dng_rect_int32& tile,
                                     const dng_rect_int32& imageBounds) {
  // The loops start at the overlap's top-left corner and advance by the pitches, so that corner
  // must itself be a selected sample.
  const dng_rect_int32 overlap = fAreaSpec.SelectedBounds(tile);
  if (overlap.IsEmpty()) return;

  const uint32_t colPitch = fAreaSpec.fColPitch;
  // Rounds up: 7 columns at pitch 3 select offsets 0, 3 and 6, so 3 samples.
  const uint32_t cols =
      uint32_t((uint64_t(overlap.W()) + colPitch - 1) / colPitch);
  const ptrdiff_t colStep = ptrdiff_t(colPitch) * buffer.fColStep;
  const uint32_t planeEnd = fAreaSpec.PlaneEnd(buffer.fPlanes);

  for (uint32_t plane = fAreaSpec.fPlane; plane < planeEnd; ++plane) {
    // Image planes beyond the grid's last plane reuse that last plane.
    const uint32_t mapPlane = std::min(plane, fGrid->Planes() - 1);
    // The 64-bit row cannot wrap when a large pitch carries it past the bottom.
    for (int64_t row = overlap.t; row < overlap.b; row += fAreaSpec.fRowPitch) {
      // A fresh sampler per row, because its row pair and fraction are fixed at construction.
      dng_gain_grid_sampler sampler(*fGrid, imageBounds, int32_t(row),
                                    overlap.l, mapPlane);
      float* p = buffer.DirtyPixel_real32(int32_t(row), overlap.l, plane);
      for (uint32_t j = 0; j < cols; ++j, p += colStep) {
        *p = std::min(*p * sampler.Gain(), 1.0f);
        // The sampler moves one image column at a time; stepping past the
        // last selected column would be wasted.
        if (j + 1 < cols)
          for (uint32_t k = 0; k < colPitch; ++k) sampler.Step();
      }
    }
  }
}
