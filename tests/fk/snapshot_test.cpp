// Snapshot lists: name order, replacement by name, and the saved-settings
// form in an image's XMP.
#include <gtest/gtest.h>

#include "defaults_source_stub.h"
#include "dng/base/dng_memory.h"
#include "fk/local/fk_snapshot.h"
#include "fk/settings/fk_xmp.h"
#include "settings_test_support.h"

namespace snapshot_test {

using fktest::Text;

std::unique_ptr<fk_snapshot> Snap(const char* name, int32_t exposure = 0) {
  fk_params params;
  params.fAdjust.SetParam(kAdjustExposure, exposure);
  return std::make_unique<fk_snapshot>(Text(name), params);
}

TEST(SnapshotList, SortedAndUniqueIgnoringCase) {
  fk_snapshot_list list;
  EXPECT_FALSE(list.Modified());
  list.Insert(Snap("b"));
  list.Insert(Snap("a"));
  list.Insert(Snap("c"));
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_STREQ(list.Snapshot(0).fName.Text(), "a");
  EXPECT_STREQ(list.Snapshot(1).fName.Text(), "b");
  EXPECT_STREQ(list.Snapshot(2).fName.Text(), "c");
  EXPECT_TRUE(list.Modified());

  list.Insert(Snap("B", 40));
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_STREQ(list.Snapshot(1).fName.Text(), "B");
  EXPECT_EQ(list.Snapshot(1).fParams.fAdjust.Param(kAdjustExposure), 40);

  auto copy = list.Clone();
  list.Remove(0);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(copy->Count(), 3u);
}

TEST(SnapshotList, XMPRoundTripSkipsOtherTypes) {
  fk_xmp xmp(DefaultMemoryAllocator());
  fktest::StubDefaultsSource image;
  fk_snapshot_list list;
  list.Insert(Snap("Before", -50));
  list.Insert(Snap("After", 120));
  // A saved setting that was there is replaced.
  fk_params params;
  xmp.AddSavedSetting(Text("Old"), Text("Snapshot"), params, false, false);
  list.WriteToXMP(xmp, image);
  ASSERT_EQ(xmp.CountSavedSettings(), 2);

  xmp.AddSavedSetting(Text("Preset one"), Text("Preset"), params, false, false);
  image.clarity = 33;  // read over the image's defaults
  fk_snapshot_list back;
  back.ReadFromXMP(xmp, image);
  EXPECT_FALSE(back.Modified());
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_STREQ(back.Snapshot(0).fName.Text(), "After");
  EXPECT_EQ(back.Snapshot(0).fParams.fAdjust.Param(kAdjustExposure), 120);
  EXPECT_EQ(back.Snapshot(1).fParams.fAdjust.Param(kAdjustExposure), -50);
  // Clarity 0 was the standard value when written, and a versioned record
  // sends an absent value back to its standard default.
  EXPECT_EQ(back.Snapshot(1).fParams.fAdjust.Param(kAdjustClarity), 0);
}

}  // namespace snapshot_test
