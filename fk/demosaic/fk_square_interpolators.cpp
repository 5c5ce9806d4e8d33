/*
 * Turns a four-colour 2 x 2 mosaic into four planes at half, a third or full size. Each runner
 * builds its task and hands it to RunOverBounds, and the task's ProcessArea fills one destination
 * area. The two reducing tasks go straight from source blocks to destination pixels. The full-size
 * task pushes rows through a per-thread window, where each stage reads rows that earlier stages
 * have finished. PrepareThreadBuffers sets up those windows and the threshold, so it has to run
 * before ProcessArea.
 */
#include "fk/demosaic/fk_square_interpolators.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/pipe/fk_kernel_suite.h"

// ---------------------------------------------------------------------------
// 2 x 2: every block holds one sample of each cell.

fk_fast_square_2by2::fk_fast_square_2by2(const dng_image& srcImage,
                                         dng_image& dstImage, uint32_t srcPlane)
    : fk_mosaic_block_task(srcImage, dstImage, srcPlane, 4,
                           dng_point_int32(2, 2), dng_point_int32(2, 2)) {
  fMaxTileSize = dng_point_int32(128, 128);
}

// Copies without averaging: plane k takes the sample at row 2i + (k >> 1) and column 2j + (k & 1).
// Plane 3 of destination pixel (5, 7) is source sample (11, 15).
void fk_fast_square_2by2::ProcessArea(uint32_t, dng_pixel_buffer& src,
                                      dng_pixel_buffer& dst) {
  const dng_rect_int32 a = dst.fArea;
  for (int32_t i = a.t; i < a.b; ++i)
    for (uint32_t k = 0; k < 4; ++k) {
      const uint16_t* s =
          src.ConstPixel_uint16(2 * i + int32_t(k >> 1), 2 * a.l, fSrcPlane);
      uint16_t* d = dst.DirtyPixel_uint16(i, a.l, k);
      const uint32_t off = k & 1;
      for (int32_t j = 0; j < int32_t(a.W()); ++j) d[j] = s[2 * j + off];
    }
}

// ---------------------------------------------------------------------------
// 3 x 3: each block mixes the cells by its parity.

fk_square_square_3by3::fk_square_square_3by3(const dng_image& srcImage,
                                             dng_image& dstImage,
                                             uint32_t srcPlane)
    : fk_mosaic_block_task(srcImage, dstImage, srcPlane, 4,
                           dng_point_int32(2, 2), dng_point_int32(3, 3)) {
  fMaxTileSize = dng_point_int32(100, 100);
  // Tiles start on even columns, so block parity follows the tile.
  fUnitCell = dng_point_int32(1, 2);
}

void fk_square_square_3by3::ProcessArea(uint32_t, dng_pixel_buffer& src,
                                        dng_pixel_buffer& dst) {
  const dng_rect_int32 a = dst.fArea;
  for (int32_t i = a.t; i < a.b; ++i) {
    const uint16_t* s[3];
    for (int32_t r = 0; r < 3; ++r)
      s[r] = src.ConstPixel_uint16(3 * i + r, 3 * a.l, fSrcPlane);
    uint16_t* d[4];
    for (uint32_t k = 0; k < 4; ++k) d[k] = dst.DirtyPixel_uint16(i, a.l, k);
    // One pixel at a time: the run area may end on an odd column of the
    // buffer, and nothing past its last column is touched.
    for (int32_t j = 0; j < int32_t(a.W()); ++j) {
      uint32_t sum[4] = {0, 0, 0, 0};
      uint32_t n[4] = {0, 0, 0, 0};
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) {
          // Parity comes from absolute source coordinates, not from the position inside the block.
          // Block row 1 starts at source row 3, so its first sample in an even column belongs to
          // cell 2.
          const uint32_t cell = (uint32_t((3 * i + r) & 1) << 1) |
                                uint32_t((3 * (a.l + j) + c) & 1);
          sum[cell] += s[r][3 * j + c];
          ++n[cell];
        }
      // The nine samples split 4, 2, 2 and 1 among the cells whatever the block's parity, so n[k]
      // is never zero. Adding n / 2 rounds to nearest: a sum of 10 over 4 samples gives 3.
      for (uint32_t k = 0; k < 4; ++k)
        d[k][j] = uint16_t((sum[k] + n[k] / 2) / n[k]);
    }
  }
}

// ---------------------------------------------------------------------------
// Full size.

fk_square_interpolator::fk_square_interpolator(const dng_image& srcImage,
                                               dng_image& dstImage,
                                               uint32_t srcPlane,
                                               double noiseScale)
    : fk_row_window_task(srcImage, dstImage, srcPlane, 4, dng_point_int32(2, 2),
                         kRowSlots, kRowsPerSlot, kBorder),
      fNoiseScale(noiseScale) {
  fUnitCell = dng_point_int32(2, 2);
}

// A scale of 2 gives floor(4095.94 + 0.5) = 4096.
uint32_t fk_square_interpolator::SmoothingThreshold(double noiseScale) {
  // NaN falls to the lower bound.
  const double scale = noiseScale >= 1.0 ? std::min(noiseScale, 8.0) : 1.0;
  // Rounding 65535 / 32 * 8 gives 16384; the strongest setting is 16383,
  // the largest 14-bit value, so the top end is held there.
  return std::min<uint32_t>(
      uint32_t(std::floor(65535.0 * 0.03125 * scale + 0.5)), 16383);
}

void fk_square_interpolator::PrepareThreadBuffers(
    uint32_t threadCount, const dng_point_int32& tileSize,
    dng_memory_allocator& allocator) {
  PrepareRowWindows(threadCount, tileSize, allocator);
  fThreshold = SmoothingThreshold(fNoiseScale);
}

void fk_square_interpolator::ProcessArea(uint32_t threadIndex,
                                         dng_pixel_buffer& src,
                                         dng_pixel_buffer& dst) {
  const dng_rect_int32 sa = src.fArea;
  const int32_t cols = int32_t(sa.W());
  // Slot k holds source row j - k, so a higher slot lies further up the image. Within a slot, row
  // 0 is the input, 1 the repaired samples, 2 the diagonal estimate, 3 to 6 the four colours, 7 to
  // 10 the same colours decoded and 11 to 14 the smoothed result. The stages must keep their
  // order, as each later one reads rows written earlier in the same call.
  StreamRows(
      threadIndex, src, dst.fArea, fSrcPlane, 1, 1,
      [&](const fk_row_stream& s) {
        auto row = [&s](uint32_t slot, uint32_t r) { return s.Row(slot, r); };
        const int32_t j = s.Newest();
        // The pointers start at column 2 and the count loses 4, since the kernel reads two samples
        // to either side.
        if (s.Runs(2)) {
          const uint16_t* r5[5] = {row(4, 0) + 2, row(3, 0) + 2, row(2, 0) + 2,
                                   row(1, 0) + 2, row(0, 0) + 2};
          gFkKernels.SquareRepairHotPixels16(r5, row(2, 1) + 2,
                                             uint32_t(cols - 4));
        }
        // The newest repaired row is in slot 2 and the kernel needs two rows below its centre, so
        // it works on slot 4. The column margin grows the same way, 2 + 2 = 4.
        if (s.Runs(4)) {
          const uint16_t* r5[5] = {row(6, 1) + 4, row(5, 1) + 4, row(4, 1) + 4,
                                   row(3, 1) + 4, row(2, 1) + 4};
          gFkKernels.SquareDiagonal16(r5, row(4, 2) + 4, uint32_t(cols - 8));
        }
        // Needs one row of diagonal estimates below the centre, and the newest of those is in slot
        // 4, so the centre is slot 5.
        if (s.Runs(5)) {
          const uint32_t n = uint32_t(cols - 10);
          const uint16_t* r5[5] = {row(7, 1) + 5, row(6, 1) + 5, row(5, 1) + 5,
                                   row(4, 1) + 5, row(3, 1) + 5};
          const uint16_t* q3[3] = {row(6, 2) + 5, row(5, 2) + 5, row(4, 2) + 5};
          // The kernel orders by column parity; rows of the other parity swap
          // the cell pairs.
          const bool oddRow = ((sa.t + j - 5) & 1) != 0;
          // On an odd row the kernel's outputs 0 and 1 are cells 2 and 3, so they go to rows 5 and
          // 6 of the slot.
          const uint32_t first = oddRow ? 5 : 3;
          const uint32_t second = oddRow ? 3 : 5;
          uint16_t* out[4] = {row(5, first) + 5, row(5, first + 1) + 5,
                              row(5, second) + 5, row(5, second + 1) + 5};
          gFkKernels.SquareFourColors16(r5, q3, out, n, ((sa.l + 5) & 1) != 0);
          // Decoding comes before smoothing, so the threshold is compared with decoded values.
          for (uint32_t p = 0; p < 4; ++p)
            gFkKernels.Map16Row(row(5, 3 + p) + 5, row(5, 7 + p) + 5, n,
                                fTables.Decode());
        }
        if (s.Runs(6)) {
          const uint16_t* planes[4][3];
          uint16_t* out[4];
          for (uint32_t p = 0; p < 4; ++p) {
            planes[p][0] = row(7, 7 + p) + 6;
            planes[p][1] = row(6, 7 + p) + 6;
            planes[p][2] = row(5, 7 + p) + 6;
            out[p] = row(6, 11 + p) + 6;
          }
          gFkKernels.DirectionalSmooth16(planes, out, uint32_t(cols - 12),
                                         fThreshold);
          // Slot 6 is source row sa.t + j - 6: with sa.t = -6 and j = 12, that is destination row
          // 0.
          s.Store(dst, sa.t + j - kBorder, 6, 11, 4);
        }
      });
}

// ---------------------------------------------------------------------------
// Runners.

void RunFastSquare2by2(dng_host& host, const dng_image& srcImage,
                       dng_image& dstImage, uint32_t srcPlane) {
  fk_fast_square_2by2 task(srcImage, dstImage, srcPlane);
  RunOverBounds(host, task, dstImage);
}

void RunSquare3by3(dng_host& host, const dng_image& srcImage,
                   dng_image& dstImage, uint32_t srcPlane) {
  fk_square_square_3by3 task(srcImage, dstImage, srcPlane);
  // The (1, 2) grid matches the task's fUnitCell.
  RunOverBounds(host, task, dstImage, dng_point_int32(1, 2));
}

void RunSquareInterpolator(dng_host& host, const dng_image& srcImage,
                           dng_image& dstImage, uint32_t srcPlane,
                           double noiseScale) {
  fk_square_interpolator task(srcImage, dstImage, srcPlane, noiseScale);
  RunOverBounds(host, task, dstImage, dng_point_int32(2, 2));
}
