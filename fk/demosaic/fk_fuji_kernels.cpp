// Portable kernels of the staggered-mosaic interpolator: repair, the two
// diagonal green estimates and their clean-up, the two red/blue
// candidates, their homogeneity and selection, the split of one lattice
// row into two output rows, smoothing and sharpening; and the luminance and
// chroma rows the homogeneity compares. Greens lie on odd columns, which
// sit half a row below the even ones; every loop works site by site, so a
// span of odd length ends on its own last sample.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "fk/demosaic/fk_demosaic_kernel_families.h"
#include "fk/demosaic/fk_mosaic_repair.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// The upper limit must not be negative: values below zero become 0 before it is looked at.
inline int32_t Clamp(int32_t v, int32_t hi) {
  return v < 0 ? 0 : (v > hi ? hi : v);
}
inline int32_t Clamp16(int32_t v) { return Clamp(v, 65535); }

// Plane 0 or 2 of the red/blue site at an even column.
inline uint32_t RedBluePlane(uint32_t row, uint32_t col) {
  // Two bits decide, so callers may pass the row modulo 2 and the column modulo 4 in place of
  // absolute positions.
  return ((row + (col >> 1)) & 1) ? 2u : 0u;
}

// Wraps five row pointers, topmost first, so that the filters can be written with offsets from the
// centre. Columns are not checked; the caller provides the margin.
struct Rows5 {
  const uint16_t* r[5];
  // Sample at row offset dr (-2..2) and column x.
  int32_t operator()(int dr, int32_t x) const { return r[dr + 2][x]; }
};

// The repair test of fk_mosaic_repair on explicit sets: same[8] the
// centre's same-colour neighbours, veto[4] the neighbours of other colours
// that may veto, each with its five own-colour samples.
int32_t RepairSite(int32_t c, const int32_t same[8], const int32_t veto[4],
                   const int32_t vetoSame[4][5], int32_t replacement) {
  // The kind of outlier found here is handed on to the veto, so the neighbours are tested for that
  // same kind. A sample is replaced if it stands out and is not vetoed.
  const fk_mosaic_repair::Outlier kind = fk_mosaic_repair::Classify(c, same);
  if (kind == fk_mosaic_repair::Outlier::kNone ||
      fk_mosaic_repair::Vetoed(kind, veto, vetoSame))
    return c;
  return replacement;
}

// Replaces outliers by the mean of four near samples of their own colour. Tests read the source
// rows and never dPtr, so one repair does not influence the next site. Both branches reach two
// rows up and down, and the even one four columns to each side, which must be readable.
void FujiRepairHotPixels16(const uint16_t* const rows[5], uint16_t* dPtr,
                           uint32_t count, bool oddColumn) {
  const Rows5 S{{rows[0], rows[1], rows[2], rows[3], rows[4]}};
  bool odd = oddColumn;
  for (int32_t x = 0; x < int32_t(count); ++x, odd = !odd) {
    const int32_t c = S(0, x);
    if (!odd) {
      // One row and two columns away the colour is the same, as it is two rows or four columns
      // away. The replacement uses the four diagonal ones of these.
      const int32_t same[8] = {S(-2, x),    S(-1, x - 2), S(-1, x + 2),
                               S(0, x - 4), S(0, x + 4),  S(1, x - 2),
                               S(1, x + 2), S(2, x)};
      // The greens of this row sit half a row lower, so the four nearest are those beside the site
      // in this row and in the row above. Each line of vetoSame belongs to the veto entry with the
      // same index.
      const int32_t veto[4] = {S(-1, x - 1), S(0, x + 1), S(-1, x + 1),
                               S(0, x - 1)};
      const int32_t vetoSame[4][5] = {
          {S(0, x - 3), S(-2, x + 1), S(1, x - 1), S(0, x + 1), S(-1, x + 3)},
          {S(0, x - 3), S(-1, x - 1), S(-2, x + 1), S(1, x - 1), S(-1, x + 3)},
          {S(-2, x - 1), S(0, x + 3), S(-1, x - 3), S(0, x - 1), S(1, x + 1)},
          {S(-1, x - 3), S(1, x + 1), S(-2, x - 1), S(-1, x + 1), S(0, x + 3)}};
      const int32_t repl =
          (S(-1, x - 2) + S(-1, x + 2) + S(1, x - 2) + S(1, x + 2) + 2) >> 2;
      dPtr[x] = uint16_t(RepairSite(c, same, veto, vetoSame, repl));
    } else {
      // A green site y; the pair's red/blue site is y - 1.
      const int32_t y = x;
      const int32_t same[8] = {S(-1, y - 2), S(-1, y),    S(-1, y + 2),
                               S(0, y - 2),  S(0, y + 2), S(1, y - 2),
                               S(1, y),      S(1, y + 2)};
      // Seen from a green, the nearest red and blue sites are in its own row and the row below,
      // the reverse of the even case.
      const int32_t veto[4] = {S(0, y - 1), S(1, y + 1), S(0, y + 1),
                               S(1, y - 1)};
      const int32_t vetoSame[4][5] = {
          {S(1, y - 3), S(-1, y + 1), S(2, y - 1), S(1, y + 1), S(0, y + 3)},
          {S(2, y - 1), S(0, y + 3), S(1, y - 3), S(0, y - 1), S(-1, y + 1)},
          {S(-1, y - 1), S(1, y + 3), S(0, y - 3), S(1, y - 1), S(2, y + 1)},
          {S(0, y - 3), S(2, y + 1), S(-1, y - 1), S(0, y + 1), S(1, y + 3)}};
      const int32_t repl =
          (S(1, y) + S(0, y - 2) + S(0, y + 2) + S(-1, y) + 2) >> 2;
      dPtr[x] = uint16_t(RepairSite(c, same, veto, vetoSame, repl));
    }
  }
}

// Estimates green at red and blue sites twice, along the two diagonals: A from upper left to lower
// right, B from lower left to upper right. Measured greens go unchanged into both outputs.
void FujiGreenDiagonals16(const uint16_t* const rows[3], uint16_t* dA,
                          uint16_t* dB, uint32_t count, bool oddColumn) {
  const uint16_t* m = rows[0];
  const uint16_t* c0 = rows[1];
  const uint16_t* p = rows[2];
  bool odd = oddColumn;
  for (int32_t x = 0; x < int32_t(count); ++x, odd = !odd) {
    const int32_t c = c0[x];
    if (odd) {
      dA[x] = dB[x] = uint16_t(c);
      continue;
    }
    // This is the mean of the two greens plus a quarter of how far the centre exceeds its two
    // same-colour neighbours on that diagonal. Greens 100 and 120, centre 80 and neighbours 70 and
    // 70 give (600 - 140 + 2) >> 2 = 115.
    const int32_t a =
        (2 * (m[x - 1] + c + c0[x + 1]) - p[x + 2] - m[x - 2] + 2) >> 2;
    const int32_t b =
        (2 * (c0[x - 1] + c + m[x + 1]) - p[x - 2] - m[x + 2] + 2) >> 2;
    // The correction can push the estimate below zero or above 65535 near strong edges, so it is
    // clamped before the cast.
    dA[x] = uint16_t(Clamp16(a));
    dB[x] = uint16_t(Clamp16(b));
  }
}

// Smooths an estimated green along the direction in which the picture changes less, and leaves it
// alone when neither direction is clearly better. Measured greens on odd columns are copied.
void FujiGreenCleanup16(const uint16_t* const rows[5], uint16_t* dPtr,
                        uint32_t count, int32_t threshold, bool oddColumn) {
  const Rows5 S{{rows[0], rows[1], rows[2], rows[3], rows[4]}};
  bool odd = oddColumn;
  for (int32_t x = 0; x < int32_t(count); ++x, odd = !odd) {
    const int32_t c = S(0, x);
    if (odd) {
      dPtr[x] = uint16_t(c);
      continue;
    }
    // Both sums have five absolute differences, so they can be compared directly.
    const int32_t vertical = std::abs(S(-1, x) - S(1, x)) +
                             std::abs(S(-2, x) - c) + std::abs(S(2, x) - c) +
                             std::abs(S(-1, x - 1) - S(0, x - 1)) +
                             std::abs(S(-1, x + 1) - S(0, x + 1));
    const int32_t horizontal = std::abs(S(0, x - 1) - S(0, x + 1)) +
                               std::abs(S(-1, x - 1) - S(-1, x + 1)) +
                               std::abs(S(0, x - 2) - S(0, x + 2)) +
                               std::abs(S(0, x + 4) - c) +
                               std::abs(S(0, x - 4) - c);
    const int32_t d = vertical - horizontal;
    int32_t out = c;
    // More change down the column means the structure runs along the row, so the filter does too.
    // Its weights add up to 8: with c = 1000, 1040 two columns away and 1000 four columns away the
    // result is (10160 + 4 - 2000) >> 3 = 1020.
    if (d > threshold)
      out = (2 * (S(0, x + 2) + 3 * c + S(0, x - 2)) + 4 - S(0, x + 4) -
             S(0, x - 4)) >>
            3;
    else if (d < -threshold)
      out = (2 * (S(1, x) + 3 * c + S(-1, x)) + 4 - S(2, x) - S(-2, x)) >> 3;
    // The outer samples have negative weights, so the result can leave the 16-bit range.
    dPtr[x] = uint16_t(Clamp16(out));
  }
}

// Fills in the missing red and blue for both candidates by adding mean colour differences to the
// local green. The outputs are plane 0 and plane 2 of A, then plane 0 and plane 2 of B. Two
// columns on each side and one row above and below must be readable.
void FujiRedBlueAB16(const uint16_t* const raw[3],
                     const uint16_t* const greenA[3],
                     const uint16_t* const greenB[3], uint16_t* const dPtr[4],
                     uint32_t count, uint32_t rowParity, uint32_t colPhase) {
  const uint16_t *rm = raw[0], *r0 = raw[1], *rp = raw[2];
  const uint16_t *am = greenA[0], *a0 = greenA[1], *ap = greenA[2];
  const uint16_t *bm = greenB[0], *b0 = greenB[1], *bp = greenB[2];
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const uint32_t col = colPhase + uint32_t(x);
    int32_t a0v, a2v, b0v, b2v;
    if (col & 1) {
      // The added 1 rounds the halving. With green 500, reds 300 and 320 and greens 480 and 490 at
      // those sites, the result is (620 + 1001 - 970) >> 1 = 325.
      const int32_t g2 = 2 * r0[x] + 1;
      const int32_t uA =
          Clamp16((r0[x - 1] + rp[x + 1] + g2 - a0[x - 1] - ap[x + 1]) >> 1);
      const int32_t vA =
          Clamp16((rp[x - 1] + r0[x + 1] + g2 - a0[x + 1] - ap[x - 1]) >> 1);
      const int32_t uB =
          Clamp16((r0[x - 1] + rp[x + 1] + g2 - b0[x - 1] - bp[x + 1]) >> 1);
      const int32_t vB =
          Clamp16((rp[x - 1] + r0[x + 1] + g2 - b0[x + 1] - bp[x - 1]) >> 1);
      // u carries the colour of the left neighbour (x - 1).
      if (RedBluePlane(rowParity, col - 1) == 0) {
        a0v = uA, a2v = vA, b0v = uB, b2v = vB;
      } else {
        a0v = vA, a2v = uA, b0v = vB, b2v = uB;
      }
    } else {
      // The measured colour goes into both candidates as it is; they differ in green and in the
      // colour estimated here.
      const int32_t own = r0[x];
      const int32_t ga2 = 2 * a0[x], gb2 = 2 * b0[x];
      // The candidates' greens are mixed here on purpose: h pairs A's left
      // green with B's right one, and B's test uses A's vertical greens.
      const int32_t h = a0[x - 2] + b0[x + 2];
      const int32_t vSumA = am[x] + ap[x];
      int32_t otherA, otherB;
      // The other colour lies two columns away in this row and one row above and below. The pair
      // whose greens are closer to the centre's is used, and a tie goes to the vertical pair. With
      // a0[x] = 500, h = 990 and a vertical sum of 1100, the distances are 10 and 100, so the
      // horizontal pair is taken.
      if (std::abs(ga2 - h) < std::abs(ga2 - vSumA))
        otherA = (r0[x - 2] + r0[x + 2] + 1 + ga2 - a0[x - 2] - a0[x + 2]) >> 1;
      else
        otherA = (rm[x] + rp[x] + 1 + ga2 - vSumA) >> 1;
      if (std::abs(gb2 - h) < std::abs(gb2 - vSumA))
        otherB = (r0[x - 2] + r0[x + 2] + 1 + gb2 - h) >> 1;
      else
        otherB = (rm[x] + rp[x] + 1 + gb2 - bm[x] - bp[x]) >> 1;
      otherA = Clamp16(otherA);
      otherB = Clamp16(otherB);
      if (RedBluePlane(rowParity, col) == 0) {
        a0v = own, a2v = otherA, b0v = own, b2v = otherB;
      } else {
        a0v = otherA, a2v = own, b0v = otherB, b2v = own;
      }
    }
    dPtr[0][x] = uint16_t(a0v);
    dPtr[1][x] = uint16_t(a2v);
    dPtr[2][x] = uint16_t(b0v);
    dPtr[3][x] = uint16_t(b2v);
  }
}

// Compares each candidate with its four nearest lattice sites and writes 4 plus A's score minus
// B's. The result runs from 0 to 8: 4 is neutral and more favours A.
void FujiHomogeneity16(const uint16_t* const lab[6][3], uint16_t* dPtr,
                       uint32_t count, bool oddColumn) {
  bool odd = oddColumn;
  for (int32_t x = 0; x < int32_t(count); ++x, odd = !odd) {
    // Lattice neighbours as (row index into lab[k][], column offset).
    const int nRow[4] = {odd ? 1 : 0, odd ? 2 : 1, odd ? 1 : 0, odd ? 2 : 1};
    const int32_t nCol[4] = {-1, -1, 1, 1};
    int32_t dL[2][4], dC[2][4];
    for (int k = 0; k < 2; ++k) {
      const int32_t l = lab[3 * k][1][x];
      const int32_t a = lab[3 * k + 1][1][x];
      const int32_t b = lab[3 * k + 2][1][x];
      for (int n = 0; n < 4; ++n) {
        const int32_t xn = x + nCol[n];
        dL[k][n] = std::abs(lab[3 * k][nRow[n]][xn] - l);
        // Each chroma difference is halved before adding, so the sum stays in the range of a
        // single one.
        dC[k][n] = (std::abs(lab[3 * k + 1][nRow[n]][xn] - a) >> 1) +
                   (std::abs(lab[3 * k + 2][nRow[n]][xn] - b) >> 1);
      }
    }
    // Each candidate is judged across its own direction: A by its second
    // and third neighbours, B by its first and fourth.
    const int32_t epsL =
        std::min(std::max(dL[0][1], dL[0][2]), std::max(dL[1][0], dL[1][3]));
    const int32_t epsC =
        std::min(std::max(dC[0][1], dC[0][2]), std::max(dC[1][0], dC[1][3]));
    int32_t h = 4;
    for (int n = 0; n < 4; ++n) {
      // The smaller of the two spreads is the limit for both, so the less even candidate loses
      // points. If A passes at all four neighbours and B at one, h is 4 + 4 - 1 = 7.
      if (dL[0][n] <= epsL && dC[0][n] <= epsC) ++h;
      if (dL[1][n] <= epsL && dC[1][n] <= epsC) --h;
    }
    dPtr[x] = uint16_t(h);
  }
}

// Picks or blends the candidates from the homogeneity around the site, so that a single stray
// score does not switch the direction.
void FujiSelectAB16(const uint16_t* const cand[6],
                    const uint16_t* const homog[3], uint16_t* const dPtr[3],
                    uint32_t count, bool oddColumn) {
  const uint16_t *hm = homog[0], *h0 = homog[1], *hp = homog[2];
  bool odd = oddColumn;
  for (int32_t x = 0; x < int32_t(count); ++x, odd = !odd) {
    const uint16_t* other = odd ? hp : hm;
    // The weights add up to 16, so f runs from 0 to 128 and is 64 when neither candidate is
    // favoured.
    const int32_t f =
        4 * h0[x] + 2 * (h0[x - 1] + h0[x + 1] + other[x - 1] + other[x + 1]) +
        hm[x] + hp[x] + h0[x - 2] + (odd ? h0[x + 2] : hp[x + 2]);
    for (int p = 0; p < 3; ++p) {
      const int32_t a = cand[p][x];
      const int32_t b = cand[3 + p][x];
      int32_t out;
      // A mean score of 5 or more takes A whole, and 3 or less takes B. Between them the share of
      // A grows in steps of 1/32: with a = 1000, b = 900 and f = 56 the result is 900 + ((800 +
      // 16) >> 5) = 925. The blend stays between a and b, so no clamp is needed.
      if (f >= 80)
        out = a;
      else if (f <= 48)
        out = b;
      else
        out = b + (((a - b) * (f - 48) + 16) >> 5);
      dPtr[p][x] = uint16_t(out);
    }
  }
}

// Makes two square-grid rows from one staggered row. Even columns already lie on the upper output
// row and odd ones on the lower, so those samples are copied and the other half is interpolated.
void FujiSplitRow16(const uint16_t* const rows[3], uint16_t* upper,
                    uint16_t* lower, uint32_t count, uint32_t white,
                    bool oddColumn) {
  const uint16_t *U = rows[0], *M = rows[1], *D = rows[2];
  const int32_t w = int32_t(std::min<uint32_t>(white, 65535));
  bool odd = oddColumn;
  for (int32_t x = 0; x < int32_t(count); ++x, odd = !odd) {
    if (!odd) {
      upper[x] = M[x];
      // Four near samples count 4 each and eight outer ones -1, which leaves 8 and keeps flat
      // areas unchanged. The missing point lies between M[x] and D[x], level with the samples at x
      // - 1 and x + 1.
      const int32_t v =
          (4 * (M[x - 1] + M[x] + M[x + 1] + D[x]) + 4 - M[x - 2] - M[x + 2] -
           D[x - 2] - D[x - 1] - D[x + 1] - D[x + 2] - U[x - 1] - U[x + 1]) >>
          3;
      lower[x] = uint16_t(Clamp(v, w));
    } else {
      // The same filter turned upside down: the missing point lies between U[x] and M[x], so the
      // row above gives the fourth near sample.
      const int32_t v =
          (4 * (M[x - 1] + M[x] + M[x + 1] + U[x]) + 4 - U[x - 2] - U[x - 1] -
           U[x + 1] - U[x + 2] - M[x - 2] - M[x + 2] - D[x - 1] - D[x + 1]) >>
          3;
      // The negative weights can overshoot in both directions, so interpolated values are held
      // between 0 and white. Copied samples are not clamped.
      upper[x] = uint16_t(Clamp(v, w));
      lower[x] = M[x];
    }
  }
}

// Weights each row and each column 1, 2, 1. The rows arrive as above, centre, below, so b is the
// row below.
void FujiSmooth3x3_16(const uint16_t* const rows[3], uint16_t* dPtr,
                      uint32_t count) {
  const uint16_t *a = rows[0], *c = rows[1], *b = rows[2];
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t s = a[x - 1] + 2 * a[x] + a[x + 1] +
                      2 * (c[x - 1] + 2 * c[x] + c[x + 1]) + b[x - 1] +
                      2 * b[x] + b[x + 1];
    // The weights add up to 16 and none is negative, so the result never exceeds the largest input
    // and needs no clamp.
    dPtr[x] = uint16_t((s + 8) >> 4);
  }
}

// Raises the centre against its four direct neighbours, with weights that add up to 8. A centre of
// 100 among neighbours of 90 becomes (1200 - 360 + 4) >> 3 = 105, and a flat area stays as it is.
void FujiSharpen16(const uint16_t* const rows[3], uint16_t* dPtr,
                   uint32_t count, uint32_t white) {
  const uint16_t *a = rows[0], *c = rows[1], *b = rows[2];
  const int32_t w = int32_t(std::min<uint32_t>(white, 65535));
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t v = (12 * c[x] - a[x] - b[x] - c[x - 1] - c[x + 1] + 4) >> 3;
    dPtr[x] = uint16_t(Clamp(v, w));
  }
}

// Produces the luminance and chroma rows from which the homogeneity scores are made. Each site is
// computed on its own, so no margin is read.
void BayerLumaChroma16(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                       uint16_t* lPtr, uint16_t* aPtr, uint16_t* bPtr,
                       uint32_t count) {
  for (uint32_t x = 0; x < count; ++x) {
    const int32_t rv = r[x], gv = g[x], bv = b[x];
    lPtr[x] = uint16_t((bv + 2 * gv + rv) >> 2);
    // The offset makes the difference positive before the halving: equal samples give 32768, and
    // the extremes -65535 and 65535 give 0 and 65535.
    aPtr[x] = uint16_t((rv - gv + 65536) >> 1);
    bPtr[x] = uint16_t((bv - gv + 65536) >> 1);
  }
}

}  // namespace

// ProcessArea calls these kernels through the suite's pointers, so they have to be set before a
// task runs.
void AddFujiKernels(fk_kernel_suite& suite) {
  suite.FujiRepairHotPixels16 = FujiRepairHotPixels16;
  suite.FujiGreenDiagonals16 = FujiGreenDiagonals16;
  suite.FujiGreenCleanup16 = FujiGreenCleanup16;
  suite.FujiRedBlueAB16 = FujiRedBlueAB16;
  suite.FujiHomogeneity16 = FujiHomogeneity16;
  suite.FujiSelectAB16 = FujiSelectAB16;
  suite.FujiSplitRow16 = FujiSplitRow16;
  suite.FujiSmooth3x3_16 = FujiSmooth3x3_16;
  suite.FujiSharpen16 = FujiSharpen16;
  suite.BayerLumaChroma16 = BayerLumaChroma16;
}

// The square-mosaic kernels are added first, so an entry set by both would keep the one from
// AddFujiKernels.
void AddMosaicInterpolatorKernels(fk_kernel_suite& suite) {
  AddSquareKernels(suite);
  AddFujiKernels(suite);
}
