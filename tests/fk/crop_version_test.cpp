// The crop record and the process version: validity, and their XMP form.
#include <gtest/gtest.h>

#include <string>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/settings/fk_crop_params.h"
#include "fk/settings/fk_process_version.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "settings_test_support.h"
#include "xmp/XMPNamespaces.h"

namespace crop_version_test {

// Writes XMP properties through the fixture's writer, reads them back through its reader, and
// compares the result with expected words, text and field values. Writer and reader work on one
// record, which lives for a whole test, so the steps in a test build on each other: a property
// left by one step is still there for the next until it is removed or overwritten. The validity
// table needs no record and works on crop values alone.
constexpr const char* kNS = fktest::kSettingsNS;

class SettingsRecord : public fktest::SettingsRecordTest {};

TEST_F(SettingsRecord, ProcessVersionsReadWriteAndSnap) {
  struct Case {
    const char* text;
    bool snap;
    uint32_t word;
    const char* written;
  } cases[] = {
      {"5.7", false, 0x05070000, "5.7"},
      {"6.0", true, 0x05070000, "5.7"},
      {"300.1", false, 0xFF010000, "255.1"},
      {"", false, 0x05070000, "5.7"},
      {"  5.0 ", false, 0x05000000, "5.0"},
      {"1.2.3.4", false, 0x01020304, "1.2.3.4"},
      {"1.2.3", true, 0x05000000, "5.0"},
      {"x", false, 0x05070000, "5.7"},
      {"5.6.1", true, 0x05000000, "5.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writer.SetText("ProcessVersion", c.text);
    // Starts from word 0, which no row expects, so a read that stored nothing would show.
    fk_process_version version(0);
    EXPECT_TRUE(version.ReadProcessVersion(reader, false, c.snap));
    EXPECT_EQ(version.Word(), c.word);
    version.WriteProcessVersion(writer);
    EXPECT_EQ(Value("ProcessVersion"), c.written);
  }
  // With ProcessVersion gone, the read falls back to RenderVersion.
  writer.Remove("ProcessVersion");
  writer.SetText("RenderVersion", "5.0");
  fk_process_version version(0);
  EXPECT_TRUE(version.ReadProcessVersion(reader, false, false));
  EXPECT_EQ(version.Word(), 0x05000000u);

  writer.Remove("RenderVersion");
  // 1.0 serves as a marker. With neither property present the read reports false and keeps the
  // marker; with the second argument true it still reports false but stores 5.0.
  version.SetWord(0x01000000);
  EXPECT_FALSE(version.ReadProcessVersion(reader, false, false));
  EXPECT_EQ(version.Word(), 0x01000000u);
  EXPECT_FALSE(version.ReadProcessVersion(reader, true, false));
  EXPECT_EQ(version.Word(), 0x05000000u);

  fk_process_version(fk_process_version::kUnset).WriteProcessVersion(writer);
  EXPECT_EQ(Value("ProcessVersion"), "(none)");
  // Snapping goes down, not to the nearest: 5.6 becomes 5.0 although 5.7 is closer. Words below
  // the lowest known version, and kUnset, also end at 5.0.
  EXPECT_EQ(SnapProcessVersion(fk_process_version::kUnset), 0x05000000u);
  EXPECT_EQ(SnapProcessVersion(0x04000000), 0x05000000u);
  EXPECT_EQ(SnapProcessVersion(0x05060000), 0x05000000u);
  EXPECT_TRUE(fk_process_version().Is5_7OrNewer());
  EXPECT_FALSE(fk_process_version(fk_process_version::kUnset).Is5_7OrNewer());
}

TEST_F(SettingsRecord, AVersionIsGuessedFromMarkerValues) {
  EXPECT_EQ(fk_process_version::GuessProcessVersion(reader), 0x05070000u);
  // An empty record is taken as 5.7; the presence of FillLight is enough to make it 5.0.
  writer.SetInteger("FillLight", 10, false);
  EXPECT_EQ(fk_process_version::GuessProcessVersion(reader), 0x05000000u);
  // Asserted first because the next line uses indexes 0 and 1. The known versions are in ascending
  // order.
  ASSERT_EQ(KnownProcessVersionCount(), 2u);
  EXPECT_LT(KnownProcessVersion(0), KnownProcessVersion(1));
}

// Arguments run top, left, bottom, right. Angle, unit and size keep their constructed values.
fk_crop_params Crop(double t, double l, double b, double r) {
  fk_crop_params crop;
  crop.fTop = t;
  crop.fLeft = l;
  crop.fBottom = b;
  crop.fRight = r;
  return crop;
}

TEST(CropParams, ValidityFollowsEdgesAngleAndSize) {
  struct Case {
    const char* name;
    fk_crop_params crop;
    bool valid;
  };
  // Takes the crop by value, so each row changes its own copy and base stays as it was.
  auto with = [](fk_crop_params c, auto change) {
    change(c);
    return c;
  };
  const fk_crop_params base = Crop(0.1, 0.1, 0.9, 0.9);
  // Pairs of rows close in on each limit from both sides. An edge may stray below 0 by 2e-7 but
  // not by 3e-7, an angle of 45 is still allowed, and a pixel width passes at 65000.4 and fails at
  // 65000.5. One pair of edges in order is enough, as the row with top equal to bottom shows.
  const Case cases[] = {
      {"plain", base, true},
      {"empty", fk_crop_params(), false},
      {"left < right suffices", Crop(0.5, 0.1, 0.5, 0.9), true},
      {"nothing wide or tall", Crop(0.5, 0.5, 0.5, 0.5), false},
      {"top -3e-7", with(base, [](auto& c) { c.fTop = -0.0000003; }), false},
      {"top -2e-7", with(base, [](auto& c) { c.fTop = -0.0000002; }), true},
      {"angle 45", with(base, [](auto& c) { c.fAngle = 45; }), true},
      {"angle 45.1", with(base, [](auto& c) { c.fAngle = 45.1; }), false},
      {"pixels 65000.4",
       with(base,
            [](auto& c) {
              c.fUnit = 1;
              c.fWidth = 65000.4;
              c.fHeight = 10;
            }),
       true},
      {"pixels 65000.5",
       with(base,
            [](auto& c) {
              c.fUnit = 1;
              c.fWidth = 65000.5;
              c.fHeight = 10;
            }),
       false},
      {"inches without size", with(base, [](auto& c) { c.fUnit = 2; }), false},
      {"unknown unit", with(base, [](auto& c) { c.fUnit = 4; }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.crop.IsValid(), c.valid) << c.name;

  fk_crop_params full;
  full.SetFull();
  EXPECT_TRUE(full.IsValid());
  EXPECT_TRUE(full.IsFull());
  EXPECT_EQ(full.fConstrainToWarp, 0);
  EXPECT_FALSE(base.IsFull());
}

TEST_F(SettingsRecord, CropsRoundTripWithTheirUnits) {
  for (const char* name : {"CropTop", "CropLeft"})
    writer.SetReal(name, 0.25, 6, true, false);
  writer.SetReal("CropBottom", 0.75, 6, true, false);
  writer.SetReal("CropRight", 1.0, 6, true, false);
  // A stored unit of 3 reads as kNoSize, yet the width is kept with its fraction and written out
  // again.
  writer.SetInteger("CropUnit", 3, false);
  writer.SetReal("CropWidth", 4.5, 3, true, false);
  writer.SetReal("CropHeight", 3.25, 3, true, false);
  writer.SetInteger("CropConstrainToWarp", 7, false);  // ignored
  fk_crop_params crop;
  ASSERT_TRUE(fk_crop_params::ReadCrop(reader, crop));
  EXPECT_EQ(crop.fUnit, fk_crop_params::kNoSize);
  EXPECT_DOUBLE_EQ(crop.fWidth, 4.5);
  EXPECT_EQ(crop.fConstrainToWarp, 1);

  crop.WriteCrop(writer);
  EXPECT_EQ(Value("CropUnit"), "3");
  EXPECT_EQ(Value("CropWidth"), "4.5");
  EXPECT_EQ(Value("CropRight"), "1");
  EXPECT_EQ(Value("CropAngle"), "0");
  EXPECT_EQ(Value("CropConstrainToWarp"), "1");

  // The same record now turns to pixels, stored as 0. Pixel sizes become whole numbers, so 1999.6
  // reads as 2000, where 4.5 above stayed as it was.
  writer.SetInteger("CropUnit", 0, false);
  writer.SetReal("CropWidth", 1999.6, 3, true, false);
  ASSERT_TRUE(fk_crop_params::ReadCrop(reader, crop));
  EXPECT_EQ(crop.fUnit, fk_crop_params::kPixels);
  EXPECT_DOUBLE_EQ(crop.fWidth, 2000.0);
  crop.WriteCrop(writer);
  EXPECT_EQ(Value("CropWidth"), "2000");
  EXPECT_EQ(Value("CropUnit"), "0");

  // An invalid record leaves the destination alone; so does a missing edge.
  writer.SetReal("CropAngle", 60, 6, true, false);
  // An angle of 60 is beyond the limit of 45. The copy shows that the failed read changed no
  // field.
  const fk_crop_params before = crop;
  EXPECT_FALSE(fk_crop_params::ReadCrop(reader, crop));
  EXPECT_EQ(crop, before);
  writer.Remove("CropTop");
  EXPECT_FALSE(fk_crop_params::ReadCrop(reader, crop));

  // Writing an invalid crop removes every crop property.
  fk_crop_params().WriteCrop(writer);
  // CropTop is absent from the list because it was removed a few lines up.
  for (const char* name : {"CropLeft", "CropBottom", "CropAngle", "CropUnit",
                           "CropWidth", "CropConstrainToWarp"})
    EXPECT_EQ(Value(name), "(none)") << name;
}

}  // namespace crop_version_test
