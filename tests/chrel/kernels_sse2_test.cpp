// The SSE2 kernels against their portable twins: on random inputs, counts
// 1, 2, 5 and 37 and every address offset modulo 16 the two agree (integer
// results exactly, floats within one unit in the last place) except where
// the SSE2 forms differ by design, and those differences hold as stated.
#include "chrel/kernels/kernels_sse2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/kernels/chain_evaluation.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/kernels/grid_kernels.h"
#include "chrel/kernels/icc_kernel_record.h"
#include "chrel/kernels/layout_convert.h"
#include "chrel/kernels/sample_rules.h"
#include "platform/cpu.h"

namespace kernels_sse2_test {

using namespace chrel;

// 1 leaves only a single pixel, 2 is a whole pair, 5 is a group of four and one over, and 37 is
// many groups with an odd pixel left, so both the grouped code and the tail code of a kernel run.
constexpr uint32_t kCounts[] = {1, 2, 5, 37};
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The caller has to name the kernel type that belongs to the slot: the cast checks nothing, and a
// call through the wrong function type is undefined.
template <class Kernel>
Kernel Portable(int slot) {
  return reinterpret_cast<Kernel>(ChrelPortableKernel(slot));
}
// Reads the SSE2 list itself and not the active table, so the comparisons don't depend on the
// table's state. A slot without an SSE2 form gives the portable kernel here, and comparing it
// would prove nothing.
template <class Kernel>
Kernel SSE2(int slot) {
  return reinterpret_cast<Kernel>(ChrelSSE2ListKernel(slot));
}

// Distance in units in the last place; NaN only matches NaN.
int64_t Ulps(float a, float b) {
  // A NaN on one side only returns a distance far above the 1 that the tests allow.
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b) ? 0 : 1 << 30;
  // Maps the bit patterns to integers that rise with the float's value. Negative floats have
  // patterns that run the other way, so they are mirrored: -0.0 becomes 0, the same as +0.0, and
  // the smallest negative value becomes -1. 64 bits keep the difference of two extremes from
  // overflowing.
  auto ordered = [](float f) {
    int32_t i;
    std::memcpy(&i, &f, 4);
    return i < 0 ? int64_t(INT32_MIN) - i : int64_t(i);
  };
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

class Random {
 public:
  // Each test passes a fixed seed, so a failure repeats; inserting a draw or a case changes the
  // inputs of everything after it.
  explicit Random(uint32_t seed) : fEngine(seed) {}
  float Real(float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(fEngine);
  }
  // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest uint32_t.
  uint32_t Below(uint32_t n) {
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(fEngine);
  }

 private:
  std::mt19937 fEngine;
};

// A 16-byte aligned chunk of working values.
struct Chunk {
  // Room for the largest count, 37, at up to 16 floats a pixel; the strides used here are 4 and 8.
  alignas(16) float v[37 * 16];
};

// ---- Step kernels -------------------------------------------------------

struct StepCase {
  const char* name;
  int slot;
  std::vector<ICCKernelWord> words;
  // Range of the random inputs. The cases go past 0 and 1 so that the limiting at both ends is
  // exercised.
  float lo, hi;
  // Turns the portable result into what the SSE2 form gives (pixel p of
  // count), for the differences it has by design.
  std::function<void(float* out, uint32_t p, uint32_t count, uint32_t stride)>
      expected;
  // Set for kernels that take no words; it selects the function type for the call and must match
  // the slot.
  bool chunkKernel = false;
};

ICCKernelWord Float(float f) {
  ICCKernelWord w;
  w.f = f;
  return w;
}

// Coefficients go to nine words from `first`. The offsets at 22 to 24 directly follow coefficients
// that start at 13, so `offsets` belongs with that layout only.
std::vector<ICCKernelWord> MatrixWords(Random& r, int first, bool offsets) {
  std::vector<ICCKernelWord> w(40);
  for (int k = 0; k < 9; ++k) w[size_t(first + k)] = Float(r.Real(-1, 1));
  if (offsets)
    for (int k = 0; k < 3; ++k) w[size_t(22 + k)] = Float(r.Real(-0.1f, 0.1f));
  return w;
}

std::vector<ICCKernelWord> ThreeWords(Random& r) {
  std::vector<ICCKernelWord> w(40);
  for (int k = 0; k < 3; ++k) w[size_t(3 + k)] = Float(r.Real(-1.5f, 1.5f));
  return w;
}

// Runs both kernels in place on equal copies of one random chunk. The portable result, adjusted by
// `expected` where the case has it, is the reference, and every channel of every pixel is
// compared, including those the kernel has no business changing.
void RunStepCase(const StepCase& c, uint32_t stride, Random& r) {
  for (uint32_t count : kCounts) {
    Chunk in, portable, sse2;
    for (uint32_t i = 0; i < count * stride; ++i) in.v[i] = r.Real(c.lo, c.hi);
    portable = in;
    sse2 = in;
    if (c.chunkKernel) {
      Portable<ChrelChunkKernel>(c.slot)(portable.v, count, stride);
      SSE2<ChrelChunkKernel>(c.slot)(sse2.v, count, stride);
    } else {
      Portable<ChrelStepKernel>(c.slot)(portable.v, count, stride,
                                        c.words.data());
      SSE2<ChrelStepKernel>(c.slot)(sse2.v, count, stride, c.words.data());
    }
    for (uint32_t p = 0; p < count; ++p) {
      float* want = portable.v + p * stride;
      if (c.expected) c.expected(want, p, count, stride);
      for (uint32_t ch = 0; ch < stride; ++ch)
        ASSERT_LE(Ulps(sse2.v[p * stride + ch], want[ch]), 1)
            << c.name << " stride " << stride << " count " << count << " pixel "
            << p << " channel " << ch << ": " << sse2.v[p * stride + ch]
            << " against " << want[ch];
    }
  }
}

// Written so that NaN fails the first comparison and gives 0.
float Clip(float v) { return v > 0 ? (v > 1 ? 1 : v) : 0; }

// Tables of 2049 entries with spare copies past the end.
struct Table2048 {
  std::vector<float> t;
  explicit Table2048(const std::function<float(float)>& f) : t(2049 + 8) {
    // Entry 2048 stands for an input of exactly 1, so a read of the entry after it still finds the
    // final value.
    for (int i = 0; i <= 2048; ++i) t[size_t(i)] = f(float(i) / 2048);
    for (int i = 2049; i < 2057; ++i) t[size_t(i)] = t[2048];
  }
};

TEST(ChrelSSE2Kernels, StepKernelsMatchTheirPortableTwins) {
  Random r(7);
  // Runs from -0.05 to 1.05 and so leaves 0 to 1 at both ends, which shows whether table results
  // are limited in the same way.
  const Table2048 ramp([](float x) { return x * x * 1.1f - 0.05f; });
  const Table2048 gamma([](float x) { return std::pow(x, 2.2f); });
  // The words hold pointers to these arrays and to the tables, so they have to live until the
  // cases have run at the end of the test.
  const float g22[1] = {2.2f}, g30[1] = {3.0f};
  const float tail[4] = {2.4f, 1.0f, 0.0f, 0.0f};
  // At stride 4 the SSE2 matrix ops leave 0 in channel 3. At stride 8 nothing is adjusted, so
  // there the two kernels must agree on it.
  auto channel3Zero = [](float* out, uint32_t, uint32_t, uint32_t stride) {
    if (stride == 4) out[3] = 0;
  };
  std::vector<StepCase> cases;
  cases.push_back(
      {"op 8", 3, MatrixWords(r, 13, true), -0.5f, 1.5f, channel3Zero});
  cases.push_back(
      {"op 1", 4, MatrixWords(r, 13, true), -0.5f, 1.5f, channel3Zero});
  cases.push_back(
      {"op 2", 5, MatrixWords(r, 9, false), -0.5f, 1.5f, channel3Zero});
  cases.push_back({"op 3", 6, ThreeWords(r), -0.5f, 1.5f, nullptr});
  cases.push_back({"op 4", 7, ThreeWords(r), -0.5f, 1.5f, nullptr});
  cases.push_back({"op 5", 8, ThreeWords(r), -0.5f, 1.5f, nullptr});
  cases.push_back({"op 6",
                   9,
                   {},
                   -0.3f,
                   1.3f,
                   [](float* out, uint32_t p, uint32_t count, uint32_t) {
                     out[0] = Clip(out[0]);
                     // Pairs lose channel 3 but a single last pixel keeps it: with count 5, pixels
                     // 0 to 3 get 0 and pixel 4 is left alone.
                     if (!(count % 2 == 1 && p == count - 1)) out[3] = 0;
                   },
                   true});
  cases.push_back({"op 7",
                   10,
                   {},
                   -0.3f,
                   1.8f,
                   [](float* out, uint32_t, uint32_t, uint32_t) {
                     out[1] = Clip(out[1]);
                     // Unlike op 6, this one clears channel 3 in the odd last pixel as well.
                     out[3] = 0;
                   },
                   true});
  for (uint32_t channel : {0u, 2u}) {
    // Each case takes a copy of `w`, so it can be edited between the pushes, but their order
    // matters: op 11 runs with the gamma table and the power 3.0 left by the case before it.
    std::vector<ICCKernelWord> w(8);
    w[0].u = channel;
    w[1].p = ramp.t.data();
    cases.push_back({"op 9", 11, w, -0.2f, 1.2f, nullptr});
    w[1].p = gamma.t.data();
    w[2].p = g22;
    cases.push_back(
        {"op 10 in the table's range", 12, w, -1.5f, 1.5f, nullptr});
    w[2].p = g30;
    cases.push_back({"op 10 by power", 12, w, -1.5f, 1.5f, nullptr});
    cases.push_back({"op 11", 13, w, -2.0f, 2.0f, nullptr});
    w[1].p = gamma.t.data();
    // The table ends at entry 1500, an input of 1500 / 2048 or about 0.73, so inputs up to 1.5
    // reach both the table and its extension.
    w[3].u = 1500;
    w[4].p = tail;
    cases.push_back({"op 14", 16, w, -1.5f, 1.5f, nullptr});
  }
  for (uint32_t stride : {4u, 8u})
    for (const StepCase& c : cases) RunStepCase(c, stride, r);
}

// A 16-bit grid of `d` inputs with the given sizes and `n` outputs.
struct Grid {
  std::vector<uint16_t> entries;
  std::vector<ICCKernelWord> words;
  Grid(Random& r, std::vector<uint32_t> sizes, uint32_t n) : words(24) {
    // One entry for each output at each grid point: sizes 5, 9, 17 with one output make 765
    // entries.
    size_t total = n;
    for (uint32_t g : sizes) total *= g;
    entries.resize(total);
    for (auto& e : entries) e = uint16_t(r.Below(65536));
    words[kGridInputSpace].u = ChrelFourCC("Lab ");
    words[kGridInputCount].u = uint32_t(sizes.size());
    words[kGridOutputCount].u = n;
    for (size_t k = 0; k < sizes.size(); ++k)
      words[kGridSizes + k].u = sizes[k];
    // The words point into this object's own entries, so a copy of the words is usable only while
    // the Grid lives.
    words[kGrid16].p = entries.data();
  }
};

TEST(ChrelSSE2Kernels, GridKernelsMatchTheirPortableTwins) {
  Random r(11);
  struct Shape {
    int slot;
    std::vector<uint32_t> sizes;
    uint32_t n;
  };
  // Mostly unequal sizes, so that swapped axes or wrong strides show up, and sizes down to 2,
  // where each axis has a single cell.
  const Shape shapes[] = {
      {19, {5, 9, 17}, 1},   {19, {5, 9, 17}, 2},   {19, {3, 4, 5}, 5},
      {19, {2, 2, 2}, 7},    {20, {9, 9, 9}, 3},    {21, {5, 6, 7}, 4},
      {24, {3, 4, 5, 6}, 4}, {24, {2, 3, 2, 3}, 6}, {25, {5, 5, 5, 5}, 3},
  };
  for (const Shape& s : shapes) {
    Grid grid(r, s.sizes, s.n);
    // The kernels work in place, so a pixel needs room for all its outputs; more than four of them
    // need stride 8.
    const uint32_t stride = s.n > 4 ? 8 : 4;
    StepCase c{"grid", s.slot, grid.words, -0.1f, 1.1f, nullptr};
    RunStepCase(c, stride, r);
  }
}

// Channel 3 is preset to 0.7, a marker that a four-float store of the three outputs would
// overwrite. Five pixels cover a group and a tail.
TEST(ChrelSSE2Kernels, AThreeOutputGridNeverWritesChannelThree) {
  Random r(3);
  for (int slot : {19, 20}) {
    Grid grid(r, {5, 5, 5}, 3);
    Chunk chunk;
    for (uint32_t p = 0; p < 5; ++p)
      for (uint32_t c = 0; c < 4; ++c)
        chunk.v[p * 4 + c] = c == 3 ? 0.7f : 0.3f;
    SSE2<ChrelStepKernel>(slot)(chunk.v, 5, 4, grid.words.data());
    for (uint32_t p = 0; p < 5; ++p)
      EXPECT_EQ(chunk.v[p * 4 + 3], 0.7f) << slot;
  }
}

TEST(ChrelSSE2Kernels, MatrixOpsWriteChannelThreeAndClipNaNToOne) {
  ICCKernelWord w[40] = {};
  // Fills both coefficient layouts, from word 9 and from word 13. They overlap, but they start
  // four words apart and the pattern repeats every four, so the shared words get the same value
  // twice.
  for (int k = 0; k < 9; ++k)
    w[13 + k].f = w[9 + k].f = (k % 4 == 0) ? 0.5f : 0.25f;
  Chunk portable, sse2;
  const float pixel[8] = {0.2f, 0.4f, 0.6f, 0.7f, 0.1f, 0.3f, 0.5f, 0.7f};
  std::memcpy(portable.v, pixel, sizeof pixel);
  std::memcpy(sse2.v, pixel, sizeof pixel);
  Portable<ChrelStepKernel>(3)(portable.v, 2, 4, w);
  SSE2<ChrelStepKernel>(3)(sse2.v, 2, 4, w);
  EXPECT_EQ(portable.v[3], 0.7f);
  EXPECT_EQ(sse2.v[3], 0.0f);
  for (int c = 0; c < 3; ++c) EXPECT_LE(Ulps(sse2.v[c], portable.v[c]), 1);

  // A NaN out of the clipped ops 1 to 4 becomes 1 (portable: 0).
  for (int slot : {4, 5, 6, 7}) {
    ICCKernelWord words[40] = {};
    // With every word at 1 each slot reads non-zero coefficients wherever it keeps them, so the
    // NaN reaches all three outputs.
    for (int k = 0; k < 40; ++k) words[k].f = 1.0f;
    float in[4] = {kNaN, kNaN, kNaN, 0.5f};
    alignas(16) float a[4], b[4];
    std::memcpy(a, in, sizeof a);
    std::memcpy(b, in, sizeof b);
    Portable<ChrelStepKernel>(slot)(a, 1, 4, words);
    SSE2<ChrelStepKernel>(slot)(b, 1, 4, words);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(a[c], 0.0f) << slot;
      EXPECT_EQ(b[c], 1.0f) << slot;
    }
  }
}

TEST(ChrelSSE2Kernels, LabOpsLimitWhereThePortableOnesDoNot) {
  // One equal row for each kernel. A row is 16 bytes, so the second is aligned like the first.
  alignas(16) float toLab[2][4] = {{0.3f, -0.1f, 0, 0.5f},
                                   {0.3f, -0.1f, 0, 0.5f}};
  Portable<ChrelChunkKernel>(9)(toLab[0], 1, 4);
  SSE2<ChrelChunkKernel>(9)(toLab[1], 1, 4);
  // This is 1.16 * 0 - 0.16: the negative input counts as 0, but the result itself is not limited.
  // The SSE2 form limits it to 0.
  EXPECT_FLOAT_EQ(toLab[0][0], -0.16f);
  EXPECT_EQ(toLab[1][0], 0.0f);
  EXPECT_EQ(toLab[1][3], 0.5f) << "an odd last pixel keeps channel 3";

  alignas(16) float fromLab[2][4] = {{1.8f, 0.5f, 0.5f, 0.5f},
                                     {1.8f, 0.5f, 0.5f, 0.5f}};
  Portable<ChrelChunkKernel>(10)(fromLab[0], 1, 4);
  SSE2<ChrelChunkKernel>(10)(fromLab[1], 1, 4);
  EXPECT_EQ(fromLab[0][1], 1.125f);
  EXPECT_EQ(fromLab[1][1], 1.0f);
  // The single pixel loses channel 3 here, while the op above keeps it.
  EXPECT_EQ(fromLab[1][3], 0.0f);
}

TEST(ChrelSSE2Kernels, TailTablesTakeTheExtensionAtTheLastEntryInGroups) {
  // The table is 0 everywhere; the extension gives u·scale + offset to the
  // power 1 plus 0.25, so it shows where it is used.
  const Table2048 zero([](float) { return 0.0f; });
  // At the input 0.5 the extension gives 0.5 + 0.25 = 0.75 and the table 0, so the two cannot be
  // confused.
  const float e[4] = {1.0f, 1.0f, 0.0f, 0.25f};
  ICCKernelWord w[8] = {};
  w[0].u = 0;
  w[1].p = zero.t.data();
  // 1024 / 2048 is exactly 0.5, which puts every pixel right on the last table entry.
  w[3].u = 1024;
  w[4].p = e;
  Chunk portable, sse2;
  for (uint32_t p = 0; p < 5; ++p) portable.v[p * 4] = 0.5f;  // u = n
  sse2 = portable;
  Portable<ChrelStepKernel>(16)(portable.v, 5, 4, w);
  SSE2<ChrelStepKernel>(16)(sse2.v, 5, 4, w);
  // The portable kernel still reads the table at that entry. The SSE2 kernel already uses the
  // extension for the group of four, and the fifth pixel, at float 16, falls to its tail code.
  for (uint32_t p = 0; p < 5; ++p) EXPECT_EQ(portable.v[p * 4], 0.0f) << p;
  for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(sse2.v[p * 4], 0.75f) << p;
  EXPECT_EQ(sse2.v[16], 0.0f) << "the last pixel follows the portable rule";
}

// ---- Input and output kernels --------------------------------------------

TEST(ChrelSSE2Kernels, InputKernelsMatchAtEveryOffset) {
  Random r(5);
  struct Kind {
    int slot;
    uint32_t pixelBytes;
  };
  const Kind kinds[] = {{48, 2}, {50, 8}, {52, 8}, {64, 8}};
  for (const Kind& k : kinds)
    for (uint32_t stride : {4u, 8u})
      for (uint32_t offset = 0; offset < 16; ++offset)
        for (uint32_t count : kCounts) {
          // Holds 37 pixels of 8 bytes plus the largest offset of 15, with some bytes to spare.
          alignas(16) uint8_t source[37 * 8 + 32];
          for (auto& b : source) b = uint8_t(r.Below(256));
          // Words past 32768 too: they count as 1.
          Chunk portable, sse2;
          // The marker fills the whole chunk and the whole chunk is compared, so a float written
          // by only one of the kernels, past the count or between the pixels, is caught.
          for (auto& v : portable.v) v = 42.0f;
          sse2 = portable;
          Portable<ChrelUnpackKernel4>(k.slot)(source + offset, portable.v,
                                               count, stride);
          SSE2<ChrelUnpackKernel4>(k.slot)(source + offset, sse2.v, count,
                                           stride);
          // Compares bits, so unlike the step kernels not even one unit in the last place is
          // allowed.
          ASSERT_EQ(std::memcmp(portable.v, sse2.v, sizeof portable.v), 0)
              << "slot " << k.slot << " stride " << stride << " offset "
              << offset << " count " << count;
        }
}

TEST(ChrelSSE2Kernels, OutputKernelsMatchAtEveryOffset) {
  Random r(9);
  const int slots[] = {76, 78, 80, 92};
  for (int slot : slots)
    for (uint32_t stride : {4u, 8u})
      for (uint32_t offset = 0; offset < 16; ++offset)
        for (uint32_t count : kCounts) {
          Chunk chunk;
          for (auto& v : chunk.v) v = r.Real(-0.2f, 1.2f);
          // Exact 0 and 1 hardly ever come out of the random range, so up to eight are planted
          // where the limits and full scale matter.
          for (uint32_t i = 0; i < 8; ++i)
            chunk.v[r.Below(37 * stride)] = r.Below(2) ? 1.0f : 0.0f;
          alignas(16) uint8_t portable[37 * 8 + 32], sse2[37 * 8 + 32];
          // The fill makes stray writes before the offset or after the last pixel visible, since
          // the comparison takes in the whole buffer.
          std::memset(portable, 0xA5, sizeof portable);
          std::memset(sse2, 0xA5, sizeof sse2);
          Portable<ChrelPackKernel>(slot)(portable + offset, chunk.v, count,
                                          stride);
          SSE2<ChrelPackKernel>(slot)(sse2 + offset, chunk.v, count, stride);
          ASSERT_EQ(std::memcmp(portable, sse2, sizeof portable), 0)
              << "slot " << slot << " stride " << stride << " offset " << offset
              << " count " << count;
        }
}

uint16_t Word(const uint8_t* p, size_t k) {
  return uint16_t(Load16(p, int(k)));
}

TEST(ChrelSSE2Kernels, OutputKindsStoreFullScaleAndClipNaNToOne) {
  // Kind 65 of 1 and 0.99999 in a group of eight and in the tail.
  Chunk chunk;
  // 0.99999 * 32768 is about 32767.67 and must round up to 0x8000. Truncation, or a pack that
  // saturates to signed 16 bits, would give 0x7FFF. Eleven pixels are a group of eight and a tail
  // of three.
  for (uint32_t p = 0; p < 11; ++p) chunk.v[p * 4] = p % 2 ? 1.0f : 0.99999f;
  alignas(16) uint8_t out[64] = {};
  SSE2<ChrelPackKernel>(76)(out, chunk.v, 11, 4);
  for (size_t p = 0; p < 11; ++p) EXPECT_EQ(Word(out, p), 0x8000) << p;

  // NaN: 1 from the SSE2 kernels, 0 from the portable ones.
  struct Case {
    int slot;
    size_t word;
    uint16_t sse2, portable;
  };
  // `word` is the 16-bit output word to look at. Slot 80 stores the complement, so a NaN taken as
  // 1 gives 0 there and one taken as 0 gives 0x8000.
  const Case cases[] = {{76, 0, 0x8000, 0},
                        {78, 1, 0x8000, 0},
                        {80, 0, 0, 0x8000},
                        {92, 1, 0xFFFF, 0}};
  for (const Case& c : cases) {
    alignas(16) float nan[4] = {kNaN, kNaN, kNaN, kNaN};
    uint8_t a[8] = {}, b[8] = {};
    SSE2<ChrelPackKernel>(c.slot)(a, nan, 1, 4);
    Portable<ChrelPackKernel>(c.slot)(b, nan, 1, 4);
    EXPECT_EQ(Word(a, c.word), c.sse2) << c.slot;
    EXPECT_EQ(Word(b, c.word), c.portable) << c.slot;
  }
  alignas(16) float zero[4] = {0, 0, 0, 0};
  uint8_t colorants[8] = {};
  SSE2<ChrelPackKernel>(80)(colorants, zero, 1, 4);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(Word(colorants, k), 0x8000);
}

// ---- Runs ------------------------------------------------------------------

TEST(ChrelSSE2Kernels, RunsMatchTheirPortableTwins) {
  Random r(13);
  for (uint32_t count : {1u, 2u, 5u, 37u, 300u}) {
    std::vector<float> storage(size_t(count) * 4 + 4);
    float* data = storage.data();
    // 0.0 and -0.0 compare equal as floats but differ in their bits. They can stand side by side
    // here, and merging them into one run would lose a sign that the last check looks for.
    const float choices[4] = {0.25f, 0.0f, -0.0f, 0.5f};
    for (uint32_t p = 0; p < count; ++p) {
      const float v =
          count == 300 ? 0.25f : choices[r.Below(2) + (p % 3 == 0 ? 2 : 0)];
      // Only channel 1 varies, so a kernel that skipped it when comparing pixels would join
      // different ones.
      for (int c = 0; c < 4; ++c) data[p * 4 + c] = c == 1 ? v : 0.125f;
    }
    std::vector<float> portable(storage), sse2(storage);
    uint8_t runsP[256] = {}, runsS[256] = {};
    // One call gets at most 256 pixels. The count of 300 therefore tests a full chunk, and all its
    // pixels are equal.
    const uint32_t n = count > 256 ? 256 : count;
    const uint32_t mP = Portable<ChrelCollapseRunsKernel>(kSlotCollapseRuns)(
        portable.data(), runsP, n, 4);
    const uint32_t mS = SSE2<ChrelCollapseRunsKernel>(kSlotCollapseRuns)(
        sse2.data(), runsS, n, 4);
    ASSERT_EQ(mP, mS) << count;
    EXPECT_EQ(std::memcmp(runsP, runsS, mP), 0) << count;
    EXPECT_EQ(std::memcmp(portable.data(), sse2.data(), mP * 16), 0) << count;
    Portable<ChrelExpandRunsKernel>(kSlotExpandRuns)(portable.data(), runsP, mP,
                                                     n, 4);
    SSE2<ChrelExpandRunsKernel>(kSlotExpandRuns)(sse2.data(), runsS, mS, n, 4);
    // This also covers the floats after the n pixels, but it takes 0.0 and -0.0 as equal; the
    // bitwise comparison below proves that collapsing and expanding restores the input exactly.
    EXPECT_EQ(portable, sse2) << count;
    EXPECT_EQ(std::memcmp(sse2.data(), storage.data(), n * 16), 0) << count;
  }
}

// ---- Layout pairs and depth conversions ---------------------------------

struct PairCase {
  int slot;
  uint32_t inBytes, outBytes;
  bool floats;  // source pixels are four floats
};

// Runs a pair kernel of both lists over the same random source at the given
// offsets; `fix` turns the portable destination into the expected one.
void RunPair(const PairCase& c, Random& r,
             const std::function<void(const uint8_t* s, uint8_t* want,
                                      uint32_t count)>& fix) {
  // Every source alignment meets every destination alignment, each with all counts and a fresh
  // random source.
  for (uint32_t sOffset = 0; sOffset < 16; ++sOffset)
    for (uint32_t dOffset = 0; dOffset < 16; ++dOffset)
      for (uint32_t count : kCounts) {
        alignas(16) uint8_t source[37 * 16 + 32];
        if (c.floats) {
          for (uint32_t i = 0; i < (sizeof source) / 4; ++i) {
            // About one value in sixteen is exactly 0, 0.5 or 1, where limiting and rounding
            // change over.
            const float f = r.Below(16) == 0 ? float(r.Below(3)) * 0.5f
                                             : r.Real(-0.2f, 1.2f);
            std::memcpy(source + 4 * i, &f, 4);
          }
        } else {
          for (auto& b : source) b = uint8_t(r.Below(256));
          // Clearing the top bit of the odd bytes keeps little-endian words at even offsets at
          // 32767 or below. The other half of the draws keeps words above 32768, which the kernels
          // must limit alike.
          if (r.Below(2))  // mostly in range for 15-bit sources
            for (size_t i = 1; i < sizeof source; i += 2) source[i] &= 0x7F;
        }
        alignas(16) uint8_t want[37 * 16 + 32], got[37 * 16 + 32];
        std::memset(want, 0xA5, sizeof want);
        std::memset(got, 0xA5, sizeof got);
        const uint8_t* s = source + sOffset;
        if (c.slot == 139) {
          // The dither kernel takes a state that it carries on from pixel to pixel. Both start
          // from the same value and must end on the same one, or the next chunk would be dithered
          // differently.
          uint32_t stateP = 12345, stateS = 12345;
          Portable<ChrelDitherPairKernel>(c.slot)(s, want + dOffset, count,
                                                  &stateP);
          SSE2<ChrelDitherPairKernel>(c.slot)(s, got + dOffset, count, &stateS);
          ASSERT_EQ(stateP, stateS);
        } else {
          Portable<ChrelPairKernel>(c.slot)(s, want + dOffset, count);
          SSE2<ChrelPairKernel>(c.slot)(s, got + dOffset, count);
        }
        // Applied only after both kernels have run. It gets the same source address as they did,
        // so a fix can depend on its alignment.
        if (fix) fix(s, want + dOffset, count);
        // Checks the whole buffer. The byte in the message counts from the destination's start, so
        // a negative number means a write in front of it.
        for (size_t i = 0; i < sizeof want; ++i)
          ASSERT_EQ(got[i], want[i])
              << "slot " << c.slot << " source offset " << sOffset
              << " destination offset " << dOffset << " count " << count
              << " byte " << int(i) - int(dOffset);
      }
}

float FloatAt(const uint8_t* s, size_t k) { return LoadFloat(s, int(k)); }

TEST(ChrelSSE2Kernels, LayoutPairsMatchOrDifferAsDesigned) {
  Random r(17);
  RunPair({105, 2, 1, false}, r, nullptr);
  RunPair({113, 8, 4, false}, r, nullptr);
  RunPair({139, 16, 4, true}, r, nullptr);
  // Pairs convert the padding word; an odd last pixel keeps pad byte 0.
  RunPair({111, 8, 4, false}, r,
          [](const uint8_t* s, uint8_t* want, uint32_t n) {
            // n - n % 2 leaves out an odd last pixel: with count 5 the padding of pixels 0 to 3 is
            // converted and pixel 4 keeps what the portable kernel left there.
            for (uint32_t p = 0; p < n - n % 2; ++p)
              want[4 * p] = uint8_t(Round15To8(Load16(s + 8 * p, 0)));
          });
  RunPair({138, 4, 8, false}, r,
          [](const uint8_t* s, uint8_t* want, uint32_t n) {
            for (uint32_t p = 0; p < n - n % 2; ++p)
              Store16(want + 8 * p, 0, Widen8To15(s[4 * p]));
          });
  // Processor rounding of every float, the padding one included.
  RunPair({140, 16, 4, true}, r,
          [](const uint8_t* s, uint8_t* want, uint32_t n) {
            // nearbyint follows the current rounding mode, by default to the nearest with ties to
            // even, and so stands in for the processor's own conversion.
            for (uint32_t p = 0; p < n; ++p)
              for (int k = 0; k < 4; ++k)
                want[4 * p + k] = uint8_t(
                    std::nearbyint(Clamp01(FloatAt(s + 16 * p, k)) * 255.0f));
          });
  RunPair(
      {141, 16, 8, true}, r, [](const uint8_t* s, uint8_t* want, uint32_t n) {
        for (uint32_t p = 0; p < n; ++p)
          for (int k = 0; k < 4; ++k)
            Store16(want + 8 * p, k,
                    uint32_t(std::nearbyint(Clamp01(FloatAt(s + 16 * p, k)) *
                                            32768.0f)));
      });
  // Groups of four only from an aligned source, by the float 1/255.
  RunPair(
      {142, 4, 16, false}, r, [](const uint8_t* s, uint8_t* want, uint32_t n) {
        // From any other address the portable result stands as it is.
        if (reinterpret_cast<uintptr_t>(s) % 16 != 0) return;
        // Of 37 pixels the first 36 are multiplied by the rounded reciprocal, which can differ in
        // the last bit from a division by 255; the last pixel keeps the portable value.
        for (uint32_t p = 0; p < n - n % 4; ++p)
          for (int k = 0; k < 4; ++k)
            StoreFloat(want + 16 * p, k, float(s[4 * p + k]) * 0.003921569f);
      });
  RunPair(
      {143, 8, 16, false}, r, [](const uint8_t* s, uint8_t* want, uint32_t n) {
        // Here the padding is converted in every pixel, the odd last one included.
        for (uint32_t p = 0; p < n; ++p)
          StoreFloat(want + 16 * p, 0, Widen15ToFloat(Load16(s + 8 * p, 0)));
      });
}

TEST(ChrelSSE2Kernels, LayoutPairEdgeCases) {
  // The float nearest 0.5/255: its single-precision product is exactly 0.5.
  const float x = 0.5f / 255.0f;
  // The test needs an exact tie, so it stops if the product is not precisely 0.5.
  ASSERT_EQ(x * 255.0f, 0.5f);
  alignas(16) float pixel[4] = {0, x, x, x};
  alignas(16) uint8_t a[4], b[4];
  SSE2<ChrelPairKernel>(140)(pixel, a, 1);
  Portable<ChrelPairKernel>(140)(pixel, b, 1);
  // The tie goes to the even 0 in the SSE2 kernel, while the portable one rounds it up to 1.
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(b[1], 1);

  // Slot 142 from an address 4 modulo 16 leaves every padding float alone.
  alignas(16) uint8_t bytes[4 + 4 * 9];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(i * 29);
  alignas(16) float floats[4 * 9];
  // No byte converts to -7, so a padding float that was written cannot pass as untouched.
  for (float& f : floats) f = -7.0f;
  SSE2<ChrelPairKernel>(142)(bytes + 4, floats, 9);
  for (int p = 0; p < 9; ++p) {
    EXPECT_EQ(floats[4 * p], -7.0f) << p;
    // Compared exactly: the unaligned source must take the division and not the reciprocal.
    EXPECT_EQ(floats[4 * p + 1], float(bytes[4 + 4 * p + 1]) / 255.0f) << p;
  }
}

TEST(ChrelSSE2Kernels, DepthConversionsOfTheirEdgeValues) {
  const uint16_t samples[7] = {32767, 32768, 32769, 65535, 0, 16384, 128};
  uint8_t bytes[7] = {};
  ChrelKernelSamples15To8SSE2(samples, bytes, 7);
  // Samples above 32768 count as full scale. 16384 * 255 / 32768 is 127.5 and rounds up to 128,
  // and 128 gives 0.996 and so 1.
  const uint8_t want[7] = {255, 255, 255, 255, 0, 128, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(bytes[i], want[i]) << i;

  const uint8_t prgb[12] = {9, 128, 255, 0, 200, 1, 2, 3, 77, 255, 128, 0};
  uint16_t wide[12];
  // Marks samples that are never written; the third pixel's first one must still hold it
  // afterwards.
  for (auto& w : wide) w = 0xBEEF;
  ChrelKernelPrgbToPRGBSSE2(prgb, wide, 3);
  // 128 * 32768 / 255 is 16448.25, which rounds to 16448; 255 becomes the full scale 32768.
  EXPECT_EQ(wide[1], 16448);
  EXPECT_EQ(wide[2], 32768);
  EXPECT_EQ(wide[3], 0);
  EXPECT_EQ(wide[0], Widen8To15(9)) << "pairs widen the first byte too";
  EXPECT_EQ(wide[4], Widen8To15(200));
  EXPECT_EQ(wide[8], 0xBEEF) << "an odd last pixel keeps its first sample";
  EXPECT_EQ(wide[9], 32768);
  EXPECT_EQ(wide[10], 16448);
}

// ---- The table -----------------------------------------------------------

TEST(ChrelSSE2Kernels, TheSSE2ListReplacesExactlyTheBuiltSlots) {
  // Slots whose SSE2 entry differs from the portable one. The check works both ways, so a kernel
  // added to the list or dropped from it needs the same change here.
  const std::vector<int> built = {
      3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  16,  19,  20,
      21,  24,  25,  48,  50,  52,  64,  76,  78,  80,  92,  101, 102, 105,
      111, 113, 138, 139, 140, 141, 142, 143, 147, 148, 149, 165, 168};
  for (int slot = 0; slot < kChrelKernelSlotCount; ++slot) {
    const bool isBuilt =
        std::find(built.begin(), built.end(), slot) != built.end();
    EXPECT_EQ(ChrelSSE2ListKernel(slot) != ChrelPortableKernel(slot), isBuilt)
        << slot;
  }
  // The slots in each pair hold one and the same function, so a change to it affects both.
  EXPECT_EQ(ChrelSSE2ListKernel(19), ChrelSSE2ListKernel(20));
  EXPECT_EQ(ChrelSSE2ListKernel(24), ChrelSSE2ListKernel(25));

  // Claims SSE2 whatever the machine has. Only addresses are compared below, and no kernel is
  // called.
  platform::SetProcessorHasSSE2ForTesting(1);
  ChrelInitKernelSuite(true);
  for (uint8_t slot : kChrelSSE2Slots)
    EXPECT_EQ(ChrelKernelAt(slot), ChrelSSE2ListKernel(slot)) << int(slot);
  // Without SSE2 every slot must hold the portable kernel even though the SSE2 list is asked for.
  platform::SetProcessorHasSSE2ForTesting(0);
  ChrelInitKernelSuite(true);
  for (int slot = 0; slot < kChrelKernelSlotCount; ++slot)
    EXPECT_EQ(ChrelKernelAt(slot), ChrelPortableKernel(slot)) << slot;
  // The processor override and the table are shared by the whole program, so both are put back for
  // later tests. The checks above are EXPECT and not ASSERT, which lets these lines run after a
  // failure too.
  platform::SetProcessorHasSSE2ForTesting(-1);
  ChrelInitKernelSuite(true);
}

}  // namespace kernels_sse2_test
