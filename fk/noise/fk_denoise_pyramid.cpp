/*
 * Moves 16-bit planes between neighbouring pyramid levels and runs the two-pass colour filter. A
 * level's coordinates are measured from the shared origin v: sample v + n of the coarser level
 * sits on sample v + 2n of the finer one. DownsamplePlane makes the coarser plane,
 * ExtractDetailPlane works from a plane and its interpolated coarser level, and UpsampleWithDetail
 * takes that detail back in on the way up. The kDenoiseMapPlane planes of the work buffer serve as
 * scratch, so data held there is lost across these calls.
 */
#include "fk/noise/fk_denoise_pyramid.h"

#include <algorithm>
#include <cstddef>

#include "fk/noise/fk_denoise_kernels.h"
#include "fk/noise/fk_denoise_luma.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"

// Centre, first and second tap of a symmetric five-tap filter with unit gain in 14 bits: 6554 + 2
// * 4096 + 2 * 819 = 16384.
const int16_t kDenoisePyramidWeights[3] = {6554, 4096, 819};

namespace {

// The level-(i + 1) index of a level-i coordinate, rounding down.
inline int32_t Half(int32_t c, int32_t origin) { return (c - origin) >> 1; }

inline int16_t Saturate16(int32_t v) {
  return int16_t(std::clamp<int32_t>(v, -32768, 32767));
}

// Calls f(output row pointer's column index, interpolated value) over
// `area` of level i from `low` (level i + 1).
template <class F>
void ForInterpolated(fk_pipe_buffer_16& work, uint32_t lowPlane,
                     const dng_rect_int32& area, const dng_point_int32& v,
                     F f) {
  const ptrdiff_t step = work.RowStep();
  for (int32_t r = area.t; r < area.b; ++r) {
    const int32_t y = Half(r, v.v);
    // Half rounds down even for negative offsets, so this phase bit always matches it: offset -3
    // gives index -2 and phase 1, as -3 = 2 * -2 + 1.
    const int32_t py = (r - v.v) & 1;
    for (int32_t c = area.l; c < area.r; ++c) {
      const int32_t x = Half(c, v.h);
      const int16_t* L = work.Signed(v.v + y, v.h + x, lowPlane);
      f(r, c,
        fk_denoise_kernels::InterpolateLevel16(L, step, py, (c - v.h) & 1));
    }
  }
}

}  // namespace

void DownsamplePlane(fk_pipe_buffer_16& src, uint32_t srcPlane,
                     fk_pipe_buffer_16& work, uint32_t dstPlane,
                     const dng_rect_int32& area, const dng_point_int32& v) {
  // An empty area must stop here, since a width of 0 would wrap the unsigned 2 * W - 1 to a huge
  // count.
  if (area.IsEmpty()) return;
  const int32_t r0 = v.v + 2 * (area.t - v.v) - 2;
  const int32_t c0 = v.h + 2 * (area.l - v.h);
  // The vertical filter needs two rows above the first centre and two below the last, while
  // columns run only from first to last centre. An area 3 wide and 2 high needs 5 columns and 7
  // rows.
  const uint32_t rows = 2 * area.H() + 3;
  const uint32_t cols = 2 * area.W() - 1;
  gFkKernels.BlurHorizontal16(
      src.Signed(r0, c0, srcPlane), work.Signed(r0, c0, kDenoiseMapPlaneA),
      rows, cols, src.RowStep(), work.RowStep(), 2, kDenoisePyramidWeights);
  // The + 2 skips the extra rows on top, so the pointer is on the centre row 2 * (y - v.v) from
  // the origin.
  for (int32_t y = area.t; y < area.b; ++y)
    gFkKernels.DownsampleColumns16(
        work.Signed(r0 + 2 * (y - area.t) + 2, c0, kDenoiseMapPlaneA),
        work.Signed(y, area.l, dstPlane), area.W(), work.RowStep());
}

void UpsamplePlane(fk_pipe_buffer_16& work, uint32_t lowPlane,
                   uint32_t dstPlane, const dng_rect_int32& area,
                   const dng_point_int32& v) {
  // Both planes lie in the same buffer and share the origin, so dstPlane must differ from lowPlane
  // or coarse samples would be overwritten before they are read.
  ForInterpolated(work, lowPlane, area, v,
                  [&](int32_t r, int32_t c, int32_t i) {
                    *work.Signed(r, c, dstPlane) = Saturate16(i);
                  });
}

void ExtractDetailPlane(fk_pipe_buffer_16& src, uint32_t srcPlane,
                        fk_pipe_buffer_16& work, uint32_t lowPlane,
                        uint32_t detailPlane, const dng_rect_int32& area,
                        const dng_point_int32& v) {
  if (area.IsEmpty()) return;
  // The starting column and its phase are the same for every row, while the row phase alternates.
  // With v.h = 0 and area.l = 5, x0 is 2 and px0 is 1.
  const int32_t x0 = Half(area.l, v.h);
  const uint32_t px0 = uint32_t(area.l - v.h) & 1;
  for (int32_t r = area.t; r < area.b; ++r)
    gFkKernels.ExtractInterpolatedDetail16(
        src.Signed(r, area.l, srcPlane),
        work.Signed(v.v + Half(r, v.v), v.h + x0, lowPlane),
        work.Signed(r, area.l, detailPlane), area.W(), work.RowStep(),
        uint32_t(r - v.v) & 1, px0);
}

void UpsampleWithDetail(fk_pipe_buffer_16& work, uint32_t lowPlane,
                        uint32_t detailPlane, uint32_t dstPlane,
                        const dng_rect_int32& area, const dng_point_int32& v) {
  if (area.IsEmpty()) return;
  // The stuffed area starts on a low-level sample and covers the filter's
  // reach around the area.
  dng_rect_int32 z(area.t - 2, area.l - 2, area.b + 2, area.r + 2);
  // Snaps the start down to an even offset from the origin: with v.v = 0 and area.t = 5, row 3
  // becomes row 2. An odd start would put the coarse samples on the wrong rows.
  z.t = v.v + 2 * Half(z.t, v.v);
  z.l = v.h + 2 * Half(z.l, v.h);
  const int32_t ws = work.RowStep();
  fk_denoise_kernels::ZeroStuff16(
      work.Signed(v.v + Half(z.t, v.v), v.h + Half(z.l, v.h), lowPlane),
      work.Signed(z.t, z.l, kDenoiseMapPlaneA), z.H(), z.W(), ws, ws);
  // On stuffed data the taps that meet coarse samples sum to 6554 + 2 * 819 = 8192 or 2 * 4096 =
  // 8192 along an axis, so even and odd positions get equal gain. The detail plane must not be one
  // of the three scratch planes.
  BlurPlane16(work, kDenoiseMapPlaneA, work, kDenoiseMapPlaneB, work,
              kDenoiseMapPlaneC, area, 2, kDenoisePyramidWeights);
  gFkKernels.AddDetail16(work.Signed(area.t, area.l, kDenoiseMapPlaneC),
                         work.Signed(area.t, area.l, detailPlane),
                         work.Signed(area.t, area.l, dstPlane), area.H(),
                         area.W(), ws, ws, ws);
}

void ChromaBilateralPass(fk_pipe_buffer_16& work, uint32_t firstPlane,
                         fk_pipe_buffer_32& floats, const dng_rect_int32& area,
                         const fk_chroma_filter& filter) {
  if (area.IsEmpty()) return;
  const fk_kernel_suite& k = gFkKernels;
  const int32_t rad = int32_t(filter.radius);
  // Both passes look radius samples outward, so the float copy needs that margin on all sides, and
  // the work planes must hold valid samples there.
  const dng_rect_int32 g(area.t - rad, area.l - rad, area.b + rad,
                         area.r + rad);
  const int32_t fs = floats.RowStep();
  k.Convert16SignedToFloat(work.Signed(g.t, g.l, firstPlane),
                           floats.Pixel(g.t, g.l, 0), g.H(), g.W(), 3,
                           work.RowStep(), fs, work.PlaneStep(),
                           floats.PlaneStep(), 65535);
  const float wY = float(filter.rangeWeightY);
  const float wR = float(filter.rangeWeightR);
  const float wB = float(filter.rangeWeightB);
  // Only the spatial weight changes sign on its way to the kernels; the range weights are passed
  // as stored.
  const float spatial = float(-filter.spatialWeight);
  const float detail = float(filter.detail);
  // Filters the two colour planes into float planes 3 and 4, with plane 0 unchanged as the
  // luminance. It covers the grown height but only the area's width, because the column pass still
  // needs rows above and below.
  k.ChromaBilateralRows32(
      floats.Pixel(g.t, area.l, 0), floats.Pixel(g.t, area.l, 1),
      floats.Pixel(g.t, area.l, 2), floats.Pixel(g.t, area.l, 3),
      floats.Pixel(g.t, area.l, 4), g.H(), area.W(), fs, fs, filter.radius, wY,
      wR, wB, spatial, detail);
  // Must follow the row pass, whose results it reads. Its output replaces float planes 1 and 2,
  // whose unfiltered values are no longer needed.
  k.ChromaBilateralColumns32(
      floats.Pixel(area.t, area.l, 0), floats.Pixel(area.t, area.l, 3),
      floats.Pixel(area.t, area.l, 4), floats.Pixel(area.t, area.l, 1),
      floats.Pixel(area.t, area.l, 2), area.H(), area.W(), fs, fs,
      filter.radius, wY, wR, wB, spatial, detail);
  // Only the two colour planes go back, so the luminance in firstPlane keeps its exact 16-bit
  // values.
  k.ConvertFloatTo16Signed(floats.Pixel(area.t, area.l, 1),
                           work.Signed(area.t, area.l, firstPlane + 1),
                           area.H(), area.W(), 2, fs, work.RowStep(),
                           floats.PlaneStep(), work.PlaneStep(), 65535);
}
