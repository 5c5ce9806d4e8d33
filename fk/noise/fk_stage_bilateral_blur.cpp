/*
 * Blurs a float tile within each plane and then across planes, using the source tile itself as
 * working memory. The constructor fixes radii and weights, and the spatial radius decides how far
 * the source must extend past the destination. Prepare gives each thread a block for one plane,
 * which must exist before that thread processes a tile with a nonzero spatial radius. Processing
 * sends each plane through that block and back into the source, from where the blur across planes
 * fills the destination.
 */
#include "fk/noise/fk_stage_bilateral_blur.h"

#include "dng/base/dng_exceptions.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

uint32_t BilateralGaussianWeights32(float* weights, double width) {
  return MakeGaussianWeights32(weights, 32, width);
}

fk_stage_bilateral_blur::fk_stage_bilateral_blur(uint32_t planeCount,
                                                 double spatialWidth,
                                                 double rangeWidth) {
  fSupports16 = false;
  fSupports32 = true;
  // The pass across planes still needs neighbouring planes unaltered while it writes its results,
  // so source and destination are separate buffers.
  fInPlace = false;
  fDstPlanes = planeCount;
  fRs = BilateralGaussianWeights32(fSpatial, spatialWidth);
  fRr = BilateralGaussianWeights32(fRange, rangeWidth);
}

fk_stage_bilateral_blur::~fk_stage_bilateral_blur() = default;

// Only the spatial radius widens the area; the range radius reaches across planes, not across rows
// or columns.
dng_rect_int32 fk_stage_bilateral_blur::SrcArea(const dng_rect_int32& a) const {
  const int32_t r = int32_t(fRs);
  return dng_rect_int32(a.t - r, a.l - r, a.b + r, a.r + r);
}

void fk_stage_bilateral_blur::ForwardAreaList(fk_area_list& list,
                                              fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

// The blur reaches equally far on both sides, so a changed source sample touches the same radius
// around it that a destination sample reads.
dng_rect_int32 fk_stage_bilateral_blur::MapArea(const dng_rect_int32& a) const {
  return SrcArea(a);
}

void fk_stage_bilateral_blur::Prepare(fk_pipe&, uint32_t threadCount, uint32_t,
                                      const dng_point_int32& tile,
                                      const dng_rect_int32&,
                                      dng_memory_allocator& allocator,
                                      dng_abort_sniffer*) {
  // One plane is enough because planes are blurred one after another. The extra rows feed the
  // column pass: a tile 64 rows high with radius 3 needs 70. The width needs no margin, as the row
  // pass has already used the side samples.
  const uint32_t bytes = fk_pipe_buffer_32::SpaceNeeded(
      dng_point_int32(tile.v + 2 * int32_t(fRs), tile.h), 1);
  for (uint32_t t = 0; t < threadCount && t < kMaxDngThreads; ++t)
    fBlock[t] = allocator.NewBlock(bytes);
}

void fk_stage_bilateral_blur::Process32Into(fk_pipe&, uint32_t threadIndex,
                                            fk_pipe_buffer_32& src,
                                            fk_pipe_buffer_32& dst) {
  const dng_rect_int32 a = dst.Area();
  const int32_t rs = int32_t(fRs);
  if (rs > 0) {
    fk_pipe_buffer_32 temp;
    temp.Initialize(dng_rect_int32(a.t - rs, a.l, a.b + rs, a.r), 1,
                    *fBlock[threadIndex]);
    temp.AlignPhaseTo(src);
    for (uint32_t p = 0; p < dst.Planes(); ++p) {
      // Starts rs rows above the tile and ends rs below it, so the column pass finds blurred rows
      // on both sides.
      gFkKernels.BlurHorizontal32(src.Pixel(a.t - rs, a.l, p),
                                  temp.Pixel(a.t - rs, a.l),
                                  uint32_t(a.H() + 2 * rs), uint32_t(a.W()),
                                  src.RowStep(), temp.RowStep(), fRs, fSpatial);
      // The blurred values replace the source tile's own samples.
      gFkKernels.BlurVertical32(temp.Pixel(a.t, a.l), src.Pixel(a.t, a.l, p),
                                uint32_t(a.H()), uint32_t(a.W()),
                                temp.RowStep(), src.RowStep(), fRs, fSpatial);
    }
  }
  // With no range radius the finished values already lie in the source tile and only need copying.
  if (fRr == 0) {
    dst.Buffer().CopyAreaFrom(src.Buffer(), a, 0, 0, dst.Planes());
    return;
  }
  // Each half is blurred as a stack of its own: of 16 planes, 0..7 and 8..15 go to the kernel
  // separately, so plane 7 does not mix with plane 8.
  const uint32_t half = src.Planes() / 2;
  for (uint32_t h = 0; h < 2; ++h)
    gFkKernels.BlurAcrossPlanes32(
        src.Pixel(a.t, a.l, h * half), dst.Pixel(a.t, a.l, h * half),
        uint32_t(a.H()), uint32_t(a.W()), half, src.RowStep(), src.PlaneStep(),
        dst.RowStep(), dst.PlaneStep(), fRr, fRange);
}

void AppendBilateralBlurStage(dng_host&, fk_pipe& pipe, uint32_t planeCount,
                              double spatialWidth, double rangeWidth) {
  pipe.Append(std::make_unique<fk_stage_bilateral_blur>(
      planeCount, spatialWidth, rangeWidth));
}
