/*
 * Converts pixels between CMYK, RGB, Lab and XYZ, or to a one-byte gamut value, by interpolating
 * in grids of byte nodes. Each kernel puts together four parts for GridKernel: a test for equal
 * source pixels, a function from pixel to grid coordinates, an interpolation and a store.
 * Coordinates are a node index with a 15-bit fraction, and 32768 stands for a whole cell. The
 * coordinate function and the interpolation must be chosen as a pair, because the simplex form
 * reads one node past the index in every dimension without a check, while the linear form first
 * pulls the last node back into a cell.
 */
#include "chrel/kernels/cmyk_grid_kernels.h"

#include <algorithm>
#include <cstring>

#include "chrel/kernels/lab_grid_kernels.h"
#include "chrel/kernels/pixel_repeat.h"

namespace chrel {

namespace cmyk_grid_detail {

// Spreads a curve value over the eight cells of a nine-node axis, 4096 to a cell: 4096 gives index
// 1, fraction 0, and 32768 gives index 8, the last node, which only the linear form accepts.
Coord CurveLinear(uint32_t curve) {
  const uint32_t c = curve * 8;
  return {c >> 15, c & 32767};
}

// 32767/4096 is just under 8: the last node is never reached, so a simplex
// always has its far corner inside the grid.
Coord CurveSimplex(uint32_t curve) {
  // For a curve value of 32768 this gives 262136, so index 7 and fraction 32760. Values above that
  // scale could reach index 8 and break the rule the simplex form relies on.
  const uint32_t c = (curve * 32767) >> 12;
  return {c >> 15, c & 32767};
}

Coord ByteLinear9(uint32_t v) { return ByteUniform(v, 9); }

// Equals ByteUniform on nine nodes for even bytes and is 4 lower for odd ones. That keeps 255 off
// the last node: 255 x 1028 = 262140 gives index 7, fraction 32764, where ByteUniform gives index
// 8, fraction 0.
Coord ByteSimplex9(uint32_t v) {
  const uint32_t c = v * 1028;
  return {c >> 15, c & 32767};
}

// Widens the byte to a scale of 0 to 32768, then multiplies by the number of cells. With nine
// nodes, 128 becomes 16448, then 131584: index 4, fraction 512. A byte of 255 lands exactly on the
// last node.
Coord ByteUniform(uint32_t v, int nodes) {
  const uint32_t c = ((v * 257 + 1) >> 1) * uint32_t(nodes - 1);
  return {c >> 15, c & 32767};
}

// Lists the four dimensions by decreasing fraction, and equal fractions keep the lower dimension
// first. The order of a tie does not change the result, as the corner between two equal fractions
// gets weight 0.
void SimplexOrder(const uint32_t* f, int* order) {
  for (int d = 0; d < 4; ++d) order[d] = d;
  std::stable_sort(order, order + 4, [&](int a, int b) { return f[a] > f[b]; });
}

}  // namespace cmyk_grid_detail

using cmyk_grid_detail::Coord;
using pixel_repeat::Run;

namespace {

// Fraction 0 returns x and 32768 returns y exactly. Halves round up, also when falling: from 10 to
// 20 and from 20 to 10, a fraction of 16384 gives 15 both times.
int32_t Lerp(int32_t x, int32_t y, uint32_t f) {
  return x + (((y - x) * int32_t(f) + 16384) >> 15);
}

uint32_t Byte(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

// A coordinate on the last node is taken as the end of the cell below it,
// where the interpolation gives that node exactly (as a skipped step
// would), so every pixel reads the same corners without a branch.
template <int N>
Coord InCell(Coord c) {
  // Linear reads index + 1 in each dimension, so N - 2 is the highest index it can take. With nine
  // nodes, index 8 becomes index 7 with fraction 32768.
  if (c.index >= uint32_t(N - 1)) return {uint32_t(N - 2), 32768};
  return c;
}

// A four-input grid of N nodes a side: planes by the first input, node
// (m, y, k) of a plane at ((m x N + y) x N + k) x Bytes.
template <int N, int Bytes>
struct Grid4 {
  const uint8_t* const* planes;

  // Interpolates K, then Y, then M, then C, on `channels` bytes.
  void Linear(const Coord* in, int channels, int32_t* out) const {
    // Byte distances to the next node in K, Y and M; for nine nodes of 3 bytes they are 3, 27 and
    // 243. C has no distance, since its next node lies in the next plane at the same offset.
    constexpr uint32_t dk = Bytes, dy = N * Bytes, dm = N * N * Bytes;
    const Coord c = InCell<N>(in[0]), m = InCell<N>(in[1]),
                y = InCell<N>(in[2]), k = InCell<N>(in[3]);
    const uint32_t offset = ((m.index * N + y.index) * N + k.index) * Bytes;
    const uint8_t* p[2] = {planes[c.index] + offset,
                           planes[c.index + 1] + offset};
    for (int ch = 0; ch < channels; ++ch) {
      // Eight corners of one plane are reduced to one value, then the same is done in the next
      // plane. Each step rounds to an integer, so changing the order of the dimensions can change
      // results.
      int32_t alongC[2];
      for (int i = 0; i < 2; ++i) {
        const uint8_t* q = p[i] + ch;
        const int32_t k00 = Lerp(q[0], q[dk], k.fraction);
        const int32_t k01 = Lerp(q[dy], q[dy + dk], k.fraction);
        const int32_t k10 = Lerp(q[dm], q[dm + dk], k.fraction);
        const int32_t k11 = Lerp(q[dm + dy], q[dm + dy + dk], k.fraction);
        alongC[i] = Lerp(Lerp(k00, k01, y.fraction), Lerp(k10, k11, y.fraction),
                         m.fraction);
      }
      out[ch] = Lerp(alongC[0], alongC[1], c.fraction);
    }
  }

  // The simplex of the fraction order: the origin corner, then one step
  // along each dimension by decreasing fraction. Simplex coordinates never
  // reach the last node.
  void Simplex(const Coord* in, int channels, int32_t* out) const {
    const uint32_t f[4] = {in[0].fraction, in[1].fraction, in[2].fraction,
                           in[3].fraction};
    int order[4];
    cmyk_grid_detail::SimplexOrder(f, order);
    // The entry for dimension 0 is a placeholder: a step in C moves to the next plane instead of
    // adding to the offset.
    constexpr uint32_t step[4] = {0, N * N * Bytes, N * Bytes, Bytes};
    uint32_t plane = in[0].index;
    uint32_t offset =
        ((in[1].index * N + in[2].index) * N + in[3].index) * Bytes;
    const uint8_t* corner[5];
    corner[0] = planes[plane] + offset;
    // The last corner is one node further in all four dimensions and is read even when its weight
    // is 0, hence the need for coordinates that stay below the last node.
    for (int s = 0; s < 4; ++s) {
      if (order[s] == 0)
        ++plane;
      else
        offset += step[order[s]];
      corner[s + 1] = planes[plane] + offset;
    }
    // The weights are the gaps between the sorted fractions and sum to 32768. Fractions C 24000, M
    // 8000, Y 16000, K 0 give the order C, Y, M, K and the weights 8768, 8000, 8000, 8000 and 0.
    int32_t w[5];
    w[0] = 32768 - int32_t(f[order[0]]);
    for (int s = 1; s < 4; ++s)
      w[s] = int32_t(f[order[s - 1]]) - int32_t(f[order[s]]);
    w[4] = int32_t(f[order[3]]);
    for (int ch = 0; ch < channels; ++ch) {
      // Half of 32768, so that the shift rounds to nearest.
      int32_t sum = 16384;
      for (int s = 0; s < 5; ++s) sum += w[s] * corner[s][ch];
      out[ch] = sum >> 15;
    }
  }
};

// A three-input grid of N nodes a side: planes by the first input, node
// (j, k) at (j x N + k) x Bytes. Third input, then second, then first.
template <int N, int Bytes>
struct Grid3 {
  const uint8_t* const* planes;

  void Linear(const Coord* in, int channels, int32_t* out) const {
    constexpr uint32_t dk = Bytes, dj = N * Bytes;
    const Coord x = InCell<N>(in[0]), y = InCell<N>(in[1]),
                z = InCell<N>(in[2]);
    // The same offset serves both planes, as the first input only selects the plane.
    const uint32_t offset = (y.index * N + z.index) * Bytes;
    const uint8_t* a = planes[x.index] + offset;
    const uint8_t* b = planes[x.index + 1] + offset;
    for (int ch = 0; ch < channels; ++ch) {
      const int32_t a0 = Lerp(a[ch], a[ch + dk], z.fraction);
      const int32_t a1 = Lerp(a[ch + dj], a[ch + dj + dk], z.fraction);
      const int32_t b0 = Lerp(b[ch], b[ch + dk], z.fraction);
      const int32_t b1 = Lerp(b[ch + dj], b[ch + dj + dk], z.fraction);
      out[ch] =
          Lerp(Lerp(a0, a1, y.fraction), Lerp(b0, b1, y.fraction), x.fraction);
    }
  }
};

// These three tests decide which source pixels count as equal for the repeat loop. Each must
// compare every byte its coordinate function reads; the pad is left out where the result does not
// depend on it.
constexpr auto SameWord = [](const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, 4) == 0;
};
constexpr auto SameColourBytes = [](const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a + 1, b + 1, 3) == 0;
};
constexpr auto SameXYZ = [](const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a + 2, b + 2, 6) == 0;
};

// "plab" or "prgb": the pad byte, then three channels.
void StorePadded(uint8_t* d, const int32_t* g) {
  const uint8_t bytes[4] = {0, uint8_t(Byte(g[0])), uint8_t(Byte(g[1])),
                            uint8_t(Byte(g[2]))};
  std::memcpy(d, bytes, 4);
}

void StoreCMYK(uint8_t* d, const int32_t* g) {
  for (int c = 0; c < 4; ++c) d[c] = uint8_t(Byte(g[c]));
}

// Rounds to Lab bytes before converting, and writes only the last six bytes, so the pad word of
// the destination keeps its content.
void StoreXYZ(uint8_t* d, const int32_t* lab) {
  uint16_t xyz[3];
  lab_grid_detail::LabToXYZ(Byte(lab[0]), Byte(lab[1]), Byte(lab[2]), xyz);
  std::memcpy(d + 2, xyz, 6);
}

// Each ink has its own 256-step curve ahead of the grid. The flag must be true exactly when the
// interpolation is Simplex.
void InkCoords(const uint8_t* p, const ChrelCMYKtoLabGridFields* f,
               bool simplex, Coord* c) {
  for (int ink = 0; ink < 4; ++ink) {
    const uint32_t v = f->curves[ink][p[ink]];
    c[ink] = simplex ? cmyk_grid_detail::CurveSimplex(v)
                     : cmyk_grid_detail::CurveLinear(v);
  }
}

// With two levels the cut is at 128: 127 gives 0 and 128 gives 255.
uint8_t GamutByte(int32_t e, bool twoLevel) {
  const uint32_t b = Byte(e);
  if (!twoLevel) return uint8_t(b);
  return b >= 128 ? 255 : 0;
}

}  // namespace

namespace {

// One kernel: find the cell, interpolate, store; through the repeat loop.
template <size_t SourceSize, size_t DestinationSize, class Same, class Coords,
          class Interpolate, class Store>
void GridKernel(const void* source, void* destination, uint32_t count,
                Same same, Coords coords, Interpolate interpolate,
                Store store) {
  Run<SourceSize, DestinationSize>(source, destination, count, same,
                                   [&](const uint8_t* s, uint8_t* d) {
                                     // Neither array is initialised. The coordinate function must
                                     // fill as many entries as the grid has inputs, and the
                                     // interpolation as many channels as the store reads.
                                     Coord c[4];
                                     coords(s, c);
                                     int32_t g[4];
                                     interpolate(c, g);
                                     store(d, g);
                                   });
}

auto Inks(const ChrelCMYKtoLabGridFields* f, bool simplex) {
  return
      [f, simplex](const uint8_t* s, Coord* c) { InkCoords(s, f, simplex, c); };
}

// Each ink's byte through `coord`.
template <class Coordinate>
auto InkBytes(Coordinate coord) {
  return [coord](const uint8_t* s, Coord* c) {
    for (int ink = 0; ink < 4; ++ink) c[ink] = coord(s[ink]);
  };
}

// The three colour bytes of "prgb" on `nodes` uniform nodes.
auto ColourBytes(int nodes) {
  return [nodes](const uint8_t* s, Coord* c) {
    for (int ch = 0; ch < 3; ++ch)
      c[ch] = cmyk_grid_detail::ByteUniform(s[1 + ch], nodes);
  };
}

// Holds the grid by reference, so the grid must outlive the returned function; the kernels keep it
// as a local for the whole call.
template <class Grid>
auto Linear(const Grid& grid, int channels) {
  return [&grid, channels](const Coord* c, int32_t* g) {
    grid.Linear(c, channels, g);
  };
}

template <class Grid>
auto Simplex(const Grid& grid, int channels) {
  return [&grid, channels](const Coord* c, int32_t* g) {
    grid.Simplex(c, channels, g);
  };
}

// Fixes the node count, because InkBytes calls its function with the byte alone.
Coord ByteOn16(uint32_t v) { return cmyk_grid_detail::ByteUniform(v, 16); }

}  // namespace

void ChrelKernelCMYKtoLab(const void* source, void* destination, uint32_t count,
                          const ChrelCMYKtoLabGridFields* f) {
  const Grid4<9, 3> grid{f->planes};
  GridKernel<4, 4>(source, destination, count, SameWord, Inks(f, false),
                   Linear(grid, 3), StorePadded);
}

void ChrelKernelCMYKtoXYZ(const void* source, void* destination, uint32_t count,
                          const ChrelCMYKtoLabGridFields* f) {
  // The grid is the one the Lab kernel uses; it yields Lab, and StoreXYZ converts each
  // interpolated result.
  const Grid4<9, 3> grid{f->planes};
  GridKernel<4, 8>(source, destination, count, SameWord, Inks(f, false),
                   Linear(grid, 3), StoreXYZ);
}

void ChrelKernelCMYKtoXYZSimplex(const void* source, void* destination,
                                 uint32_t count,
                                 const ChrelCMYKtoLabGridFields* f) {
  const Grid4<9, 3> grid{f->planes};
  GridKernel<4, 8>(source, destination, count, SameWord, Inks(f, true),
                   Simplex(grid, 3), StoreXYZ);
}

void ChrelKernelCMYKtoRGB(const void* source, void* destination, uint32_t count,
                          const ChrelCMYKtoRGBGridFields* f) {
  // Nodes are four bytes apart but only three channels are interpolated, so the fourth byte of a
  // node is never read.
  const Grid4<9, 4> grid{f->planes};
  GridKernel<4, 4>(source, destination, count, SameWord,
                   InkBytes(cmyk_grid_detail::ByteLinear9), Linear(grid, 3),
                   StorePadded);
}

void ChrelKernelCMYKtoRGBSimplex(const void* source, void* destination,
                                 uint32_t count,
                                 const ChrelCMYKtoRGBGridFields* f) {
  const Grid4<9, 4> grid{f->planes};
  GridKernel<4, 4>(source, destination, count, SameWord,
                   InkBytes(cmyk_grid_detail::ByteSimplex9), Simplex(grid, 3),
                   StorePadded);
}

void ChrelKernelRGBtoCMYK(const void* source, void* destination, uint32_t count,
                          const ChrelRGBtoCMYKGridFields* f) {
  const Grid3<25, 4> grid{f->planes};
  GridKernel<4, 4>(source, destination, count, SameColourBytes, ColourBytes(25),
                   Linear(grid, 4), StoreCMYK);
}

void ChrelKernelCMYKtoCMYK(const void* source, void* destination,
                           uint32_t count, const ChrelCMYKtoCMYKGridFields* f) {
  const Grid4<16, 4> grid{f->planes};
  GridKernel<4, 4>(source, destination, count, SameWord, InkBytes(ByteOn16),
                   Linear(grid, 4), StoreCMYK);
}

void ChrelKernelXYZtoCMYK(const void* source, void* destination, uint32_t count,
                          const ChrelLabToCMYKGridFields* f) {
  const Grid3<25, 4> grid{f->planes};
  const auto coords = [](const uint8_t* s, Coord* c) {
    uint16_t p[4];
    std::memcpy(p, s, 8);
    uint32_t lab[3];
    lab_grid_detail::XYZToLab15(p[1], p[2], p[3], lab);
    for (int ch = 0; ch < 3; ++ch) {
      // Spreads the 15-bit scale over 24 cells: 16384 x 24 = 393216 gives index 12, fraction 0.
      // Full scale, 32768, gives node 24, which the linear form pulls back into the last cell.
      const uint32_t v = lab[ch] * 24;
      c[ch] = {v >> 15, v & 32767};
    }
  };
  GridKernel<8, 4>(source, destination, count, SameXYZ, coords, Linear(grid, 4),
                   StoreCMYK);
}

namespace {

// The gamut kernels write one byte, cut to two levels when asked.
auto GamutStore(bool twoLevel) {
  return [twoLevel](uint8_t* d, const int32_t* g) {
    *d = GamutByte(g[0], twoLevel);
  };
}

}  // namespace

void ChrelKernelLabGamut(const void* source, void* destination, uint32_t count,
                         const uint8_t* const* planes, bool twoLevel) {
  const Grid3<33, 1> grid{planes};
  // L on nodes 1024 apart on the 15-bit scale; a and b straight from the
  // byte, eight values to a cell.
  const auto coords = [](const uint8_t* s, Coord* c) {
    // An L byte of 128 gives 16448 x 32 = 526336, index 16 with fraction 2048. An a or b byte of
    // 203 gives index 25 with fraction 3 x 4096 = 12288; even 255 stays at index 31, so node 32 is
    // reached only as the upper neighbour.
    const uint32_t l = ((uint32_t(s[1]) * 257 + 1) >> 1) * 32;
    c[0] = {l >> 15, l & 32767};
    c[1] = {uint32_t(s[2]) >> 3, (s[2] & 7u) * 4096};
    c[2] = {uint32_t(s[3]) >> 3, (s[3] & 7u) * 4096};
  };
  GridKernel<4, 1>(source, destination, count, SameColourBytes, coords,
                   Linear(grid, 1), GamutStore(twoLevel));
}

void ChrelKernelRGBGamut(const void* source, void* destination, uint32_t count,
                         const uint8_t* const* planes, bool twoLevel) {
  const Grid3<32, 1> grid{planes};
  // On 32 nodes a byte of 255 falls on node 31, which the linear form takes as the end of cell 30.
  GridKernel<4, 1>(source, destination, count, SameColourBytes, ColourBytes(32),
                   Linear(grid, 1), GamutStore(twoLevel));
}

void ChrelKernelCMYKGamut(const void* source, void* destination, uint32_t count,
                          const uint8_t* const* planes, bool twoLevel) {
  const Grid4<16, 1> grid{planes};
  GridKernel<4, 1>(source, destination, count, SameWord, InkBytes(ByteOn16),
                   Linear(grid, 1), GamutStore(twoLevel));
}

// The signatures differ: the gamut kernels take the planes and a flag where the others take a
// fields structure. A caller must cast a slot back to the type of the kernel stored in it here.
void ChrelAddCMYKGridKernels(ChrelKernelEntry* list) {
  list[kSlotCMYKtoLab] = ChrelEntry(&ChrelKernelCMYKtoLab);
  list[kSlotCMYKtoXYZ] = ChrelEntry(&ChrelKernelCMYKtoXYZ);
  list[kSlotCMYKtoXYZSimplex] = ChrelEntry(&ChrelKernelCMYKtoXYZSimplex);
  list[kSlotCMYKtoRGB] = ChrelEntry(&ChrelKernelCMYKtoRGB);
  list[kSlotCMYKtoRGBSimplex] = ChrelEntry(&ChrelKernelCMYKtoRGBSimplex);
  list[kSlotRGBtoCMYK] = ChrelEntry(&ChrelKernelRGBtoCMYK);
  list[kSlotCMYKtoCMYK] = ChrelEntry(&ChrelKernelCMYKtoCMYK);
  list[kSlotXYZtoCMYK] = ChrelEntry(&ChrelKernelXYZtoCMYK);
  list[kSlotLabGamut] = ChrelEntry(&ChrelKernelLabGamut);
  list[kSlotRGBGamut] = ChrelEntry(&ChrelKernelRGBGamut);
  list[kSlotCMYKGamut] = ChrelEntry(&ChrelKernelCMYKGamut);
}

}  // namespace chrel
