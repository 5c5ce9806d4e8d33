/*
 * Exercises a table of hue, saturation and value adjustments: its size and storage order, the
 * special column at saturation 0, sharing between copies, blending and reading from a stream.
 * SetDivisions has to come before SetDelta or GetDelta, because it creates the table they index.
 * Copies share one table until one of them is written, so the sharing test compares table pointers
 * as well as entries.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_hue_sat_map.h"
#include "dng/io/dng_stream.h"
#include "dng_test_util.h"

namespace hue_sat_map_test {

using HSB = dng_hue_sat_map::HSBModify;

using twtest::ErrorOf;

// Compares with gtest's tolerance of a few float steps, since some entries are computed. A failure
// is reported at these lines, not at the caller's.
void ExpectEntry(const HSB& e, float hue, float sat, float val) {
  EXPECT_FLOAT_EQ(e.fHueShift, hue);
  EXPECT_FLOAT_EQ(e.fSatScale, sat);
  EXPECT_FLOAT_EQ(e.fValScale, val);
}

TEST(DngHueSatMap, DivisionsAndFreshTable) {
  dng_hue_sat_map map;
  EXPECT_FALSE(map.HasValidTable());

  // A value division count of 0 is taken as 1, so the table has 90 * 30 * 1 = 2700 entries.
  map.SetDivisions(90, 30, 0);
  uint32_t h, s, v;
  map.GetDivisions(h, s, v);
  EXPECT_EQ(h, 90u);
  EXPECT_EQ(s, 30u);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(map.DeltasCount(), 2700u);
  EXPECT_TRUE(map.HasValidTable());
  ExpectEntry(map.GetDelta(89, 29, 0), 0, 0, 0);

  map.SetDelta(4, 5, 0, HSB{1, 2, 3});
  map.SetDivisions(90, 30, 1);  // same divisions keep the entries
  ExpectEntry(map.GetDelta(4, 5, 0), 1, 2, 3);
  map.SetDivisions(90, 30, 2);  // new divisions start over
  ExpectEntry(map.GetDelta(4, 5, 0), 0, 0, 0);

  // Storage order: saturation fastest, then hue, then value.
  map.SetDelta(2, 3, 1, HSB{7, 8, 9});
  // The index is 2700 + 60 + 3 = 2763: one full value plane, two hue rows, then the saturation
  // column.
  ExpectEntry(map.GetConstDeltas()[1 * 90 * 30 + 2 * 30 + 3], 7, 8, 9);
}

TEST(DngHueSatMap, GreyAxisRules) {
  dng_hue_sat_map map;
  map.SetDivisions(6, 3, 2);

  // At saturation 0 the value scale is forced to 1, so 0.8 is dropped while the hue shift and
  // saturation scale are kept.
  map.SetDelta(1, 0, 1, HSB{5, 1.2f, 0.8f});
  ExpectEntry(map.GetDelta(1, 0, 1), 5, 1.2f, 1.0f);

  // Writing column 1 also fills a column 0 that has not been set yet, again with the value scale
  // held at 1.
  map.SetDelta(2, 1, 0, HSB{3, 1.1f, 0.9f});
  ExpectEntry(map.GetDelta(2, 1, 0), 3, 1.1f, 0.9f);
  ExpectEntry(map.GetDelta(2, 0, 0), 3, 1.1f, 1.0f);

  // Column 0 is now set, so a second write of column 1 leaves it alone.
  map.SetDelta(2, 1, 0, HSB{-4, 0.5f, 1.3f});
  ExpectEntry(map.GetDelta(2, 0, 0), 3, 1.1f, 1.0f);

  // Saturation 2 never touches column 0.
  map.SetDelta(3, 2, 0, HSB{9, 9, 9});
  ExpectEntry(map.GetDelta(3, 0, 0), 0, 0, 0);
}

TEST(DngHueSatMap, IndexErrors) {
  dng_hue_sat_map map;
  map.SetDivisions(4, 3, 2);
  // These reads use an index equal to its division count, the first one out of range, in value,
  // hue and saturation order.
  EXPECT_EQ(ErrorOf([&] { map.GetDelta(0, 0, 2); }), dng_error_program);
  EXPECT_EQ(ErrorOf([&] { map.GetDelta(4, 0, 0); }), dng_error_program);
  EXPECT_EQ(ErrorOf([&] { map.GetDelta(0, 3, 0); }), dng_error_program);
  EXPECT_EQ(ErrorOf([&] {
              map.SetDelta(0, 3, 0, HSB{0, 1, 1});
            }),
            dng_error_program);
  dng_hue_sat_map empty;
  EXPECT_EQ(ErrorOf([&] { empty.GetDelta(0, 0, 0); }), dng_error_program);
}

TEST(DngHueSatMap, SharingAndCopyOnWrite) {
  dng_hue_sat_map source;
  source.SetDivisions(4, 3, 1);
  source.SetDelta(1, 2, 0, HSB{1, 1, 1});

  dng_hue_sat_map copy(source);
  // Equal pointers show that copying a map shares the table. The write below has to detach the
  // copy first, or the source would change too.
  EXPECT_EQ(copy.GetConstDeltas(), source.GetConstDeltas());
  EXPECT_TRUE(copy == source);

  copy.SetDelta(1, 2, 0, HSB{2, 2, 2});
  EXPECT_NE(copy.GetConstDeltas(), source.GetConstDeltas());
  ExpectEntry(source.GetDelta(1, 2, 0), 1, 1, 1);
  ExpectEntry(copy.GetDelta(1, 2, 0), 2, 2, 2);
  EXPECT_FALSE(copy == source);

  // Equal bytes in different tables are equal; +0 and -0 are not.
  dng_hue_sat_map other;
  other.SetDivisions(4, 3, 1);
  other.SetDelta(1, 2, 0, HSB{1, 1, 1});
  EXPECT_TRUE(other == source);
  // The entry already holds zeros, so the sign bit of the hue shift is the sole difference.
  // Equality compares bytes, not float values.
  other.SetDelta(0, 2, 0, HSB{-0.0f, 0, 0});
  EXPECT_FALSE(other == source);

  const dng_hue_sat_map& alias = copy;
  copy = alias;  // self-assignment keeps the table
  ExpectEntry(copy.GetDelta(1, 2, 0), 2, 2, 2);
}

TEST(DngHueSatMap, InvalidMapsAndEquality) {
  dng_hue_sat_map a, b;
  EXPECT_TRUE(a == b);

  dng_hue_sat_map single;
  single.SetDivisions(6, 1, 1);
  EXPECT_FALSE(single.HasValidTable());

  dng_hue_sat_map target;
  target.SetDivisions(4, 3, 1);
  // Assigning an invalid map empties the target. The source's 6 hue divisions are not carried
  // over, so the count reads 0.
  target = single;
  EXPECT_FALSE(target.HasValidTable());
  EXPECT_EQ(target.HueDivisions(), 0u);
  EXPECT_TRUE(target == a);

  dng_hue_sat_map sized;
  sized.SetDivisions(4, 3, 1);
  EXPECT_FALSE(sized == a);
  sized.Reset();
  EXPECT_TRUE(sized == a);
}

TEST(DngHueSatMap, Interpolate) {
  dng_hue_sat_map map1, map2;
  map1.SetDivisions(2, 2, 1);
  map2.SetDivisions(2, 2, 1);
  map1.SetDelta(1, 1, 0, HSB{0, 1, 1});
  map2.SetDelta(1, 1, 0, HSB{8, 2, 1});

  // The weight belongs to the first map: 0.25 * 0 + 0.75 * 8 = 6 for hue and 0.25 * 1 + 0.75 * 2 =
  // 1.75 for saturation.
  auto mixed = dng_hue_sat_map::Interpolate(map1, map2, 0.25);
  ExpectEntry(mixed->GetDelta(1, 1, 0), 6, 1.75f, 1);

  auto all1 = dng_hue_sat_map::Interpolate(map1, map2, 1.5);
  EXPECT_TRUE(*all1 == map1);
  auto all2 = dng_hue_sat_map::Interpolate(map1, map2, 0.0);
  EXPECT_TRUE(*all2 == map2);

  // At the ends only the chosen map must be valid.
  dng_hue_sat_map empty;
  EXPECT_TRUE(*dng_hue_sat_map::Interpolate(map1, empty, 1.0) == map1);
  EXPECT_EQ(ErrorOf([&] { dng_hue_sat_map::Interpolate(empty, map2, 1.0); }),
            dng_error_program);
  EXPECT_EQ(ErrorOf([&] { dng_hue_sat_map::Interpolate(map1, empty, 0.5); }),
            dng_error_program);

  dng_hue_sat_map other;
  other.SetDivisions(3, 2, 1);
  EXPECT_EQ(ErrorOf([&] { dng_hue_sat_map::Interpolate(map1, other, 0.5); }),
            dng_error_program);
  ExpectEntry(map1.GetDelta(1, 1, 0), 0, 1, 1);
}

TEST(DngHueSatMap, ReadFromStream) {
  // 90 x 29 x 1 entries (no saturation-0 column), then a marker.
  std::vector<float> values;
  for (uint32_t h = 0; h < 90; h++)
    for (uint32_t s = 1; s < 30; s++) {
      values.push_back(float(h));
      values.push_back(1.0f + 0.01f * float(s));
      values.push_back(0.5f);
    }
  values.push_back(123.0f);
  dng_stream stream(values.data(), uint32_t(values.size() * sizeof(float)));

  dng_hue_sat_map map;
  ReadHueSatMapFromStream(stream, map, 90, 30, 1, true);
  // 90 * 29 entries of three 4-byte floats make 31320 bytes. Reading the marker next shows that
  // the reader stopped exactly there.
  EXPECT_EQ(stream.Position(), uint64_t(90 * 29 * 3 * 4));
  EXPECT_FLOAT_EQ(stream.ReadReal32(), 123.0f);
  // Column 0 is not in the stream, so it is filled from column 1: scale 1.01 is copied and value
  // 0.5 is replaced by 1.
  ExpectEntry(map.GetDelta(7, 0, 0), 7, 1.01f, 1.0f);
  ExpectEntry(map.GetDelta(7, 29, 0), 7, 1.29f, 0.5f);

  // Without the skip flag the same bytes fill saturation 0 first.
  stream.SeekForReading(0);
  dng_hue_sat_map full;
  // Six entries take 72 bytes. The first one written, with scale 1.01, now lands in column 0 and
  // not in column 1.
  ReadHueSatMapFromStream(stream, full, 2, 3, 1, false);
  EXPECT_EQ(stream.Position(), uint64_t(2 * 3 * 3 * 4));
  ExpectEntry(full.GetDelta(0, 0, 0), 0, 1.01f, 1.0f);  // grey keeps value 1
  ExpectEntry(full.GetDelta(0, 1, 0), 0, 1.02f, 0.5f);

  // A short stream ends with end-of-file.
  dng_stream tiny(values.data(), 20);
  dng_hue_sat_map cut;
  EXPECT_EQ(
      ErrorOf([&] { ReadHueSatMapFromStream(tiny, cut, 2, 3, 1, false); }),
      dng_error_past_end);
}

}  // namespace hue_sat_map_test
