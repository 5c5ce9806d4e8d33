/*
 * Implements operations that either trim the whole image or rewrite selected samples in place:
 * through a lookup table, a polynomial, or an offset or factor per row or column. An object is
 * built from caller values, where faults are program errors, or from a stream, where they are bad
 * format; WriteParameters produces the layout that the stream constructor reads. For the sample
 * operations, BufferPixelTypeFor names the buffer type and ProcessArea then handles one tile. The
 * polynomial and the two delta operations also compute their scaling in BufferPixelTypeFor, so it
 * must run before ProcessArea. The float operations share ForSelected for the walk over planes,
 * rows and columns.
 */
#include "dng/opcodes/dng_misc_opcodes.h"

#include <algorithm>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_reference.h"
#include "dng/io/dng_stream.h"

namespace {

// The argument order matters for NaN: std::min passes it on and std::max then returns lo, so NaN
// ends up as the lower limit.
inline float Pin32(float lo, float x, float hi) {
  return std::max(lo, std::min(x, hi));
}

// Selected rows or columns of an overlap: how many lie below `extent`
// when counting by `pitch`.
inline uint32_t SelectedCount(uint32_t extent, uint32_t pitch) {
  // Rounds up, as offset 0 is always selected: extent 7 at pitch 3 gives (7 + 2) / 3 = 3, for
  // offsets 0, 3 and 6. The sum is 64-bit because a large pitch could wrap it in 32.
  return uint32_t((uint64_t(extent) + pitch - 1) / pitch);
}

// Steps through the selected samples of one plane of a float buffer.
template <typename F>
void ForSelected(dng_pixel_buffer& buffer, const dng_rect_int32& overlap,
                 const dng_opcode_area& area, F&& f) {
  // The callback gets a reference to the sample and its row and column in image coordinates, which
  // the per-line operations need to find their table entry.
  const uint32_t planeEnd = area.PlaneEnd(buffer.fPlanes);
  for (uint32_t plane = area.fPlane; plane < planeEnd; ++plane) {
    // Counting starts at the overlap's top, so that row must be a selected one; the same holds for
    // its left column. The 64-bit counter survives a large pitch added near the end of the range.
    for (int64_t row = overlap.t; row < overlap.b; row += area.fRowPitch) {
      float* p = buffer.DirtyPixel_real32(int32_t(row), overlap.l, plane);
      const ptrdiff_t step = ptrdiff_t(area.fColPitch) * buffer.fColStep;
      const uint32_t cols = SelectedCount(overlap.W(), area.fColPitch);
      for (uint32_t j = 0; j < cols; ++j, p += step)
        f(*p, int32_t(row), int32_t(overlap.l + int64_t(j) * area.fColPitch));
    }
  }
}

}  // namespace

// ------------------------------------------------------------- TrimBounds

dng_opcode_TrimBounds::dng_opcode_TrimBounds(const dng_rect_int32& bounds)
    : dng_opcode(dngOpcode_TrimBounds, dngVersion_1_3_0_0, kFlag_None),
      fBounds(bounds) {
  // An empty rectangle from a caller is a program error; the same from a stream is bad format.
  if (bounds.IsEmpty()) ThrowProgramError("Empty trim bounds");
}

dng_opcode_TrimBounds::dng_opcode_TrimBounds(dng_stream& stream)
    : dng_opcode(dngOpcode_TrimBounds, stream, "TrimBounds") {
  // Four 32-bit edges make 16 bytes, and no other size is accepted.
  if (stream.ReadU32() != 16) ThrowBadFormat("TrimBounds parameter size");
  // The order is top, left, bottom, right. Edges are stored as unsigned words and converted back,
  // so negative coordinates survive a round trip.
  fBounds.t = int32_t(stream.ReadU32());
  fBounds.l = int32_t(stream.ReadU32());
  fBounds.b = int32_t(stream.ReadU32());
  fBounds.r = int32_t(stream.ReadU32());
  if (fBounds.IsEmpty()) ThrowBadFormat("Empty trim bounds");
}

void dng_opcode_TrimBounds::WriteParameters(dng_stream& stream) const {
  stream.WriteU32(16);
  stream.WriteU32(uint32_t(fBounds.t));
  stream.WriteU32(uint32_t(fBounds.l));
  stream.WriteU32(uint32_t(fBounds.b));
  stream.WriteU32(uint32_t(fBounds.r));
}

void dng_opcode_TrimBounds::Apply(dng_host&, dng_negative&,
                                  std::unique_ptr<dng_image>& image) {
  // The rectangle must lie wholly inside the image; it is not clipped to fit. For an image with
  // bottom 100, a trim bottom of 120 intersects to 100, differs from fBounds and is refused.
  if (fBounds.IsEmpty() || IntersectRects(fBounds, image->Bounds()) != fBounds)
    ThrowBadFormat("Trim bounds outside the image");
  image->TrimTo(fBounds);
}

// --------------------------------------------------------------- MapTable

dng_opcode_MapTable::dng_opcode_MapTable(dng_host& host,
                                         const dng_opcode_area& area,
                                         const uint16_t* table, uint32_t count)
    : dng_inplace_opcode(dngOpcode_MapTable, dngVersion_1_3_0_0, kFlag_None),
      fAreaSpec(area),
      fCount(count) {
  // At least one entry is needed, because FillTable repeats the last one.
  if (count == 0 || count > kTableEntries || !table)
    ThrowProgramError("Bad MapTable entry count");
  // The block has full size whatever the count, leaving room for the padding that FillTable adds.
  fTable = host.AllocateBlock(kTableEntries * sizeof(uint16_t));
  FillTable(table);
}

dng_opcode_MapTable::dng_opcode_MapTable(dng_host& host, dng_stream& stream)
    : dng_inplace_opcode(dngOpcode_MapTable, stream, "MapTable") {
  const uint32_t size = stream.ReadU32();
  fAreaSpec.Read(stream);
  fCount = stream.ReadU32();
  // The fixed part is 32 bytes of area and 4 of count, followed by 2 bytes per entry: 256 entries
  // need a size of 548. The upper limit on fCount also keeps the read below within the block.
  if (fCount == 0 || fCount > kTableEntries ||
      uint64_t(size) != 36 + 2 * uint64_t(fCount))
    ThrowBadFormat("Bad MapTable parameters");
  fTable = host.AllocateBlock(kTableEntries * sizeof(uint16_t));
  uint16_t* entries = static_cast<uint16_t*>(fTable->Data());
  stream.ReadU16Array(entries, fCount);
  // The entries were read straight into the block, so null asks for the padding only.
  FillTable(nullptr);
}

dng_opcode_MapTable::~dng_opcode_MapTable() = default;

// Copies fCount entries if a source is given, then repeats the last one to the end of the block.
// With entries 0, 10, 20, every sample from 2 upwards maps to 20. Needs fTable allocated and
// fCount at least 1.
void dng_opcode_MapTable::FillTable(const uint16_t* table) {
  uint16_t* entries = static_cast<uint16_t*>(fTable->Data());
  if (table) std::copy(table, table + fCount, entries);
  // Every 16-bit sample gets a mapping, so the kernel needs no bounds test.
  std::fill(entries + fCount, entries + kTableEntries, entries[fCount - 1]);
}

const uint16_t* dng_opcode_MapTable::Table() const {
  return static_cast<const uint16_t*>(fTable->Data());
}

// Writes only the first fCount entries; the padding is rebuilt on reading.
void dng_opcode_MapTable::WriteParameters(dng_stream& stream) const {
  stream.WriteU32(36 + 2 * fCount);
  fAreaSpec.Write(stream);
  stream.WriteU32(fCount);
  const uint16_t* entries = Table();
  for (uint32_t i = 0; i < fCount; ++i) stream.WriteU16(entries[i]);
}

// Samples must arrive as 16-bit integers, since each one is used directly as a table index.
uint32_t dng_opcode_MapTable::BufferPixelTypeFor(uint32_t) {
  return kPixelType_uint16;
}

dng_rect_int32 dng_opcode_MapTable::AffectedBounds(
    const dng_rect_int32& imageBounds) {
  return fAreaSpec.SelectedBounds(imageBounds);
}

void dng_opcode_MapTable::ProcessArea(dng_negative&, uint32_t,
                                      dng_pixel_buffer& buffer,
                                      const dng_rect_int32& tile,
                                      const dng_rect_int32&) {
  const dng_rect_int32 overlap = fAreaSpec.SelectedBounds(tile);
  if (overlap.IsEmpty()) return;

  // The counts are taken from the clipped overlap, so a tile that covers part of the area maps
  // only its own share.
  const uint32_t rows = SelectedCount(overlap.H(), fAreaSpec.fRowPitch);
  const uint32_t cols = SelectedCount(overlap.W(), fAreaSpec.fColPitch);
  // A single row or column needs no step, whatever its pitch.
  const int32_t rowStep =
      rows > 1 ? int32_t(int64_t(buffer.fRowStep) * fAreaSpec.fRowPitch) : 0;
  // The step is narrowed to 32 bits, and a pitch far wider than the overlap might not fit. With
  // two or more columns selected, the pitch is smaller than the overlap's width.
  const int32_t colStep =
      cols > 1 ? int32_t(int64_t(buffer.fColStep) * fAreaSpec.fColPitch) : 0;

  const uint32_t planeEnd = fAreaSpec.PlaneEnd(buffer.fPlanes);
  for (uint32_t plane = fAreaSpec.fPlane; plane < planeEnd; ++plane) {
    // Each plane gets its own call, starting at the first selected sample of the overlap.
    gDngKernels.MapArea16(buffer.DirtyPixel_uint16(overlap.t, overlap.l, plane),
                          1, rows, cols, 0, rowStep, colStep, Table());
  }
}

// ---------------------------------------------------------- MapPolynomial

dng_opcode_MapPolynomial::dng_opcode_MapPolynomial(const dng_opcode_area& area,
                                                   uint32_t degree,
                                                   const double* coefficient)
    : dng_inplace_opcode(dngOpcode_MapPolynomial, dngVersion_1_3_0_0,
                         kFlag_None),
      fAreaSpec(area),
      fDegree(degree) {
  if (degree > kMaxDegree || !coefficient)
    ThrowProgramError("Bad MapPolynomial degree");
  // A degree of n means n + 1 coefficients. Trailing zeros are then dropped from the degree, so
  // 0.5, 1, 0 given with degree 2 becomes degree 1 and takes the cheaper path in ProcessArea.
  for (uint32_t j = 0; j <= degree; ++j) fCoefficient[j] = coefficient[j];
  while (fDegree > 0 && fCoefficient[fDegree] == 0.0) --fDegree;
}

dng_opcode_MapPolynomial::dng_opcode_MapPolynomial(dng_stream& stream)
    : dng_inplace_opcode(dngOpcode_MapPolynomial, stream, "MapPolynomial") {
  const uint32_t size = stream.ReadU32();
  fAreaSpec.Read(stream);
  fDegree = stream.ReadU32();
  // The fixed 44 bytes are 32 of area, 4 of degree and 8 for coefficient 0; each further degree
  // adds 8, so degree 2 needs 60. The degree is tested first, which keeps the loop below inside
  // the array.
  if (fDegree > kMaxDegree || uint64_t(size) != 44 + 8 * uint64_t(fDegree))
    ThrowBadFormat("Bad MapPolynomial parameters");
  // Trailing zeros keep counting towards the degree here, so writing the opcode again gives the
  // same number of coefficients.
  for (uint32_t j = 0; j <= fDegree; ++j) fCoefficient[j] = stream.ReadReal64();
}

// Stores the double coefficients as given, not the rescaled float copies that ProcessArea uses.
void dng_opcode_MapPolynomial::WriteParameters(dng_stream& stream) const {
  stream.WriteU32(44 + 8 * fDegree);
  fAreaSpec.Write(stream);
  stream.WriteU32(fDegree);
  for (uint32_t j = 0; j <= fDegree; ++j) stream.WriteReal64(fCoefficient[j]);
}

uint32_t dng_opcode_MapPolynomial::BufferPixelTypeFor(uint32_t imagePixelType) {
  // At stage 1 the polynomial is defined on raw integer values, while the
  // float buffer holds them scaled to 0..1.
  double scale = 1.0;
  // At other stages the scale stays 1 and the pixel type is not examined.
  if (Stage() == 1) {
    switch (imagePixelType) {
      case kPixelType_uint16:
        scale = 65535.0;
        break;
      case kPixelType_uint32:
        scale = 4294967295.0;
        break;
      case kPixelType_real32:
        scale = 1.0;
        break;
      default:
        ThrowBadFormat("MapPolynomial on an unsupported pixel type");
    }
  }
  // With raw value s * x, the scaled result is P(s * x) / s. Coefficient 0 is therefore divided by
  // s, coefficient 1 is unchanged, and coefficient j is multiplied by s to the power j - 1. For
  // 16-bit data a constant of 655.35 becomes 0.01, and coefficient 2 is multiplied by 65535.
  fCoefficient32[0] = float(fCoefficient[0] / scale);
  double power = 1.0;
  for (uint32_t j = 1; j <= kMaxDegree; ++j) {
    fCoefficient32[j] = float(fCoefficient[j] * power);
    power *= scale;
  }
  return kPixelType_real32;
}

dng_rect_int32 dng_opcode_MapPolynomial::AffectedBounds(
    const dng_rect_int32& imageBounds) {
  return fAreaSpec.SelectedBounds(imageBounds);
}

void dng_opcode_MapPolynomial::ProcessArea(dng_negative&, uint32_t,
                                           dng_pixel_buffer& buffer,
                                           const dng_rect_int32& tile,
                                           const dng_rect_int32&) {
  const dng_rect_int32 overlap = fAreaSpec.SelectedBounds(tile);
  if (overlap.IsEmpty()) return;

  // These are the rescaled coefficients, which are valid only after BufferPixelTypeFor has run for
  // the image's pixel type.
  const float* w = fCoefficient32;
  const float w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4];

  switch (fDegree) {
    case 0: {
      // The result does not depend on the sample, so it is limited once and then stored
      // everywhere.
      const float y = Pin32(0.0f, w0, 1.0f);
      ForSelected(buffer, overlap, fAreaSpec,
                  [y](float& x, int32_t, int32_t) { x = y; });
      break;
    }
    case 1:
      // With a constant term the line can leave the range at either end, so both limits are
      // applied.
      if (w0 != 0.0f) {
        ForSelected(buffer, overlap, fAreaSpec,
                    [w0, w1](float& x, int32_t, int32_t) {
                      x = Pin32(0.0f, w1 * x + w0, 1.0f);
                    });
      } else if (w1 > 0.0f) {
        // With no constant term and a positive slope, a non-negative sample cannot turn negative,
        // so the upper limit is enough.
        ForSelected(
            buffer, overlap, fAreaSpec,
            [w1](float& x, int32_t, int32_t) { x = std::min(w1 * x, 1.0f); });
      } else {
        // With a zero or negative slope and no constant term, non-negative samples give at most 0,
        // which is the lower limit.
        ForSelected(buffer, overlap, fAreaSpec,
                    [](float& x, int32_t, int32_t) { x = 0.0f; });
      }
      break;
    case 2:
      // Nested form needs one multiplication per degree. With w0 = 0.1, w1 = 0.5, w2 = 0.4 and x =
      // 0.5 it gives (0.2 + 0.5) * 0.5 + 0.1 = 0.45.
      ForSelected(buffer, overlap, fAreaSpec, [=](float& x, int32_t, int32_t) {
        x = Pin32(0.0f, (w2 * x + w1) * x + w0, 1.0f);
      });
      break;
    case 3:
      ForSelected(buffer, overlap, fAreaSpec, [=](float& x, int32_t, int32_t) {
        x = Pin32(0.0f, ((w3 * x + w2) * x + w1) * x + w0, 1.0f);
      });
      break;
    case 4:
      ForSelected(buffer, overlap, fAreaSpec, [=](float& x, int32_t, int32_t) {
        x = Pin32(0.0f, (((w4 * x + w3) * x + w2) * x + w1) * x + w0, 1.0f);
      });
      break;
    // Handles degrees above 4 by building each power from the one before. The sample is
    // overwritten only after the sum is complete, because every term needs the original x.
    default: {
      const uint32_t degree = fDegree;
      ForSelected(buffer, overlap, fAreaSpec,
                  [w, degree](float& x, int32_t, int32_t) {
                    float y = w[0];
                    float power = 1.0f;
                    for (uint32_t j = 1; j <= degree; ++j) {
                      power *= x;
                      y += w[j] * power;
                    }
                    x = Pin32(0.0f, y, 1.0f);
                  });
      break;
    }
  }
}

// ------------------------------------------------ per-row and per-column

dng_opcode_PerLineTable::dng_opcode_PerLineTable(
    uint32_t opcodeID, bool perRow, const dng_opcode_area& area,
    std::unique_ptr<dng_memory_block> table)
    : dng_inplace_opcode(opcodeID, dngVersion_1_3_0_0, kFlag_None),
      fAreaSpec(area),
      fPerRow(perRow),
      fTable(std::move(table)) {
  // An empty area would select every sample with no entries to use.
  if (area.fArea.IsEmpty() || area.fPlanes < 1 || area.fRowPitch < 1 ||
      area.fColPitch < 1)
    ThrowProgramError("Bad per-line opcode area");
  // Count() works from fAreaSpec and fPerRow, which the initialiser list has already set. A block
  // larger than needed is accepted; a smaller one would be read past its end.
  if (!fTable || uint64_t(fTable->ByteCount()) < 4 * uint64_t(Count()))
    ThrowProgramError("Per-line opcode table does not fit its area");
}

dng_opcode_PerLineTable::dng_opcode_PerLineTable(uint32_t opcodeID, bool perRow,
                                                 const char* name,
                                                 dng_host& host,
                                                 dng_stream& stream)
    : dng_inplace_opcode(opcodeID, stream, name), fPerRow(perRow) {
  const uint32_t size = stream.ReadU32();
  fAreaSpec.Read(stream);
  // The table has one entry per selected line of the area, so an area without extent gives no
  // usable count.
  if (fAreaSpec.fArea.IsEmpty()) ThrowBadFormat("Per-line opcode without area");
  const uint32_t count = stream.ReadU32();
  // The stored count must agree with the one derived from the area, because ProcessArea finds
  // entries by position in the area. Five entries need a size of 36 + 20 = 56.
  if (count != Count() || uint64_t(size) != 36 + 4 * uint64_t(count))
    ThrowBadFormat("Per-line opcode table does not fit its area");
  CheckOpcodeBytesLeft(stream, 4 * uint64_t(count));
  // The product fits in 32 bits: the check above found 36 + 4 * count equal to a 32-bit size.
  fTable = host.AllocateBlock(4 * count);
  float* entries = static_cast<float*>(fTable->Data());
  stream.ReadReal32Array(entries, count);
}

dng_opcode_PerLineTable::~dng_opcode_PerLineTable() = default;

// Rows or columns are counted as selected by the pitch, not by the full extent of the area.
uint32_t dng_opcode_PerLineTable::Count() const {
  return fPerRow ? fAreaSpec.RowCount() : fAreaSpec.ColCount();
}

const float* dng_opcode_PerLineTable::Entries() const {
  return static_cast<const float*>(fTable->Data());
}

// Checked access for single entries. The ProcessArea methods index Entries() directly and rely on
// the overlap staying inside the area.
float dng_opcode_PerLineTable::Entry(uint32_t index) const {
  if (index >= Count()) ThrowProgramError("Per-line entry index");
  return Entries()[index];
}

// The count written is derived from the area, so the result passes the stream constructor's check
// on count and size.
void dng_opcode_PerLineTable::WriteParameters(dng_stream& stream) const {
  const uint32_t count = Count();
  stream.WriteU32(36 + 4 * count);
  fAreaSpec.Write(stream);
  stream.WriteU32(count);
  const float* entries = Entries();
  for (uint32_t i = 0; i < count; ++i) stream.WriteReal32(entries[i]);
}

// Used as it stands by the scale operations, whose factors have no unit. The delta operations
// override it to convert their offsets as well.
uint32_t dng_opcode_PerLineTable::BufferPixelTypeFor(uint32_t) {
  return kPixelType_real32;
}

dng_rect_int32 dng_opcode_PerLineTable::AffectedBounds(
    const dng_rect_int32& imageBounds) {
  return fAreaSpec.SelectedBounds(imageBounds);
}

namespace {

// Offsets are given in units of the image's own samples, while the float buffer runs from 0 to 1.
// For 16-bit data an offset of 655.35 becomes 0.01; float images use theirs unchanged.
float DeltaScaleFor(uint32_t imagePixelType) {
  switch (imagePixelType) {
    case kPixelType_uint16:
      return float(1.0 / 65535.0);
    case kPixelType_uint32:
      return float(1.0 / 4294967295.0);
    case kPixelType_real32:
      return 1.0f;
    default:
      ThrowBadFormat("Delta opcode on an unsupported pixel type");
  }
}

}  // namespace

// The flag true means one table entry per selected row; the column variants pass false.
dng_opcode_DeltaPerRow::dng_opcode_DeltaPerRow(
    const dng_opcode_area& area, std::unique_ptr<dng_memory_block> table)
    : dng_opcode_PerLineTable(dngOpcode_DeltaPerRow, true, area,
                              std::move(table)) {}

dng_opcode_DeltaPerRow::dng_opcode_DeltaPerRow(dng_host& host,
                                               dng_stream& stream)
    : dng_opcode_PerLineTable(dngOpcode_DeltaPerRow, true, "DeltaPerRow", host,
                              stream) {}

// Besides naming the buffer type it stores fScale, which ProcessArea uses, so the object is tied
// to the pixel type of the latest call.
uint32_t dng_opcode_DeltaPerRow::BufferPixelTypeFor(uint32_t imagePixelType) {
  fScale = DeltaScaleFor(imagePixelType);
  return kPixelType_real32;
}

void dng_opcode_DeltaPerRow::ProcessArea(dng_negative&, uint32_t,
                                         dng_pixel_buffer& buffer,
                                         const dng_rect_int32& tile,
                                         const dng_rect_int32&) {
  const dng_rect_int32 overlap = fAreaSpec.SelectedBounds(tile);
  if (overlap.IsEmpty()) return;
  const float* table = Entries();
  // Entries are counted from the top of the area, not of the tile's overlap; otherwise each tile
  // would start again at entry 0.
  const int32_t top = fAreaSpec.fArea.t;
  const uint32_t pitch = fAreaSpec.fRowPitch;
  const float scale = fScale;
  ForSelected(buffer, overlap, fAreaSpec, [=](float& x, int32_t row, int32_t) {
    // With top 10 and pitch 2, row 14 uses entry (14 - 10) / 2 = 2. The subtraction is 64-bit,
    // since the distance between two 32-bit coordinates may not fit in 32 bits.
    const float d = table[(int64_t(row) - top) / pitch] * scale;
    // An offset can have either sign, so both limits are applied.
    x = Pin32(0.0f, x + d, 1.0f);
  });
}

dng_opcode_DeltaPerColumn::dng_opcode_DeltaPerColumn(
    const dng_opcode_area& area, std::unique_ptr<dng_memory_block> table)
    : dng_opcode_PerLineTable(dngOpcode_DeltaPerColumn, false, area,
                              std::move(table)) {}

dng_opcode_DeltaPerColumn::dng_opcode_DeltaPerColumn(dng_host& host,
                                                     dng_stream& stream)
    : dng_opcode_PerLineTable(dngOpcode_DeltaPerColumn, false, "DeltaPerColumn",
                              host, stream) {}

uint32_t dng_opcode_DeltaPerColumn::BufferPixelTypeFor(
    uint32_t imagePixelType) {
  // Uses the same conversion as the row variant and, like it, has to be set before any tile is
  // processed.
  fScale = DeltaScaleFor(imagePixelType);
  return kPixelType_real32;
}

void dng_opcode_DeltaPerColumn::ProcessArea(dng_negative&, uint32_t,
                                            dng_pixel_buffer& buffer,
                                            const dng_rect_int32& tile,
                                            const dng_rect_int32&) {
  const dng_rect_int32 overlap = fAreaSpec.SelectedBounds(tile);
  if (overlap.IsEmpty()) return;
  const float* table = Entries();
  // The index is measured from the area's left edge, so neighbouring tiles agree on which entry
  // belongs to a column.
  const int32_t left = fAreaSpec.fArea.l;
  const uint32_t pitch = fAreaSpec.fColPitch;
  const float scale = fScale;
  ForSelected(buffer, overlap, fAreaSpec, [=](float& x, int32_t, int32_t col) {
    // Every row of the overlap walks the same entries: with left 4 and pitch 3, columns 4, 7 and
    // 10 use entries 0, 1 and 2.
    const float d = table[(int64_t(col) - left) / pitch] * scale;
    x = Pin32(0.0f, x + d, 1.0f);
  });
}

// The caller's table is moved into the base class, which checks its size against the area and owns
// it from then on.
dng_opcode_ScalePerRow::dng_opcode_ScalePerRow(
    const dng_opcode_area& area, std::unique_ptr<dng_memory_block> table)
    : dng_opcode_PerLineTable(dngOpcode_ScalePerRow, true, area,
                              std::move(table)) {}

dng_opcode_ScalePerRow::dng_opcode_ScalePerRow(dng_host& host,
                                               dng_stream& stream)
    : dng_opcode_PerLineTable(dngOpcode_ScalePerRow, true, "ScalePerRow", host,
                              stream) {}

void dng_opcode_ScalePerRow::ProcessArea(dng_negative&, uint32_t,
                                         dng_pixel_buffer& buffer,
                                         const dng_rect_int32& tile,
                                         const dng_rect_int32&) {
  const dng_rect_int32 overlap = fAreaSpec.SelectedBounds(tile);
  if (overlap.IsEmpty()) return;
  const float* table = Entries();
  // As with the row offsets, the entry number is the distance from the area's top divided by the
  // row pitch.
  const int32_t top = fAreaSpec.fArea.t;
  const uint32_t pitch = fAreaSpec.fRowPitch;
  // No lower bound: a negative factor is left to the conversion back.
  ForSelected(buffer, overlap, fAreaSpec, [=](float& x, int32_t row, int32_t) {
    x = std::min(x * table[(int64_t(row) - top) / pitch], 1.0f);
  });
}

dng_opcode_ScalePerColumn::dng_opcode_ScalePerColumn(
    const dng_opcode_area& area, std::unique_ptr<dng_memory_block> table)
    : dng_opcode_PerLineTable(dngOpcode_ScalePerColumn, false, area,
                              std::move(table)) {}

dng_opcode_ScalePerColumn::dng_opcode_ScalePerColumn(dng_host& host,
                                                     dng_stream& stream)
    : dng_opcode_PerLineTable(dngOpcode_ScalePerColumn, false, "ScalePerColumn",
                              host, stream) {}

// Multiplies each selected sample by its column's factor. No pixel-type scale is involved, because
// a factor means the same for raw and for 0 to 1 values.
void dng_opcode_ScalePerColumn::ProcessArea(dng_negative&, uint32_t,
                                            dng_pixel_buffer& buffer,
                                            const dng_rect_int32& tile,
                                            const dng_rect_int32&) {
  const dng_rect_int32 overlap = fAreaSpec.SelectedBounds(tile);
  if (overlap.IsEmpty()) return;
  const float* table = Entries();
  const int32_t left = fAreaSpec.fArea.l;
  const uint32_t pitch = fAreaSpec.fColPitch;
  ForSelected(buffer, overlap, fAreaSpec, [=](float& x, int32_t, int32_t col) {
    // Only the upper limit is applied: 0.8 with a factor of 1.5 gives 1.2 and is stored as 1,
    // while a negative product is stored as it is.
    x = std::min(x * table[(int64_t(col) - left) / pitch], 1.0f);
  });
}
