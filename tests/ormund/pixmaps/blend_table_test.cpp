// The shared blend table: its values, its symmetry and its one instance.
#include "ormund/pixmaps/kernels/CBlendTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace blend_table_test {

using namespace Ormund;

TEST(BlendTable, KnownEntries) {
  const CBlendTable& t = *GetBlendTable();
  struct Case {
    int a, v, want;
  };
  // Entries are a * v / 255 rounded to nearest: 102 * 200 / 255 is exactly 80, while 128 * 1 / 255
  // is just above a half and gives 1, and 127 just below gives 0.
  const Case cases[] = {
      {255, 200, 200}, {0, 200, 0}, {128, 255, 128}, {127, 255, 127}, {102, 200, 80},
      {128, 1, 1},     {127, 1, 0}, {255, 0, 0},     {0, 255, 0},     {255, 255, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t(uint8_t(c.a), uint8_t(c.v)), c.want) << c.a << " " << c.v;
    EXPECT_EQ(t.GetData()[c.a * 256 + c.v], c.want);
    EXPECT_EQ(t.Row(uint8_t(c.a))[c.v], c.want);
  }
}

// Since 255 is odd, a * v / 255 never falls exactly on a half. The rows for a and 255 - a
// therefore round in opposite directions and lose nothing between them.
TEST(BlendTable, MirroredRowsSumToTheSampleAndStayNearTheProduct) {
  const CBlendTable& t = *GetBlendTable();
  for (int a = 0; a < 256; ++a) {
    for (int v = 0; v < 256; ++v) {
      ASSERT_EQ(t(uint8_t(a), uint8_t(v)) + t(uint8_t(255 - a), uint8_t(v)), v) << a << " " << v;
      ASSERT_LE(std::fabs(t(uint8_t(a), uint8_t(v)) - a * v / 255.0), 0.5) << a << " " << v;
    }
  }
}

TEST(BlendTable, OneInstanceMadeOnRequest) {
  // The creating request comes first, so the plain lookup below has a table to find.
  CBlendTable* first = GetBlendTable(true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetBlendTable(true), first);
  EXPECT_EQ(GetBlendTable(false), first);
  EXPECT_EQ(GetBlendTable(true)->GetData(), first->GetData());
}

}  // namespace blend_table_test
