// N-dimensional tables: the grid kernels and their choice, the table step's
// grid operations and factories, and the MPE curve steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chrel/icc/icc_step_md_table.h"
#include "chrel/icc/icc_step_mpe_curve.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/kernels/grid_kernels.h"
#include "chrel/text/chrel_ps_buffer.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/kernel_table_param.h"

namespace grid_table_test {

using namespace chrel;
using chreltest::CodeOf;

constexpr uint32_t kRGB = ChrelFourCC("RGB ");

// Record words of a 16-bit grid.
struct Grid16 {
  // The record words hold a raw pointer into this vector, so it must not be resized after
  // construction, and a copied Grid16 would still point at the original's storage.
  std::vector<uint16_t> entries;
  ICCKernelWord words[25] = {};

  Grid16(uint32_t space, std::vector<uint32_t> sizes, uint32_t outputs) {
    words[kGridInputSpace].u = space;
    words[kGridInputCount].u = uint32_t(sizes.size());
    words[kGridOutputCount].u = outputs;
    uint32_t points = 1;
    for (size_t k = 0; k < sizes.size(); ++k) {
      words[kGridSizes + k].u = sizes[k];
      points *= sizes[k];
    }
    // Sizes {5, 3, 4} give 60 points; with 4 outputs that is 240 entries, followed by 16 spare
    // zeros.
    entries.assign(size_t(points) * outputs + 16, 0);
    words[kGrid16].p = entries.data();
  }
  // The identity of each input onto output k (inputs = outputs).
  void FillIdentity() {
    const uint32_t d = words[kGridInputCount].u, n = words[kGridOutputCount].u;
    uint32_t points = 1;
    for (uint32_t k = 0; k < d; ++k) points *= words[kGridSizes + k].u;
    // The point number is split into grid coordinates with the last input varying fastest. For
    // sizes {5, 3, 4}, point 17 gives 17 % 4 = 1, then 4 % 3 = 1, then 1, so it is (1, 1, 1), and
    // 12 + 4 + 1 = 17 again.
    for (uint32_t p = 0; p < points; ++p) {
      uint32_t rest = p;
      for (int k = int(d) - 1; k >= 0; --k) {
        const uint32_t g = words[kGridSizes + k].u;
        const uint32_t c = rest % g;
        rest /= g;
        // Inputs beyond the output count leave no trace in the grid. The division truncates, so
        // the middle of three points holds 32767, not 32768, and each size must be at least 2 or
        // it would divide by zero.
        if (uint32_t(k) < n)
          entries[size_t(p) * n + k] = uint16_t((c * 65535u) / (g - 1));
      }
    }
  }
};

// Each test runs against the kernel table state chosen in SetUp. TearDown puts the table back
// because it is shared by the process and would otherwise leak into later tests.
class GridKernelTest : public ::testing::Test,
                       public chreltest::KernelTableParam {
 protected:
  void SetUp() override { SetKernelTable(); }
  void TearDown() override { RestoreKernelTable(); }
};

TEST_P(GridKernelTest, IdentityReturnsInputsAndExtrapolates) {
  Grid16 grid(ChrelFourCC("CMYK"), {2, 2, 2}, 3);
  grid.FillIdentity();
  const float inputs[][3] = {
      {0, 0, 0}, {1, 1, 1}, {0.25f, 0.5f, 0.75f}, {0.9f, 0.1f, 0.33f}};
  for (auto& in : inputs) {
    float px[4] = {in[0], in[1], in[2], 7};
    StepGridTable(px, 1, 4, grid.words);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], in[k], 1e-6);
    EXPECT_EQ(px[3], 7);  // channels past the outputs stay
  }
  // With two points per axis, 1.2 lies in the only cell at fraction 1.2, so the line is continued
  // past the last point. The clipped form brings the input to 1 first.
  float over[4] = {1.2f, 0.5f, 0.5f};
  StepGridTable(over, 1, 4, grid.words);
  EXPECT_NEAR(over[0], 1.2f, 1e-5);
  float clipped[4] = {1.2f, 0.5f, 0.5f};
  StepGridTableClipped(clipped, 1, 4, grid.words);
  EXPECT_NEAR(clipped[0], 1.0f, 1e-6);
}

TEST_P(GridKernelTest, LinearGridsAreReproducedByEveryKernel) {
  // A grid that holds a linear function of its inputs is reproduced exactly
  // (to rounding) by every interpolation, the 4-output and 4-input forms
  // included; the spare output repeats input 0.
  struct Case {
    uint32_t space;
    std::vector<uint32_t> sizes;
    uint32_t outputs;
  };
  // Most rows use unequal sizes so that a mixed-up stride shows. For {5, 3, 4} one step on the
  // three axes skips 12, 4 and 1 points, and a swapped pair would land on other values.
  const Case cases[] = {{ChrelFourCC("Lab "), {5, 3, 4}, 4},
                        {ChrelFourCC("Lab "), {5, 3, 4}, 3},
                        {kRGB, {5, 3, 4}, 4},
                        {ChrelFourCC("CMYK"), {3, 4, 2, 5}, 4},
                        {ChrelFourCC("CMYK"), {3, 4, 2, 5}, 3},
                        {ChrelFourCC("6CLR"), {2, 3, 2, 3, 2, 2}, 4}};
  for (const Case& c : cases) {
    Grid16 grid(c.space, c.sizes, c.outputs);
    grid.FillIdentity();
    const uint32_t d = uint32_t(c.sizes.size());
    uint32_t points = 1;
    for (uint32_t g : c.sizes) points *= g;
    if (c.outputs > d)
      for (uint32_t p = 0; p < points; ++p)
        grid.entries[size_t(p) * c.outputs + d] =
            grid.entries[size_t(p) * c.outputs];
    float px[8] = {0.3f, 0.55f, 0.9f, 0.15f, 0.7f, 0.4f};
    // The kernel writes its outputs over the inputs, so input 0 and the expected values are saved
    // before the call.
    const float in0 = px[0];
    float expect[8];
    for (uint32_t k = 0; k < c.outputs; ++k) expect[k] = k < d ? px[k] : in0;
    StepGridTable(px, 1, 8, grid.words);
    for (uint32_t k = 0; k < c.outputs; ++k) {
      // Grid values are truncated to 16 bits: allow one step.
      EXPECT_NEAR(px[k], expect[k], 2.0 / 65535) << ChrelGridSlot(grid.words);
    }
  }
}

TEST_P(GridKernelTest, EdgeOfSeventeenPointsUsesLastCell) {
  Grid16 grid(ChrelFourCC("CMYK"), {17, 17, 17}, 3);
  grid.FillIdentity();
  // A corner value only the last cell's far corner holds: if the input 1
  // took cell 16 it would read past the grid's points.
  float px[4] = {1, 1, 1};
  // Called directly, so the choice of kernel plays no part. Input 1 scales to 1 x 16 = 16, the
  // index of the last point, so it has to be handled as cell 15 with fraction 1.
  GridTrilinear16(px, 1, 4, grid.words);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], 1.0f, 1e-6);
}

TEST_P(GridKernelTest, ChoiceBySpaceSizesAndCounts) {
  struct Case {
    uint32_t space;
    std::vector<uint32_t> sizes;
    uint32_t outputs;
    int slot;
  };
  // Space, sizes and output count all matter. Lab gets 19, 20 or 21 for 1, 3 or 4 outputs, while
  // RGB with {3, 3, 3} gets 23 or 22 for 3 or 4. RGB with {2, 3, 3} falls back to 20, the slot Lab
  // uses. Two and five inputs share 26.
  const Case cases[] = {
      {kRGB, {2, 3, 3}, 3, 20},
      {kRGB, {3, 3, 3}, 3, 23},
      {kRGB, {3, 3, 3}, 4, 22},
      {ChrelFourCC("XYZ "), {5, 5, 5}, 3, 23},
      {ChrelFourCC("Lab "), {9, 9, 9}, 3, 20},
      {ChrelFourCC("Lab "), {9, 9, 9}, 4, 21},
      {ChrelFourCC("Lab "), {9, 9, 9}, 1, 19},
      {ChrelFourCC("CMYK"), {3, 3, 3, 3}, 3, 25},
      {ChrelFourCC("CMYK"), {3, 3, 3, 3}, 4, 24},
      {ChrelFourCC("5CLR"), {2, 2, 2, 2, 2}, 3, 26},
      {ChrelFourCC("2CLR"), {2, 2}, 3, 26},
  };
  for (const Case& c : cases) {
    Grid16 grid(c.space, c.sizes, c.outputs);
    EXPECT_EQ(ChrelGridSlot(grid.words), c.slot);
  }
  Grid16 floats(kRGB, {3, 3, 3}, 3);
  // The same shape gave slot 23 above; taking away only the 16-bit grid pointer leaves no slot to
  // choose.
  floats.words[kGrid16].p = nullptr;
  EXPECT_EQ(ChrelGridSlot(floats.words), -1);
}

TEST_P(GridKernelTest, TetrahedralOnNeutralAxisReadsBaseAndFarCorner) {
  Grid16 grid(kRGB, {3, 3, 3}, 3);
  grid.FillIdentity();
  // Spoil every corner of the first cell except the base and far corner:
  // the neutral axis must not see them.
  const uint32_t s0 = 27 / 3 * 3, s1 = 9, s2 = 3;
  // Offsets count entries, three per point: a step on the last axis is 3, on the middle one 9, on
  // the first 27. The far corner, 27 + 9 + 3 = 39, is left out of the list, as is the base at 0.
  for (uint32_t off : {s0, s1, s2, s0 + s1, s0 + s2, s1 + s2})
    for (int c = 0; c < 3; ++c) grid.entries[off + c] = 60000;
  // On each axis 0.3 x 2 = 0.6, so the pixel is in cell 0 with equal fractions. The base then
  // weighs 0.4 and the far corner 0.6, and any weight on a spoiled corner would pull the result
  // towards 60000.
  float px[4] = {0.3f, 0.3f, 0.3f};
  GridTetrahedral16(px, 1, 4, grid.words);
  // Between the base (0) and the far corner (32767) only.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], 0.6f * 32767 / 65535, 1e-6);
}

TEST_P(GridKernelTest, SimplexMatchesTetrahedralAndCountsCorners) {
  Grid16 grid(kRGB, {4, 3, 5}, 3);
  // The entries are scrambled because a linear grid comes out the same from every interpolation.
  // Only uneven values can show that the two kernels visit the same corners with the same weights.
  for (size_t k = 0; k < grid.entries.size(); ++k)
    grid.entries[k] = uint16_t((k * 7919u) % 65536u);
  const float inputs[][3] = {{0.1f, 0.7f, 0.4f},
                             {0.9f, 0.2f, 0.55f},
                             {0.5f, 0.5f, 0.1f},
                             {0.33f, 0.66f, 0.99f}};
  for (auto& in : inputs) {
    float a[4] = {in[0], in[1], in[2]}, b[4] = {in[0], in[1], in[2]};
    GridTetrahedral16(a, 1, 4, grid.words);
    GridSimplex16(b, 1, 4, grid.words);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-6);
  }
  // Five inputs: the simplex kernel, d + 1 = 6 corners along one path.
  Grid16 five(ChrelFourCC("5CLR"), {2, 2, 2, 2, 2}, 1);
  five.FillIdentity();
  // Replaces the identity in all 32 points. The largest value, 31 x 2000 = 62000, still fits in 16
  // bits.
  for (uint32_t p = 0; p < 32; ++p) five.entries[p] = uint16_t(p * 2000);
  // The terms are 16 x 0.5 = 8, 8 x 0.4 = 3.2, 4 x 0.3 = 1.2, 2 x 0.2 = 0.4 and 0.1, together
  // 12.9, so the output is 25800 / 65535, about 0.394.
  float px[8] = {0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
  StepGridTable(px, 1, 8, five.words);
  // Linear in the corner index bits: 2000 * (16 x0 + 8 x1 + 4 x2 + 2 x3 + x4).
  EXPECT_NEAR(px[0], 2000.0f * (8 + 3.2f + 1.2f + 0.4f + 0.1f) / 65535, 1e-5);
}

TEST_P(GridKernelTest, FloatGridClipsInputs) {
  std::vector<float> grid = {0, 0, 0, 10, 0, 0, 0, 0};  // 2 x 2 x 2, 1 out
  for (uint32_t p = 0; p < 8; ++p) grid[p] = float(p);
  ICCKernelWord words[25] = {};
  words[kGridInputCount].u = 3;
  words[kGridOutputCount].u = 1;
  for (int k = 0; k < 3; ++k) words[kGridSizes + k].u = 2;
  words[kGridFloat].p = grid.data();
  // Each point holds its own index, 4 x0 + 2 x1 + x2. Clipping turns the inputs into 0, 0.5 and 1,
  // which gives 0 + 1 + 1 = 2; without it the result would be -0.8 + 1 + 1.5 = 1.7.
  float px[4] = {-0.2f, 0.5f, 1.5f};
  StepGridTable(px, 1, 4, words);
  EXPECT_NEAR(px[0], 0 * 4 + 0.5f * 2 + 1.0f, 1e-6);
}

// A TEST_P body runs only once its suite is instantiated with parameters, so the tests above
// depend on this line.
TW_KERNEL_TABLE_STATES(GridKernelTest);

class GridTableTest : public chreltest::ChrelContextTest {
 protected:
  void SetUp() override {
    ChrelContextTest::SetUp();
    // The kernel table can be empty, so it is filled before a test applies a step.
    ChrelEnsureKernelSuite();
  }
};

TEST_F(GridTableTest, IdentityLUTValues) {
  ICCStepChain t(MakeIdentityLUT(context_, 33, kRGB, kRGB));
  auto* table = static_cast<ICCStepMDTable*>(t.Get());
  const uint16_t* g = table->Grid16();
  // Reads output 0 at point (i, 0, 0); one step on the first axis skips 33 x 33 points of 3
  // entries.
  auto v = [&](uint32_t i) { return g[size_t(i) * 33 * 33 * 3]; };
  EXPECT_EQ(v(0), 0);
  // 65535 x 16 / 32 = 32767.5 is rounded up here, unlike the truncating FillIdentity above.
  EXPECT_EQ(v(16), 32768);
  EXPECT_EQ(v(32), 65535);
  EXPECT_EQ(table->GridPointCount(), 33u * 33 * 33);
  // Each point takes 3 outputs of 2 bytes, so the grid is 35937 x 6 = 215622 bytes, and 32 more
  // are counted on top.
  EXPECT_EQ(table->DataSize(), 33u * 33 * 33 * 6 + 32);
  EXPECT_EQ(table->Record().opCode, kOpGridTable);
}

TEST_F(GridTableTest, IdentityTest) {
  ICCStepChain t(MakeIdentityLUT(context_, 2, kRGB, kRGB));
  auto* table = static_cast<ICCStepMDTable*>(t.Get());
  EXPECT_TRUE(table->IsIdentity());
  // Entry 4 is output 1 of point 1. A difference of a single 16-bit step is enough, so the
  // comparison is exact.
  table->Grid16()[4] = 1;
  EXPECT_FALSE(table->IsIdentity());
  ICCStepChain big(MakeIdentityLUT(context_, 3, kRGB, kRGB));
  // Three points per axis also hold an identity, yet it is not reported as one. Code that drops
  // identity steps will keep such a table.
  EXPECT_FALSE(big.Get()->IsIdentity());
  // With a float grid present, its points decide.
  ICCStepChain f(MakeIdentityLUT(context_, 2, kRGB, kRGB));
  auto* withFloat = static_cast<ICCStepMDTable*>(f.Get());
  withFloat->AllocateFloatGrid();
  EXPECT_FALSE(withFloat->IsIdentity());
  // Point p has its first coordinate in the highest bit: p = 4 is (1, 0, 0), and the shifts by 2,
  // 1 and 0 give 1, 0, 0.
  for (uint32_t p = 0; p < 8; ++p)
    for (uint32_t c = 0; c < 3; ++c)
      withFloat->GridFloat()[3 * p + c] = float((p >> (2 - c)) & 1);
  EXPECT_TRUE(withFloat->IsIdentity());
  // Entry 23 is the last one, output 2 of point 7, so the check has to run through the whole grid.
  withFloat->GridFloat()[23] = 0.5f;
  EXPECT_FALSE(withFloat->IsIdentity());
}

TEST_F(GridTableTest, UnloadAndReloadTheGrid) {
  ICCStepChain t(MakeIdentityLUT(context_, 3, kRGB, kRGB));
  auto* table = static_cast<ICCStepMDTable*>(t.Get());
  EXPECT_EQ(table->Data(), table->Grid16());
  table->UnloadData();
  EXPECT_EQ(table->Data(), nullptr);
  // The record has its own copy of the grid pointer, which the kernels read. It must be cleared on
  // unload and set again on load, or it would point at storage that is gone.
  EXPECT_EQ(table->Record().words[kGrid16].p, nullptr);
  table->LoadData();
  ASSERT_NE(table->Data(), nullptr);
  EXPECT_EQ(table->Record().words[kGrid16].p, table->Data());
  EXPECT_EQ(table->LargestGridSize(), 3u);
}

TEST_F(GridTableTest, MirrorAndComplementTwiceRestore) {
  ICCStepChain t(MakeIdentityLUT(context_, 5, kRGB, kRGB));
  auto* table = static_cast<ICCStepMDTable*>(t.Get());
  // Each entry gets a different value, the largest being 374 x 31 = 11594, so any plane that moves
  // is noticed.
  for (uint32_t k = 0; k < table->EntryCount(); ++k)
    table->Grid16()[k] = uint16_t(k * 31);
  std::vector<uint16_t> before(table->Grid16(),
                               table->Grid16() + table->EntryCount());
  for (uint32_t axis = 0; axis < 3; ++axis) {
    table->MirrorInput(axis);
    EXPECT_NE(std::memcmp(before.data(), table->Grid16(), before.size() * 2),
              0);
    table->MirrorInput(axis);
    EXPECT_EQ(std::memcmp(before.data(), table->Grid16(), before.size() * 2),
              0);
  }
  table->ComplementOutput(1);
  // Entry 1 is output 1 of the first point, the output being complemented.
  EXPECT_EQ(table->Grid16()[1], 65535 - before[1]);
  table->ComplementOutput(1);
  EXPECT_EQ(std::memcmp(before.data(), table->Grid16(), before.size() * 2), 0);
  // Mirroring axis 0 puts the last plane first.
  ICCStepChain id(MakeIdentityLUT(context_, 3, kRGB, kRGB));
  auto* idTable = static_cast<ICCStepMDTable*>(id.Get());
  idTable->MirrorInput(0);
  EXPECT_EQ(idTable->Grid16()[0], 65535);
}

TEST_F(GridTableTest, ResampleAndApplySteps) {
  ICCStepChain t(MakeIdentityLUT(context_, 2, kRGB, kRGB));
  auto* table = static_cast<ICCStepMDTable*>(t.Get());
  ICCStepChain r(ResampleToLUT(context_, table, 9));
  auto* resampled = static_cast<ICCStepMDTable*>(r.Get());
  EXPECT_EQ(resampled->GridSize(0), 9u);
  // The entry is output 0 at point (4, 0, 0), where 4 / 8 = 0.5. Half of 65535 is rounded up to
  // 32768.
  EXPECT_EQ(resampled->Grid16()[3 * 9 * 9 * 4],
            uint16_t(std::lround(65535 * 0.5)));
  // A 1-to-3 copy composed into the outputs puts output 0 everywhere.
  ICCStepChain copy(MakeICCStep1toNCopy(context_, 3));
  // A null entry in the array is accepted and leaves the table as it is; only the copy step takes
  // effect.
  ICCEngineStep* steps[2] = {nullptr, copy.Get()};
  table->ApplySteps(steps, 2);
  const uint16_t* g = table->Grid16();
  // Point 7 is (1, 1, 1) and keeps 65535. The check after it is the telling one: output 2 of point
  // 3 held 65535 before the copy.
  EXPECT_EQ(g[7 * 3 + 0], 65535);
  EXPECT_EQ(g[3 * 3 + 2], 0);  // point (0, 1, 1): output 0 is 0
}

TEST_F(GridTableTest, PostScriptOfTwoPointTable) {
  ICCStepChain t(MakeIdentityLUT(context_, 2, kRGB, kRGB));
  auto* table = static_cast<ICCStepMDTable*>(t.Get());
  uint8_t text[256];
  ChrelPSBuffer out(text, sizeof text);
  // Each 16-bit entry is written as one byte in two hex digits. One string covers the four points
  // that share a first coordinate, 4 x 3 = 12 bytes or 24 digits.
  table->WritePostScript(out);
  const std::string s(reinterpret_cast<char*>(text), out.Length());
  EXPECT_EQ(s,
            "2 2 2 [\n<0000000000FF00FF0000FFFF>\n"
            "<FF0000FF00FFFFFF00FFFFFF>\n]");
}

TEST_F(GridTableTest, PostScriptOfFourInputTable) {
  std::vector<uint16_t> data(16 * 3);
  // k x 257 repeats k in both bytes, 47 giving 0x2F2F, so the expected text simply counts up from
  // 00 to 2F. A skipped or swapped point would break the sequence.
  for (size_t k = 0; k < data.size(); ++k) data[k] = uint16_t(k * 257);
  ICCStepChain t(MakeLUTFromData(context_, data.data(), 2, ChrelFourCC("CMYK"),
                                 ChrelFourCC("Lab ")));
  auto* table = static_cast<ICCStepMDTable*>(t.Get());
  EXPECT_EQ(table->InputCount(), 4u);
  uint8_t text[512];
  ChrelPSBuffer out(text, sizeof text);
  table->WritePostScript(out);
  const std::string s(reinterpret_cast<char*>(text), out.Length());
  EXPECT_EQ(s,
            "2 2 2 2 [\n"
            "[<000102030405060708090A0B>\n<0C0D0E0F1011121314151617>\n]"
            "[<18191A1B1C1D1E1F20212223>\n<2425262728292A2B2C2D2E2F>\n]]");
  // Three-input tables only otherwise.
  ICCStepChain two(MakeLUTFromData(context_, data.data(), 2,
                                   ChrelFourCC("2CLR"), ChrelFourCC("Lab ")));
  ChrelPSBuffer sizing(nullptr, 0);
  EXPECT_EQ(CodeOf([&] {
              static_cast<ICCStepMDTable*>(two.Get())->WritePostScript(sizing);
            }),
            kChrelBadParameter);
}

TEST_F(GridTableTest, FloatElementSizesAndRefusals) {
  // 3 inputs of 2 points, 3 outputs: 3 x 8 x 4 + 28 = 124 bytes.
  std::vector<uint8_t> element(16 + 96, 0);
  element[0] = element[1] = element[2] = 2;
  ChrelPtrStream stream(element.data(), uint32_t(element.size()));
  // The last argument is the element's full size, which must agree with the shape. It exceeds the
  // 112 bytes in this stream by 12.
  ICCStepChain t(MakeFloatLUTFromElement(context_, stream, 3, 3, 124));
  auto* table = static_cast<ICCStepMDTable*>(t.Get());
  EXPECT_TRUE(table->FloatGrid());
  EXPECT_EQ(table->Record().words[kGrid16].p, nullptr);
  ChrelPtrStream again(element.data(), uint32_t(element.size()));
  EXPECT_EQ(CodeOf([&] {
              // The delete frees the step if the factory returns one instead of throwing, so a
              // failing check does not also leak.
              delete MakeFloatLUTFromElement(context_, again, 3, 3, 120);
            }),
            kChrelBadProfile);
  ChrelPtrStream wide(element.data(), uint32_t(element.size()));
  EXPECT_EQ(CodeOf([&] {
              // The fourth and fifth size bytes are 0, yet the answer is the unsupported code and
              // not the bad-profile one. The input count is therefore judged before the sizes.
              delete MakeFloatLUTFromElement(context_, wide, 5, 3, 124);
            }),
            kChrelUnsupportedProfile);
  // Grid sizes 0 and 1 cannot be indexed by the kernels.
  for (uint8_t bad : {0, 1}) {
    std::vector<uint8_t> e(element);
    e[1] = bad;
    ChrelPtrStream s(e.data(), uint32_t(e.size()));
    EXPECT_EQ(CodeOf([&] {
                delete MakeFloatLUTFromElement(context_, s, 3, 3,
                                               bad * 36 + 28);
              }),
              kChrelBadProfile);
  }
}

TEST_F(GridTableTest, HugeGridProductsAreRefusedBeforeAllocating) {
  uint32_t sizes[15];
  for (uint32_t& s : sizes) s = 255;
  // 255 to the ninth power already exceeds 64 bits, so the product cannot be formed by plain
  // multiplication. The function answers with 2 to the 40th instead of a wrapped number, which
  // could look small enough to allocate.
  EXPECT_EQ(ChrelGridBytes(sizes, 15, 3, 2), uint64_t(1) << 40);
  ICCStepMDTable table(context_, false);
  EXPECT_EQ(CodeOf([&] { table.SetShape(kOpGridTable, 0, 0, 15, 3, sizes); }),
            kChrelBadProfile);
}

// Makes its own context instead of using the fixture so that the counts can be compared after
// disposal. The inner block matters: the chains in it must be destroyed while their context still
// exists.
TEST(MPECurve, SegmentsAndBreakpoints) {
  chreltest::CountingAllocator counter;
  ChrelClientInfo info = chreltest::CountingInfo(counter);
  ChrelGlobals* context = nullptr;
  ASSERT_EQ(ChrelCreateGlobals(&context, &info), 0u);
  ChrelEnsureKernelSuite();
  {
    // Identity formula below 0.5, 2 x above: a breakpoint is in the lower
    // segment.
    const float breaks[1] = {0.5f};
    ICCStepChain chain(MakeMPECurve(context, 0, 2, breaks));
    auto* curve = static_cast<ICCStepMPECurve*>(chain.Get());
    const float identity[4] = {1, 1, 0, 0};
    // The second number acts as the slope, so above the breakpoint 0.6 becomes 2 x 0.6 = 1.2.
    const float twice[4] = {1, 2, 0, 0};
    // Segments are added from the lowest range upwards. A curve made for two takes one breakpoint,
    // and one made for three takes two.
    curve->AddSegment(MakeFormulaSegment(context, 0, 4, identity));
    curve->AddSegment(MakeFormulaSegment(context, 0, 4, twice));
    EXPECT_FALSE(curve->IsIdentity());
    float at[4] = {0.5f}, above[4] = {0.6f}, below[4] = {-3.0f};
    curve->Evaluate(at, 1, 4);
    curve->Evaluate(above, 1, 4);
    // The first segment has no lower end, so -3 goes through its formula without being clamped.
    curve->Evaluate(below, 1, 4);
    EXPECT_FLOAT_EQ(at[0], 0.5f);
    EXPECT_FLOAT_EQ(above[0], 1.2f);
    EXPECT_FLOAT_EQ(below[0], -3.0f);
    // The identity formula stays in a simplified chain.
    ICCStepChain one(MakeMPECurve(context, 0, 1, nullptr));
    static_cast<ICCStepMPECurve*>(one.Get())->AddSegment(
        MakeFormulaSegment(context, 0, 4, identity));
    one.Simplify();
    // Get() would be null if Simplify had removed the chain's only step.
    EXPECT_NE(one.Get(), nullptr);
    // A third segment has no place.
    EXPECT_EQ(CodeOf([&] {
                curve->AddSegment(MakeFormulaSegment(context, 0, 4, twice));
              }),
              kChrelBadParameter);
    // A sampled segment interpolates between its breakpoints.
    const float b3[2] = {0.0f, 1.0f};
    ICCStepChain s(MakeMPECurve(context, 0, 3, b3));
    auto* sampled = static_cast<ICCStepMPECurve*>(s.Get());
    // The three samples sit at 0, 0.5 and 1. The input 0.25 is halfway between the first two, so
    // the result is (0 + 0.8) / 2 = 0.4.
    const float samples[3] = {0.0f, 0.8f, 1.0f};
    sampled->AddSegment(MakeFormulaSegment(context, 0, 4, identity));
    sampled->AddSegment(MakeSampledSegment(context, 3, samples));
    sampled->AddSegment(MakeFormulaSegment(context, 0, 4, identity));
    float mid[4] = {0.25f};
    sampled->Evaluate(mid, 1, 4);
    EXPECT_FLOAT_EQ(mid[0], 0.4f);
  }
  EXPECT_EQ(ChrelDisposeGlobals(context), 0u);
  // Taken after disposal, so it covers the context, the curves and their segments, including the
  // one that was refused.
  EXPECT_EQ(counter.allocations, counter.frees);
}

}  // namespace grid_table_test
