/*
 * Checks the record of maker data that the engine fills while parsing, and the step that
 * afterwards carries those values into the EXIF record. The first tests build small TIFFs in
 * memory and run the whole parse, to see where Sony private data is found and which read errors
 * may end the parse. The post-parse tests skip the stream: they set fields on a shared record and
 * an EXIF record, call FinishParse and compare the EXIF fields. Many are tables whose rows each
 * change one condition, so a row that expects no change marks the limit of a rule. The last test
 * parses a real camera file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_shared.h"
#include "tests/dng/tiff_test_util.h"
#include "tests/fk/read_test_support.h"

namespace engine_shared_test {

using twtest::ErrorOf;
using twtest::TiffBuilder;
using twtest::TiffDir;

dng_ratio_u32 U(uint32_t n, uint32_t d) { return dng_ratio_u32(n, d); }

// ------------------------------------------- Sony private data in tag 50740

struct SonyFile {
  std::string make = "SONY";
  // Adds a DNGVersion tag, which makes the parser treat the file as a DNG.
  bool dng = false;
  std::vector<uint8_t> block;  // what the tag's offset points at
  uint32_t offsetShift = 0;    // moves the stored offset away from it
};

// A little-endian TIFF whose main directory holds Make, the DNG private
// data tag of BYTE x 4 (an offset) and, after it, Model.
std::vector<uint8_t> BuildSonyTiff(const SonyFile& f, uint32_t* blockOffset) {
  TiffBuilder tiff(false);
  // The block goes in first because its offset must be known before the directory entry that
  // stores it can be written.
  const uint32_t block = tiff.AddBlob(f.block);
  const uint32_t stored = block + f.offsetShift;
  TiffDir dir = tiff.NewDir();
  dir.Ascii(tcMake, f.make);
  if (f.dng) dir.Bytes(tcDNGVersion, {1, 2, 0, 0});
  // The offset is split low byte first to match the file's byte order: 0x00000108 is stored as 8,
  // 1, 0, 0.
  dir.Bytes(tcDNGPrivateData, {uint8_t(stored), uint8_t(stored >> 8),
                               uint8_t(stored >> 16), uint8_t(stored >> 24)});
  // Placed after the private data although its tag code is lower. Reading it back shows that
  // following the offset did not disturb the walk through the directory.
  dir.Ascii(tcModel, "DSC-R1");
  tiff.AddDirectory(dir);
  if (blockOffset) *blockOffset = block;
  return tiff.Bytes();
}

TEST(EngineShared, SonyPrivateDataLocationFromTheMainDirectory) {
  // The leading 0, 'M', 'R', 'M' is what sends a block to fSonyMRWOffset; the other block lacks it
  // and is recorded as SR2.
  const std::vector<uint8_t> mrw = {0, 'M', 'R', 'M', 0, 0, 0, 8};
  const std::vector<uint8_t> sr2 = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    SonyFile file;
    bool expectMRW;
    bool expectSR2;
  } cases[] = {
      {{"SONY", false, mrw, 0}, true, false},
      {{"Sony Corporation", false, sr2, 0}, false, true},
      // A DNG keeps the tag for its own private data.
      {{"SONY", true, mrw, 0}, false, false},
      {{"Minolta", false, mrw, 0}, false, false},
  };
  for (const Case& c : cases) {
    uint32_t block = 0;
    const std::vector<uint8_t> bytes = BuildSonyTiff(c.file, &block);
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    fktest::EngineRecordsHost host;
    dng_info info;
    fktest::ParseAndFinish(host, stream, info);
    const fk_shared& shared = fktest::EngineShared(info);
    // Zero means no block was found, so a case that expects nothing compares with 0 and not with
    // the block's real offset.
    EXPECT_EQ(shared.fSonyMRWOffset, c.expectMRW ? block : 0u) << c.file.make;
    EXPECT_EQ(shared.fSonySR2Offset, c.expectSR2 ? block : 0u) << c.file.make;
    // Taken by the engine, the tag never reaches the DNG record.
    const bool taken = c.expectMRW || c.expectSR2;
    // An untaken tag keeps its count of 4, the four offset bytes themselves, not the size of the
    // block they point at.
    EXPECT_EQ(shared.fDNGPrivateDataCount, taken ? 0u : 4u) << c.file.make;
    EXPECT_STREQ(info.fExif->fModel.Text(), "DSC-R1");
    // The make takes part in the lookup: the same DSC-R1 model gives 290 under Minolta and 270
    // under both Sony spellings, with or without the DNG tag.
    EXPECT_EQ(shared.fCameraIndex, c.file.make == "Minolta" ? 290u : 270u);
  }
}

TEST(EngineShared, SonyOffsetPastTheEndLosesOnlyThatTag) {
  SonyFile file;
  file.block = {0, 'M', 'R'};
  // The block's content plays no part here, since the stored offset lands 100000 bytes beyond it,
  // past the end of this small file.
  file.offsetShift = 100000;
  const std::vector<uint8_t> bytes = BuildSonyTiff(file, nullptr);
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  fktest::EngineRecordsHost host;
  dng_info info;
  // ErrorOf gives 0 when nothing was thrown, so the failed read must have been handled inside the
  // parse.
  EXPECT_EQ(ErrorOf([&] { fktest::ParseAndFinish(host, stream, info); }), 0);
  const fk_shared& shared = fktest::EngineShared(info);
  EXPECT_EQ(shared.fSonyMRWOffset, 0u);
  EXPECT_EQ(shared.fSonySR2Offset, 0u);
  // The walk went on to the entry after it.
  EXPECT_STREQ(info.fExif->fModel.Text(), "DSC-R1");
}

// A stream over bytes that fails with `error` when a read touches `trap`.
// Its one-byte buffer makes every raw read exactly what was asked.
class TrappedStream : public dng_stream {
 public:
  TrappedStream(const std::vector<uint8_t>& bytes, uint64_t trap, int32_t error)
      : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), 1),
        fBytes(bytes),
        fTrap(trap),
        fError(error) {}

 protected:
  uint64_t QueryLength() override { return fBytes.size(); }
  void ReadAt(void* data, uint32_t count, uint64_t offset) override {
    // Tested before the length, so the chosen error wins over end of file. The range is half open:
    // with the trap at 101, a read of 4 bytes at 100 fails, while one at 97 ends just short of it
    // and passes.
    if (offset <= fTrap && fTrap < offset + count) ThrowDngError(fError);
    // Subtracting after the first comparison avoids the wrap that offset + count could have with a
    // huge offset.
    if (offset > fBytes.size() || count > fBytes.size() - offset)
      ThrowEndOfFile();
    std::memcpy(data, fBytes.data() + offset, count);
  }

 private:
  std::vector<uint8_t> fBytes;
  uint64_t fTrap;
  int32_t fError;
};

TEST(EngineShared, CancellationAndMemoryFullInMakerDataStopTheParse) {
  SonyFile file;
  file.block = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
                9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  uint32_t block = 0;
  const std::vector<uint8_t> bytes = BuildSonyTiff(file, &block);
  for (int32_t error : {dng_error_cancelled, dng_error_memory_full}) {
    // The trap is on the block's second byte, outside the directory, so the failure comes only
    // when the parser follows the offset. The one-byte buffer matters here: read-ahead from a
    // neighbouring area could touch the trap too early.
    TrappedStream stream(bytes, block + 1, error);
    fktest::EngineRecordsHost host;
    dng_info info;
    EXPECT_EQ(ErrorOf([&] { fktest::ParseAndFinish(host, stream, info); }),
              error);
  }
  // Any other failure there only loses the tag.
  TrappedStream stream(bytes, block + 1, dng_error_read_failed);
  fktest::EngineRecordsHost host;
  dng_info info;
  EXPECT_EQ(ErrorOf([&] { fktest::ParseAndFinish(host, stream, info); }), 0);
  EXPECT_EQ(fktest::EngineShared(info).fSonySR2Offset, 0u);
}

// ---------------------------------------------------------- post-parse

// Runs the shared record's post-parse on a prepared EXIF record.
void PostParse(fk_shared& shared, fk_exif& exif) {
  // No stream or directory is involved, so a test sets just the fields its step reads and the rest
  // keep their defaults.
  shared.FinishParse(nullptr, &exif);
}

TEST(EngineShared, PostParseFocalLengthsFromMakerValues) {
  {
    fk_shared shared;
    fk_exif exif;
    // The model name alone supplies 24 mm when no focal length was read; the next block shows that
    // a length already present, 36, is kept.
    exif.fModel.AssignText("Leica X1");
    PostParse(shared, exif);
    EXPECT_EQ(exif.fFocalLength, U(24, 1));
  }
  {
    fk_shared shared;
    fk_exif exif;
    exif.fModel.AssignText("LEICA X1");
    exif.SetFocalLength(36);
    PostParse(shared, exif);
    EXPECT_EQ(exif.fFocalLength, U(36, 1));
  }
  {
    // Canon units: 32 to the millimetre unless the body says otherwise.
    fk_shared shared;
    // 1600 / 32 = 50 mm. The lens range of 17 to 55 mm stays as the unreduced ratios 544/32 and
    // 1760/32, and the unknown aperture entry stays 0/0.
    shared.fFocalLengthUnits = 1600;
    shared.fMinFocalUnits = 544;
    shared.fMaxFocalUnits = 1760;
    fk_exif exif;
    PostParse(shared, exif);
    EXPECT_EQ(exif.fFocalLength, U(50, 1));
    EXPECT_EQ(exif.fLensInfo[0], U(544, 32));
    EXPECT_EQ(exif.fLensInfo[1], U(1760, 32));
    EXPECT_EQ(exif.fLensInfo[2], U(0, 0));
  }
  {
    fk_shared shared;
    // For this body one unit is one millimetre, so 15 stays 15 and is not divided by 32.
    shared.fCameraIndex = kCameraCanonPowerShotA5;
    shared.fFocalLengthUnits = 15;
    fk_exif exif;
    PostParse(shared, exif);
    EXPECT_EQ(exif.fFocalLength, U(15, 1));
  }

  // The real focal length is derived from the 35 mm equivalent and held within the lens's range:
  // on the EX1 both 72 and 200 give 15.6 mm, and 10 gives 5.2 mm. An unidentified camera has no
  // range to use, so its length stays 0/0.
  struct Compact {
    uint32_t index;
    uint32_t equivalent;
    dng_ratio_u32 expected;
  } compacts[] = {
      {kCameraSamsungEX1, 72, U(156, 10)},
      {kCameraSamsungEX1, 200, U(156, 10)},
      {kCameraSamsungEX1, 10, U(52, 10)},
      {kCameraSamsungWB2000, 120, U(215, 10)},
      {kCameraNotIdentified, 72, U(0, 0)},
  };
  for (const Compact& c : compacts) {
    fk_shared shared;
    shared.fCameraIndex = c.index;
    fk_exif exif;
    exif.fFocalLengthIn35mmFilm = c.equivalent;
    PostParse(shared, exif);
    EXPECT_EQ(exif.fFocalLength, c.expected) << c.index << " " << c.equivalent;
  }
}

TEST(EngineShared, PostParseTextsAndIso) {
  {
    fk_shared shared;
    fk_exif exif;
    exif.fMake.AssignText("Leica Camera AG");
    exif.fModel.AssignText("S2");
    // The software text becomes the firmware with its outer spaces trimmed, and the owner name
    // becomes the artist. Both only fill empty fields, as the next block shows with "2.0" and
    // "Bo".
    exif.fSoftware.AssignText("  1.0.2  ");
    exif.fOwnerName.AssignText("Ann");
    PostParse(shared, exif);
    EXPECT_STREQ(exif.fFirmware.Text(), "1.0.2");
    EXPECT_STREQ(exif.fArtist.Text(), "Ann");
  }
  {
    fk_shared shared;
    fk_exif exif;
    exif.fMake.AssignText("Leica Camera AG");
    exif.fModel.AssignText("S2");
    exif.fSoftware.AssignText("1.0.2");
    exif.fFirmware.AssignText("2.0");
    exif.fOwnerName.AssignText("Ann");
    exif.fArtist.AssignText("Bo");
    PostParse(shared, exif);
    EXPECT_STREQ(exif.fFirmware.Text(), "2.0");
    EXPECT_STREQ(exif.fArtist.Text(), "Bo");
  }

  // On the EOS-1D Mark IV a rating above 51200 is replaced by 102400, whether it was lower (60000)
  // or higher (204800). 51200 itself is the boundary and stays, and another body keeps its 60000.
  struct Iso {
    uint32_t index;
    uint32_t before;
    uint32_t after;
  } isos[] = {
      {kCameraCanonEOS1DMarkIV, 60000, 102400},
      {kCameraCanonEOS1DMarkIV, 51200, 51200},
      {kCameraCanonEOS1DMarkIV, 204800, 102400},
      {kCameraCanonEOS1DMarkIV, 102400, 102400},
      {kCameraCanonEOS5D, 60000, 60000},
  };
  for (const Iso& c : isos) {
    fk_shared shared;
    shared.fCameraIndex = c.index;
    fk_exif exif;
    exif.fISOSpeedRatings[0] = c.before;
    PostParse(shared, exif);
    EXPECT_EQ(exif.fISOSpeedRatings[0], c.after) << c.before;
  }
}

TEST(EngineShared, PostParseCanonTimeFillsMissingDates) {
  fk_shared shared;
  shared.fCanonTime = 365 * 86400 + 3600;  // 1971-01-01 01:00:00
  // The source of the time travels with it: offset 1234 must turn up in the EXIF date's storage
  // info.
  shared.fCanonTimeStorage = dng_calendar_time_source(1234, 2);
  fk_exif exif;
  dng_calendar_time kept;
  kept.Set(2010, 5, 6, 7, 8, 9);
  // One of the three dates is set beforehand, so the test can tell filling the missing ones from
  // overwriting all of them.
  exif.fDateTimeOriginal.SetDateTime(kept);
  PostParse(shared, exif);

  dng_calendar_time expected;
  expected.Set(1971, 1, 1, 1, 0, 0);
  EXPECT_EQ(exif.fDateTime.DateTime(), expected);
  EXPECT_EQ(exif.fDateTimeStorageInfo.Offset(), 1234u);
  EXPECT_EQ(exif.fDateTimeDigitized.DateTime(), expected);
  EXPECT_EQ(exif.fDateTimeOriginal.DateTime(), kept);

  fk_shared powerShot600;
  // For this body the Canon time is ignored, so the date stays invalid even though fCanonTime is
  // set.
  powerShot600.fCameraIndex = kCameraCanonPowerShot600;
  powerShot600.fCanonTime = 365 * 86400;
  fk_exif none;
  PostParse(powerShot600, none);
  EXPECT_TRUE(none.fDateTime.NotValid());
}

TEST(EngineShared, PostParseCanonLensIDByBody) {
  struct Case {
    uint32_t index;
    const char* lensID;
  } cases[] = {
      {kCameraCanonEOS1D, "11"},     {kCameraCanonEOS1DsMarkII, "11"},
      {kCameraCanonEOS5D, "22"},     {kCameraCanonEOS1DMarkIII, "33"},
      {kCameraCanonEOS1DMarkIV, ""},
  };
  for (const Case& c : cases) {
    fk_shared shared;
    shared.fCanonModelID = 0x80000001;
    shared.fCameraIndex = c.index;
    // Each slot holds a different number, so the resulting text shows which slot the body selects:
    // 11 is slot 0, 22 slot 1 and 33 slot 2. The Mark IV uses none of them and its lens ID stays
    // empty.
    shared.fCanonLensCode[0] = 11;
    shared.fCanonLensCode[1] = 22;
    shared.fCanonLensCode[2] = 33;
    fk_exif exif;
    PostParse(shared, exif);
    EXPECT_STREQ(exif.fLensID.Text(), c.lensID) << c.index;
  }
}

struct ZECase {
  const char* lensID;
  double focal, shortest, longest, maxAperture;
  const char* lens;
  const char* expected;
};

TEST(EngineShared, PostParseZeissZENames) {
  // A name is replaced only if lens ID, focal length, range and aperture all fit. The failing rows
  // each break one of these: 3.5 is about f/3.36, a range of 84 to 85 is no fixed 85 mm lens, 1.1
  // is about f/1.46, and 34 is an ID without a match. The lens then keeps its old name. "85MM"
  // shows that letter case is ignored.
  const ZECase cases[] = {
      {"33", 85, 85, 85, 1, "85mm", "Zeiss Planar T* 1.4/85 ZE"},
      {"33", 85, 85, 85, 1, "85MM", "Zeiss Planar T* 1.4/85 ZE"},
      {"26", 50, 50, 50, 1, "50mm", "Zeiss Planar T* 1.4/50 ZE"},
      {"33", 18, 18, 18, 3.6, "18mm", "Zeiss Distagon T* 3.5/18 ZE"},
      {"33", 18, 18, 18, 3.5, "18mm", "18mm"},  // below f/3.4's APEX
      {"33", 85, 84, 85, 1, "85mm", "85mm"},
      {"33", 85, 85, 85, 1.1, "85mm", "85mm"},
      {"26", 21, 21, 21, 3, "21mm", "21mm"},
      {"34", 85, 85, 85, 1, "85mm", "85mm"},
  };
  for (const ZECase& c : cases) {
    fk_shared shared;
    shared.fCanonModelID = 0x80000270;
    fk_exif exif;
    exif.fLensID.AssignText(c.lensID);
    exif.SetFocalLength(c.focal);
    exif.SetLensInfo(c.shortest, c.longest, 0, 0);
    exif.SetMaxApertureValue(c.maxAperture);
    exif.fLensName.AssignText(c.lens);
    PostParse(shared, exif);
    EXPECT_STREQ(exif.fLensName.Text(), c.expected)
        << c.lensID << " " << c.focal << " " << c.maxAperture;
  }
}

// Lens ID 84 at 50 mm fits two lenses, and the f-number picks between them: 1.4 gives the Planar
// and 2.0 the Makro-Planar. A different Nikon ID, a lens ID already in the EXIF record, or lens
// info that was not seen leaves the name empty.
TEST(EngineShared, PostParseZeissZF2NamesOnlyWithoutLensID) {
  struct Case {
    const char* lensID;
    bool seen;
    int32_t nikonLensID;
    double fNumber;
    const char* expected;
  } cases[] = {
      {"", true, 84, 1.4, "Zeiss Planar T* 1.4/50 ZF.2"},
      {"", true, 84, 2.0, "Zeiss Makro-Planar T* 2/50 ZF.2"},
      {"", true, 72, 1.4, ""},
      {"5", true, 84, 1.4, ""},
      {"", false, 84, 1.4, ""},
  };
  for (const Case& c : cases) {
    fk_shared shared;
    shared.fNikonLensInfoSeen = c.seen;
    // Held true in every row, so the last one fails on fNikonLensInfoSeen alone.
    shared.fNikonLensDataValid = true;
    shared.fNikonLensID = c.nikonLensID;
    fk_exif exif;
    exif.fLensID.AssignText(c.lensID);
    exif.SetLensInfo(50, 50, c.fNumber, c.fNumber);
    PostParse(shared, exif);
    EXPECT_STREQ(exif.fLensName.Text(), c.expected)
        << c.lensID << " " << c.nikonLensID;
  }
}

TEST(EngineShared, PlainExifRecordGetsOnlyTheDngSteps) {
  fk_shared shared;
  // A dng_exif, not an fk_exif: the Leica focal length and the copy from owner to artist, both
  // applied in the tests above, must not happen here.
  dng_exif exif;
  exif.fModel.AssignText("LEICA X1");
  exif.fOwnerName.AssignText("Ann");
  shared.FinishParse(nullptr, &exif);
  EXPECT_EQ(exif.fFocalLength, U(0, 0));
  EXPECT_TRUE(exif.fArtist.IsEmpty());
}

TEST(EngineShared, FreshRecordAndAFPoint) {
  fk_shared shared;
  EXPECT_EQ(shared.fCameraIndex, kCameraNotIdentified);
  // The default divisor behind the Canon focal lengths, as in 1600 / 32 = 50 above.
  EXPECT_EQ(shared.fFocalUnits, 32u);
  // All bits set and -1 stand for "not read yet", which keeps 0 free as a real index or lens ID.
  EXPECT_EQ(shared.fWhiteBalanceIndex, 0xFFFFFFFFu);
  EXPECT_EQ(shared.fNikonLensID, -1);
  EXPECT_EQ(shared.fSonyLensType, -1);
  EXPECT_TRUE(shared.fCameraNeutral.IsEmpty());

  const fk_af_point point;
  EXPECT_TRUE(point.fSelected);
  EXPECT_FALSE(point.fInFocus);
  EXPECT_EQ(point.fCenterV, 0.5);
  // Exact equality holds only while the field is a double; a float 0.1 would compare unequal to
  // this literal.
  EXPECT_EQ(point.fWidth, 0.1);
}

TEST(EngineShared, CameraDngParsesAsAnUnidentifiedCanon) {
  fktest::EngineRecordsHost host;
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kParsed);
  const fk_exif& exif = fktest::EngineExif(camera->info);
  EXPECT_STREQ(exif.fMake.Text(), "Canon");
  // The make and model texts are read as usual, but this name gives no camera index, so post-parse
  // steps tied to a particular body do not apply to this file.
  EXPECT_STREQ(exif.fModel.Text(), "Canon EOS Kiss X4");
  EXPECT_EQ(fktest::EngineShared(camera->info).fCameraIndex,
            kCameraNotIdentified);
}

}  // namespace engine_shared_test
