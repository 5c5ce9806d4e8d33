/*
 * Shrinks a Bayer mosaic to three 16-bit planes by averaging, for each output pixel, the samples
 * of each colour in one block. The Run functions name a task type to RunOver, which builds the
 * task and gives it to the host together with the destination area; ProcessArea then fills one
 * tile. Fixed factors go through ProcessEven or ProcessOdd to FixedBlock, while the general task
 * sums and counts at run time. Even factors see the same colour layout in every block. Odd factors
 * alternate it, and they take the column parity from the position within the tile, so tiles must
 * begin on even columns.
 */
#include "fk/demosaic/fk_fast_bayer.h"

#include <algorithm>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"

namespace {

// Samples of a block whose offset from the block's first sample has row
// parity a and column parity b.
constexpr uint32_t ParityCount(uint32_t rows, uint32_t cols, uint32_t a,
                               uint32_t b) {
  // Parity 0 gets the extra row or column of an odd side. A 3 x 3 block has 2 * 2 = 4 samples at
  // (0, 0), 2 at (0, 1), 2 at (1, 0) and 1 at (1, 1), together 9.
  return (a ? rows / 2 : (rows + 1) / 2) * (b ? cols / 2 : (cols + 1) / 2);
}

// Adding half the count rounds halves up: a sum of 10 over 4 samples gives (10 + 2) / 4 = 3. The
// count must not be 0, so a block needs a sample of each colour. A mean of 16-bit samples fits 16
// bits again, even when all are 65535.
template <typename T>
inline uint16_t RoundedMean(T sum, T count) {
  return uint16_t((sum + count / 2) / count);
}

// Where a block's three planes go: the destination row pointers of the
// three planes, indexed by the pixel's column within the tile.
struct DstRow {
  uint16_t* p0;
  uint16_t* p1;
  uint16_t* p2;
};

// One destination pixel from an R x C block whose first sample has row
// parity PR and column parity PC. Everything is known at compile time, so
// the sums unroll and the divisions become multiplies and shifts.
template <uint32_t R, uint32_t C, uint32_t PR, uint32_t PC>
inline void FixedBlock(const uint16_t* s, int32_t rowStep, const DstRow& d,
                       int32_t i) {
  // 32 bits are enough for the fixed factors: the largest block, 5 x 5, sums to at most 25 * 65535
  // = 1638375.
  uint32_t sums[2][2] = {};
  for (uint32_t r = 0; r < R; ++r) {
    const uint16_t* row = s + ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < C; ++c) sums[r & 1][c & 1] += row[c];
  }
  // Relative parities of the absolute colours: red at (even, even).
  constexpr uint32_t redA = PR, redB = PC;
  // Blue differs from red in both parities, and the two mixed pairs are green. With PR = 0 and PC
  // = 1 the block starts on a green sample, red is at (0, 1) and blue at (1, 0).
  constexpr uint32_t blueA = PR ^ 1, blueB = PC ^ 1;
  // The counts depend on where the block starts. For 3 x 3, a start on red gives 4 red, 1 blue and
  // 4 green; a start on green gives 2 red, 2 blue and 5 green.
  constexpr uint32_t nRed = ParityCount(R, C, redA, redB);
  constexpr uint32_t nBlue = ParityCount(R, C, blueA, blueB);
  constexpr uint32_t nGreen = R * C - nRed - nBlue;
  d.p0[i] = RoundedMean<uint32_t>(sums[redA][redB], nRed);
  d.p1[i] =
      RoundedMean<uint32_t>(sums[redA][blueB] + sums[blueA][redB], nGreen);
  d.p2[i] = RoundedMean<uint32_t>(sums[blueA][blueB], nBlue);
}

// The pointers stand at the tile's left column, so they are indexed from 0 and not by the absolute
// column.
DstRow DstRowAt(dng_pixel_buffer& dst, int32_t row) {
  const dng_rect_int32& a = dst.fArea;
  return {dst.DirtyPixel_uint16(row, a.l, dst.fPlane),
          dst.DirtyPixel_uint16(row, a.l, dst.fPlane + 1),
          dst.DirtyPixel_uint16(row, a.l, dst.fPlane + 2)};
}

// Even factors: every block starts on an even row and column.
template <uint32_t R, uint32_t C>
void ProcessEven(const dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_rect_int32& a = dst.fArea;
  const int32_t cols = a.W();
  for (int32_t row = a.t; row < a.b; ++row) {
    // The block of a destination pixel starts at its row and column times the factors: pixel (3,
    // 5) at 2 x 4 reads from (6, 20). Even factors make both products even, so the parities passed
    // below are always 0.
    const uint16_t* s =
        src.ConstPixel_uint16(row * int32_t(R), a.l * int32_t(C), src.fPlane);
    const DstRow d = DstRowAt(dst, row);
    for (int32_t i = 0; i < cols; ++i, s += C)
      FixedBlock<R, C, 0, 0>(s, src.fRowStep, d, i);
  }
}

// Odd factors: two pixels per step, the first on an even column of the
// tile. The loop ends at the tile's last column, so a tile of odd width
// (possible only outside the runners) writes nothing past its buffer.
template <uint32_t N, uint32_t PR>
void OddRow(const uint16_t* s, int32_t rowStep, const DstRow& d, int32_t cols) {
  int32_t i = 0;
  // The second block starts N columns further on, and N is odd, so its column parity flips. A step
  // of 2 * N is even and brings the next pair back to parity 0.
  for (; i + 1 < cols; i += 2, s += 2 * N) {
    FixedBlock<N, N, PR, 0>(s, rowStep, d, i);
    FixedBlock<N, N, PR, 1>(s + N, rowStep, d, i + 1);
  }
  // The column left over has an even index, hence parity 0.
  if (i < cols) FixedBlock<N, N, PR, 0>(s, rowStep, d, i);
}

template <uint32_t N>
void ProcessOdd(const dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_rect_int32& a = dst.fArea;
  const int32_t cols = a.W();
  for (int32_t row = a.t; row < a.b; ++row) {
    const uint16_t* s =
        src.ConstPixel_uint16(row * int32_t(N), a.l * int32_t(N), src.fPlane);
    const DstRow d = DstRowAt(dst, row);
    // An odd N keeps the parity of the row: destination row 5 at N = 3 starts at source row 15,
    // also odd. Choosing once per row keeps the test out of the pixel loop.
    if (row & 1)
      OddRow<N, 1>(s, src.fRowStep, d, cols);
    else
      OddRow<N, 0>(s, src.fRowStep, d, cols);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

fk_fast_bayer_base::fk_fast_bayer_base(const dng_image& srcImage,
                                       dng_image& dstImage, uint32_t srcPlane,
                                       int32_t rowFactor, int32_t colFactor,
                                       const dng_point_int32& maxTile,
                                       const dng_point_int32& unitCell)
    : fk_mosaic_block_task(srcImage, dstImage, srcPlane, 3,
                           dng_point_int32(2, 2),
                           dng_point_int32(rowFactor, colFactor)) {
  // DstRowAt takes three consecutive planes, so a destination with fewer has to be refused before
  // any tile runs.
  if (srcPlane >= srcImage.Planes() || dstImage.Planes() < 3)
    ThrowProgramError("Fast Bayer planes");
  // Both values count destination pixels, not mosaic samples: a 128 x 128 tile at 2 x 2 covers 256
  // x 256 samples.
  fMaxTileSize = maxTile;
  fUnitCell = unitCell;
}

fk_fast_bayer_2by2::fk_fast_bayer_2by2(const dng_image& srcImage,
                                       dng_image& dstImage, uint32_t srcPlane)
    : fk_fast_bayer_base(srcImage, dstImage, srcPlane, 2, 2,
                         dng_point_int32(128, 128), dng_point_int32(1, 1)) {}

void fk_fast_bayer_2by2::ProcessArea(uint32_t, dng_pixel_buffer& srcBuffer,
                                     dng_pixel_buffer& dstBuffer) {
  ProcessEven<2, 2>(srcBuffer, dstBuffer);
}

// Half as many columns as the 2 x 2 task, because each block is twice as wide; a full tile again
// covers 256 x 256 samples.
fk_fast_bayer_2by4::fk_fast_bayer_2by4(const dng_image& srcImage,
                                       dng_image& dstImage, uint32_t srcPlane)
    : fk_fast_bayer_base(srcImage, dstImage, srcPlane, 2, 4,
                         dng_point_int32(128, 64), dng_point_int32(1, 1)) {}

void fk_fast_bayer_2by4::ProcessArea(uint32_t, dng_pixel_buffer& srcBuffer,
                                     dng_pixel_buffer& dstBuffer) {
  ProcessEven<2, 4>(srcBuffer, dstBuffer);
}

// The unit cell of two columns keeps each tile's left edge even, which OddRow relies on when it
// starts with column parity 0. With one column, a tile could start on an odd column and average
// the wrong colours.
fk_fast_bayer_3by3::fk_fast_bayer_3by3(const dng_image& srcImage,
                                       dng_image& dstImage, uint32_t srcPlane)
    : fk_fast_bayer_base(srcImage, dstImage, srcPlane, 3, 3,
                         dng_point_int32(100, 100), dng_point_int32(1, 2)) {}

void fk_fast_bayer_3by3::ProcessArea(uint32_t, dng_pixel_buffer& srcBuffer,
                                     dng_pixel_buffer& dstBuffer) {
  ProcessOdd<3>(srcBuffer, dstBuffer);
}

fk_fast_bayer_4by4::fk_fast_bayer_4by4(const dng_image& srcImage,
                                       dng_image& dstImage, uint32_t srcPlane)
    : fk_fast_bayer_base(srcImage, dstImage, srcPlane, 4, 4,
                         dng_point_int32(64, 64), dng_point_int32(1, 1)) {}

void fk_fast_bayer_4by4::ProcessArea(uint32_t, dng_pixel_buffer& srcBuffer,
                                     dng_pixel_buffer& dstBuffer) {
  ProcessEven<4, 4>(srcBuffer, dstBuffer);
}

fk_fast_bayer_5by5::fk_fast_bayer_5by5(const dng_image& srcImage,
                                       dng_image& dstImage, uint32_t srcPlane)
    : fk_fast_bayer_base(srcImage, dstImage, srcPlane, 5, 5,
                         dng_point_int32(50, 50), dng_point_int32(1, 2)) {}

void fk_fast_bayer_5by5::ProcessArea(uint32_t, dng_pixel_buffer& srcBuffer,
                                     dng_pixel_buffer& dstBuffer) {
  ProcessOdd<5>(srcBuffer, dstBuffer);
}

namespace {

// A factor past 256 would make the tile limit 0; one block row and one
// pair of columns per tile is the least the task can cut.
dng_point_int32 NbyNTile(uint32_t factor) {
  // Tested before the division, and before the base class is built, since this function supplies
  // one of its arguments.
  if (factor == 0) ThrowProgramError("Fast Bayer factor 0");
  // Keeps a tile near 256 samples a side: factor 6 gives 42 x 42. Factor 300 gives 0, which is
  // raised to 1 row and 2 columns.
  const int32_t side = int32_t(256 / factor);
  return dng_point_int32(std::max(side, 1), std::max(side, 2));
}

}  // namespace

fk_fast_bayer_NbyN::fk_fast_bayer_NbyN(const dng_image& srcImage,
                                       dng_image& dstImage, uint32_t srcPlane,
                                       uint32_t factor)
    : fk_fast_bayer_base(srcImage, dstImage, srcPlane, int32_t(factor),
                         int32_t(factor), NbyNTile(factor),
                         dng_point_int32(1, 2)),
      fFactor(factor) {}

void fk_fast_bayer_NbyN::ProcessArea(uint32_t, dng_pixel_buffer& srcBuffer,
                                     dng_pixel_buffer& dstBuffer) {
  const uint32_t n = fFactor;
  const dng_rect_int32& a = dstBuffer.fArea;
  const int32_t cols = a.W();
  const int32_t rowStep = srcBuffer.fRowStep;

  // Counts by parity relative to the block's first sample.
  uint64_t count[2][2];
  for (uint32_t x = 0; x < 2; ++x)
    for (uint32_t y = 0; y < 2; ++y) count[x][y] = ParityCount(n, n, x, y);

  for (int32_t row = a.t; row < a.b; ++row) {
    const uint16_t* s = srcBuffer.ConstPixel_uint16(
        row * int32_t(n), a.l * int32_t(n), srcBuffer.fPlane);
    const DstRow d = DstRowAt(dstBuffer, row);
    // With an even factor each block starts on an even row, so the parity stays 0.
    const uint32_t pr = (n & 1) ? uint32_t(row & 1) : 0;
    for (int32_t i = 0; i < cols; ++i, s += n) {
      // The factor has no upper limit here, so 32 bits could overflow: at 512 a block has 131072
      // green samples, whose sum can pass 8.5 billion.
      uint64_t sums[2][2] = {};
      for (uint32_t r = 0; r < n; ++r) {
        const uint16_t* line = s + ptrdiff_t(r) * rowStep;
        uint64_t even = 0;
        uint64_t odd = 0;
        uint32_t c = 0;
        for (; c + 1 < n; c += 2) {
          even += line[c];
          odd += line[c + 1];
        }
        // An odd factor leaves one last column, and its offset n - 1 is even.
        if (c < n) even += line[c];
        sums[r & 1][0] += even;
        sums[r & 1][1] += odd;
      }
      // The column within the tile stands in for the absolute one. For n = 7, an even row and i =
      // 1, red is at (0, 1) with 4 * 3 = 12 samples, blue at (1, 0) with 12, and green has 16 + 9
      // = 25, together 49.
      const uint32_t pc = (n & 1) ? uint32_t(i & 1) : 0;
      const uint32_t ra = pr, rb = pc, ba = pr ^ 1, bb = pc ^ 1;
      d.p0[i] = RoundedMean(sums[ra][rb], count[ra][rb]);
      d.p1[i] = RoundedMean(sums[ra][bb] + sums[ba][rb],
                            count[ra][bb] + count[ba][rb]);
      d.p2[i] = RoundedMean(sums[ba][bb], count[ba][bb]);
    }
  }
}

// ---------------------------------------------------------------------------

namespace {

// Builds the task on the stack, where it stays alive until RunAreaTask returns. The extra
// arguments go to the task's constructor after the source plane; only the general factor uses
// them.
template <typename Task, typename... Extra>
void RunOver(dng_host& host, const dng_image& srcImage, dng_image& dstImage,
             uint32_t srcPlane, bool evenWidth, Extra... extra) {
  Task task(srcImage, dstImage, srcPlane, extra...);
  dng_rect_int32 area = dstImage.Bounds();
  // Comes after the task is built, so wrong planes are reported even for an empty destination.
  if (area.IsEmpty()) return;
  // A width of 5 is run as 6, which lets OddRow work in whole pairs.
  if (evenWidth && (area.W() & 1)) ++area.r;
  host.RunAreaTask(task, area);
}

}  // namespace

void RunFastBayer2by2(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane) {
  RunOver<fk_fast_bayer_2by2>(host, srcImage, dstImage, srcPlane, false);
}

void RunFastBayer2by4(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane) {
  RunOver<fk_fast_bayer_2by4>(host, srcImage, dstImage, srcPlane, false);
}

void RunFastBayer3by3(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane) {
  RunOver<fk_fast_bayer_3by3>(host, srcImage, dstImage, srcPlane, true);
}

void RunFastBayer4by4(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane) {
  RunOver<fk_fast_bayer_4by4>(host, srcImage, dstImage, srcPlane, false);
}

void RunFastBayer5by5(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane) {
  RunOver<fk_fast_bayer_5by5>(host, srcImage, dstImage, srcPlane, true);
}

void RunFastBayerNbyN(dng_host& host, const dng_image& srcImage,
                      dng_image& dstImage, uint32_t srcPlane, uint32_t factor) {
  // No widening is asked for here: the general task makes one pixel at a time and takes the parity
  // anew for each, so an odd width needs no special care.
  RunOver<fk_fast_bayer_NbyN>(host, srcImage, dstImage, srcPlane, false,
                              factor);
}
