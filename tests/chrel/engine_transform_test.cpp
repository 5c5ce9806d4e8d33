/*
 * Checks how an engine transform turns a chain of colour steps into the paths it runs: where
 * evaluation enters the chain for each input depth, which layouts it offers, and when the chain
 * reduces to a fixed-point matrix form. A test that needs steps hands them to SetChain before
 * Compile, and StoreTables, where used, follows Compile. Colours are compared between two input
 * depths, or before and after Unload and Load, not with fixed values. The transforms come from the
 * context's allocator and go back through Release.
 */
#include "chrel/icc/chrel_engine_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "tests/chrel/chrel_fixture.h"

namespace engine_transform_test {

using namespace chrel;

// The array reference takes exactly four characters and the terminator, so "RGB" without its
// trailing space does not compile.
constexpr int32_t Space(const char (&text)[5]) {
  return int32_t(ChrelFourCC(text));
}

class EngineTransformTest : public chreltest::ChrelContextTest {
 protected:
  ChrelEngineTransform* Make(const char (&from)[5], const char (&to)[5],
                             bool precision = false) {
    return new (context_->Allocator()) ChrelEngineTransform(
        context_, Space(from), Space(to), false, false, precision);
  }
  // Gives the channels different gammas, for 2.2 these are 2.2, 2.42 and 1.98, so mixing up two
  // channels changes the colours. The returned step heads the chain, and later steps are appended
  // to it.
  ICCEngineStep* Curves(double gamma) {
    ICCEngineStep* first = MakeGammaCurve(context_, 0, gamma, false, false);
    first->Append(MakeGammaCurve(context_, 1, gamma * 1.1, false, false));
    first->Append(MakeGammaCurve(context_, 2, gamma * 0.9, false, false));
    return first;
  }
  ICCStep3by4Matrix* Matrix(double scale = 1.0, double offset = 0.0) {
    ChrelMatrix3by4 m;
    // Each row sums to 1, so at scale 1 and offset 0 equal inputs come out equal. The XYZ to RGB
    // test relies on this for its row sum of 4096.
    const double v[3][3] = {
        {0.6, 0.3, 0.1}, {0.2, 0.7, 0.1}, {0.05, 0.15, 0.8}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m.c[r][c] = v[r][c] * scale;
      m.c[r][3] = offset;
    }
    return MakeICCStep3by4Matrix(context_, m, false);
  }
  // Every 8-bit level through "prgb" and through 16-bit "PRGB", both to
  // 16-bit output: the folded input tables must give the same colours.
  static void ExpectDepthsAgree(ChrelEngineTransform& t) {
    std::vector<uint8_t> in8(256 * 4);
    std::vector<uint16_t> in16(256 * 4), outA(256 * 4), out16(256 * 4);
    for (int k = 0; k < 256; ++k)
      for (int c = 0; c < 4; ++c) {
        // Channels 0 and 2 pass through all 256 levels, the other two through every second and
        // every fourth; k = 100 gives 100, 200, 44 and 144.
        const int v = (k * (c + 1)) % 256;
        in8[k * 4 + c] = uint8_t(v);
        // Rescales 0..255 to 0..32768 with rounding: 255 gives 65536 / 2 = 32768, and 128 gives
        // 16448.
        in16[k * 4 + c] = uint16_t((257 * v + 1) / 2);
      }
    t.EvaluateBlock(in8.data(), outA.data(), 256, ChrelFourCC("prgb"),
                    ChrelFourCC("PRGB"));
    t.EvaluateBlock(in16.data(), out16.data(), 256, ChrelFourCC("PRGB"),
                    ChrelFourCC("PRGB"));
    for (size_t i = 0; i < outA.size(); ++i)
      ASSERT_LE(std::abs(int(outA[i]) - int(out16[i])), 1) << i;
  }
};

TEST_F(EngineTransformTest, EightBitPathStartsAfterTheLeadingCurves) {
  ChrelEngineTransform* t = Make("RGB ", "RGB ");
  ICCEngineStep* chain = Curves(2.2);
  ICCStep3by4Matrix* matrix = Matrix();
  chain->Append(matrix);
  chain->Append(Curves(1 / 2.2));
  t->SetChain(chain);
  t->Compile();
  t->StoreTables();
  EXPECT_EQ(t->FirstLink16(), &chain->fLink);
  EXPECT_EQ(t->FirstLinkFloat(), &chain->fLink);
  // The three leading curves are folded into the 8-bit input tables, so that path enters at the
  // matrix. The other depths still start at the first curve.
  EXPECT_EQ(t->FirstLink8(), &matrix->fLink);
  EXPECT_EQ(t->InputKind8(), 25);
  EXPECT_EQ(t->InputKind16(), 40);
  EXPECT_EQ(t->InputKindFloat(), 56);
  EXPECT_EQ(t->OutputKind(), 67);
  EXPECT_EQ(t->OutputKindFloat(), 83);
  ExpectDepthsAgree(*t);
  t->Release();
}

TEST_F(EngineTransformTest, CurvesOnlyLeaveTheEightBitPathEmpty) {
  ChrelEngineTransform* t = Make("RGB ", "RGB ");
  t->SetChain(Curves(1.8));
  t->Compile();
  // With nothing but curves, the tables take in the whole chain and no step is left to run for
  // 8-bit input.
  EXPECT_EQ(t->FirstLink8(), nullptr);
  EXPECT_NE(t->FirstLink16(), nullptr);
  ExpectDepthsAgree(*t);
  t->Release();
}

TEST_F(EngineTransformTest, EightBitInkEntersInverted) {
  ChrelEngineTransform* t = Make("CMYK", "CMYK");
  t->Compile();
  for (uint32_t c = 0; c < 4; ++c) {
    // Level 0 enters as 1.0 and 255 as 0.0. No chain is set, so no curve alters these end points.
    EXPECT_EQ(t->InputTable(c)[0], 1.0f);
    EXPECT_EQ(t->InputTable(c)[255], 0.0f);
  }
  EXPECT_EQ(t->InputKind16(), 53);
  EXPECT_EQ(t->OutputKind(), 80);
  t->Release();
  // Lab's a and b enter as 128 k / 32768, so 128 is the neutral 0.5.
  ChrelEngineTransform* lab = Make("Lab ", "Lab ");
  lab->Compile();
  EXPECT_EQ(lab->InputTable(1)[128], 0.5f);
  // L is scaled by 255 instead: 255 * 128 / 32768 would stop just short of 1.
  EXPECT_EQ(lab->InputTable(0)[255], 1.0f);
  lab->Release();
}

TEST_F(EngineTransformTest, WideSpacesUseSixteenChannelChunks) {
  ChrelEngineTransform* a = Make("6CLR", "RGB ");
  ChrelEngineTransform* b = Make("RGB ", "7CLR");
  ChrelEngineTransform* c = Make("CMYK", "RGB ");
  // Read before Compile, so the spaces given at construction settle the width. A wide space on
  // either side is enough for 16, while four channels still fit in 4.
  EXPECT_EQ(a->ChunkChannels(), 16u);
  EXPECT_EQ(b->ChunkChannels(), 16u);
  EXPECT_EQ(c->ChunkChannels(), 4u);
  a->Compile();
  b->Compile();
  EXPECT_EQ(a->InputKind8(), 28);
  EXPECT_EQ(a->InputKind16(), 43);
  EXPECT_EQ(a->NativeSource(1), ChrelFourCC("6clr"));
  EXPECT_EQ(b->OutputKind(), 71);
  a->Release();
  b->Release();
  c->Release();
}

TEST_F(EngineTransformTest, PrecisionPutsTheFloatLayoutFirst) {
  ChrelEngineTransform* plain = Make("RGB ", "XYZ ");
  ChrelEngineTransform* precise = Make("RGB ", "XYZ ", true);
  EXPECT_EQ(plain->NativeDest(1), ChrelFourCC("fXYZ"));
  EXPECT_EQ(precise->NativeDest(0), ChrelFourCC("fXYZ"));
  EXPECT_EQ(plain->NativeSource(1), ChrelFourCC("prgb"));
  EXPECT_EQ(plain->NativeSource(2), ChrelFourCC("fRGB"));
  plain->Release();
  precise->Release();
}

TEST_F(EngineTransformTest, XYZToMatrixRGBNeedsAPlainLeadingMatrix) {
  struct Case {
    const char* name;
    bool leadingCurve;
    double scale;
    double offset;
    bool expected;
  };
  const Case cases[] = {
      {"plain", false, 1.0, 0.0, true},
      {"leading curve", true, 1.0, 0.0, false},
      {"offset", false, 1.0, 0.01, false},
      {"16 fraction bits", false, 200.0, 0.0, false},
  };
  for (const Case& c : cases) {
    ChrelEngineTransform* t = Make("XYZ ", "RGB ");
    ICCEngineStep* chain = nullptr;
    if (c.leadingCurve) chain = MakeGammaCurve(context_, 0, 2.0, false, false);
    ICCStep3by4Matrix* m = Matrix(c.scale, c.offset);
    // Scaled by 200, the largest entry is 160, and the matrix then reports a shift of 16, which
    // the form does not accept.
    if (c.scale > 1) {
      EXPECT_EQ(m->Shift(), 16) << c.name;
    }
    if (chain) {
      chain->Append(m);
    } else {
      chain = m;
    }
    chain->Append(Curves(1 / 2.2));
    t->SetChain(chain);
    t->Compile();
    ChrelXYZToRGBForm form{};
    EXPECT_EQ(t->GetXYZToRGBMatrix(form), c.expected) << c.name;
    if (c.expected) {
      // The tolerance of 1 leaves room for the carry: 2457.6, 1228.8 and 409.6 rounded singly give
      // 2458 + 1229 + 410 = 4097, one too many.
      EXPECT_NEAR(form.matrix[0], 0.6 * 4096, 1);
      EXPECT_NEAR(form.matrix[8], 0.8 * 4096, 1);
      EXPECT_EQ(form.output[0][0], 0);
      // The output table is indexed by the 12-bit fraction including its end, so 4096 is a valid
      // index and stands for full.
      EXPECT_EQ(form.output[1][4096], 255);
      // The carry keeps each row's sum exact.
      EXPECT_EQ(form.matrix[0] + form.matrix[1] + form.matrix[2], 4096);
    }
    t->Release();
  }
}

TEST_F(EngineTransformTest, RGBMatrixFormsSampleTheCurves) {
  ChrelEngineTransform* t = Make("RGB ", "XYZ ");
  ICCEngineStep* chain = Curves(1.0);
  chain->Append(Matrix());
  t->SetChain(chain);
  t->Compile();
  ChrelRGBToXYZForm form{};
  ASSERT_TRUE(t->GetRGBToXYZMatrix(form));
  // Input curves are sampled at the 256 byte levels with 16384 as full scale, while the matrix
  // entries use 32768 as one.
  EXPECT_EQ(form.input[0][255], 16384);
  EXPECT_EQ(form.input[0][0], 0);
  EXPECT_NEAR(form.matrix[4], 0.7 * 32768, 1);
  ChrelRGBToRGBForm rgb{};
  EXPECT_FALSE(t->GetRGBToRGBMatrix(rgb));
  t->Release();
}

TEST_F(EngineTransformTest, UnloadAndLoadKeepTheResults) {
  ChrelEngineTransform* t = Make("RGB ", "RGB ");
  ICCEngineStep* chain = Curves(2.2);
  chain->Append(Matrix());
  chain->Append(Curves(1 / 2.4));
  t->SetChain(chain);
  t->Compile();
  t->StoreTables();
  EXPECT_GT(t->PurgeableSize(), 0u);
  std::vector<uint16_t> in(64 * 4), first(in.size()), second(in.size());
  // The modulus keeps the words within 0..32768, both ends included.
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint16_t(i * 523 % 32769);
  t->Lock();
  t->EvaluateBlock(in.data(), first.data(), 64, ChrelFourCC("PRGB"),
                   ChrelFourCC("PRGB"));
  t->Unlock();
  // Unload comes after Unlock, and Load before the next Lock. The reloaded tables must reproduce
  // the words exactly, with no tolerance.
  t->Unload();
  t->Load();
  t->Lock();
  t->EvaluateBlock(in.data(), second.data(), 64, ChrelFourCC("PRGB"),
                   ChrelFourCC("PRGB"));
  t->Unlock();
  EXPECT_EQ(first, second);
  t->Release();
}

}  // namespace engine_transform_test
