// The cell arithmetic of the 8-bit three-channel grid kernels: the rounded
// 15-bit step between two nodes, the trilinear and tetrahedral sums over a
// grid of byte nodes, and the repeat tests the kernels' loops use. Shared
// by the portable and SSE2 forms so that both read the same corners.
#pragma once

#include <cstdint>
#include <cstring>

#include "chrel/kernels/lab_grid_kernels.h"

namespace chrel::lab_grid_detail {

inline int32_t Lerp(int32_t x, int32_t y, uint32_t f) {
  return x + (((y - x) * int32_t(f) + 16384) >> 15);
}

// A grid of N x N x N nodes of three bytes, planes by the first channel.
template <int N>
struct Grid8 {
  const uint8_t* const* planes;

  const uint8_t* Node(uint32_t i, uint32_t j, uint32_t k) const {
    return planes[i] + (j * N + k) * 3;
  }

  // Third channel, then second, then first. A coordinate on the last node
  // is taken as the end of the cell below it, where the interpolation
  // gives that node exactly (as a skipped step would), so every pixel
  // reads the same eight corners without a branch.
  static Coord InCell(Coord c) {
    if (c.index >= uint32_t(N - 1)) return {uint32_t(N - 2), 32768};
    return c;
  }
  void Trilinear(const Coord* c, int32_t* out) const {
    constexpr uint32_t dy = N * 3, dz = 3;
    const Coord x = InCell(c[0]), y = InCell(c[1]), z = InCell(c[2]);
    const uint32_t offset = (y.index * N + z.index) * 3;
    const uint8_t* a = planes[x.index] + offset;
    const uint8_t* b = planes[x.index + 1] + offset;
    for (int ch = 0; ch < 3; ++ch) {
      const int32_t a0 = Lerp(a[ch], a[ch + dz], z.fraction);
      const int32_t a1 = Lerp(a[ch + dy], a[ch + dy + dz], z.fraction);
      const int32_t b0 = Lerp(b[ch], b[ch + dz], z.fraction);
      const int32_t b1 = Lerp(b[ch + dy], b[ch + dy + dz], z.fraction);
      out[ch] =
          Lerp(Lerp(a0, a1, y.fraction), Lerp(b0, b1, y.fraction), x.fraction);
    }
  }

  // Six tetrahedra along the main diagonal, chosen by the fraction order.
  // Tetrahedral coordinates never reach the last node, so the cell's upper
  // plane, row and column exist.
  void Tetrahedral(const Coord* c, int32_t* out) const {
    const int32_t f[3] = {int32_t(c[0].fraction), int32_t(c[1].fraction),
                          int32_t(c[2].fraction)};
    TetrahedralAt(c[0].index, (c[1].index * N + c[2].index) * 3, f, out);
  }

  // The two corners between the cell's first and last: one step along the
  // largest fraction's axis, then one along the middle one's. Looked up
  // from the three comparisons rather than branched on: on noisy images
  // the order is random and mispredicted branches dominate.
  struct Case {
    uint8_t max, mid, min;   // axes by falling fraction
    uint8_t plane1, plane2;  // 0: the cell's first plane, 1: its second
    uint16_t off1, off2;
  };
  static constexpr uint32_t kStepY = N * 3, kStepZ = 3;
  static constexpr Case kCases[8] = {
      {2, 1, 0, 0, 0, kStepZ, kStepY + kStepZ},  // z > y, x < y
      {2, 1, 0, 0, 0, kStepZ, kStepY + kStepZ},  // (no such order)
      {1, 2, 0, 0, 0, kStepY, kStepY + kStepZ},  // y >= z > x
      {1, 0, 2, 0, 1, kStepY, kStepY},           // y > x >= z
      {2, 0, 1, 0, 1, kStepZ, kStepZ},           // z > x >= y
      {0, 2, 1, 1, 1, 0, kStepZ},                // x >= z > y
      {0, 1, 2, 1, 1, 0, kStepY},                // (no such order)
      {0, 1, 2, 1, 1, 0, kStepY},                // x >= y >= z
  };
  static const Case& CaseOf(int32_t fx, int32_t fy, int32_t fz) {
    return kCases[(fx >= fy) << 2 | (fy >= fz) << 1 | (fx >= fz)];
  }

  // The same from the first coordinate's plane and the byte offset of the
  // other two within it.
  void TetrahedralAt(uint32_t plane, uint32_t offset, const int32_t* f,
                     int32_t* out) const {
    const uint8_t* p0 = planes[plane] + offset;
    const uint8_t* p1 = planes[plane + 1] + offset;
    const Case& k = CaseOf(f[0], f[1], f[2]);
    const uint8_t* const p[2] = {p0, p1};
    const uint8_t* n1 = p[k.plane1] + k.off1;
    const uint8_t* n2 = p[k.plane2] + k.off2;
    const int32_t fMax = f[k.max], fMid = f[k.mid], fMin = f[k.min];
    const uint8_t* n3 = p1 + kStepY + kStepZ;
    // The weights (1 - max, max - mid, mid - min, min) regrouped by
    // fraction: the same sum with one multiply fewer.
    for (int ch = 0; ch < 3; ++ch) {
      const int32_t a = p0[ch], b = n1[ch], c = n2[ch], d = n3[ch];
      out[ch] = ((a << 15) + fMax * (b - a) + fMid * (c - b) + fMin * (d - c) +
                 16384) >>
                15;
    }
  }
};

// Repeat tests of the kernels' loops, passed as lambdas so that each
// kernel inlines them.
constexpr auto SameColourBytes = [](const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a + 1, b + 1, 3) == 0;
};
constexpr auto SameWord = [](const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, 4) == 0;
};

}  // namespace chrel::lab_grid_detail
