/*
 * Runs single curve kernels over a fixed list of inputs and compares them with formulas worked out
 * in double precision. RunOp packs the inputs into pixels, applies one step and unpacks the
 * results, while Table and Lerp give the reference for sampled curves. The cases concentrate on
 * the places where a kernel changes its rule: table ends, breakpoints, negative values and NaN.
 * The suite is parameterised over kernel tables, which the fixture sets before a test and restores
 * afterwards.
 */
#include "chrel/kernels/curve_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "tests/chrel/kernel_table_param.h"

namespace curve_kernels_test {

using namespace chrel;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

// Inputs inside and outside 0..1, on table nodes and between them.
const std::vector<float> kInputs = {-1.5f, -1.0f,       -0.5f, -0.25f, -0.01f,
                                    0.0f,  1.0f / 4096, 0.01f, 0.05f,  0.2f,
                                    0.25f, 0.3333f,     0.5f,  0.75f,  0.999f,
                                    1.0f,  1.01f,       1.5f,  3.0f};

// A table with entry i = f(i / last), with the copies beyond both ends.
struct Table {
  std::vector<float> elements;
  // Room for the last + 1 entries, a copy on either side and some spare floats. For last = 2048
  // the entries sit at elements 1 to 2049 and the copies at 0 and 2050.
  Table(uint32_t last, const std::function<double(double)>& f)
      : elements(last + 8) {
    for (uint32_t i = 0; i <= last; ++i)
      elements[i + 1] = float(f(double(i) / last));
    elements[0] = elements[1];
    elements[last + 2] = elements[last + 1];
  }
  // Skips the leading copy, so Entries()[0] is f(0) and index -1 may still be read.
  const float* Entries() const { return elements.data() + 1; }
};

// One pixel per input in channel 1 of a stride of 4; the others hold
// markers the kernel must keep.
std::vector<float> RunOp(int32_t op, const ICCKernelRecord& record,
                         const std::vector<float>& inputs) {
  // Works on a copy, so a test can reuse one record for several ops. Word 0 is the channel the
  // kernel changes, which is why the input sits second in each pixel.
  ICCKernelRecord r = record;
  r.opCode = op;
  r.words[0].u = 1;
  std::vector<float> data;
  for (float x : inputs) data.insert(data.end(), {7.0f, x, 8.0f, 9.0f});
  ApplyStep(data.data(), uint32_t(inputs.size()), 4, &r);
  std::vector<float> out;
  for (size_t p = 0; p < inputs.size(); ++p) {
    EXPECT_EQ(data[4 * p], 7.0f);
    EXPECT_EQ(data[4 * p + 2], 8.0f);
    EXPECT_EQ(data[4 * p + 3], 9.0f);
    out.push_back(data[4 * p + 1]);
  }
  return out;
}

// Written with comparisons that NaN fails, so NaN becomes 0.
double Clip(double v) { return v > 0 ? (v > 1 ? 1 : v) : 0; }

// Linear interpolation of f's table of last + 1 entries at u.
double Lerp(const Table& t, double u, uint32_t last) {
  const uint32_t i = uint32_t(u);
  // At or past the last entry there is no right neighbour to blend with, so the last value is
  // returned. Callers pass u >= 0, as the conversion to unsigned needs.
  if (i >= last) return t.Entries()[last];
  const double a = t.Entries()[i], b = t.Entries()[i + 1];
  return a + (b - a) * (u - i);
}

void ExpectClose(const std::vector<float>& got,
                 const std::function<double(double)>& want) {
  // The results must belong to kInputs, in the same order. The tolerance is absolute up to a
  // magnitude of 1 and relative above it, since powers of 3.0 grow large.
  for (size_t k = 0; k < kInputs.size(); ++k)
    EXPECT_NEAR(got[k], want(kInputs[k]),
                1e-6 * std::max(1.0, std::fabs(want(kInputs[k]))))
        << "x = " << kInputs[k];
}

class CurveKernelTest : public ::testing::Test,
                        public chreltest::KernelTableParam {
 protected:
  void SetUp() override { SetKernelTable(); }
  void TearDown() override { RestoreKernelTable(); }
};

TEST_P(CurveKernelTest, SampledTablesInterpolateAndClip) {
  // Rises to 1.2, so the result has to be clipped after the lookup as well as the input before it:
  // x = 1 reads 1.2 and gives 1.
  const Table t(2048, [](double x) { return 1.2 * x * x; });
  ICCKernelRecord r;
  r.words[1].p = t.Entries();
  ExpectClose(RunOp(9, r, kInputs), [&](double x) {
    return Clip(Lerp(t, std::clamp(x * 2048, 0.0, 2048.0), 2048));
  });
  const Table ramp(2048, [](double x) { return x; });
  r.words[1].p = ramp.Entries();
  // Both inputs fall on table nodes, 0.25 * 2048 = 512 and 2048, so the answer must be exact.
  EXPECT_EQ(RunOp(9, r, {0.25f, 1.0f}), (std::vector<float>{0.25f, 1.0f}));

  const Table n(1800, [](double x) { return std::sqrt(x); });
  // Op 15 reads the index of the last entry from word 1 and the table from word 2, whereas op 9
  // has a fixed last index of 2048 and its table in word 1.
  r.words[1].u = 1800;
  r.words[2].p = n.Entries();
  ExpectClose(RunOp(15, r, kInputs), [&](double x) {
    return Clip(Lerp(n, std::clamp(x * 1800, 0.0, 1800.0), 1800));
  });
}

TEST_P(CurveKernelTest, TableLookupsStayInsideTheTableForAnyInput) {
  // Values outside the table would be read past its ends without limits;
  // AddressSanitizer sees any such read in these exact-size vectors.
  std::vector<float> entries(2049), big(4097);
  // Runs from 0.1 to 0.9. Neither end is 0 or 1, so a value read from an end entry cannot be
  // mistaken for a clipped one.
  for (uint32_t i = 0; i <= 2048; ++i) entries[i] = 0.1f + 0.8f * i / 2048;
  for (uint32_t i = 0; i <= 4096; ++i) big[i] = 0.2f + 0.6f * i / 4096;
  const float params[8] = {2.2f, 1, 0, 0, 0, 0, 0, 0};
  const float ext[4] = {1, 1, 0, 0};
  const std::vector<float> odd = {1.5f, -0.5f, kNaN, kInf, -kInf};

  ICCKernelRecord r;
  r.words[1].p = entries.data();
  const float lo = entries[0], hi = entries[2048];
  // Inputs above the range and +infinity read the last entry; those below, NaN and -infinity read
  // the first.
  EXPECT_EQ(RunOp(9, r, odd), (std::vector<float>{hi, lo, lo, hi, lo}));
  r.words[2].p = params;
  const auto gamma = RunOp(10, r, odd);
  // Only the NaN result is checked, because op 10 does not look up magnitudes above 1 but computes
  // their power.
  EXPECT_EQ(gamma[2], lo) << "NaN is looked up as 0";
  r.words[3].u = 2048;
  r.words[4].p = ext;
  const auto tail = RunOp(14, r, {kNaN, 0.5f});
  EXPECT_EQ(tail[0], lo);

  ICCKernelRecord n;
  n.words[1].u = 4096;
  n.words[2].p = big.data();
  EXPECT_EQ(RunOp(15, n, odd),
            (std::vector<float>{big[4096], big[0], big[0], big[4096], big[0]}));
  n.words[3].u = 4096;
  n.words[4].p = ext;
  EXPECT_EQ(RunOp(16, n, {kNaN})[0], big[0]);
}

TEST_P(CurveKernelTest, GammaUsesItsTableInsideTheCommonRange) {
  const Table t(2048, [](double x) { return std::pow(x, 2.2); });
  float params[8] = {2.2f};
  ICCKernelRecord r;
  r.words[1].p = t.Entries();
  r.words[2].p = params;
  // The curve is taken of |x| and the sign put back afterwards. Up to 1 the table answers, above
  // it the power itself.
  ExpectClose(RunOp(10, r, kInputs), [&](double x) {
    const double a = std::fabs(x);
    const double y =
        a > 1 ? std::pow(a, double(params[0])) : Lerp(t, a * 2048, 2048);
    return x < 0 ? -y : y;
  });
  const auto half = RunOp(10, r, {-0.5f, 1.5f});
  // 0.5 * 2048 = 1024 is a node, so the mirrored value must equal the entry exactly.
  EXPECT_EQ(half[0], -t.Entries()[1024]);
  EXPECT_FLOAT_EQ(half[1], std::pow(1.5f, 2.2f));

  // g = 3 is outside the table's range: every input takes the power.
  params[0] = 3;
  ExpectClose(RunOp(10, r, kInputs), [](double x) {
    const double y = std::pow(std::fabs(x), 3.0);
    return x < 0 ? -y : y;
  });
  // g = 2.5 and the float nearest 0.4 still use the table.
  for (float g : {2.5f, 0.4f}) {
    params[0] = g;
    // The table still holds the curve for 2.2, whose value at 0.5 is about 0.218, while the power
    // 2.5 would give about 0.177. Equality with the entry therefore proves that the table was
    // used.
    EXPECT_EQ(RunOp(10, r, {0.5f})[0], t.Entries()[1024]) << g;
  }
}

TEST_P(CurveKernelTest, SquareRootAndPowerCurvesMirrorNegativeInputs) {
  ICCKernelRecord r;
  EXPECT_EQ(RunOp(11, r, {-0.25f, 0.25f}), (std::vector<float>{-0.5f, 0.5f}));
  ExpectClose(RunOp(11, r, kInputs),
              [](double x) { return x < 0 ? -std::sqrt(-x) : std::sqrt(x); });

  // Op 12: (a t + b)^g + c, point-symmetric about (0, m/2).
  const float p12[8] = {2.4f, 1, -0.1f, 0.05f, 0, 0, 0, 0.1f};
  r.words[2].p = p12;
  auto f12 = [&](double x) {
    const double t = p12[1] * std::fabs(x) + double(p12[2]);
    // A negative base has no real power, so the curve stays at c there. For x = 0.05 the base is
    // 0.05 - 0.1 = -0.05 and the result is 0.05.
    const double y = t >= 0 ? std::pow(t, double(p12[0])) + p12[3] : p12[3];
    return x < 0 ? p12[7] - y : y;
  };
  ExpectClose(RunOp(12, r, kInputs), f12);
  const auto v = RunOp(12, r, {0.05f, 0.2f, -0.2f});
  EXPECT_FLOAT_EQ(v[0], 0.05f);
  EXPECT_FLOAT_EQ(v[1], std::pow(0.1f, 2.4f) + 0.05f);
  EXPECT_FLOAT_EQ(v[2], 0.1f - v[1]);

  // Op 13: the sRGB decoding curve; |x| = d takes the power branch.
  const float p13[8] = {2.4f,
                        float(1 / 1.055),
                        float(0.055 / 1.055),
                        float(1 / 12.92),
                        0.04045f,
                        0,
                        0,
                        0};
  r.words[2].p = p13;
  ExpectClose(RunOp(13, r, kInputs), [&](double x) {
    const double a = std::fabs(x);
    double y;
    // The breakpoint itself belongs to the power branch.
    if (a >= double(p13[4])) {
      const double t = double(p13[1]) * a + double(p13[2]);
      y = t >= 0 ? std::pow(t, double(p13[0])) + p13[5] : p13[5];
    } else {
      y = double(p13[3]) * a + p13[6];
    }
    return x < 0 ? p13[7] - y : y;
  });
  const float atD = RunOp(13, r, {p13[4]})[0];
  EXPECT_FLOAT_EQ(atD, std::pow(p13[1] * p13[4] + p13[2], 2.4f));
  // The two branches nearly meet at d but are not equal as floats, so this tells which one was
  // taken.
  EXPECT_NE(atD, p13[3] * p13[4]);
}

TEST_P(CurveKernelTest, TablesWithTailsSwitchToThePowerAboveTheLastEntry) {
  const Table t(2048, [](double x) { return 0.5 * x + 0.1; });
  const float ext[4] = {2, 1.5f, 0.1f, 0.05f};
  ICCKernelRecord r;
  r.words[1].p = t.Entries();
  r.words[4].p = ext;
  // The SSE2 kernel takes the extension from u = n on inside its groups of
  // four pixels; the last count-modulo-4 pixels follow the portable rule.
  const size_t grouped = SSE2Table() ? kInputs.size() - kInputs.size() % 4 : 0;
  for (uint32_t n : {2048u, 1800u}) {
    r.words[3].u = n;
    const auto got = RunOp(14, r, kInputs);
    for (size_t k = 0; k < kInputs.size(); ++k) {
      const double x = kInputs[k];
      const double u = std::fabs(x) * 2048;
      // The two rules part only where u equals n. With n = 2048 that is x = -1 and x = 1, both
      // among the first 16 inputs.
      const bool extend = k < grouped ? n <= u : n < u;
      const double y = extend ? std::pow(std::fabs(x) * 1.5 + 0.1, 2.0) + 0.05
                              : Lerp(t, u, 2048);
      // Negative inputs are mirrored about the first entry rather than about 0: with an entry of
      // 0.1 the result is 0.2 - y.
      const double want = x < 0 ? 2 * t.Entries()[0] - y : y;
      EXPECT_NEAR(got[k], want, 1e-6 * std::max(1.0, std::fabs(want)))
          << "x = " << x << " n = " << n;
    }
  }
  r.words[3].u = 1800;
  const float at = 1800.0f / 2048, above = std::nextafter(at, 2.0f);
  // Two pixels do not fill a group of four, so the portable rule applies with either table:
  // exactly at n the table answers, and the next float above takes the tail.
  const auto v = RunOp(14, r, {at, above});
  EXPECT_EQ(v[0], t.Entries()[1800]);
  EXPECT_FLOAT_EQ(v[1], std::pow(above * 1.5f + 0.1f, 2.0f) + 0.05f);

  const Table big(4096, [](double x) { return x * x; });
  ICCKernelRecord n;
  n.words[1].u = 4096;
  n.words[2].p = big.Entries();
  n.words[3].u = 3000;
  n.words[4].p = ext;
  ExpectClose(RunOp(16, n, kInputs), [&](double x) {
    const double u = std::fabs(x) * 4096;
    // The factor is applied to the table position instead of x, hence 1.5 / 4096, which gives the
    // same 1.5 * |x|.
    const double y = 3000 < u ? std::pow(u * (1.5 / 4096) + 0.1, 2.0) + 0.05
                              : Lerp(big, u, 4096);
    return x < 0 ? 2 * big.Entries()[0] - y : y;
  });
}

TEST_P(CurveKernelTest, SegmentedCurvesPickTheirSegmentByBreakpoints) {
  // Two breakpoints divide the axis into three segments: up to 0, from there up to 1, and above 1.
  const float breaks[2] = {0, 1};
  const uint32_t types[3] = {ChrelFourCC("parf"), ChrelFourCC("samf"),
                             ChrelFourCC("parf")};
  const int32_t formulas[3] = {0, 0, 2};
  const float p0[4] = {1, 2, 0.5f, 0};         // 2x + 0.5
  const float p2[5] = {0.5f, 2, 1, 0, 0.25f};  // 0.5 * 2^x + 0.25
  const float* params[3] = {p0, nullptr, p2};
  const float s[5] = {0.5f, 0.6f, 0.8f, 0.9f, 1.25f};
  const uint32_t counts[3] = {0, 5, 0};
  const float* samples[3] = {nullptr, s, nullptr};
  ICCKernelRecord r;
  // The words refer to the local arrays, so these have to live until the last RunOp that uses the
  // record.
  ChrelSetSegmentedCurveWords(
      r.words, {1, 3, breaks, types, formulas, params, counts, samples});
  r.words[0].u = 1;
  auto want = [&](double x) -> double {
    // Written as a negation so that NaN, which fails each comparison, ends up in the first
    // segment. The exponent there is 1, so negative bases remain defined.
    if (!(x > 0)) return std::pow(2 * x + 0.5, 1.0);
    if (x > 1) return 0.5 * std::pow(2.0, x) + 0.25;
    const double u = x * 4;
    // At x = 1, u is 4 and would start an interval beyond the five samples. Held at 3, it gives
    // s[3] + (s[4] - s[3]) * 1 = 1.25.
    const uint32_t i = std::min(uint32_t(u), 3u);
    return s[i] + (s[i + 1] - s[i]) * (u - i);
  };
  ExpectClose(RunOp(20, r, kInputs), want);
  const auto v = RunOp(20, r, {0.0f, 1.0f, std::nextafter(1.0f, 2.0f), kNaN});
  EXPECT_EQ(v[0], 0.5f) << "0 belongs to segment 0";
  EXPECT_EQ(v[1], 1.25f) << "1 is the sampled segment's last point";
  // Just above 1 the formula takes over: 0.5 * 2 + 0.25 = 1.25, the value of the last sample, so
  // the curve has no step here.
  EXPECT_NEAR(v[2], 1.25f, 1e-6);
  EXPECT_TRUE(std::isnan(v[3])) << "NaN takes the first formula segment";

  // The logarithmic formula.
  const int32_t logs[3] = {1, 1, 1};
  const float p1[5] = {1, 2, 3, 1, 0.5f};  // 2 log10(3x + 1) + 0.5
  const float* logParams[3] = {p1, p1, p1};
  const uint32_t allFormulas[3] = {types[0], types[0], types[0]};
  ChrelSetSegmentedCurveWords(
      r.words, {1, 3, breaks, allFormulas, logs, logParams, counts, samples});
  // 3 * 3 + 1 = 10, whose logarithm is 1, so the result is 2 * 1 + 0.5 = 2.5.
  EXPECT_FLOAT_EQ(RunOp(20, r, {3.0f})[0], float(2 * std::log10(10.0) + 0.5));
}

TEST_P(CurveKernelTest, AnEmptyChunkIsLeftAlone) {
  ICCKernelRecord r;
  r.opCode = 11;
  float pixel[4] = {1, 0.25f, 3, 4};
  // Op 11 would turn 0.25 into 0.5, so the unchanged value shows that a count of 0 processes no
  // pixel.
  ApplyStep(pixel, 0, 4, &r);
  EXPECT_EQ(pixel[1], 0.25f);
}

// The TEST_P cases run only for the parameters their suite is instantiated with, so this line is
// needed for them to run.
TW_KERNEL_TABLE_STATES(CurveKernelTest);

}  // namespace curve_kernels_test
