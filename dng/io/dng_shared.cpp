/*
 * Collects DNG tags from a file's directories into a dng_shared and its camera profile record,
 * then fills gaps and checks the result. dng_shared::ParseTag tries ParseMainTag and then
 * ParseExifTag, and codes ParseMainTag does not list go on to the profile record. The same record
 * parser serves profile blocks that carry a directory of their own. Bulky values such as profile
 * tables, maker notes and ICC profiles are kept as a stream offset and a count. Order matters:
 * ColorMatrix1 sets the plane count that sizes later matrices, table dimensions must precede table
 * data, and FinishParse belongs after the last tag and before IsValidDng.
 */
#include "dng/io/dng_shared.h"

#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"

// FinishParse writes this one text into both calibration signatures when neither was given, so
// that the two are equal.
const char kDefaultCalibrationSignature[] = "org.tintw";

namespace {

// Value count a hue/sat or look table of these divisions holds: full, or
// without the saturation-zero column.
bool TableCountMatches(uint32_t count, uint32_t hues, uint32_t sats,
                       uint32_t vals) {
  // Three floats per table entry: 90 hues, 30 saturations and 1 value give 8100 in full, or 90 *
  // 29 * 3 = 7830 without the zero column.
  const uint64_t full = uint64_t(hues) * sats * vals * 3;
  // With no saturation divisions, sats - 1 would wrap around, so the reduced size becomes a number
  // no 32-bit count can equal.
  const uint64_t reduced =
      sats ? uint64_t(hues) * (sats - 1) * vals * 3 : ~uint64_t(0);
  return count == full || count == reduced;
}

// Table data that run past the end of the stream mean a truncated file,
// which is refused rather than read without the table.
void RequireValuesPresent(dng_stream& stream, uint32_t tagType,
                          uint32_t count) {
  // Widened before multiplying, since a 32-bit count times the element size can exceed 32 bits.
  const uint64_t bytes = uint64_t(count) * TagTypeByteSize(tagType);
  const uint64_t length = stream.TotalLength();
  // The position is tested first because length - Position() is unsigned and would wrap to a huge
  // remainder if the stream stood past its end.
  if (stream.Position() > length || bytes > length - stream.Position())
    ThrowEndOfFile("Profile table beyond the end of the data");
}

// The stream must stand at the first value. A tag with only two values describes a table with a
// single value division, so vals becomes 1 and the size formula still holds.
void ReadDims(dng_stream& stream, uint32_t tagType, uint32_t tagCount,
              uint32_t& hues, uint32_t& sats, uint32_t& vals) {
  hues = stream.ReadTypedUInt32(tagType);
  sats = stream.ReadTypedUInt32(tagType);
  vals = tagCount > 2 ? stream.ReadTypedUInt32(tagType) : 1;
}

}  // namespace

// ------------------------------------------------- dng_camera_profile_record

uint64_t dng_camera_profile_record::ApproximateBytes() const {
  // Charged against the budget in ParseExtraCameraProfiles for each record kept. Tables add
  // nothing here because the record holds only their offsets and counts.
  return sizeof(*this) + fProfileCalibrationSignature.ByteLength() +
         fProfileName.ByteLength() + fProfileCopyright.ByteLength() +
         fUniqueCameraModel.ByteLength();
}

// Expects the stream at the tag's value and answers whether the tag was taken. False covers both
// unknown codes and values of the wrong type, count or range. Called for profile tags of the main
// directory and for the entries of a profile block.
bool dng_camera_profile_record::ParseTag(dng_stream& stream,
                                         uint32_t parentCode, uint32_t tagCode,
                                         uint32_t tagType, uint32_t tagCount,
                                         uint64_t) {
  switch (tagCode) {
    case tcUniqueCameraModel:
      ParseTagString(stream, parentCode, tagCode, tagCount, fUniqueCameraModel,
                     true, true);
      return true;

    case tcColorMatrix1: {
      // The first ColorMatrix1 fixes the plane count, as the matrix has one row of three values
      // per plane: 9 values give 3 planes and 12 give 4. Larger counts are held at 4, so 15 values
      // also give 4, and the matrix is then parsed for that shape. A plane count already set is
      // kept.
      if (fColorPlanes == 0) {
        const uint32_t planes = tagCount / 3;
        fColorPlanes = planes < 4 ? planes : 4;
      }
      if (!IsColourImage(parentCode, tagCode, fColorPlanes)) return false;
      return ParseTagMatrix(stream, parentCode, tagCode, tagType, tagCount,
                            fColorPlanes, 3, fColorMatrix1);
    }

    case tcColorMatrix2:
      // This matrix never sets the plane count itself; it uses the one ColorMatrix1 left.
      if (!IsColourImage(parentCode, tagCode, fColorPlanes)) return false;
      return ParseTagMatrix(stream, parentCode, tagCode, tagType, tagCount,
                            fColorPlanes, 3, fColorMatrix2);

    case tcForwardMatrix1:
    case tcForwardMatrix2:
    case tcReductionMatrix1:
    case tcReductionMatrix2: {
      // These matrices have the transposed shape of the colour matrices: 3 rows by one column per
      // plane, so 3 x 4 for a four-plane camera.
      if (!IsColourImage(parentCode, tagCode, fColorPlanes)) return false;
      dng_matrix& m = tagCode == tcForwardMatrix1     ? fForwardMatrix1
                      : tagCode == tcForwardMatrix2   ? fForwardMatrix2
                      : tagCode == tcReductionMatrix1 ? fReductionMatrix1
                                                      : fReductionMatrix2;
      return ParseTagMatrix(stream, parentCode, tagCode, tagType, tagCount, 3,
                            fColorPlanes, m);
    }

    case tcCalibrationIlluminant1:
    case tcCalibrationIlluminant2: {
      // A light source is a 16-bit code (and written as one): a larger
      // value is no light source, so the tag is left out.
      const uint32_t light = stream.ReadTypedUInt32(tagType);
      if (light > 0xFFFF) return false;
      (tagCode == tcCalibrationIlluminant1 ? fCalibrationIlluminant1
                                           : fCalibrationIlluminant2) = light;
      return true;
    }

    case tcProfileCalibrationSignature:
      ParseTagString(stream, parentCode, tagCode, tagCount,
                     fProfileCalibrationSignature, false, false);
      return true;

    case tcProfileName:
      ParseTagString(stream, parentCode, tagCode, tagCount, fProfileName, false,
                     false);
      return true;

    case tcProfileCopyright:
      ParseTagString(stream, parentCode, tagCode, tagCount, fProfileCopyright,
                     false, false);
      return true;

    case tcProfileEmbedPolicy:
      fEmbedPolicy = stream.ReadTypedUInt32(tagType);
      return true;

    case tcProfileHueSatMapDims:
      // The dimensions are only stored here. The data tags compare their count with them, so they
      // have to be parsed first; while they are still zero, no non-empty table matches.
      ReadDims(stream, tagType, tagCount, fProfileHues, fProfileSats,
               fProfileVals);
      return true;

    case tcProfileHueSatMapData1:
    case tcProfileHueSatMapData2: {
      // Only 32-bit float tables are taken; other types are left out without an error.
      if (tagType != ttFloat) return false;
      if (!TableCountMatches(tagCount, fProfileHues, fProfileSats,
                             fProfileVals)) {
        return false;
      }
      // Called once the type and count have been accepted, so a table that would be ignored anyway
      // cannot make the parse throw.
      RequireValuesPresent(stream, tagType, tagCount);
      // The floats are not read here. Whoever reads them from the stored offset needs the byte
      // order as well, and the record has one such flag for all its tables.
      fBigEndian = stream.BigEndian();
      if (tagCode == tcProfileHueSatMapData1) {
        fHueSatDeltas1Offset = stream.Position();
        fHueSatDeltas1Count = tagCount;
      } else {
        fHueSatDeltas2Offset = stream.Position();
        fHueSatDeltas2Count = tagCount;
      }
      return true;
    }

    case tcProfileToneCurve:
      if (tagType != ttFloat) return false;
      // The curve is a list of coordinate pairs and needs at least two points, so 4 and 6 values
      // pass while 2 and 5 are refused.
      if (tagCount < 4 || (tagCount & 1) != 0) return false;
      RequireValuesPresent(stream, tagType, tagCount);
      fBigEndian = stream.BigEndian();
      fToneCurveOffset = stream.Position();
      fToneCurveCount = tagCount;
      return true;

    case tcProfileLookTableDims:
      ReadDims(stream, tagType, tagCount, fLookTableHues, fLookTableSats,
               fLookTableVals);
      return true;

    case tcProfileLookTableData:
      if (tagType != ttFloat) return false;
      if (!TableCountMatches(tagCount, fLookTableHues, fLookTableSats,
                             fLookTableVals)) {
        return false;
      }
      RequireValuesPresent(stream, tagType, tagCount);
      fBigEndian = stream.BigEndian();
      fLookTableOffset = stream.Position();
      fLookTableCount = tagCount;
      return true;

    case tcProfileHueSatMapEncoding:
    case tcProfileLookTableEncoding:
    case tcDefaultBlackRender: {
      // Three single-value tags share this path; the code picks the field in fExtraTags that takes
      // the value.
      if (tagCount != 1) return false;
      const uint32_t value = stream.ReadTypedUInt32(tagType);
      (tagCode == tcProfileHueSatMapEncoding ? fExtraTags.fHueSatMapEncoding
       : tagCode == tcProfileLookTableEncoding
           ? fExtraTags.fLookTableEncoding
           : fExtraTags.fDefaultBlackRender) = value;
      return true;
    }

    case tcBaselineExposureOffset:
      // The offset may be negative, so only a signed rational is accepted.
      if (tagType != ttSRational || tagCount != 1) return false;
      fExtraTags.fBaselineExposureOffset = stream.ReadTypedSRatio(tagType);
      return true;

    default:
      return false;
  }
}

namespace {

// Parses a profile block at the stream's position into `record`. `work`
// grows by the bytes the parse went through (entries and value data), so
// callers can bound what many blocks cost. Throws on malformed data.
bool ParseProfileBlock(dng_stream& stream, dng_camera_profile_record& record,
                       uint64_t& work) {
  // Offsets inside the block, to the directory and to values, count from this position and not
  // from the start of the stream.
  const uint64_t start = stream.Position();
  const uint64_t length = stream.TotalLength();

  // Both valid marks consist of two equal bytes, so they read the same whatever byte order the
  // stream has at this point.
  const uint16_t order = stream.ReadU16();
  bool bigEndian;
  if (order == 0x4D4D)
    bigEndian = true;
  else if (order == 0x4949)
    bigEndian = false;
  else
    return false;

  // Has to come before the next read: the magic number and everything after it are in the block's
  // own byte order.
  TempBigEndian setOrder(stream, bigEndian);
  record.fBigEndian = bigEndian;

  if (stream.ReadU16() != 0x4352) return false;

  // For a block at 1000 with a stored offset of 8, the directory is at 1008. Its two-byte count
  // comes first, so entry 0 is at 1010 and entry 1 at 1022.
  const uint64_t directory = start + stream.ReadU32();
  stream.SeekForReading(directory);
  const uint32_t entries = stream.ReadU16();
  if (entries == 0) return false;

  // A code seen before is skipped: repeating one entry many times would
  // otherwise re-read its value for each copy.
  std::vector<bool> seen(65536, false);

  // A flat charge per block, so that even a block with few entries uses up some of the caller's
  // budget.
  work += 16;
  for (uint32_t i = 0; i < entries; ++i) {
    // Each entry is sought afresh because parsing the previous one may have left the stream at a
    // distant value.
    stream.SeekForReading(directory + 2 + 12 * uint64_t(i));
    const uint32_t tagCode = stream.ReadU16();
    const uint32_t tagType = stream.ReadU16();
    const uint32_t tagCount = stream.ReadU32();
    // Computed in 64 bits, since the count comes straight from the file.
    const uint64_t bytes = uint64_t(tagCount) * TagTypeByteSize(tagType);
    // Charged before the duplicate test, so skipped copies count too. The value size is capped at
    // the stream length, which keeps an absurd count from adding more than the whole stream.
    work += 12 + (bytes < length ? bytes : length);
    // The code was read as 16 bits, so it always indexes within the 65536 flags. The first entry
    // with a code wins.
    if (seen[tagCode]) continue;
    seen[tagCode] = true;
    // As in TIFF, a value of up to four bytes sits in the entry itself, where the stream already
    // stands. A longer one is replaced by its offset from the block start: three shorts take 6
    // bytes and are sought, two take 4 and are read in place.
    if (bytes > 4) stream.SeekForReading(start + stream.ReadU32());
    // Tags the record does not know are skipped, so whether it took one
    // decides nothing here.
    (void)record.ParseTag(stream, 0, tagCode, tagType, tagCount,
                          stream.Position());
  }
  // The tables keep the byte order of the block.
  record.fBigEndian = bigEndian;
  // Success means the directory could be walked, even if the record took none of its tags.
  return true;
}

// As ParseProfileBlock, answering false for any failure but cancelled and
// memory-full; `record` is changed only on success.
bool ParseProfileBlockSafely(dng_stream& stream,
                             dng_camera_profile_record& record,
                             uint64_t& work) {
  // Parsing goes into a temporary because a failure can come halfway through the entries, after
  // some fields have been set.
  dng_camera_profile_record temp;
  try {
    // `work` is passed straight through, so what was charged before a failure stays charged, and
    // broken blocks use up the budget as well.
    if (!ParseProfileBlock(stream, temp, work)) return false;
  } catch (const dng_exception& e) {
    if (IsAbortOrMemoryError(e.ErrorCode())) throw;
    return false;
  }
  record = temp;
  return true;
}

}  // namespace

// Parses one block at the stream's position into this record, replacing it entirely on success.
// With a single block there is no budget to keep, so the work count is dropped.
bool dng_camera_profile_record::ParseExtended(dng_stream& stream) {
  uint64_t work = 0;
  return ParseProfileBlockSafely(stream, *this, work);
}

// ----------------------------------------------------------------- dng_shared

dng_shared::~dng_shared() = default;

// Main directory tags get two chances: what ParseMainTag does not take is offered to ParseExifTag,
// so a maker note is found in either directory. Tags of any other parent are refused.
bool dng_shared::ParseTag(dng_stream& stream, dng_exif* exif,
                          uint32_t parentCode, bool, uint32_t tagCode,
                          uint32_t tagType, uint32_t tagCount,
                          uint64_t tagOffset, int64_t offsetDelta) {
  if (parentCode == pcMainIFD &&
      ParseMainTag(stream, exif, parentCode, tagCode, tagType, tagCount,
                   tagOffset, offsetDelta)) {
    return true;
  }
  if (parentCode == pcMainIFD || parentCode == pcExifIFD) {
    return ParseExifTag(stream, parentCode, tagCode, tagType, tagCount,
                        tagOffset);
  }
  return false;
}

bool dng_shared::ParseExifTag(dng_stream& stream, uint32_t, uint32_t tagCode,
                              uint32_t tagType, uint32_t tagCount, uint64_t) {
  switch (tagCode) {
    case tcMakerNote:
      // The note's contents stay in the stream; only its place and size are noted.
      fMakerNoteCount = tagCount;
      fMakerNoteOffset = stream.Position();
      return true;
    case tcInteroperabilityIFD:
      fInteroperabilityIFD = stream.ReadTypedUInt32(tagType);
      return true;
    default:
      return false;
  }
}

void dng_shared::ParseExtraCameraProfiles(dng_stream& stream, uint32_t tagCount,
                                          uint64_t) {
  // Each entry of the table is a 32-bit offset, so the value is checked as tagCount longs before
  // the loop reads it.
  CheckTagValueInStream(stream, ttLong, tagCount);
  const uint64_t table = stream.Position();

  // Many offsets may name the same block, so the work done and the records
  // kept are bounded by what the file can account for.
  const uint64_t budget = 2 * stream.TotalLength() + (1u << 20);
  uint64_t work = 0;

  for (uint32_t i = 0; i < tagCount && work <= budget; ++i) {
    // Parsing a block moves the stream, so the table position is computed anew for each entry.
    stream.SeekForReading(table + 4 * uint64_t(i));
    const uint64_t offset = stream.ReadU32();
    // These offsets count from the start of the stream, unlike those within a block. An entry
    // pointing past the end is skipped and the rest are still tried.
    if (offset > stream.TotalLength()) continue;
    stream.SeekForReading(offset);
    dng_camera_profile_record record;
    // A malformed block costs only itself; profiles after it are still read.
    if (!ParseProfileBlockSafely(stream, record, work)) continue;
    // The record's own size is charged before it is stored, so the one that would exceed the
    // budget is dropped and the loop ends.
    work += record.ApproximateBytes();
    if (work > budget) break;
    fExtraCameraProfiles.push_back(record);
  }
}

// Expects the stream at the tag's value. False means not taken, after which ParseTag still offers
// the tag to ParseExifTag.
bool dng_shared::ParseMainTag(dng_stream& stream, dng_exif*,
                              uint32_t parentCode, uint32_t tagCode,
                              uint32_t tagType, uint32_t tagCount,
                              uint64_t tagOffset, int64_t) {
  // Zero until ColorMatrix1 has been parsed. TIFF directories are sorted by ascending code, which
  // puts that tag ahead of the calibration, balance and neutral tags that need the count.
  const uint32_t planes = fCameraProfile.fColorPlanes;
  switch (tagCode) {
    case tcXMP:
      fXMPCount = tagCount;
      // An empty tag records a count of zero and leaves the offset as it was.
      if (tagCount) fXMPOffset = stream.Position();
      return true;

    case tcKodakKDCPrivateIFD:
      fKodakKDCPrivateIFD = stream.ReadTypedUInt32(tagType);
      return true;

    case tcIPTC_NAA: {
      // The stored count is in bytes, whatever the element type: 10 longs are kept as 40. A size
      // that does not fit the 32-bit field is refused rather than cut off.
      const uint64_t bytes = uint64_t(tagCount) * TagTypeByteSize(tagType);
      if (bytes > 0xFFFFFFFFull) return false;
      fIPTC_NAA_Count = uint32_t(bytes);
      if (bytes) fIPTC_NAA_Offset = stream.Position();
      return true;
    }

    case tcExifIFD:
      fExifIFD = stream.ReadTypedUInt32(tagType);
      return true;

    case tcGPSInfo:
      fGPSInfo = stream.ReadTypedUInt32(tagType);
      return true;

    case tcDNGVersion:
    case tcDNGBackwardVersion: {
      uint32_t version = 0;
      // Packs four components with the first one highest, so 1, 3, 0, 0 becomes 0x01030000 and
      // versions compare as plain integers. Missing components count as 0, and values above 255
      // are clamped so they cannot spill into the neighbouring byte.
      for (uint32_t j = 0; j < 4; ++j) {
        uint32_t b = j < tagCount ? stream.ReadTypedUInt32(tagType) : 0;
        if (b > 255) b = 255;
        version = (version << 8) | b;
      }
      if (tagCode == tcDNGVersion)
        fDNGVersion = version;
      else
        fDNGBackwardVersion = version;
      return true;
    }

    // Taken here, so in the main directory this name never reaches the profile record, whose own
    // field is filled from profile blocks.
    case tcUniqueCameraModel:
      ParseTagString(stream, parentCode, tagCode, tagCount, fUniqueCameraModel,
                     true, true);
      return true;

    case tcLocalizedCameraModel:
      ParseTagString(stream, parentCode, tagCode, tagCount,
                     fLocalizedCameraModel, true, false);
      return true;

    // Calibration matrices are square, with one row and one column per plane; IsValidDng checks
    // this shape again and tests that they can be inverted.
    case tcCameraCalibration1:
    case tcCameraCalibration2:
      if (!IsColourImage(parentCode, tagCode, planes)) return false;
      return ParseTagMatrix(
          stream, parentCode, tagCode, tagType, tagCount, planes, planes,
          tagCode == tcCameraCalibration1 ? fCameraCalibration1
                                          : fCameraCalibration2);

    case tcAnalogBalance:
    case tcAsShotNeutral:
      if (!IsColourImage(parentCode, tagCode, planes)) return false;
      return ParseTagVector(
          stream, parentCode, tagCode, tagType, tagCount, planes,
          tagCode == tcAnalogBalance ? fAnalogBalance : fAsShotNeutral);

    case tcAsShotWhiteXY:
      if (!IsColourImage(parentCode, tagCode, planes)) return false;
      if (tagCount != 2) return false;
      fAsShotWhiteXY.x = stream.ReadTypedReal64(tagType);
      fAsShotWhiteXY.y = stream.ReadTypedReal64(tagType);
      return true;

    case tcBaselineExposure:
      fBaselineExposure = stream.ReadTypedSRatio(tagType);
      return true;

    case tcBaselineNoise:
      fBaselineNoise = stream.ReadTypedURatio(tagType);
      return true;

    case tcBaselineSharpness:
      fBaselineSharpness = stream.ReadTypedURatio(tagType);
      return true;

    case tcLinearResponseLimit:
      fLinearResponseLimit = stream.ReadTypedURatio(tagType);
      return true;

    case tcShadowScale:
      fShadowScale = stream.ReadTypedURatio(tagType);
      return true;

    case tcDNGPrivateData:
      fDNGPrivateDataCount = tagCount;
      fDNGPrivateDataOffset = stream.Position();
      return true;

    case tcMakerNoteSafety:
      fMakerNoteSafety = stream.ReadTypedUInt32(tagType);
      return true;

    case tcRawDataUniqueID:
    case tcRawImageDigest:
    case tcOriginalRawFileDigest: {
      // The 16 bytes are copied unconverted into the fingerprint, so the type and count must match
      // exactly.
      if (tagType != ttByte || tagCount != 16) return false;
      dng_md5_fingerprint& f = tagCode == tcRawDataUniqueID ? fRawDataUniqueID
                               : tagCode == tcRawImageDigest
                                   ? fRawImageDigest
                                   : fOriginalRawFileDigest;
      stream.ReadBytes(f.data, 16);
      return true;
    }

    case tcOriginalRawFileName:
      ParseTagString(stream, parentCode, tagCode, tagCount,
                     fOriginalRawFileName, false, true);
      return true;

    case tcOriginalRawFileData:
      fOriginalRawFileDataCount = tagCount;
      fOriginalRawFileDataOffset = stream.Position();
      return true;

    case tcAsShotICCProfile:
      fAsShotICCProfileCount = tagCount;
      fAsShotICCProfileOffset = stream.Position();
      return true;

    case tcCurrentICCProfile:
      fCurrentICCProfileCount = tagCount;
      fCurrentICCProfileOffset = stream.Position();
      return true;

    case tcAsShotPreProfileMatrix:
    case tcCurrentPreProfileMatrix: {
      if (!IsColourImage(parentCode, tagCode, planes)) return false;
      // Two shapes are allowed, told apart by the count: with 4 planes, 12 values form a 3 x 4
      // matrix, and any other count is parsed as 4 x 4. With 3 planes both come to 3 x 3.
      const uint32_t rows = tagCount == 3 * planes ? 3 : planes;
      return ParseTagMatrix(
          stream, parentCode, tagCode, tagType, tagCount, rows, planes,
          tagCode == tcAsShotPreProfileMatrix ? fAsShotPreProfileMatrix
                                              : fCurrentPreProfileMatrix);
    }

    case tcColorimetricReference:
      fColorimetricReference = stream.ReadTypedUInt32(tagType);
      return true;

    case tcCameraCalibrationSignature:
      ParseTagString(stream, parentCode, tagCode, tagCount,
                     fCameraCalibrationSignature, false, false);
      return true;

    case tcAsShotProfileName:
      ParseTagString(stream, parentCode, tagCode, tagCount, fAsShotProfileName,
                     false, false);
      return true;

    case tcExtraCameraProfiles:
      if (tagCount < 1) return false;
      ParseExtraCameraProfiles(stream, tagCount, tagOffset);
      return true;

    case tcNoiseReductionApplied:
      if (tagType != ttRational || tagCount != 1) return false;
      fNoiseReductionApplied = stream.ReadTypedURatio(tagType);
      return true;

    case tcNoiseProfile: {
      // Values come in scale and offset pairs, so an odd or zero count is refused.
      if (tagType != ttDouble || tagCount == 0 || (tagCount & 1) != 0)
        return false;
      // At most four functions are kept: 6 values give 3 pairs, while 10 give 5, of which the last
      // is ignored.
      uint32_t pairs = tagCount / 2;
      if (pairs > 4) pairs = 4;
      // Filled separately and then assigned, so a repeated tag replaces the earlier profile
      // instead of adding functions to it.
      dng_noise_profile profile;
      for (uint32_t j = 0; j < pairs; ++j) {
        const double scale = stream.ReadReal64();
        const double offset = stream.ReadReal64();
        profile.AddFunction(dng_noise_function(scale, offset));
      }
      fNoiseProfile = profile;
      return true;
    }

    case tcKodakDCRPrivateIFD:
      fKodakDCRPrivateIFD = stream.ReadTypedUInt32(tagType);
      return true;

    default:
      // Profile tags may stand directly in the main directory, where they describe the file's
      // primary profile.
      return fCameraProfile.ParseTag(stream, parentCode, tagCode, tagType,
                                     tagCount, tagOffset);
  }
}

// Replaces missing or unusable values with defaults once all tags are in, since several rules
// compare tags that arrive separately.
void dng_shared::FinishParse(dng_host*, dng_exif*) {
  // Without a DNG version the values stay as they were read, and IsValidDng will answer false.
  if (fDNGVersion == 0) return;

  if (fDNGVersion < dngVersion_1_0_0_0) {
    fCameraProfile.fCalibrationIlluminant1 = lsStandardLightA;
    fCameraProfile.fCalibrationIlluminant2 = lsD65;
    fDNGVersion = dngVersion_1_0_0_0;
  }

  if (fDNGBackwardVersion == 0) fDNGBackwardVersion = fDNGVersion & 0xFFFF0000u;
  if (fDNGBackwardVersion < dngVersion_1_0_0_0)
    fDNGBackwardVersion = dngVersion_1_0_0_0;
  if (fDNGBackwardVersion > fDNGVersion) fDNGBackwardVersion = fDNGVersion;

  if (fUniqueCameraModel.IsEmpty())
    fUniqueCameraModel.AssignText("Digital Negative");

  // With no colour matrix to tell the plane count, the image is taken as having one plane, which
  // skips the colour rules below and the matrix checks in IsValidDng.
  if (fCameraProfile.fColorPlanes == 0) fCameraProfile.fColorPlanes = 1;

  const uint32_t planes = fCameraProfile.fColorPlanes;
  if (planes > 1) {
    // A second colour matrix is of use only with two known, different illuminants. If either is 0
    // or both are the same code, the matrix is cleared.
    if (!(fCameraProfile.fCalibrationIlluminant1 != 0 &&
          fCameraProfile.fCalibrationIlluminant2 != 0 &&
          fCameraProfile.fCalibrationIlluminant2 !=
              fCameraProfile.fCalibrationIlluminant1)) {
      fCameraProfile.fColorMatrix2.Clear();
    }

    // Only one description of the shot's white is kept. ICC profile colorimetry drops the neutral
    // and fixes the white at D50; otherwise a camera neutral takes precedence over a white point
    // given alongside it.
    if (fColorimetricReference == crICCProfilePCS) {
      fAsShotNeutral.Clear();
      fAsShotWhiteXY = D50WhiteAsXY();
    } else if (fAsShotNeutral.NotEmpty() && fAsShotWhiteXY.IsValid()) {
      fAsShotWhiteXY = dng_chroma_xy();
    }

    // The default signature is given only if both calibration matrices have the full planes x
    // planes shape, the illuminants are A and D65, and neither signature was set. A signature from
    // the file is never overwritten.
    if (fCameraProfile.fCalibrationIlluminant1 == lsStandardLightA &&
        fCameraProfile.fCalibrationIlluminant2 == lsD65 &&
        fCameraCalibration1.Rows() == planes &&
        fCameraCalibration1.Cols() == planes &&
        fCameraCalibration2.Rows() == planes &&
        fCameraCalibration2.Cols() == planes &&
        fCameraCalibrationSignature.IsEmpty() &&
        fCameraProfile.fProfileCalibrationSignature.IsEmpty()) {
      fCameraCalibrationSignature.AssignText(kDefaultCalibrationSignature);
      fCameraProfile.fProfileCalibrationSignature.AssignText(
          kDefaultCalibrationSignature);
    }
  }

  // Zero or negative noise and sharpness factors are replaced by the neutral value 1.
  if (fBaselineNoise.AsReal64() <= 0.0) fBaselineNoise = dng_ratio_u32(1, 1);
  if (fBaselineSharpness.AsReal64() <= 0.0)
    fBaselineSharpness = dng_ratio_u32(1, 1);

  if (!fNoiseProfile.IsValid()) fNoiseProfile = dng_noise_profile();

  const double limit = fLinearResponseLimit.AsReal64();
  // Limits from 0.5 to 1.0 inclusive are kept; 0.4 or 1.2 becomes 1, meaning linear over the full
  // range.
  if (limit < 0.5 || limit > 1.0) fLinearResponseLimit = dng_ratio_u32(1, 1);
  if (fShadowScale.AsReal64() <= 0.0) fShadowScale = dng_ratio_u32(1, 1);
}

bool dng_shared::IsValidDng() {
  if (fDNGVersion < dngVersion_1_0_0_0) return false;
  if (fDNGBackwardVersion > dngVersion_1_3_0_0) ThrowUnsupportedDng();

  const uint32_t planes = fCameraProfile.fColorPlanes;
  // One plane needs no colour calibration, so its matrices are not looked at.
  if (planes == 1) return true;

  try {
    for (const dng_matrix* m : {&fCameraCalibration1, &fCameraCalibration2}) {
      // Calibration matrices are optional; only one that is present has to have the right shape.
      if (m->IsEmpty()) continue;
      if (m->Rows() != planes || m->Cols() != planes) return false;
      // The inverse is discarded. The call is made for its exception, which shows that the matrix
      // cannot be inverted and turns into false below.
      MatrixInvert(*m);
    }
    // The balance is tested as a diagonal matrix, which has an inverse only if no plane's gain is
    // zero.
    if (fAnalogBalance.NotEmpty())
      MatrixInvert(fAnalogBalance.AsDiagonalMatrix());
  } catch (const dng_exception&) {
    return false;
  }
  return true;
}
