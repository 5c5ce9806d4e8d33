// Retouch and red-eye spot lists: text forms, normalisation, order,
// digests and their XMP arrays.
#include <gtest/gtest.h>

#include <string>

#include "dng/io/dng_parse_utils.h"
#include "fk/local/fk_redeye_info.h"
#include "fk/local/fk_retouch_info.h"
#include "settings_test_support.h"

namespace retouch_redeye_test {

using fktest::Text;

// Serves both as parser input and as the exact text ToText must give back, so spacing, field order
// and the six decimals all count.
const char* kSpotText =
    "centerX = 0.500000, centerY = 0.500000, radius = 0.020000, sourceState "
    "= sourceSetExplicitly, sourceX = 0.600000, sourceY = 0.500000, spotType "
    "= heal";

// One spot object is parsed into again and again, so a field that a text leaves unchanged still
// holds the value of the parse before. The order of the steps matters for that reason.
TEST(RetouchSpot, TextFormsParseAndRoundTrip) {
  fk_retouch_spot spot;
  ASSERT_TRUE(spot.FromText(kSpotText));
  EXPECT_DOUBLE_EQ(spot.fCenter.h, 0.5);
  EXPECT_DOUBLE_EQ(spot.fRadius, 0.02);
  EXPECT_EQ(spot.fSourceState, fk_retouch_spot::kSourceSetExplicitly);
  EXPECT_DOUBLE_EQ(spot.fSource.h, 0.6);
  EXPECT_EQ(spot.fSpotType, fk_retouch_spot::kHeal);
  EXPECT_DOUBLE_EQ(spot.fOpacity, 1.0);
  EXPECT_EQ(spot.ToText(), kSpotText);  // no opacity part at 1

  // The opacity part is optional on input. It is written with four decimals, unlike the six of the
  // coordinates, and only when it is not 1.
  ASSERT_TRUE(
      spot.FromText((std::string(kSpotText) + ", opacity = 0.5").c_str()));
  EXPECT_DOUBLE_EQ(spot.fOpacity, 0.5);
  EXPECT_EQ(spot.ToText(), std::string(kSpotText) + ", opacity = 0.5000");
  // An opacity above 1 does not fail the parse. The value is passed over, so the 0.5 of the
  // previous text stays.
  ASSERT_TRUE(
      spot.FromText((std::string(kSpotText) + ", opacity = 1.5").c_str()));
  EXPECT_DOUBLE_EQ(spot.fOpacity, 0.5);  // kept from before

  // The 19 is the length of "sourceSetExplicitly", so only the state word is swapped. A state word
  // the parser does not accept fails the whole text, as does a text that lacks fields.
  std::string lower = kSpotText;
  lower.replace(lower.find("sourceSetExplicitly"), 19, "sourceinvalid");
  EXPECT_FALSE(spot.FromText(lower.c_str()));
  EXPECT_FALSE(spot.FromText("centerX = 1"));
}

// Points are given as (v, h). Here v = -0.2 is raised to 0, h = 0.1234567 is rounded to six
// decimals, and the radius 0.5 is cut to the upper bound 0.15.
TEST(RetouchSpot, NormalizingClampsAndRounds) {
  fk_retouch_spot spot(dng_point_real64(-0.2, 0.1234567), 0.5,
                       fk_retouch_spot::kClone);
  spot.Normalize();
  EXPECT_DOUBLE_EQ(spot.fCenter.v, 0.0);
  EXPECT_NEAR(spot.fCenter.h, 0.123457, 1e-12);
  EXPECT_DOUBLE_EQ(spot.fRadius, 0.15);
  EXPECT_DOUBLE_EQ(spot.fSource.h, -1.0);  // no source yet: untouched
  // A zero radius is raised to 1e-6, the smallest step six decimals can show, so a normalised
  // radius stays positive.
  spot.fRadius = 0;
  spot.Normalize();
  EXPECT_DOUBLE_EQ(spot.fRadius, 1e-6);
}

TEST(RetouchInfo, DigestsCopiesAndHitTests) {
  fk_retouch_info list;
  const dng_md5_fingerprint empty = list.Digest();
  fk_retouch_spot spot(dng_point_real64(0.5, 0.5), 0.05,
                       fk_retouch_spot::kHeal);
  // The automatic state is set on purpose: it is what CopyDroppingAutoSources resets to invalid
  // below, which also makes the copy unequal to its origin.
  spot.fSourceState = fk_retouch_spot::kSourceAutoComputed;
  EXPECT_EQ(list.Add(spot), 0u);
  EXPECT_NE(list.Digest(), empty);
  fk_retouch_info absent;
  absent.ClearAbsent();
  EXPECT_NE(absent.Digest(), empty);  // the present byte counts

  fk_retouch_info copy;
  copy.CopyDroppingAutoSources(list);
  EXPECT_EQ(copy.Spot(0).fSourceState, fk_retouch_spot::kSourceInvalid);
  EXPECT_NE(copy, list);

  // The point is 0.02 from the centre, inside the radius 0.05. At a distance of 0.1 the search
  // misses and gives 1, one past the only spot. A slack of 0.06 widens the reach to 0.11 and the
  // spot is hit again.
  EXPECT_EQ(list.FindSpotAt(0, dng_point_real64(0.52, 0.5), 0.0, 1.0), 0u);
  EXPECT_EQ(list.FindSpotAt(0, dng_point_real64(0.6, 0.5), 0.0, 1.0), 1u);
  EXPECT_EQ(list.FindSpotAt(0, dng_point_real64(0.6, 0.5), 0.06, 1.0), 0u);
}

TEST(RedEyeInfo, TextFormOrderAndComparison) {
  fk_redeye_spot a;
  a.fEllipse = {0.25, 0.5, 0.01, 0.02, 0.1};
  a.fPupilSize = 0.6;
  a.fStrength = 0.3;
  fk_redeye_spot b = a;
  b.fPupilSize = 0.4;
  b.fPupilDarkenAmount = 0.9;  // pupil values are not compared
  EXPECT_EQ(a, b);
  // The order looks at pupil values that equality ignores: a ranks above b by its pupil size, 0.6
  // against 0.4, although the two compare equal.
  EXPECT_TRUE(RedEyeSpotGreater(a, b));
  EXPECT_FALSE(RedEyeSpotGreater(b, a));
  EXPECT_FALSE(RedEyeSpotGreater(a, a));

  fk_redeye_info list;
  list.Add(a);
  list.Add(b);
  dng_utf8_string_list texts;
  list.ToTextList(texts);
  ASSERT_EQ(texts.Count(), 2u);
  EXPECT_STREQ(texts[0].Text(),
               "x = 0.250000, y = 0.500000, width = 0.010000, height = "
               "0.020000, alpha = 0.100000, density = 0.000000, strength = "
               "0.300000, redBias = 0.000000, pupilSize = 0.600000, "
               "pupilDarkenAmount = 0.000000");
  // This text lacks most fields, so reading drops it and the count stays at 2.
  texts.Append(Text("x = 1, y = 2"));
  fk_redeye_info back;
  back.ClearAbsent();
  back.FromTextList(texts);
  EXPECT_TRUE(back.Present());
  ASSERT_EQ(back.Count(), 2u);
  // Checked by itself because the list comparison on the next line would not notice a lost pupil
  // value.
  EXPECT_DOUBLE_EQ(back.Spot(1).fPupilDarkenAmount, 0.9);
  EXPECT_EQ(back, list);
  back.Erase(0);
  back.Erase(7);  // out of range: nothing
  EXPECT_EQ(back.Count(), 1u);
}

// The base fixture supplies the writer, the reader and Value() that the test below uses.
class SpotArrays : public fktest::SettingsRecordTest {};

TEST_F(SpotArrays, ListsAreArraysOfTextsAndEmptyListsLeaveNone) {
  fk_retouch_info retouch;
  fk_retouch_spot spot;
  ASSERT_TRUE(spot.FromText(kSpotText));
  retouch.Add(spot);
  writer.SetRetouchInfo("RetouchInfo", retouch);
  // XMP arrays count from 1, so this is the first spot.
  EXPECT_EQ(Value("RetouchInfo[1]"), kSpotText);
  fk_retouch_info readBack;
  ASSERT_TRUE(reader.GetRetouchInfo("RetouchInfo", readBack));
  EXPECT_EQ(readBack, retouch);

  // Texts that are not spots empty the list, and the read still counts.
  dng_utf8_string_list junk;
  junk.Append(Text("not a spot"));
  writer.SetStringList("RetouchInfo", junk, false);
  ASSERT_TRUE(reader.GetRetouchInfo("RetouchInfo", readBack));
  EXPECT_TRUE(readBack.IsEmpty());

  // The junk array is still stored at this point, so the empty list has to remove the property,
  // not merely skip writing it.
  writer.SetRetouchInfo("RetouchInfo", fk_retouch_info());
  EXPECT_FALSE(reader.HasValue("RetouchInfo"));
  EXPECT_FALSE(reader.GetRetouchInfo("RetouchInfo", readBack));

  fk_redeye_info redeye;
  redeye.Add(fk_redeye_spot());
  writer.SetRedEyeInfo("RedEyeInfo", redeye);
  fk_redeye_info redBack;
  ASSERT_TRUE(reader.GetRedEyeInfo("RedEyeInfo", redBack));
  EXPECT_EQ(redBack, redeye);
  writer.SetRedEyeInfo("RedEyeInfo", fk_redeye_info());
  EXPECT_FALSE(reader.HasValue("RedEyeInfo"));
}

}  // namespace retouch_redeye_test
