// Merging the two readings of SR sensors: the dark-fraction test, the
// dropped-R scaling, both fits and the curve, the merge rule, R smoothing
// and the whole merge through each camera group's entry point.
#include "fk/pipe/fk_fuji_sr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "dng/color/dng_matrix.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/writer/dng_image_writer.h"
#include "fast_bayer_test_support.h"
#include "fk/demosaic/fk_mosaic_info.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/pipe/fk_image.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "pipe_test_stages.h"
#include "tests/dng/dng_test_util.h"

namespace fuji_sr_test {

using fktest::ThreadedHost;
using SampleFn = std::function<uint32_t(int32_t, int32_t, uint32_t)>;

dng_pixel_buffer PlanarBuffer(const dng_rect_int32& b, uint32_t planes,
                              std::vector<uint16_t>& data) {
  data.resize(size_t(b.H()) * b.W() * planes);
  dng_pixel_buffer buffer;
  buffer.fArea = b;
  buffer.fPlanes = planes;
  buffer.fColStep = 1;
  buffer.fRowStep = int32_t(b.W());
  buffer.fPlaneStep = int32_t(b.W() * b.H());
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fData = data.data();
  return buffer;
}

// An image of planar samples: plane by plane, each row by row.
std::unique_ptr<dng_image> PlanarImage(int32_t rows, int32_t cols,
                                       uint32_t planes,
                                       std::vector<uint16_t>& data) {
  auto image =
      std::make_unique<fk_image>(dng_rect_int32(0, 0, rows, cols), planes,
                                 kPixelType_uint16, DefaultMemoryAllocator());
  dng_pixel_buffer b = PlanarBuffer(image->Bounds(), planes, data);
  image->StorePixels(b);
  return image;
}

std::unique_ptr<dng_image> MakeImage(int32_t rows, int32_t cols,
                                     uint32_t planes, const SampleFn& f) {
  std::vector<uint16_t> data(size_t(rows) * cols * planes);
  uint16_t* out = data.data();
  for (uint32_t p = 0; p < planes; ++p)
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) *out++ = uint16_t(f(r, c, p));
  return PlanarImage(rows, cols, planes, data);
}

std::vector<uint16_t> ReadAll(const dng_image& image) {
  std::vector<uint16_t> data;
  dng_pixel_buffer b = PlanarBuffer(image.Bounds(), image.Planes(), data);
  image.FetchPixels(b);
  return data;
}

dng_matrix_3by3 Identity() { return dng_matrix_3by3(1.0, 1.0, 1.0); }

TEST(FujiSR, FractionCountsAPixelOnlyWhenAllPlanesAreBelow) {
  ThreadedHost host;
  // Level 0.5 is 32768: a pixel counts when every plane is at most 32767.
  const uint16_t px[5][3] = {{32767, 32767, 32767},
                             {32768, 0, 0},
                             {0, 32768, 0},
                             {0, 0, 32768},
                             {0, 0, 0}};
  auto s = MakeImage(1, 5, 3,
                     [&](int32_t, int32_t c, uint32_t p) { return px[c][p]; });
  EXPECT_DOUBLE_EQ(FujiFractionBelow(0.5, *s, host), 2.0 / 5.0);
}

TEST(FujiSR, DroppedRScalesSByTheDefaultRatio) {
  ThreadedHost host;
  struct Case {
    double ratio;
    uint32_t k;
  };
  for (const Case& c : {Case{12.0, 21}, Case{14.0, 18}}) {
    auto s = MakeImage(20, 30, 3, [](int32_t r, int32_t col, uint32_t p) {
      return uint32_t(r * 1000 + col * 30 + p) % 40000;
    });
    const std::vector<uint16_t> before = ReadAll(*s);
    std::unique_ptr<dng_image> r;
    FujiSRParams params;
    params.fDefaultRatio = c.ratio;
    // Everything lies below 0.8: R is not used.
    auto merged = MergeFujiSR(host, s, r, params);
    ASSERT_TRUE(merged);
    EXPECT_FALSE(s);
    const std::vector<uint16_t> after = ReadAll(*merged);
    for (size_t i = 0; i < before.size(); ++i)
      ASSERT_EQ(after[i], (c.k * before[i] + 128) >> 8) << c.ratio << " " << i;
  }
}

// S dark but for one pixel, R a scaled copy: the fraction is exactly
// 999/1000.
struct SRPair {
  std::unique_ptr<dng_image> s;
  std::unique_ptr<dng_image> r;
};

SRPair DarkPair() {
  SRPair pair;
  pair.s = MakeImage(10, 100, 3, [](int32_t r, int32_t c, uint32_t) {
    return (r == 5 && c == 50) ? 60000u : 1000u;
  });
  pair.r = MakeImage(10, 100, 3, [](int32_t r, int32_t c, uint32_t) {
    return (r == 5 && c == 50) ? 5000u : 83u;
  });
  return pair;
}

TEST(FujiSR, FractionEqualToTheMaximumStillFits) {
  ThreadedHost host;
  SRPair probe = DarkPair();
  const double f = FujiFractionBelow(0.8, *probe.s, host);
  ASSERT_EQ(f, 0.999);
  for (bool atMaximum : {true, false}) {
    SRPair pair = DarkPair();
    FujiSRParams params;
    params.fRMatrix = Identity();
    params.fMaxFraction = atMaximum ? f : std::nextafter(f, 0.0);
    auto merged = MergeFujiSR(host, pair.s, pair.r, params);
    EXPECT_FALSE(pair.s);
    EXPECT_FALSE(pair.r);
    const std::vector<uint16_t> out = ReadAll(*merged);
    const uint16_t bright = out[5 * 100 + 50];
    // The dropped path scales 60000 by 21/256; the fit blends in R.
    if (atMaximum) {
      EXPECT_NE(bright, (21u * 60000 + 128) >> 8);
    } else {
      EXPECT_EQ(bright, (21u * 60000 + 128) >> 8);
    }
  }
}

// A joint histogram with `count` samples at each R level v in [first,
// last], S following s(r).
struct Histogram {
  std::vector<uint32_t> counts = std::vector<uint32_t>(65536, 0);
  std::vector<uint64_t> sums = std::vector<uint64_t>(65536, 0);
  void Add(uint32_t first, uint32_t last, uint32_t count,
           const std::function<double(double)>& s) {
    for (uint32_t v = first; v <= last; ++v) {
      counts[v] += count;
      sums[v] += uint64_t(std::llround(s(v / 65535.0) * 65535.0) * count);
    }
  }
};

TEST(FujiSR, FirstFitKeepsTheDefaultWithoutLowLevels) {
  Histogram h;
  FujiSRParams params;
  // Every S mean in 0..V1 is above the fit limit.
  h.Add(0, 6000, 10, [](double) { return 0.6; });
  const FujiCurveFit fit =
      FitFujiHistogram(params, h.counts.data(), h.sums.data());
  EXPECT_EQ(fit.k1, params.fDefaultRatio);
}

TEST(FujiSR, SecondFitFallsBackToAStraightLine) {
  FujiSRParams params;
  struct Case {
    const char* name;
    std::function<double(double)> s;
    bool curved;
    double a;  // expected slope, 0 = only range-checked
  };
  const Case cases[] = {
      {"curving down", [](double r) { return 12 * r - 20 * r * r; }, true, 12},
      {"curving up", [](double r) { return 10 * r + 50 * r * r; }, false, 0},
      {"too steep", [](double r) { return 30 * r - 10 * r * r; }, false, 24},
      {"too flat", [](double r) { return 3 * r - 1 * r * r; }, false, 6},
  };
  for (const Case& c : cases) {
    Histogram h;
    h.Add(1, 6000, 1000, c.s);
    const FujiCurveFit fit =
        FitFujiHistogram(params, h.counts.data(), h.sums.data());
    EXPECT_EQ(fit.b < 0, c.curved) << c.name;
    if (!c.curved) {
      EXPECT_EQ(fit.b, 0.0) << c.name;
    }
    EXPECT_GE(fit.a, params.fMinRatio) << c.name;
    EXPECT_LE(fit.a, params.fMaxRatio) << c.name;
    if (c.a != 0) {
      EXPECT_NEAR(fit.a, c.a, 0.01) << c.name;
    }
  }
  // No samples in the second fit: the default ratio, straight.
  Histogram empty;
  const FujiCurveFit fit =
      FitFujiHistogram(params, empty.counts.data(), empty.sums.data());
  EXPECT_EQ(fit.k1, params.fDefaultRatio);
  EXPECT_EQ(fit.a, params.fDefaultRatio);
  EXPECT_EQ(fit.b, 0.0);
}

TEST(FujiSR, CurveIsFullScaleAtAndAboveItsLimit) {
  FujiSRParams params;
  for (auto s :
       {std::function<double(double)>(
            [](double r) { return 12 * r - 20 * r * r; }),
        std::function<double(double)>([](double r) { return 14 * r; })}) {
    Histogram h;
    h.Add(1, 6000, 1000, s);
    const FujiCurveFit fit =
        FitFujiHistogram(params, h.counts.data(), h.sums.data());
    ASSERT_GT(fit.sL, 0.0);
    ASSERT_LE(fit.sL, params.fCurveLimit);
    std::vector<uint16_t> curve(65536);
    MakeFujiCurve(fit, curve.data());
    EXPECT_EQ(curve[0], 0);
    for (uint32_t i = 1; i < 65536; ++i) {
      ASSERT_GE(curve[i], curve[i - 1]) << i;
      if (i / 65535.0 >= fit.sL) {
        ASSERT_EQ(curve[i], 65535) << i;
      }
    }
    EXPECT_LT(curve[uint32_t(fit.sL * 65535.0) - 2], 65535);
  }
}

TEST(FujiSR, MergeRule) {
  // R limit 0.075: k = 19, e = 1707, C = 3647.
  const uint32_t k = 19, e = 1707;
  struct Case {
    uint32_t s, r, out;
  };
  const uint32_t a1 = (k * 49151 + 128) >> 8;
  const uint32_t a2 = (k * 65535 + 128) >> 8;
  const uint32_t a3 = (k * 49300 + 128) >> 8;
  const uint32_t w3 =
      ((a3 + 10 - ((k * 49151) >> 8)) * e + (49300 - 49151) * 512) >> 8;
  const Case cases[] = {
      {49151, 60000, a1},                    // S not above the knee
      {60000, 100, (k * 60000 + 128) >> 8},  // R not above A
      {65535, 5000, 5000},                   // weight past 32768: R itself
      {49300, a3 + 10, a3 + ((w3 * 10 + 16384) >> 15)},  // a blend
      {65535, a2, a2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FujiMergeSample(c.s, c.r, k, e), c.out) << c.s << " " << c.r;
}

TEST(FujiSR, MergeStageTakesItsConstantsFromTheRLimit) {
  ThreadedHost host;
  // S spans the knee at 49151, R lies both sides of S on R's scale.
  auto sv = [](int32_t r, int32_t c, uint32_t p) {
    return uint32_t(46000 + 97 * c + 331 * r + 1000 * p);
  };
  auto rv = [](int32_t r, int32_t c, uint32_t p) {
    return uint32_t(2000 + 211 * c + 13 * r + 400 * p);
  };
  for (double x : {0.075, 0.0625, 0.1}) {
    auto s = MakeImage(12, 20, 3, sv);
    auto r = MakeImage(12, 20, 3, rv);
    RunFujiMerge(*s, *r, x, host);
    const uint32_t k = uint32_t(256 * x + 0.5), e = uint32_t(128 / x + 0.5);
    const std::vector<uint16_t> out = ReadAll(*s);
    size_t blended = 0;
    for (uint32_t p = 0; p < 3; ++p)
      for (int32_t row = 0; row < 12; ++row)
        for (int32_t c = 0; c < 20; ++c) {
          const uint32_t a = sv(row, c, p), b = rv(row, c, p);
          const uint16_t want = FujiMergeSample(a, b, k, e);
          if (want != FujiMergeSample(a, b, k, 0)) ++blended;
          ASSERT_EQ(out[(size_t(p) * 12 + row) * 20 + c], want)
              << x << " " << p << " " << row << " " << c;
        }
    EXPECT_GT(blended, 0u) << x;
  }
}

TEST(FujiSR, FitReadsRLevelsAgainstSMeans) {
  ThreadedHost host;
  // S 13 times as sensitive as R: the fits find 13, the curve ends at
  // R = 0.9 / 13, and S comes out on R's scale divided by that limit.
  auto rv = [](int32_t r, int32_t c, uint32_t p) {
    return uint32_t(r * 60 + c + 1500 * p) % 5000;
  };
  auto s = MakeImage(80, 60, 3, [&](int32_t r, int32_t c, uint32_t p) {
    return 13 * rv(r, c, p);
  });
  auto r = MakeImage(80, 60, 3, rv);
  FujiSRParams params;
  const double rL = FitFujiCurve(params, host, *s, *r);
  EXPECT_NEAR(rL, 0.9 / 13, 1e-4);
  const std::vector<uint16_t> out = ReadAll(*s);
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t row = 0; row < 80; ++row)
      for (int32_t c = 0; c < 60; ++c) {
        const double want =
            std::min(65535.0, rv(row, c, p) / 65535.0 / rL * 65535.0);
        ASSERT_NEAR(out[(size_t(p) * 80 + row) * 60 + c], want, 3.0)
            << p << " " << row << " " << c;
      }
}

// Smoothing R alone: a pipe of the image through the stage.
std::vector<uint16_t> SmoothR(dng_host& host, const dng_image& src) {
  fk_image dst(src.Bounds(), 3, kPixelType_uint16, DefaultMemoryAllocator());
  fk_stage_get_image get(src);
  fk_stage_fuji_smooth_r smooth;
  fk_stage_put_image put(dst, false);
  fk_pipe pipe;
  pipe.Append(&get, false);
  pipe.Append(&smooth, false);
  pipe.Append(&put, false);
  pipe.Run(host, src.Bounds(), 1, 0);
  return ReadAll(dst);
}

TEST(FujiSR, SmoothingTouchesOnlyDarkNeighbourhoods) {
  ThreadedHost host;
  // Bright field with a spike: every smoothed value is at least 8192.
  auto bright = MakeImage(12, 15, 3, [](int32_t r, int32_t c, uint32_t) {
    return (r == 6 && c == 7) ? 60000u : 9000u + uint32_t(r * 3 + c);
  });
  EXPECT_EQ(SmoothR(host, *bright), ReadAll(*bright));

  // A lone 1 among zeros smooths to 0 and takes that value.
  auto dark = MakeImage(12, 15, 3, [](int32_t r, int32_t c, uint32_t) {
    return (r == 6 && c == 7) ? 1u : 0u;
  });
  const std::vector<uint16_t> out = SmoothR(host, *dark);
  for (uint16_t v : out) ASSERT_EQ(v, 0);

  // In between, a dark sample moves part of the way to its smoothed value.
  auto mid = MakeImage(12, 15, 3, [](int32_t r, int32_t c, uint32_t) {
    return (r == 6 && c == 7) ? 6000u : 2000u;
  });
  const std::vector<uint16_t> m = SmoothR(host, *mid);
  const uint16_t centre = m[6 * 15 + 7];
  const uint32_t smoothed = (6000 * 4 + 2000 * 12 + 8) >> 4;  // 3000
  EXPECT_LT(centre, 6000);
  EXPECT_GT(centre, smoothed);
  // e + (8192 - U) / 8192 of the way to U.
  EXPECT_NEAR(centre, 6000 - (6000.0 - smoothed) * (8192 - smoothed) / 8192,
              1.0);
}

TEST(FujiSR, WholeMergeThroughEachEntryPoint) {
  ThreadedHost host;
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> level(0, 5000);
  for (auto entry :
       {&MergeFujiSR_F700, &MergeFujiSR_S3Pro, &MergeFujiSR_S5Pro}) {
    for (bool reduced : {false, true}) {
      std::vector<uint32_t> rv(40 * 50 * 3);
      for (auto& v : rv) v = level(rng);
      auto r = MakeImage(40, 50, 3, [&](int32_t row, int32_t c, uint32_t p) {
        return rv[(size_t(row) * 50 + c) * 3 + p];
      });
      auto s = MakeImage(40, 50, 3, [&](int32_t row, int32_t c, uint32_t p) {
        return std::min<uint32_t>(65535,
                                  rv[(size_t(row) * 50 + c) * 3 + p] * 13);
      });
      const dng_image* sAddress = s.get();
      auto merged = entry(host, s, r, reduced);
      EXPECT_EQ(merged.get(), sAddress);
      EXPECT_FALSE(s);
      EXPECT_FALSE(r);
      EXPECT_EQ(merged->Planes(), 3u);
    }
  }
}

TEST(FujiSR, EntryPointsByModel) {
  EXPECT_EQ(FujiSRMergeForModel("FUJIFILM FinePix F710"), &MergeFujiSR_F700);
  EXPECT_EQ(FujiSRMergeForModel("Fujifilm FinePix S20Pro"), &MergeFujiSR_F700);
  EXPECT_EQ(FujiSRMergeForModel("fujifilm finepix s3pro"), &MergeFujiSR_S3Pro);
  EXPECT_EQ(FujiSRMergeForModel("Fujifilm IS Pro"), &MergeFujiSR_S5Pro);
  EXPECT_EQ(FujiSRMergeForModel("Fujifilm FinePix S5Pro"), &MergeFujiSR_S5Pro);
  EXPECT_EQ(FujiSRMergeForModel("Fujifilm FinePix S5"), nullptr);
  const FujiSRParams f700 = FujiSRParams_F700(false);
  EXPECT_TRUE(f700.fSmoothR);
  EXPECT_FALSE(FujiSRParams_F700(true).fSmoothR);
  EXPECT_EQ(FujiSRParams_S3Pro(false).fROffset, dng_point_int32(0, 1));
  EXPECT_EQ(FujiSRParams_S5Pro(true).fROffset, dng_point_int32(0, 0));
  EXPECT_EQ(FujiSRParams_S5Pro(true).fDefaultRatio, 14.0);
}

}  // namespace fuji_sr_test

namespace fuji_sr_test {

// A scene up to about three times S's full scale; the R reading is 14
// times less sensitive and never clips.
uint32_t SRScene(int32_t r, int32_t c) {
  return uint32_t(1500 + 2900 * c + 150 * (r % 17) + 40 * ((r * 7 + c) % 13));
}

// A negative of `model` whose stage 2 holds the two readings of an RGGB
// mosaic: S in plane 0 (clipped), R in plane 1.
std::unique_ptr<fk_negative> SRNegative(fk_host& host, const char* model,
                                        int32_t rows, int32_t cols) {
  auto negative = fk_negative::Make(host);
  negative->SetModelName(model);
  negative->SetColorChannels(3);
  negative->NeedMosaicInfo();
  auto* info = dynamic_cast<fk_mosaic_info*>(negative->GetMosaicInfo());
  const uint8_t rggb[4] = {0, 1, 1, 2};
  fktest::SetBayerInfo(*info, rggb, dng_point_int32(rows, cols));
  const int32_t wrap = cols / 2;
  // Both readings in one pass without a call per sample: this file is built
  // unoptimised and the large mosaics hold millions of samples.
  std::vector<uint16_t> data(size_t(rows) * cols * 2);
  uint16_t* s = data.data();
  uint16_t* rReading = s + size_t(rows) * cols;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      // Colour by filter position; the scene repeats across wide mosaics.
      const uint32_t colour = ((r & 1) == 0 && (c & 1) == 0) ? 9
                              : ((r & 1) && (c & 1))         ? 7
                                                             : 10;
      const uint64_t v = uint64_t(SRScene(r, c % wrap)) * colour / 10;
      *s++ = uint16_t(std::min<uint64_t>(v, 65535));
      *rReading++ = uint16_t(v / 14);
    }
  negative->SetStage2Image(PlanarImage(rows, cols, 2, data));
  return negative;
}

// What the SR step should make: each reading demosaicked on its own, then
// merged by `entry`.
std::vector<uint16_t> SeparateReadingsMerged(fk_host& host, FujiSRMerge entry,
                                             int32_t rows, int32_t cols,
                                             bool reduced) {
  auto negative = SRNegative(host, "Reference", rows, cols);
  negative->InterpolateStage3(host, 0);
  std::unique_ptr<dng_image> s = std::move(negative->Stage3ImageHolder());
  negative->InterpolateStage3(host, 1);
  std::unique_ptr<dng_image> r = std::move(negative->Stage3ImageHolder());
  return ReadAll(*entry(host, s, r, reduced));
}

TEST(FujiSRNegative, SRModelsMergeTheirTwoReadings) {
  const struct {
    const char* model;
    FujiSRMerge entry;
  } cases[] = {{"Fujifilm FinePix F700", &MergeFujiSR_F700},
               {"FUJIFILM FINEPIX S3PRO", &MergeFujiSR_S3Pro},
               {"Fujifilm IS Pro", &MergeFujiSR_S5Pro}};
  for (const auto& c : cases) {
    fk_host host;
    auto negative = SRNegative(host, c.model, 40, 48);
    negative->BuildStage3Image(host, -1);
    ASSERT_NE(negative->Stage3Image(), nullptr) << c.model;
    EXPECT_EQ(negative->Stage3Image()->Planes(), 3u);
    EXPECT_EQ(
        negative->Stage3BuildNumber(),
        fk_negative::kStage3BuildNumber + fk_negative::kSuperCCDBuildOffset);
    EXPECT_FALSE(negative->IsPreview());
    EXPECT_EQ(ReadAll(*negative->Stage3Image()),
              SeparateReadingsMerged(host, c.entry, 40, 48, false))
        << c.model;
  }
}

TEST(FujiSRNegative, OtherModelsDemosaicTheFirstReading) {
  fk_host host;
  auto negative = SRNegative(host, "Fujifilm FinePix S5", 40, 48);
  negative->SetBaselineExposure(1.0);
  negative->BuildStage3Image(host, -1);
  EXPECT_EQ(negative->Stage3BuildNumber(), fk_negative::kStage3BuildNumber);
  EXPECT_EQ(negative->Stage3Gain(), 2.0);

  auto reference = SRNegative(host, "Reference", 40, 48);
  reference->InterpolateStage3(host, 0);
  EXPECT_EQ(ReadAll(*negative->Stage3Image()),
            ReadAll(*reference->Stage3Image()));
}

TEST(FujiSRNegative, OneReadingGoesTheUsualWay) {
  // An SR camera's name on a single reading: nothing to merge.
  fk_host host;
  auto negative = SRNegative(host, "Fujifilm FinePix S3Pro", 40, 48);
  negative->SetStage2Image(MakeImage(
      40, 48, 1, [](int32_t r, int32_t c, uint32_t) { return SRScene(r, c); }));
  negative->MergeStage3(host);
  ASSERT_NE(negative->Stage3Image(), nullptr);
  EXPECT_EQ(negative->Stage3BuildNumber(), fk_negative::kStage3BuildNumber);
  EXPECT_EQ(negative->Stage3Image()->Planes(), 3u);
}

TEST(FujiSRNegative, ReducedReadingsKeepAnAnalysisSizedLevel) {
  // A preferred size of 500 alone would reduce this 1900-pixel mosaic
  // further; the step keeps 900 pixels a side, so 2 x 2.
  fk_host host;
  host.SetPreferredSize(500);
  auto negative = SRNegative(host, "Fujifilm FinePix S5Pro", 1900, 1900);
  negative->BuildStage3Image(host, -1);
  EXPECT_EQ(host.MinimumSize(), 0u);
  EXPECT_TRUE(negative->IsPreview());
  ASSERT_NE(negative->Stage3Image(), nullptr);
  EXPECT_EQ(negative->Stage3Image()->Width(), 950u);

  fk_host reference;
  reference.SetPreferredSize(500);
  reference.SetMinimumSize(900);
  const std::vector<uint16_t> merged = ReadAll(*negative->Stage3Image());
  EXPECT_EQ(merged, SeparateReadingsMerged(reference, &MergeFujiSR_S5Pro, 1900,
                                           1900, true));
  // The reduced settings matter: full-size ones shift R by a column.
  EXPECT_NE(merged, SeparateReadingsMerged(reference, &MergeFujiSR_S5Pro, 1900,
                                           1900, false));
}

// A DNG written by our own writer: an R G / G B mosaic of 12-bit samples
// with two readings a pixel, as SR cameras record them.
std::string TwoReadingDng(const char* model) {
  fk_host host;
  auto negative = twtest::BayerNegative(host, 48, 64, model);
  negative->SetStage1Image(
      twtest::PatternImage(host, 48, 64, 2, kPixelType_uint16, 0x0FFF));
  dng_memory_stream file(host.Allocator());
  dng_image_writer writer;
  writer.WriteDng(host, file, *negative, nullptr, 1, nullptr);
  std::string bytes(size_t(file.TotalLength()), '\0');
  file.SeekForReading(0);
  file.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

std::unique_ptr<fk_negative> ReadBytes(const std::string& bytes,
                                       int32_t stage3Plane = -1) {
  fk_host host;
  host.SetSourceName("SR.DNG");
  host.SetStage3Plane(stage3Plane);
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  return ReadNegative(host, stream);
}

TEST(FujiSRNegative, AFileWithTwoReadingsIsReadMerged) {
  const std::string bytes = TwoReadingDng("Fujifilm FinePix S3Pro");
  auto merged = ReadBytes(bytes);
  ASSERT_NE(merged->Stage3Image(), nullptr);
  EXPECT_EQ(merged->Stage3BuildNumber(), fk_negative::kStage3BuildNumber +
                                             fk_negative::kSuperCCDBuildOffset);
  EXPECT_TRUE(merged->HasLevel(0));

  // The same file read one reading at a time, merged here.
  fk_host host;
  auto first = ReadBytes(bytes, 0);
  auto second = ReadBytes(bytes, 1);
  EXPECT_EQ(first->Stage3BuildNumber(), fk_negative::kStage3BuildNumber);
  std::unique_ptr<dng_image> s = std::move(first->Stage3ImageHolder());
  std::unique_ptr<dng_image> r = std::move(second->Stage3ImageHolder());
  EXPECT_EQ(ReadAll(*merged->Stage3Image()),
            ReadAll(*MergeFujiSR_S3Pro(host, s, r, false)));

  // Another camera's file of two readings keeps the first.
  auto plain = ReadBytes(TwoReadingDng("Test Camera"));
  EXPECT_EQ(plain->Stage3BuildNumber(), fk_negative::kStage3BuildNumber);
  EXPECT_EQ(ReadAll(*plain->Stage3Image()),
            ReadAll(*ReadBytes(bytes, 0)->Stage3Image()));
}

}  // namespace fuji_sr_test
