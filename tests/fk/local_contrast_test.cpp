// Clarity: the luminance kernel and stage, the contrast kernel's fixed
// points (black, white, a matching blur, the gain cap), the SSE2 form
// beside the portable one, and the global stage against a small blurred
// luminance image.
#include "fk/detail/fk_local_contrast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/color/dng_numerics.h"
#include "fk/detail/fk_output_detail_kernels.h"
#include "fk/pipe/fk_image.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_stages.h"
#include "platform/topology.h"

namespace local_contrast_test {

using fktest::RecordingSink;
using fktest::TestPipe;
using fktest::ThreadedHost;

TEST(LuminanceFromRGB16, RoundsWithAnArithmeticShift) {
  struct Case {
    int16_t a, b, c, out;
  };
  // The result is (a + 2b + c + 2) >> 2. For -3, 0, 0 that is -1 >> 2 = -1, where a division would
  // truncate to 0. For 100, -50, 7 it is 9 >> 2 = 2. The extreme rows show that the sum needs more
  // than 16 bits.
  const Case cases[] = {
      {0, 0, 0, 0},
      {1, 0, 0, 0},
      {2, 0, 0, 1},
      {-1, 0, 0, 0},
      {-3, 0, 0, -1},
      {-32768, -32768, -32768, -32768},
      {32767, 32767, 32767, 32767},
      {100, -50, 7, 2},
      {-32768, 32767, -32768, 0},
  };
  for (const Case& c : cases) {
    // No case expects 1234, so a kernel that wrote nothing would fail every row.
    int16_t out = 1234;
    PortableKernelSuite().LuminanceFromRGB16(&c.a, &c.b, &c.c, &out, 1, 1, 1,
                                             1);
    EXPECT_EQ(out, c.out) << c.a << " " << c.b << " " << c.c;
    // This holds the table itself to the formula, so a mistyped expectation shows up as well.
    EXPECT_EQ(out, int16_t((c.a + 2 * c.b + c.c + 2) >> 2));
  }
}

TEST(LocalContrastYStage, WritesLuminanceToPlaneZeroAndKeepsTheOthers) {
  fk_stage_LocalContrastY stage;
  EXPECT_EQ(stage.fDstPlanes, 1u);
  EXPECT_TRUE(stage.fInPlace);
  // The area is 5 rows by 9 columns and starts at (2, 3), so code that ignored the buffer's origin
  // would read or write the wrong samples.
  const dng_rect_int32 area(2, 3, 7, 12);
  const uint32_t size = fk_pipe_buffer_16::SpaceNeeded(area.Size(), 3);
  std::vector<uint8_t> mem(size);
  fk_pipe_buffer_16 b;
  b.Initialize(area, 3, mem.data(), size, true);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> d(-32768, 32767);
  // The stage overwrites plane 0, so the input is saved first, row by row with the three planes of
  // a row in turn. Sample k of plane p is then at row + p * w + k.
  std::vector<int16_t> before;
  for (int32_t r = area.t; r < area.b; ++r)
    for (uint32_t p = 0; p < 3; ++p)
      for (int32_t c = area.l; c < area.r; ++c) {
        *b.Signed(r, c, p) = int16_t(d(rng));
        before.push_back(*b.Signed(r, c, p));
      }
  TestPipe pipe;
  stage.Process16(pipe, 0, b, area);
  size_t i = 0;
  for (int32_t r = area.t; r < area.b; ++r) {
    const size_t row = i;
    const size_t w = size_t(area.W());
    for (int32_t c = area.l; c < area.r; ++c) {
      const size_t k = size_t(c - area.l);
      const int32_t expect = (before[row + k] + 2 * before[row + w + k] +
                              before[row + 2 * w + k] + 2) >>
                             2;
      EXPECT_EQ(*b.Signed(r, c, 0), expect);
      EXPECT_EQ(*b.Signed(r, c, 1), before[row + w + k]);
      EXPECT_EQ(*b.Signed(r, c, 2), before[row + 2 * w + k]);
    }
    // One row of the area takes 3 * 9 = 27 saved samples, so this steps to plane 0 of the next
    // row.
    i += 3 * w;
  }
}

struct Pixel {
  int16_t p[3];
};

// The pixel is passed by value: the kernel changes the copy, which is returned, and the caller's
// input stays available for comparison.
Pixel Contrast(const fk_kernel_suite& k, Pixel px, int16_t blur, float amount) {
  k.ApplyLocalContrast16(&blur, &px.p[0], &px.p[1], &px.p[2], 1, 1, 1, 1,
                         amount);
  return px;
}

TEST(ApplyLocalContrast16, BlackStaysBlackAndWhiteStaysWhite) {
  // Samples are signed with black at -32768 and white at 32767. Both ends must hold exactly for
  // either sign of the amount and for a blur at either extreme, in both kernel suites.
  for (const fk_kernel_suite* k : {&PortableKernelSuite(), &SSE2KernelSuite()})
    for (float amount : {-0.5f, 0.25f, 1.0f})
      for (int16_t blur : {int16_t(-32768), int16_t(0), int16_t(32767)}) {
        const Pixel black =
            Contrast(*k, {{-32768, -32768, -32768}}, blur, amount);
        const Pixel white = Contrast(*k, {{32767, 32767, 32767}}, blur, amount);
        for (int c = 0; c < 3; ++c) {
          EXPECT_EQ(black.p[c], -32768);
          EXPECT_EQ(white.p[c], 32767);
        }
      }
}

TEST(ApplyLocalContrast16, ABlurEqualToTheLuminanceChangesNothing) {
  for (int16_t v : {int16_t(-30000), int16_t(-9000), int16_t(0), int16_t(12000),
                    int16_t(30000)}) {
    // For a grey pixel the luminance is (4v + 2) >> 2 = v, so passing v as the blur leaves no
    // contrast to amplify. One code of rounding is allowed.
    const Pixel out = Contrast(PortableKernelSuite(), {{v, v, v}}, v, 1.0f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.p[c], v, 1) << v;
  }
}

TEST(ApplyLocalContrast16, PositiveAmountPushesAwayFromTheBlur) {
  // The luminance of this pixel is 1002 >> 2 = 250, so a blur of -12000 lies below it and 12000
  // above: the first must brighten all channels, the second darken them.
  const Pixel in{{-2000, 0, 3000}};
  const Pixel up = Contrast(PortableKernelSuite(), in, -12000, 0.5f);
  const Pixel down = Contrast(PortableKernelSuite(), in, 12000, 0.5f);
  for (int c = 0; c < 3; ++c) {
    EXPECT_GT(up.p[c], in.p[c]);
    EXPECT_LT(down.p[c], in.p[c]);
  }
  // One gain for all three channels: the unsigned ratios are kept.
  const double r0 = (up.p[0] + 32768.0) / (in.p[0] + 32768.0);
  // Adding 32768 restores the unsigned scale on which the gain multiplies, so -2000 counts as
  // 30768. Ratios of the signed values would mean nothing.
  const double r2 = (up.p[2] + 32768.0) / (in.p[2] + 32768.0);
  EXPECT_NEAR(r0, r2, 1e-3);
}

TEST(ApplyLocalContrast16, GainIsHeldBelowTwo) {
  // A very dark pixel against a black blur with a large amount.
  const Pixel in{{-32700, -32700, -32700}};
  const Pixel out = Contrast(PortableKernelSuite(), in, -32768, 1.0e5f);
  // The gain stops at 32767 / 16384, just under 2. The pixel is 68 above black: (68 * 32767 +
  // 8192) >> 14 = 136, which is -32632 as a signed sample.
  const int32_t expect = ((68 * 32767 + 8192) >> 14) - 32768;
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out.p[c], expect);
}

TEST(ApplyLocalContrast16, SSE2WithinFourCodesOfPortable) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> d(-32768, 32767);
  // The widths fall below, on and beyond a multiple of four, so columns left over after whole
  // groups of four are covered too.
  for (uint32_t cols : {1u, 3u, 4u, 9u, 67u}) {
    const uint32_t rows = 4;
    // Each row has 8 spare samples after its last column. The comparison below runs over them too,
    // so a form that wrote well past the row would show up there.
    const int32_t step = int32_t(cols) + 8;
    const size_t n = size_t(step) * rows;
    std::vector<int16_t> blur(n), planes(3 * n);
    for (auto& x : blur) x = int16_t(d(rng));
    for (auto& x : planes) x = int16_t(d(rng));
    for (float amount : {-0.5f, 0.3f, 1.0f}) {
      // The kernel works in place, so each form gets its own copy of the same input.
      auto a = planes, b = planes;
      PortableKernelSuite().ApplyLocalContrast16(
          blur.data(), a.data(), a.data() + n, a.data() + 2 * n, rows, cols,
          step, step, amount);
      SSE2KernelSuite().ApplyLocalContrast16(blur.data(), b.data(),
                                             b.data() + n, b.data() + 2 * n,
                                             rows, cols, step, step, amount);
      int worst = 0;
      for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
      EXPECT_LE(worst, 4) << cols << " " << amount;
    }
  }
}

// Writes a flat grey with a brighter right half.
class HalfSource : public fk_pipe_stage {
 public:
  HalfSource() {
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fDstPlanes = 3;
  }
  // The value depends on the column alone and changes at 40, the middle of the 80 column image.
  // Any difference between rows must therefore come from the stage under test.
  static int16_t Value(int32_t c) { return c < 40 ? -8000 : 8000; }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < 3; ++p)
        for (int32_t c = a.l; c < a.r; ++c) *b.Signed(r, c, p) = Value(c);
  }
};

// Runs one clarity setting over the two-tone source and returns the recorded samples by row,
// column and plane, so that runs with different threads and tiles can be compared whole.
std::map<uint64_t, uint16_t> RunClarity(double clarity, int16_t blurValue,
                                        uint32_t threads, int32_t tile) {
  ThreadedHost host;
  const dng_rect_int32 image(0, 0, 60, 80);
  auto small =
      std::make_unique<fk_image>(dng_rect_int32(0, 0, 12, 16), 1,
                                 kPixelType_int16, DefaultMemoryAllocator());
  // The fill takes an unsigned value, so the signed blur is passed as its bit pattern. The 12 by
  // 16 image is one fifth of the full size each way.
  small->FillConstant(uint16_t(blurValue), small->Bounds());
  TestPipe pipe(threads);
  pipe.Append(new HalfSource(), true);
  pipe.Append(std::make_unique<fk_stage_local_contrast>(
      host, clarity, std::move(small), image));
  // The pipe is handed ownership of the sink, so the raw pointer is good only while the pipe
  // lives; the samples are copied out by the return before that ends.
  auto* sink = new RecordingSink(3, true, false);
  pipe.Append(sink, true);
  pipe.fTileSize = tile;
  pipe.Run(host, image, 1);
  return sink->fSamples;
}

TEST(LocalContrastStage, HalvesTheClarityAndPushesAwayFromTheSmallImage) {
  ThreadedHost host;
  auto small =
      std::make_unique<fk_image>(dng_rect_int32(0, 0, 4, 4), 1,
                                 kPixelType_int16, DefaultMemoryAllocator());
  fk_stage_local_contrast stage(host, 0.6, std::move(small),
                                dng_rect_int32(0, 0, 40, 40));
  EXPECT_FLOAT_EQ(stage.Amount(), 0.3f);

  // A grey small image: the dark half darkens, the bright half brightens,
  // the same on every row and for any tiling.
  const auto a = RunClarity(0.8, 0, 1, 64);
  // Three threads and tiles of 13 must give exactly the samples of one thread and tiles of 64.
  const auto b = RunClarity(0.8, 0, 3, 13);
  EXPECT_EQ(a, b);
  for (int32_t r : {0, 31, 59})
    for (uint32_t p = 0; p < 3; ++p) {
      // The sink's samples are unsigned, so the limits are shifted: -8000 becomes 24768 and 8000
      // becomes 40768. Columns 5 and 70 sit well inside the dark and the bright half.
      EXPECT_LT(a.at(RecordingSink::Key(r, 5, p)), uint16_t(-8000 + 32768));
      EXPECT_GT(a.at(RecordingSink::Key(r, 70, p)), uint16_t(8000 + 32768));
    }
}

// The host splits the area over one, two or eight threads (each splits it
// its own way): the samples stay the same, with tiles whose rows end
// anywhere in a group of four.
TEST(LocalContrastStage, SameSamplesOnOneTwoAndEightThreads) {
  const auto reference = RunClarity(0.8, 3000, 1, 64);
  for (uint32_t cores : {1u, 2u, 8u}) {
    platform::SetProcessorCountsForTesting(cores, cores);
    // 13 is three groups of four and one over, 22 is five groups and two over.
    for (int32_t tile : {13, 22}) {
      EXPECT_EQ(RunClarity(0.8, 3000, 8, tile), reference)
          << cores << " cores, tile " << tile;
    }
    // The processor counts outlast the host of a single run, so they are reset after each pass.
    // The checks above are EXPECT rather than ASSERT, so a mismatch does not skip this call.
    platform::SetProcessorCountsForTesting(0, 0);
  }
}

}  // namespace local_contrast_test
