/*
 * Tests how an EXIF record is turned into TIFF tags and read back. Constructing a dng_exif_tag_set
 * adds tags to the caller's main directory and fills the set's own EXIF and GPS directories;
 * Locate then gives those directories their file position, and Put writes them. Most tests inspect
 * the directories in memory through FindTag and ValueOf. The last one sends a filled record
 * through RoundTrip, which writes a small TIFF to a memory stream and parses it with dng_info.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_writer.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_exif_tag_set.h"

namespace exif_tag_set_test {

// Scans linearly and returns the first entry with the code, or null. The directory holds pointers
// to tags, so the result is usable only while the tag's owner, usually the tag set, is alive.
const tiff_tag* FindTag(const dng_tiff_directory& dir, uint32_t code) {
  for (uint32_t i = 0; i < dir.EntryCount(); ++i) {
    if (dir.Entry(i)->Code() == code) return dir.Entry(i);
  }
  return nullptr;
}

// The tag's value bytes as a little-endian stream writes them.
std::vector<uint8_t> ValueOf(const tiff_tag& tag) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  tag.Put(stream);
  // Written bytes may still sit in the stream's buffer; flushing comes before the seek and read.
  stream.FlushWriteBuffer();
  std::vector<uint8_t> bytes(size_t(stream.Position()));
  stream.SeekForReading(0);
  stream.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// The date, minute and second are fixed, so tests vary only hour and zone. With kUnknown the zone
// is never set, leaving a time without one.
dng_calendar_time_info DateTime(uint32_t hour, int32_t zoneMinutes) {
  dng_calendar_time t;
  t.Set(2020, 3, 4, hour, 5, 6);
  dng_calendar_time_info info;
  info.SetDateTime(t);
  if (zoneMinutes != dng_time_zone::kUnknown) {
    dng_time_zone zone;
    zone.SetOffsetMinutes(zoneMinutes);
    info.SetZone(zone);
  }
  return info;
}

// Writes a TIFF with one main directory (ImageWidth plus the set's main
// tags) and the set's directories, then walks it back.
std::unique_ptr<dng_exif> RoundTrip(const dng_exif& exif, bool bigEndian,
                                    const std::vector<uint8_t>& note) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  stream.SetBigEndian(bigEndian);
  dng_tiff_directory mainIFD;
  // The directory is given this tag's address, so the tag has to stay alive until mainIFD.Put is
  // done.
  tag_uint32 width(tcImageWidth, 16);
  mainIFD.Add(&width);
  // A non-empty note is also declared safe, since an unsafe one would not be written (see
  // MakerNoteOnlyWhenSafe).
  dng_exif_tag_set set(mainIFD, exif, !note.empty(), note.data(),
                       uint32_t(note.size()), true);
  // The main directory starts after the 8-byte TIFF header and the set's directories follow it.
  // This has to come after the constructor, whose tags enlarge mainIFD, and before mainIFD.Put,
  // which writes the link offsets fixed here.
  set.Locate(8 + mainIFD.Size());
  // TIFF header: "MM" or "II" for the byte order, the magic number 42, then the offset of the
  // first directory. Both bytes of the mark are equal, so it reads the same in either order.
  stream.WriteU16(bigEndian ? 0x4D4D : 0x4949);
  stream.WriteU16(42);
  stream.WriteU32(8);
  mainIFD.Put(stream);
  set.Put(stream);
  stream.FlushWriteBuffer();

  dng_host host;
  dng_info info;
  stream.SeekForReading(0);
  info.ParseStream(host, stream);
  info.FinishParse(host);
  EXPECT_EQ(info.fShared->fMakerNoteCount, note.size());
  EXPECT_EQ(info.fShared->fMakerNoteSafety, note.empty() ? 0u : 1u);
  // Takes the record out of info, which is destroyed on return.
  return std::move(info.fExif);
}

TEST(DngExifTagSet, IsoAboveSixteenBits) {
  dng_exif exif;
  // 102400 does not fit a SHORT, so tag 34855 is expected to hold the ceiling 65535 (FF FF) rather
  // than the low 16 bits, which would be 0x9000.
  exif.fISOSpeedRatings[0] = 102400;
  {
    dng_tiff_directory mainIFD;
    dng_exif_tag_set set(mainIFD, exif, false, nullptr, 0, true);
    const tiff_tag* iso = FindTag(set.ExifIFD(), 34855);
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->Type(), ttShort);
    EXPECT_EQ(ValueOf(*iso), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(FindTag(set.ExifIFD(), 34867), nullptr);  // no version 2.3
  }
  exif.fExifVersion = 0x30323330;  // "0230"
  exif.fSensitivityType = 3;
  exif.fISOSpeed = 102400;
  dng_tiff_directory mainIFD;
  dng_exif_tag_set set(mainIFD, exif, false, nullptr, 0, true);
  // With version 2.3 and a sensitivity type set, the full speed goes into a LONG: 102400 is
  // 0x00019000, in little-endian order 00 90 01 00.
  const tiff_tag* speed = FindTag(set.ExifIFD(), 34867);
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->Type(), ttLong);
  EXPECT_EQ(ValueOf(*speed), (std::vector<uint8_t>{0x00, 0x90, 0x01, 0x00}));
  EXPECT_NE(FindTag(set.ExifIFD(), 34864), nullptr);
  EXPECT_EQ(FindTag(set.ExifIFD(), 34868), nullptr);
}

TEST(DngExifTagSet, TimeZoneOffset) {
  struct Case {
    int32_t originalZone;
    int32_t dateTimeZone;
    std::vector<uint8_t> value;  // empty: no tag
  };
  // The tag holds whole hours as signed 16-bit values, the original time's zone first and
  // DateTime's zone second. 120 minutes gives 2, and -480 gives -8, or F8 FF. An unusable second
  // zone shortens the tag to one value, but an unusable first zone drops the tag, because the
  // second value cannot stand alone.
  const Case cases[] = {
      {120, 330, {2, 0}},  // +05:30 is not whole hours
      {120, -480, {2, 0, 0xF8, 0xFF}},
      {90, 60, {}},  // original zone not whole hours
      {dng_time_zone::kUnknown, 60, {}},
  };
  for (const Case& c : cases) {
    dng_exif exif;
    exif.fDateTimeOriginal = DateTime(1, c.originalZone);
    exif.fDateTime = DateTime(2, c.dateTimeZone);
    dng_tiff_directory mainIFD;
    dng_exif_tag_set set(mainIFD, exif, false, nullptr, 0, true);
    const tiff_tag* tz = FindTag(mainIFD, 34858);
    // The missing tag is the expected result here, and there is nothing to dereference.
    if (c.value.empty()) {
      EXPECT_EQ(tz, nullptr) << c.originalZone;
      continue;
    }
    ASSERT_NE(tz, nullptr) << c.originalZone;
    EXPECT_EQ(tz->Type(), ttSShort);
    EXPECT_EQ(ValueOf(*tz), c.value);
  }
}

TEST(DngExifTagSet, TiffWriteLeavesOutTheDngExtras) {
  dng_exif exif;
  exif.fMake.AssignText("Canon");
  exif.fModel.AssignText("Canon EOS Kiss X4");
  exif.fDateTime = DateTime(3, 60);
  exif.fDateTimeOriginal = DateTime(3, 60);
  exif.fCameraSerialNumber.AssignText("123");
  exif.fLensInfo[0] = dng_ratio_u32(18, 1);
  exif.fLensInfo[1] = dng_ratio_u32(55, 1);
  exif.fImageNumber = 5;

  // The same record is written both ways, so the differences below come from insideDNG alone.
  for (bool insideDNG : {false, true}) {
    dng_tiff_directory mainIFD;
    dng_exif_tag_set set(mainIFD, exif, false, nullptr, 0, insideDNG);
    EXPECT_NE(FindTag(mainIFD, tcMake), nullptr);
    EXPECT_NE(FindTag(mainIFD, tcModel), nullptr);
    const tiff_tag* dt = FindTag(mainIFD, tcDateTime);
    ASSERT_NE(dt, nullptr);
    // "YYYY:MM:DD HH:MM:SS" is 19 characters, and the terminating NUL is counted too.
    EXPECT_EQ(dt->Count(), 20u);
    // Serial number, lens info, time zone offset and image number: each has a source value above,
    // so its absence from a plain TIFF is not due to an empty field. Only the main directory is
    // searched.
    for (uint32_t code : {50735u, 50736u, 34858u, 37393u}) {
      EXPECT_EQ(FindTag(mainIFD, code) != nullptr, insideDNG)
          << code << " " << insideDNG;
    }
    EXPECT_TRUE(set.AddedExifLink());  // DateTimeOriginal
    EXPECT_NE(FindTag(mainIFD, tcExifIFD), nullptr);
    EXPECT_FALSE(set.AddedGPSLink());
  }
}

TEST(DngExifTagSet, GpsOnly) {
  dng_exif exif;
  exif.fGPSLatitudeRef.AssignText("N");
  exif.fGPSLatitude[0] = dng_ratio_u32(48, 1);
  exif.fGPSLongitudeRef.AssignText("");  // reference missing: no longitude
  exif.fGPSLongitude[0] = dng_ratio_u32(2, 1);
  dng_tiff_directory mainIFD;
  dng_exif_tag_set set(mainIFD, exif, false, nullptr, 0, true);
  // The GPS link is the sole main entry; with an empty EXIF directory no EXIF link is added.
  EXPECT_EQ(mainIFD.EntryCount(), 1u);
  EXPECT_NE(FindTag(mainIFD, tcGPSInfo), nullptr);
  EXPECT_EQ(set.ExifIFD().EntryCount(), 0u);
  // Latitude reference and latitude. The longitude value set above is not written without its
  // reference.
  EXPECT_EQ(set.GPSIFD().EntryCount(), 2u);
  EXPECT_EQ(FindTag(set.GPSIFD(), 3), nullptr);

  // Nothing precedes the GPS directory, so its link receives the base offset itself: 1000 is
  // 0x3E8, or E8 03 00 00. For the same reason the set's size is that of the GPS directory.
  set.Locate(1000);
  const tiff_tag* link = FindTag(mainIFD, tcGPSInfo);
  EXPECT_EQ(ValueOf(*link), (std::vector<uint8_t>{0xE8, 0x03, 0, 0}));
  EXPECT_EQ(set.Size(), set.GPSIFD().Size());
}

TEST(DngExifTagSet, MakerNoteOnlyWhenSafe) {
  dng_exif exif;
  const uint8_t note[6] = {1, 2, 3, 4, 5, 6};
  {
    // The note's bytes and length are passed, but the safety argument is false. Neither the note
    // (37500) nor its safety tag (50741) may appear, and the empty EXIF directory must leave no
    // link behind.
    dng_tiff_directory mainIFD;
    dng_exif_tag_set set(mainIFD, exif, false, note, 6, true);
    EXPECT_EQ(FindTag(set.ExifIFD(), 37500), nullptr);
    EXPECT_EQ(FindTag(mainIFD, 50741), nullptr);
    EXPECT_EQ(mainIFD.EntryCount(), 0u);
  }
  dng_tiff_directory mainIFD;
  dng_exif_tag_set set(mainIFD, exif, true, note, 6, true);
  const tiff_tag* makerNote = FindTag(set.ExifIFD(), 37500);
  ASSERT_NE(makerNote, nullptr);
  EXPECT_EQ(makerNote->Type(), ttUndefined);
  EXPECT_EQ(makerNote->Count(), 6u);
  EXPECT_NE(FindTag(mainIFD, 50741), nullptr);
}

TEST(DngExifTagSet, WrittenRecordReadsBack) {
  dng_exif exif;
  exif.fMake.AssignText("Maker");
  exif.fModel.AssignText("Model 1");
  exif.fArtist.AssignText("Someone");
  exif.fCopyright.AssignText("Copyright holder");
  exif.fImageDescription.AssignText("A chart");
  // The zones are whole hours because the offset tag can hold nothing finer; 90 minutes here would
  // not survive the round trip.
  exif.fDateTime = DateTime(10, 60);
  exif.fDateTimeOriginal = DateTime(9, 120);
  {
    dng_utf8_string sub;
    sub.AssignText("45");
    exif.fDateTimeOriginal.SetSubseconds(sub);
  }
  exif.fDateTimeDigitized = DateTime(9, 120);
  // The bytes spell "0230". IsoAboveSixteenBits finds a sensitivity tag missing when no version is
  // set.
  exif.fExifVersion = 0x30323330;
  // This setter and SetFNumber also derive the shutter speed and aperture values, which are
  // compared after the round trip.
  exif.SetExposureTime(1.0 / 60);
  exif.SetFNumber(2.8);
  exif.fExposureBiasValue = dng_ratio_s32(-2, 3);
  exif.fFocalLength = dng_ratio_u32(50, 1);
  exif.fISOSpeedRatings[0] = 400;
  exif.fSensitivityType = 2;
  exif.fRecommendedExposureIndex = 400;
  exif.fFlash = 16;
  exif.fFileSource = 3;
  exif.fFocalLengthIn35mmFilm = 80;
  exif.fCFARepeatPatternRows = 2;
  exif.fCFARepeatPatternCols = 2;
  exif.fCFAPattern[0][0] = 0;
  exif.fCFAPattern[0][1] = 1;
  exif.fCFAPattern[1][0] = 1;
  exif.fCFAPattern[1][1] = 2;
  exif.fSubjectAreaCount = 2;
  exif.fSubjectArea[0] = 100;
  exif.fSubjectArea[1] = 200;
  // The accented letter is two bytes of UTF-8, so the comment has to survive as more than plain
  // ASCII.
  exif.fUserComment.AssignText("caf\xC3\xA9");
  // Gives 0x00, 0x11 and so on up to 15 * 17 = 0xFF: sixteen different bytes, so a swapped or lost
  // one shows.
  for (uint8_t i = 0; i < 16; ++i)
    exif.fImageUniqueID.data[i] = uint8_t(i * 17);
  exif.fImageNumber = 77;
  exif.fBatteryLevelA.AssignText("full");
  exif.fLensInfo[0] = dng_ratio_u32(24, 1);
  exif.fLensInfo[1] = dng_ratio_u32(70, 1);
  exif.fLensInfo[2] = dng_ratio_u32(28, 10);
  exif.fLensInfo[3] = dng_ratio_u32(28, 10);
  exif.fCameraSerialNumber.AssignText("A123");
  exif.fLensName.AssignText("Zoom 24-70");
  exif.fOwnerName.AssignText("Owner");
  exif.fGPSVersionID = 0x02030000;
  exif.fGPSLatitudeRef.AssignText("S");
  exif.fGPSLatitude[0] = dng_ratio_u32(33, 1);
  exif.fGPSLatitude[1] = dng_ratio_u32(51, 1);
  exif.fGPSLatitude[2] = dng_ratio_u32(0, 1);
  exif.fGPSAltitudeRef = 1;
  exif.fGPSAltitude = dng_ratio_u32(12, 1);
  exif.fGPSTimeStamp[0] = dng_ratio_u32(8, 1);
  exif.fGPSTimeStamp[1] = dng_ratio_u32(30, 1);
  exif.fGPSTimeStamp[2] = dng_ratio_u32(15, 1);
  exif.fGPSProcessingMethod.AssignText("GPS");
  exif.fGPSHPositioningError = dng_ratio_u32(5, 1);

  // The NUL in the middle would cut the note short if it were handled as a C string; its full
  // length of 7 is checked in RoundTrip.
  const std::vector<uint8_t> note = {'n', 'o', 't', 'e', 0, 1, 2};
  // Both byte orders have to give back the same record.
  for (bool big : {false, true}) {
    std::unique_ptr<dng_exif> back = RoundTrip(exif, big, note);
    ASSERT_TRUE(back);
    const dng_exif& r = *back;
    EXPECT_STREQ(r.fMake.Text(), "Maker");
    EXPECT_STREQ(r.fModel.Text(), "Model 1");
    EXPECT_STREQ(r.fArtist.Text(), "Someone");
    EXPECT_STREQ(r.fCopyright.Text(), "Copyright holder");
    EXPECT_STREQ(r.fImageDescription.Text(), "A chart");
    EXPECT_EQ(r.fDateTime.DateTime(), exif.fDateTime.DateTime());
    EXPECT_EQ(r.fDateTime.Zone().OffsetMinutes(), 60);
    EXPECT_EQ(r.fDateTimeOriginal.DateTime(),
              exif.fDateTimeOriginal.DateTime());
    EXPECT_EQ(r.fDateTimeOriginal.Zone().OffsetMinutes(), 120);
    EXPECT_STREQ(r.fDateTimeOriginal.Subseconds().Text(), "45");
    EXPECT_EQ(r.fDateTimeDigitized.DateTime(),
              exif.fDateTimeDigitized.DateTime());
    EXPECT_EQ(r.fExifVersion, exif.fExifVersion);
    EXPECT_EQ(r.fExposureTime, exif.fExposureTime);
    EXPECT_EQ(r.fShutterSpeedValue, exif.fShutterSpeedValue);
    EXPECT_EQ(r.fFNumber, exif.fFNumber);
    EXPECT_EQ(r.fApertureValue, exif.fApertureValue);
    EXPECT_EQ(r.fExposureBiasValue, exif.fExposureBiasValue);
    EXPECT_EQ(r.fFocalLength, exif.fFocalLength);
    EXPECT_EQ(r.fISOSpeedRatings[0], 400u);
    EXPECT_EQ(r.fSensitivityType, 2u);
    EXPECT_EQ(r.fRecommendedExposureIndex, 400u);
    EXPECT_EQ(r.fFlash, 16u);
    EXPECT_EQ(r.fFileSource, 3u);
    EXPECT_EQ(r.fFocalLengthIn35mmFilm, 80u);
    EXPECT_EQ(r.fCFARepeatPatternRows, 2u);
    // Compares the whole array, so cells outside the 2 x 2 pattern must also match those of the
    // source record.
    EXPECT_EQ(
        std::memcmp(r.fCFAPattern, exif.fCFAPattern, sizeof(r.fCFAPattern)), 0);
    EXPECT_EQ(r.fSubjectAreaCount, 2u);
    EXPECT_EQ(r.fSubjectArea[1], 200u);
    EXPECT_EQ(r.fUserComment, exif.fUserComment);
    EXPECT_EQ(r.fImageUniqueID, exif.fImageUniqueID);
    EXPECT_EQ(r.fImageNumber, 77u);
    EXPECT_STREQ(r.fBatteryLevelA.Text(), "full");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.fLensInfo[i], exif.fLensInfo[i]);
    EXPECT_STREQ(r.fCameraSerialNumber.Text(), "A123");
    EXPECT_STREQ(r.fLensName.Text(), "Zoom 24-70");
    EXPECT_STREQ(r.fOwnerName.Text(), "Owner");
    EXPECT_EQ(r.fGPSVersionID, exif.fGPSVersionID);
    EXPECT_STREQ(r.fGPSLatitudeRef.Text(), "S");
    EXPECT_EQ(r.fGPSLatitude[1], dng_ratio_u32(51, 1));
    EXPECT_EQ(r.fGPSAltitudeRef, 1u);
    EXPECT_EQ(r.fGPSAltitude, dng_ratio_u32(12, 1));
    EXPECT_EQ(r.fGPSTimeStamp[2], dng_ratio_u32(15, 1));
    EXPECT_STREQ(r.fGPSProcessingMethod.Text(), "GPS");
    EXPECT_EQ(r.fGPSHPositioningError, dng_ratio_u32(5, 1));
  }
}

}  // namespace exif_tag_set_test
