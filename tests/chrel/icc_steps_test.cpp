/*
 * Builds matrix and channel-copy steps on the fixture's context, chains and simplifies them, then
 * reads back chain lengths, op codes, record words and fixed-point coefficients. A step has one
 * owner at a time: an ICCStepChain, a unique_ptr or a raw pointer that the test deletes, and
 * deleting a step takes its followers with it. Expected integers are the coefficients scaled by
 * 2^24, or by 2^16 when a coefficient is too large. The matrix tests also fix which op each matrix
 * shape and float mode selects.
 */
#include "chrel/icc/icc_engine_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "chrel/core/chrel_work_buffers.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel_fixture.h"

namespace icc_steps_test {

using namespace chrel;
using chreltest::CodeOf;

class ICCStepTest : public chreltest::ChrelContextTest {
 protected:
  // The caller owns the returned step and must hand it to a chain or a unique_ptr.
  ICCStep3by4Matrix* Matrix(const ChrelMatrix3by4& m, bool floatMode = false) {
    return MakeICCStep3by4Matrix(context_, m, floatMode);
  }
  ICCStep3by4Matrix* Identity(bool floatMode = false) {
    ChrelMatrix3by4 m;
    m.SetIdentity();
    return Matrix(m, floatMode);
  }
  static int Length(const ICCEngineStep* step) {
    int n = 0;
    for (; step; step = step->Next()) ++n;
    return n;
  }
};

TEST_F(ICCStepTest, AChainOfIdentitiesSimplifiesToNothing) {
  ICCStepChain chain(MakeICCStep1toNCopy(context_, 1));
  chain.Append(Identity());
  // Still two steps here, so appending alone drops nothing; the copy to one channel counts as an
  // identity only once Simplify runs.
  EXPECT_EQ(Length(chain.Get()), 2);
  chain.Simplify();
  EXPECT_EQ(chain.Get(), nullptr);
}

TEST_F(ICCStepTest, AppendKeepsOrderAndNullChangesNothing) {
  ICCStepChain chain(MakeICCStep1toNCopy(context_, 2));
  chain.Get()->Append(nullptr);
  EXPECT_EQ(Length(chain.Get()), 1);
  ICCEngineStep* second = MakeICCStep1toNCopy(context_, 3);
  // A step that already has a follower is appended with its whole tail, so the chain grows from 1
  // to 3.
  second->Append(MakeICCStep1toNCopy(context_, 4));
  chain.Get()->Append(second);
  ASSERT_EQ(Length(chain.Get()), 3);
  EXPECT_EQ(chain.Get()->Next(), second);
  EXPECT_EQ(second->Next()->Record().words[0].u, 4u);
  chain.Prepend(MakeICCStep1toNCopy(context_, 5));
  EXPECT_EQ(chain.Get()->Record().words[0].u, 5u);
  EXPECT_EQ(Length(chain.Get()), 4);
  // Destroying the first step destroys the chain: the fixture checks that
  // every block went back.
  ICCEngineStep* released = chain.Release();
  EXPECT_EQ(chain.Get(), nullptr);
  delete released;
}

TEST_F(ICCStepTest, IdentitiesAreRemovedWhereTheyStand) {
  ICCStepChain chain(Identity());
  chain.Append(MakeICCStep1toNCopy(context_, 3));
  chain.Append(Identity(true));
  chain.Append(MakeICCStep1toNCopy(context_, 4));
  chain.Append(MakeICCStep1toNCopy(context_, 1));
  // Release gives up ownership first, because the leading identity is removed and the chain would
  // otherwise keep a pointer to a deleted head; Reset then takes the new head. The two identity
  // matrices and the copy to 1 go, and the copies to 3 and 4 keep their order.
  chain.Reset(ICCEngineStep::RemoveIdentitySteps(chain.Release()));
  ASSERT_EQ(Length(chain.Get()), 2);
  EXPECT_EQ(chain.Get()->Record().words[0].u, 3u);
  EXPECT_EQ(chain.Get()->Next()->Record().words[0].u, 4u);
  chain.Get()->DeleteFollowing();
  EXPECT_EQ(Length(chain.Get()), 1);
}

TEST_F(ICCStepTest, QxPDescriptionsAreLimitedToFourByFour) {
  const float values[20] = {};
  ICCQxPMatrixSpec spec;
  EXPECT_EQ(CodeOf([&] { spec.Init(context_, 5, 3, values); }),
            kChrelUnsupportedProfile);
  EXPECT_EQ(CodeOf([&] { spec.Init(context_, 3, 5, values); }),
            kChrelUnsupportedProfile);
  spec.Init(context_, 4, 4, values);
  ICCStepQxPMatrix* step = MakeICCStepQxPMatrix(context_, spec);
  EXPECT_EQ(step->Record().opCode, kOpMatrixQbyP);
  EXPECT_FALSE(step->IsIdentity());
  EXPECT_NE(step->Record().words[2].p, spec.values) << "its own copy";
  delete step;
}

TEST_F(ICCStepTest, MatrixPrecisionFollowsTheLargestCoefficient) {
  ChrelMatrix3by4 m;
  m.SetIdentity();
  m.c[0][1] = 127;
  std::unique_ptr<ICCStep3by4Matrix> a(Matrix(m));
  EXPECT_EQ(a->Shift(), 24);
  // 127.5 * 2^24 is 2139095040 and would still fit in 32 signed bits, yet the shift already drops
  // to 16, so the limit is tighter than plain overflow.
  m.c[0][1] = 127.5;
  std::unique_ptr<ICCStep3by4Matrix> b(Matrix(m));
  EXPECT_EQ(b->Shift(), 16);
  EXPECT_EQ(b->FixedCoefficient(0, 1), 127 * 65536 + 32768);
  EXPECT_EQ(b->Record().opCode, kOpMatrix3by4Fixed)
      << "the reduced ops need 24 fraction bits";
}

TEST_F(ICCStepTest, MatrixShapesChooseTheirOps) {
  struct Case {
    const char* name;
    double c[12];
    bool floatMode;
    int32_t op;
  };
  // Coefficients are listed row by row, with the offset as the fourth number of each row. A zero
  // matrix takes the diagonal op, and the same diagonal moves from op 3 to op 8 in float mode.
  const Case cases[] = {
      {"diagonal", {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 2, 0}, false, 3},
      {"zero", {}, false, 3},
      {"column 0", {1, 0, 0, 0, 0.5, 0, 0, 0, 0.25, 0, 0, 0}, false, 4},
      {"row 0", {0.25, 0.5, 0.25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 5},
      {"3 by 3", {1, 0.1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, false, 2},
      {"offset", {1, 0, 0, 0.1, 0, 1, 0, 0, 0, 0, 1, 0}, false, 1},
      {"float", {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 2, 0}, true, 8},
  };
  for (const Case& c : cases) {
    ChrelMatrix3by4 m;
    for (int k = 0; k < 12; ++k) m.c[k / 4][k % 4] = c.c[k];
    std::unique_ptr<ICCStep3by4Matrix> step(Matrix(m, c.floatMode));
    EXPECT_EQ(step->Record().opCode, c.op) << c.name;
  }
  ChrelMatrix3by4 m;
  for (int k = 0; k < 12; ++k) m.c[k / 4][k % 4] = cases[0].c[k];
  std::unique_ptr<ICCStep3by4Matrix> diagonal(Matrix(m));
  // At 24 fraction bits 0.5 becomes 8388608, 0.25 becomes 4194304 and 2 becomes 33554432. Word 5
  // holds the third coefficient again as a float.
  EXPECT_EQ(diagonal->Record().words[0].i, 8388608);
  EXPECT_EQ(diagonal->Record().words[1].i, 4194304);
  EXPECT_EQ(diagonal->Record().words[2].i, 33554432);
  EXPECT_EQ(diagonal->Record().words[5].f, 2.0f);
}

TEST_F(ICCStepTest, TheLabMatricesGetTheirOwnOpsUnlessInFloatMode) {
  ChrelMatrix3by4 toLab, fromLab;
  toLab.SetLCompandedToLab();
  ASSERT_TRUE(fromLab.SetLabToLCompanded());
  std::unique_ptr<ICCStep3by4Matrix> a(Matrix(toLab));
  std::unique_ptr<ICCStep3by4Matrix> b(Matrix(fromLab));
  std::unique_ptr<ICCStep3by4Matrix> c(Matrix(toLab, true));
  std::unique_ptr<ICCStep3by4Matrix> d(Matrix(fromLab, true));
  EXPECT_EQ(a->Record().opCode, kOpLCompandedToLab);
  EXPECT_EQ(b->Record().opCode, kOpLabToLCompanded);
  EXPECT_EQ(c->Record().opCode, kOpMatrix3by4Float);
  EXPECT_EQ(d->Record().opCode, kOpMatrix3by4Float);
}

TEST_F(ICCStepTest, MatricesMergeOnlyInTheSameFloatMode) {
  ChrelMatrix3by4 scale;
  scale.SetIdentity();
  scale.c[0][0] = 0.5;
  ChrelMatrix3by4 shift;
  shift.SetIdentity();
  shift.c[0][3] = 0.25;
  ICCStepChain chain(Matrix(scale));
  chain.Append(Matrix(shift));
  chain.Simplify();
  ASSERT_EQ(Length(chain.Get()), 1);
  auto* merged = static_cast<ICCStep3by4Matrix*>(chain.Get());
  double p[3] = {1, 1, 1};
  merged->Matrix().Apply(p);
  // 1 * 0.5 + 0.25 is 0.75; merging in the wrong order would give (1 + 0.25) * 0.5 = 0.625.
  EXPECT_EQ(p[0], 0.75) << "scale first, then shift";

  chain.Append(Matrix(scale, true));
  chain.Simplify();
  EXPECT_EQ(Length(chain.Get()), 2);
}

TEST_F(ICCStepTest, ComplementingTwiceRestoresTheMatrix) {
  ChrelMatrix3by4 m;
  const double values[12] = {0.4,  0.35, 0.18, 0.1,  0.21, 0.72,
                             0.07, -0.2, 0.02, 0.12, 0.95, 0.3};
  for (int k = 0; k < 12; ++k) m.c[k / 4][k % 4] = values[k];
  std::unique_ptr<ICCStep3by4Matrix> step(Matrix(m));
  step->ComplementInput(0);
  // Replacing x by 1 - x negates the input's column and adds the old coefficient to the offset:
  // 0.1 + 0.4 = 0.5.
  EXPECT_NEAR(step->Matrix().c[0][3], 0.5, 1e-15);
  EXPECT_EQ(step->Matrix().c[0][0], -0.4);
  step->ComplementInput(0);
  step->ComplementOutput(2);
  // Replacing the output y by 1 - y negates its row and turns the offset 0.3 into 1 - 0.3 = 0.7.
  EXPECT_NEAR(step->Matrix().c[2][3], 0.7, 1e-15);
  step->ComplementOutput(2);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(step->Matrix().c[r][k], values[4 * r + k], 1e-15);
}

TEST_F(ICCStepTest, TinyCoefficientsAreZeroAndCarriedAlongTheRow) {
  ChrelMatrix3by4 m;
  m.c[0][0] = 1e-9;
  m.c[0][1] = 0.5;
  m.c[0][2] = 0.25;
  m.c[1][1] = 1;
  m.c[2][2] = 1;
  std::unique_ptr<ICCStep3by4Matrix> step(Matrix(m));
  // 1e-9 * 2^24 is about 0.017, which rounds to 0; the remainder is added to the next coefficient
  // in the row, too small to change 8388608.
  EXPECT_EQ(step->FixedCoefficient(0, 0), 0);
  EXPECT_EQ(step->FixedCoefficient(0, 1), 8388608) << "0.5 + carry rounds";
  // A carry that crosses a half moves into the next coefficient.
  m.c[0][0] = 0.4 / 16777216;
  // In units of 2^-24 the first value 0.4 rounds to 0 and carries 0.4, so the second becomes
  // 8388608.3 + 0.4 = 8388608.7 and rounds up. Without the carry it would be 8388608.
  m.c[0][1] = 0.5 + 0.3 / 16777216;
  std::unique_ptr<ICCStep3by4Matrix> carried(Matrix(m));
  EXPECT_EQ(carried->FixedCoefficient(0, 0), 0);
  EXPECT_EQ(carried->FixedCoefficient(0, 1), 8388609);
}

TEST_F(ICCStepTest, NaNAndInfiniteCoefficientsBecomeLimitedIntegers) {
  ChrelMatrix3by4 m;
  m.SetIdentity();
  m.c[0][0] = std::nan("");
  m.c[1][1] = HUGE_VAL;
  m.c[2][2] = -HUGE_VAL;
  m.c[0][3] = std::nan("");
  m.c[1][3] = HUGE_VAL;
  std::unique_ptr<ICCStep3by4Matrix> step(Matrix(m));
  EXPECT_EQ(step->FixedCoefficient(0, 0), 0);
  EXPECT_EQ(step->FixedCoefficient(1, 1), INT32_MAX);
  EXPECT_EQ(step->FixedCoefficient(2, 2), INT32_MIN);
  EXPECT_EQ(step->FixedOffset(0), 0);
  EXPECT_EQ(step->FixedOffset(1), INT32_MAX);
  // The value rounds to 2147483648, one past the largest int32_t, and must be held at the limit
  // instead of being cast. Halves round away from zero, so -2.5 gives -3.
  EXPECT_EQ(ChrelRoundToInt32(2147483647.6), INT32_MAX);
  EXPECT_EQ(ChrelRoundToInt32(-2.5), -3);
}

}  // namespace icc_steps_test
