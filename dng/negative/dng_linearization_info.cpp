/*
 * Turns stage-1 raw samples into 16-bit or float output by subtracting a black level and scaling
 * so that white reaches the top of the range. ParseFromInfo loads the parameters and rounds the
 * blacks, FinishParse fills in a missing active area, and Linearize runs an area task over that
 * area. The task makes one plane object per source plane, whose constructor turns the parameters
 * into black and lookup tables, so the tile loops have little left to compute. Tiles arrive in
 * stage-1 coordinates, while the output and the black pattern count from the active area's
 * top-left corner. The parameters must be final before Linearize, because the tables are built
 * once from them.
 */
#include "dng/negative/dng_linearization_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_types.h"
#include "dng/negative/dng_negative.h"

namespace {

// 65535 x 256: the integer path works in 24.8 fixed point of 16-bit output.
constexpr double kFixedScale = 16776960.0;

// A table that must lie inside the stream: `count` values of `valueSize`
// bytes at `offset`.
void CheckTableInStream(dng_stream& stream, uint64_t offset, uint64_t count,
                        uint32_t valueSize) {
  // A zero size would make the byte total zero, and a table of whatever count would then pass the
  // range test below.
  if (valueSize == 0) ThrowBadFormat("Table of an unknown type");
  // The product is taken in 64 bits, so a 32-bit count times a small value size cannot wrap.
  const uint64_t bytes = count * valueSize;
  const uint64_t length = stream.TotalLength();
  // Testing the offset first keeps length - offset from wrapping below zero. With a length of 100
  // and an offset of 96, two 2-byte values just fit, while three need 6 bytes and fail.
  if (offset > length || bytes > length - offset)
    ThrowEndOfFile("Table lies beyond the stream");
}

// Converts deltas of whatever numeric type the tag has into doubles, so later code deals with one
// format. The range check uses the stored type's size, while the allocation uses the size of a
// double.
std::unique_ptr<dng_memory_block> ReadDeltas(dng_host& host, dng_stream& stream,
                                             uint32_t type, uint32_t count,
                                             uint64_t offset) {
  CheckTableInStream(stream, offset, count, TagTypeByteSize(type));
  // The allocation size below is a 32-bit product. A count of 536870912 times 8 is exactly 2^32
  // and would wrap to 0, so the limit is tested in 64 bits first.
  if (uint64_t(count) * sizeof(double) > UINT32_MAX)
    ThrowBadFormat("Too many black deltas");
  std::unique_ptr<dng_memory_block> block =
      host.AllocateBlock(count * uint32_t(sizeof(double)));
  double* values = static_cast<double*>(block->Data());
  stream.SeekForReading(offset);
  // The values are read in sequence from the single seek above, so no other stream access may come
  // between.
  for (uint32_t j = 0; j < count; ++j) values[j] = stream.ReadTypedReal64(type);
  return block;
}

// The number of deltas is not stored anywhere; it follows from the block size, so 80 bytes mean 10
// deltas. A missing block counts as 0.
uint32_t DoubleCount(const std::unique_ptr<dng_memory_block>& block) {
  return block ? block->ByteCount() / uint32_t(sizeof(double)) : 0;
}

}  // namespace

// dng_linearization_info

dng_linearization_info::dng_linearization_info() = default;

dng_linearization_info::~dng_linearization_info() = default;

// Each old table is dropped before its new count is tested, so parsing a directory without that
// table leaves nothing from an earlier parse. RoundBlacks has to come last, because it needs the
// pattern and both delta tables in place.
void dng_linearization_info::ParseFromInfo(dng_host& host, dng_stream& stream,
                                           dng_info& info) {
  const dng_ifd* ifd = info.MainIFD();
  if (!ifd) ThrowBadFormat("No main image");

  fActiveArea = ifd->fActiveArea;

  // The copy loop runs to this count, so it is capped at the size of fMaskedArea; further masked
  // areas are dropped.
  fMaskedAreaCount = std::min<uint32_t>(ifd->fMaskedAreaCount, kMaxMaskedAreas);
  for (uint32_t j = 0; j < fMaskedAreaCount; ++j)
    fMaskedArea[j] = ifd->fMaskedArea[j];

  fLinearizationTable.reset();
  if (ifd->fLinearizationTableCount) {
    const uint32_t count = ifd->fLinearizationTableCount;
    // Samples looked up in the table have at most 16 bits, so entries past 65536 could not be
    // reached. The limit also keeps count * 2 far from overflowing.
    if (count > 65536) ThrowBadFormat("Linearization table too long");
    CheckTableInStream(stream, ifd->fLinearizationTableOffset, count, 2);
    fLinearizationTable = host.AllocateBlock(count * 2);
    uint16_t* table = static_cast<uint16_t*>(fLinearizationTable->Data());
    stream.SeekForReading(ifd->fLinearizationTableOffset);
    stream.ReadU16Array(table, count);
  }

  // The repeat counts are taken over unchecked. MaxBlackLevel and RoundBlacks clamp them to 1..8,
  // but dng_linearize_plane rejects values outside that range.
  fBlackLevelRepeatRows = ifd->fBlackLevelRepeatRows;
  fBlackLevelRepeatCols = ifd->fBlackLevelRepeatCols;
  for (uint32_t r = 0; r < kMaxBlackPattern; ++r)
    for (uint32_t c = 0; c < kMaxBlackPattern; ++c)
      for (uint32_t p = 0; p < kMaxPlanes; ++p)
        fBlackLevel[r][c][p] = ifd->fBlackLevel[r][c][p];

  fBlackDeltaH.reset();
  if (ifd->fBlackLevelDeltaHCount)
    fBlackDeltaH =
        ReadDeltas(host, stream, ifd->fBlackLevelDeltaHType,
                   ifd->fBlackLevelDeltaHCount, ifd->fBlackLevelDeltaHOffset);

  fBlackDeltaV.reset();
  if (ifd->fBlackLevelDeltaVCount)
    fBlackDeltaV =
        ReadDeltas(host, stream, ifd->fBlackLevelDeltaVType,
                   ifd->fBlackLevelDeltaVCount, ifd->fBlackLevelDeltaVOffset);

  for (uint32_t p = 0; p < kMaxPlanes; ++p)
    fWhiteLevel[p] = ifd->fWhiteLevel[p];

  RoundBlacks();
}

// Must follow ParseFromInfo, which overwrites fActiveArea. Without a stage-1 image an empty area
// stays empty, and dng_linearize_image later refuses it.
void dng_linearization_info::FinishParse(dng_host&, dng_negative& negative) {
  if (fActiveArea.IsEmpty() && negative.Stage1Image())
    fActiveArea = negative.Stage1Image()->Bounds();
}

// The task's constructor makes the checks and builds the tables, so bad parameters throw before
// the first tile is written. The area passed on is in stage-1 coordinates, not those of dstImage.
void dng_linearization_info::Linearize(dng_host& host,
                                       const dng_image& srcImage,
                                       dng_image& dstImage) {
  dng_linearize_image task(host, *this, srcImage, dstImage);
  host.RunAreaTask(task, fActiveArea);
}

// The V deltas vary down the image, so they hold one value per row; the H deltas below hold one
// per column.
const double* dng_linearization_info::RowBlacks() const {
  return fBlackDeltaV ? static_cast<const double*>(fBlackDeltaV->Data())
                      : nullptr;
}

const double* dng_linearization_info::ColumnBlacks() const {
  return fBlackDeltaH ? static_cast<const double*>(fBlackDeltaH->Data())
                      : nullptr;
}

uint32_t dng_linearization_info::RowBlackCount() const {
  return DoubleCount(fBlackDeltaV);
}

uint32_t dng_linearization_info::ColumnBlackCount() const {
  return DoubleCount(fBlackDeltaH);
}

// Works without visiting pixels. Row and column deltas combine freely, so for each pattern cell
// the largest black is the cell's level plus the largest delta of the columns and of the rows that
// share its phase.
double dng_linearization_info::MaxBlackLevel(uint32_t plane) const {
  const uint32_t rows =
      std::clamp<uint32_t>(fBlackLevelRepeatRows, 1, kMaxBlackPattern);
  const uint32_t cols =
      std::clamp<uint32_t>(fBlackLevelRepeatCols, 1, kMaxBlackPattern);
  if (plane >= kMaxPlanes) ThrowProgramError("Plane out of range");

  // These stay zero for a phase that has no delta, which leaves the pattern level unchanged.
  double maxDeltaH[kMaxBlackPattern] = {};
  if (const double* deltas = ColumnBlacks()) {
    const uint32_t count = ColumnBlackCount();
    for (uint32_t j = 0; j < count; ++j) {
      const uint32_t k = j % cols;
      // The first delta of a phase is assigned rather than compared with the initial 0, so a phase
      // with purely negative deltas keeps its negative maximum. With 2 columns and deltas -3, 1,
      // -5, 4 the maxima are -3 and 4.
      maxDeltaH[k] = j < cols ? deltas[j] : std::max(maxDeltaH[k], deltas[j]);
    }
  }

  double maxDeltaV[kMaxBlackPattern] = {};
  if (const double* deltas = RowBlacks()) {
    const uint32_t count = RowBlackCount();
    for (uint32_t j = 0; j < count; ++j) {
      const uint32_t k = j % rows;
      maxDeltaV[k] = j < rows ? deltas[j] : std::max(maxDeltaV[k], deltas[j]);
    }
  }

  double result = 0.0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      const double black =
          fBlackLevel[r][c][plane] + maxDeltaH[c] + maxDeltaV[r];
      // The first cell is taken unconditionally, so a plane whose blacks are all negative gives a
      // negative result instead of 0.
      if ((r == 0 && c == 0) || black > result) result = black;
    }
  }
  return result;
}

// The indices are not checked here: row and col must be below kMaxBlackPattern and plane below
// kMaxPlanes.
dng_ratio_u32 dng_linearization_info::BlackLevelRatio(uint32_t row,
                                                      uint32_t col,
                                                      uint32_t plane) const {
  dng_ratio_u32 ratio;
  ratio.AssignReal64(fBlackLevel[row][col][plane], uint32_t(fBlackDenom));
  return ratio;
}

// Without row deltas the result is 0/1 for whatever index is given; with them, index must be below
// RowBlackCount.
dng_ratio_s32 dng_linearization_info::RowBlackRatio(uint32_t index) const {
  dng_ratio_s32 ratio(0, 1);
  if (const double* deltas = RowBlacks())
    ratio.AssignReal64(deltas[index], uint32_t(fBlackDenom));
  return ratio;
}

dng_ratio_s32 dng_linearization_info::ColumnBlackRatio(uint32_t index) const {
  dng_ratio_s32 ratio(0, 1);
  if (const double* deltas = ColumnBlacks())
    ratio.AssignReal64(deltas[index], uint32_t(fBlackDenom));
  return ratio;
}

// The denominator is settled before a value changes, because the ratio methods used for rounding
// read fBlackDenom. Each value goes to a ratio and back, so the doubles used for linearizing equal
// the ratios handed out: at 256, a level of 64.3 becomes 16461/256 = 64.30078125.
void dng_linearization_info::RoundBlacks() {
  const uint32_t rows =
      std::clamp<uint32_t>(fBlackLevelRepeatRows, 1, kMaxBlackPattern);
  const uint32_t cols =
      std::clamp<uint32_t>(fBlackLevelRepeatCols, 1, kMaxBlackPattern);

  // Magnitudes are compared, since a large negative delta needs as many bits in its numerator as a
  // positive one.
  double maxAbs = 0.0;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t p = 0; p < kMaxPlanes; ++p)
        maxAbs = std::max(maxAbs, std::fabs(fBlackLevel[r][c][p]));
  if (const double* deltas = RowBlacks())
    for (uint32_t j = 0; j < RowBlackCount(); ++j)
      maxAbs = std::max(maxAbs, std::fabs(deltas[j]));
  if (const double* deltas = ColumnBlacks())
    for (uint32_t j = 0; j < ColumnBlackCount(); ++j)
      maxAbs = std::max(maxAbs, std::fabs(deltas[j]));

  // The limit is 1966080000, a little below 2^31, so numerators also fit a signed ratio. A largest
  // black of 65535 keeps 256, as 16776960 is below the limit; 10000000 would give 2560000000 at
  // 256, so the denominator drops to 128.
  fBlackDenom = 256;
  while (fBlackDenom > 1 && double(fBlackDenom) * maxAbs >= 30000.0 * 65536.0)
    fBlackDenom >>= 1;

  for (uint32_t r = 0; r < kMaxBlackPattern; ++r)
    for (uint32_t c = 0; c < kMaxBlackPattern; ++c)
      for (uint32_t p = 0; p < kMaxPlanes; ++p)
        fBlackLevel[r][c][p] = BlackLevelRatio(r, c, p).AsReal64();

  if (fBlackDeltaV) {
    double* deltas = static_cast<double*>(fBlackDeltaV->Data());
    for (uint32_t j = 0; j < RowBlackCount(); ++j)
      deltas[j] = RowBlackRatio(j).AsReal64();
  }
  if (fBlackDeltaH) {
    double* deltas = static_cast<double*>(fBlackDeltaH->Data());
    for (uint32_t j = 0; j < ColumnBlackCount(); ++j)
      deltas[j] = ColumnBlackRatio(j).AsReal64();
  }
}

// dng_linearize_plane

dng_linearize_plane::dng_linearize_plane(dng_host& host,
                                         const dng_linearization_info& info,
                                         const dng_image& srcImage,
                                         dng_image& dstImage, uint32_t plane)
    : fSrcImage(srcImage),
      fDstImage(dstImage),
      fPlane(plane),
      fActiveArea(info.fActiveArea),
      fSrcPixelType(srcImage.PixelType()),
      fDstPixelType(dstImage.PixelType()) {
  if (fSrcPixelType != kPixelType_uint8 && fSrcPixelType != kPixelType_uint16 &&
      fSrcPixelType != kPixelType_uint32)
    ThrowProgramError("Unsupported source pixel type");
  if (fDstPixelType != kPixelType_uint16 && fDstPixelType != kPixelType_real32)
    ThrowProgramError("Unsupported destination pixel type");
  if (plane >= dng_linearization_info::kMaxPlanes)
    ThrowProgramError("Plane out of range");

  // Both repeat counts serve as divisors and array bounds below, so an empty or oversized pattern
  // has to stop here.
  const uint32_t repeatRows = info.fBlackLevelRepeatRows;
  const uint32_t repeatCols = info.fBlackLevelRepeatCols;
  if (repeatRows < 1 || repeatRows > dng_linearization_info::kMaxBlackPattern ||
      repeatCols < 1 || repeatCols > dng_linearization_info::kMaxBlackPattern)
    ThrowBadFormat("Black pattern size");

  // The delta counts are compared with the active area, not with the full raw image, because
  // Process subtracts the area's corner before it indexes.
  const uint32_t activeWidth = fActiveArea.W();
  const uint32_t activeHeight = fActiveArea.H();
  const double* deltaH = info.ColumnBlacks();
  const double* deltaV = info.RowBlacks();
  // The tables index the deltas by active-area column and row.
  if (deltaH && info.ColumnBlackCount() < activeWidth)
    ThrowBadFormat("Too few column black deltas");
  if (deltaV && info.RowBlackCount() < activeHeight)
    ThrowBadFormat("Too few row black deltas");

  // 32-bit sources and float outputs go through float tables; the remaining type pairs start out
  // on the integer path and may still be moved to float below.
  fReal32 =
      fSrcPixelType == kPixelType_uint32 || fDstPixelType == kPixelType_real32;

  // The largest black is used, so even the pixel with the highest black has white above it.
  // Writing the test as a negated comparison also rejects NaN.
  const double range = info.fWhiteLevel[plane] - info.MaxBlackLevel(plane);
  if (!(range > 0.0)) ThrowBadFormat("White level not above black");
  fScale = float(1.0 / range);
  // Taken back from the rounded float, so that table entries use the same factor Process applies
  // to 32-bit samples. It also feeds the 128 limit: 128 * 16776960 = 2147450880 still fits an
  // int32. With white 65535, a range of 512 gives 127.998 and stays integer, while 511 gives
  // 128.25 and switches to float.
  const double scale = fScale;

  // When the white lies within 1/128 of the range above zero, 24.8 entries
  // of samples and blacks both saturate and their difference is lost;
  // floats keep it.
  if (!fReal32 && info.fWhiteLevel[plane] * scale >= 128.0) fReal32 = true;

  // Integer entries are 24.8 fixed point; RoundToNearestInt saturates, so
  // a tiny white-black range cannot overflow the conversion.
  auto storeEntry = [this](void* table, uint32_t index, double value) {
    // fReal32 is read at the time of the call, so it must have its final value before the first
    // entry is stored. Both entry types take 4 bytes, which lets the allocations ignore the
    // choice.
    if (fReal32)
      static_cast<float*>(table)[index] = float(value);
    else
      static_cast<int32_t*>(table)[index] =
          RoundToNearestInt(value * kFixedScale);
  };

  // 2-D black table.
  if (deltaH) {
    // Column deltas need a full active-area row for each pattern row, with the pattern level
    // already added in.
    fBlack_2D_rows = repeatRows;
    fBlack_2D_cols = activeWidth;
  } else if (repeatCols > 1) {
    fBlack_2D_rows = repeatRows;
    fBlack_2D_cols = repeatCols;
  }
  // Zero rows stand for "no 2-D table", both here and in Process. The table then carries the whole
  // pattern level, and the 1-D table must not add it again.
  if (fBlack_2D_rows) {
    fBlack_2D_buffer = host.AllocateBlock(
        ComputeBlockByteCount(fBlack_2D_cols, fBlack_2D_rows, 1, 4));
    void* table = fBlack_2D_buffer->Data();
    for (uint32_t i = 0; i < fBlack_2D_rows; ++i) {
      for (uint32_t j = 0; j < fBlack_2D_cols; ++j) {
        double x = info.fBlackLevel[i][j % repeatCols][plane];
        if (deltaH) x += deltaH[j];
        storeEntry(table, i * fBlack_2D_cols + j, x * scale);
      }
    }
  }

  // 1-D black table.
  if (deltaV) {
    // Row deltas differ on each line, so the table spans the active height instead of one pattern
    // period.
    fBlack_1D_rows = activeHeight;
  } else if (fBlack_2D_rows == 0 &&
             (repeatRows > 1 || fSrcPixelType != kPixelType_uint16)) {
    // With one constant black and 16-bit samples this is skipped, and the black goes straight into
    // the lookup table. Other sample types get a table here even when it has a single row.
    fBlack_1D_rows = repeatRows;
  }
  if (fBlack_1D_rows) {
    fBlack_1D_buffer =
        host.AllocateBlock(ComputeBlockByteCount(fBlack_1D_rows, 1, 1, 4));
    void* table = fBlack_1D_buffer->Data();
    for (uint32_t i = 0; i < fBlack_1D_rows; ++i) {
      double x = 0.0;
      // Column 0 is enough: without a 2-D table the pattern is one column wide. When a 2-D table
      // exists, x starts at 0 and holds the row delta alone.
      if (fBlack_2D_rows == 0) x = info.fBlackLevel[i % repeatRows][0][plane];
      if (deltaV) x += deltaV[i];
      storeEntry(table, i, x * scale);
    }
  }

  // Lookup table by stored value.
  if (fSrcPixelType != kPixelType_uint32) {
    // 32-bit samples get no lookup table, since theirs would need 2^32 entries; Process multiplies
    // them by fScale, and the linearization table is not applied to them.
    const uint16_t* lin = nullptr;
    uint32_t linCount = 0;
    if (info.fLinearizationTable &&
        info.fLinearizationTable->ByteCount() >= 2) {
      lin = static_cast<const uint16_t*>(info.fLinearizationTable->Data());
      linCount = info.fLinearizationTable->ByteCount() / 2;
    }
    auto L = [lin, linCount](uint32_t v) -> double {
      if (!lin) return double(v);
      return double(lin[std::min(v, linCount - 1)]);
    };

    // With black tables an entry is an unclamped scaled sample, because blacks are still to be
    // subtracted. Without them an entry is the finished output value.
    const bool blackTables = fBlack_1D_rows || fBlack_2D_rows;
    const uint32_t entrySize =
        (blackTables || fReal32) ? 4 : uint32_t(sizeof(uint16_t));
    fLookupTable = host.AllocateBlock(65536 * entrySize);
    void* table = fLookupTable->Data();

    if (blackTables) {
      for (uint32_t v = 0; v < 65536; ++v) storeEntry(table, v, scale * L(v));
    } else {
      // Reached when the pattern is a single level, so cell 0,0 is the black of the whole plane.
      const double black = info.fBlackLevel[0][0][plane];
      for (uint32_t v = 0; v < 65536; ++v) {
        // For a black of 512 and a white of 16383 the range is 15871: values up to 512 give 0, and
        // values from 16383 upward give 1.0, stored as 65535 in 16-bit output.
        const double h = PinReal64(0.0, scale * (L(v) - black), 1.0);
        if (fDstPixelType == kPixelType_uint16)
          static_cast<uint16_t*>(table)[v] = uint16_t(h * 65535.0 + 0.5);
        else
          static_cast<float*>(table)[v] = float(h);
      }
    }
  }
}

dng_linearize_plane::~dng_linearize_plane() = default;

// Reads the tables and changes no member. The tile has to lie inside the active area, otherwise
// the row and column phases taken from it would start from negative numbers.
void dng_linearize_plane::Process(const dng_rect_int32& srcTile) {
  const dng_rect_int32 dstTile =
      OffsetRectByNegative(srcTile, fActiveArea.TopLeft());

  dng_const_tile_buffer srcBuffer(fSrcImage, srcTile);
  dng_dirty_tile_buffer dstBuffer(fDstImage, dstTile);

  const uint32_t cols = srcTile.W();
  const int32_t sStep = srcBuffer.fColStep;
  const int32_t dStep = dstBuffer.fColStep;
  const bool dst16 = fDstPixelType == kPixelType_uint16;

  // Plain table mapping.
  if (!fBlack_1D_rows && !fBlack_2D_rows &&
      fSrcPixelType != kPixelType_uint32) {
    // The lookup entry is already the final output, so no black or clamp is applied here.
    for (int32_t row = srcTile.t; row < srcTile.b; ++row) {
      const int32_t dRow = row - fActiveArea.t;
      for (uint32_t i = 0; i < cols; ++i) {
        uint32_t v;
        if (fSrcPixelType == kPixelType_uint8)
          v = srcBuffer.ConstPixel_uint8(row, srcTile.l, fPlane)[i * sStep];
        else
          v = srcBuffer.ConstPixel_uint16(row, srcTile.l, fPlane)[i * sStep];
        if (dst16)
          dstBuffer.DirtyPixel_uint16(dRow, dstTile.l, fPlane)[i * dStep] =
              static_cast<const uint16_t*>(fLookupTable->Data())[v];
        else
          dstBuffer.DirtyPixel_real32(dRow, dstTile.l, fPlane)[i * dStep] =
              static_cast<const float*>(fLookupTable->Data())[v];
      }
    }
    return;
  }

  for (int32_t row = srcTile.t; row < srcTile.b; ++row) {
    const int32_t dRow = row - fActiveArea.t;
    const int32_t dCol = dstTile.l;

    const uint8_t* s8 = nullptr;
    const uint16_t* s16 = nullptr;
    const uint32_t* s32 = nullptr;
    if (fSrcPixelType == kPixelType_uint8)
      s8 = srcBuffer.ConstPixel_uint8(row, srcTile.l, fPlane);
    else if (fSrcPixelType == kPixelType_uint16)
      s16 = srcBuffer.ConstPixel_uint16(row, srcTile.l, fPlane);
    else
      s32 = srcBuffer.ConstPixel_uint32(row, srcTile.l, fPlane);

    // Just one of the three pointers is set per row, so the null tests select the sample type.
    auto sample = [&](uint32_t i) -> uint32_t {
      if (s8) return s8[ptrdiff_t(i) * sStep];
      if (s16) return s16[ptrdiff_t(i) * sStep];
      return s32[ptrdiff_t(i) * sStep];
    };

    // Phases count from the active area's corner, not from the tile or the raw image. With a table
    // as tall as the active area the remainder is the row itself.
    const uint32_t row1D = fBlack_1D_rows ? uint32_t(dRow) % fBlack_1D_rows : 0;
    const uint32_t row2D = fBlack_2D_rows ? uint32_t(dRow) % fBlack_2D_rows : 0;
    // A tile may start in the middle of a pattern, so the column phase starts from the tile's
    // output column: column 5 of a 2-column pattern starts at phase 1.
    uint32_t phase2D = fBlack_2D_cols ? uint32_t(dCol) % fBlack_2D_cols : 0;

    if (fReal32) {
      const float b1 =
          fBlack_1D_rows
              ? static_cast<const float*>(fBlack_1D_buffer->Data())[row1D]
              : 0.0f;
      const float* b2Row =
          fBlack_2D_rows ? static_cast<const float*>(fBlack_2D_buffer->Data()) +
                               size_t(row2D) * fBlack_2D_cols
                         : nullptr;
      // The table is missing just for 32-bit sources, and those take the s32 branch below.
      const float* lut = fLookupTable
                             ? static_cast<const float*>(fLookupTable->Data())
                             : nullptr;
      for (uint32_t i = 0; i < cols; ++i) {
        float x;
        if (s32)
          x = fScale * float(sample(i)) - b1;
        else
          x = lut[sample(i)] - b1;
        if (b2Row) {
          x -= b2Row[phase2D];
          if (++phase2D == fBlack_2D_cols) phase2D = 0;
        }
        // Clamping must wait until both blacks are off: a sample above 1.0 may still come back
        // into range when its black is subtracted.
        x = std::clamp(x, 0.0f, 1.0f);
        if (dst16)
          dstBuffer.DirtyPixel_uint16(dRow, dCol, fPlane)[i * dStep] =
              uint16_t(x * 65535.0f + 0.5f);
        else
          dstBuffer.DirtyPixel_real32(dRow, dCol, fPlane)[i * dStep] = x;
      }
    } else {
      // 64 bits hold the difference of two saturated 32-bit entries without overflow.
      const int64_t b1 =
          fBlack_1D_rows
              ? static_cast<const int32_t*>(fBlack_1D_buffer->Data())[row1D]
              : 0;
      const int32_t* b2Row =
          fBlack_2D_rows
              ? static_cast<const int32_t*>(fBlack_2D_buffer->Data()) +
                    size_t(row2D) * fBlack_2D_cols
              : nullptr;
      const int32_t* lut = static_cast<const int32_t*>(fLookupTable->Data());
      uint16_t* dPtr = dstBuffer.DirtyPixel_uint16(dRow, dCol, fPlane);
      for (uint32_t i = 0; i < cols; ++i) {
        // The 128 makes the shift round to nearest, halves upward.
        int64_t k = int64_t(lut[sample(i)]) - (b1 - 128);
        if (b2Row) {
          k -= b2Row[phase2D];
          if (++phase2D == fBlack_2D_cols) phase2D = 0;
        }
        // The arithmetic shift drops the 8 fraction bits. A difference of 384, or 1.5 output
        // steps, becomes 512 with the added 128 and gives 2; negative results are clamped to 0 on
        // the next line.
        k >>= 8;
        dPtr[ptrdiff_t(i) * dStep] = uint16_t(std::clamp<int64_t>(k, 0, 65535));
      }
    }
  }
}

// dng_linearize_image

dng_linearize_image::dng_linearize_image(dng_host& host,
                                         const dng_linearization_info& info,
                                         const dng_image& srcImage,
                                         dng_image& dstImage)
    : fSrcImage(srcImage), fDstImage(dstImage), fActiveArea(info.fActiveArea) {
  // An intersection equal to the active area proves that it lies wholly inside the source, so
  // tiles cut from it stay within the raw image.
  if (fActiveArea.IsEmpty() ||
      IntersectRects(fActiveArea, srcImage.Bounds()) != fActiveArea)
    ThrowBadFormat("Active area outside the raw image");
  const dng_rect_int32 dstArea =
      OffsetRectByNegative(fActiveArea, fActiveArea.TopLeft());
  if (IntersectRects(dstArea, dstImage.Bounds()) != dstArea)
    ThrowProgramError("Linearized image smaller than the active area");
  // fPlaneTask has four slots, and each source plane writes to the output plane of the same
  // number.
  if (srcImage.Planes() > 4 || dstImage.Planes() < srcImage.Planes())
    ThrowProgramError("Linearized planes");

  fMaxTileSize = dng_point_int32(1024, 1024);

  for (uint32_t p = 0; p < srcImage.Planes(); ++p) {
    // The nothrow form covers just the allocation of the object. Exceptions from the plane's
    // constructor pass through, and the unique_ptr members release the planes already built.
    fPlaneTask[p].reset(new (std::nothrow) dng_linearize_plane(
        host, info, srcImage, dstImage, p));
    if (!fPlaneTask[p]) ThrowOutOfMemory();
  }
}

dng_linearize_image::~dng_linearize_image() = default;

dng_rect_int32 dng_linearize_image::RepeatArea1() const {
  return fSrcImage.RepeatTileArea();
}

// The output grid is moved into stage-1 coordinates, where tiles are cut. For an active area
// starting at row 16, an output tile edge at row 256 corresponds to source row 272.
dng_rect_int32 dng_linearize_image::RepeatArea2() const {
  return OffsetRectBy(fDstImage.RepeatTileArea(), fActiveArea.TopLeft());
}

void dng_linearize_image::ProcessTile(uint32_t, const dng_rect_int32& tile,
                                      dng_abort_sniffer*) {
  // Slots beyond the source's plane count are null and are skipped.
  for (auto& plane : fPlaneTask)
    if (plane) plane->Process(tile);
}
