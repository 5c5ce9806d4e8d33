// Portable forms of the Bayer gain and hot-pixel row kernels, and the
// site repair that both forms of the hot-pixel kernel share.
#include <algorithm>
#include <cstdint>

#include "fk/demosaic/fk_bayer_hot_pixel.h"
#include "fk/demosaic/fk_demosaic_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// Rounds to nearest: 1001 at gain 24576 with 14 bits (1.5) is 1501.5 and gives 1502. Without clip
// the result must already fit 16 bits, which holds for gains up to one; 50000 at 1.5 would be
// 75000 and needs the clip to 65535.
inline uint16_t Gain(uint32_t v, uint32_t gain, uint32_t bits, bool clip) {
  const uint32_t half = bits ? 1u << (bits - 1) : 0;
  const uint32_t out = (v * gain + half) >> bits;
  return uint16_t(clip ? std::min<uint32_t>(out, 65535) : out);
}

void BayerGainRow(uint16_t* p, uint32_t count, uint32_t gain0, uint32_t gain1,
                  uint32_t bits, bool clip) {
  for (uint32_t i = 0; i < count; ++i)
    p[i] = Gain(p[i], (i & 1) ? gain1 : gain0, bits, clip);
}

void BayerGainTwoPlanes(uint16_t* p0, uint16_t* p1, uint32_t count,
                        uint32_t gain0, uint32_t gain1, uint32_t bits,
                        bool clip) {
  for (uint32_t i = 0; i < count; ++i) {
    p0[i] = Gain(p0[i], gain0, bits, clip);
    p1[i] = Gain(p1[i], gain1, bits, clip);
  }
}

void BayerHotPixelRow(const uint16_t* sM2, const uint16_t* sM1,
                      const uint16_t* s0, const uint16_t* sP1,
                      const uint16_t* sP2, uint16_t* dPtr, uint32_t count,
                      bool green) {
  const uint16_t* rows[5] = {sM2, sM1, s0, sP1, sP2};
  // Most sites pass through unchanged, so the row is copied first and only flagged sites are
  // overwritten. The tests read the source rows, never dPtr.
  std::copy(s0, s0 + count, dPtr);
  for (uint32_t i = 0; i < count; ++i, green = !green) {
    uint16_t n[8];
    BayerSameColorNeighbours(rows, int32_t(i), green, n);
    const int32_t v = s0[i];
    int32_t lo = n[0], hi = n[0];
    for (int k = 1; k < 8; ++k) {
      lo = std::min<int32_t>(lo, n[k]);
      hi = std::max<int32_t>(hi, n[k]);
    }
    // The site must stand clear of its nearest rival, not of an average: 30000 is hot only if all
    // eight neighbours are below 22000, and 1000 is dark only if all are above 7000.
    if (v > 8000 && hi < v - 8000)
      dPtr[i] = RepairBayerSite(rows, int32_t(i), green, +1);
    else if (lo > v + 6000)
      dPtr[i] = RepairBayerSite(rows, int32_t(i), green, -1);
  }
}

}  // namespace

void BayerSameColorNeighbours(const uint16_t* const rows[5], int32_t c,
                              bool green, uint16_t n[8]) {
  // Reads two samples to either side of c, so the rows need that margin even at their ends.
  n[0] = rows[0][c];
  n[1] = rows[4][c];
  n[2] = rows[2][c - 2];
  n[3] = rows[2][c + 2];
  if (green) {
    n[4] = rows[1][c - 1];
    n[5] = rows[1][c + 1];
    n[6] = rows[3][c - 1];
    n[7] = rows[3][c + 1];
  } else {
    n[4] = rows[0][c - 2];
    n[5] = rows[0][c + 2];
    n[6] = rows[4][c - 2];
    n[7] = rows[4][c + 2];
  }
}

int32_t MedianOf9(const int32_t v[9]) {
  int32_t s[9];
  std::copy(v, v + 9, s);
  std::nth_element(s, s + 4, s + 9);
  return s[4];
}

int32_t MedianOf6(const int32_t v[6]) {
  int32_t s[6];
  std::copy(v, v + 6, s);
  std::sort(s, s + 6);
  // The mean of the middle two, rounded up at a half: 1, 2, 3, 6, 8, 9 gives 5.
  return (s[2] + s[3] + 1) >> 1;
}

void BayerSiteMedians(const uint16_t* const rows[5], int32_t c, int32_t& mV,
                      int32_t& mH) {
  // At a green site the two sets hold different colours, red in one and blue in the other; at a
  // red or blue site both are green. Each set includes two of the four direct neighbours.
  const int32_t v[6] = {rows[1][c - 2], rows[1][c], rows[1][c + 2],
                        rows[3][c - 2], rows[3][c], rows[3][c + 2]};
  const int32_t h[6] = {rows[0][c - 1], rows[2][c - 1], rows[4][c - 1],
                        rows[0][c + 1], rows[2][c + 1], rows[4][c + 1]};
  mV = MedianOf6(v);
  mH = MedianOf6(h);
}

uint16_t RepairBayerSite(const uint16_t* const rows[5], int32_t c, bool green,
                         int32_t direction) {
  uint16_t n[8];
  BayerSameColorNeighbours(rows, c, green, n);
  const int32_t v = rows[2][c];
  int32_t nine[9] = {v};
  for (int k = 0; k < 8; ++k) nine[k + 1] = n[k];
  const int32_t m9 = MedianOf9(nine);
  int32_t mV = 0, mH = 0;
  BayerSiteMedians(rows, c, mV, mH);
  // How far the four direct neighbours together rise above the medians of their own colours;
  // negative when they dip.
  const int32_t q =
      (int32_t(rows[1][c]) + rows[3][c] + rows[2][c - 1] + rows[2][c + 1]) -
      2 * (mH + mV);
  // Three quarters of the site's height over its same-colour median, rounded. With v 30000 and m9
  // 10000, p is 15000: direct neighbours of 13000 over medians of 9000 give q 16000 and the site
  // is kept, while neighbours of 9000 give 0 and it is replaced. Multiplying both by direction
  // turns the comparison round for dark sites.
  const int32_t p = (3 * (v - m9) + 2) >> 2;
  // Direct neighbours sharing the peak make it image detail.
  if (q * direction >= p * direction) return uint16_t(v);
  // n[0..3] are the (+-2, 0), (0, +-2) sites, n[4..7] the green diagonals.
  const int32_t sum = green ? int32_t(n[4]) + n[5] + n[6] + n[7]
                            : int32_t(n[0]) + n[1] + n[2] + n[3];
  // Averages the nearest same-colour sites, leaving out the flagged value itself.
  return uint16_t((sum + 2) >> 2);
}

// AddBayerPrepKernelsSSE2 sets the same three entries, so it has to run after this for the vector
// forms to stay in place.
void AddBayerPrepKernels(fk_kernel_suite& suite) {
  suite.BayerGainRow = BayerGainRow;
  suite.BayerGainTwoPlanes = BayerGainTwoPlanes;
  suite.BayerHotPixelRow = BayerHotPixelRow;
}
