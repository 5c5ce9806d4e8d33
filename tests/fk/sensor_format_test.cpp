// Sensor formats, the camera table's pixels per millimetre, the models
// whose recorded resolution is not trusted, and lens-name ordering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "fk/lens/profiles/fk_sensor_format.h"
#include "settings_test_support.h"

namespace sensor_format_test {

using fktest::Text;

// Format codes run from 0 to 42. Both ends are looked up here, and the codes just outside must
// throw instead of returning a default format.
TEST(SensorFormat, Table) {
  const fk_sensor_format& ff = GetSensorFormat(18);
  EXPECT_STREQ(ff.fName.Text(), "35 mm");
  EXPECT_DOUBLE_EQ(ff.fCropFactor, 1.0);
  EXPECT_NEAR(GetSensorFormat(15).fCropFactor, 1.622, 1e-3);
  EXPECT_STREQ(GetSensorFormat(0).fName.Text(), "1/6\"");
  EXPECT_STREQ(GetSensorFormat(42).fName.Text(), "P65+");
  for (int32_t bad : {-1, 43}) {
    try {
      (void)GetSensorFormat(bad);
      FAIL() << bad;
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), 100000);  // "Bad sensor format."
    }
  }
  // The constructor itself refuses a 0 as its second argument, so a format like this never reaches
  // the table or a caller.
  EXPECT_THROW(fk_sensor_format(3, 0, 2, "x"), dng_exception);
}

TEST(SensorFormat, CameraTable) {
  fk_sensor_cache cache(6, 0, true);
  FillSensorCache(cache);
  struct Case {
    const char* model;
    int32_t rows, columns;
    double ppmm;  // 0: not found
  };
  // Rows and columns of 0 look a model up by name alone, while a given size must match as well.
  // The two P65+ rows describe one sensor width: 8984 columns at 168.46 pixels per millimetre is
  // about 53.3 mm, and half the columns need about half the density.
  const Case cases[] = {
      {"Canon EOS 550D", 3465, 5202, 233.05},
      {"Canon EOS 550D", 0, 0, 233.05},
      {"Phase One P65+", 0, 0, 84.19},  // the newer, half-size row
      {"Phase One P65+", 6732, 8984, 168.46},
      {"Canon EOS 5D Mark II", 0, 0, 156.46},
      {"Canon EOS 5D Mark II", 3744, 5616, 0},  // no row of that size
      {"canon eos 550d", 0, 0, 0},              // models compare exactly
  };
  for (const Case& c : cases) {
    // Starts at -1 so that a Lookup which reports a hit without writing the value fails the
    // comparison below.
    dng_point_real64 value(-1, -1);
    const bool found =
        cache.Lookup(fk_sensor_key(Text(c.model), c.rows, c.columns), value);
    EXPECT_EQ(found, c.ppmm != 0) << c.model;
    if (found) {
      EXPECT_NEAR(value.v, c.ppmm, 0.005) << c.model;
      // The density is the same in both directions, so callers may use either coordinate.
      EXPECT_EQ(value.v, value.h);
    }
  }
  // A row without a model name could not be found again by name, so adding it throws.
  fk_camera_sensor_row nameless{"", 18, 10, 10};
  EXPECT_THROW(AddCameraSensorRow(cache, nameless), dng_exception);
}

TEST(SensorFormat, KeysBucketByModelAndSize) {
  const fk_sensor_key a(Text("Nikon D3"), 2844, 4284);
  const fk_sensor_key b(Text("Nikon D3"), 2844, 4284);
  const fk_sensor_key c(Text("Nikon D3"), 4284, 2844);
  EXPECT_TRUE(a == b);
  // Equal keys must hash alike, because the hash picks the bucket before any key in it is
  // compared.
  EXPECT_EQ(a.Hash32(), b.Hash32());
  EXPECT_FALSE(a == c);
  // Swapped rows and columns must change the digest, so the two numbers cannot be combined in a
  // way that ignores their order.
  EXPECT_NE(a.fDigest, c.fDigest);
}

TEST(LensNames, Parse) {
  struct Case {
    const char* name;
    const char* make;
    double lo, hi;
  };
  // The make is the text before the first number, with its trailing space kept. In "2,8/21" the
  // number after the slash is the focal length and the one before it is dropped; a single length
  // fills both ends of the range.
  const Case cases[] = {
      {"EF 24-70mm f/2.8L USM", "EF ", 24, 70},
      {"Distagon T 2,8/21 ZE", "Distagon T ", 21, 21},
      {"Planar 1.4/50", "Planar ", 50, 50},
      {"50mm", "", 50, 50},
      {"Nikkor 18-55 mm", "Nikkor ", 18, 55},
      {"Fisheye", "Fisheye", 0, 0},
      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    dng_utf8_string make;
    // Starting from -1 shows that a name without a focal length gets its 0 and 0 written by
    // ParseLensName.
    double lo = -1, hi = -1;
    ParseLensName(Text(c.name), make, lo, hi);
    EXPECT_STREQ(make.Text(), c.make) << c.name;
    EXPECT_FLOAT_EQ(lo, c.lo) << c.name;
    EXPECT_FLOAT_EQ(hi, c.hi) << c.name;
  }
}

TEST(LensNames, Order) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Focal lengths compare as numbers: 55 comes before 105 although the text "105" sorts first. The
  // lower end decides before the upper, so 18-200 precedes 24-70, and the rest of the name breaks
  // a tie.
  const Case cases[] = {
      {"Nikkor 18-55mm", "Nikkor 18-105mm", true},
      {"Nikkor 18-105mm", "Nikkor 18-55mm", false},
      {"Nikkor 18-200mm", "Nikkor 24-70mm", true},
      {"12-24mm", "Sigma 12-24mm", true},  // full names: digits first
      {"Sigma 12-24mm", "12-24mm", false},
      {"Canon 100mm", "Sigma 10mm", true},  // makes first
      {"Sigma 12-24mm A", "Sigma 12-24mm B", true},
      {"Sigma 12-24mm B", "Sigma 12-24mm A", false},
      {"Zoom", "Prime", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LensNameLess(Text(c.a), Text(c.b)), c.less)
        << c.a << " < " << c.b;

  std::vector<dng_utf8_string> names = {
      Text("Nikkor 18-105mm"), Text("Nikkor 18-55mm"), Text("Canon 50mm")};
  std::sort(names.begin(), names.end(), LensNameLess);
  EXPECT_STREQ(names[0].Text(), "Canon 50mm");
  EXPECT_STREQ(names[1].Text(), "Nikkor 18-55mm");

  // A list sorted with each name parsed once comes out as one sorted by
  // comparing the names.
  std::vector<dng_utf8_string> list;
  // Mixes names with and without a make or a focal length, plus a lower-case make, so that the two
  // ways of sorting meet each rule of the order.
  for (const char* name :
       {"Zoom", "Sigma 12-24mm B", "12-24mm", "Nikkor 18-200mm", "Canon 100mm",
        "Sigma 12-24mm A", "Nikkor 18-55mm", "Nikkor 24-70mm", "Sigma 10mm",
        "Prime", "Nikkor 18-105mm", "sigma 8mm"})
    list.push_back(Text(name));
  std::vector<dng_utf8_string> compared = list;
  std::sort(compared.begin(), compared.end(), LensNameLess);
  SortLensNames(list);
  ASSERT_EQ(list.size(), compared.size());
  for (size_t i = 0; i < list.size(); ++i)
    EXPECT_STREQ(list[i].Text(), compared[i].Text()) << i;
}

TEST(LensProfileCache, BucketsKeepTheMostRecent) {
  // Equality looks at the id alone, so a lookup may use another hash than the insert did, as long
  // as it leads to the same bucket.
  struct Key {
    uint32_t hash;
    int id;
    uint32_t Hash32() const { return hash; }
    bool operator==(const Key& o) const { return id == o.id; }
  };
  fk_lens_profile_cache<Key, int> cache(1, 8);  // bits below 2 become 2
  EXPECT_EQ(cache.BucketCount(), 4u);
  // Hashes 0, 4 and 8 share a bucket when there are 4 of them, and these eight entries fill it.
  for (int i = 0; i < 8; ++i) cache.Insert({4, i}, i * 10);
  int v = 0;
  ASSERT_TRUE(cache.Lookup({0, 0}, v));  // same bucket; now most recent
  cache.Insert({8, 8}, 80);              // evicts the least recent: 1
  EXPECT_FALSE(cache.Lookup({4, 1}, v));
  EXPECT_TRUE(cache.Lookup({4, 0}, v));
  EXPECT_TRUE(cache.Lookup({4, 8}, v));
  cache.Insert({4, 8}, 81);  // shadows the older equal key
  ASSERT_TRUE(cache.Lookup({4, 8}, v));
  EXPECT_EQ(v, 81);
  cache.Clear();
  EXPECT_FALSE(cache.Lookup({4, 0}, v));
}

}  // namespace sensor_format_test
