/*
 * Checks that pixels sent through a chain of steps come out the same whether or not equal
 * neighbours are first collapsed into runs. Run drives the whole path: an input record unpacks
 * 16-bit pixels to floats, the linked steps work on them, and an output record packs the result.
 * CollapseRuns and ExpandRuns are also called directly; they share the chunk and the run lengths,
 * so the second needs what the first left there. The fixture sets a kernel table before each test
 * and restores it afterwards, so the choice does not leak into other tests.
 */
#include "chrel/kernels/chain_evaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/kernels/input_kernels.h"
#include "chrel/kernels/output_kernels.h"
#include "tests/chrel/kernel_table_param.h"

namespace chain_evaluation_test {

using namespace chrel;

// A float 3x4 matrix record (op 8) that mixes the channels, so a wrong
// expansion or a skipped pixel shows in the output.
ICCKernelRecord MixRecord() {
  ICCKernelRecord r;
  r.opCode = kOpMatrix3by4Float;
  const float m[9] = {0.5f,  0.25f, 0.125f, 0.0f, 0.75f,
                      0.25f, 0.1f,  0.2f,   0.3f};
  // Words 13 to 21 take the nine coefficients and words 22 to 24 the offsets 0.01, 0.02 and 0.03.
  for (int k = 0; k < 9; ++k) r.words[13 + k].f = m[k];
  for (int k = 0; k < 3; ++k) r.words[22 + k].f = 0.01f * float(k + 1);
  return r;
}

class ChainEvaluationTest : public ::testing::Test,
                            public chreltest::KernelTableParam {
 protected:
  void SetUp() override { SetKernelTable(); }
  void TearDown() override { RestoreKernelTable(); }

  // 16-bit "XRGB" through the steps to 16-bit "XRGB".
  std::vector<uint16_t> Run(const std::vector<uint16_t>& source,
                            const ICCStepLink* steps, bool collapse) {
    const ChrelInputRecord in{40};
    const ChrelOutputRecord out{67};
    // The fill value makes a pixel that was never written show up in a comparison.
    std::vector<uint16_t> destination(source.size(), 0x5A5A);
    EvaluateChain(source.data(), destination.data(),
                  uint32_t(source.size() / 4), 4, 64, 64, &in, steps, &out,
                  collapse);
    return destination;
  }
};

TEST_P(ChainEvaluationTest, CollapsedRunsMatchThePlainEvaluation) {
  // 300 identical pixels: one run of 256 (r = 255) and one of 44 (r = 43).
  std::vector<float> chunk(256 * 4);
  for (uint32_t p = 0; p < 256; ++p) {
    chunk[p * 4 + 1] = 0.25f;
    chunk[p * 4 + 2] = 0.5f;
  }
  uint8_t runs[256] = {};
  ASSERT_EQ(CollapseRuns(chunk.data(), runs, 256, 4), 1u);
  // A run is stored as its length less one, so that the longest, 256, fits a byte.
  EXPECT_EQ(runs[0], 255);
  // The chunk can be used again after the collapse, since all its pixels were equal.
  ASSERT_EQ(CollapseRuns(chunk.data(), runs, 44, 4), 1u);
  EXPECT_EQ(runs[0], 43);

  const ICCKernelRecord mix = MixRecord();
  const ICCStepLink link{nullptr, &mix};
  for (const bool varied : {false, true}) {
    std::vector<uint16_t> source;
    // A chunk of 256 pixels holds 36 runs of 7 and the first 4 pixels of the next, so that run is
    // cut in two. The last run has only 6 pixels, as 300 = 42 x 7 + 6.
    for (uint32_t p = 0; p < 300; ++p) {
      // Varied: runs of 7 so runs cross chunk ends and differ in length.
      const uint16_t v = varied ? uint16_t((p / 7) * 97 % 32768) : 12000;
      source.insert(source.end(), {0, v, uint16_t(32768 - v), 4000});
    }
    EXPECT_EQ(Run(source, &link, true), Run(source, &link, false)) << varied;
  }
}

TEST_P(ChainEvaluationTest, RunsCompareBitPatterns) {
  float chunk[3 * 4] = {0.0f, 1.0f, 1.0f,  0.0f, -0.0f, 1.0f,
                        1.0f, 0.0f, -0.0f, 1.0f, 1.0f,  0.0f};
  uint8_t runs[3] = {};
  // 0.0 and -0.0 are equal as floats, so comparing values would give one run of three. Their bits
  // differ, which leaves a run of one and a run of two. The sign checks are needed for the same
  // reason.
  ASSERT_EQ(CollapseRuns(chunk, runs, 3, 4), 2u);
  EXPECT_EQ(runs[0], 0);
  EXPECT_EQ(runs[1], 1);
  EXPECT_FALSE(std::signbit(chunk[0]));
  EXPECT_TRUE(std::signbit(chunk[4]));
  // Turns the two runs back into three pixels in the same buffer; the third, at index 8, is a copy
  // of the second.
  ExpandRuns(chunk, runs, 2, 3, 4);
  EXPECT_FALSE(std::signbit(chunk[0]));
  EXPECT_TRUE(std::signbit(chunk[4]));
  EXPECT_TRUE(std::signbit(chunk[8]));
}

TEST_P(ChainEvaluationTest, WideChunksAndSinglePixelsAreNotCollapsed) {
  std::vector<float> wide(8 * 16, 0.5f);
  uint8_t runs[8] = {};
  // Getting the full count back means nothing was merged, although all eight pixels are equal.
  EXPECT_EQ(CollapseRuns(wide.data(), runs, 8, 16), 8u);
  float one[4] = {1, 2, 3, 4};
  EXPECT_EQ(CollapseRuns(one, runs, 1, 4), 1u);

  // Six channels through the 16-wide chunk, with and without collapse.
  const ChrelInputRecord in{43};  // "6clr" 16-bit
  const ChrelOutputRecord out{70};
  std::vector<uint16_t> source(300 * 6, 0x2000), a(source.size()),
      b(source.size());
  EvaluateChain(source.data(), a.data(), 300, 16, 96, 96, &in, nullptr, &out,
                1);
  EvaluateChain(source.data(), b.data(), 300, 16, 96, 96, &in, nullptr, &out,
                0);
  EXPECT_EQ(a, b);
  // With no steps the values must come through the unpacking and packing unchanged.
  EXPECT_EQ(a, source);
}

TEST_P(ChainEvaluationTest, EmptyStepListPacksTheUnpackedValues) {
  std::vector<uint16_t> source;
  // 600 pixels make two full chunks and one of 88. The values stay within 0 to 32768.
  for (uint32_t p = 0; p < 600; ++p)
    source.insert(source.end(),
                  {0, uint16_t(p * 50 % 32769), uint16_t(32768 - p), 7});
  const auto result = Run(source, nullptr, false);
  for (size_t p = 0; p < 600; ++p) {
    // The destination started as 0x5A5A, so a 0 here was really written.
    EXPECT_EQ(result[p * 4], 0);  // the filler word is cleared
    for (int c = 1; c < 4; ++c) ASSERT_EQ(result[p * 4 + c], source[p * 4 + c]);
  }
  EXPECT_EQ(Run(source, nullptr, true), result);
  // A count of 0 writes nothing.
  uint16_t untouched[4] = {1, 2, 3, 4};
  const ChrelInputRecord in{40};
  const ChrelOutputRecord out{67};
  EvaluateChain(source.data(), untouched, 0, 4, 64, 64, &in, nullptr, &out, 0);
  EXPECT_EQ(untouched[0], 1);
}

TEST_P(ChainEvaluationTest, TheTableSlotsHoldTheLoop) {
  // The table keeps entries of one common pointer type, hence the casts before comparing.
  EXPECT_EQ(ChrelKernelAt(kSlotEvaluateChain),
            reinterpret_cast<ChrelKernelEntry>(&EvaluateChain));
  EXPECT_EQ(ChrelPortableKernel(kSlotCollapseRuns),
            reinterpret_cast<ChrelKernelEntry>(&CollapseRuns));
  EXPECT_EQ(ChrelPortableKernel(kSlotExpandRuns),
            reinterpret_cast<ChrelKernelEntry>(&ExpandRuns));
  // The runs have SSE2 forms.
  for (int slot : {int(kSlotCollapseRuns), int(kSlotExpandRuns)})
    EXPECT_EQ(ChrelKernelAt(slot), SSE2Table() ? ChrelSSE2ListKernel(slot)
                                               : ChrelPortableKernel(slot));
}

// Runs the TEST_P cases above once for each kernel table state; without it they would have no
// parameters to run with.
TW_KERNEL_TABLE_STATES(ChainEvaluationTest);

}  // namespace chain_evaluation_test
