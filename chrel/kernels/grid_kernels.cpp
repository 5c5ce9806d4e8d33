// tw-unity: alone: its using-directive sits in the anonymous namespace batches
// share
#include "chrel/kernels/grid_kernels.h"

#include "chrel/core/chrel_status.h"
#include "chrel/kernels/grid_cells.h"
#include "chrel/kernels/kernel_float_mode.h"
#include "chrel/kernels/matrix_kernels.h"

namespace chrel {

namespace {

using namespace grid;

// 1/65535 in single precision.
constexpr float kK = 1.0f / 65535.0f;

// Stores a kernel under the list's common function pointer type. It must be converted back to its
// real type before a call, as StepGridTable does by asking for a ChrelStepKernel.
template <class Kernel>
ChrelKernelEntry Entry(Kernel kernel) {
  return reinterpret_cast<ChrelKernelEntry>(kernel);
}

const uint16_t* Grid16(const ICCKernelWord* words) {
  return static_cast<const uint16_t*>(words[kGrid16].p);
}

// Runs `cell` over every pixel: the cell of each input located, the outputs
// computed into y from the cell's base entry, and stored over channels 0 to
// n - 1 only after every input was read. kInputs and kOutputs fix the
// counts of the unrolled kernels (0: from the record).
template <uint32_t kInputs, uint32_t kOutputs, class Cell>
void ForEachPixel(float* data, uint32_t count, uint32_t stride,
                  const ICCKernelWord* words, Cell cell) {
  KernelFloatMode mode;
  const GridShape shape = Shape(words);
  // A fixed input count must equal the record's own: Shape fills sizes and strides only for the
  // record's axes, and Base runs over that same count.
  const uint32_t d = kInputs ? kInputs : shape.d;
  uint32_t n = kOutputs ? kOutputs : shape.n;
  // The limit protects y. Base still multiplies by the record's full output count, so the node
  // spacing stays right when outputs are cut.
  if (n > kGridMaxOutputs) n = kGridMaxOutputs;
  float y[kGridMaxOutputs];
  // Zeroed once: entries past d are never located but stay defined.
  Axis a[kGridMaxInputs] = {};
  for (uint32_t p = 0; p < count; ++p, data += stride) {
    for (uint32_t k = 0; k < d; ++k) a[k] = Locate(data[k], shape.g[k]);
    cell(shape, a, Base(shape, a), n, y);
    // Outputs overwrite the channels the inputs came from, so stride must be at least the larger
    // of the two counts.
    for (uint32_t o = 0; o < n; ++o) data[o] = y[o];
  }
}

template <uint32_t kOutputs>
void Trilinear(float* data, uint32_t count, uint32_t stride,
               const ICCKernelWord* words) {
  const uint16_t* t = Grid16(words);
  ForEachPixel<3, kOutputs>(
      data, count, stride, words,
      [t](const GridShape& shape, const Axis* a, uint32_t b, uint32_t n,
          float* y) {
        // Strides count table entries, with the last axis varying fastest: 17 nodes a side and 3
        // outputs give s2 = 3, s1 = 51 and s0 = 867. Locate keeps each index at or below g - 2, so
        // adding any of these strides stays inside the grid.
        const uint32_t s0 = shape.s[0], s1 = shape.s[1], s2 = shape.s[2];
        const float f0 = a[0].fraction, f1 = a[1].fraction, f2 = a[2].fraction;
        const uint16_t* c = t + b;
        // Moving c by one entry selects the next output at the same node, so the eight corner
        // offsets hold for every output.
        for (uint32_t o = 0; o < n; ++o, ++c) {
          const float q00 = Lerp(c[0], c[s2], f2);
          const float q01 = Lerp(c[s1], c[s1 + s2], f2);
          const float q0 = Lerp(q00, q01, f1);
          const float q10 = Lerp(c[s0], c[s0 + s2], f2);
          const float q11 = Lerp(c[s0 + s1], c[s0 + s1 + s2], f2);
          const float q1 = Lerp(q10, q11, f1);
          // Grid entries run from 0 to 65535, and kK brings the result back to 0..1.
          y[o] = Lerp(q0, q1, f0) * kK;
        }
      });
}

void ClipInputs(float* data, uint32_t count, uint32_t stride, uint32_t d) {
  for (uint32_t p = 0; p < count; ++p, data += stride)
    for (uint32_t k = 0; k < d; ++k) data[k] = ChrelClip(data[k]);
}

// Kuhn's subdivision: from the base corner, one step along each axis in
// the order of falling fractions.
template <class Entry, bool kScale>
void Simplex(float* data, uint32_t count, uint32_t stride,
             const ICCKernelWord* words, const Entry* t) {
  ForEachPixel<0, 0>(
      data, count, stride, words,
      [t](const GridShape& shape, const Axis* a, uint32_t b, uint32_t n,
          float* y) {
        const uint32_t d = shape.d;
        uint32_t order[kGridMaxInputs];
        for (uint32_t k = 0; k < d; ++k) {
          // Stable insertion: of equal fractions the lower axis ranks first.
          uint32_t j = k;
          // Fractions 0.2, 0.7 and 0.5 for axes 0, 1 and 2 end as the order 1, 2, 0.
          while (j > 0 && a[order[j - 1]].fraction < a[k].fraction) {
            order[j] = order[j - 1];
            --j;
          }
          order[j] = k;
        }
        uint32_t w[kGridMaxInputs + 1];
        w[0] = b;
        // Each corner lies one axis step beyond the one before, and the last is the far corner of
        // the cell. For the order 1, 2, 0 they are b, b + s1, b + s1 + s2 and b + s1 + s2 + s0.
        for (uint32_t l = 0; l < d; ++l) w[l + 1] = w[l] + shape.s[order[l]];
        for (uint32_t o = 0; o < n; ++o) {
          // The sum starts at the base corner and adds each step's difference times that axis's
          // fraction. This reads d + 1 corners instead of 2^d: 5 rather than 16 for four inputs.
          float v = float(t[b + o]);
          for (uint32_t l = 0; l < d; ++l) {
            if constexpr (kScale) {
              const int32_t diff =
                  int32_t(t[w[l + 1] + o]) - int32_t(t[w[l] + o]);
              v += float(diff) * a[order[l]].fraction;
            } else {
              v += (t[w[l + 1] + o] - t[w[l] + o]) * a[order[l]].fraction;
            }
          }
          // Float grids already hold values in output units, so only 16-bit entries are scaled.
          y[o] = kScale ? v * kK : v;
        }
      });
}

}  // namespace

void GridTrilinear16(float* data, uint32_t count, uint32_t stride,
                     const ICCKernelWord* words) {
  Trilinear<0>(data, count, stride, words);
}

void GridTrilinear16Out4(float* data, uint32_t count, uint32_t stride,
                         const ICCKernelWord* words) {
  Trilinear<4>(data, count, stride, words);
}

void GridTetrahedral16(float* data, uint32_t count, uint32_t stride,
                       const ICCKernelWord* words) {
  const uint16_t* t = Grid16(words);
  ForEachPixel<3, 0>(data, count, stride, words,
                     [t](const GridShape& shape, const Axis* a, uint32_t b,
                         uint32_t n, float* y) {
                       const float f0 = a[0].fraction, f1 = a[1].fraction,
                                   f2 = a[2].fraction;
                       // Sorts the three axes by falling fraction, which picks one of the cell's
                       // six tetrahedra. How ties are ordered does not affect the result, since
                       // two equal fractions give the corner between them a weight of zero.
                       int oa, ob, oc;
                       if (f0 > f1) {
                         if (f2 >= f0)
                           oa = 2, ob = 0, oc = 1;
                         else if (f2 >= f1)
                           oa = 0, ob = 2, oc = 1;
                         else
                           oa = 0, ob = 1, oc = 2;
                       } else {
                         if (f2 >= f1)
                           oa = 2, ob = 1, oc = 0;
                         else if (f2 >= f0)
                           oa = 1, ob = 2, oc = 0;
                         else
                           oa = 1, ob = 0, oc = 2;
                       }
                       const uint32_t v1 = b + shape.s[oa];
                       const uint32_t v2 = v1 + shape.s[ob];
                       const uint32_t v3 = v2 + shape.s[oc];
                       const float fa = a[oa].fraction, fb = a[ob].fraction,
                                   fc = a[oc].fraction;
                       // Together with fc these weights add up to 1. Fractions 0.2, 0.7 and 0.5
                       // give fa = 0.7, fb = 0.5, fc = 0.2 and the weights 0.3, 0.2, 0.3 and 0.2.
                       // Inputs outside 0..1 can make a weight negative, which extrapolates from
                       // the edge cell.
                       const float w0 = 1.0f - fa, w1 = fa - fb, w2 = fb - fc;
                       for (uint32_t o = 0; o < n; ++o) {
                         // Zero weights skip their corner, so on the neutral
                         // axis only the base and the far corner are read.
                         float v = float(t[b + o]) * w0;
                         if (w1 != 0.0f) v += float(t[v1 + o]) * w1;
                         if (w2 != 0.0f) v += float(t[v2 + o]) * w2;
                         v += float(t[v3 + o]) * fc;
                         y[o] = v * kK;
                       }
                     });
}

void GridQuadrilinear16(float* data, uint32_t count, uint32_t stride,
                        const ICCKernelWord* words) {
  const uint16_t* t = Grid16(words);
  ForEachPixel<4, 0>(
      data, count, stride, words,
      [t](const GridShape& shape, const Axis* a, uint32_t b, uint32_t n,
          float* y) {
        const uint32_t* s = shape.s;
        for (uint32_t o = 0; o < n; ++o) {
          const uint16_t* c = t + b + o;
          // Lerps along axis 3, then 2, then 1, then 0.
          float level2[4];
          for (int j = 0; j < 4; ++j) {
            // Bit 1 of j steps along axis 0 and bit 0 along axis 1, so j = 3 starts at s[0] +
            // s[1]. Entries 0 and 1 of level2 therefore differ only in axis 1, as do entries 2 and
            // 3, and that pairing is what the last lerps rely on.
            const uint32_t off = (j & 2 ? s[0] : 0) + (j & 1 ? s[1] : 0);
            const float q0 = Lerp(c[off], c[off + s[3]], a[3].fraction);
            const float q1 =
                Lerp(c[off + s[2]], c[off + s[2] + s[3]], a[3].fraction);
            level2[j] = Lerp(q0, q1, a[2].fraction);
          }
          const float r0 = Lerp(level2[0], level2[1], a[1].fraction);
          const float r1 = Lerp(level2[2], level2[3], a[1].fraction);
          y[o] = Lerp(r0, r1, a[0].fraction) * kK;
        }
      });
}

void GridSimplex16(float* data, uint32_t count, uint32_t stride,
                   const ICCKernelWord* words) {
  Simplex<uint16_t, true>(data, count, stride, words, Grid16(words));
}

void GridSimplexFloat(float* data, uint32_t count, uint32_t stride,
                      const ICCKernelWord* words) {
  // Locate extrapolates outside 0..1, so the inputs are clipped first, in the pixels themselves.
  // GridSimplex16 leaves that to its caller.
  ClipInputs(data, count, stride, words[kGridInputCount].u);
  Simplex<float, false>(data, count, stride, words,
                        static_cast<const float*>(words[kGridFloat].p));
}

// Picks the kernel slot for a record, or -1 when it has no 16-bit grid. The numbers must agree
// with ChrelAddGridKernels. An RGB grid with 17 nodes a side and 3 outputs gives 23, the same grid
// with 2 nodes a side gives 20, and a three-input grid of another space with 4 outputs gives 21.
// Input counts other than 3 and 4 go to the general simplex kernel in slot 26.
int ChrelGridSlot(const ICCKernelWord* words) {
  if (!words[kGrid16].p) return -1;
  const uint32_t d = words[kGridInputCount].u;
  const uint32_t n = words[kGridOutputCount].u;
  if (d == 3) {
    const uint32_t space = words[kGridInputSpace].u;
    const bool tetrahedral =
        (space == ChrelFourCC("XYZ ") || space == ChrelFourCC("RGB ")) &&
        words[kGridSizes].u >= 3 && words[kGridSizes + 1].u >= 3 &&
        words[kGridSizes + 2].u >= 3;
    if (tetrahedral) return n == 3 ? 23 : 22;
    return n == 3 ? 20 : (n == 4 ? 21 : 19);
  }
  if (d == 4) return n == 3 ? 25 : 24;
  return 26;
}

void StepGridTable(float* data, uint32_t count, uint32_t stride,
                   const ICCKernelWord* words) {
  // The 16-bit grid takes precedence; the float grid is used only when there is none.
  const int slot = ChrelGridSlot(words);
  if (slot < 0) {
    // A table whose grid is unloaded changes nothing.
    if (words[kGridFloat].p) GridSimplexFloat(data, count, stride, words);
    return;
  }
  // A null kernel for the slot leaves the pixels as they are.
  if (auto kernel = ChrelKernel<ChrelStepKernel>(slot))
    kernel(data, count, stride, words);
}

void StepGridTableClipped(float* data, uint32_t count, uint32_t stride,
                          const ICCKernelWord* words) {
  // Clipping has to come first because the 16-bit kernels would extrapolate from inputs outside
  // 0..1.
  ClipInputs(data, count, stride, words[kGridInputCount].u);
  StepGridTable(data, count, stride, words);
}

// Slots 19 to 26 hold the kernels ChrelGridSlot chooses between, and 27 and 28 the whole steps
// that make the choice on each call. Some neighbouring slots share a kernel because ChrelGridSlot
// gives three outputs a number of their own.
void ChrelAddGridKernels(ChrelKernelEntry* list) {
  list[19] = Entry(&GridTrilinear16);
  list[20] = Entry(&GridTrilinear16);
  list[21] = Entry(&GridTrilinear16Out4);
  list[22] = Entry(&GridTetrahedral16);
  list[23] = Entry(&GridTetrahedral16);
  list[24] = Entry(&GridQuadrilinear16);
  list[25] = Entry(&GridQuadrilinear16);
  list[26] = Entry(&GridSimplex16);
  list[27] = Entry(&StepGridTableClipped);
  list[28] = Entry(&StepGridTable);
}

}  // namespace chrel
