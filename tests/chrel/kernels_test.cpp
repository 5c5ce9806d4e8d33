/*
 * Checks the kernels reached through the suite's table of slots: pixel steps driven by a record,
 * the maps from op codes to slots, table refills, and the byte fill, invert and copy routines. The
 * fixture sets up a context and then a kernel table state, so the same test body runs against
 * different table states and branches on SSE2Table() where the two forms differ by design. Step
 * tests build a record, lay out float pixels at a chosen stride, apply the step in place and
 * compare the result. Channels a step must not touch hold marker values that are checked
 * afterwards. The table is shared by contexts and threads, so tests that refill it ask for the
 * processor kernels again before they end.
 */
#include "chrel/kernels/chrel_kernel_suite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "chrel/icc/icc_engine_step.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/kernels/matrix_kernels.h"
#include "chrel_fixture.h"
#include "platform/cpu.h"
#include "tests/chrel/kernel_table_param.h"

namespace kernels_test {

using namespace chrel;

// A record for op `op` with the matrix layout of ops 1 and 8: identity
// coefficients and the given offsets as floats.
ICCKernelRecord AffineRecord(int32_t op, float o0, float o1, float o2) {
  ICCKernelRecord r;
  r.opCode = op;
  // Words 13 to 21 are the 3 by 3 coefficients in row order, so k = 0, 4 and 8 are the diagonal.
  // Words 22 to 24 follow with one offset per output.
  for (int k = 0; k < 9; ++k) r.words[13 + k].f = (k % 4 == 0) ? 1.0f : 0.0f;
  r.words[22].f = o0;
  r.words[23].f = o1;
  r.words[24].f = o2;
  return r;
}

// Runs each TEST_P body on a live context with the table state named by the test parameter.
class ChrelKernelTest : public chreltest::ChrelContextTest,
                        public chreltest::KernelTableParam {
 protected:
  void SetUp() override {
    ChrelContextTest::SetUp();
    // Needs context_, so the base SetUp must come first. TearDown undoes the two in the opposite
    // order, while the context still exists.
    SetKernelTable(context_);
  }
  void TearDown() override {
    RestoreKernelTable();
    ChrelContextTest::TearDown();
  }
  // One pixel per row of `stride` floats; channels past 3 hold markers.
  std::vector<float> Pixels(std::initializer_list<std::vector<float>> pixels,
                            uint32_t stride) {
    std::vector<float> data;
    for (const auto& p : pixels) {
      // A pixel shorter than the stride is filled with 100 + channel: three values at stride 8 get
      // 103 to 107 in channels 3 to 7. These lie far outside the 0 to 1 range of clipped results,
      // so a stray write shows up.
      for (uint32_t c = 0; c < stride; ++c)
        data.push_back(c < p.size() ? p[c] : 100.0f + float(c));
    }
    return data;
  }
  void Apply(const ICCKernelRecord& record, std::vector<float>& data,
             uint32_t stride) {
    // The pixel count comes from the buffer size, so the data must hold whole pixels of the same
    // stride that Pixels was given.
    ApplyStep(data.data(), uint32_t(data.size() / stride), stride, &record);
  }
  static void ExpectMarkers(const std::vector<float>& data, uint32_t stride,
                            uint32_t firstUntouched) {
    for (size_t p = 0; p < data.size() / stride; ++p)
      for (uint32_t c = firstUntouched; c < stride; ++c)
        EXPECT_EQ(data[p * stride + c], 100.0f + float(c))
            << "pixel " << p << " channel " << c;
  }
};

TEST_P(ChrelKernelTest, MatrixOpsClipOrNot) {
  for (uint32_t stride : {4u, 8u, 16u}) {
    auto clipped = Pixels({{0.95f, 0.5f, 0.2f}}, stride);
    // 0.95 + 0.1 = 1.05 passes 1, so the clipping op must return exactly 1. The same input through
    // the float op below must keep the 1.05.
    Apply(AffineRecord(kOpMatrix3by4Fixed, 0.1f, 0, 0), clipped, stride);
    EXPECT_EQ(clipped[0], 1.0f);
    EXPECT_EQ(clipped[1], 0.5f);
    EXPECT_EQ(clipped[2], 0.2f);
    // The SSE2 matrices write channel 3 of a stride-4 chunk as 0.
    const bool zeroed = SSE2Table() && stride == 4;
    if (zeroed) {
      EXPECT_EQ(clipped[3], 0.0f);
    }
    // With stride 4 and a first untouched channel of 4 the marker loop has nothing to check, which
    // is right when channel 3 was written as 0.
    ExpectMarkers(clipped, stride, zeroed ? 4 : 3);

    auto open = Pixels({{0.95f, 0.5f, 0.2f}}, stride);
    Apply(AffineRecord(kOpMatrix3by4Float, 0.1f, 0, 0), open, stride);
    EXPECT_FLOAT_EQ(open[0], 1.05f);
    EXPECT_EQ(open[1], 0.5f);
    if (zeroed) {
      EXPECT_EQ(open[3], 0.0f);
    }
    ExpectMarkers(open, stride, zeroed ? 4 : 3);
  }
}

TEST_P(ChrelKernelTest, ReducedMatrixOps) {
  ICCKernelRecord row0;
  row0.opCode = kOpRow0;
  // This op reads its three weights from words 3 to 5 and writes one weighted sum to channel 0,
  // with 0 in the other two. The first pixel gives 0.25 + 0.5 + 0 = 0.75, the second 0.125 + 0.25
  // + 0.125 = 0.5.
  row0.words[3].f = 0.25f;
  row0.words[4].f = 0.5f;
  row0.words[5].f = 0.25f;
  auto data = Pixels({{1, 1, 0}, {0.5f, 0.5f, 0.5f}}, 4);
  Apply(row0, data, 4);
  EXPECT_EQ(data[0], 0.75f);
  EXPECT_EQ(data[1], 0.0f);
  EXPECT_EQ(data[2], 0.0f);
  EXPECT_EQ(data[4], 0.5f);
  ExpectMarkers(data, 4, 3);

  ICCKernelRecord diagonal;
  diagonal.opCode = kOpDiagonal;
  // One factor per channel, then a clip: 0.75 x 2 = 1.5 becomes 1, 0.5 x -1 becomes 0, and 0.5 x
  // 0.5 = 0.25 is kept.
  diagonal.words[3].f = 2;
  diagonal.words[4].f = -1;
  diagonal.words[5].f = 0.5f;
  data = Pixels({{0.75f, 0.5f, 0.5f}}, 4);
  Apply(diagonal, data, 4);
  EXPECT_EQ(data[0], 1.0f);
  EXPECT_EQ(data[1], 0.0f);
  EXPECT_EQ(data[2], 0.25f);

  ICCKernelRecord column;
  column.opCode = kOpColumn0;
  // Channel 0 alone feeds the three outputs: 0.5 x 0.5 = 0.25, 0.5 x 0.25 = 0.125, and 0.5 x 4 = 2
  // clipped to 1. The 9s in the other channels would show in the result if they were read.
  column.words[3].f = 0.5f;
  column.words[4].f = 0.25f;
  column.words[5].f = 4;
  data = Pixels({{0.5f, 9, 9}}, 8);
  Apply(column, data, 8);
  EXPECT_EQ(data[0], 0.25f);
  EXPECT_EQ(data[1], 0.125f);
  EXPECT_EQ(data[2], 1.0f);
  ExpectMarkers(data, 8, 3);

  ICCKernelRecord full;
  full.opCode = kOpMatrix3by3;
  const float m[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};  // rotate channels
  // This op keeps its coefficients from word 9 on, not 13. Row 0 is {0, 1, 0}, so output 0 is
  // input 1, or 0.2. Outputs must be computed from the old inputs, because the step overwrites the
  // pixel it reads.
  for (int k = 0; k < 9; ++k) full.words[9 + k].f = m[k];
  data = Pixels({{0.1f, 0.2f, 0.3f}}, 4);
  Apply(full, data, 4);
  EXPECT_EQ(data[0], 0.2f);
  EXPECT_EQ(data[1], 0.3f);
  EXPECT_EQ(data[2], 0.1f);
}

TEST_P(ChrelKernelTest, LabMatrixOpsUseTheirOwnConstants) {
  ICCKernelRecord toLab;
  toLab.opCode = kOpLCompandedToLab;
  auto data = Pixels({{0.3f, -0.1f, 0}}, 4);
  Apply(toLab, data, 4);
  // The SSE2 form also limits L below.
  if (SSE2Table()) {
    EXPECT_EQ(data[0], 0.0f);
  } else {
    EXPECT_FLOAT_EQ(data[0], -0.16f) << "not raised to 0";
  }
  EXPECT_EQ(data[1], 1.0f);
  EXPECT_NEAR(data[2], 0.392, 0.001);
  ExpectMarkers(data, 4, 3);

  ICCKernelRecord fromLab;
  fromLab.opCode = kOpLabToLCompanded;
  data = Pixels({{1.8f, 0.5f, 0.5f}}, 8);
  Apply(fromLab, data, 8);
  EXPECT_EQ(data[0], 1.0f);
  // The SSE2 form clips a and writes channel 3 as 0.
  EXPECT_EQ(data[1], SSE2Table() ? 1.0f : 1.125f);
  EXPECT_EQ(data[2], 1.0f);
  if (SSE2Table()) {
    EXPECT_EQ(data[3], 0.0f);
  }
  // Unlike the SSE2 matrices, this form writes channel 3 at stride 8 too, so the untouched markers
  // start at 4 for SSE2 and at 3 otherwise.
  ExpectMarkers(data, 8, SSE2Table() ? 4 : 3);
}

TEST_P(ChrelKernelTest, NotANumberFromAClippedOpIsZero) {
  const float nan = std::nanf("");
  for (int32_t op : {int(kOpMatrix3by4Fixed), int(kOpDiagonal)}) {
    ICCKernelRecord r = AffineRecord(op, 0, 0, 0);
    // AffineRecord fills words 13 to 24, but the diagonal op takes its factors from words 3 to 5,
    // so they are set to 1 here.
    if (op == kOpDiagonal)
      for (int k = 0; k < 3; ++k) r.words[3 + k].f = 1;
    auto data = Pixels({{nan, 0.5f, nan}}, 4);
    Apply(r, data, 4);
    // The SSE2 forms of the clipped ops give 1 for a NaN.
    const float clipped = SSE2Table() ? 1.0f : 0.0f;
    // A NaN that got through would fail this whatever the expected value, since NaN compares
    // unequal to everything.
    EXPECT_EQ(data[0], clipped) << op;
    // In a full matrix 0 x NaN is NaN: every output is clipped alike.
    EXPECT_EQ(data[1], op == kOpDiagonal ? 0.5f : clipped) << op;
    EXPECT_EQ(data[2], clipped) << op;
  }
  EXPECT_EQ(ChrelClip(-0.0f), 0.0f);
  EXPECT_EQ(ChrelClip(1.5f), 1.0f);
  EXPECT_EQ(ChrelClip(0.25f), 0.25f);
}

TEST_P(ChrelKernelTest, QbyPReplacesItsOutputsOnly) {
  // Output 0 = 0.5 x0 + 0.25 x1 + 0.25 x2 + 0.1.
  const float values[4] = {0.5f, 0.25f, 0.25f, 0.1f};
  ICCKernelRecord r;
  r.opCode = kOpMatrixQbyP;
  // Word 0 is the number of outputs Q, word 1 the number of inputs P, and word 2 points at the
  // values. The record holds a plain pointer, so the array must live until the step has run. Here
  // 0.5 + 0.125 + 0.125 + 0.1 = 0.85.
  r.words[0].u = 1;
  r.words[1].u = 3;
  r.words[2].p = values;
  auto data = Pixels({{1, 0.5f, 0.5f}}, 4);
  Apply(r, data, 4);
  EXPECT_FLOAT_EQ(data[0], 0.85f);
  EXPECT_EQ(data[1], 0.5f);
  EXPECT_EQ(data[2], 0.5f);
  ExpectMarkers(data, 4, 3);

  const float offsets[2] = {0.3f, -2.0f};  // Q = 2, P = 0: offsets only
  r.words[0].u = 2;
  r.words[1].u = 0;
  r.words[2].p = offsets;
  data = Pixels({{9, 9, 0.5f}}, 8);
  Apply(r, data, 8);
  EXPECT_EQ(data[0], 0.3f);
  EXPECT_EQ(data[1], -2.0f) << "nothing is clipped";
  EXPECT_EQ(data[2], 0.5f);
  ExpectMarkers(data, 8, 3);
}

TEST_P(ChrelKernelTest, StepsRunThroughTheTable) {
  ICCStepChain copy(MakeICCStep1toNCopy(context_, 3));
  auto data = Pixels({{0.2f, 0.7f, 0.9f}}, 4);
  copy.Get()->Evaluate(data.data(), 1, 4);
  // N counts channel 0 itself: N = 3 fills channels 1 and 2 and leaves the marker in 3, while N =
  // 4 below also fills channel 3.
  EXPECT_EQ(data[1], 0.2f);
  EXPECT_EQ(data[2], 0.2f);
  ExpectMarkers(data, 4, 3);

  ICCStepChain four(MakeICCStep1toNCopy(context_, 4));
  data = {0.2f, 0.7f, 0.9f, 0.1f};
  four.Get()->Evaluate(data.data(), 1, 4);
  EXPECT_EQ(data, (std::vector<float>{0.2f, 0.2f, 0.2f, 0.2f}));

  const float values[4] = {0, 0, 1, 0};  // output 0 = x2
  ICCQxPMatrixSpec spec;
  spec.Init(context_, 1, 3, values);
  ICCStepChain qxp(MakeICCStepQxPMatrix(context_, spec));
  auto chunk = std::make_unique<ChrelPixelChunk>();
  chunk->Setup(3, 2);
  // Pixel 0 holds 0.1, 0.2, 0.3 and pixel 1 holds 0.2, 0.4, 0.6. Output 0 takes x2, giving 0.3 and
  // 0.6, and channel 1 keeps its 0.2.
  for (int c = 0; c < 3; ++c) {
    chunk->SetReal(0, c, 0.1f * float(c + 1));
    chunk->SetReal(1, c, 0.2f * float(c + 1));
  }
  qxp.Get()->Evaluate(*chunk, 2);
  EXPECT_FLOAT_EQ(chunk->GetReal(0, 0), 0.3f);
  EXPECT_FLOAT_EQ(chunk->GetReal(0, 1), 0.2f);
  EXPECT_FLOAT_EQ(chunk->GetReal(1, 0), 0.6f);
}

TEST_P(ChrelKernelTest, OpCodesWithoutAKernelChangeNothing) {
  // Covers codes around and far outside the step range. Code 23 belongs to the input map tested
  // below, so as a step it must do nothing.
  for (int32_t op : {0, int(kOpNone), 23, -1, 1000, int(kOpGridTable)}) {
    ICCKernelRecord r;
    r.opCode = op;
    auto data = Pixels({{0.2f, 0.7f, 0.9f}}, 4);
    const auto before = data;
    Apply(r, data, 4);
    EXPECT_EQ(data, before) << op;
  }
  ICCKernelRecord copy;
  copy.opCode = kOpCopyChannel0;
  copy.words[0].u = 1;
  auto data = Pixels({{0.2f, 0.7f, 0.9f}}, 4);
  const auto before = data;
  Apply(copy, data, 4);
  EXPECT_EQ(data, before) << "N of 1 copies nothing";
}

TEST(ChrelKernelSlots, DispatchMapsOpsAndKindsToTheirSlots) {
  struct Case {
    int (*map)(int32_t);
    int32_t code;
    int slot;
  };
  // The slots are not a fixed offset from the codes: input 42 goes to 53 while 53 goes to 52, and
  // output 79 goes to 91 while 80 stays at 80. Codes just outside a map's range, such as 22 and 65
  // for inputs, must give -1.
  const Case cases[] = {
      {ChrelStepSlot, 1, 4},     {ChrelStepSlot, 8, 3},
      {ChrelStepSlot, 7, 10},    {ChrelStepSlot, 9, 11},
      {ChrelStepSlot, 16, 18},   {ChrelStepSlot, 17, 28},
      {ChrelStepSlot, 18, 27},   {ChrelStepSlot, 19, 31},
      {ChrelStepSlot, 20, 30},   {ChrelStepSlot, 21, -1},
      {ChrelStepSlot, 22, 29},   {ChrelStepSlot, 0, -1},
      {ChrelStepSlot, 23, -1},   {ChrelInputSlot, 23, 33},
      {ChrelInputSlot, 41, 51},  {ChrelInputSlot, 42, 53},
      {ChrelInputSlot, 52, 63},  {ChrelInputSlot, 53, 52},
      {ChrelInputSlot, 54, 64},  {ChrelInputSlot, 64, 74},
      {ChrelInputSlot, 22, -1},  {ChrelInputSlot, 65, -1},
      {ChrelOutputSlot, 65, 76}, {ChrelOutputSlot, 68, 79},
      {ChrelOutputSlot, 69, 81}, {ChrelOutputSlot, 79, 91},
      {ChrelOutputSlot, 80, 80}, {ChrelOutputSlot, 81, 92},
      {ChrelOutputSlot, 88, 99}, {ChrelOutputSlot, 89, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.map(c.code), c.slot) << c.code;
}

TEST(ChrelKernelSlots, TheSSE2ListNamesEightySevenDistinctSlots) {
  std::vector<bool> seen(kChrelKernelSlotCount, false);
  for (uint8_t slot : kChrelSSE2Slots) {
    // Stops the test before an out-of-range slot could index past the end of seen.
    ASSERT_LT(slot, kChrelKernelSlotCount);
    EXPECT_FALSE(seen[slot]) << int(slot);
    seen[slot] = true;
  }
}

TEST_P(ChrelKernelTest, PortableRefillAndASecondContextLeaveEverySlotPortable) {
  platform::SetProcessorHasSSE2ForTesting(1);
  // The processor is made to report SSE2, so the portable table must come from the option.
  // Creating a second context must then not put processor kernels back.
  ASSERT_EQ(ChrelSetOption(context_, kChrelOptionProcessorKernels, 0), 0u);
  ChrelGlobals* second = nullptr;
  ASSERT_EQ(ChrelCreateGlobals(&second, nullptr), 0u);
  for (int slot = 0; slot < kChrelKernelSlotCount; ++slot)
    EXPECT_EQ(ChrelKernelAt(slot), ChrelPortableKernel(slot)) << slot;
  EXPECT_EQ(ChrelGetKernelSuiteState(), ChrelKernelSuiteState::kPortable);
  EXPECT_EQ(ChrelDisposeGlobals(second), 0u);
  ASSERT_EQ(ChrelSetOption(context_, kChrelOptionProcessorKernels, 1), 0u);
  platform::SetProcessorHasSSE2ForTesting(-1);
  EXPECT_EQ(ChrelKernelAt(-1), nullptr);
  EXPECT_EQ(ChrelKernelAt(kChrelKernelSlotCount), nullptr);
}

// Slots are atomic: refilling the table while another thread runs steps
// through it gives that thread whole kernels and the same results.
TEST_P(ChrelKernelTest, ARefillWhileAnotherThreadEvaluatesIsSafe) {
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread evaluator([&] {
    // 0.25 + 0.5 = 0.75 is exact in binary floating point, so both kernels must give the same bits
    // and the loop can compare with !=.
    const ICCKernelRecord r = AffineRecord(kOpMatrix3by4Float, 0.5f, 0, 0);
    while (!stop.load()) {
      float data[4] = {0.25f, 0.5f, 0.75f, 1};
      // The pointer is fetched anew in each round so that the loop meets both table states. Once
      // fetched, the call stays with that one kernel even if the slot changes.
      auto apply = ChrelKernel<ChrelApplyStepKernel>(kSlotApplyStep);
      apply(data, 1, 4, &r);
      // Channel 3 is kept by the portable kernel, 0 from the SSE2 one.
      if (data[0] != 0.75f || (data[3] != 1 && data[3] != 0))
        wrong.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000; ++i) ChrelInitKernelSuite(i % 2 == 0);
  // The thread uses stop and wrong by reference and loops until stop is set, so it must be stopped
  // and joined before the count is read and the locals go away.
  stop.store(true);
  evaluator.join();
  EXPECT_EQ(wrong.load(), 0);
  // The last round, i = 1999, asked for the portable table, so the processor kernels are requested
  // again.
  ChrelInitKernelSuite(true);
}

TW_KERNEL_TABLE_STATES(ChrelKernelTest);

// A byte loop, the reference of the word-wise byte kernels.
void ReferenceFill(uint8_t* d, uint32_t n, uint8_t v) {
  for (uint32_t i = 0; i < n; ++i) d[i] = v;
}
void ReferenceInvert(const uint8_t* s, uint8_t* d, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) d[i] = uint8_t(~s[i]);
}

TEST(ChrelByteKernels, MatchAByteLoopAtEveryAlignmentAndLength) {
  for (uint32_t sourceShift = 0; sourceShift < 4; ++sourceShift) {
    for (uint32_t destinationShift = 0; destinationShift < 4;
         ++destinationShift) {
      for (uint32_t n = 0; n <= 40; ++n) {
        // The 16-byte alignment makes each shift the true misalignment within a word. The furthest
        // byte used is 3 + 40 = 43, so the rest of the 64 bytes are guards, and comparing whole
        // buffers catches writes outside the range.
        alignas(16) uint8_t source[64], got[64], want[64];
        for (int i = 0; i < 64; ++i) source[i] = uint8_t(i * 37 + 11);
        std::memset(got, 0x5A, 64);
        std::memset(want, 0x5A, 64);
        CopyInvertedBytes(source + sourceShift, got + destinationShift, n);
        ReferenceInvert(source + sourceShift, want + destinationShift, n);
        ASSERT_EQ(std::memcmp(got, want, 64), 0)
            << sourceShift << " " << destinationShift << " " << n;
        // Filling has no source, so one source shift is enough. Both buffers still hold equal
        // inverted bytes from the step above.
        if (sourceShift == 0) {
          FillBytes(got + destinationShift, n, 0x1C3);  // low byte counts
          ReferenceFill(want + destinationShift, n, 0xC3);
          ASSERT_EQ(std::memcmp(got, want, 64), 0)
              << destinationShift << " " << n;
        }
      }
    }
  }
}

TEST(ChrelByteKernels, InvertInPlaceAndNothingForZeroBytes) {
  uint8_t bytes[9] = {0, 1, 2, 3, 4, 5, 6, 7, 0xFF};
  CopyInvertedBytes(bytes + 1, bytes + 1, 0);
  EXPECT_EQ(bytes[1], 1);
  CopyInvertedBytes(bytes + 1, bytes + 1, 8);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0xFE);
  EXPECT_EQ(bytes[8], 0x00);
  uint8_t overlap[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Arguments are source, destination, count, and the ranges overlap by four bytes. A plain
  // forward byte loop would read bytes it had already overwritten and leave 2 in overlap[7]. The
  // expected 6 needs a copy that respects the overlap.
  CopyBytes(overlap, overlap + 2, 6);
  EXPECT_EQ(overlap[7], 6);
  EXPECT_EQ(overlap[2], 1);
}

}  // namespace kernels_test
