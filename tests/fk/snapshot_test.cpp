// Snapshot lists: name order, replacement by name, and the saved-settings
// form in an image's XMP.
#include <gtest/gtest.h>

#include <string>

#include "defaults_source_stub.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/fk_snapshot.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/settings/fk_xmp.h"
#include "settings_test_support.h"
#include "xmp/XMPNamespaces.h"

namespace snapshot_test {

using fktest::Text;

// Builds named snapshots, told apart by their exposure, and takes them through a snapshot list and
// the saved settings in an image's XMP. The list keeps its entries in name order and lets a name
// that differs only in case take the place of the old one. Writing a list replaces the snapshots
// saved before, and reading picks up only entries of type Snapshot. The last test follows a
// correction with an unreadable mask from the image's settings into a snapshot, through serialized
// bytes and back, which moves its fields between two namespaces.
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

  // Differs from b only in case, so it takes that entry's place: the count stays three, and both
  // spelling and settings are the new ones.
  list.Insert(Snap("B", 40));
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_STREQ(list.Snapshot(1).fName.Text(), "B");
  EXPECT_EQ(list.Snapshot(1).fParams.fAdjust.Param(kAdjustExposure), 40);

  auto copy = list.Clone();
  // Removing from the list after cloning shows that the copy keeps its own entries.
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
  // Two and not three: the entry called Old was of type Snapshot and went when the list was
  // written.
  ASSERT_EQ(xmp.CountSavedSettings(), 2);

  xmp.AddSavedSetting(Text("Preset one"), Text("Preset"), params, false, false);
  image.clarity = 33;  // read over the image's defaults
  fk_snapshot_list back;
  back.ReadFromXMP(xmp, image);
  EXPECT_FALSE(back.Modified());
  // The metadata now has three saved settings, and the preset is not taken into the list. Order
  // comes from the names, although Before was inserted first.
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_STREQ(back.Snapshot(0).fName.Text(), "After");
  EXPECT_EQ(back.Snapshot(0).fParams.fAdjust.Param(kAdjustExposure), 120);
  EXPECT_EQ(back.Snapshot(1).fParams.fAdjust.Param(kAdjustExposure), -50);
  // Clarity 0 was the standard value when written, and a versioned record
  // sends an absent value back to its standard default.
  EXPECT_EQ(back.Snapshot(1).fParams.fAdjust.Param(kAdjustClarity), 0);
}

// The image's settings with a gradient, a brush and a correction whose
// mask kind this version cannot read.
fk_adjust_set SettingsWithAKeptCorrection(fk_xmp& xmp) {
  fk_adjust_set set;
  auto gradient = MakeMask<fk_mask_gradient>();
  gradient->SetZeroPoint(dng_point_real64(0.2, 0.5));
  gradient->SetFullPoint(dng_point_real64(0.6, 0.5));
  set.fLocalCorrections.List(fk_local_corrections::kGradientBased)
      .Append(fk_local_correction(gradient, fk_local_exposure, 0.5f));
  auto brush = MakeMask<fk_mask_paint>();
  brush->SetRadius(0.04);
  fk_paint_dab dab;
  dab.center = dng_point_real64(0.25, 0.3);
  dab.radius = 0.04f;
  dab.flow = 1.0f;
  brush->AppendDab(dab);
  set.fLocalCorrections.List(fk_local_corrections::kPaintBased)
      .Append(fk_local_correction(brush, fk_local_contrast, -0.25f));
  // Has to come before the item appended below: the set's one gradient becomes item 1, as XMP
  // arrays count from 1, which makes the hand-written correction item 2.
  xmp.SetAdjustSet(set, false, false);

  const char* ns = kXMP_NS_FennickSettings;
  xmp.AppendArrayItem(ns, "GradientBasedCorrections", nullptr, false, true);
  const char* item = "GradientBasedCorrections[2]";
  xmp.SetStructFieldValue(ns, item, ns, "What", "Correction");
  xmp.SetStructFieldValue(ns, item, ns, "LocalExposure", "0.3");
  const std::string masks = std::string(item) + "/fks:CorrectionMasks";
  xmp.AppendArrayItem(ns, masks.c_str(), nullptr, false, true);
  const std::string mask = masks + "[1]";
  xmp.SetStructFieldValue(ns, mask.c_str(), ns, "What", "Mask/Spiral");
  xmp.SetStructFieldValue(ns, mask.c_str(), ns, "Turns", "3");

  // Read back rather than returned as built, so the set also has the correction that exists only
  // in the XMP.
  fk_adjust_set read;
  xmp.GetAdjustSet(read);
  return read;
}

TEST(SnapshotList, CorrectionsKeptAsReadGoThroughASnapshotAndBack) {
  fk_xmp xmp(DefaultMemoryAllocator());
  fk_params params;
  params.fAdjust = SettingsWithAKeptCorrection(xmp);
  const fk_local_correction_list& gradients =
      params.fAdjust.fLocalCorrections.List(
          fk_local_corrections::kGradientBased);
  ASSERT_EQ(gradients.Count(), 2u);
  // Index 1 here is XMP item 2, held in the form it was read because its mask kind is unknown.
  ASSERT_TRUE(gradients[1].KeptItem());
  ASSERT_EQ(
      params.fAdjust.fLocalCorrections.List(fk_local_corrections::kPaintBased)
          .Count(),
      1u);

  xmp.AddSavedSetting(Text("Kept"), Text("Snapshot"), params, false, false);
  // Going through bytes and a fresh object makes sure that only what is really serialized can
  // reach the comparison.
  const auto block = xmp.SerializeToBlock(false, 0, 0, false);
  fk_xmp parsed(DefaultMemoryAllocator());
  dng_host host;
  parsed.ParseBuffer(host, block->Buffer_uint8(), block->ByteCount());
  ASSERT_EQ(parsed.CountSavedSettings(), 1);
  // The kept fields are the snapshot's own, beside the ones it writes.
  dng_utf8_string what;
  EXPECT_TRUE(parsed.GetStringValue(
      kXMP_NS_FennickSavedSettings,
      "SavedSettings[1]/fkss:Parameters/fks:GradientBasedCorrections[2]/"
      "fkss:CorrectionMasks[1]/fkss:What",
      what));
  EXPECT_STREQ(what.Text(), "Mask/Spiral");

  fk_params back;
  parsed.GetSavedSetting(1, back);
  EXPECT_EQ(back.fAdjust.fLocalCorrections, params.fAdjust.fLocalCorrections);

  // Restored into the image's own settings, the kept fields are fks ones
  // again and read back equal.
  fk_xmp restored(DefaultMemoryAllocator());
  // The target starts out empty, so the fks fields looked up below can only come from the restored
  // corrections.
  restored.SetAdjustSet(back.fAdjust, false, false);
  EXPECT_TRUE(restored.GetStringValue(
      kXMP_NS_FennickSettings,
      "GradientBasedCorrections[2]/fks:CorrectionMasks[1]/fks:Turns", what));
  EXPECT_STREQ(what.Text(), "3");
  fk_adjust_set again;
  restored.GetAdjustSet(again);
  EXPECT_EQ(again.fLocalCorrections, params.fAdjust.fLocalCorrections);
}

}  // namespace snapshot_test
