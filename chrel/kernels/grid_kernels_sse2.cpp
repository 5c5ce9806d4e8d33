// tw-unity: alone: its using-directive sits in the anonymous namespace batches
// share SSE2 forms of the trilinear and quadrilinear 16-bit grid kernels: the
// entries of a grid point are read four outputs at a time and interpolated
// in four lanes; the last one to three outputs are interpolated singly, so
// only channels 0 to n - 1 are written and nothing past the grid is read.
#include <emmintrin.h>

#include <cstdint>

#include "chrel/kernels/grid_cells.h"
#include "chrel/kernels/kernels_sse2.h"

namespace chrel {

namespace {

using namespace grid;

constexpr float kK = 1.0f / 65535.0f;

// Four outputs of one grid point as floats.
struct Lanes {
  using Value = __m128;
  static Value Load(const uint16_t* c) {
    const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, _mm_setzero_si128()));
  }
  static Value Lerp(Value p, Value q, float t) {
    return _mm_add_ps(p, _mm_mul_ps(_mm_set1_ps(t), _mm_sub_ps(q, p)));
  }
  static Value Scale(Value v) { return _mm_mul_ps(v, _mm_set1_ps(kK)); }
};

// One output, in the same order of operations.
struct Single {
  using Value = float;
  static Value Load(const uint16_t* c) { return float(*c); }
  static Value Lerp(Value p, Value q, float t) { return grid::Lerp(p, q, t); }
  static Value Scale(Value v) { return v * kK; }
};

template <class V>
typename V::Value Trilinear(const uint16_t* c, const uint32_t* s,
                            const Axis* a) {
  const uint32_t s0 = s[0], s1 = s[1], s2 = s[2];
  const float f0 = a[0].fraction, f1 = a[1].fraction, f2 = a[2].fraction;
  const auto q00 = V::Lerp(V::Load(c), V::Load(c + s2), f2);
  const auto q01 = V::Lerp(V::Load(c + s1), V::Load(c + s1 + s2), f2);
  const auto q0 = V::Lerp(q00, q01, f1);
  const auto q10 = V::Lerp(V::Load(c + s0), V::Load(c + s0 + s2), f2);
  const auto q11 = V::Lerp(V::Load(c + s0 + s1), V::Load(c + s0 + s1 + s2), f2);
  const auto q1 = V::Lerp(q10, q11, f1);
  return V::Scale(V::Lerp(q0, q1, f0));
}

template <class V>
typename V::Value Quadrilinear(const uint16_t* c, const uint32_t* s,
                               const Axis* a) {
  typename V::Value level2[4];
  for (int j = 0; j < 4; ++j) {
    const uint32_t off = (j & 2 ? s[0] : 0) + (j & 1 ? s[1] : 0);
    const auto q0 =
        V::Lerp(V::Load(c + off), V::Load(c + off + s[3]), a[3].fraction);
    const auto q1 = V::Lerp(V::Load(c + off + s[2]),
                            V::Load(c + off + s[2] + s[3]), a[3].fraction);
    level2[j] = V::Lerp(q0, q1, a[2].fraction);
  }
  const auto r0 = V::Lerp(level2[0], level2[1], a[1].fraction);
  const auto r1 = V::Lerp(level2[2], level2[3], a[1].fraction);
  return V::Scale(V::Lerp(r0, r1, a[0].fraction));
}

// Every pixel: its cell located from all inputs first, then the outputs in
// groups of four and singly, stored over channels 0 to n - 1.
template <uint32_t kInputs, uint32_t kOutputs, bool kQuad>
void Grid(float* data, uint32_t count, uint32_t stride,
          const ICCKernelWord* words) {
  const uint16_t* t = static_cast<const uint16_t*>(words[kGrid16].p);
  const GridShape shape = Shape(words);
  uint32_t n = kOutputs ? kOutputs : shape.n;
  if (n > kGridMaxOutputs) n = kGridMaxOutputs;
  Axis a[kGridMaxInputs] = {};
  for (uint32_t p = 0; p < count; ++p, data += stride) {
    for (uint32_t k = 0; k < kInputs; ++k) a[k] = Locate(data[k], shape.g[k]);
    const uint16_t* c = t + Base(shape, a);
    uint32_t o = 0;
    for (; o + 4 <= n; o += 4) {
      const __m128 y = kQuad ? Quadrilinear<Lanes>(c + o, shape.s, a)
                             : Trilinear<Lanes>(c + o, shape.s, a);
      _mm_storeu_ps(data + o, y);
    }
    for (; o < n; ++o)
      data[o] = kQuad ? Quadrilinear<Single>(c + o, shape.s, a)
                      : Trilinear<Single>(c + o, shape.s, a);
  }
}

}  // namespace

void ChrelAddGridKernelsSSE2(ChrelKernelEntry* list) {
  // One kernel serves both slots of a pair.
  const auto trilinear = ChrelEntry<ChrelStepKernel>(&Grid<3, 0, false>);
  const auto quadrilinear = ChrelEntry<ChrelStepKernel>(&Grid<4, 0, true>);
  list[19] = trilinear;
  list[20] = trilinear;
  list[21] = ChrelEntry<ChrelStepKernel>(&Grid<3, 4, false>);
  list[24] = quadrilinear;
  list[25] = quadrilinear;
}

}  // namespace chrel
