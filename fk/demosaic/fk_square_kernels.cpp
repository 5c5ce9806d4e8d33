// Portable kernels of the square-grid interpolator: hot and dark sample
// repair, the diagonal-colour estimate, the four colours at every sample
// and the directional smoothing the smooth generic interpolator shares.
// All arithmetic is in 32-bit integers so sums never wrap.
#include <cstdint>
#include <cstdlib>

#include "fk/demosaic/fk_demosaic_kernel_families.h"
#include "fk/demosaic/fk_mosaic_repair.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// The correction terms can push an estimate outside 16 bits, where a plain cast would wrap -1 to
// 65535.
inline int32_t ClampSquare16(int32_t v) {
  return v < 0 ? 0 : (v > 65535 ? 65535 : v);
}

// Each row pointer must be readable from two samples before x = 0 to two past the last one. dPtr
// must be a separate row, or a repaired sample would influence the test of the next ones.
void SquareRepairHotPixels16(const uint16_t* const rows[5], uint16_t* dPtr,
                             uint32_t count) {
  const uint16_t* m2 = rows[0];
  const uint16_t* m1 = rows[1];
  const uint16_t* c0 = rows[2];
  const uint16_t* p1 = rows[3];
  const uint16_t* p2 = rows[4];
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t c = c0[x];
    int32_t out = c;
    // Order matters: the repair averages the first four entries, which lie two steps away along
    // the column and the row. A centre of 30000 among eight samples of 10000 counts as bright, as
    // 10000 < 22000, and becomes 10000 unless vetoed.
    const int32_t same[8] = {m2[x],     p2[x],     c0[x - 2], c0[x + 2],
                             m2[x - 2], m2[x + 2], p2[x - 2], p2[x + 2]};
    const fk_mosaic_repair::Outlier kind = fk_mosaic_repair::Classify(c, same);
    if (kind != fk_mosaic_repair::Outlier::kNone) {
      // The four direct neighbours may veto, each with five samples of its
      // own colour.
      const int32_t veto[4] = {m1[x], p1[x], c0[x - 1], c0[x + 1]};
      // Row v belongs to veto[v] and leaves that sample itself out.
      const int32_t vetoSame[4][5] = {
          {m1[x - 2], m1[x + 2], p1[x - 2], p1[x], p1[x + 2]},
          {m1[x - 2], m1[x], m1[x + 2], p1[x - 2], p1[x + 2]},
          {m2[x - 1], m2[x + 1], c0[x + 1], p2[x - 1], p2[x + 1]},
          {m2[x - 1], m2[x + 1], c0[x - 1], p2[x - 1], p2[x + 1]}};
      if (!fk_mosaic_repair::Vetoed(kind, veto, vetoSame))
        out = (same[0] + same[1] + same[2] + same[3] + 2) >> 2;
    }
    dPtr[x] = uint16_t(out);
  }
}

void SquareDiagonal16(const uint16_t* const rows[5], uint16_t* dPtr,
                      uint32_t count) {
  const uint16_t* m2 = rows[0];
  const uint16_t* m1 = rows[1];
  const uint16_t* c0 = rows[2];
  const uint16_t* p1 = rows[3];
  const uint16_t* p2 = rows[4];
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t c = c0[x];
    const int32_t n2 = m2[x], s2 = p2[x], w2 = c0[x - 2], e2 = c0[x + 2];
    // Each q is the centre's own colour averaged at one diagonal neighbour from the four samples
    // around it. This lets g1 and g2 compare the colour difference at both ends of a diagonal.
    const int32_t qSW = (s2 + p2[x - 2] + c + w2) >> 2;
    const int32_t qNE = (m2[x + 2] + e2 + c + n2) >> 2;
    const int32_t qSE = (s2 + p2[x + 2] + e2 + c) >> 2;
    const int32_t qNW = (c + m2[x - 2] + w2 + n2) >> 2;
    const int32_t ne1 = m1[x + 1], nw1 = m1[x - 1];
    const int32_t sw1 = p1[x - 1], se1 = p1[x + 1];
    const int32_t g1 = qSW + ne1 - qNE - sw1;
    const int32_t g2 = qSE + nw1 - qNW - se1;
    // Averages the two diagonal samples and adds half of the centre's excess over the mean of its
    // two q values. With both samples 1000, c = 2000 and both q 1900, this is (1000 + 100 + 1000)
    // >> 1 = 1050.
    const int32_t e1 =
        ClampSquare16((sw1 + ((2 * c - qSW - qNE) >> 1) + ne1) >> 1);
    const int32_t e2v =
        ClampSquare16((se1 + ((2 * c - qSE - qNW) >> 1) + nw1) >> 1);
    // The diagonal along which the colour difference changes less gets 213 of 256 parts, and a tie
    // favours e2v. With e1 = 1000, e2v = 2000 and g1 the smaller, the result is 1168.
    const int32_t mix =
        std::abs(g1) < std::abs(g2) ? 213 * e1 + 43 * e2v : 213 * e2v + 43 * e1;
    dPtr[x] = uint16_t((mix + 128) >> 8);
  }
}

void SquareFourColors16(const uint16_t* const rows[5],
                        const uint16_t* const diag[3], uint16_t* const dPtr[4],
                        uint32_t count, bool oddColumn) {
  const uint16_t* m2 = rows[0];
  const uint16_t* m1 = rows[1];
  const uint16_t* c0 = rows[2];
  const uint16_t* p1 = rows[3];
  const uint16_t* p2 = rows[4];
  const uint16_t* qm = diag[0];
  const uint16_t* q0 = diag[1];
  const uint16_t* qp = diag[2];
  bool odd = oddColumn;
  for (int32_t x = 0; x < int32_t(count); ++x, odd = !odd) {
    const int32_t c = c0[x];
    const int32_t n1 = m1[x], s1 = p1[x], w1 = c0[x - 1], e1 = c0[x + 1];
    const int32_t n2 = m2[x], s2 = p2[x], w2 = c0[x - 2], e2 = c0[x + 2];
    // The diagonal estimates above and below the centre have the colour of its left and right
    // neighbours, and those to either side have the colour of the samples above and below. So each
    // of these two colours gets both a horizontal and a vertical estimate.
    const int32_t qn = qm[x], qs = qp[x], qw = q0[x - 1], qe = q0[x + 1];
    const int32_t h = ClampSquare16((w1 + e1 + ((2 * c - w2 - e2) >> 2)) >> 1);
    const int32_t v = ClampSquare16((n1 + s1 + ((2 * c - n2 - s2) >> 2)) >> 1);
    const int32_t hv = ClampSquare16((qn + qs + ((2 * c - n2 - s2) >> 2)) >> 1);
    const int32_t vh = ClampSquare16((qw + qe + ((2 * c - w2 - e2) >> 2)) >> 1);
    const int32_t aH = std::abs(2 * (w1 - e1) + e2 - w2);
    const int32_t aV = std::abs(2 * (n1 - s1) + s2 - n2);
    const int32_t aQv = std::abs(2 * (qn - qs) + s2 - n2);
    const int32_t aQh = std::abs(2 * (qw - qe) + e2 - w2);
    const int32_t colColour =
        ((aQv < aH ? 213 * hv + 43 * h : 213 * h + 43 * hv) + 128) >> 8;
    const int32_t rowColour =
        ((aV < aQh ? 213 * v + 43 * vh : 213 * vh + 43 * v) + 128) >> 8;
    const int32_t diagColour = q0[x];
    // Outputs 0 and 1 belong to the centre's own row and outputs 2 and 3 to the other row, with
    // the even column first in each pair.
    if (!odd) {
      dPtr[0][x] = uint16_t(c);
      dPtr[1][x] = uint16_t(colColour);
      dPtr[2][x] = uint16_t(rowColour);
      dPtr[3][x] = uint16_t(diagColour);
    } else {
      dPtr[0][x] = uint16_t(colColour);
      dPtr[1][x] = uint16_t(c);
      dPtr[2][x] = uint16_t(diagColour);
      dPtr[3][x] = uint16_t(rowColour);
    }
  }
}

void DirectionalSmooth16(const uint16_t* const planes[4][3],
                         uint16_t* const dPtr[4], uint32_t count,
                         uint32_t threshold) {
  for (int32_t x = 0; x < int32_t(count); ++x) {
    int32_t sC = 0, sW = 0, sE = 0, sN = 0, sS = 0;
    for (int p = 0; p < 4; ++p) {
      sC += planes[p][1][x];
      sW += planes[p][1][x - 1];
      sE += planes[p][1][x + 1];
      sN += planes[p][0][x];
      sS += planes[p][2][x];
    }
    // Measures how sharply the four-plane sum bends across (l) and down (u). One decision serves
    // all four planes, so they are smoothed in the same direction.
    const int32_t l = std::abs(sW + sE - 2 * sC);
    const int32_t u = std::abs(sN + sS - 2 * sC);
    const bool flat = uint32_t(std::abs(l - u)) < threshold;
    for (int p = 0; p < 4; ++p) {
      const int32_t pc = planes[p][1][x];
      const int32_t pn = planes[p][0][x], ps = planes[p][2][x];
      const int32_t pw = planes[p][1][x - 1], pe = planes[p][1][x + 1];
      int32_t out;
      // With a threshold of 2048, l = 5000 and u = 1000 differ by 4000, so the smoothing runs down
      // the column, where the signal bends less.
      if (flat)
        out = (pn + ps + pw + pe + 4 * pc + 4) >> 3;
      else if (u < l)
        out = (pn + 2 * pc + ps + 2) >> 2;
      else
        out = (pw + 2 * pc + pe + 2) >> 2;
      // Needs no clamp: the weights are positive and add up to the divisor.
      dPtr[p][x] = uint16_t(out);
    }
  }
}

}  // namespace

// Fills the entries that the square interpolator calls by these names through gFkKernels, and
// leaves the rest of the suite alone.
void AddSquareKernels(fk_kernel_suite& suite) {
  suite.SquareRepairHotPixels16 = SquareRepairHotPixels16;
  suite.SquareDiagonal16 = SquareDiagonal16;
  suite.SquareFourColors16 = SquareFourColors16;
  suite.DirectionalSmooth16 = DirectionalSmooth16;
}
