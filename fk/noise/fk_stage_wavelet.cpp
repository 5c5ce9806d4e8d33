/*
 * Denoises a tile in place by smoothing the low band of a three-level wavelet at each scale. The
 * constructor turns two amounts and a noise level into thresholds. Prepare must run before
 * Process16, because it reserves the scratch, allocates the row buffers of each thread and builds
 * the forward and inverse luminance tables. Process16 converts the planes to float, lifts and
 * filters from fine to coarse, inverts from coarse to fine and writes back the destination area.
 * The rectangle d tracks the active region through these steps.
 */
#include "fk/noise/fk_stage_wavelet.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_1d_table.h"
#include "fk/host/fk_negative.h"
#include "fk/noise/fk_flatten_noise_curve.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_params.h"

namespace {

// 1 + 6 * (1 + 2 + 4): what three levels of lifting and 3 by 3 filtering
// reach beyond an aligned area.
constexpr int32_t kBorder = 43;

// The mask rounds towards minus infinity for negative coordinates too: -43 becomes -48, where
// dividing by 8 and multiplying back would give -40.
int32_t AlignDown8(int32_t x) { return x & ~7; }
int32_t AlignUp8(int32_t x) { return (x + 7) & ~7; }

// Line-buffer bytes for the lifting of a tile: a row or a group of four
// columns, with one slot before and after.
uint32_t TempBytes(const dng_point_int32& size) {
  // A tile 350 samples square needs 1400 bytes for a row, rounded up to 1408, but 5600 for a group
  // of four columns, so the result is 5600 + 32 = 5632. The 32 bytes are one 16-byte slot at each
  // end.
  const uint32_t rowBytes = (uint32_t(size.h) * 4 + 15) & ~15u;
  return std::max(rowBytes, uint32_t(size.v) * 16) + 32;
}

// The row-buffer row for a plane row: 16 bytes in, with the plane row's
// 16-byte phase, so one sample before it is addressable.
float* SlotRow(fk_row_buffers& rows, uint32_t slot, uint32_t row,
               const float* planeRow) {
  // The offset depends on the plane row's address, so a result must be fetched with the same plane
  // row pointer it was stored with. For floats the phase is 0, 4, 8 or 12 bytes.
  const uintptr_t phase = reinterpret_cast<uintptr_t>(planeRow) & 15;
  return reinterpret_cast<float*>(rows.Row(slot, row) + 16 + phase);
}

void BuildWaveletTable(dng_memory_allocator& allocator,
                       const dng_1d_function& f,
                       std::unique_ptr<dng_memory_block>& block) {
  dng_1d_table table;
  table.BuildFromFunction(allocator, f);
  // One entry per 16-bit value, so a 16-bit index cannot fall outside the table.
  block = allocator.NewBlock(65536 * sizeof(uint16_t));
  table.ExpandToUInt16(static_cast<uint16_t*>(block->Data()));
}

// Runs `kernel(y, outputs)` for each row of `area`, each output row one
// per plane of `planes`, and copies each row's results back into the
// planes one row later, once the next row no longer reads it.
template <class Kernel>
void RowDelayed(fk_pipe_buffer_32& w, fk_row_buffers& rows,
                const dng_rect_int32& area, const uint32_t* planes,
                uint32_t count, Kernel kernel) {
  const size_t bytes = size_t(area.W()) * sizeof(float);
  // Reads slot 1, where the rotation at the end of the previous pass put that row's result.
  auto copyBack = [&](int32_t y) {
    for (uint32_t j = 0; j < count; ++j) {
      float* dst = w.Pixel(y, area.l, planes[j]);
      std::copy_n(SlotRow(rows, 1, j, dst), bytes / sizeof(float), dst);
    }
  };
  for (int32_t y = area.t; y < area.b; ++y) {
    float* out[3];
    for (uint32_t j = 0; j < count; ++j)
      out[j] = SlotRow(rows, 0, j, w.Pixel(y, area.l, planes[j]));
    kernel(y, out);
    // The 3 by 3 window of row y still needs the unfiltered row y - 1, so that row may be
    // overwritten only after the kernel has run. Row y itself waits in its slot until row y + 1 is
    // done.
    if (y > area.t) copyBack(y - 1);
    rows.Rotate(2);
  }
  // The last row has no successor to trigger its copy. The rotation has already moved it to slot
  // 1.
  if (area.b > area.t) copyBack(area.b - 1);
}

}  // namespace

fk_stage_wavelet::fk_stage_wavelet(double a, double b, double c)
    : fLuminanceAmount(a),
      fColorAmount(b),
      fNoiseLevel(c),
      fPlanes(b > 0.0 ? 3 : 1),
      fColorSmoothing(float(std::min(2.0 * b, 0.75))),
      fLumFilterStrength(0.75 * a) {
  fSupports16 = true;
  fSupports32 = false;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  // Stays 3 even when the colour amount is 0 and only luminance gets a float plane: the stage
  // works in place, so the colour planes pass through untouched.
  fDstPlanes = 3;
  // Entry 0 serves the full-size plane and entries 1 to 3 the low band after each lifting step. A
  // noise level of 2 gives 0.016, 0.012, 0.0064 and 0.004.
  const double e = 0.008 * c;
  fLumThreshold[0] = e;
  fLumThreshold[1] = 0.75 * e;
  fLumThreshold[2] = 0.4 * e;
  fLumThreshold[3] = 0.25 * e;
  fGuideThreshold[0] = 0.1;
  fGuideThreshold[1] = 0.05;
  fGuideThreshold[2] = 0.02;
  fDrThreshold[0] = 0.08 * b;
  fDrThreshold[1] = 0.06 * b;
  fDrThreshold[2] = 0.04 * b;
  for (uint32_t i = 0; i < 3; ++i) fDbThreshold[i] = 0.7 * fDrThreshold[i];
}

fk_stage_wavelet::~fk_stage_wavelet() = default;

dng_rect_int32 fk_stage_wavelet::SrcArea(const dng_rect_int32& a) const {
  // Aligning to 8 before adding the border makes tiles pair the same samples at each of the three
  // levels and keeps the sizes even for halving. The range 3 to 10 becomes 0 to 16, then -43 to
  // 59.
  return dng_rect_int32(AlignDown8(a.t) - kBorder, AlignDown8(a.l) - kBorder,
                        AlignUp8(a.b) + kBorder, AlignUp8(a.r) + kBorder);
}

void fk_stage_wavelet::ForwardAreaList(fk_area_list& list,
                                       fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

dng_rect_int32 fk_stage_wavelet::MapArea(const dng_rect_int32& a) const {
  return SrcArea(a);
}

dng_point_int32 fk_stage_wavelet::SrcTileSize(const dng_point_int32& tile,
                                              const dng_rect_int32&) const {
  // Adding 14 allows for the worst position of a tile on the grid of 8. Two samples at 7 and 8
  // touch two blocks, and (2 + 14) & ~7 gives 16; a tile of 256 gives 264, or 350 with both
  // borders.
  return dng_point_int32(((tile.v + 14) & ~7) + 2 * kBorder,
                         ((tile.h + 14) & ~7) + 2 * kBorder);
}

void fk_stage_wavelet::Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t,
                               const dng_point_int32& dstTileSize,
                               const dng_rect_int32& dstArea,
                               dng_memory_allocator& allocator,
                               dng_abort_sniffer*) {
  // Kept as the upper limit that Process16 checks its tiles against, since the reservations below
  // are sized from it.
  fSrcTile = SrcTileSize(dstTileSize, dstArea);
  pipe.ReserveScratch(fk_pipe_buffer_16::SpaceNeeded(fSrcTile, 1),
                      "fk_stage_wavelet_map");
  pipe.ReserveScratch(fk_pipe_buffer_32::SpaceNeeded(fSrcTile, fPlanes),
                      "fk_stage_wavelet_wavelet");
  pipe.ReserveScratch(TempBytes(fSrcTile), "fk_stage_wavelet_waveletTempA");
  pipe.ReserveScratch(TempBytes(fSrcTile), "fk_stage_wavelet_waveletTempB");
  const uint32_t threads = std::min(threadCount, kMaxDngThreads);
  // The 28 extra bytes cover the offset SlotRow adds: 16 fixed plus a phase of up to 12.
  for (uint32_t t = 0; t < threads; ++t)
    fRowBuffers[t].Allocate(allocator, 2, fPlanes,
                            uint32_t(fSrcTile.h) * 4 + 28, 16, 16, 16);
  const fk_flatten_noise_curve curve(0.1, 1.0);
  const dng_1d_inverse inverse(curve);
  BuildWaveletTable(allocator, curve, fForwardTable);
  BuildWaveletTable(allocator, inverse, fInverseTable);
}

void fk_stage_wavelet::WaveletFilterLuma(fk_pipe_buffer_32& w,
                                         fk_row_buffers& rows,
                                         const dng_rect_int32& area,
                                         double strength,
                                         double threshold) const {
  // A zero threshold passes no neighbour: the filter is the identity.
  if (!(threshold > 0.0) || area.IsEmpty()) return;
  const float k = float(1.0 / threshold);
  const float s = float(strength);
  const int32_t step = w.RowStep();
  const uint32_t planes[1] = {0};
  RowDelayed(w, rows, area, planes, 1, [&](int32_t y, float* const* out) {
    gFkKernels.WaveletLumaFilter32(w.Pixel(y, area.l, 0), out[0], area.W(),
                                   step, k, s);
  });
}

void fk_stage_wavelet::WaveletFilterChroma(
    fk_pipe_buffer_32& w, fk_row_buffers& rows, const dng_rect_int32& area,
    double guideThreshold, double redThreshold, double blueThreshold) const {
  // All three thresholds are inverted below, so a zero in one of them turns the whole colour
  // filter off.
  if (!(guideThreshold > 0.0 && redThreshold > 0.0 && blueThreshold > 0.0) ||
      area.IsEmpty())
    return;
  const float kL = float(1.0 / guideThreshold);
  const float kR = float(1.0 / redThreshold);
  const float kB = float(1.0 / blueThreshold);
  const int32_t step = w.RowStep();
  // Luminance is read as the guide but not listed here, so it is not copied back and keeps its
  // values during this filter.
  const uint32_t planes[2] = {1, 2};
  RowDelayed(w, rows, area, planes, 2, [&](int32_t y, float* const* out) {
    gFkKernels.WaveletChromaFilter32(
        w.Pixel(y, area.l, 0), w.Pixel(y, area.l, 1), w.Pixel(y, area.l, 2),
        out[0], out[1], area.W(), step, kL, kR, kB);
  });
}

void fk_stage_wavelet::WaveletSmoothChroma(fk_pipe_buffer_32& w,
                                           fk_row_buffers& rows,
                                           const dng_rect_int32& area,
                                           double x) const {
  if (area.IsEmpty()) return;
  // The weight of each outer sample after normalising: x = 0.75 gives 0.75 / 2.5 = 0.3, leaving
  // 0.4 for the centre.
  const float c = float(x / (2.0 * x + 1.0));
  const int32_t step = w.RowStep();
  const uint32_t width = area.W();
  for (uint32_t p = 1; p <= 2; ++p) {
    // The vertical pass covers one column either side for the horizontal
    // pass, which runs a row later so the plane row is no longer read.
    for (int32_t y = area.t; y < area.b; ++y) {
      float* row = w.Pixel(y, area.l, p);
      gFkKernels.Smooth3Vertical32(row - 1, SlotRow(rows, 0, 0, row) - 1,
                                   width + 2, step, c);
      if (y > area.t) {
        // The vertical pass for row y has just read row y - 1 unsmoothed, so that row can now take
        // its final values.
        float* above = w.Pixel(y - 1, area.l, p);
        gFkKernels.Smooth3Horizontal32(SlotRow(rows, 1, 0, above), above, width,
                                       c);
      }
      rows.Rotate(2);
    }
    // Finishes the bottom row, which the loop left in slot 1. The empty-area test above guarantees
    // that this row exists.
    float* last = w.Pixel(area.b - 1, area.l, p);
    gFkKernels.Smooth3Horizontal32(SlotRow(rows, 1, 0, last), last, width, c);
  }
}

void fk_stage_wavelet::Process16(fk_pipe& pipe, uint32_t threadIndex,
                                 fk_pipe_buffer_16& buffer,
                                 const dng_rect_int32& dstArea) {
  // The whole source tile including its border. The filters work across it, while only dstArea is
  // written back.
  const dng_rect_int32 q = buffer.Area();
  if (dstArea.IsEmpty() || q.IsEmpty()) return;
  // Every scratch size below was reserved for the prepared source tile.
  if (q.H() > uint32_t(fSrcTile.v) || q.W() > uint32_t(fSrcTile.h) ||
      threadIndex >= kMaxDngThreads || !fForwardTable)
    ThrowProgramError("fk_stage_wavelet: tile exceeds the prepared size");
  const dng_point_int32 size(int32_t(q.H()), int32_t(q.W()));
  const uint32_t mapBytes = fk_pipe_buffer_16::SpaceNeeded(size, 1);
  const uint32_t waveBytes = fk_pipe_buffer_32::SpaceNeeded(size, fPlanes);
  const uint32_t tempBytes = TempBytes(size);
  fk_pipe_buffer_16 map;
  map.Initialize(
      q, 1, pipe.AcquireScratch(threadIndex, mapBytes, "fk_stage_wavelet_map"),
      mapBytes, true);
  fk_pipe_buffer_32 w;
  w.Initialize(
      q, fPlanes,
      pipe.AcquireScratch(threadIndex, waveBytes, "fk_stage_wavelet_wavelet"),
      waveBytes);
  // Steps over the leading 16-byte slot that TempBytes allows for, so the kernels can address one
  // group of four floats before the line.
  float* tempA = static_cast<float*>(pipe.AcquireScratch(
                     threadIndex, tempBytes, "fk_stage_wavelet_tempA")) +
                 4;
  float* tempB = static_cast<float*>(pipe.AcquireScratch(
                     threadIndex, tempBytes, "fk_stage_wavelet_tempB")) +
                 4;
  fk_row_buffers& rows = fRowBuffers[threadIndex];
  const uint16_t* forward = static_cast<const uint16_t*>(fForwardTable->Data());
  const uint16_t* inverse = static_cast<const uint16_t*>(fInverseTable->Data());

  // The curve's output goes to the separate map, so the luminance in the buffer stays as it was
  // until the final write.
  for (int32_t y = q.t; y < q.b; ++y)
    gFkKernels.LookupTable16(buffer.Signed(y, q.l, 0), map.Signed(y, q.l),
                             q.W(), forward);
  // Luminance is loaded even when its own amount is 0, because the colour filter uses it as its
  // guide.
  gFkKernels.Convert16SignedToFloat(map.Signed(q.t, q.l), w.Pixel(q.t, q.l, 0),
                                    q.H(), q.W(), 1, map.RowStep(), w.RowStep(),
                                    map.PlaneStep(), w.PlaneStep(), 65535);
  if (fPlanes == 3)
    gFkKernels.Convert16SignedToFloat(buffer.Signed(q.t, q.l, 1),
                                      w.Pixel(q.t, q.l, 1), q.H(), q.W(), 2,
                                      buffer.RowStep(), w.RowStep(),
                                      buffer.PlaneStep(), w.PlaneStep(), 65535);

  const int32_t step = w.RowStep();
  const bool doLuma = fLuminanceAmount > 0.0;
  // Leaves out the outermost ring, which the 3 by 3 windows read but cannot be centred on. For a
  // destination of one 8-sample block, q is 94 samples wide and d is 92.
  dng_rect_int32 d(q.t + 1, q.l + 1, q.b - 1, q.r - 1);
  if (fPlanes == 3 && fColorSmoothing > 0.0f)
    WaveletSmoothChroma(w, rows, d, fColorSmoothing);
  if (doLuma)
    WaveletFilterLuma(w, rows, d, fLumFilterStrength, fLumThreshold[0]);

  // Each pass lifts d, shrinks it to its low band and smooths that band. The detail bands stay in
  // place, unfiltered, for the inverse. With d at 92, the low bands are 46, 22 and 10 wide, and d
  // becomes 44, 20 and 8.
  for (uint32_t level = 1; level <= 3; ++level) {
    const uint32_t h = d.H();
    const uint32_t wd = d.W();
    for (uint32_t p = 0; p < fPlanes; ++p) {
      float* origin = w.Pixel(d.t, d.l, p);
      gFkKernels.WaveletLiftRows32(origin, tempA, tempB, h, wd, step);
      // Only the left half, which holds the horizontal low band, is lifted vertically. The inverse
      // must cover the same wd / 2 columns.
      gFkKernels.WaveletLiftColumns32(origin, tempA, tempB, wd / 2, h, step);
    }
    // The low-low band, less the ring the next filters read beyond it.
    d = dng_rect_int32(d.t + 1, d.l + 1, d.t + int32_t(h / 2) - 1,
                       d.l + int32_t(wd / 2) - 1);
    // Colour goes first, so its guide is the luminance low band before this level's luminance
    // filter changes it.
    if (fPlanes == 3)
      WaveletFilterChroma(w, rows, d, fGuideThreshold[level - 1],
                          fDrThreshold[level - 1], fDbThreshold[level - 1]);
    if (doLuma)
      WaveletFilterLuma(w, rows, d, fLumFilterStrength, fLumThreshold[level]);
  }

  // Undoes the levels in reverse, and within each level the columns before the rows, mirroring the
  // order in which they were lifted.
  for (uint32_t level = 3; level >= 1; --level) {
    const int32_t t = d.t - 1;
    const int32_t l = d.l - 1;
    // Puts back the ring and doubles the size, recovering the rectangle that was lifted at this
    // level: 8 becomes 10 and then 20, the next pass turns 20 into 22 and 44, and the last turns
    // 44 into 46 and 92.
    d = dng_rect_int32(t, l, t + 2 * (d.b + 1 - t), l + 2 * (d.r + 1 - l));
    // Set for the final inverse step alone, which yields the full-size planes. The earlier steps
    // yield low bands that are still input to another inverse.
    const bool clamp = level == 1;
    for (uint32_t p = 0; p < fPlanes; ++p) {
      float* origin = w.Pixel(d.t, d.l, p);
      gFkKernels.WaveletUnliftColumns32(origin, tempA, tempB, d.W() / 2, d.H(),
                                        step, clamp);
      gFkKernels.WaveletUnliftRows32(origin, tempA, tempB, d.H(), d.W(), step,
                                     clamp);
    }
  }

  const dng_rect_int32& a = dstArea;
  // With a luminance amount of 0 this is skipped, so plane 0 keeps its exact input values instead
  // of a round trip through float and the two tables.
  if (doLuma) {
    gFkKernels.ConvertFloatTo16Signed(
        w.Pixel(a.t, a.l, 0), map.Signed(a.t, a.l), a.H(), a.W(), 1,
        w.RowStep(), map.RowStep(), w.PlaneStep(), map.PlaneStep(), 65535);
    for (int32_t y = a.t; y < a.b; ++y)
      gFkKernels.LookupTable16(map.Signed(y, a.l), buffer.Signed(y, a.l, 0),
                               a.W(), inverse);
  }
  if (fPlanes == 3)
    gFkKernels.ConvertFloatTo16Signed(w.Pixel(a.t, a.l, 1),
                                      buffer.Signed(a.t, a.l, 1), a.H(), a.W(),
                                      2, w.RowStep(), buffer.RowStep(),
                                      w.PlaneStep(), buffer.PlaneStep(), 65535);
}

void AppendWaveletStage(dng_host&, fk_pipe& pipe, double a, double b,
                        double c) {
  // With both amounts at 0 the pipe stays as it is. A colour amount alone is enough to need the
  // stage.
  if (a > 0.0 || b > 0.0)
    pipe.Append(std::make_unique<fk_stage_wavelet>(a, b, c));
}

bool UseLegacyWaveletNoiseReduction(bool fullDetail,
                                    const fk_negative& negative,
                                    const fk_params& settings) {
  return !fk_params::HasModernProcessVersion(settings) &&
         !negative.ReplacedImage() && fullDetail;
}
