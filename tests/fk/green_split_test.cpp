/*
 * Checks the record that limits how far the two greens may be pulled together, and the three calls
 * that hand Bayer work to the kernel table. The record tests cover its empty state, the order of
 * its limits and when its coefficients count. For the calls, probe functions are put into the
 * global table gFkKernels and write their arguments to the global gSeen, which the test then
 * compares with what it passed. Since the table is shared by the whole process, the fixture resets
 * it before each test and fills it again afterwards. The last test checks which set of kernels
 * start-up installs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix.h"
#include "fk/camera/fk_bayer_core_calls.h"
#include "fk/camera/fk_green_split.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "platform/cpu.h"

namespace green_split_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a record and discards it, returning the error code or 0 when the limits are accepted. The
// coefficients stay empty, so an error can come from the limits alone.
int32_t ErrorOfSplit(bool absolute, double lower, double upper) {
  try {
    fk_green_split_params params(absolute, lower, upper, dng_vector());
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

dng_vector Vector(const std::vector<double>& values) {
  // The sized dng_vector constructor throws for a count of 0, so an empty list has to use the
  // default one.
  if (values.empty()) return dng_vector();
  dng_vector v(uint32_t(values.size()));
  for (uint32_t i = 0; i < values.size(); ++i) v[i] = values[i];
  return v;
}

TEST(GreenSplit, EmptyRecordMeansNoCorrection) {
  const fk_green_split_params params;
  EXPECT_FALSE(params.fAbsolute);
  EXPECT_EQ(params.fMinSplit, 0.0);
  EXPECT_EQ(params.fMaxSplit, 0.0);
  EXPECT_EQ(params.fCoefficients.Count(), 0u);
  EXPECT_FALSE(params.HasCoefficients());
}

// Equal limits are accepted and reversed ones are a program error. NaN is refused in either
// position, which needs a check that fails when the comparison is false, not one that looks for
// lower > upper.
TEST(GreenSplit, LimitsMustBeOrdered) {
  struct Case {
    bool absolute;
    double lower, upper;
    int32_t error;
  } cases[] = {
      {false, 1.0, 1.0, 0},
      {true, -0.01, 0.01, 0},
      {false, 1.0 / 1.06, 1.06, 0},
      {false, 1.06, 1.0, dng_error_program},
      {false, kNaN, 1.0, dng_error_program},
      {true, 0.0, kNaN, dng_error_program},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOfSplit(c.absolute, c.lower, c.upper), c.error)
        << c.lower << " " << c.upper;
  }

  const fk_green_split_params params(true, -0.01, 0.01, Vector({1, 2, 3}));
  EXPECT_TRUE(params.fAbsolute);
  EXPECT_EQ(params.fMinSplit, -0.01);
  EXPECT_EQ(params.fMaxSplit, 0.01);
  EXPECT_EQ(params.fCoefficients, Vector({1, 2, 3}));

  // A copy is independent of the record it came from.
  fk_green_split_params copy = params;
  // Writing to the copy must not reach the original, so the coefficients have to be copied with
  // the record and not shared.
  copy.fCoefficients[0] = 9;
  EXPECT_EQ(params.fCoefficients[0], 1.0);
}

// Coefficients count when there are exactly three and at least one differs from zero. Negative
// zero compares equal to zero and does not count; NaN compares unequal and does. Two or four
// values are ignored even when none is zero.
TEST(GreenSplit, CoefficientsCountOnlyAsThreeNotAllZero) {
  struct Case {
    std::vector<double> values;
    bool expected;
  } cases[] = {
      {{0, 0, 0}, false},    {{0, 0, 0.5}, true}, {{kNaN, 0, 0}, true},
      {{-0.0, 0, 0}, false}, {{1, 1}, false},     {{1, 1, 1, 1}, false},
      {{kNaN, kNaN}, false}, {{}, false},
  };
  for (const Case& c : cases) {
    const fk_green_split_params params(false, 1, 1, Vector(c.values));
    EXPECT_EQ(params.HasCoefficients(), c.expected) << c.values.size();
  }
}

// ------------------------------------------------------- kernel forwarders

// What a probe installed in the table saw.
struct Seen {
  // Pointers are stored with the inputs first and the outputs last, in the order of the probed
  // signature, so the expected lists must follow that order.
  std::vector<const void*> pointers;
  std::vector<int32_t> integers;
  bool phase = false;
  std::vector<float> floats;
  int calls = 0;
};
// Global because a table entry is a plain function pointer, which leaves a probe no other place to
// keep its findings.
Seen gSeen;

void ProbePass3(const float* src, const float* p0, const float* p1,
                const float* p2, const float* p5, const float* p7,
                const float* p8, int32_t sRowStep, int32_t wRowStep, float* p4,
                float* p6, int32_t count, bool phase, float a, float b, float c,
                float d) {
  // The old call count is read while the new record is built, before the assignment replaces it,
  // so the count runs on across probes while the other fields describe the latest call.
  gSeen = Seen{{src, p0, p1, p2, p5, p7, p8, p4, p6},
               {sRowStep, wRowStep, count},
               phase,
               {a, b, c, d},
               gSeen.calls + 1};
}

void ProbePass5(const float* own, const float* p4, const float* other,
                const float* p6, int32_t wRowStep, float* ownOut,
                float* greenOut, float* otherOut, int32_t count, bool phase,
                float lower, float raise) {
  gSeen = Seen{{own, p4, other, p6, ownOut, greenOut, otherOut},
               {wRowStep, count},
               phase,
               {lower, raise},
               gSeen.calls + 1};
}

void ProbePass6(const float* p0, const float* p1, const float* p2,
                const float* p6, float* d0, float* d1, float* d2,
                int32_t wRowStep, int32_t count, bool phase, float lower,
                float raise) {
  gSeen = Seen{{p0, p1, p2, p6, d0, d1, d2},
               {wRowStep, count},
               phase,
               {lower, raise},
               gSeen.calls + 1};
}

class BayerCoreCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKernelSuiteForTesting();
    gSeen = Seen();
  }
  void TearDown() override {
    ResetKernelSuiteForTesting();
    // A probe left in the table would be called by tests that run later in the same process, so
    // the table is reset and filled again.
    InitKernelSuite(true);  // the table the other tests start with
  }

  // Sixteen rows give distinct addresses, so swapped pointers show up. The probes never read
  // through them, which is why a count of 513 is fine with rows of four floats.
  float rows[16][4] = {};
};

TEST_F(BayerCoreCalls, PassArgumentsOnInOrderToTheTableEntry) {
  gFkKernels.BayerGreen32 = ProbePass3;
  gFkKernels.BayerRefineRedBlueSites32 = ProbePass5;
  gFkKernels.BayerRefineGreenSites32 = ProbePass6;

  // The steps, count and floats all differ, with a negative step and one too large for 16 bits, so
  // a swapped or narrowed argument changes the record.
  DoBayerCore3Pass3(rows[0], rows[1], rows[2], rows[3], rows[4], rows[5],
                    rows[6], -7, 1 << 20, rows[7], rows[8], 513, true, 0.25f,
                    -1.5f, 3e-8f, 65535.0f);
  EXPECT_EQ(gSeen.calls, 1);
  EXPECT_EQ(gSeen.pointers, (std::vector<const void*>{
                                rows[0], rows[1], rows[2], rows[3], rows[4],
                                rows[5], rows[6], rows[7], rows[8]}));
  EXPECT_EQ(gSeen.integers, (std::vector<int32_t>{-7, 1 << 20, 513}));
  EXPECT_TRUE(gSeen.phase);
  EXPECT_EQ(gSeen.floats, (std::vector<float>{0.25f, -1.5f, 3e-8f, 65535.0f}));

  DoBayerCore3Pass5(rows[9], rows[10], rows[11], rows[12], -64, rows[13],
                    rows[14], rows[15], 3, false, 0.5f, 2.0f);
  EXPECT_EQ(gSeen.calls, 2);
  EXPECT_EQ(gSeen.pointers,
            (std::vector<const void*>{rows[9], rows[10], rows[11], rows[12],
                                      rows[13], rows[14], rows[15]}));
  EXPECT_EQ(gSeen.integers, (std::vector<int32_t>{-64, 3}));
  EXPECT_FALSE(gSeen.phase);
  EXPECT_EQ(gSeen.floats, (std::vector<float>{0.5f, 2.0f}));

  DoBayerCore3Pass6(rows[1], rows[3], rows[5], rows[7], rows[9], rows[11],
                    rows[13], 40, 0, true, -0.0f, 1e30f);
  // The count passed was 0 and the probe was still reached, so the forwarder leaves empty runs to
  // the kernel.
  EXPECT_EQ(gSeen.calls, 3);
  EXPECT_EQ(gSeen.pointers,
            (std::vector<const void*>{rows[1], rows[3], rows[5], rows[7],
                                      rows[9], rows[11], rows[13]}));
  EXPECT_EQ(gSeen.integers, (std::vector<int32_t>{40, 0}));
  EXPECT_EQ(gSeen.floats, (std::vector<float>{-0.0f, 1e30f}));

  // The entry is read at each call: a later change takes effect at once.
  gFkKernels.BayerRefineGreenSites32 =
      PortableKernelSuite().BayerRefineGreenSites32;
  gFkKernels.BayerRefineRedBlueSites32 = ProbePass5;
  // Pass5 still points at its probe although the Pass6 entry now holds a real kernel, so this
  // fourth call is counted.
  DoBayerCore3Pass5(rows[0], rows[0], rows[0], rows[0], 0, rows[0], rows[0],
                    rows[0], 0, false, 0, 0);
  EXPECT_EQ(gSeen.calls, 4);
}

TEST_F(BayerCoreCalls, StartUpDecidesWhichFormsTheCallsReach) {
  for (bool allowSSE2 : {false, true}) {
    ResetKernelSuiteForTesting();
    InitKernelSuite(allowSSE2);
    // The SSE2 set is expected when it is both allowed and present on the processor. With false
    // the portable set must be chosen on any machine.
    const fk_kernel_suite& fast = allowSSE2 && platform::ProcessorHasSSE2()
                                      ? SSE2KernelSuite()
                                      : PortableKernelSuite();
    EXPECT_EQ(gFkKernels.BayerGreen32, fast.BayerGreen32);
    EXPECT_EQ(gFkKernels.BayerRefineRedBlueSites32,
              fast.BayerRefineRedBlueSites32);
    EXPECT_EQ(gFkKernels.BayerRefineGreenSites32, fast.BayerRefineGreenSites32);
  }
}

}  // namespace green_split_test
