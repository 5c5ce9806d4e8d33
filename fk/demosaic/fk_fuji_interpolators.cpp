/*
 * Turns a staggered three-colour mosaic into three-plane images, at full size or reduced, and
 * refines an image of four interpolated planes. The two reducing tasks compute each output pixel
 * straight from a few source samples. The other two stream source rows through a per-thread
 * window, where each numbered stage works on a row further behind the newest one and the last
 * stage stores finished rows. Later stages read what earlier ones left, some of it from the same
 * call, so their order matters. PrepareThreadBuffers must run before ProcessArea, and the Run
 * functions build a task and hand it to the host.
 */
#include "fk/demosaic/fk_fuji_interpolators.h"

#include <algorithm>
#include <cstring>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/negative/dng_mosaic_info.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// Plane 0 or 2 of the red/blue site at an even column of the lattice.
inline uint32_t RedBluePlane(int32_t row, int32_t col) {
  // Just the lowest bit of row and the second bit of col count, so the layout repeats every two
  // rows and four columns. Row 0 has plane 0 at column 0 and plane 2 at column 2; row 1 has them
  // the other way round.
  return ((row + (col >> 1)) & 1) ? 2u : 0u;
}

// Halves round up, and the 32-bit sum cannot overflow: two samples of 65535 give 131071 >> 1,
// which is 65535 again.
inline uint16_t Mean2(uint32_t a, uint32_t b) {
  return uint16_t((a + b + 1) >> 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// (1, 2): one green and the two pairs of red/blue samples around it.

fk_fast_fuji_1by2::fk_fast_fuji_1by2(const dng_image& srcImage,
                                     dng_image& dstImage, uint32_t srcPlane)
    : fk_mosaic_block_task(srcImage, dstImage, srcPlane, 3,
                           dng_point_int32(2, 4), dng_point_int32(1, 2),
                           dng_point_int32(1, 1)) {
  // A pixel covers one row and two columns, so the 2 by 4 colour period comes round again after
  // two output rows and two output columns.
  fUnitCell = dng_point_int32(2, 2);
}

// Output pixel (i, j) covers source row i and columns 2j and 2j + 1, but the means also take row i
// + 1 and column 2j + 2. The source buffer must therefore reach one row and one column past the
// last block.
void fk_fast_fuji_1by2::ProcessArea(uint32_t, dng_pixel_buffer& src,
                                    dng_pixel_buffer& dst) {
  const dng_rect_int32 a = dst.fArea;
  for (int32_t i = a.t; i < a.b; ++i) {
    const uint16_t* s0 = src.ConstPixel_uint16(i, 2 * a.l, fSrcPlane);
    const uint16_t* s1 = src.ConstPixel_uint16(i + 1, 2 * a.l, fSrcPlane);
    uint16_t* d[3];
    for (uint32_t p = 0; p < 3; ++p) d[p] = dst.DirtyPixel_uint16(i, a.l, p);
    // Pixel by pixel, so an odd-sized tile ends on its own last column.
    for (int32_t j = 0; j < int32_t(a.W()); ++j) {
      const int32_t x = 2 * j;
      // S(i, 2j) pairs with S(i + 1, 2j + 2): both have one colour.
      const uint16_t first = Mean2(s0[x], s1[x + 2]);
      const uint16_t second = Mean2(s0[x + 2], s1[x]);
      // Absolute coordinates keep the planes right wherever the tile starts. With i = 0, a.l = 1
      // and j = 0 the site is column 2, which is plane 2, so `first` goes to d[2] and `second` to
      // d[0].
      const bool firstIsPlane0 = RedBluePlane(i, 2 * (a.l + j)) == 0;
      d[0][j] = firstIsPlane0 ? first : second;
      d[1][j] = s0[x + 1];
      d[2][j] = firstIsPlane0 ? second : first;
    }
  }
}

// ---------------------------------------------------------------------------
// (2, 4): one whole period per pixel.

fk_fast_fuji_2by4::fk_fast_fuji_2by4(const dng_image& srcImage,
                                     dng_image& dstImage, uint32_t srcPlane)
    : fk_mosaic_block_task(srcImage, dstImage, srcPlane, 3,
                           dng_point_int32(2, 4), dng_point_int32(2, 4)) {
  // At two rows and four columns a pixel, 128 by 64 output pixels take in 256 by 256 source
  // samples.
  fMaxTileSize = dng_point_int32(128, 64);
}

// The block holds two samples of plane 0, two of plane 2 and four greens, always at the same
// offsets because it starts on a period boundary. No parity test is needed, and nothing outside
// the block is read.
void fk_fast_fuji_2by4::ProcessArea(uint32_t, dng_pixel_buffer& src,
                                    dng_pixel_buffer& dst) {
  const dng_rect_int32 a = dst.fArea;
  for (int32_t i = a.t; i < a.b; ++i) {
    const uint16_t* s0 = src.ConstPixel_uint16(2 * i, 4 * a.l, fSrcPlane);
    const uint16_t* s1 = src.ConstPixel_uint16(2 * i + 1, 4 * a.l, fSrcPlane);
    uint16_t* d[3];
    for (uint32_t p = 0; p < 3; ++p) d[p] = dst.DirtyPixel_uint16(i, a.l, p);
    for (int32_t j = 0; j < int32_t(a.W()); ++j) {
      const int32_t x = 4 * j;
      d[0][j] = Mean2(s0[x], s1[x + 2]);
      // The sum is made in 32 bits, with 2 added for rounding. Four samples of 65535 give 262142
      // >> 2 = 65535, so the result needs no clamp.
      d[1][j] = uint16_t(
          (uint32_t(s0[x + 1]) + s0[x + 3] + s1[x + 1] + s1[x + 3] + 2) >> 2);
      d[2][j] = Mean2(s0[x + 2], s1[x]);
    }
  }
}

// ---------------------------------------------------------------------------
// Full size.

fk_fuji_interpolator::fk_fuji_interpolator(const dng_image& srcImage,
                                           dng_image& dstImage,
                                           uint32_t srcPlane)
    : fk_row_window_task(srcImage, dstImage, srcPlane, 3, dng_point_int32(2, 4),
                         kRowSlots, kRowsPerSlot, kBorderCols) {
  // Four output rows come from two lattice rows, so a 4 by 4 cell holds exactly one 2 by 4 period
  // of the mosaic.
  fUnitCell = dng_point_int32(4, 4);
}

// Rows are halved because one lattice row yields two output rows, while columns map one to one.
// Output rows 0 to 128 need lattice rows -11 to 75. The bottom edge has to be even: with an odd
// one the shift would drop the lattice row of the last output row.
dng_rect_int32 fk_fuji_interpolator::SourceAreaFor(
    const dng_rect_int32& dstArea) const {
  return dng_rect_int32((dstArea.t >> 1) - kBorderRows, dstArea.l - kBorderCols,
                        (dstArea.b >> 1) + kBorderRows,
                        dstArea.r + kBorderCols);
}

void fk_fuji_interpolator::PrepareThreadBuffers(
    uint32_t threadCount, const dng_point_int32& tileSize,
    dng_memory_allocator& allocator) {
  PrepareRowWindows(threadCount, tileSize, allocator);
  // White is the ceiling to which the split and the sharpening clamp, so it has to be known before
  // the first tile is processed.
  fWhite = PixelTypeMaxValue(fDstPixelType);
}

// In Row(slot, r), slot counts rows back from the newest one, j, and r picks one of the 26 rows
// kept for it. Stage k writes slot k and reads its neighbours in the slots around it, which
// earlier stages must have filled. Kinds 0 to 11 are used twice: the late stages write them at
// slots 10 and 11, after the last reader of their first contents at slot 8.
void fk_fuji_interpolator::ProcessArea(uint32_t threadIndex,
                                       dng_pixel_buffer& src,
                                       dng_pixel_buffer& dst) {
  const dng_rect_int32 sa = src.fArea;
  const int32_t cols = int32_t(sa.W());
  // Stage k starts 2k columns in and ends 2k columns early, since its filters use up columns on
  // both sides. At stage 11 that is 22 a side, which leaves exactly the width of the destination.
  auto count = [&](int32_t k) { return uint32_t(cols - 4 * k); };
  // Gives the parity of the absolute column where stage k starts, which tells the kernels whether
  // their first sample is a green.
  auto oddAt = [&](int32_t k) { return ((sa.l + 2 * k) & 1) != 0; };
  StreamRows(
      threadIndex, src, dst.fArea, fSrcPlane, 1, 2,
      [&](const fk_row_stream& s) {
        auto row = [&s](uint32_t slot, uint32_t r) { return s.Row(slot, r); };
        const int32_t j = s.Newest();
        // Repair reads raw rows two above to two below and four columns to each side, and writes
        // kind 1. All later stages use the repaired samples.
        if (s.Runs(2)) {
          const uint16_t* r5[5] = {row(4, 0) + 4, row(3, 0) + 4, row(2, 0) + 4,
                                   row(1, 0) + 4, row(0, 0) + 4};
          gFkKernels.FujiRepairHotPixels16(r5, row(2, 1) + 4, count(2),
                                           oddAt(2));
        }
        // Kinds 2 and 3 receive the two green estimates, A and B, one for each diagonal.
        if (s.Runs(3)) {
          const uint16_t* r3[3] = {row(4, 1) + 6, row(3, 1) + 6, row(2, 1) + 6};
          gFkKernels.FujiGreenDiagonals16(r3, row(3, 2) + 6, row(3, 3) + 6,
                                          count(3), oddAt(3));
        }
        // There is no stage 4: the clean-up reaches four columns to each side, twice what one
        // stage adds, so the start moves from column 6 to column 10.
        if (s.Runs(5)) {
          for (uint32_t g = 0; g < 2; ++g) {
            const uint16_t* r5[5];
            // This s hides the stream inside the loop only; the row lambda was bound to the stream
            // before and still uses it.
            for (uint32_t s = 0; s < 5; ++s) r5[s] = row(7 - s, 2 + g) + 10;
            // The cleaned greens go to kinds 5 and 8, the middle planes of candidate A (kinds 4 to
            // 6) and candidate B (kinds 7 to 9).
            gFkKernels.FujiGreenCleanup16(r5, row(5, g == 0 ? 5 : 8) + 10,
                                          count(5), 2000, oddAt(5));
          }
        }
        if (s.Runs(6)) {
          const uint32_t n = count(6);
          const uint16_t* raw[3] = {row(7, 1) + 12, row(6, 1) + 12,
                                    row(5, 1) + 12};
          const uint16_t* ga[3] = {row(7, 5) + 12, row(6, 5) + 12,
                                   row(5, 5) + 12};
          const uint16_t* gb[3] = {row(7, 8) + 12, row(6, 8) + 12,
                                   row(5, 8) + 12};
          // Planes 0 and 2 of A, then planes 0 and 2 of B. Their greens are already in place from
          // stage 5, so each candidate is now a full three-plane row.
          uint16_t* out[4] = {row(6, 4) + 12, row(6, 6) + 12, row(6, 7) + 12,
                              row(6, 9) + 12};
          // Row and column are reduced to their place in the colour period. Masking the unsigned
          // value also gives the right phase for the negative coordinates of the border.
          gFkKernels.FujiRedBlueAB16(raw, ga, gb, out, n,
                                     uint32_t(sa.t + j - 6) & 1,
                                     uint32_t(sa.l + 12) & 3);
          // Kinds 10 to 12 hold luminance and the two chroma rows of A, kinds 13 to 15 those of B.
          for (uint32_t c = 0; c < 2; ++c) {
            const uint32_t in = 4 + 3 * c;
            const uint32_t lab = 10 + 3 * c;
            gFkKernels.BayerLumaChroma16(row(6, in) + 12, row(6, in + 1) + 12,
                                         row(6, in + 2) + 12, row(6, lab) + 12,
                                         row(6, lab + 1) + 12,
                                         row(6, lab + 2) + 12, n);
          }
        }
        // The six rows are A's three followed by B's three, each given for the lattice row above,
        // the row itself and the row below.
        if (s.Runs(7)) {
          const uint16_t* lab[6][3];
          for (uint32_t k = 0; k < 6; ++k)
            for (uint32_t s = 0; s < 3; ++s)
              lab[k][s] = row(8 - s, 10 + k) + 14;
          gFkKernels.FujiHomogeneity16(lab, row(7, 16) + 14, count(7),
                                       oddAt(7));
        }
        if (s.Runs(8)) {
          const uint32_t n = count(8);
          const uint16_t* cand[6];
          for (uint32_t k = 0; k < 6; ++k) cand[k] = row(8, 4 + k) + 16;
          const uint16_t* h[3] = {row(9, 16) + 16, row(8, 16) + 16,
                                  row(7, 16) + 16};
          uint16_t* out[3] = {row(8, 17) + 16, row(8, 18) + 16,
                              row(8, 19) + 16};
          gFkKernels.FujiSelectAB16(cand, h, out, n, oddAt(8));
          // Decoding in place comes after the choice, so the candidates are compared in the
          // encoded domain, while the split, smoothing and sharpening work on decoded values.
          for (uint32_t p = 0; p < 3; ++p)
            gFkKernels.Map16Row(out[p], out[p], n, fTables.Decode());
        }
        if (s.Runs(9)) {
          for (uint32_t p = 0; p < 3; ++p) {
            const uint16_t* r3[3] = {row(10, 17 + p) + 18, row(9, 17 + p) + 18,
                                     row(8, 17 + p) + 18};
            gFkKernels.FujiSplitRow16(r3, row(9, 20 + p) + 18,
                                      row(9, 23 + p) + 18, count(9), fWhite,
                                      oddAt(9));
          }
        }
        // The neighbours are now output rows. Above an upper half lies the lower half of the
        // previous lattice row (slot 11), and below a lower half lies the upper half of the next
        // one (slot 9), which stage 9 has written in this same call.
        if (s.Runs(10)) {
          for (uint32_t p = 0; p < 3; ++p) {
            const uint16_t* up[3] = {row(11, 23 + p) + 20, row(10, 20 + p) + 20,
                                     row(10, 23 + p) + 20};
            gFkKernels.FujiSmooth3x3_16(up, row(10, p) + 20, count(10));
            const uint16_t* low[3] = {row(10, 20 + p) + 20,
                                      row(10, 23 + p) + 20,
                                      row(9, 20 + p) + 20};
            gFkKernels.FujiSmooth3x3_16(low, row(10, 3 + p) + 20, count(10));
          }
        }
        if (s.Runs(11)) {
          const uint32_t n = count(11);
          for (uint32_t p = 0; p < 3; ++p) {
            // Sharpening is applied for source plane 0 alone; for the others the smoothed rows are
            // copied, so the store below finds its rows in the same place either way.
            if (fSrcPlane == 0) {
              const uint16_t* up[3] = {row(12, 3 + p) + 22, row(11, p) + 22,
                                       row(11, 3 + p) + 22};
              gFkKernels.FujiSharpen16(up, row(11, 6 + p) + 22, n, fWhite);
              const uint16_t* low[3] = {row(11, p) + 22, row(11, 3 + p) + 22,
                                        row(10, p) + 22};
              gFkKernels.FujiSharpen16(low, row(11, 9 + p) + 22, n, fWhite);
            } else {
              std::memcpy(row(11, 6 + p) + 22, row(11, p) + 22, size_t(n) * 2);
              std::memcpy(row(11, 9 + p) + 22, row(11, 3 + p) + 22,
                          size_t(n) * 2);
            }
          }
          // Slot 11 holds this lattice row. With an output top of 8, sa.t is 4 - 11 = -7, so at j
          // = 22 r is 4 and the two halves go to output rows 8 and 9.
          const int32_t r = sa.t + j - kBorderRows;
          for (uint32_t half = 0; half < 2; ++half)
            s.Store(dst, 2 * r + int32_t(half), 11, 6 + 3 * half, 3);
        }
      });
}

// ---------------------------------------------------------------------------
// Smooth generic.

fk_smooth_generic::fk_smooth_generic(const dng_image& srcImage,
                                     dng_image& dstImage,
                                     const dng_mosaic_info& info)
    : fk_row_window_task(srcImage, dstImage, 0, 4, dng_point_int32(1, 1),
                         kRowSlots, kRowsPerSlot, kBorder),
      fInfo(info) {
  fSrcPlanes = 4;
  // The plane table spans 8 by 8 sites, and output and source have the same scale.
  fUnitCell = dng_point_int32(8, 8);
}

void fk_smooth_generic::BuildPlaneTable(const dng_mosaic_info& info,
                                        uint8_t table[8][8]) {
  // The lower bound of 1 keeps the modulo below from dividing by zero, and the upper bound keeps
  // the indices within eight rows and columns. A 2 by 2 pattern is laid down sixteen times.
  const int32_t patRows = std::clamp<int32_t>(info.fCFAPatternSize.v, 1, 8);
  const int32_t patCols = std::clamp<int32_t>(info.fCFAPatternSize.h, 1, 8);
  const uint32_t planes =
      std::min<uint32_t>(info.fColorPlanes, dng_mosaic_info::kMaxColorPlanes);
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t j = 0; j < 8; ++j) {
      const uint8_t colour = info.fCFAPattern[i % patRows][j % patCols];
      // A colour no plane has would leave the entry unset; plane 0 keeps
      // every index inside the four planes.
      uint8_t plane = 0;
      // The first plane with the colour wins if two planes share it.
      for (uint32_t p = 0; p < planes && p < 4; ++p)
        if (info.fCFAPlaneColor[p] == colour) {
          plane = uint8_t(p);
          break;
        }
      table[i][j] = plane;
    }
}

// The table is built here, not in the constructor, so the mosaic info passed in must still exist
// at this point. PlaneAt gives 0 everywhere until then.
void fk_smooth_generic::PrepareThreadBuffers(uint32_t threadCount,
                                             const dng_point_int32& tileSize,
                                             dng_memory_allocator& allocator) {
  PrepareRowWindows(threadCount, tileSize, allocator);
  // One thirty-second of full scale: 2047.97 + 0.5 is cut to 2048.
  fThreshold = uint32_t(65535.0 * 0.03125 + 0.5);
  BuildPlaneTable(fInfo, fPlaneTable);
}

namespace {

// One colour-difference pass over columns [x0, x1): every plane but the
// measured one moves to the measured value plus the weighted mean
// difference its measuring neighbours show. in[r][p] is plane p of rows
// c - 1, c, c + 1; `row` and `col0` are the absolute row and the absolute
// column of index 0.
void ColourDifferencePass(const uint16_t* const in[3][4],
                          uint16_t* const out[4], int32_t x0, int32_t x1,
                          int32_t row, int32_t col0,
                          const fk_smooth_generic& task) {
  struct Neighbour {
    int32_t dr, dc, w;
  };
  // Side neighbours count twice as much as diagonal ones, and the weights add up to 12. Even at
  // full-scale differences the sums stay far inside 32 bits.
  static constexpr Neighbour kNeighbours[8] = {
      {-1, 0, 2},  {1, 0, 2},  {0, -1, 2}, {0, 1, 2},
      {-1, -1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, 1}};
  for (int32_t x = x0; x < x1; ++x) {
    const uint32_t m = task.PlaneAt(row, col0 + x);
    const int32_t v = in[1][m][x];
    int32_t sum[4] = {0, 0, 0, 0};
    int32_t n[4] = {0, 0, 0, 0};
    for (const Neighbour& nb : kNeighbours) {
      const int32_t xn = x + nb.dc;
      const uint32_t p = task.PlaneAt(row + nb.dr, col0 + xn);
      // Each neighbour adds to the plane it measures itself: its sample there minus its current
      // estimate of the centre's plane.
      sum[p] += nb.w * (int32_t(in[1 + nb.dr][p][xn]) - in[1 + nb.dr][m][xn]);
      n[p] += nb.w;
    }
    for (uint32_t p = 0; p < 4; ++p) {
      int32_t value = in[1][p][x];
      // The measured plane keeps its sample. A plane none of the eight neighbours measures has
      // n[p] = 0 and passes through unchanged, which also avoids a division by zero.
      if (p != m && n[p] > 0) {
        // With v = 1000 and two side neighbours showing differences of 100 and 60, sum is 320 and
        // n is 4, so the value is (320 + 4000 + 2) / 4 = 1080.
        value = (sum[p] + n[p] * v + (n[p] >> 1)) / n[p];
        value = std::clamp(value, 0, 65535);
      }
      out[p][x] = uint16_t(value);
    }
  }
}

}  // namespace

void fk_smooth_generic::ProcessArea(uint32_t threadIndex, dng_pixel_buffer& src,
                                    dng_pixel_buffer& dst) {
  const dng_rect_int32 sa = src.fArea;
  const int32_t cols = int32_t(sa.W());
  StreamRows(threadIndex, src, dst.fArea, 0, 4, 1, [&](const fk_row_stream& s) {
    auto row = [&s](uint32_t slot, uint32_t r) { return s.Row(slot, r); };
    const int32_t j = s.Newest();
    // Pass n reads kinds 4(n - 1) onwards and writes kinds 4n onwards, at slot n. The passes must
    // go upwards: pass 2 needs the slot 1 row that pass 1 has just written in this call.
    for (int32_t n = 1; n <= 3; ++n) {
      if (!s.Runs(n)) continue;
      const uint16_t* in[3][4];
      uint16_t* out[4];
      for (uint32_t p = 0; p < 4; ++p) {
        for (int32_t s = 0; s < 3; ++s)
          in[s][p] = row(uint32_t(n + 1 - s), uint32_t(4 * (n - 1)) + p);
        out[p] = row(uint32_t(n), uint32_t(4 * n) + p);
      }
      // Each pass needs one neighbour on every side, so the valid columns shrink by one at both
      // ends per pass.
      ColourDifferencePass(in, out, n, cols - n, sa.t + j - n, sa.l, *this);
    }
    // The colour differences are taken on encoded values; the smoothing below and its threshold
    // see decoded ones, kept in kinds 16 to 19.
    if (s.Runs(3))
      for (uint32_t p = 0; p < 4; ++p)
        gFkKernels.Map16Row(row(3, 12 + p) + 3, row(3, 16 + p) + 3,
                            uint32_t(cols - 6), fTables.Decode());
    if (s.Runs(4)) {
      const uint16_t* planes[4][3];
      uint16_t* out[4];
      for (uint32_t p = 0; p < 4; ++p) {
        for (uint32_t s = 0; s < 3; ++s) planes[p][s] = row(5 - s, 16 + p) + 4;
        out[p] = row(4, 20 + p) + 4;
      }
      gFkKernels.DirectionalSmooth16(planes, out, uint32_t(cols - 8),
                                     fThreshold);
      // The passes take three rows and columns of the border and the smoothing one more, which
      // makes up kBorder. Slot 4 is therefore the row to store.
      s.Store(dst, sa.t + j - kBorder, 4, 20, 4);
    }
  });
}

// ---------------------------------------------------------------------------
// Runners.

void RunFastFuji1by2(dng_host& host, const dng_image& srcImage,
                     dng_image& dstImage, uint32_t srcPlane) {
  fk_fast_fuji_1by2 task(srcImage, dstImage, srcPlane);
  RunOverBounds(host, task, dstImage, dng_point_int32(2, 2));
}

void RunFastFuji2by4(dng_host& host, const dng_image& srcImage,
                     dng_image& dstImage, uint32_t srcPlane) {
  fk_fast_fuji_2by4 task(srcImage, dstImage, srcPlane);
  RunOverBounds(host, task, dstImage);
}

void RunFujiInterpolator(dng_host& host, const dng_image& srcImage,
                         dng_image& dstImage, uint32_t srcPlane) {
  fk_fuji_interpolator task(srcImage, dstImage, srcPlane);
  // The multiple of 4 also gives SourceAreaFor the even bottom edge it relies on.
  RunOverBounds(host, task, dstImage, dng_point_int32(4, 4));
}

void RunSmoothGeneric(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, const dng_mosaic_info& info,
                      double noiseScale) {
  (void)noiseScale;  // the threshold is fixed; the dispatch passes it along
  // The task keeps a reference to info, which therefore has to outlive the run.
  fk_smooth_generic task(srcImage, dstImage, info);
  RunOverBounds(host, task, dstImage);
}
