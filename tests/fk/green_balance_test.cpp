// Green balancing: the log curves, the split limits and the camera table,
// the gains from a camera white, the balance stage on flat fields, and
// the full-size Bayer pipe's noise-level balance.
#include "fk/demosaic/fk_green_balance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_simple_image.h"
#include "dng/negative/dng_negative.h"
#include "fk/demosaic/fk_full_bayer_pipe.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_image_stages.h"
#include "pipe_test_stages.h"
#include "pipe_test_support.h"

namespace green_balance_test {

// The balance curve is the encode curve moved along both axes: b(x / 2) equals e(x) - 1. It
// therefore reaches zero at 0.5, where e(1) - 1 is 0, and is negative below that point.
TEST(LogCurves, EndsInversesAndTheBalanceCurve) {
  const fk_function_log_encode e;
  const fk_function_log_decode d;
  const fk_function_log_encode_green_balance b;
  EXPECT_NEAR(e.Evaluate(0), 0.0, 1e-12);
  EXPECT_NEAR(e.Evaluate(1), 1.0, 1e-12);
  EXPECT_NEAR(d.Evaluate(0), 0.0, 1e-12);
  EXPECT_NEAR(d.Evaluate(1), 1.0, 1e-12);
  for (double x : {0.001, 0.1, 0.5, 0.9}) {
    // Decode and encode must undo one another in both directions, and the EvaluateInverse of one
    // must agree with the Evaluate of the other, so a change to either formula has to be made in
    // both.
    EXPECT_NEAR(d.Evaluate(e.Evaluate(x)), x, 1e-12);
    EXPECT_NEAR(e.EvaluateInverse(e.Evaluate(x)), x, 1e-12);
    EXPECT_NEAR(d.EvaluateInverse(x), e.Evaluate(x), 1e-12);
    EXPECT_NEAR(b.Evaluate(x / 2), e.Evaluate(x) - 1.0, 1e-12);
  }
  EXPECT_NEAR(b.Evaluate(0.5), 0.0, 1e-12);
}

// Runs f and turns a thrown dng_exception into its error code. A normal return gives 0, so 0 means
// that nothing was thrown; exceptions of other types pass through to the test runner.
int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(GreenSplit, SymmetricClearAndActive) {
  const fk_green_split_params s = MakeSymmetricGreenSplit(1.06);
  EXPECT_FALSE(s.fAbsolute);
  // The lower limit is the reciprocal of the upper one, about 0.943 for 1.06, so swapping the two
  // greens leaves the allowed range of their ratio unchanged.
  EXPECT_DOUBLE_EQ(s.fMinSplit, 1 / 1.06);
  EXPECT_DOUBLE_EQ(s.fMaxSplit, 1.06);
  EXPECT_TRUE(s.IsActive());
  // A factor of 1.0 leaves no range to move in and is refused. NaN gets its own check because it
  // fails every ordered comparison, so a test for "too small" alone would let it through.
  EXPECT_EQ(ErrorOf([] { MakeSymmetricGreenSplit(1.0); }), dng_error_program);
  EXPECT_EQ(ErrorOf([] { MakeSymmetricGreenSplit(NAN); }), dng_error_program);
  fk_green_split_params c = s;
  c.Clear();
  EXPECT_FALSE(c.IsActive());
  EXPECT_EQ(c.fMaxSplit, 0.0);
  EXPECT_EQ(c.fCoefficients.Count(), 0u);
  // Absolute limits around 0 are active; a model alone is too.
  EXPECT_TRUE(fk_green_split_params(true, -0.01, 0.01, {}).IsActive());
  // A new dng_vector starts at zero, so just the last coefficient is set here. With both limits at
  // 0, the record can be active through its coefficients alone.
  dng_vector m(3);
  m[2] = 1.0;
  EXPECT_TRUE(fk_green_split_params(false, 0, 0, m).IsActive());
}

TEST(GreenSplit, CameraTable) {
  struct Case {
    const char* model;
    uint32_t iso;
    double nra;
    double max;  // 0: no limits
    bool model3;
  };
  // Several rows sit in pairs on either side of an ISO bound: 102399 against 102400, 1599 against
  // 1600, and 639 against 640, where the higher value gives no limits. The lower-case Canon row
  // shows that case is ignored in matching. For the A900 the third argument decides: 1 gives no
  // limits and 0 gives 1.01. An unlisted or empty name gives an inactive record.
  const Case cases[] = {
      {"Canon EOS-1D Mark IV", 102400, 0, 0, false},
      {"Canon EOS-1D Mark IV", 102399, 0, 1.06, false},
      {"canon eos 7d", 100, 0, 1.06, false},
      {"Canon EOS 550D", 100, 0, 1.08, false},
      {"Canon PowerShot S95", 100, 0, 1.15, false},
      {"Fujifilm FinePix HS10 HS11", 1600, 0, 0, false},
      {"Fujifilm FinePix HS10 HS11", 1599, 0, 1.05, false},
      {"Hasselblad 16-Coated", 100, 0, 1.3, false},
      {"Hasselblad 22-Uncoated", 100, 0, 1.07, false},
      {"Hasselblad 39-Coated", 100, 0, 1.01, false},
      {"Hasselblad 50-Coated", 100, 0, 0, false},
      {"LEICA S2", 639, 0, 1.03, true},
      {"S2", 640, 0, 0, false},
      {"LEICA X1", 100, 0, 1.04, false},
      {"M9 Digital Camera", 100, 0, 1.01, true},
      {"Panasonic DMC-FZ100", 100, 0, 1.05, false},
      {"Pentax 645D", 100, 0, 1.02, true},
      {"Samsung WB2000", 100, 0, 1.08, false},
      {"Sony DSLR-A900", 100, 1, 0, false},
      {"Sony DSLR-A900", 100, 0, 1.01, false},
      {"SONY DSLR-A380", 100, 0.5, 1.02, false},
      {"Sony NEX-5", 100, 0, 1.03, false},
      {"Sony SLT-A55V", 100, 0, 1.03, false},
      {"Sony DSLR-A700", 100, 0, 0, false},
      {"Nikon D3", 100, 0, 0, false},
      {"", 100, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.iso));
    const fk_green_split_params s = GreenSplitForCamera(c.model, c.iso, c.nra);
    EXPECT_EQ(s.IsActive(), c.max != 0);
    EXPECT_DOUBLE_EQ(s.fMaxSplit, c.max);
    EXPECT_EQ(s.HasCoefficients(), c.model3);
    // Rows with a model are left out because their lower limit need not be the reciprocal. The S2
    // has 0.7, checked below, where 1 / 1.03 would be about 0.971.
    if (c.max != 0 && !c.model3) {
      EXPECT_DOUBLE_EQ(s.fMinSplit, 1 / c.max);
    }
  }
  const fk_green_split_params s2 = GreenSplitForCamera("LEICA S2", 100, 0);
  EXPECT_DOUBLE_EQ(s2.fMinSplit, 0.7);
  EXPECT_DOUBLE_EQ(s2.fCoefficients[0], -0.0432806);
}

using fktest::Vec3;

// Gains are red divided by each channel of the white: (0.5, 1, 0.8) gives 0.5 / 0.5 = 1, 0.5 / 1 =
// 0.5 and 0.5 / 0.8 = 0.625. A white that is empty or has a zero or negative entry falls back to
// the default gains, and so does (0.1, 1, 0.8), whose 0.1 is under 1/8.
TEST(BayerGains, FromTheCameraWhiteOrTheDefault) {
  struct Case {
    dng_vector white;
    dng_vector gains;
  };
  const Case cases[] = {
      {dng_vector(), Vec3(1, 0.4, 0.4 / 0.6)},
      {Vec3(0.5, 0, 0.8), Vec3(1, 0.4, 0.4 / 0.6)},
      {Vec3(0.5, 1, -1), Vec3(1, 0.4, 0.4 / 0.6)},
      {Vec3(0.5, 1, 0.8), Vec3(1, 0.5, 0.625)},
      {Vec3(2, 4, 3), Vec3(1, 0.5, 2.0 / 3)},
      {Vec3(0.1, 1, 0.8), Vec3(1, 0.4, 0.4 / 0.6)},  // below 1/8
  };
  for (const Case& c : cases) {
    const dng_vector g = ComputeBayerGains(c.white);
    // A wrong count must stop the test here, since the loop below indexes three entries.
    ASSERT_EQ(g.Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(g[i], c.gains[i], 1e-12);
  }
}

// A flat field: red 0.3, blue 0.5, Gr = 0.4 - d, Gb = 0.4 + d.
void FillGreens(dng_simple_image& m, double d) {
  const dng_rect_int32 b = m.Bounds();
  for (int32_t r = b.t; r < b.b; ++r)
    for (int32_t c = b.l; c < b.r; ++c) {
      // Sites where r + c is odd are green and the others hold red in even rows and blue in odd
      // rows. Gr therefore lies in even rows and Gb in odd rows, and the two differ by 2 * d.
      double v = (r & 1) ? 0.5 : 0.3;
      if ((r + c) & 1) v = (r & 1) ? 0.4 + d : 0.4 - d;
      *fktest::Pixels(m).DirtyPixel_real32(r, c) = float(v);
    }
}

std::unique_ptr<dng_simple_image> Balance(const dng_image& in,
                                          const fk_green_split_params& split) {
  fktest::ThreadedHost host;
  auto out = std::make_unique<dng_simple_image>(
      in.Bounds(), 1, kPixelType_real32, host.Allocator());
  fktest::TestPipe pipe(2);
  // Smaller than the 60 by 90 image of the first test, so that image is processed in several tiles
  // and a seam between them would show in the compared area.
  pipe.fTileSize = 40;
  fk_stage_get_image get(in);
  fk_stage_bayer_balance3 bal(host, split, Vec3(1, 0.4, 0.6));
  fk_stage_put_image put(*out, false);
  // Stages run in the order they are appended. They live on the stack, so false keeps the pipe
  // from deleting them.
  pipe.Append(&get, false);
  pipe.Append(&bal, false);
  pipe.Append(&put, false);
  pipe.Run(host, in.Bounds());
  return out;
}

TEST(GreenBalanceStage, BothGreensMeetAtTheirMeanWithinTheLimits) {
  fktest::ThreadedHost host;
  const dng_rect_int32 bounds(0, 0, 60, 90);
  dng_simple_image in(bounds, 1, kPixelType_real32, host.Allocator());
  // Gr becomes 0.398 and Gb 0.402, a ratio of about 1.0101. That is inside 1.06, so the relative
  // case may close the gap completely.
  FillGreens(in, 0.002);
  struct Case {
    const char* what;
    fk_green_split_params split;
    double want;  // offset left between the greens
  };
  const Case cases[] = {
      {"unlimited", fk_green_split_params(), 0.0},
      {"within 1.06", MakeSymmetricGreenSplit(1.06), 0.0},
      // Absolute limits of +-0.001: each green moves half of that.
      {"absolute 0.001", fk_green_split_params(true, -0.002, 0.002, {}), 0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = Balance(in, c.split);
    // The outer 10 pixels are skipped, so the expected values apply just where the neighbourhood
    // is the same flat field on all sides.
    for (int32_t r = 10; r < 50; ++r)
      for (int32_t c2 = 10; c2 < 80; ++c2) {
        const float v = *fktest::Pixels(*out).ConstPixel_real32(r, c2);
        // Red and blue sites must come through bit for bit, hence the exact comparison; the stage
        // may change green sites alone.
        if (((r + c2) & 1) == 0) {
          ASSERT_EQ(v, *fktest::Pixels(in).ConstPixel_real32(r, c2));
          continue;
        }
        // What remains of the gap is shared evenly about the mean of 0.4. For the absolute case
        // 0.002 is left, so Gb goes from 0.402 to 0.401 and Gr from 0.398 to 0.399.
        const double expect = (r & 1) ? 0.4 + c.want / 2 : 0.4 - c.want / 2;
        ASSERT_NEAR(v, expect, 2e-6) << r << " " << c2;
      }
  }
}

TEST(GreenBalanceStage, AColourModelBoundsTheMove) {
  fktest::ThreadedHost host;
  const dng_rect_int32 bounds(0, 0, 40, 40);
  dng_simple_image in(bounds, 1, kPixelType_real32, host.Allocator());
  FillGreens(in, 0.01);
  // A model predicting a ratio of exactly 1: no move allowed at all.
  dng_vector m(3);
  m[2] = 1.0;
  // The greens are 0.39 and 0.41, a ratio of about 1.051, well inside 0.5 to 2.0. Without the
  // model both would move by 0.01 to 0.4, a hundred times the tolerance below, so the model must
  // be what holds them.
  auto out = Balance(in, fk_green_split_params(false, 0.5, 2.0, m));
  for (int32_t r = 10; r < 30; ++r)
    for (int32_t c = 10; c < 30; ++c)
      ASSERT_NEAR(*fktest::Pixels(*out).ConstPixel_real32(r, c),
                  *fktest::Pixels(in).ConstPixel_real32(r, c), 1e-4);
}

// An engine negative with one noise function of the given scale.
std::unique_ptr<dng_negative> NoisyNegative(dng_host& host, double scale) {
  auto negative = host.MakeNegative();
  negative->SetModelName("Test Camera");
  negative->SetColorChannels(3);
  // A single function is enough for three channels: the DNG SDK applies a one-entry profile to
  // every plane.
  std::vector<dng_noise_function> f{dng_noise_function(scale, 1e-7)};
  negative->SetNoiseProfile(dng_noise_profile(f));
  return negative;
}

// Max green difference between the rows of one column away from the
// edges (where Gr and Gb rows meet), after
// the full pipe on a 16-bit mosaic with a constant green offset.
double GreenOffsetAfterPipe(double noiseScale, uint32_t greenSplit) {
  fk_host host;
  auto negative = NoisyNegative(host, noiseScale);
  auto* fk = dynamic_cast<fk_negative*>(negative.get());
  // ASSERT cannot be used in a function that returns a value. The failure is recorded here, and
  // the early return then avoids using a null pointer.
  EXPECT_TRUE(fk);
  if (!fk) return -1;
  const dng_rect_int32 bounds(0, 0, 64, 64);
  dng_simple_image in(bounds, 1, kPixelType_uint16, host.Allocator());
  for (int32_t r = 0; r < 64; ++r)
    for (int32_t c = 0; c < 64; ++c) {
      // Even rows hold red 9000 and Gr 19800, odd rows blue 16000 and Gb 20200, so the greens
      // start 400 codes apart.
      uint16_t v = (r & 1) ? 16000 : 9000;
      if ((r + c) & 1) v = (r & 1) ? 20200 : 19800;
      *fktest::Pixels(in).DirtyPixel_uint16(r, c) = v;
    }
  dng_simple_image out(bounds, 3, kPixelType_uint16, host.Allocator());
  RunFullBayerPipe(host, in, out, 0, greenSplit, 1.0, "Test Camera", 100, 0,
                   Vec3(0.5, 1, 0.7), *fk, false);
  double worst = 0;
  // The last row read is r + 1 = 48, so the margin of 16 pixels also keeps the lower neighbour
  // clear of the edge.
  for (int32_t r = 16; r < 48; ++r)
    for (int32_t c = 16; c < 48; ++c)
      worst = std::max(
          worst,
          std::fabs(double(*fktest::Pixels(out).ConstPixel_uint16(r, c, 1)) -
                    *fktest::Pixels(out).ConstPixel_uint16(r + 1, c, 1)));
  return worst;
}

// The bounds are set against the initial gap of 400 codes: under 40 means that at least nine
// tenths of it is gone, over 300 that most of it survived.
TEST(FullBayerPipe, HighNoiseBalancesGreensEvenWithoutASplitValue) {
  // Scale 1e-2: the flattened noise level k * 65535 is far above 1000,
  // and the offset lies within the limits of +-k/2.
  EXPECT_LT(GreenOffsetAfterPipe(1e-2, 0), 40.0);
  // Low noise, no split value: nothing balances the greens.
  EXPECT_GT(GreenOffsetAfterPipe(1e-9, 0), 300.0);
  // A split value balances them at any noise for an unlisted camera.
  EXPECT_LT(GreenOffsetAfterPipe(1e-9, 1), 40.0);
}

}  // namespace green_balance_test
