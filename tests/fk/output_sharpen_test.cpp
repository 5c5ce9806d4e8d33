// Output sharpening: the generic device's record for every medium,
// strength and resolution, row interpolation, the stage's tonal window
// and tiling, and the SSE2 kernels beside the portable ones.
#include "fk/detail/fk_output_sharpen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "fk/detail/fk_output_detail_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_output_sharpen_settings.h"
#include "pipe_test_stages.h"

namespace output_sharpen_test {

using fktest::RecordingSink;
using fktest::TestPipe;
using fktest::ThreadedHost;

using Func = std::function<uint16_t(int32_t, int32_t, uint32_t)>;

// Writes f(row, col, plane) as unsigned samples.
class FuncSource : public fk_pipe_stage {
 public:
  // Accepts both 16-bit encodings, so the pipe may hand Process16 a signed or an unsigned buffer;
  // the flip there makes the two equivalent.
  explicit FuncSource(Func f) : fF(std::move(f)) {
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fAcceptsUnsigned16 = true;
    fDstPlanes = 3;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    // fF speaks in unsigned codes. A signed buffer holds the same code with its top bit flipped,
    // so 0 is stored as -32768 and 65535 as 32767.
    const uint16_t flip = b.IsSigned() ? 0x8000 : 0;
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < 3; ++p)
        for (int32_t c = a.l; c < a.r; ++c)
          *b.Unsigned(r, c, p) = fF(r, c, p) ^ flip;
  }

 private:
  Func fF;
};

// Shared by Render, which builds its stage with it, and by the parameter test, which expects it in
// every generic record.
const uint8_t kGenericWindow[8] = {0, 10, 240, 250, 0, 10, 240, 250};

// Runs f through one sharpening stage into a recording sink and returns the samples by
// RecordingSink::Key. The map is returned by value, so it is copied out while the pipe and its
// stages still exist. Thread count and tile size are parameters so that a test can vary them
// without changing the picture.
std::map<uint64_t, uint16_t> Render(const Func& f, double opacity,
                                    const dng_rect_int32& area,
                                    uint32_t threads = 1, int32_t tile = 32) {
  ThreadedHost host;
  TestPipe pipe(threads);
  pipe.Append(new FuncSource(f), true);
  // These are the generic record's values in the units the stage takes: the record's threshold of
  // 4 becomes 4/255 here. Only the opacity is left to the caller.
  pipe.Append(std::make_unique<fk_stage_output_sharpen>(
      host, 0.3 * std::sqrt(2.0), 1.5, 4.0 / 255.0, 0.5, std::sqrt(2.0),
      opacity, kGenericWindow));
  auto* sink = new RecordingSink(3, true, false);
  pipe.Append(sink, true);
  pipe.fTileSize = tile;
  pipe.Run(host, area, 1);
  return sink->fSamples;
}

// A vertical edge between a dark and a light half, with a light column
// of near-white and a black stripe.
uint16_t EdgeImage(int32_t r, int32_t c, uint32_t p) {
  (void)r;
  // Four bands: columns 0 to 9 are exactly 0, 10 to 19 dark, 20 to 29 light, and from 30 on
  // exactly 65535. The planes differ inside the middle bands, so plane 2 steps from 10000 to 38000
  // at column 20 where plane 0 steps from 9000 to 40000.
  if (c < 10) return 0;
  if (c < 20) return uint16_t(9000 + 500 * p);
  if (c < 30) return uint16_t(40000 - 1000 * p);
  return 65535;
}

TEST(OutputSharpenParams, GenericRecordForEveryModeResolutionAndAmount) {
  // Indexed by strength: the generic opacity of 0.5 times 0.666666, 1 and 1.5.
  const double kOpacity[3] = {0.5 * 0.666666, 0.5, 0.75};
  // The expected values depend on the strength alone; medium and resolution must leave the generic
  // record unchanged.
  for (int32_t mode = 0; mode < 3; ++mode)
    for (int32_t amount = 0; amount < 3; ++amount)
      for (double ppi : {1.0, 72.0, 240.0, 300.0, 1440.0}) {
        SCOPED_TRACE(testing::Message() << mode << " " << amount << " " << ppi);
        fk_output_sharpen_settings settings;
        settings.fEnabled = true;
        settings.fMode = mode;
        settings.fAmount = amount;
        const fk_output_sharpen_params p = settings.MakeParams(ppi);
        EXPECT_DOUBLE_EQ(p.fAmount, 1.5);
        EXPECT_DOUBLE_EQ(p.fRadius, 0.3 * std::sqrt(2.0));
        EXPECT_DOUBLE_EQ(p.fBandRadius, std::sqrt(2.0));
        EXPECT_EQ(p.fThreshold, 4);
        EXPECT_DOUBLE_EQ(p.fLumaBlend, 0.5);
        EXPECT_DOUBLE_EQ(p.fOpacity, kOpacity[amount]);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(p.fWindow[k], kGenericWindow[k]);
        // Whatever the mode, the record equals the one looked up with 0 as the first argument.
        EXPECT_EQ(p, GetOutputSharpenParams(0, amount, ppi));
      }
}

// Two rows at different keys with different values in every scalar field, so that a lookup between
// them shows for each field whether it was interpolated.
class TwoRowDevice : public fk_output_sharpening_device {
 public:
  TwoRowDevice(int32_t k0, int32_t k1) {
    const uint8_t w0[8] = {0, 0, 0, 0, 0, 10, 200, 250};
    const uint8_t w1[8] = {0, 0, 0, 0, 10, 21, 240, 250};
    Row a{k0, {}}, b{k1, {}};
    // The order is amount, radius, threshold, luma blend, band radius, window, opacity. Radii go
    // in unscaled; a lookup returns them times the square root of 2.
    a.fParams.Set(1.0, 1.0, 2, 0.2, 2.0, w0, 0.4);
    b.fParams.Set(2.0, 3.0, 5, 0.6, 4.0, w1, 0.8);
    fRows = {a, b};
  }
};

class EmptyDevice : public fk_output_sharpening_device {};

TEST(OutputSharpenParams, LookupInterpolatesBetweenRowsAndClampsOutside) {
  // With keys 100 and 300, a lookup at 200 weighs both rows equally, which makes each expected
  // value below a plain mean.
  const TwoRowDevice d(100, 300);
  const double s2 = std::sqrt(2.0);
  // Below the first and above the last key: the end rows.
  EXPECT_DOUBLE_EQ(d.Lookup(50, 1).fAmount, 1.0);
  EXPECT_DOUBLE_EQ(d.Lookup(900, 1).fAmount, 2.0);
  // Half way; the strength multipliers of the base device apply.
  const fk_output_sharpen_params m = d.Lookup(200, 0);
  // Amount is (1 + 2) / 2. The radii average to (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3 before the
  // square root of 2 is applied.
  EXPECT_DOUBLE_EQ(m.fAmount, 1.5);
  EXPECT_DOUBLE_EQ(m.fRadius, 2.0 * s2);
  EXPECT_DOUBLE_EQ(m.fBandRadius, 3.0 * s2);
  EXPECT_EQ(m.fThreshold, 4);  // 3.5 to the nearest
  EXPECT_DOUBLE_EQ(m.fLumaBlend, 0.4);
  // The rows' opacities 0.4 and 0.8 average to 0.6, and strength 0 multiplies that by another 0.6.
  EXPECT_NEAR(m.fOpacity, 0.6 * 0.6, 1e-12);
  // Window entries are interpolated one by one: 0 and 10 give 5, 10 and 21 give 15.5, 200 and 240
  // give 220.
  EXPECT_EQ(m.fWindow[4], 5);
  EXPECT_EQ(m.fWindow[5], 16);  // 15.5 to the nearest
  EXPECT_EQ(m.fWindow[6], 220);
  // Strength 2 multiplies by 1.7, giving 1.02: the lookup does not hold opacity to 1.
  EXPECT_NEAR(d.Lookup(200, 2).fOpacity, 0.6 * 1.7, 1e-12);
  // A strength outside 0 to 2 acts as a multiplier of 1.
  EXPECT_NEAR(d.Lookup(200, 7).fOpacity, 0.6, 1e-12);
}

// ADD_FAILURE is reached only if Lookup returns; the code in the exception is part of what callers
// may rely on.
TEST(OutputSharpenParams, ADeviceWithoutRowsIsAProgramError) {
  try {
    EmptyDevice().Lookup(300, 1);
    ADD_FAILURE();
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100000);
  }
}

TEST(OutputSharpenParams, EqualityIgnoresWindowAndNoneMeansZeroAmount) {
  fk_output_sharpen_params a, b;
  EXPECT_TRUE(a.IsNone());
  EXPECT_EQ(a, b);
  // Two records that differ only in their window still compare equal, so equality cannot be used
  // to detect a changed window.
  b.fWindow[5] = 99;
  EXPECT_EQ(a, b);
  b.fOpacity = 0.1;
  EXPECT_NE(a, b);
  // The amount alone decides IsNone here: a keeps its defaults in every other field.
  a.fAmount = 0.5;
  EXPECT_FALSE(a.IsNone());
}

TEST(OutputSharpenStage, DisabledRecordAppendsNoStage) {
  ThreadedHost host;
  TestPipe pipe;
  // A default record has a zero amount, so nothing is appended and the pipe does no work for it.
  AppendOutputSharpenStage(host, pipe, fk_output_sharpen_params());
  EXPECT_EQ(pipe.StageCount(), 0u);
  fk_output_sharpen_settings settings;
  settings.fEnabled = true;
  AppendOutputSharpenStage(host, pipe, settings.MakeParams(300));
  ASSERT_EQ(pipe.StageCount(), 1u);
  auto* s = dynamic_cast<fk_stage_output_sharpen*>(pipe.Stage(0));
  ASSERT_NE(s, nullptr);
  EXPECT_NEAR(s->Threshold(), 4.0 / 255.0, 1e-15);
  // The stage needs source pixels on all four sides, as far out as both radii together. A smaller
  // margin would leave samples near a tile's border without their neighbours.
  EXPECT_EQ(s->SrcArea(dng_rect_int32(10, 10, 20, 20)),
            dng_rect_int32(10 - int32_t(s->Radius1() + s->Radius2()),
                           10 - int32_t(s->Radius1() + s->Radius2()),
                           20 + int32_t(s->Radius1() + s->Radius2()),
                           20 + int32_t(s->Radius1() + s->Radius2())));
  // Without this, a second radius of 0 would let the margin check pass while testing only the
  // first.
  EXPECT_GT(s->Radius2(), 0u);
}

TEST(OutputSharpenStage, WindowKeepsBlackAndBrightValuesAndSharpensEdges) {
  const dng_rect_int32 area(0, 0, 6, 40);
  const auto sharp = Render(EdgeImage, 0.5, area);
  // Opacity 0 gives only the gamma round trip: the reference.
  const auto plain = Render(EdgeImage, 0.0, area);
  // Checked first because at() throws on a key that one of the maps lacks.
  ASSERT_EQ(sharp.size(), plain.size());
  int32_t changed = 0;
  for (int32_t r = 0; r < 6; ++r)
    for (int32_t c = 0; c < 40; ++c)
      for (uint32_t p = 0; p < 3; ++p) {
        const uint64_t k = RecordingSink::Key(r, c, p);
        const uint16_t in = EdgeImage(r, c, p);
        // Only the exact ends are held to their input value; other samples may move, and are
        // compared with the opacity 0 run instead.
        if (in == 0) {
          EXPECT_EQ(sharp.at(k), 0) << r << " " << c;
        }
        if (in == 65535) {
          EXPECT_EQ(sharp.at(k), 65535) << r << " " << c;
        }
        if (sharp.at(k) != plain.at(k)) ++changed;
      }
  // Guards against an empty success: a stage that did nothing would also keep black and white.
  EXPECT_GT(changed, 0);
  // Across the midtone edge at column 20 the dark side darkens and the
  // light side lightens.
  for (uint32_t p = 0; p < 3; ++p) {
    EXPECT_LT(sharp.at(RecordingSink::Key(3, 19, p)),
              plain.at(RecordingSink::Key(3, 19, p)));
    EXPECT_GT(sharp.at(RecordingSink::Key(3, 20, p)),
              plain.at(RecordingSink::Key(3, 20, p)));
  }
  // Flat areas away from every edge are the round trip alone.
  for (uint32_t p = 0; p < 3; ++p)
    EXPECT_EQ(sharp.at(RecordingSink::Key(2, 14, p)),
              plain.at(RecordingSink::Key(2, 14, p)));
}

TEST(OutputSharpenStage, TilingAndThreadsDoNotChangeTheResult) {
  // Gives codes from 8000 to 57999 that jump between neighbours, so sharpening has work to do at
  // nearly every sample and a wrong neighbour at a tile border would show.
  const Func noisy = [](int32_t r, int32_t c, uint32_t p) {
    return uint16_t((r * 7919 + c * 104729 + p * 31337) % 50000 + 8000);
  };
  // 50 rows by 65 columns from an origin that is not zero, so tiles of 64 and of 11 cut the area
  // in different places.
  const dng_rect_int32 area(3, 5, 53, 70);
  // The portable kernels, whatever an earlier test or engine start-up left
  // in the live table: the SSE2 forms hand a row's last partial group to
  // the portable form, so there a tile edge may move a sample by one code.
  const fk_kernel_suite saved = gFkKernels;
  gFkKernels = PortableKernelSuite();
  const auto a = Render(noisy, 0.5, area, 1, 64);
  const auto b = Render(noisy, 0.5, area, 3, 11);
  // gFkKernels is global, so the saved table goes back before later tests run.
  gFkKernels = saved;
  EXPECT_EQ(a, b);
}

// Random signed rows with slack, for the kernel comparisons.
std::vector<int16_t> RandomPlane(std::mt19937& rng, size_t n, int lo, int hi) {
  // Both bounds are included, so the full range can yield -32768 and 32767. The generator is
  // shared by reference, which makes each plane depend on the order of the calls.
  std::uniform_int_distribution<int> d(lo, hi);
  std::vector<int16_t> v(n);
  for (auto& x : v) x = int16_t(d(rng));
  return v;
}

TEST(OutputSharpenKernels, SSE2WithinOneCodeOfPortable) {
  const fk_kernel_suite& port = PortableKernelSuite();
  const fk_kernel_suite& sse = SSE2KernelSuite();
  std::mt19937 rng(7);
  // Widths below, at and between multiples of eight, the number of 16-bit samples in an SSE2
  // register: 13 is one group and five left over.
  for (uint32_t cols : {1u, 4u, 7u, 8u, 13u, 64u}) {
    const uint32_t rows = 3;
    // Each row has eight samples of slack. The comparisons run over all n samples, slack included,
    // and both forms start from equal data there.
    const int32_t step = int32_t(cols) + 8;
    const size_t n = size_t(step) * rows;
    auto r = RandomPlane(rng, n, -32768, 32767);
    auto g = RandomPlane(rng, n, -32768, 32767);
    auto b = RandomPlane(rng, n, -32768, 32767);
    std::vector<int16_t> blur[3];
    for (auto& x : blur) x = RandomPlane(rng, n, -32768, 32767);
    // Some near-black pixels for the ratio's zero case.
    r[0] = g[0] = b[0] = -32768;
    // The step leaves its result in the blurred planes, so each form gets its own copy. The planes
    // in blur stay as they were and feed the overlay below.
    std::vector<int16_t> p1[3] = {blur[0], blur[1], blur[2]};
    std::vector<int16_t> p2[3] = {blur[0], blur[1], blur[2]};
    port.OutputSharpenStep16(r.data(), g.data(), b.data(), p1[0].data(),
                             p1[1].data(), p1[2].data(), rows, cols, step, step,
                             1.5f, 4.0f / 255.0f, 0.5f);
    sse.OutputSharpenStep16(r.data(), g.data(), b.data(), p2[0].data(),
                            p2[1].data(), p2[2].data(), rows, cols, step, step,
                            1.5f, 4.0f / 255.0f, 0.5f);
    for (int c = 0; c < 3; ++c)
      for (size_t i = 0; i < n; ++i)
        ASSERT_LE(std::abs(p1[c][i] - p2[c][i]), 1) << cols << " " << i;

    auto img1 = RandomPlane(rng, n, -32768, 32767);
    auto img2 = img1;
    // Taken as slope and offset, these fit the generic window: 25.5 * x reaches 1 at x = 10/255,
    // and 25 - 25.5 * x falls from 1 at 240/255 to 0 at 250/255.
    const float up1 = 25.5f, up0 = 0.0f, down1 = -25.5f, down0 = 25.0f;
    port.OutputSharpenOverlay16(img1.data(), blur[0].data(), blur[1].data(),
                                rows, cols, step, step, step, 0.5f, up1, up0,
                                down1, down0);
    sse.OutputSharpenOverlay16(img2.data(), blur[0].data(), blur[1].data(),
                               rows, cols, step, step, step, 0.5f, up1, up0,
                               down1, down0);
    for (size_t i = 0; i < n; ++i)
      ASSERT_LE(std::abs(img1[i] - img2[i]), 1) << cols << " " << i;
  }
}

// Where image and blur agree there is no detail to add, so the result must be exact, without the
// one-code tolerance used above. The value -32768 is black in the signed encoding and covers the
// ratio's zero case.
TEST(OutputSharpenKernels, StepOfAFlatImageKeepsItAndBlackStaysBlack) {
  for (const fk_kernel_suite* k : {&PortableKernelSuite(), &SSE2KernelSuite()})
    for (int16_t v :
         {int16_t(-32768), int16_t(-20000), int16_t(0), int16_t(32767)}) {
      int16_t r[4] = {v, v, v, v}, g[4] = {v, v, v, v}, b[4] = {v, v, v, v};
      int16_t s0[4] = {v, v, v, v}, s1[4] = {v, v, v, v}, s2[4] = {v, v, v, v};
      k->OutputSharpenStep16(r, g, b, s0, s1, s2, 1, 4, 4, 4, 1.5f, 0.01f,
                             0.5f);
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s0[i], v);
        EXPECT_EQ(s1[i], v);
        EXPECT_EQ(s2[i], v);
      }
    }
}

}  // namespace output_sharpen_test
