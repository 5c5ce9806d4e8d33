/*
 * Turns a filter kernel and a pair of rectangles into resized pixels. ResampleImageArea builds a
 * task and hands it to the host. BeginTask must run first: it fills the coordinate lists, the
 * weight tables and one scratch row per thread. SourceAreaFor and ProcessArea then read those
 * tables, splitting each coordinate into a whole source pixel (c >> 7) and a phase (c & 127) that
 * picks a weight row. ProcessArea filters down the columns into the scratch row, then along that
 * row into the destination, using the live kernel table.
 */
#include "dng/image/dng_resample.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_reference.h"

dng_resample_function::~dng_resample_function() = default;

double dng_resample_bicubic::Extent() const { return 2.0; }

// The kernel is even, so only the distance matters. The two cubics meet at 0 when a = 1, and the
// inner one is 1 at a = 0, so at phase 0 without reduction the source pixel passes through
// unchanged. Halfway between pixels the four taps are -0.09375, 0.59375, 0.59375 and -0.09375,
// which add up to 1.
double dng_resample_bicubic::Evaluate(double x) const {
  const double a = std::fabs(x);
  if (a >= 2.0) return 0.0;
  if (a >= 1.0) return ((-0.75 * a + 3.75) * a - 6.0) * a + 3.0;
  return (1.25 * a - 2.25) * a * a + 1.0;
}

// The local static is built once, on first use, and lasts until the program ends, so a task may
// keep the reference it gets here.
const dng_resample_function& dng_resample_bicubic::Get() {
  static const dng_resample_bicubic instance;
  return instance;
}

namespace {

// The limit at zero has to be given explicitly: 0 / 0 would be NaN and would spread through the
// normalisation to the whole weight row.
double SinC(double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; }

}  // namespace

double dng_resample_lanczos::Extent() const { return 4.0; }

// The second factor's constant is pi / 4, which stretches the window so that it reaches zero
// exactly at the cut-off of 4.
double dng_resample_lanczos::Evaluate(double x) const {
  const double a = std::fabs(x);
  if (a >= 4.0) return 0.0;
  return SinC(3.141592653589793 * a) * SinC(a * 0.785398163397448279);
}

const dng_resample_function& dng_resample_lanczos::Get() {
  static const dng_resample_lanczos instance;
  return instance;
}

dng_resample_bicubic_general::dng_resample_bicubic_general(double a)
    : fB(0.0), fC(-a) {}

dng_resample_bicubic_general::dng_resample_bicubic_general(double b, double c)
    : fB(b), fC(c) {}

double dng_resample_bicubic_general::Extent() const { return 2.0; }

// Both pieces give b / 6 at t = 1, so it does not matter which one takes that point. At t = 0 the
// value is 1 - b / 3: with b above 0 the kernel no longer reproduces source pixels exactly but
// smooths them a little.
double dng_resample_bicubic_general::Evaluate(double x) const {
  const double t = std::fabs(x);
  const double b = fB, c = fC;
  if (t >= 2.0) return 0.0;
  if (t > 1.0)
    return ((-b - 6.0 * c) * t * t * t + (6.0 * b + 30.0 * c) * t * t +
            (-12.0 * b - 48.0 * c) * t + (8.0 * b + 24.0 * c)) /
           6.0;
  return ((12.0 - 9.0 * b - 6.0 * c) * t * t * t +
          (-18.0 + 12.0 * b + 6.0 * c) * t * t + (6.0 - 2.0 * b)) *
         0.16666666666666666;
}

std::unique_ptr<dng_resample_bicubic_general> MakeResampleFunction(double scale,
                                                                   uint32_t) {
  // A scale of 5 gives b = 0.5 * (3 / 6) = 0.25 and c = 0.375. Between 1 and 2 the ramp is
  // negative and is pinned to 0, so the result matches that for scales of 1 or less.
  double b = 0.0;
  if (scale > 1.0)
    b = 0.5 * PinReal64(0.0, (scale - 2.0) * 0.16666666666666666, 1.0);
  return std::make_unique<dng_resample_bicubic_general>(b, (1.0 - b) * 0.5);
}

// ---------------------------------------------------------------------------

dng_resample_coords::dng_resample_coords() = default;

dng_resample_coords::~dng_resample_coords() = default;

void dng_resample_coords::Build(int32_t srcOrigin, int32_t dstOrigin,
                                uint32_t srcCount, uint32_t dstCount,
                                dng_memory_allocator& allocator) {
  // The count is widened to 64 bits before rounding up, so a count near the 32-bit limit cannot
  // wrap to a small allocation.
  const uint64_t padded = (uint64_t(dstCount) + 7) / 8 * 8;
  if (padded * sizeof(int32_t) > UINT32_MAX) ThrowOutOfMemory();
  fCoords = allocator.NewBlock(uint32_t(padded * sizeof(int32_t)));
  fOrigin = dstOrigin;
  fCount = dstCount;
  // Leaving here avoids dividing by zero below and reading coords[dstCount - 1] in the padding
  // loop, which would have no last entry to copy.
  if (dstCount == 0) return;

  int32_t* coords = static_cast<int32_t*>(fCoords->Data());
  const double scale = double(srcCount) / double(dstCount);
  for (uint32_t i = 0; i < dstCount; ++i) {
    // The two halves align pixel centres rather than edges. Reducing 200 pixels to 100 from origin
    // 0, entry 0 is at 0.5 and is stored as 64. Enlarging 100 to 200, entry 0 is at -0.25 and is
    // stored as -32, so coordinates can be negative; c >> 7 then gives pixel -1 and c & 127 gives
    // phase 96, which together are -32 again.
    const double x = double(srcOrigin) + (double(i) + 0.5) * scale - 0.5;
    coords[i] = RoundToNearestInt(
        x * double(dng_resample_weights::kResampleSubsampleCount));
  }
  for (uint64_t i = dstCount; i < padded; ++i) coords[i] = coords[dstCount - 1];
}

// ---------------------------------------------------------------------------

namespace {

uint32_t RoundUp8(uint64_t x) {
  const uint64_t rounded = (x + 7) / 8 * 8;
  if (rounded > UINT32_MAX) ThrowOutOfMemory();
  return uint32_t(rounded);
}

// Taps for a kernel of the given extent at a (reducing) factor: the whole
// part of extent / factor + 0.9999, within what tables can hold.
uint32_t KernelRadius(double extent, double factor) {
  // Adding 0.9999 before truncation works as a round-up that ignores tiny excesses: extent 2 at
  // factor 0.5 gives 4.9999 and so 4, at factor 0.3 it gives 7.67 and so 7.
  const double radius = extent / factor + 0.9999;
  // Written as a negated test so that NaN is refused too. The upper limit keeps 2 * radius, and
  // its square in 64 bits, from overflowing in the callers.
  if (!(radius >= 0.0) || radius >= 65536.0)
    ThrowProgramError("Resample radius");
  return uint32_t(radius);
}

// The size is computed in 64 bits and checked before narrowing. Clearing matters because rows are
// padded to a multiple of 8 and the Build methods write only the real taps; the padding has to act
// as zero weights.
std::unique_ptr<dng_memory_block> ClearedBlock(dng_memory_allocator& allocator,
                                               uint64_t count,
                                               uint32_t entrySize) {
  const uint64_t bytes = count * entrySize;
  if (bytes > UINT32_MAX) ThrowOutOfMemory();
  std::unique_ptr<dng_memory_block> block = allocator.NewBlock(uint32_t(bytes));
  gDngKernels.ZeroBytes(block->Data(), uint32_t(bytes));
  return block;
}

// 16384ths from the float weights; what rounding leaves out of 16384 goes
// to the tap at `nearest`.
void QuantizeWeights(const float* w32, int16_t* w16, uint32_t count,
                     uint32_t nearest) {
  // Rounding each weight separately can miss the exact sum, which would slightly brighten or
  // darken flat areas. Six taps of 1/6 each round to 2731 and total 16386, so the nearest tap gets
  // -2 and ends at 2729. Weights must stay below 2.0 to fit in int16.
  int32_t total = 0;
  for (uint32_t j = 0; j < count; ++j) {
    w16[j] = int16_t(RoundToNearestInt(double(w32[j]) * 16384.0));
    total += w16[j];
  }
  w16[nearest] = int16_t(w16[nearest] + int16_t(16384 - total));
}

}  // namespace

dng_resample_weights::dng_resample_weights() = default;

dng_resample_weights::~dng_resample_weights() = default;

void dng_resample_weights::Build(double scale,
                                 const dng_resample_function& kernel,
                                 dng_memory_allocator& allocator) {
  // The negated comparison rejects NaN along with zero and negative scales.
  if (!(scale > 0.0)) ThrowProgramError("Resample scale");
  // When reducing, the kernel is stretched by 1 / scale so that every source pixel under a
  // destination pixel contributes; when enlarging it keeps its natural width. At scale 0.5 a
  // kernel of extent 2 gets radius 4 and 8 taps.
  const double factor = std::min(scale, 1.0);
  fRadius = KernelRadius(kernel.Extent(), factor);
  const uint32_t taps = 2 * fRadius;
  fWeightStep = RoundUp8(taps);

  fWeights32 =
      ClearedBlock(allocator, uint64_t(kResampleSubsampleCount) * fWeightStep,
                   sizeof(float));
  fWeights16 =
      ClearedBlock(allocator, uint64_t(kResampleSubsampleCount) * fWeightStep,
                   sizeof(int16_t));

  for (uint32_t phase = 0; phase < kResampleSubsampleCount; ++phase) {
    const double fract = double(phase) / double(kResampleSubsampleCount);
    float* w32 =
        static_cast<float*>(fWeights32->Data()) + size_t(phase) * fWeightStep;
    int16_t* w16 =
        static_cast<int16_t*>(fWeights16->Data()) + size_t(phase) * fWeightStep;

    double total = 0.0;
    for (uint32_t j = 0; j < taps; ++j) {
      // Tap j lies j - radius + 1 pixels from the coordinate's whole pixel, so tap radius - 1 is
      // that pixel itself and tap radius the next one. With radius 2 and phase 64 the unscaled
      // distances are -1.5, -0.5, 0.5 and 1.5. SourceAreaFor and ProcessArea start their runs at
      // the same offset; the three must change together.
      const double x = (double(j) - double(fRadius) + 1.0 - fract) * factor;
      w32[j] = float(kernel.Evaluate(x));
      total += w32[j];
    }
    // The sampled kernel rarely adds up to exactly 1, least of all when stretched, so each phase
    // is scaled by its own sum.
    const float normalise = float(1.0 / total);
    for (uint32_t j = 0; j < taps; ++j) w32[j] *= normalise;

    // The rounding remainder goes to the pixel closest to the sample position: the whole pixel
    // below phase 64, the next one from there on.
    QuantizeWeights(w32, w16, taps, fract < 0.5 ? fRadius - 1 : fRadius);
  }
}

dng_resample_weights_2d::dng_resample_weights_2d() = default;

dng_resample_weights_2d::~dng_resample_weights_2d() = default;

void dng_resample_weights_2d::Build(const dng_resample_function& kernel,
                                    dng_memory_allocator& allocator) {
  // The factor is fixed at 1, so these tables never widen the kernel for a reduction.
  fRadius = KernelRadius(kernel.Extent(), 1.0);
  const uint32_t taps = 2 * fRadius;
  fEntryStep = RoundUp8(uint64_t(taps) * taps);
  // For radius 2 an entry has 16 weights, a row of 32 phases 512, and the whole table 16384. Both
  // steps must be set before the loops below, because Offset() uses them to place each entry.
  const uint64_t rowStep = uint64_t(kResampleSubsampleCount2D) * fEntryStep;
  if (rowStep > UINT32_MAX) ThrowOutOfMemory();
  fRowStep = uint32_t(rowStep);

  const uint64_t entries = uint64_t(kResampleSubsampleCount2D) * fRowStep;
  fWeights32 = ClearedBlock(allocator, entries, sizeof(float));
  fWeights16 = ClearedBlock(allocator, entries, sizeof(int16_t));

  const double r = double(fRadius);
  for (uint32_t i = 0; i < kResampleSubsampleCount2D; ++i) {
    const double v = double(i) / double(kResampleSubsampleCount2D);
    for (uint32_t j = 0; j < kResampleSubsampleCount2D; ++j) {
      const double u = double(j) / double(kResampleSubsampleCount2D);
      const dng_point_int32 phase{int32_t(i), int32_t(j)};
      float* w32 = static_cast<float*>(fWeights32->Data()) + Offset(phase);
      int16_t* w16 = static_cast<int16_t*>(fWeights16->Data()) + Offset(phase);

      double total = 0.0;
      for (uint32_t l = 0; l < taps; ++l) {
        const float wv = float(kernel.Evaluate(double(l) - r + 1.0 - v));
        for (uint32_t m = 0; m < taps; ++m) {
          const float wh = float(kernel.Evaluate(double(m) - r + 1.0 - u));
          w32[l * taps + m] = wv * wh;
          total += w32[l * taps + m];
        }
      }
      const float normalise = float(1.0 / total);
      for (uint32_t k = 0; k < taps * taps; ++k) w32[k] *= normalise;

      const uint32_t row = v < 0.5 ? fRadius - 1 : fRadius;
      const uint32_t col = u < 0.5 ? fRadius - 1 : fRadius;
      // With radius 2, v = 0.25 and u = 0.75 the nearest tap is row 1, column 2, which is index 6
      // of the 4 x 4 entry.
      QuantizeWeights(w32, w16, taps * taps, row * taps + col);
    }
  }
}

// ---------------------------------------------------------------------------

namespace {

int32_t PinInt32(int32_t low, int32_t x, int32_t high) {
  return std::max(low, std::min(x, high));
}

}  // namespace

// The kernel is held by reference and not evaluated until BeginTask, so it must outlive the task.
dng_resample_task::dng_resample_task(const dng_image& srcImage,
                                     dng_image& dstImage,
                                     const dng_rect_int32& srcBounds,
                                     const dng_rect_int32& dstBounds,
                                     const dng_resample_function& kernel)
    : dng_filter_task(srcImage, dstImage),
      fSrcBounds(srcBounds),
      fDstBounds(dstBounds),
      fKernel(kernel),
      fRowScale(double(dstBounds.H()) / double(srcBounds.H())),
      fColScale(double(dstBounds.W()) / double(srcBounds.W())) {
  if (srcBounds.IsEmpty() || dstBounds.IsEmpty())
    ThrowProgramError("Empty resample bounds");

  // 16-bit integer arithmetic when both images fit in it with the same
  // largest value; float otherwise.
  if (srcImage.SampleByteSize() <= 2 && dstImage.SampleByteSize() <= 2 &&
      srcImage.MaxSampleValue() == dstImage.MaxSampleValue())
    fSrcPixelType = kPixelType_uint16;
  else
    fSrcPixelType = kPixelType_real32;
  // Both sides share one type because ProcessArea picks a single kernel family for both passes.
  // Images with largest values 255 and 65535 therefore go through float: the integer kernels take
  // just one pixelRange.
  fDstPixelType = fSrcPixelType;

  fUnitCell = dng_point_int32(8, 8);
  // Limits the destination tile so that a reduction does not need huge source tiles: at scale 0.25
  // the tile is 64, which covers about 256 source pixels. Enlargements stay at 256, and strong
  // reductions stop at 8.
  fMaxTileSize.v = PinInt32(8, RoundToNearestInt(256.0 * fRowScale), 256);
  fMaxTileSize.h = PinInt32(8, RoundToNearestInt(256.0 * fColScale), 256);
}

dng_resample_task::~dng_resample_task() = default;

void dng_resample_task::BeginTask(uint32_t threadCount,
                                  const dng_point_int32& tileSize,
                                  dng_memory_allocator& allocator,
                                  dng_abort_sniffer*) {
  fRowCoords.Build(fSrcBounds.t, fDstBounds.t, fSrcBounds.H(), fDstBounds.H(),
                   allocator);
  fColCoords.Build(fSrcBounds.l, fDstBounds.l, fSrcBounds.W(), fDstBounds.W(),
                   allocator);

  fWeightsV.Build(fRowScale, fKernel, allocator);
  fWeightsH.Build(fColScale, fKernel, allocator);

  // Needs the radii, so the weights must be built first. The extra 2 covers the rounding of the
  // first and last coordinates. At scale 0.5 with radius 4, a tile of 128 needs 256 + 8 + 2 = 266.
  fSrcTileSize.v = RoundToNearestInt(double(tileSize.v) / fRowScale) +
                   int32_t(2 * fWeightsV.Radius()) + 2;
  fSrcTileSize.h = RoundToNearestInt(double(tileSize.h) / fColScale) +
                   int32_t(2 * fWeightsH.Radius()) + 2;

  if (threadCount > kMaxDngThreads) threadCount = kMaxDngThreads;
  fRowBufferCount = RoundUp8(uint64_t(std::max(fSrcTileSize.h, 0)));
  // Four bytes per sample suit the float path and are more than the 16-bit path needs, so one size
  // serves both.
  const uint64_t bytes = uint64_t(fRowBufferCount) * 4;
  if (bytes > UINT32_MAX) ThrowOutOfMemory();
  // Every slot is emptied first, so after a run with fewer threads the unused ones are null and
  // ProcessArea refuses them.
  for (uint32_t t = 0; t < kMaxDngThreads; ++t) fTempBuffer[t].reset();
  for (uint32_t t = 0; t < threadCount; ++t)
    fTempBuffer[t] = allocator.NewBlock(uint32_t(bytes));

  PrepareThreadBuffers(threadCount, tileSize, allocator);
}

// Coordinates rise with position, so the first and last entries bound the area. dstArea must be
// non-empty and inside fDstBounds, or the lookups leave the list. Reducing by 2 with radius 4,
// destination rows 0 to 9 have coordinates 64 to 2368, giving source rows -3 up to, but not
// including, 23. The result is not clipped to the source bounds.
dng_rect_int32 dng_resample_task::SourceAreaFor(
    const dng_rect_int32& dstArea) const {
  const int32_t rowRadius = int32_t(fWeightsV.Radius());
  const int32_t colRadius = int32_t(fWeightsH.Radius());
  const int32_t top = (*fRowCoords.Coords(dstArea.t) >> 7) - rowRadius + 1;
  const int32_t bottom =
      (*fRowCoords.Coords(dstArea.b - 1) >> 7) + rowRadius + 1;
  const int32_t left = (*fColCoords.Coords(dstArea.l) >> 7) - colRadius + 1;
  const int32_t right =
      (*fColCoords.Coords(dstArea.r - 1) >> 7) + colRadius + 1;
  return dng_rect_int32(top, left, bottom, right);
}

// Ignores its argument and returns the size BeginTask worked out for its own tile size, so it
// means nothing before that call.
dng_point_int32 dng_resample_task::SourceTileSizeFor(
    const dng_point_int32&) const {
  return fSrcTileSize;
}

void dng_resample_task::ProcessArea(uint32_t threadIndex,
                                    dng_pixel_buffer& srcBuffer,
                                    dng_pixel_buffer& dstBuffer) {
  const dng_rect_int32& srcArea = srcBuffer.fArea;
  const dng_rect_int32& dstArea = dstBuffer.fArea;
  // The vertical pass writes srcArea.W() samples into the scratch row, so a wider area would
  // overrun it. Each thread must use its own index, as the row is overwritten for every plane of
  // every line.
  if (threadIndex >= kMaxDngThreads || !fTempBuffer[threadIndex] ||
      srcArea.W() > fRowBufferCount)
    ThrowProgramError("Resample row buffer");

  const int32_t rowRadius = int32_t(fWeightsV.Radius());
  const uint32_t rowTaps = fWeightsV.Width();
  const int32_t colRadius = int32_t(fWeightsH.Radius());
  const uint32_t colTaps = fWeightsH.Width();
  const uint32_t colStep = fWeightsH.WeightStep();
  const uint32_t srcWidth = srcArea.W();
  const uint32_t dstWidth = dstArea.W();
  const int32_t* colCoords = fColCoords.Coords(dstArea.l);
  // The horizontal kernel reads from (coordinate >> 7); the row buffer holds
  // source column x at x - source left, and runs start radius - 1 earlier.
  const ptrdiff_t runShift = ptrdiff_t(srcArea.l) + colRadius - 1;
  void* temp = fTempBuffer[threadIndex]->Data();

  if (fSrcPixelType == kPixelType_uint16) {
    const uint32_t pixelRange = fDstImage.MaxSampleValue();
    uint16_t* row = static_cast<uint16_t*>(temp);
    for (int32_t y = dstArea.t; y < dstArea.b; ++y) {
      const int32_t c = *fRowCoords.Coords(y);
      const int16_t* rowWeights = fWeightsV.Weights16(uint32_t(c) & 127);
      const int32_t srcRow = (c >> 7) - rowRadius + 1;
      for (uint32_t p = 0; p < dstBuffer.fPlanes; ++p) {
        // Collapses rowTaps source rows, starting at srcRow, into one row as wide as the source
        // area. srcBuffer must therefore cover what SourceAreaFor returned for this destination
        // area.
        gDngKernels.ResampleDown16(srcBuffer.ConstPixel_uint16(
                                       srcRow, srcArea.l, srcBuffer.fPlane + p),
                                   row, srcWidth, srcBuffer.fRowStep,
                                   rowWeights, rowTaps, pixelRange);
        // With colRadius 2 and srcArea.l = 10, runShift is 11: a coordinate in pixel 14 starts at
        // row[3], which holds column 13, the first of its taps 13 to 16. The table is passed from
        // phase 0 because the kernel picks the weight row for each pixel itself, using colStep.
        gDngKernels.ResampleAcross16(
            row - runShift,
            dstBuffer.DirtyPixel_uint16(y, dstArea.l, dstBuffer.fPlane + p),
            dstWidth, colCoords, fWeightsH.Weights16(0), colTaps, colStep,
            pixelRange);
      }
    }
  } else {
    float* row = static_cast<float*>(temp);
    for (int32_t y = dstArea.t; y < dstArea.b; ++y) {
      const int32_t c = *fRowCoords.Coords(y);
      const float* rowWeights = fWeightsV.Weights32(uint32_t(c) & 127);
      const int32_t srcRow = (c >> 7) - rowRadius + 1;
      for (uint32_t p = 0; p < dstBuffer.fPlanes; ++p) {
        // Same two passes as the integer branch, but with no pixelRange.
        gDngKernels.ResampleDownFloat(
            srcBuffer.ConstPixel_real32(srcRow, srcArea.l,
                                        srcBuffer.fPlane + p),
            row, srcWidth, srcBuffer.fRowStep, rowWeights, rowTaps);
        gDngKernels.ResampleAcrossFloat(
            row - runShift,
            dstBuffer.DirtyPixel_real32(y, dstArea.l, dstBuffer.fPlane + p),
            dstWidth, colCoords, fWeightsH.Weights32(0), colTaps, colStep);
      }
    }
  }
}

void ResampleImageArea(dng_host& host, const dng_image& srcImage,
                       dng_image& dstImage, const dng_rect_int32& srcBounds,
                       const dng_rect_int32& dstBounds,
                       const dng_resample_function& kernel) {
  // An empty rectangle is a quiet no-op here, whereas the task's constructor throws for it.
  if (srcBounds.IsEmpty() || dstBounds.IsEmpty()) return;
  dng_resample_task task(srcImage, dstImage, srcBounds, dstBounds, kernel);
  host.RunAreaTask(task, dstBounds);
}
