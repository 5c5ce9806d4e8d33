// The mask kernels: dab coverage and painting (plain, raise, auto mask),
// gradient ramps, plane blends and sums, the window statistics, and the
// SSE2 forms against the portable ones on rows laid out like the pipe's
// float buffers.
#include "fk/local/kernels/fk_mask_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"

namespace mask_kernels_test {

using namespace fk_mask_kernels;

// A float plane laid out like a pipe buffer: 16-byte aligned rows of
// (columns rounded up to 4) + 4 samples, allocated to the byte so that
// ASan sees any sample read or written past the end.
class Plane {
 public:
  Plane(uint32_t rows, uint32_t cols)
      : fRows(rows), fStep(((cols + 3) & ~3u) + 4), fData(Allocate()) {}
  Plane(const Plane& other)
      : fRows(other.fRows), fStep(other.fStep), fData(Allocate()) {
    std::memcpy(fData, other.fData, Size() * sizeof(float));
  }
  Plane& operator=(const Plane&) = delete;
  ~Plane() { ::operator delete[](fData, std::align_val_t(16)); }

  float* Row(uint32_t r) { return fData + size_t(r) * fStep; }
  int32_t Step() const { return int32_t(fStep); }
  size_t Size() const { return size_t(fRows) * fStep; }
  float* Data() { return fData; }
  void Fill(std::mt19937& random, float low, float high) {
    std::uniform_real_distribution<float> u(low, high);
    for (size_t i = 0; i < Size(); ++i) fData[i] = u(random);
  }

 private:
  float* Allocate() const { return new (std::align_val_t(16)) float[Size()]; }

  uint32_t fRows;
  uint32_t fStep;
  float* fData;
};

float Coverage(float d, float w) {
  // A dab of radius 1000 whose first column sits sqrt(D) radii right of
  // the centre: the one sample of a one-sample area.
  float s = 0.0f;
  PaintDab32(1.0f, 1.0f, &s, 1, 1000.0f, 1000.0f, w, 0.0f,
             1000.0f * std::sqrt(d), 1, 1);
  return s;
}

TEST(MaskKernels, DabCoverage) {
  struct Case {
    float d, w, coverage;
  } cases[] = {
      {0.25f, 0.0f, 0.1278191f}, {0.25f, 1.0f, 0.9999924f},
      {0.5f, 0.5f, 0.6864279f},  {0.0f, 0.3f, 1.0f},
      {1.0f, 0.0f, 0.0f},  // the edge is outside
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(DabCoverage(c.d, c.w), c.coverage, 5e-7f) << c.d << " " << c.w;
    EXPECT_NEAR(Coverage(c.d, c.w), c.coverage, 2e-6f) << c.d << " " << c.w;
  }
  const double d9 = std::pow(0.25, 9);
  EXPECT_NEAR(DabCoverage(0.25f, 1.0f), (1 - d9) * (1 - d9), 1e-7);
}

TEST(MaskKernels, DabsPaintTowardTheirValue) {
  // A 9 x 9 area around a dab of radius 4 centred on sample (4, 4).
  for (float start : {0.0f, 0.3f, 1.0f, -0.7f}) {
    std::vector<float> area(81, start);
    PaintDab32(1.0f, 1.0f, area.data(), 9, 4.0f, 4.0f, 0.0f, -4.0f, -4.0f, 9,
               9);
    EXPECT_FLOAT_EQ(area[40], 1.0f) << start;
    EXPECT_EQ(area[0], start) << "the corner is outside";
    EXPECT_EQ(area[4], start) << "the rim is outside";
    if (start < 1.0f) {
      EXPECT_GT(area[13], start);
    }
  }
  // An eraser dab lowers; flow scales the step.
  std::vector<float> area(81, 1.0f);
  PaintDab32(0.0f, 0.5f, area.data(), 9, 4.0f, 4.0f, 0.0f, -4.0f, -4.0f, 9, 9);
  EXPECT_FLOAT_EQ(area[40], 0.5f);

  // Raise changes only samples below the value.
  std::vector<float> mixed = {0.2f, 0.9f, 0.2f};
  PaintDabRaise32(0.5f, 1.0f, mixed.data(), 3, 10.0f, 10.0f, 1.0f, 0.0f, -1.0f,
                  1, 3);
  EXPECT_FLOAT_EQ(mixed[0], 0.5f);
  EXPECT_EQ(mixed[1], 0.9f);

  // A sample equal to the value is never written: -0 stays -0 under a
  // dab of value 0 (a write would make it +0).
  float negativeZero = -0.0f;
  for (auto kernel : {PaintDab32, PaintDabRaise32}) {
    kernel(0.0f, 1.0f, &negativeZero, 1, 2.0f, 2.0f, 0.5f, 0.0f, 0.0f, 1, 1);
    EXPECT_TRUE(std::signbit(negativeZero));
  }
  // A dab without extent paints nothing.
  float untouched = 0.25f;
  PaintDab32(1.0f, 1.0f, &untouched, 1, 0.0f, 2.0f, 0.5f, 0.0f, 0.0f, 1, 1);
  EXPECT_EQ(untouched, 0.25f);
}

TEST(MaskKernels, AutoMaskDabsWeighTheColourUnderThem) {
  const float reference[6] = {0.5f, 8.0f, 0.5f, 16.0f, 0.5f, 16.0f};
  std::vector<float> plain(81, 0.0f), at(81, 0.0f), far(81, 0.0f);
  std::vector<float> same(81, 0.5f), off(81, 0.5f);
  off[40] = 0.5f + 1.0f / 8.0f;  // distance times scale exactly 1
  PaintDab32(1.0f, 0.8f, plain.data(), 9, 4.0f, 4.0f, 0.2f, -4.0f, -4.0f, 9, 9);
  PaintAutoMaskDab32(1.0f, 0.8f, at.data(), 9, reference, same.data(),
                     same.data(), same.data(), 9, 4.0f, 4.0f, 0.2f, -4.0f,
                     -4.0f, 9, 9);
  EXPECT_EQ(at, plain);
  PaintAutoMaskDab32(1.0f, 0.8f, far.data(), 9, reference, off.data(), nullptr,
                     nullptr, 9, 4.0f, 4.0f, 0.2f, -4.0f, -4.0f, 9, 9);
  EXPECT_EQ(far[40], 0.0f);
  EXPECT_EQ(far[41], plain[41]);

  // Halfway out on plane 1: Z = 0.25, weight (1 - Z^2)^6.
  std::vector<float> half(81, 0.5f), partial(81, 0.0f);
  half[40] = 0.5f + 0.5f / 16.0f;
  PaintAutoMaskDab32(1.0f, 1.0f, partial.data(), 9, reference, same.data(),
                     half.data(), nullptr, 9, 4.0f, 4.0f, 0.2f, -4.0f, -4.0f, 9,
                     9);
  EXPECT_NEAR(partial[40], std::pow(1.0f - 0.0625f, 6.0f), 1e-6f);
  // Raise leaves a sample above the value.
  std::vector<float> high(81, 0.9f);
  PaintAutoMaskDabRaise32(0.5f, 1.0f, high.data(), 9, reference, same.data(),
                          nullptr, nullptr, 9, 4.0f, 4.0f, 0.2f, -4.0f, -4.0f,
                          9, 9);
  EXPECT_EQ(high[40], 0.9f);
}

TEST(MaskKernels, RampsBlendsAndSums) {
  float ramp[6];
  GradientRamp32(ramp, 3, 2, 3, 0.5, 0.0, 0.0, 0.0, 1.0);
  for (float r : ramp) EXPECT_FLOAT_EQ(r, 0.4375f);
  GradientRamp32(ramp, 3, 2, 3, -0.5, 0.5, 1.5, 0.0, 1.0);
  EXPECT_EQ(ramp[0], 0.0f);  // t -0.5 held at 0
  EXPECT_EQ(ramp[1], 0.0f);
  EXPECT_FLOAT_EQ(ramp[2], 0.4375f);
  EXPECT_EQ(ramp[3], 1.0f);  // t 1 and beyond
  GradientRamp32(ramp, 1, 1, 1, std::nan(""), 0, 0, 0, 1);
  EXPECT_EQ(ramp[0], 1.0f);  // NaN is held at high

  const float zero[2] = {0.0f, 0.0f}, full[2] = {1.0f, 1.0f};
  float dst[2] = {0.3f, -0.4f};
  BlendMaskPlane32(zero, 2, dst, 2, 0.8f, 1.0f, 1, 2);
  EXPECT_EQ(dst[0], 0.3f);
  BlendMaskPlane32(full, 2, dst, 2, 0.8f, 1.0f, 1, 2);
  EXPECT_FLOAT_EQ(dst[0], 0.8f);
  EXPECT_FLOAT_EQ(dst[1], 0.8f);
  float raise[2] = {0.3f, 0.9f}, lower[2] = {0.3f, 0.9f};
  BlendMaskPlaneRaise32(full, 2, raise, 2, 0.5f, 1.0f, 1, 2);
  BlendMaskPlaneLower32(full, 2, lower, 2, 0.5f, 1.0f, 1, 2);
  EXPECT_FLOAT_EQ(raise[0], 0.5f);
  EXPECT_EQ(raise[1], 0.9f);
  EXPECT_EQ(lower[0], 0.3f);
  EXPECT_FLOAT_EQ(lower[1], 0.5f);
  const float halfPlane[2] = {0.5f, -0.5f};
  float u[2] = {0.5f, 0.5f};
  UnionMaskPlanes32(halfPlane, 2, u, 2, 9.0f, 9.0f, 1, 2);
  EXPECT_FLOAT_EQ(u[0], 0.75f);
  EXPECT_FLOAT_EQ(u[1], 0.0f);

  struct Case {
    float a, b;
    bool clamp;
    float sum;      // a + b, also b added to a in place
    float doubled;  // 2 a
  } cases[] = {{0.8f, 0.7f, true, 1.0f, 1.0f},
               {0.8f, 0.7f, false, 1.5f, 1.6f},
               {-0.8f, -0.7f, true, -1.0f, -1.0f},
               {0.2f, 0.1f, true, 0.3f, 0.4f},
               {std::nanf(""), 0.0f, true, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
    float out = 0;
    WeightedSumPlanes32(&c.a, 1, 1.0f, &c.b, 1, 1.0f, &out, 1, 1, 1, c.clamp);
    EXPECT_FLOAT_EQ(out, c.sum);
    SumPlanes32(&c.a, 1, &c.b, 1, &out, 1, 1, 1, c.clamp);
    EXPECT_FLOAT_EQ(out, c.sum);
    ScalePlane32(2.0f, &c.a, 1, &out, 1, 1, 1, c.clamp);
    EXPECT_FLOAT_EQ(out, c.doubled);
    out = c.a;
    AddConstant32(c.b, &out, 1, 1, 1, c.clamp);
    EXPECT_FLOAT_EQ(out, c.sum);
  }
}

TEST(MaskKernels, WindowStatistics) {
  // Two planes over a 9 x 9 window: one flat, one a column ramp whose
  // mean sits on the centre column.
  std::vector<float> data(2 * 81);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) {
      data[r * 9 + c] = 0.25f;
      data[81 + r * 9 + c] = 0.1f * c;
    }
  float mean[2] = {}, variance[2] = {};
  ASSERT_TRUE(DabWindowStatistics32(data.data(), 9, 81, 2, 4.5f, 4.5f, -4.0f,
                                    -4.0f, 9, 9, mean, variance));
  EXPECT_NEAR(mean[0], 0.25f, 1e-6f);
  EXPECT_NEAR(variance[0], 0.0f, 1e-6f);
  EXPECT_NEAR(mean[1], 0.4f, 1e-6f);
  EXPECT_GT(variance[1], 0.0f);
  EXPECT_FALSE(DabWindowStatistics32(data.data(), 9, 81, 2, 0.0f, 4.5f, -4.0f,
                                     -4.0f, 9, 9, mean, variance));
}

TEST(MaskKernels, NineSlotsHaveSSE2Forms) {
  const fk_kernel_suite& p = PortableKernelSuite();
  const fk_kernel_suite& s = SSE2KernelSuite();
  EXPECT_EQ(p.PaintDab32, &PaintDab32);
  EXPECT_EQ(s.BlendMaskPlaneRaise32, p.BlendMaskPlaneRaise32);
  EXPECT_EQ(s.BlendMaskPlaneLower32, p.BlendMaskPlaneLower32);
  EXPECT_EQ(s.UnionMaskPlanes32, p.UnionMaskPlanes32);
  EXPECT_EQ(s.AddConstant32, p.AddConstant32);
  EXPECT_EQ(s.DabWindowStatistics32, p.DabWindowStatistics32);
#if defined(__x86_64__)
  EXPECT_NE(s.PaintDab32, p.PaintDab32);
  EXPECT_NE(s.PaintAutoMaskDabRaise32, p.PaintAutoMaskDabRaise32);
  EXPECT_NE(s.GradientRamp32, p.GradientRamp32);
  EXPECT_NE(s.ScalePlane32, p.ScalePlane32);
#endif
}

// Runs `run(table, dst, first column)` with the portable and the SSE2
// table on equal planes, the area starting at each alignment; samples
// outside the area must stay as they were to the bit, those inside agree
// within single-precision rounding.
template <class Run>
void ExpectTwinsAgree(const char* name, uint32_t rows, uint32_t cols, float low,
                      float high, Run run) {
  std::mt19937 random(5);
  for (uint32_t shift = 0; shift < 4; ++shift) {
    SCOPED_TRACE(std::string(name) + " shift " + std::to_string(shift));
    const uint32_t width = cols - shift;
    Plane before(rows, cols);
    before.Fill(random, low, high);
    Plane portable(before), sse2(before);
    run(PortableKernelSuite(), portable, shift, width);
    run(SSE2KernelSuite(), sse2, shift, width);
    int changed = 0;
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < uint32_t(before.Step()); ++c) {
        const float b = before.Row(r)[c];
        const float p = portable.Row(r)[c];
        const float s = sse2.Row(r)[c];
        if (c < shift || c >= shift + width) {
          ASSERT_EQ(std::memcmp(&b, &s, 4), 0) << r << "," << c;
          ASSERT_EQ(std::memcmp(&b, &p, 4), 0) << r << "," << c;
        } else {
          ASSERT_NEAR(s, p, 1e-6f) << r << "," << c;
          changed += p != b;
        }
      }
    EXPECT_GT(changed, 0);
  }
}

TEST(MaskKernels, SSE2FormsMatchThePortableOnes) {
  const uint32_t rows = 13, cols = 27;
  Plane src0(rows, cols), src1(rows, cols), src2(rows, cols);
  std::mt19937 random(9);
  src0.Fill(random, 0.40f, 0.60f);
  src1.Fill(random, 0.45f, 0.55f);
  src2.Fill(random, 0.45f, 0.55f);
  const float reference[6] = {0.5f, 8.0f, 0.5f, 16.0f, 0.5f, 16.0f};

  // Dabs across the area's edges, fully inside, and left of it.
  struct Dab {
    float rowOffset, colOffset, radiusRows, radiusCols, weight;
  } dabs[] = {{-6.4f, -11.7f, 7.3f, 9.1f, 0.3f},
              {2.5f, -3.2f, 6.0f, 6.0f, 1.0f},
              {-6.0f, -13.0f, 3.5f, 4.25f, 0.0f},
              {-6.0f, 6.0f, 5.0f, 5.0f, 0.5f}};
  for (const Dab& d : dabs) {
    auto plain = [&](const fk_kernel_suite& k, Plane& dst, uint32_t shift,
                     uint32_t width) {
      k.PaintDab32(0.9f, 0.7f, dst.Data() + shift, dst.Step(), d.radiusRows,
                   d.radiusCols, d.weight, d.rowOffset, d.colOffset + shift,
                   rows, width);
      k.PaintDabRaise32(0.95f, 0.6f, dst.Data() + shift, dst.Step(),
                        d.radiusRows, d.radiusCols, d.weight, d.rowOffset,
                        d.colOffset + shift, rows, width);
    };
    auto autoMask = [&](const fk_kernel_suite& k, Plane& dst, uint32_t shift,
                        uint32_t width) {
      k.PaintAutoMaskDab32(0.1f, 0.9f, dst.Data() + shift, dst.Step(),
                           reference, src0.Data() + shift, src1.Data() + shift,
                           src2.Data() + shift, src0.Step(), d.radiusRows,
                           d.radiusCols, d.weight, d.rowOffset,
                           d.colOffset + shift, rows, width);
      k.PaintAutoMaskDabRaise32(0.9f, 0.9f, dst.Data() + shift, dst.Step(),
                                reference, src0.Data() + shift, nullptr,
                                nullptr, src0.Step(), d.radiusRows,
                                d.radiusCols, d.weight, d.rowOffset,
                                d.colOffset + shift, rows, width);
    };
    if (d.colOffset > 0.0f) {
      // Left of the area: nothing to paint in either form.
      Plane a(rows, cols), b(rows, cols);
      a.Fill(random, 0, 1);
      std::memcpy(b.Data(), a.Data(), a.Size() * 4);
      plain(SSE2KernelSuite(), b, 0, cols);
      EXPECT_EQ(std::memcmp(a.Data(), b.Data(), a.Size() * 4), 0);
      continue;
    }
    ExpectTwinsAgree("PaintDab32", rows, cols, 0.0f, 1.0f, plain);
    ExpectTwinsAgree("PaintAutoMaskDab32", rows, cols, 0.0f, 1.0f, autoMask);
  }

  ExpectTwinsAgree("BlendMaskPlane32", rows, cols, -1.0f, 1.0f,
                   [&](const fk_kernel_suite& k, Plane& dst, uint32_t shift,
                       uint32_t width) {
                     k.BlendMaskPlane32(src0.Data() + shift + 1, src0.Step(),
                                        dst.Data() + shift, dst.Step(), 0.7f,
                                        0.8f, rows, width - 1);
                   });
  ExpectTwinsAgree("GradientRamp32", rows, cols, 0.0f, 1.0f,
                   [&](const fk_kernel_suite& k, Plane& dst, uint32_t shift,
                       uint32_t width) {
                     k.GradientRamp32(dst.Data() + shift, dst.Step(), rows,
                                      width, -0.3, 0.041, 0.07, 0.0, 1.0);
                   });
  for (bool clamp : {false, true}) {
    ExpectTwinsAgree(
        "Sums", rows, cols, -1.0f, 1.0f,
        [&](const fk_kernel_suite& k, Plane& dst, uint32_t shift,
            uint32_t width) {
          k.SumPlanes32(src0.Data() + shift, src0.Step(), src1.Data() + 3,
                        src1.Step(), dst.Data() + shift, dst.Step(), rows,
                        width, clamp);
          k.WeightedSumPlanes32(dst.Data() + shift, dst.Step(), 0.75f,
                                src2.Data() + shift, src2.Step(), 1.5f,
                                dst.Data() + shift, dst.Step(), rows, width,
                                clamp);
          k.ScalePlane32(1.7f, dst.Data() + shift, dst.Step(),
                         dst.Data() + shift, dst.Step(), rows, width, clamp);
        });
  }
}

}  // namespace mask_kernels_test
