// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 forms of the grid kernels that read RGB bytes through input curves.
// Every step keeps the portable integer formula: x + (((y - x) f + 16384)
// >> 15) is one multiply-add of the 16-bit pair (y - x, 2x + 1) with
// (f, 16384), since (2x + 1) 16384 = 32768 x + 16384 and the shift then
// takes x out whole; the tetrahedral sum is the base corner and three
// differences of successive corners, two pairs of products.
#include "chrel/kernels/lab_grid_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "chrel/kernels/lab_grid_cells.h"
#include "chrel/kernels/pixel_repeat.h"

namespace chrel {

namespace {

using lab_grid_detail::Coord;
using lab_grid_detail::Grid8;

uint32_t Load32(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

__m128i Word(const uint8_t* p) { return _mm_cvtsi32_si128(int32_t(Load32(p))); }

// Three results as the stored word: pad byte 0, then the channels.
uint32_t Packed(__m128i v) {
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  return uint32_t(_mm_cvtsi128_si32(bytes)) & 0xFFFFFF00u;
}

// Lanes (y - x, 2x + 1) of the low or high four 16-bit lanes, for a
// multiply-add with (f, 16384).
__m128i StepPairsLow(__m128i x, __m128i y) {
  const __m128i twice = _mm_add_epi16(_mm_add_epi16(x, x), _mm_set1_epi16(1));
  return _mm_unpacklo_epi16(_mm_sub_epi16(y, x), twice);
}
__m128i StepPairsHigh(__m128i x, __m128i y) {
  const __m128i twice = _mm_add_epi16(_mm_add_epi16(x, x), _mm_set1_epi16(1));
  return _mm_unpackhi_epi16(_mm_sub_epi16(y, x), twice);
}
__m128i Steps(__m128i pairs, __m128i weight) {
  return _mm_srai_epi32(_mm_madd_epi16(pairs, weight), 15);
}

// An input byte's cell along one axis: the node offset (plane index on
// the first axis, byte offset within a plane on the others) and the weight
// word, whose low half is the fraction; the trilinear form holds 16384 in
// the high half.
struct Axis {
  uint32_t offset;
  uint32_t weight;
};

// Every input byte's cells, made once a call.
template <int N, bool Tetrahedral>
class CellTable {
 public:
  explicit CellTable(const uint16_t (*curves)[256]) {
    constexpr uint32_t kStride[3] = {1, N * 3, 3};
    for (int ch = 0; ch < 3; ++ch)
      for (int v = 0; v < 256; ++v) {
        const uint32_t value = curves[ch][v];
        const Coord c =
            Tetrahedral
                ? lab_grid_detail::Tetrahedral15(value, N)
                : Grid8<N>::InCell(lab_grid_detail::Trilinear15(value, N));
        axes_[ch][v] = {c.index * kStride[ch],
                        Tetrahedral ? c.fraction : c.fraction | 16384u << 16};
      }
  }

  const Axis& At(int ch, uint8_t v) const { return axes_[ch][v]; }

 private:
  Axis axes_[3][256];
};

// Corners are read four bytes at a time: a corner that is never a plane's
// last node from its first byte (the channels land in lanes 0 to 2 and move
// up one), one that is never its first node from the byte before (lanes 1
// to 3). Either way lane 0 is a spare lane, cleared when stored.
template <int N>
uint32_t TrilinearPixel(const Grid8<N>& grid, const Axis& x, const Axis& y,
                        const Axis& z) {
  constexpr uint32_t dy = N * 3;
  // A fraction of 32768 (a coordinate on the last node) does not fit the
  // 16-bit factor; such pixels are few and take the portable sum.
  if (((x.weight | y.weight | z.weight) & 0x8000u) != 0) {
    const Coord c[3] = {{x.offset, x.weight & 0xFFFFu},
                        {y.offset / dy, y.weight & 0xFFFFu},
                        {z.offset / 3, z.weight & 0xFFFFu}};
    int32_t g[3];
    grid.Trilinear(c, g);
    uint32_t w = 0;
    for (int ch = 0; ch < 3; ++ch)
      w |= uint32_t(std::clamp(g[ch], 0, 255)) << (8 * (ch + 1));
    return w;
  }
  const uint32_t offset = y.offset + z.offset;
  const uint8_t* a = grid.planes[x.offset] + offset;
  const uint8_t* b = grid.planes[x.offset + 1] + offset;
  // The cell's near corners along the third axis (never the last node of a
  // plane) and its far ones (never the first).
  const __m128i nearZ = _mm_slli_epi32(
      _mm_setr_epi32(int32_t(Load32(a)), int32_t(Load32(a + dy)),
                     int32_t(Load32(b)), int32_t(Load32(b + dy))),
      8);
  const __m128i farZ =
      _mm_setr_epi32(int32_t(Load32(a + 2)), int32_t(Load32(a + dy + 2)),
                     int32_t(Load32(b + 2)), int32_t(Load32(b + dy + 2)));
  const __m128i zero = _mm_setzero_si128();
  const __m128i nearA = _mm_unpacklo_epi8(nearZ, zero);
  const __m128i farA = _mm_unpacklo_epi8(farZ, zero);
  const __m128i nearB = _mm_unpackhi_epi8(nearZ, zero);
  const __m128i farB = _mm_unpackhi_epi8(farZ, zero);
  const __m128i wz = _mm_set1_epi32(int32_t(z.weight));
  const __m128i a0 = Steps(StepPairsLow(nearA, farA), wz);
  const __m128i a1 = Steps(StepPairsHigh(nearA, farA), wz);
  const __m128i b0 = Steps(StepPairsLow(nearB, farB), wz);
  const __m128i b1 = Steps(StepPairsHigh(nearB, farB), wz);
  // Second axis: a0 to a1 and b0 to b1 side by side.
  const __m128i row0 = _mm_packs_epi32(a0, b0);
  const __m128i row1 = _mm_packs_epi32(a1, b1);
  const __m128i wy = _mm_set1_epi32(int32_t(y.weight));
  const __m128i alongA = Steps(StepPairsLow(row0, row1), wy);
  const __m128i alongB = Steps(StepPairsHigh(row0, row1), wy);
  // First axis.
  const __m128i planes = _mm_packs_epi32(alongA, alongB);
  const __m128i wx = _mm_set1_epi32(int32_t(x.weight));
  return Packed(Steps(StepPairsLow(planes, _mm_srli_si128(planes, 8)), wx));
}

int32_t Larger(int32_t a, int32_t b) { return a ^ ((a ^ b) & -int32_t(a < b)); }
int32_t Smaller(int32_t a, int32_t b) {
  return a ^ ((a ^ b) & -int32_t(b < a));
}

template <int N>
uint32_t TetrahedralPixel(const Grid8<N>& grid, const Axis& x, const Axis& y,
                          const Axis& z) {
  using G = Grid8<N>;
  const auto fx = int32_t(x.weight), fy = int32_t(y.weight),
             fz = int32_t(z.weight);
  const typename G::Case& k = G::CaseOf(fx, fy, fz);
  const uint32_t offset = y.offset + z.offset;
  const uint8_t* p0 = grid.planes[x.offset] + offset;
  const uint8_t* p1 = grid.planes[x.offset + 1] + offset;
  const uint8_t* n1 = (k.plane1 ? p1 : p0) + k.off1;
  const uint8_t* n2 = (k.plane2 ? p1 : p0) + k.off2;
  const uint8_t* n3 = p1 + G::kStepY + G::kStepZ;
  // The case orders the fractions, so these are its max, mid and min;
  // taken without a branch, which noisy images would mispredict.
  const int32_t fMax = Larger(fx, Larger(fy, fz));
  const int32_t fMin = Smaller(fx, Smaller(fy, fz));
  const int32_t fMid = fx + fy + fz - fMax - fMin;
  // The base corner and the first step are never a plane's last node, the
  // other two never its first.
  const __m128i ab = _mm_slli_epi32(_mm_unpacklo_epi32(Word(p0), Word(n1)), 8);
  const __m128i cd = _mm_unpacklo_epi32(Word(n2 - 1), Word(n3 - 1));
  const __m128i zero = _mm_setzero_si128();
  const __m128i ab16 = _mm_unpacklo_epi8(ab, zero);
  const __m128i cd16 = _mm_unpacklo_epi8(cd, zero);
  // (b - a, d - c), then c - b, then 2a + 1.
  const __m128i steps = _mm_sub_epi16(_mm_unpackhi_epi64(ab16, cd16),
                                      _mm_unpacklo_epi64(ab16, cd16));
  const __m128i cb = _mm_sub_epi16(cd16, _mm_srli_si128(ab16, 8));
  const __m128i base =
      _mm_add_epi16(_mm_add_epi16(ab16, ab16), _mm_set1_epi16(1));
  const __m128i sum = _mm_add_epi32(
      _mm_madd_epi16(_mm_unpacklo_epi16(steps, cb),
                     _mm_set1_epi32(fMax | fMid << 16)),
      _mm_madd_epi16(_mm_unpacklo_epi16(_mm_srli_si128(steps, 8), base),
                     _mm_set1_epi32(fMin | 16384 << 16)));
  return Packed(_mm_srai_epi32(sum, 15));
}

template <int N, bool Tetrahedral, size_t DestinationSize, class Same,
          class Store>
void CurveGridKernel(const void* source, void* destination, uint32_t count,
                     const uint16_t (*curves)[256],
                     const uint8_t* const* planes, Same same, Store store) {
  const CellTable<N, Tetrahedral> table(curves);
  const Grid8<N> grid{planes};
  pixel_repeat::Run<4, DestinationSize>(
      source, destination, count, same, [&](const uint8_t* s, uint8_t* d) {
        const auto& x = table.At(0, s[1]);
        const auto& y = table.At(1, s[2]);
        const auto& z = table.At(2, s[3]);
        store(d, Tetrahedral ? TetrahedralPixel<N>(grid, x, y, z)
                             : TrilinearPixel<N>(grid, x, y, z));
      });
}

constexpr auto ByteStore = [](uint8_t* d, uint32_t word) {
  std::memcpy(d, &word, 4);
};

constexpr auto XYZStore = [](uint8_t* d, uint32_t word) {
  uint16_t xyz[3];
  lab_grid_detail::LabToXYZ((word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24,
                            xyz);
  std::memcpy(d + 2, xyz, 6);
};

using lab_grid_detail::SameColourBytes;
using lab_grid_detail::SameWord;

}  // namespace

void ChrelKernelRGBtoLabSSE2(const void* source, void* destination,
                             uint32_t count, const ChrelRGBtoLabGridFields* f) {
  CurveGridKernel<25, false, 4>(source, destination, count, f->curves,
                                f->planes, SameColourBytes, ByteStore);
}

void ChrelKernelRGBtoXYZSSE2(const void* source, void* destination,
                             uint32_t count, const ChrelRGBtoLabGridFields* f) {
  CurveGridKernel<25, false, 8>(source, destination, count, f->curves,
                                f->planes, SameColourBytes, XYZStore);
}

void ChrelKernelRGBtoXYZTetrahedralSSE2(const void* source, void* destination,
                                        uint32_t count,
                                        const ChrelRGBtoLabGridFields* f) {
  CurveGridKernel<25, true, 8>(source, destination, count, f->curves, f->planes,
                               SameWord, XYZStore);
}

void ChrelKernelRGBtoRGBSSE2(const void* source, void* destination,
                             uint32_t count, const ChrelRGBtoRGBGridFields* f) {
  CurveGridKernel<16, false, 4>(source, destination, count, f->curves,
                                f->planes, SameColourBytes, ByteStore);
}

void ChrelKernelRGBtoRGBTetrahedralSSE2(const void* source, void* destination,
                                        uint32_t count,
                                        const ChrelRGBtoRGBGridFields* f) {
  CurveGridKernel<16, true, 4>(source, destination, count, f->curves, f->planes,
                               SameWord, ByteStore);
}

}  // namespace chrel
