// tw-unity: alone: its using-declarations sit in the anonymous namespace
// batches share
#include "chrel/kernels/lab_grid_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "chrel/core/chrel_lightness.h"
#include "chrel/kernels/lab_grid_cells.h"
#include "chrel/kernels/pixel_repeat.h"

namespace chrel {

namespace {

// Converts runs of pixels between RGB, Lab and XYZ by interpolating in three-dimensional grids.
// The 8-bit kernels share one template, GridKernel: a coordinate functor turns a source pixel into
// cell indices and 15-bit fractions, Grid8 blends the cell's corners, and a store functor clamps
// and writes the result. The over-range kernels do the same in floats on 32 nodes a side. Two
// lightness tables, built on first use, serve the conversions between XYZ and Lab. Kernels with
// RGB input first ask for an SSE2 form and fall back to the template.
std::array<uint16_t, kLightnessTableSize> MakeLightnessTable() {
  std::array<uint16_t, kLightnessTableSize> t{};
  // Entry i stands for the 15-bit value 32 * i, so entry 1024 is the lightness of 1.0. The table
  // goes on past that because XYZ words run up to 65535.
  for (int i = 0; i < kLightnessTableSize; ++i)
    t[size_t(i)] =
        uint16_t(std::lround(32768.0 * ChrelLightness(i / 1024.0) / 100.0));
  return t;
}

// Entry i is the linear value at 15-bit lightness 32 * i, again with 32768 for 1.0.
// ChrelLightnessRead relies on both tables having this spacing of 32.
std::array<uint16_t, kLightnessInverseTableSize> MakeLightnessInverseTable() {
  std::array<uint16_t, kLightnessInverseTableSize> t{};
  for (int i = 0; i < kLightnessInverseTableSize; ++i) {
    const double y = ChrelLightnessInverse(100.0 * 32 * i / 32768.0);
    // Lightness above 100 can pass what 16 bits hold, so the entry saturates instead of wrapping.
    // The literal is a long to match what lround returns.
    t[size_t(i)] = uint16_t(std::min(65535L, std::lround(32768.0 * y)));
  }
  return t;
}

}  // namespace

// Built by the first call and kept until the program ends, so callers may hold the pointer. The
// language makes that first initialisation thread-safe.
const uint16_t* ChrelLightnessTable() {
  static const auto table = MakeLightnessTable();
  return table.data();
}

const uint16_t* ChrelLightnessInverseTable() {
  static const auto table = MakeLightnessInverseTable();
  return table.data();
}

// Linear interpolation between neighbouring entries: v = 100 gives entry 3 and 4/32 of the step to
// entry 4, rounded. Entry i + 1 must exist, so an input of 65535 needs entries 2047 and 2048.
uint32_t ChrelLightnessRead(const uint16_t* t, uint32_t v) {
  const uint32_t i = v >> 5;
  // Signed, so that a falling step would interpolate correctly too.
  const int32_t step = int32_t(t[i + 1]) - int32_t(t[i]);
  return uint32_t(int32_t(t[i]) + ((step * int32_t(v & 31) + 16) >> 5));
}

namespace lab_grid_detail {

// Takes v from 0 to 32768. On 25 nodes 16384 gives node 12, fraction 0, while 32768 gives index
// 24, the last node, which has no upper neighbour; Grid8::InCell turns that into the end of cell
// 23.
Coord Trilinear15(uint32_t v, int nodes) {
  const uint32_t c = v * uint32_t(nodes - 1);
  return {c >> 15, c & 32767};
}

// The factor keeps the coordinate below the last node, so the cell's upper
// corner always exists.
Coord Tetrahedral15(uint32_t v, int nodes) {
  // These are 24 * 1024 - 1 and 15 * 1024 - 1, so any count but 25 is treated as 16. At v = 32768
  // the 25-node result is 786400: cell 23, fraction 32736.
  const uint32_t k = nodes == 25 ? 24575 : 15359;
  const uint32_t c = (v * k) >> 10;
  return {c >> 15, c & 32767};
}

// The factor is 24 * 32768 / 256, so the neutral byte 128 falls exactly on node 12. Byte 255 gives
// cell 23, fraction 29696, and never reaches the last node.
Coord TrilinearAB(uint32_t a8) {
  const uint32_t c = a8 * 3072;
  return {c >> 15, c & 32767};
}

// Equals Tetrahedral15 on 25 nodes for a8 * 128. Neutral 128 therefore lands just under node 12,
// in cell 11 with fraction 32752. The product for 255 is about 802 million and fits 32 bits.
Coord TetrahedralAB(uint32_t a8) {
  const uint32_t c = (a8 * 3145600) >> 10;
  return {c >> 15, c & 32767};
}

// Works on the 15-bit lightness scale: Y comes from L alone, X adds an offset from a, and Z
// subtracts one from b. All three inputs must be bytes.
void LabToXYZ(uint32_t l8, uint32_t a8, uint32_t b8, uint16_t* xyz) {
  const uint16_t* it = ChrelLightnessInverseTable();
  // Widens 0 to 255 onto 0 to 32768 exactly at both ends: 255 * 257 + 1 is 65536, halved.
  const int32_t l15 = int32_t((l8 * 257 + 1) >> 1);
  xyz[1] = uint16_t(ChrelLightnessRead(it, uint32_t(l15)));
  // 2491008 is 128 * 19462 less 128, half the divisor, so one constant both centres and rounds. At
  // a8 = 128 the offset is 0 and X equals Y.
  const int32_t a = l15 + ((int32_t(a8) * 19462 - 2491008) >> 8);
  // The limit 42656 is 1333 * 32, so the highest table read uses entries 1332 and 1333. Anything
  // at or above it saturates, and negative sums become 0 before the unsigned cast.
  xyz[0] = a <= 0       ? 0
           : a >= 42656 ? 65535
                        : uint16_t(ChrelLightnessRead(it, uint32_t(a)));
  // The same centring with 128 * 24327 less 64. The sign is reversed because Z falls as b rises.
  const int32_t d = l15 - ((int32_t(b8) * 24327 - 3113792) >> 7);
  xyz[2] = d <= 0       ? 0
           : d >= 42656 ? 65535
                        : uint16_t(ChrelLightnessRead(it, uint32_t(d)));
}

// The reverse of LabToXYZ, but with 15-bit results: a and b are centred on 16384, which equal X, Y
// and Z give exactly. One byte step of a moves X's lightness by 19462/256, and times 27586/16384
// that is 128 units here.
void XYZToLab15(uint32_t x, uint32_t y, uint32_t z, uint32_t* lab) {
  const uint16_t* lt = ChrelLightnessTable();
  const int32_t fx = int32_t(ChrelLightnessRead(lt, x));
  const int32_t fy = int32_t(ChrelLightnessRead(lt, y));
  const int32_t fz = int32_t(ChrelLightnessRead(lt, z));
  // Differences of two 16-bit table values times 27586 stay below 2^31, so the product cannot
  // overflow.
  const int32_t a = (((fx - fy) * 27586 + 8192) >> 14) + 16384;
  const int32_t b = (((fy - fz) * 22069 + 16384) >> 15) + 16384;
  // Y above 1.0 gives a lightness over 32768. The limits keep all three channels in the range the
  // grid coordinates accept.
  lab[0] = uint32_t(std::min(fy, 32768));
  lab[1] = uint32_t(std::clamp(a, 0, 32768));
  lab[2] = uint32_t(std::clamp(b, 0, 32768));
}

// Maps v to a position on 32 nodes through a piecewise linear curve with breakpoints at -1, 0, 1
// and so on. For v = 0.5, s is 1.5 and w is the mean of b[1] and b[2]; a w of 0.5 then gives index
// 15, fraction 0.5.
void OverRangeCoord(float v, const float* b, uint32_t* index, float* fraction) {
  // A NaN would truncate to garbage and index past the breakpoints.
  if (std::isnan(v)) v = 0.0f;
  // Also brings infinities into range, which the conversion to int below needs.
  v = std::clamp(v, -1.0f, 6.0f);
  // Not quite an identity: dividing and multiplying by 7 round separately, so simplifying it may
  // change the last bit of results.
  const float s = ((v + 1.0f) / 7.0f) * 7.0f;
  // At v = 6, j is 7 and f is 0, yet b[8] is still read, so the breakpoints need nine entries.
  const int j = std::min(int(s), 7);
  const float f = s - float(j);
  const float w = (1.0f - f) * b[j] + f * b[j + 1];
  const float c = 31.0f * w;
  // Stopping at 30 keeps index + 1 on the grid. A w of 1 becomes index 30 with fraction 1.
  const int i = std::clamp(int(c), 0, 30);
  *index = uint32_t(i);
  *fraction = c - float(i);
}

}  // namespace lab_grid_detail

using lab_grid_detail::Coord;

namespace {

using lab_grid_detail::Grid8;
using pixel_repeat::Run;

using lab_grid_detail::SameColourBytes;
using lab_grid_detail::SameWord;
// A repeat test must cover each byte the conversion reads, or a changed pixel would pass for a
// repeat. Here that is the three words after the first.
constexpr auto LabSameXYZ = [](const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a + 2, b + 2, 6) == 0;
};
// Compares bits, not values: identical NaNs count as equal, while 0 and -0 do not and are simply
// converted again.
constexpr auto SameFloatRGB = [](const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a + 4, b + 4, 12) == 0;
};

// Puts c0 in byte 1 and clears byte 0, given little-endian order. Values must be at most 255, or
// they spill into the next channel.
void StoreBytes(uint8_t* dst, uint32_t c0, uint32_t c1, uint32_t c2) {
  const uint32_t w = (c0 << 8) | (c1 << 16) | (c2 << 24);
  std::memcpy(dst, &w, 4);
}

// Unlike StoreBytes, leaves the pixel's first word as it was.
void StoreXYZ(uint8_t* dst, const uint16_t* xyz) {
  std::memcpy(dst + 2, xyz, 6);
}

uint32_t LabByte(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

// 8-bit Lab pixel to grid coordinates on 25 nodes.
constexpr auto LabCoords = [](const uint8_t* p, bool tetrahedral, Coord* c) {
  // Only L is widened to 0 to 32768. The other two keep their byte scale, so that 128 stays the
  // neutral point.
  const uint32_t l15 = (uint32_t(p[1]) * 257 + 1) >> 1;
  if (tetrahedral) {
    c[0] = lab_grid_detail::Tetrahedral15(l15, 25);
    c[1] = lab_grid_detail::TetrahedralAB(p[2]);
    c[2] = lab_grid_detail::TetrahedralAB(p[3]);
  } else {
    c[0] = lab_grid_detail::Trilinear15(l15, 25);
    c[1] = lab_grid_detail::TrilinearAB(p[2]);
    c[2] = lab_grid_detail::TrilinearAB(p[3]);
  }
};

constexpr auto XYZCoords = [](const uint8_t* p, bool tetrahedral, Coord* c) {
  // Copied out because the source need not be aligned for 16-bit reads; s[0] is not used.
  uint16_t s[4];
  std::memcpy(s, p, 8);
  uint32_t lab[3];
  lab_grid_detail::XYZToLab15(s[1], s[2], s[3], lab);
  for (int ch = 0; ch < 3; ++ch)
    c[ch] = tetrahedral ? lab_grid_detail::Tetrahedral15(lab[ch], 25)
                        : lab_grid_detail::Trilinear15(lab[ch], 25);
};

template <int N>
void CurveCoords(const uint8_t* p, const uint16_t (*curves)[256],
                 bool tetrahedral, Coord* c) {
  // Curve values must lie in 0 to 32768. The trilinear path folds larger ones back into the last
  // cell, but the tetrahedral path does not limit them.
  for (int ch = 0; ch < 3; ++ch) {
    const uint32_t v = curves[ch][p[1 + ch]];
    c[ch] = tetrahedral ? lab_grid_detail::Tetrahedral15(v, N)
                        : lab_grid_detail::Trilinear15(v, N);
  }
}

// One grid kernel: decode, interpolate on N nodes, store.
template <int N, bool Tetrahedral, size_t SourceSize, size_t DestinationSize,
          class Same, class Coords, class Store>
void GridKernel(const void* source, void* destination, uint32_t count,
                const uint8_t* const* planes, Same same, Coords coords,
                Store store) {
  const Grid8<N> grid{planes};
  // Fills the tables in this call's own copy of coords, before the first pixel. The test is
  // silent: if Prepare were renamed, this would still compile and the tables would stay unfilled.
  if constexpr (requires { coords.Prepare(Tetrahedral); })
    coords.Prepare(Tetrahedral);
  Run<SourceSize, DestinationSize>(
      source, destination, count, same, [&](const uint8_t* s, uint8_t* d) {
        int32_t g[3];
        // Only functors with a matching Tetrahedral method take the shortcut; the others go
        // through Coord. A changed signature would quietly select the slower path.
        if constexpr (Tetrahedral &&
                      requires { coords.Tetrahedral(grid, s, g); }) {
          coords.Tetrahedral(grid, s, g);
        } else {
          Coord c[3];
          coords(s, Tetrahedral, c);
          if constexpr (Tetrahedral)
            grid.Tetrahedral(c, g);
          else
            grid.Trilinear(c, g);
        }
        store(d, g);
      });
}

// Stored results: through the output curves, as bytes, or Lab to XYZ.
auto CurveStore(const ChrelLabToRGBGridFields* f) {
  // Holds the pointer only, so the fields must outlive the returned functor. The grid results are
  // limited to bytes first because they index the curves.
  return [f](uint8_t* d, const int32_t* g) {
    StoreBytes(d, f->curves[0][LabByte(g[0])], f->curves[1][LabByte(g[1])],
               f->curves[2][LabByte(g[2])]);
  };
}

constexpr auto ByteStore = [](uint8_t* d, const int32_t* g) {
  StoreBytes(d, LabByte(g[0]), LabByte(g[1]), LabByte(g[2]));
};

// Interpolation happens in Lab and the conversion follows, so XYZ results start from Lab rounded
// to 8 bits.
constexpr auto XYZStore = [](uint8_t* d, const int32_t* g) {
  uint16_t xyz[3];
  lab_grid_detail::LabToXYZ(LabByte(g[0]), LabByte(g[1]), LabByte(g[2]), xyz);
  StoreXYZ(d, xyz);
};

// Coordinates of every input byte through its curve, made once a call: a
// call covers at least a row, so 768 entries cost little beside the
// pixels' lookups they save.
template <int N>
class InputCurveCoords {
 public:
  explicit InputCurveCoords(const uint16_t (*curves)[256]) : curves_(curves) {}

  // Must run before any lookup, as the constructor leaves both tables unset. The mode given here
  // is fixed into the entries.
  void Prepare(bool tetrahedral) {
    for (int v = 0; v < 256; ++v) {
      // One made-up pixel with v in all channels yields the three channels' entries for v in a
      // single call.
      const uint8_t p[4] = {0, uint8_t(v), uint8_t(v), uint8_t(v)};
      Coord c[3];
      CurveCoords<N>(p, curves_, tetrahedral, c);
      for (int ch = 0; ch < 3; ++ch) table_[ch][v] = c[ch];
      // Together the offsets make (y * N + z) * 3: with 25 nodes, y = 2 and z = 3 give 150 + 9 =
      // 159.
      offset_[0][v] = c[1].index * N * 3;
      offset_[1][v] = c[2].index * 3;
    }
  }

  // Ignores the mode argument, since Prepare has already applied it.
  void operator()(const uint8_t* s, bool, Coord* c) const {
    for (int ch = 0; ch < 3; ++ch) c[ch] = table_[ch][s[1 + ch]];
  }

  // A tetrahedral cell straight from the table: the second and third
  // coordinates' byte offsets within a plane precomputed.
  void Tetrahedral(const Grid8<N>& grid, const uint8_t* s, int32_t* out) const {
    const Coord& x = table_[0][s[1]];
    const Coord& y = table_[1][s[2]];
    const Coord& z = table_[2][s[3]];
    const int32_t f[3] = {int32_t(x.fraction), int32_t(y.fraction),
                          int32_t(z.fraction)};
    grid.TetrahedralAt(x.index, offset_[0][s[2]] + offset_[1][s[3]], f, out);
  }

 private:
  // Not owned, and read only by Prepare.
  const uint16_t (*curves_)[256];
  Coord table_[3][256];
  uint32_t offset_[2][256];
};

// The SSE2 forms of the RGB-input kernels, run while the kernel table is
// in its SSE2 state (their slots are not among the SSE2 list's).
struct CurveGridSSE2Forms {
  // One pointer type covers three kernels, so their signatures must stay identical.
  decltype(&ChrelKernelRGBtoLabSSE2) toLab, toXYZ, toXYZTetrahedral;
  decltype(&ChrelKernelRGBtoRGBSSE2) toRGB, toRGBTetrahedral;
};

// Asked on each kernel call, so a change of the suite's state takes effect from the next call.
// Null sends the caller to the portable template.
const CurveGridSSE2Forms* SSE2Forms() {
#ifdef TW_CHREL_NO_SSE2
  return nullptr;
#else
  // Must follow the member order: two swapped kernels of the same type would still compile.
  static constexpr CurveGridSSE2Forms kForms{
      &ChrelKernelRGBtoLabSSE2, &ChrelKernelRGBtoXYZSSE2,
      &ChrelKernelRGBtoXYZTetrahedralSSE2, &ChrelKernelRGBtoRGBSSE2,
      &ChrelKernelRGBtoRGBTetrahedralSSE2};
  return ChrelGetKernelSuiteState() == ChrelKernelSuiteState::kSSE2 ? &kForms
                                                                    : nullptr;
#endif
}

}  // namespace

void ChrelKernelLabToRGB(const void* source, void* destination, uint32_t count,
                         const ChrelLabToRGBGridFields* f) {
  GridKernel<25, false, 4, 4>(source, destination, count, f->planes,
                              SameColourBytes, LabCoords, CurveStore(f));
}

// SameWord compares the unused first byte too. Pixels that differ only there are converted again,
// with the same result.
void ChrelKernelLabToRGBTetrahedral(const void* source, void* destination,
                                    uint32_t count,
                                    const ChrelLabToRGBGridFields* f) {
  GridKernel<25, true, 4, 4>(source, destination, count, f->planes, SameWord,
                             LabCoords, CurveStore(f));
}

void ChrelKernelXYZtoRGB(const void* source, void* destination, uint32_t count,
                         const ChrelLabToRGBGridFields* f) {
  GridKernel<25, false, 8, 4>(source, destination, count, f->planes, LabSameXYZ,
                              XYZCoords, CurveStore(f));
}

void ChrelKernelXYZtoRGBTetrahedral(const void* source, void* destination,
                                    uint32_t count,
                                    const ChrelLabToRGBGridFields* f) {
  GridKernel<25, true, 8, 4>(source, destination, count, f->planes, LabSameXYZ,
                             XYZCoords, CurveStore(f));
}

void ChrelKernelRGBtoLab(const void* source, void* destination, uint32_t count,
                         const ChrelRGBtoLabGridFields* f) {
  if (const auto* sse2 = SSE2Forms())
    return sse2->toLab(source, destination, count, f);
  GridKernel<25, false, 4, 4>(source, destination, count, f->planes,
                              SameColourBytes, InputCurveCoords<25>(f->curves),
                              ByteStore);
}

void ChrelKernelRGBtoXYZ(const void* source, void* destination, uint32_t count,
                         const ChrelRGBtoLabGridFields* f) {
  if (const auto* sse2 = SSE2Forms())
    return sse2->toXYZ(source, destination, count, f);
  GridKernel<25, false, 4, 8>(source, destination, count, f->planes,
                              SameColourBytes, InputCurveCoords<25>(f->curves),
                              XYZStore);
}

void ChrelKernelRGBtoXYZTetrahedral(const void* source, void* destination,
                                    uint32_t count,
                                    const ChrelRGBtoLabGridFields* f) {
  if (const auto* sse2 = SSE2Forms())
    return sse2->toXYZTetrahedral(source, destination, count, f);
  GridKernel<25, true, 4, 8>(source, destination, count, f->planes, SameWord,
                             InputCurveCoords<25>(f->curves), XYZStore);
}

// The RGB to RGB grids have 16 nodes a side, not 25, so the planes and both uses of N must agree
// on 16.
void ChrelKernelRGBtoRGB(const void* source, void* destination, uint32_t count,
                         const ChrelRGBtoRGBGridFields* f) {
  if (const auto* sse2 = SSE2Forms())
    return sse2->toRGB(source, destination, count, f);
  GridKernel<16, false, 4, 4>(source, destination, count, f->planes,
                              SameColourBytes, InputCurveCoords<16>(f->curves),
                              ByteStore);
}

void ChrelKernelRGBtoRGBTetrahedral(const void* source, void* destination,
                                    uint32_t count,
                                    const ChrelRGBtoRGBGridFields* f) {
  if (const auto* sse2 = SSE2Forms())
    return sse2->toRGBTetrahedral(source, destination, count, f);
  GridKernel<16, true, 4, 4>(source, destination, count, f->planes, SameWord,
                             InputCurveCoords<16>(f->curves), ByteStore);
}

void ChrelKernelLabToLab(const void* source, void* destination, uint32_t count,
                         const ChrelLabToLabGridFields* f) {
  GridKernel<25, false, 4, 4>(source, destination, count, f->planes,
                              SameColourBytes, LabCoords, ByteStore);
}

void ChrelKernelLabToXYZ(const void* source, void* destination, uint32_t count,
                         const ChrelLabToLabGridFields* f) {
  GridKernel<25, false, 4, 8>(source, destination, count, f->planes,
                              SameColourBytes, LabCoords, XYZStore);
}

// Needs no grid. The unnamed last parameter keeps the argument list in line with the other
// kernels.
void ChrelKernelStandardLabToXYZ(const void* source, void* destination,
                                 uint32_t count, const void*) {
  Run<4, 8>(source, destination, count, SameColourBytes,
            [&](const uint8_t* s, uint8_t* d) {
              uint16_t xyz[3];
              lab_grid_detail::LabToXYZ(s[1], s[2], s[3], xyz);
              StoreXYZ(d, xyz);
            });
}

namespace {

// Float nodes: (i, j, k) at plane i, offset (j x 32 + k) x 12 bytes.
struct GridF {
  const uint8_t* const* planes;

  // Node (0, 1, 2) starts at byte (32 + 2) * 12 = 408 of plane 0. Indices must stay at or below
  // 31.
  void Node(uint32_t i, uint32_t j, uint32_t k, float* out) const {
    std::memcpy(out, planes[i] + (j * 32 + k) * 12, 12);
  }

  // The first float is loaded but not used, and all three channels share one set of breakpoints.
  void Coords(const uint8_t* p, const float* b, uint32_t* index,
              float* fraction) const {
    float v[4];
    std::memcpy(v, p, 16);
    for (int ch = 0; ch < 3; ++ch)
      lab_grid_detail::OverRangeCoord(v[1 + ch], b, &index[ch], &fraction[ch]);
  }
};

float LerpF(float x, float y, float f) { return x + (y - x) * f; }

}  // namespace

// Trilinear, blending along the third channel, then the second, then the first. An axis with
// fraction 0 skips its upper neighbours, so a pixel reads from one to eight nodes.
void ChrelKernelOverRangeRGB(const void* source, void* destination,
                             uint32_t count,
                             const ChrelOverRangeRGBGridFields* f) {
  const GridF grid{f->planes};
  Run<16, 16>(source, destination, count, SameFloatRGB,
              [&](const uint8_t* s, uint8_t* d) {
                uint32_t i[3];
                float fr[3];
                grid.Coords(s, f->breakpoints, i, fr);
                float plane[2][3];
                const int planeCount = fr[0] != 0.0f ? 2 : 1;
                for (int p = 0; p < planeCount; ++p) {
                  float row[2][3];
                  const int rowCount = fr[1] != 0.0f ? 2 : 1;
                  for (int r = 0; r < rowCount; ++r) {
                    float n0[3], n1[3];
                    grid.Node(i[0] + p, i[1] + r, i[2], n0);
                    if (fr[2] != 0.0f) {
                      grid.Node(i[0] + p, i[1] + r, i[2] + 1, n1);
                      for (int ch = 0; ch < 3; ++ch)
                        n0[ch] = LerpF(n0[ch], n1[ch], fr[2]);
                    }
                    std::memcpy(row[r], n0, 12);
                  }
                  for (int ch = 0; ch < 3; ++ch)
                    plane[p][ch] = rowCount == 2
                                       ? LerpF(row[0][ch], row[1][ch], fr[1])
                                       : row[0][ch];
                }
                float out[3];
                for (int ch = 0; ch < 3; ++ch)
                  out[ch] = planeCount == 2
                                ? LerpF(plane[0][ch], plane[1][ch], fr[0])
                                : plane[0][ch];
                // The destination's first float is left untouched.
                std::memcpy(d + 4, out, 12);
              });
}

// Blends four corners on a path from the cell's first to its last, stepping along the axes by
// falling fraction. Fractions 0.2, 0.7, 0.5 step along the second, third, then first axis, with
// weights 0.3, 0.2, 0.3 and 0.2.
void ChrelKernelOverRangeRGBTetrahedral(const void* source, void* destination,
                                        uint32_t count,
                                        const ChrelOverRangeRGBGridFields* f) {
  const GridF grid{f->planes};
  Run<16, 16>(source, destination, count, SameFloatRGB,
              [&](const uint8_t* s, uint8_t* d) {
                uint32_t i[3];
                float fr[3];
                grid.Coords(s, f->breakpoints, i, fr);
                int order[3] = {0, 1, 2};
                // The order of equal fractions does not matter: the corner between them gets
                // weight 0.
                std::sort(order, order + 3,
                          [&](int a, int b) { return fr[a] > fr[b]; });
                uint32_t corner[3] = {i[0], i[1], i[2]};
                float n0[3], n1[3], n2[3], n3[3];
                grid.Node(corner[0], corner[1], corner[2], n0);
                // The steps add up, so n2 keeps the step already taken for n1. OverRangeCoord's
                // limit of 30 ensures that these corners exist.
                ++corner[order[0]];
                grid.Node(corner[0], corner[1], corner[2], n1);
                ++corner[order[1]];
                grid.Node(corner[0], corner[1], corner[2], n2);
                grid.Node(i[0] + 1, i[1] + 1, i[2] + 1, n3);
                const float fMax = fr[order[0]], fMid = fr[order[1]],
                            fMin = fr[order[2]];
                float out[3];
                for (int ch = 0; ch < 3; ++ch)
                  out[ch] = (1.0f - fMax) * n0[ch] + (fMax - fMid) * n1[ch] +
                            (fMid - fMin) * n2[ch] + fMin * n3[ch];
                std::memcpy(d + 4, out, 12);
              });
}

// The RGB-input entries choose their SSE2 form when called, so the same list entries serve in
// either state.
void ChrelAddLabGridKernels(ChrelKernelEntry* list) {
  list[kSlotLabToRGB] = ChrelEntry(&ChrelKernelLabToRGB);
  list[kSlotLabToRGBTetrahedral] = ChrelEntry(&ChrelKernelLabToRGBTetrahedral);
  list[kSlotXYZtoRGB] = ChrelEntry(&ChrelKernelXYZtoRGB);
  list[kSlotXYZtoRGBTetrahedral] = ChrelEntry(&ChrelKernelXYZtoRGBTetrahedral);
  list[kSlotRGBtoLab] = ChrelEntry(&ChrelKernelRGBtoLab);
  list[kSlotRGBtoXYZ] = ChrelEntry(&ChrelKernelRGBtoXYZ);
  list[kSlotRGBtoXYZTetrahedral] = ChrelEntry(&ChrelKernelRGBtoXYZTetrahedral);
  list[kSlotRGBtoRGB] = ChrelEntry(&ChrelKernelRGBtoRGB);
  list[kSlotRGBtoRGBTetrahedral] = ChrelEntry(&ChrelKernelRGBtoRGBTetrahedral);
  list[kSlotOverRangeRGB] = ChrelEntry(&ChrelKernelOverRangeRGB);
  list[kSlotOverRangeRGBTetrahedral] =
      ChrelEntry(&ChrelKernelOverRangeRGBTetrahedral);
  list[kSlotLabToLab] = ChrelEntry(&ChrelKernelLabToLab);
  list[kSlotLabToXYZ] = ChrelEntry(&ChrelKernelLabToXYZ);
  list[kSlotStandardLabToXYZ] = ChrelEntry(&ChrelKernelStandardLabToXYZ);
}

}  // namespace chrel
