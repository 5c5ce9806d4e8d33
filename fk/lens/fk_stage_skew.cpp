/*
 * Resamples an image through an affine matrix as two one-dimensional passes, vertical then
 * horizontal, each reading at offset + along x i + across x j in 32.32 fixed point. Each pass must
 * get its filter from SetupWeights before areas are asked for or pixels processed, as that call
 * also shifts the offset and sets the window limits. SrcArea and SrcTileSize tell how much source
 * a tile needs; processing narrows the limits to the buffer and hands positions to the kernels. A
 * pass without shear uses one start for all rows or one phase per row, while a sheared vertical
 * pass goes through transposed strips in per-thread scratch.
 */
#include "fk/lens/fk_stage_skew.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_matrix.h"
#include "fk/lens/fk_fixed_point.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

constexpr int64_t kSkewOne = int64_t(1) << 32;
constexpr int64_t kHalf = int64_t(1) << 31;
// Half of one of the 128 phases: rounds the phase taken from the top 7
// fraction bits to the nearest.
constexpr int64_t kHalfPhase = int64_t(1) << 24;
// Positions stay well inside the 64-bit range, so that stepping past an
// area's last pixel cannot overflow either.
constexpr double kPositionLimit = 4611686018427387904.0;  // 2^62

constexpr int64_t kStepLimit = int64_t(1) << 62;

// The shift rounds down, so -0.5 gives -1 and the fraction left over is never negative.
inline int32_t Whole(int64_t x) { return int32_t(x >> 32); }

// 13 becomes 16.
inline int32_t RoundUp8(int32_t x) { return (x + 7) & ~7; }

const char* const kTemp1 = "fk_stage_skew_v_temp1";
const char* const kTemp2 = "fk_stage_skew_v_temp2";

}  // namespace

fk_stage_skew::fk_stage_skew(bool vertical, int64_t offset, int64_t along,
                             int64_t across, int32_t low, int32_t high,
                             uint32_t planes)
    : fOffset(offset),
      fAlong(along),
      fAcross(across),
      fLow(low),
      fHigh(high),
      fVertical(vertical) {
  // Low is inclusive and high exclusive, so at least one source pixel is there to pin to.
  if (high <= low) ThrowProgramError("Empty skew bounds");
  // Steps of 2^30 source pixels per pixel are no pass to run, and keep
  // every product below inside 64 bits.
  if (FixedAbs(FixedPin(-kStepLimit, along, kStepLimit)) == kStepLimit ||
      FixedAbs(FixedPin(-kStepLimit, across, kStepLimit)) == kStepLimit)
    ThrowProgramError("Skew step range");
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = false;
  fDstPlanes = planes;
}

fk_stage_skew::~fk_stage_skew() = default;

void fk_stage_skew::SetupWeights(dng_host& host, uint32_t filterOption) {
  // The offset is adjusted in place below, so a second call would shift the image.
  if (fSetUp) ThrowProgramError("Skew stage set up twice");
  // A mirrored pass resamples at the same scale, so the filter follows
  // the size of the step and not its sign.
  const double along = std::fabs(FixedToReal32(fAlong));
  // A step of zero counts as infinite magnification instead of dividing by zero.
  const double magnification =
      along > 0.0 ? 1.0 / along : std::numeric_limits<double>::infinity();
  const std::unique_ptr<dng_resample_bicubic_general> function =
      MakeResampleFunction(magnification, filterOption);
  fWeights.Build(magnification, *function, host.Allocator());

  // With along = 1, across = 0, offset = 0 and radius 2, the offset becomes -1 + 1/256.
  // Destination pixel 0 then starts its window at -1 with phase 0, which puts source pixel 0 on
  // tap 1, that is, radius - 1.
  const int64_t radius = fWeights.Radius();
  // From the pixel edge to its centre, then to the first tap's index.
  fOffset += (fAlong >> 1) + (fAcross >> 1);
  fOffset -= kHalf;
  fOffset += (1 - radius) * kSkewOne;
  fOffset += kHalfPhase;
  // These limits keep tap radius - 1 of every window between fLow and fHigh - 1. The taps before
  // it may still reach up to radius - 1 pixels below fLow, and SrcArea asks for those too.
  fMinTap = (int64_t(fLow) - radius + 1) * kSkewOne;
  fMaxTap = (int64_t(fHigh) - radius) * kSkewOne;
  fSetUp = true;
}

// Only the filtered axis changes; the other passes through. The last pixel is given inclusively,
// as SrcRange evaluates positions at real pixels.
dng_rect_int32 fk_stage_skew::SrcArea(const dng_rect_int32& dstArea) const {
  if (dstArea.IsEmpty()) return dstArea;
  const dng_rect_int32& d = dstArea;
  dng_rect_int32 s = d;
  if (fVertical)
    SrcRange(d.t, d.b - 1, d.l, d.r - 1, s.t, s.b);
  else
    SrcRange(d.l, d.r - 1, d.t, d.b - 1, s.l, s.r);
  return s;
}

// Depends on the tile's size and not its place, so one answer covers every tile of that size.
dng_point_int32 fk_stage_skew::SrcTileSize(const dng_point_int32& tile,
                                           const dng_rect_int32&) const {
  return fVertical ? dng_point_int32(SrcTileExtent(tile.v, tile.h), tile.h)
                   : dng_point_int32(tile.v, SrcTileExtent(tile.h, tile.v));
}

void fk_stage_skew::Prepare(fk_pipe&, uint32_t, uint32_t,
                            const dng_point_int32&, const dng_rect_int32&,
                            dng_memory_allocator&, dng_abort_sniffer*) {
  if (!fSetUp) ThrowProgramError("Skew stage not set up");
}

void fk_stage_skew::ForwardAreaList(fk_area_list& list,
                                    fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

dng_rect_int32 fk_stage_skew::MapArea(const dng_rect_int32& srcArea) const {
  return SrcArea(srcArea);
}

// The bound is worked out in doubles, so the test itself cannot overflow. As it sums magnitudes,
// passing it also keeps each product and partial sum below 2^62.
int64_t fk_stage_skew::Position(int32_t a, int32_t c) const {
  const double bound = std::fabs(double(fOffset)) +
                       std::fabs(double(a)) * std::fabs(double(fAlong)) +
                       std::fabs(double(c)) * std::fabs(double(fAcross));
  if (!(bound < kPositionLimit)) ThrowProgramError("Skew position range");
  return fOffset + int64_t(a) * fAlong + int64_t(c) * fAcross;
}

// Positions are linear in both coordinates, so the four corners bound all those between. Callers
// pass the exclusive ends, because their loops step once past the last row or column before
// stopping.
void fk_stage_skew::CheckRange(int32_t aFirst, int32_t aLast, int32_t cFirst,
                               int32_t cLast) const {
  (void)Position(aFirst, cFirst);
  (void)Position(aFirst, cLast);
  (void)Position(aLast, cFirst);
  (void)Position(aLast, cLast);
}

// Finds the lowest and highest window starts among the corners, then adds the taps of the last
// window to get an exclusive end. With pinned starts from -1 to 8 and 4 taps the range is -1 to
// 12.
void fk_stage_skew::SrcRange(int32_t aFirst, int32_t aLast, int32_t cFirst,
                             int32_t cLast, int32_t& first,
                             int32_t& end) const {
  const int64_t corners[4] = {Position(aFirst, cFirst), Position(aFirst, cLast),
                              Position(aLast, cFirst), Position(aLast, cLast)};
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int64_t p : corners) {
    // Pinned the same way as in processing, so no more source is requested than the windows can
    // use.
    const int32_t i = Whole(FixedPin(fMinTap, p, fMaxTap));
    lo = std::min(lo, i);
    hi = std::max(hi, i);
  }
  first = lo;
  end = int32_t(int64_t(hi) + Taps());
}

int32_t fk_stage_skew::SrcTileExtent(int32_t alongCount,
                                     int32_t acrossCount) const {
  // Counts steps between pixels, one fewer than the pixels themselves; an empty tile counts as
  // none.
  const int64_t a = std::max(alongCount - 1, 0);
  const int64_t c = std::max(acrossCount - 1, 0);
  const double bound = std::fabs(double(fAlong)) * double(a) +
                       std::fabs(double(fAcross)) * double(c);
  // The limit is 2^62, or 2^30 source pixels, which keeps the unsigned sum exact and its whole
  // part within int32_t.
  if (!(bound < 1073741824.0 * 4294967296.0))
    ThrowProgramError("Skew tile range");
  const uint64_t span = uint64_t(FixedAbs(fAlong)) * uint64_t(a) +
                        uint64_t(FixedAbs(fAcross)) * uint64_t(c);
  // Whole parts of two positions can differ by one more than the whole part of their distance, so
  // the 2 covers that with one to spare. With a step of 2, 256 pixels, no shear and 8 taps, this
  // gives 510 + 8 + 2 = 520.
  return int32_t(span >> 32) + int32_t(Taps()) + 2;
}

// Narrows the stage's limits to the windows the buffer can hold. With rows 0 to 100 and 4 taps the
// last full window starts at 96. For a caller that pins positions the limit is 97: 96.5 stays as
// it is, and 97.2 becomes 97 with phase 0.
void fk_stage_skew::BufferTaps(int32_t first, int32_t end, bool wholeParts,
                               int64_t& minTap, int64_t& maxTap) const {
  const int64_t taps = Taps();
  minTap = FixedMax(fMinTap, int64_t(first) * kSkewOne);
  // Pinning a whole position keeps the fraction of any position below
  // the bound, so a window may start one past the last that fits; there it
  // has phase 0, whose last weight is 0. Kernels pin whole parts and keep
  // every window inside.
  maxTap = FixedMin(fMaxTap,
                    (int64_t(end) - taps + (wholeParts ? 0 : 1)) * kSkewOne);
  // Not even one window fits, and going on would read outside the buffer.
  if (Whole(maxTap) < Whole(minTap)) ThrowProgramError("Skew source too small");
}

// Extra source planes are accepted; only the first fDstPlanes are read.
void fk_stage_skew::CheckReady(const fk_pipe_buffer_16& src) const {
  if (!fSetUp) ThrowProgramError("Skew stage not set up");
  if (src.Planes() < fDstPlanes) ThrowProgramError("Skew source planes");
}

// Horizontal pass

fk_stage_skew_h::fk_stage_skew_h(int64_t offset, int64_t along, int64_t across,
                                 int32_t left, int32_t right, uint32_t planes)
    : fk_stage_skew(false, offset, along, across, left, right, planes) {}

void fk_stage_skew_h::Process16Into(fk_pipe&, uint32_t, fk_pipe_buffer_16& src,
                                    fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  if (a.IsEmpty()) return;
  CheckReady(src);
  const dng_rect_int32 s = src.Area();
  int64_t minTap, maxTap;
  // The row kernels pin whole parts themselves, so every window must fit completely.
  BufferTaps(s.l, s.r, true, minTap, maxTap);
  CheckRange(a.l, a.r, a.t, a.b);
  // Positions count from the buffer's first column, so that no pointer is
  // formed outside it.
  const int64_t origin = int64_t(s.l) * kSkewOne;
  const int64_t lo = minTap - origin, hi = maxTap - origin;
  // The start of the table; the kernels find each phase from it by the stride.
  const int16_t* weights = fWeights.Weights16(0);
  const uint32_t taps = Taps(), stride = fWeights.WeightStep();
  const uint32_t cols = uint32_t(a.W());
  int64_t p = Position(a.l, a.t) - origin;

  // Without shear all rows share one start, so one call per plane lets the kernel reuse its
  // windows down the rows.
  if (fAcross == 0) {
    for (uint32_t plane = 0; plane < fDstPlanes; ++plane)
      gFkKernels.ResampleRows16(src.Signed(a.t, s.l, plane),
                                dst.Signed(a.t, a.l, plane), uint32_t(a.H()),
                                cols, src.RowStep(), dst.RowStep(), p, fAlong,
                                lo, hi, weights, taps, stride);
    return;
  }
  // With shear each row starts fAcross further on, so the windows are shared between the planes of
  // one row only.
  for (int32_t row = a.t; row < a.b; ++row, p += fAcross)
    gFkKernels.SkewResampleRow16(src.Signed(row, s.l), dst.Signed(row, a.l),
                                 cols, fDstPlanes, src.PlaneStep(),
                                 dst.PlaneStep(), p, fAlong, lo, hi, weights,
                                 taps, stride);
}

// Vertical pass

fk_stage_skew_v::fk_stage_skew_v(int64_t offset, int64_t along, int64_t across,
                                 int32_t top, int32_t bottom, uint32_t planes)
    : fk_stage_skew(true, offset, along, across, top, bottom, planes) {}

void fk_stage_skew_v::Prepare(fk_pipe& pipe, uint32_t threadCount,
                              uint32_t bufferKind,
                              const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea,
                              dng_memory_allocator& allocator,
                              dng_abort_sniffer* sniffer) {
  fk_stage_skew::Prepare(pipe, threadCount, bufferKind, dstTileSize, dstArea,
                         allocator, sniffer);
  // Cleared first, so that preparing again without shear keeps no sizes from an earlier run.
  fTemp1Bytes = fTemp2Bytes = 0;
  fTempSrcRows = fTempDstRows = 0;
  // The unsheared path filters straight from source to destination and needs no scratch.
  if (fAcross == 0) return;
  const dng_point_int32 srcTile = SrcTileSize(dstTileSize, dstArea);
  fTempSrcRows = RoundUp8(srcTile.v);
  fTempDstRows = RoundUp8(std::max(dstTileSize.v, 0));
  // One row of temp1 per column of a strip, planes side by side, and one
  // spare group at the end for the row kernel's whole-group reads.
  const uint64_t temp1 = (uint64_t(fTempSrcRows) * fDstPlanes + 1) * 16;
  const uint64_t temp2 = uint64_t(fTempDstRows) * fDstPlanes * 16;
  // The sizes are kept in 32 bits, so they are checked before being narrowed.
  if (temp1 > UINT32_MAX || temp2 > UINT32_MAX) ThrowOutOfMemory();
  fTemp1Bytes = uint32_t(temp1);
  fTemp2Bytes = uint32_t(temp2);
  pipe.ReserveScratch(fTemp1Bytes, kTemp1);
  pipe.ReserveScratch(fTemp2Bytes, kTemp2);
}

void fk_stage_skew_v::Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                                    fk_pipe_buffer_16& src,
                                    fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  if (a.IsEmpty()) return;
  CheckReady(src);
  // With shear every column has its own position, so no single phase fits a whole row and the
  // columns are resampled one by one.
  if (fAcross != 0) return ShearColumns(pipe, threadIndex, src, dst);

  const dng_rect_int32 s = src.Area();
  int64_t minTap, maxTap;
  BufferTaps(s.t, s.b, false, minTap, maxTap);
  CheckRange(a.t, a.b, a.l, a.r);
  int64_t p = Position(a.t, a.l);
  for (int32_t row = a.t; row < a.b; ++row, p += fAlong) {
    // Unlike the row kernels, FilterColumns16 does no pinning, so it is done here. A position of
    // 5.5 reads from row 5 with phase 64. At the upper limit one row can lie past the buffer, and
    // then one tap fewer is used.
    const int64_t q = FixedPin(minTap, p, maxTap);
    const int16_t* weights = fWeights.Weights16(uint32_t(uint64_t(q)) >> 25);
    // Rows past the buffer carry zero weight: they are left out rather
    // than read.
    const uint32_t taps = uint32_t(std::min<int64_t>(Taps(), s.b - Whole(q)));
    for (uint32_t plane = 0; plane < fDstPlanes; ++plane)
      gFkKernels.FilterColumns16(src.Signed(Whole(q), a.l, plane),
                                 dst.Signed(row, a.l, plane), uint32_t(a.W()),
                                 src.RowStep(), weights, taps);
  }
}

// Turns each strip of columns into rows, resamples those with the row kernel, and turns the result
// back. Only the scratch of the given thread is written besides the destination, so threads can
// work on separate tiles.
void fk_stage_skew_v::ShearColumns(fk_pipe& pipe, uint32_t threadIndex,
                                   fk_pipe_buffer_16& src,
                                   fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  const dng_rect_int32 s = src.Area();
  // The scratch was sized for the prepared tile; a larger area would run past its end.
  if (int64_t(s.H()) > fTempSrcRows || int64_t(a.H()) > fTempDstRows)
    ThrowProgramError("Skew tile larger than prepared");
  int64_t minTap, maxTap;
  BufferTaps(s.t, s.b, true, minTap, maxTap);
  CheckRange(a.t, a.b, a.l, a.r);

  int16_t* temp1 = static_cast<int16_t*>(
      pipe.AcquireScratch(threadIndex, fTemp1Bytes, kTemp1));
  int16_t* temp2 = static_cast<int16_t*>(
      pipe.AcquireScratch(threadIndex, fTemp2Bytes, kTemp2));
  const uint32_t planes = fDstPlanes;
  const int32_t srcRows = int32_t(s.H()), dstRows = int32_t(a.H());
  // Plane runs inside a scratch row, and the scratch rows themselves.
  const int32_t run1 = RoundUp8(srcRows), run2 = RoundUp8(dstRows);
  // A scratch row holds one image column with its planes one after another. The steps follow this
  // tile's rounded size, which cannot exceed the prepared one after the check above.
  const int32_t step1 = run1 * int32_t(planes), step2 = run2 * int32_t(planes);
  const int64_t origin = int64_t(s.t) * kSkewOne;
  const int64_t lo = minTap - origin, hi = maxTap - origin;
  const int16_t* weights = fWeights.Weights16(0);
  const uint32_t taps = Taps(), stride = fWeights.WeightStep();
  // Taken relative to the buffer's first row, which is sample 0 of every run in temp1.
  int64_t p = Position(a.t, a.l) - origin;

  // Strips of up to 8 columns from the area's left edge: every column
  // read and written lies inside the two buffers' areas.
  for (int32_t x = a.l; x < a.r; x += 8) {
    const uint32_t n = uint32_t(std::min(8, a.r - x));
    for (uint32_t plane = 0; plane < planes; ++plane)
      gFkKernels.Transpose16(src.Signed(s.t, x, plane), temp1 + plane * run1,
                             uint32_t(srcRows), n, src.RowStep(), step1);
    // Scratch row k is column x + k. The position carries on from strip to strip, so it must
    // advance exactly once per column.
    for (uint32_t k = 0; k < n; ++k, p += fAcross)
      gFkKernels.SkewResampleRow16(temp1 + k * step1, temp2 + k * step2,
                                   uint32_t(dstRows), planes, run1, run2, p,
                                   fAlong, lo, hi, weights, taps, stride);
    for (uint32_t plane = 0; plane < planes; ++plane)
      gFkKernels.Transpose16(temp2 + plane * run2, dst.Signed(a.t, x, plane), n,
                             uint32_t(dstRows), step2, dst.RowStep());
  }
}

// Splitting a matrix

namespace {

// Real pass coefficients beyond these are no warp a render can run.
constexpr double kMaxStep = 16777216.0;      // 2^24 source per destination
constexpr double kMaxOffset = 1073741824.0;  // 2^30 pixels

// The negated comparison also rejects NaN, and it comes before the conversion so that only values
// in range are converted.
int64_t CheckedFixed(double x, double limit) {
  if (!(std::fabs(x) <= limit)) ThrowProgramError("Affine warp out of range");
  return RealToFixed32(x);
}

template <class Stage>
void AppendPass(dng_host& host, fk_pipe& pipe, double along, double across,
                double offset, int32_t low, int32_t high, uint32_t planes,
                uint32_t filterOption, bool vertical) {
  const int64_t fAlong = CheckedFixed(along, kMaxStep);
  const int64_t fAcross = CheckedFixed(across, kMaxStep);
  const int64_t fOffset = CheckedFixed(offset, kMaxOffset);
  // Tested after the conversion, so coefficients that round to exactly 1 and 0 in fixed point also
  // count as a plain shift. A zero shift needs no stage at all.
  if (fAlong == kSkewOne && fAcross == 0) {
    if (fOffset == 0) return;
    if ((fOffset & (kSkewOne - 1)) == 0) {
      // The offset leads from destination to source, so the image moves the opposite way: with
      // offset 3, destination row 0 shows source row 3 and the shift is -3. Whole pixels need no
      // filter.
      const int32_t shift = -Whole(fOffset);
      pipe.Append(std::make_unique<fk_stage_offset>(
          vertical ? dng_point_int32(shift, 0) : dng_point_int32(0, shift),
          planes));
      return;
    }
  }
  auto stage =
      std::make_unique<Stage>(fOffset, fAlong, fAcross, low, high, planes);
  // Must come before the stage is handed to the pipe, which owns it from then on.
  stage->SetupWeights(host, filterOption);
  pipe.Append(std::move(stage));
}

}  // namespace

void AppendAffineWarpStages(dng_host& host, fk_pipe& pipe,
                            const dng_matrix& matrix,
                            const dng_rect_int32& bounds, uint32_t planes,
                            uint32_t filterOption) {
  // Destination to source.
  const dng_matrix_3by3 a(MatrixInvert(dng_matrix_3by3(matrix)));
  // H keeps rows and moves columns as A does; V = A H^-1 then moves rows,
  // so that V after H is A.
  dng_matrix_3by3 h;
  h.SetIdentity(3);
  // H takes its column equation from A, so its determinant is a[1][1]. A matrix where that is
  // zero, such as a quarter turn, cannot be split this way.
  for (uint32_t j = 0; j < 3; ++j) h[1][j] = a[1][j];
  const dng_matrix_3by3 v(MatrixMultiply(a, MatrixInvert(h)));

  // The stage nearest the source goes in first. A destination point passes through H and then V,
  // so pixels travel through V first. The middle row of V comes out as identity, which is why only
  // its top row is used.
  AppendPass<fk_stage_skew_v>(host, pipe, v[0][0], v[0][1], v[0][2], bounds.t,
                              bounds.b, planes, filterOption, true);
  AppendPass<fk_stage_skew_h>(host, pipe, a[1][1], a[1][0], a[1][2], bounds.l,
                              bounds.r, planes, filterOption, false);
}
