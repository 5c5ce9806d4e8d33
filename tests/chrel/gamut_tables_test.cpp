// Gamut tables: the scores a Lab loop leaves in the grid, what the kernels
// make of them with and without two-level results, sampling an existing
// gamut check with the context's flag cleared (and put back on failure),
// and the loop through a real display profile.
#include "chrel/optimized/chrel_gamut_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "optimize_test_util.h"
#include "tests/outside_data.h"
#include "transform_test_util.h"

namespace gamut_tables_test {

using namespace chrel;
using chreltest::C;
using chreltest::LambdaTransform;

constexpr int32_t kLab = int32_t(ChrelFourCC("Lab "));
constexpr int32_t kRGB = int32_t(ChrelFourCC("RGB "));

class GamutTablesTest : public chreltest::OptimizeFixture {
 protected:
  // A "PLAB" loop whose pixels go through `move`.
  LambdaTransform* Loop(void (*move)(uint16_t* lab)) {
    auto* t = Hold(
        LambdaTransform::Make(context_, kChrelNormalTransform, kLab, kLab));
    t->SetNative(C("PLAB"), C("PLAB"));
    t->pixels = [move](const void* s, void* d, uint32_t n) {
      std::memmove(d, s, size_t(n) * 8);
      auto* p = static_cast<uint16_t*>(d);
      for (uint32_t i = 0; i < n; ++i) move(p + 4 * i);
    };
    return t;
  }
  // The score of an 8-bit Lab colour, with the context's flag as given.
  uint8_t Score(ChrelTransform& table, uint8_t l, uint8_t a, uint8_t b,
                bool twoLevel) {
    const bool saved = context_->fGamutCheckFlag;
    context_->fGamutCheckFlag = twoLevel;
    const uint8_t px[4] = {0, l, a, b};
    uint8_t out = 0x5A;
    table.ApplyToBuffers(px, &out, 1, C("plab"), C("g8k0"), false);
    context_->fGamutCheckFlag = saved;
    return out;
  }
};

bool OnNode(const uint16_t* p) {
  return p[1] % 1024 == 0 && p[2] % 1024 == 0 && p[3] % 1024 == 0;
}

TEST_F(GamutTablesTest, AnExactLoopScores192Everywhere) {
  auto* loop = Loop([](uint16_t*) {});
  auto* table = Hold(ChrelMakeLabGamutFromLoop(*loop));
  EXPECT_EQ(loop->LockCount(), 0u);
  auto* gamut = dynamic_cast<ChrelOptimizedLabGamut*>(table);
  ASSERT_NE(gamut, nullptr);
  gamut->Lock();
  for (uint32_t i = 0; i < 33; ++i)
    for (uint32_t k = 0; k < 33 * 33; ++k)
      ASSERT_EQ(gamut->Planes()[i][k], 192) << i << " " << k;
  gamut->Unlock();
  EXPECT_EQ(Score(*table, 100, 30, 200, false), 192);
  EXPECT_EQ(Score(*table, 100, 30, 200, true), 255);
}

// Node (L 16, a 8, b 8) moves 10 dE, node (L 8, a 8, b 8) 2 dE; colours off
// the nodes move 4 dE each time round, which sets the threshold to 6.
void MoveTwoNodes(uint16_t* p) {
  if (!OnNode(p)) {
    p[1] = uint16_t(p[1] + 1311);
    return;
  }
  if (p[1] == 16 * 1024 && p[2] == 8 * 1024 && p[3] == 8 * 1024)
    p[1] = uint16_t(p[1] + 3277);
  else if (p[1] == 8 * 1024 && p[2] == 8 * 1024 && p[3] == 8 * 1024)
    p[1] = uint16_t(p[1] + 655);
}

TEST_F(GamutTablesTest, ScoresAroundTheThreshold) {
  auto* table = Hold(ChrelMakeLabGamutFromLoop(*Loop(MoveTwoNodes)));
  auto* gamut = static_cast<ChrelOptimizedLabGamut*>(table);
  gamut->Lock();
  EXPECT_EQ(gamut->Planes()[16][8 * 33 + 8], 0) << "4 beyond the threshold";
  EXPECT_EQ(gamut->Planes()[8][8 * 33 + 8], 255) << "4 inside, capped";
  EXPECT_EQ(gamut->Planes()[0][0], 255) << "unmoved: 6 inside";
  gamut->Unlock();
  // The kernel reads node (i, j, k) for L8 = i x 1024 / 128.5, a8 = j x 8.
  EXPECT_EQ(Score(*table, 0, 0, 0, false), 255);
}

TEST_F(GamutTablesTest, TwoLevelResultsCutAt128) {
  // A loop that moves node (L 4) by exactly the threshold (score 128) and
  // node (L 2) by 1/32 dE more (score 127).
  auto* table = Hold(ChrelMakeLabGamutFromLoop(*Loop([](uint16_t* p) {
    if (p[2] != 16 * 1024 || p[3] != 16 * 1024) return;
    if (p[1] == 4 * 1024) p[1] = uint16_t(p[1] + 655);  // dE 1.999
    if (p[1] == 2 * 1024) p[1] = uint16_t(p[1] + 666);  // dE 2.032
  })));
  auto* gamut = static_cast<ChrelOptimizedLabGamut*>(table);
  gamut->Lock();
  const uint8_t at128 = gamut->Planes()[4][16 * 33 + 16];
  const uint8_t at127 = gamut->Planes()[2][16 * 33 + 16];
  gamut->Unlock();
  ASSERT_EQ(at128, 128);
  ASSERT_EQ(at127, 127);
  // L8 = 32 is L15 4112, a little past node 4; exactly on it is L15 4096,
  // which no byte reaches, so read the stored score through the planes and
  // the cut through a node every byte reaches: L8 = 0 (node 0).
  for (bool twoLevel : {false, true}) {
    const uint8_t s = Score(*table, 0, 128, 128, twoLevel);
    EXPECT_EQ(s, twoLevel ? 255 : 192);
  }
}

TEST_F(GamutTablesTest, SamplingClearsTheFlagAndPutsItBack) {
  for (bool fail : {false, true}) {
    context_->fGamutCheckFlag = true;
    auto* check =
        Hold(LambdaTransform::Make(context_, kChrelGamutCheck, kRGB, 0));
    check->SetNative(C("PRGB"), C("g8k0"));
    bool sawFlag = true;
    ChrelGlobals* context = context_;
    check->pixels = [&, context](const void* s, void* d, uint32_t n) {
      sawFlag = context->fGamutCheckFlag;
      if (fail) ThrowChrelException(kChrelBadProfile);
      // Score by red: in gamut while red is below half.
      const auto* in = static_cast<const uint16_t*>(s);
      auto* out = static_cast<uint8_t*>(d);
      for (uint32_t i = 0; i < n; ++i)
        out[i] = in[4 * i + 1] < 16384 ? 200 : 20;
    };
    ChrelTransform* table = nullptr;
    if (fail) {
      EXPECT_THROW(table = ChrelMakeOptimizedRGBGamut(*check), ChrelException);
    } else {
      table = Hold(ChrelMakeOptimizedRGBGamut(*check));
    }
    EXPECT_FALSE(sawFlag) << "cleared while sampling";
    EXPECT_TRUE(context_->fGamutCheckFlag) << "put back";
    EXPECT_EQ(check->LockCount(), 0u);
    if (!table) continue;
    const uint8_t px[8] = {0, 10, 200, 30, 0, 250, 0, 0};
    uint8_t out[2];
    table->ApplyToBuffers(px, out, 2, C("prgb"), C("g8k0"), false);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
  }
}

TEST_F(GamutTablesTest, SRGBLoopKeepsItsOwnColoursAndNotProPhotos) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* pro = Shared("ProPhoto-v4.icc");
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context_, false));
  ChrelTransform* in = Engine(lab.Get(), srgb);
  ChrelTransform* out = Engine(srgb, lab.Get());
  ChrelRef<ChrelTransform> loop(ChrelConcat(*in, *out));
  ChrelTransform* table = Hold(ChrelMakeLabGamutFromLoop(*loop.Get()));
  auto labOf = [&](ChrelProfile* p, std::vector<uint8_t> rgb) {
    std::vector<uint8_t> l(rgb.size());
    Engine(p, lab.Get())
        ->ApplyToBuffers(rgb.data(), l.data(), uint32_t(rgb.size() / 4),
                         C("prgb"), C("plab"), false);
    return l;
  };
  const std::vector<uint8_t> inside = labOf(
      srgb,
      {0, 128, 128, 128, 0, 200, 100, 50, 0, 60, 120, 180, 0, 30, 90, 40});
  const std::vector<uint8_t> primaries =
      labOf(pro, {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255});
  for (size_t i = 0; i < inside.size(); i += 4)
    EXPECT_GE(Score(*table, inside[i + 1], inside[i + 2], inside[i + 3], false),
              128)
        << i / 4;
  for (size_t i = 0; i < primaries.size(); i += 4)
    EXPECT_LT(Score(*table, primaries[i + 1], primaries[i + 2],
                    primaries[i + 3], false),
              128)
        << i / 4;
}

}  // namespace gamut_tables_test
