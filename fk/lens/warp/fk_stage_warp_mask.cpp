/*
 * Finds, for each pixel of a tile, where the warp would have read it, and fades the pixel out
 * where that position has no source. Process16 goes through three coordinate systems: pipe pixels
 * become warp destination pixels through the stored inverse matrix, the transform turns those into
 * source positions, and the distance from the source bounds gives the blend weight. The
 * coordinates live in per-thread scratch whose size Prepare records. AddWarpMaskStage prepares the
 * transform before handing it to the stage, which then owns it.
 */
#include "fk/lens/warp/fk_stage_warp_mask.h"

#include <algorithm>

#include "dng/base/dng_exceptions.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/warp/fk_combined_warp.h"
#include "fk/lens/warp/fk_warp_shapes.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

namespace {

constexpr char kWarpMaskTemp[] = "fk_stage_warp_mask";

// How much of a pixel at source position v lies inside [lo, hi - 1]: 1
// inside, falling linearly to 0 one pixel outside.
inline float Coverage(float v, int32_t lo, int32_t hi) {
  // The distance is negative inside the range, and the clamp turns that into full coverage. With
  // lo 0 and hi 100, position 99 gives 1, 99.25 gives 0.75, and both 100 and -1 give 0.
  const float out = std::max(float(lo) - v, v - float(hi - 1));
  return std::clamp(1.0f - out, 0.0f, 1.0f);
}

}  // namespace

fk_stage_warp_mask::fk_stage_warp_mask(
    std::unique_ptr<fk_warp_transform> transform,
    const dng_rect_int32& sourceBounds, const dng_matrix_3by3& matrix)
    : fTransform(std::move(transform)), fSourceBounds(sourceBounds) {
  if (!fTransform) ThrowProgramError("warp mask without a transform");
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
  const dng_matrix inverse = MatrixInvert(matrix);
  // Only the first two rows of the inverse are kept, so the mapping is affine, with no division by
  // a third coordinate.
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 3; ++c) fMap[r][c] = float(inverse[r][c]);
}

fk_stage_warp_mask::~fk_stage_warp_mask() = default;

void fk_stage_warp_mask::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                 const dng_point_int32& dstTileSize,
                                 const dng_rect_int32&, dng_memory_allocator&,
                                 dng_abort_sniffer*) {
  fTempSize = fk_pipe_buffer_32::SpaceNeeded(dstTileSize, 2);
  pipe.ReserveScratch(fTempSize, kWarpMaskTemp);
}

void fk_stage_warp_mask::Process16(fk_pipe& pipe, uint32_t threadIndex,
                                   fk_pipe_buffer_16& buffer,
                                   const dng_rect_int32& a) {
  if (a.IsEmpty()) return;
  fk_pipe_buffer_32 temp;
  temp.Initialize(a, 2,
                  pipe.AcquireScratch(threadIndex, fTempSize, kWarpMaskTemp),
                  fTempSize);
  const uint32_t rows = a.H(), cols = a.W();
  const int32_t step = temp.RowStep();
  float* rowPlane = temp.Pixel(a.t, a.l, 0);
  float* colPlane = temp.Pixel(a.t, a.l, 1);
  for (uint32_t i = 0; i < rows; ++i) {
    const float y = float(a.t + int32_t(i));
    // The index is widened before multiplying so that a large row offset does not overflow 32
    // bits.
    float* rp = rowPlane + ptrdiff_t(i) * step;
    float* cp = colPlane + ptrdiff_t(i) * step;
    for (uint32_t j = 0; j < cols; ++j) {
      const float x = float(a.l + int32_t(j));
      rp[j] = fMap[0][0] * y + fMap[0][1] * x + fMap[0][2];
      cp[j] = fMap[1][0] * y + fMap[1][1] * x + fMap[1][2];
    }
  }
  // Plane -1 asks for one shared set of positions, so the three channels of a pixel get the same
  // weight and fade together.
  fTransform->MapBlock(rowPlane, colPlane, rows, cols, step, -1);
  const dng_rect_int32& s = fSourceBounds;
  for (uint32_t i = 0; i < rows; ++i) {
    const float* rp = rowPlane + ptrdiff_t(i) * step;
    const float* cp = colPlane + ptrdiff_t(i) * step;
    int16_t* p[3];
    for (uint32_t k = 0; k < 3; ++k)
      p[k] = buffer.Signed(a.t + int32_t(i), a.l, k);
    for (uint32_t j = 0; j < cols; ++j) {
      // Multiplying the two axes rounds off the corners: half a pixel outside in both directions
      // leaves 0.25.
      const float w = Coverage(cp[j], s.l, s.r) * Coverage(rp[j], s.t, s.b);
      // Fully covered pixels are skipped, so their values pass through bit for bit.
      if (w >= 1.0f) continue;
      if (w > 0.0f) {
        // The distance from the fill scaled by K / 8192, rounded.
        const int32_t K = int32_t(w * 8192.0f + 0.5f);
        // The constant is 24576 * 8192 less 4096, which undoes the offset and rounds the shift to
        // nearest. A value of 0 at half coverage has K 4096: 100663296 - 201322496 = -100659200,
        // shifted to -12288, midway to the fill. The largest product, 8192 * 57343, still fits 32
        // bits.
        for (int16_t* q : p)
          q[j] = int16_t((K * (q[j] + 24576) - 201322496) >> 13);
      } else {
        for (int16_t* q : p) q[j] = kFill;
      }
    }
  }
}

void AddWarpMaskStage(fk_render_context& context,
                      const dng_rect_int32& viewArea,
                      const dng_rect_int32& imageBounds,
                      const dng_matrix_3by3& matrix) {
  // No warp, or one that never pulls the frame's edge in, needs no mask.
  // No finer coverage test skips the stage: it changes uncovered pixels
  // only, so it costs time, never pixels.
  std::unique_ptr<fk_warp_transform> chain = MakeCombinedWarpTransform(
      context.fNegative, context.fSettings.fAdjust, true);
  if (!chain || !chain->MayUncoverEdges()) return;
  chain->Prepare(context.fHost, Grow(imageBounds, 8), ExpandRect(imageBounds),
                 viewArea, viewArea, imageBounds, imageBounds, false);
  // The transform is moved only after Prepare, since the stage takes it as ready and does not
  // prepare it itself.
  context.fPipe.Append(std::make_unique<fk_stage_warp_mask>(
      std::move(chain), imageBounds, matrix));
}
