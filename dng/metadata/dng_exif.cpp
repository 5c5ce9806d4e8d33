/*
 * Fills a dng_exif from the tags of a TIFF or Exif file and brings related values into line.
 * ParseTag picks a table by directory, and the table's method reads the value from the stream's
 * current position into a field, returning false for a tag it does not know or rejects. Exposure
 * time and f-number pass through setters that also derive their APEX counterparts, so each pair
 * agrees. PostParse has to run after the last tag, as it fills gaps in one field from others. The
 * free functions at the end do the rounding and the APEX conversions.
 */
#include "dng/metadata/dng_exif.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"

namespace {

// Four bytes, the first most significant.
uint32_t ReadFourBytes(dng_stream& stream) {
  // Reading byte by byte makes the result independent of the stream's byte order: 1, 2, 3, 4
  // always give 0x01020304.
  uint32_t x = 0;
  for (int i = 0; i < 4; ++i) x = (x << 8) | stream.ReadU8();
  return x;
}

void ReadText(dng_stream& stream, uint32_t parentCode, uint32_t tagCode,
              uint32_t tagCount, dng_utf8_string& s) {
  ParseTagString(stream, parentCode, tagCode, tagCount, s);
}

// Lens information: a zero value means unknown.
void ReadLensInfo(dng_stream& stream, uint32_t tagType, dng_ratio_u32 info[4]) {
  for (int i = 0; i < 4; ++i) {
    info[i] = stream.ReadTypedURatio(tagType);
    // A zero such as 0/1 is replaced by the default ratio, the unset value. The denominator is
    // tested first, so a ratio that already has a zero denominator is left as read.
    if (info[i].d != 0 && info[i].AsReal64() <= 0.0) info[i] = dng_ratio_u32();
  }
}

void ReadURationals(dng_stream& stream, uint32_t tagType, dng_ratio_u32* r,
                    uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) r[i] = stream.ReadTypedURatio(tagType);
}

// A zone stored in whole hours. Values far outside any real zone are kept
// as an invalid zone rather than overflowing.
dng_time_zone ReadZoneHours(dng_stream& stream, uint32_t tagType) {
  // The product is formed in 64 bits: -5 hours give -300 minutes, while 100000000 hours would give
  // 6000000000, which no int32_t holds, so the zone stays as constructed.
  const int64_t minutes = int64_t(stream.ReadTypedInt32(tagType)) * 60;
  dng_time_zone zone;
  if (minutes >= INT32_MIN && minutes <= INT32_MAX)
    zone.SetOffsetMinutes(int32_t(minutes));
  return zone;
}

// Accepts both letter cases. The result -1 lets the image ID parser reject the whole text at the
// first bad character.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A 20-byte date-time text; its place in the source file is remembered so
// a writer could patch it.
bool ReadDateTime(dng_stream& stream, uint32_t parentCode, uint32_t tagCode,
                  uint32_t tagType, uint32_t tagCount,
                  dng_calendar_time_info& info,
                  dng_calendar_time_source& source) {
  // Taken before parsing, which moves the stream. It is all ones when the offset in the original
  // file is unknown.
  const uint64_t filePosition = stream.OriginalFilePosition();
  dng_calendar_time dateTime;
  if (!ParseTagDateTime(stream, parentCode, tagCode, tagType, tagCount,
                        dateTime)) {
    // Neither the date nor its source has been touched at this point, so a bad tag leaves earlier
    // values in place.
    return false;
  }
  info.SetDateTime(dateTime);
  source = dng_calendar_time_source(filePosition,
                                    dng_calendar_time_source::kFormatExif);
  return true;
}

}  // namespace

// Cells outside the rows and columns that a CFA pattern tag supplies keep the value 255.
dng_exif::dng_exif() { std::memset(fCFAPattern, 255, sizeof(fCFAPattern)); }

dng_exif::~dng_exif() = default;

std::unique_ptr<dng_exif> dng_exif::Clone() const {
  // The non-throwing form returns null when the object cannot be allocated, so that failure is
  // reported through ThrowOutOfMemory like other errors of this library.
  dng_exif* result = new (std::nothrow) dng_exif(*this);
  if (!result) ThrowOutOfMemory();
  return std::unique_ptr<dng_exif>(result);
}

// Tries the tables in turn and stops at the first that takes the tag. Tags of pcMainIFD may pass
// through three of them, since Exif tags are accepted there as well as in their own directory. GPS
// and interoperability tags are reached only through their own parent code, because their small
// code numbers mean something else elsewhere.
bool dng_exif::ParseTag(dng_stream& stream, dng_shared* shared,
                        uint32_t parentCode, bool isMainIFD, uint32_t tagCode,
                        uint32_t tagType, uint32_t tagCount, uint64_t) {
  if (parentCode == pcMainIFD &&
      ParseIFD0Tag(stream, shared, parentCode, tagCode, tagType, tagCount)) {
    return true;
  }
  // The directory the caller marks as the main image need not be pcMainIFD; from such another
  // directory only this small table is consulted.
  if ((parentCode == pcMainIFD || isMainIFD) &&
      ParseIFD0ExifTag(stream, shared, parentCode, tagCode, tagType,
                       tagCount)) {
    return true;
  }
  if (parentCode == pcMainIFD || parentCode == pcExifIFD) {
    return ParseExifIFDTag(stream, shared, parentCode, tagCode, tagType,
                           tagCount);
  }
  if (parentCode == pcGPSInfo) {
    return ParseGPSTag(stream, shared, parentCode, tagCode, tagType, tagCount);
  }
  if (parentCode == pcInteroperabilityIFD) {
    return ParseInteroperabilityTag(stream, shared, parentCode, tagCode,
                                    tagType, tagCount);
  }
  return false;
}

// Type and count checks are advisory unless a comment says otherwise: the
// value is read with the type actually stored.

bool dng_exif::ParseIFD0Tag(dng_stream& stream, dng_shared*,
                            uint32_t parentCode, uint32_t tagCode,
                            uint32_t tagType, uint32_t tagCount) {
  switch (tagCode) {
    case tcImageDescription:
      ReadText(stream, parentCode, tagCode, tagCount, fImageDescription);
      return true;
    case tcMake:
      ReadText(stream, parentCode, tagCode, tagCount, fMake);
      return true;
    case tcModel:
      ReadText(stream, parentCode, tagCode, tagCount, fModel);
      return true;
    case tcSoftware:
      ReadText(stream, parentCode, tagCode, tagCount, fSoftware);
      return true;
    case tcArtist:
      ReadText(stream, parentCode, tagCode, tagCount, fArtist);
      return true;
    case tcDateTime:
      return ReadDateTime(stream, parentCode, tagCode, tagType, tagCount,
                          fDateTime, fDateTimeStorageInfo);
    // Both codes, and tcBodySerialNumber in the Exif table, fill the same field, so the last one
    // parsed wins.
    case tcKodakCameraSerialNumber:
    case tcCameraSerialNumber:
      ReadText(stream, parentCode, tagCode, tagCount, fCameraSerialNumber);
      return true;
    case tcCopyright:
      // One value carries two strings, which go to separate fields.
      ParseTagStringPair(stream, parentCode, tagCode, tagCount, fCopyright,
                         fCopyright2);
      return true;
    case tcTIFF_EP_StandardID:
      fTIFF_EP_StandardID = ReadFourBytes(stream);
      return true;
    case tcLensInfo:
      // The count is enforced here, because ReadLensInfo reads four ratios whatever the tag says.
      if (!TagCountInRange(parentCode, tagCode, tagCount, 4)) return false;
      ReadLensInfo(stream, tagType, fLensInfo);
      return true;
    default:
      return false;
  }
}

// These codes store into the same fields as their counterparts in ParseExifIFDTag. When a file has
// both, the one parsed later replaces the other.
bool dng_exif::ParseIFD0ExifTag(dng_stream& stream, dng_shared*, uint32_t,
                                uint32_t tagCode, uint32_t tagType, uint32_t) {
  switch (tagCode) {
    case tcFocalPlaneXResolutionEP:
      fFocalPlaneXResolution = stream.ReadTypedURatio(tagType);
      return true;
    case tcFocalPlaneYResolutionEP:
      fFocalPlaneYResolution = stream.ReadTypedURatio(tagType);
      return true;
    case tcFocalPlaneResolutionUnitEP:
      fFocalPlaneResolutionUnit = stream.ReadTypedUInt32(tagType);
      return true;
    case tcSensingMethodEP:
      fSensingMethod = stream.ReadTypedUInt32(tagType);
      return true;
    default:
      return false;
  }
}

bool dng_exif::ParseExifIFDTag(dng_stream& stream, dng_shared*,
                               uint32_t parentCode, uint32_t tagCode,
                               uint32_t tagType, uint32_t tagCount) {
  switch (tagCode) {
    // The stored type decides which of two fields is filled: text goes to fBatteryLevelA, a number
    // to fBatteryLevelR.
    case tcBatteryLevel:
      if (tagType == ttAscii)
        ReadText(stream, parentCode, tagCode, tagCount, fBatteryLevelA);
      else
        fBatteryLevelR = stream.ReadTypedURatio(tagType);
      return true;

    case tcExposureTime:
      // The setter also replaces fShutterSpeedValue, so an exposure time overrides whatever an
      // earlier shutter speed tag produced.
      SetExposureTime(stream.ReadTypedReal64(tagType), true);
      return true;

    case tcFNumber: {
      const double fs = stream.ReadTypedReal64(tagType);
      // A value that is not positive clears the f-number alone; SetFNumber would clear
      // fApertureValue as well.
      if (fs > 0.0)
        SetFNumber(fs);
      else
        fFNumber = dng_ratio_u32();
      return true;
    }

    case tcExposureProgram:
      fExposureProgram = stream.ReadTypedUInt32(tagType);
      return true;

    case tcISOSpeedRatings: {
      // At most three ratings are kept. A shorter tag leaves the remaining slots unchanged.
      const uint32_t n = tagCount < 3 ? tagCount : 3;
      for (uint32_t i = 0; i < n; ++i)
        fISOSpeedRatings[i] = stream.ReadTypedUInt32(tagType);
      return true;
    }

    case tcTimeZoneOffset: {
      // The first value serves both the original and the digitized time, and an optional second
      // one the modification time. With -8 and -7 stored, fDateTime gets -7 and the other two get
      // -8. The second read depends on the first having advanced the stream.
      const dng_time_zone zone = ReadZoneHours(stream, tagType);
      fDateTimeOriginal.SetZone(zone);
      fDateTimeDigitized.SetZone(zone);
      if (tagCount > 1) fDateTime.SetZone(ReadZoneHours(stream, tagType));
      return true;
    }

    case tcSelfTimerMode:
      fSelfTimerMode = stream.ReadTypedUInt32(tagType);
      return true;

    // PostParse uses this code to decide which of the sensitivity values that follow may stand in
    // for a missing ISO rating.
    case tcSensitivityType:
      fSensitivityType = stream.ReadU16();
      return true;
    case tcStandardOutputSensitivity:
      fStandardOutputSensitivity = stream.ReadTypedUInt32(tagType);
      return true;
    case tcRecommendedExposureIndex:
      fRecommendedExposureIndex = stream.ReadTypedUInt32(tagType);
      return true;
    case tcISOSpeed:
      fISOSpeed = stream.ReadTypedUInt32(tagType);
      return true;
    case tcISOSpeedLatitudeyyy:
      fISOSpeedLatitudeyyy = stream.ReadTypedUInt32(tagType);
      return true;
    case tcISOSpeedLatitudezzz:
      fISOSpeedLatitudezzz = stream.ReadTypedUInt32(tagType);
      return true;

    case tcExifVersion:
      fExifVersion = ReadFourBytes(stream);
      return true;

    case tcDateTimeOriginal:
      return ReadDateTime(stream, parentCode, tagCode, tagType, tagCount,
                          fDateTimeOriginal, fDateTimeOriginalStorageInfo);
    case tcDateTimeDigitized:
      return ReadDateTime(stream, parentCode, tagCode, tagType, tagCount,
                          fDateTimeDigitized, fDateTimeDigitizedStorageInfo);

    case tcComponentsConfiguration:
      fComponentsConfiguration = ReadFourBytes(stream);
      return true;
    case tcCompressedBitsPerPixel:
      fCompressedBitsPerPixel = stream.ReadTypedURatio(tagType);
      return true;

    // Shutter speed and aperture tags are fallbacks: their setters do nothing once an exposure
    // time or f-number is known.
    case tcShutterSpeedValue:
      SetShutterSpeedValue(stream.ReadTypedReal64(tagType));
      return true;
    case tcApertureValue:
      SetApertureValue(stream.ReadTypedReal64(tagType));
      return true;

    case tcBrightnessValue:
      fBrightnessValue = stream.ReadTypedSRatio(tagType);
      return true;
    case tcExposureBiasValue:
      fExposureBiasValue = stream.ReadTypedSRatio(tagType);
      return true;
    case tcMaxApertureValue:
      fMaxApertureValue = stream.ReadTypedURatio(tagType);
      return true;
    case tcSubjectDistance:
      fSubjectDistance = stream.ReadTypedURatio(tagType);
      // The distance is also kept as the approximate focus distance, so parsing this tag replaces
      // both fields.
      fApproximateFocusDistance = fSubjectDistance;
      return true;

    case tcMeteringMode:
      fMeteringMode = stream.ReadTypedUInt32(tagType);
      return true;
    case tcLightSource:
      fLightSource = stream.ReadTypedUInt32(tagType);
      return true;
    case tcFlash:
      fFlash = stream.ReadTypedUInt32(tagType);
      return true;

    case tcFocalLength:
      fFocalLength = stream.ReadTypedURatio(tagType);
      // A length of zero or less is replaced by the default ratio and so counts as unknown.
      if (fFocalLength.AsReal64() <= 0.0) fFocalLength = dng_ratio_u32();
      return true;

    case tcImageNumber:
      fImageNumber = stream.ReadTypedUInt32(tagType);
      return true;

    case tcSubjectArea:
    case tcSubjectLocation:
      // The count is enforced: it sizes what is kept.
      if (!TagCountInRange(parentCode, tagCode, tagCount, 2, 4)) return false;
      // Two values are a point, three a circle and four a rectangle, so the count must be stored
      // with them to give them meaning.
      fSubjectAreaCount = tagCount;
      for (uint32_t i = 0; i < tagCount; ++i)
        fSubjectArea[i] = stream.ReadTypedUInt32(tagType);
      return true;

    case tcExposureIndexEP:
    case tcExposureIndex:
      fExposureIndex = stream.ReadTypedURatio(tagType);
      return true;

    case tcUserComment:
      ParseTagEncodedText(stream, parentCode, tagCode, tagCount, fUserComment);
      return true;

    case tcSubsecTime:
    case tcSubsecTimeOriginal:
    case tcSubsecTimeDigitized: {
      dng_utf8_string digits;
      ReadText(stream, parentCode, tagCode, tagCount, digits);
      // The three codes share one path; this choice attaches the digits to the time they belong
      // to.
      dng_calendar_time_info& info =
          tagCode == tcSubsecTime
              ? fDateTime
              : (tagCode == tcSubsecTimeOriginal ? fDateTimeOriginal
                                                 : fDateTimeDigitized);
      info.SetSubseconds(digits);
      return true;
    }

    case tcFlashPixVersion:
      fFlashPixVersion = ReadFourBytes(stream);
      return true;
    case tcColorSpace:
      fColorSpace = stream.ReadTypedUInt32(tagType);
      return true;
    case tcPixelXDimension:
      fPixelXDimension = stream.ReadTypedUInt32(tagType);
      return true;
    case tcPixelYDimension:
      fPixelYDimension = stream.ReadTypedUInt32(tagType);
      return true;

    case tcFocalPlaneXResolution:
      fFocalPlaneXResolution = stream.ReadTypedURatio(tagType);
      return true;
    case tcFocalPlaneYResolution:
      fFocalPlaneYResolution = stream.ReadTypedURatio(tagType);
      return true;
    case tcFocalPlaneResolutionUnit:
      fFocalPlaneResolutionUnit = stream.ReadTypedUInt32(tagType);
      return true;
    case tcSensingMethod:
      fSensingMethod = stream.ReadTypedUInt32(tagType);
      return true;

    case tcFileSource:
      fFileSource = stream.ReadU8();
      return true;
    case tcSceneType:
      fSceneType = stream.ReadU8();
      return true;

    case tcCFAPatternExif: {
      // Enforced: the counts size the pattern.
      if (tagCount <= 4) return false;
      const uint32_t cols = stream.ReadU16();
      const uint32_t rows = stream.ReadU16();
      // The dimensions are checked before they are multiplied or used as indexes, which keeps
      // every cell inside fCFAPattern. The count must then match exactly: a 2 by 2 pattern needs
      // 8. Nothing is stored until all of this holds.
      if (rows < 1 || rows > kMaxCFAPattern || cols < 1 ||
          cols > kMaxCFAPattern || tagCount != rows * cols + 4) {
        return false;
      }
      fCFARepeatPatternRows = rows;
      fCFARepeatPatternCols = cols;
      // Cells arrive column by column, so the column is the outer loop; tag_cfa_pattern::Put
      // writes them in the same order.
      for (uint32_t col = 0; col < cols; ++col) {
        for (uint32_t row = 0; row < rows; ++row)
          fCFAPattern[row][col] = stream.ReadU8();
      }
      return true;
    }

    case tcCustomRendered:
      fCustomRendered = stream.ReadTypedUInt32(tagType);
      return true;
    case tcExposureMode:
      fExposureMode = stream.ReadTypedUInt32(tagType);
      return true;
    case tcWhiteBalance:
      fWhiteBalance = stream.ReadTypedUInt32(tagType);
      return true;
    case tcSceneCaptureType:
      fSceneCaptureType = stream.ReadTypedUInt32(tagType);
      return true;
    case tcGainControl:
      fGainControl = stream.ReadTypedUInt32(tagType);
      return true;
    case tcContrast:
      fContrast = stream.ReadTypedUInt32(tagType);
      return true;
    case tcSaturation:
      fSaturation = stream.ReadTypedUInt32(tagType);
      return true;
    case tcSharpness:
      fSharpness = stream.ReadTypedUInt32(tagType);
      return true;
    case tcSubjectDistanceRange:
      fSubjectDistanceRange = stream.ReadTypedUInt32(tagType);
      return true;

    case tcDigitalZoomRatio:
      fDigitalZoomRatio = stream.ReadTypedURatio(tagType);
      return true;
    case tcFocalLengthIn35mmFilm:
      fFocalLengthIn35mmFilm = stream.ReadTypedUInt32(tagType);
      return true;

    case tcImageUniqueID: {
      // Enforced: 32 hexadecimal digits and a zero.
      if (!TagTypeIsOneOf(parentCode, tagCode, tagType, ttAscii) ||
          !TagCountInRange(parentCode, tagCode, tagCount, 33)) {
        return false;
      }
      char text[33];
      stream.ReadBytes(text, 33);
      // Forcing the terminator bounds the strlen below. A zero earlier in the text makes the
      // length less than 32, and the tag is rejected.
      text[32] = 0;
      if (std::strlen(text) != 32) return false;
      dng_md5_fingerprint id;
      for (uint32_t i = 0; i < 32; ++i) {
        const int v = HexDigitValue(text[i]);
        if (v < 0) return false;
        // Two digits make a byte, the high one first: '3' then 'F' gives 0x03 and then 0x3F. The
        // cast drops the bits that were shifted out.
        id.data[i >> 1] = uint8_t((id.data[i >> 1] << 4) | v);
      }
      // Assigned only after all 32 digits have passed, so a malformed ID leaves the previous one
      // intact.
      fImageUniqueID = id;
      return true;
    }

    case tcCameraOwnerName:
      ReadText(stream, parentCode, tagCode, tagCount, fOwnerName);
      return true;
    case tcBodySerialNumber:
      ReadText(stream, parentCode, tagCode, tagCount, fCameraSerialNumber);
      return true;
    case tcLensSpecification:
      // Enforced as for tcLensInfo, which fills the same array.
      if (!TagCountInRange(parentCode, tagCode, tagCount, 4)) return false;
      ReadLensInfo(stream, tagType, fLensInfo);
      return true;
    case tcLensMake:
      ReadText(stream, parentCode, tagCode, tagCount, fLensMake);
      return true;
    case tcLensModel:
      ReadText(stream, parentCode, tagCode, tagCount, fLensName);
      return true;
    case tcLensSerialNumber:
      ReadText(stream, parentCode, tagCode, tagCount, fLensSerialNumber);
      return true;
    case tcGamma:
      fGamma = stream.ReadTypedURatio(tagType);
      return true;

    default:
      return false;
  }
}

// The switch either handles a tag outright or points exactly one of text, triple and single at the
// destination field. The code after it then checks the type and reads. A new case that breaks out
// must set one of the three, since the last branch dereferences single without a test.
bool dng_exif::ParseGPSTag(dng_stream& stream, dng_shared*, uint32_t parentCode,
                           uint32_t tagCode, uint32_t tagType,
                           uint32_t tagCount) {
  if (tagCode > tcLastGPSTag) return false;

  dng_utf8_string* text = nullptr;
  dng_ratio_u32* triple = nullptr;
  dng_ratio_u32* single = nullptr;

  switch (tagCode) {
    case tcGPSVersionID:
      fGPSVersionID = ReadFourBytes(stream);
      return true;

    case tcGPSLatitudeRef:
      text = &fGPSLatitudeRef;
      break;
    case tcGPSLongitudeRef:
      text = &fGPSLongitudeRef;
      break;
    case tcGPSSatellites:
      text = &fGPSSatellites;
      break;
    case tcGPSStatus:
      text = &fGPSStatus;
      break;
    case tcGPSMeasureMode:
      text = &fGPSMeasureMode;
      break;
    case tcGPSSpeedRef:
      text = &fGPSSpeedRef;
      break;
    case tcGPSTrackRef:
      text = &fGPSTrackRef;
      break;
    case tcGPSImgDirectionRef:
      text = &fGPSImgDirectionRef;
      break;
    case tcGPSMapDatum:
      text = &fGPSMapDatum;
      break;
    case tcGPSDestLatitudeRef:
      text = &fGPSDestLatitudeRef;
      break;
    case tcGPSDestLongitudeRef:
      text = &fGPSDestLongitudeRef;
      break;
    case tcGPSDestBearingRef:
      text = &fGPSDestBearingRef;
      break;
    case tcGPSDestDistanceRef:
      text = &fGPSDestDistanceRef;
      break;
    case tcGPSDateStamp:
      text = &fGPSDateStamp;
      break;

    case tcGPSLatitude:
      triple = fGPSLatitude;
      break;
    case tcGPSLongitude:
      triple = fGPSLongitude;
      break;
    case tcGPSTimeStamp:
      triple = fGPSTimeStamp;
      break;
    case tcGPSDestLatitude:
      triple = fGPSDestLatitude;
      break;
    case tcGPSDestLongitude:
      triple = fGPSDestLongitude;
      break;

    case tcGPSAltitudeRef:
      fGPSAltitudeRef = stream.ReadTypedUInt32(tagType);
      return true;

    case tcGPSAltitude:
      single = &fGPSAltitude;
      break;
    case tcGPSDOP:
      single = &fGPSDOP;
      break;
    case tcGPSSpeed:
      single = &fGPSSpeed;
      break;
    case tcGPSTrack:
      single = &fGPSTrack;
      break;
    case tcGPSImgDirection:
      single = &fGPSImgDirection;
      break;
    case tcGPSDestBearing:
      single = &fGPSDestBearing;
      break;
    case tcGPSDestDistance:
      single = &fGPSDestDistance;
      break;
    case tcGPSHPositioningError:
      single = &fGPSHPositioningError;
      break;

    case tcGPSProcessingMethod:
    case tcGPSAreaInformation:
      // The type is enforced for these two: anything but UNDEFINED is refused before a byte is
      // read.
      if (!TagTypeIsOneOf(parentCode, tagCode, tagType, ttUndefined))
        return false;
      ParseTagEncodedText(stream, parentCode, tagCode, tagCount,
                          tagCode == tcGPSProcessingMethod
                              ? fGPSProcessingMethod
                              : fGPSAreaInformation);
      return true;

    case tcGPSDifferential:
      fGPSDifferential = stream.ReadTypedUInt32(tagType);
      return true;

    default:
      return false;
  }

  if (text) {
    if (!TagTypeIsOneOf(parentCode, tagCode, tagType, ttAscii)) return false;
    ReadText(stream, parentCode, tagCode, tagCount, *text);
    return true;
  }
  if (triple) {
    // Type and count are both enforced, as exactly three ratios are read. For a latitude or
    // longitude they are degrees, minutes and seconds; for the time stamp, hours, minutes and
    // seconds.
    if (!TagTypeIsOneOf(parentCode, tagCode, tagType, ttRational) ||
        !TagCountInRange(parentCode, tagCode, tagCount, 3)) {
      return false;
    }
    ReadURationals(stream, tagType, triple, 3);
    return true;
  }
  // With text and triple both null, single is set.
  if (!TagTypeIsOneOf(parentCode, tagCode, tagType, ttRational)) return false;
  *single = stream.ReadTypedURatio(tagType);
  return true;
}

bool dng_exif::ParseInteroperabilityTag(dng_stream& stream, dng_shared*,
                                        uint32_t parentCode, uint32_t tagCode,
                                        uint32_t tagType, uint32_t tagCount) {
  switch (tagCode) {
    case tcInteroperabilityIndex:
      ReadText(stream, parentCode, tagCode, tagCount, fInteroperabilityIndex);
      return true;
    case tcInteroperabilityVersion:
      fInteroperabilityVersion = ReadFourBytes(stream);
      return true;
    case tcRelatedImageFileFormat:
      ReadText(stream, parentCode, tagCode, tagCount, fRelatedImageFileFormat);
      return true;
    case tcRelatedImageWidth:
      fRelatedImageWidth = stream.ReadTypedUInt32(tagType);
      return true;
    case tcRelatedImageLength:
      fRelatedImageLength = stream.ReadTypedUInt32(tagType);
      return true;
    default:
      return false;
  }
}

void dng_exif::PostParse(dng_host*, dng_shared*) {
  // A file without a valid modification time takes over the whole original time entry.
  if (fDateTime.NotValid() && fDateTimeOriginal.IsValid())
    fDateTime = fDateTimeOriginal;

  // The Exif rating is a 16-bit field, and 65535 is what a camera stores when the real value is
  // larger. Both that and 0 call for a better source.
  if (fISOSpeedRatings[0] == 0 || fISOSpeedRatings[0] == 65535) {
    // The type says which of three values the camera recorded: 1, 2 and 3 name one each, 4, 5 and
    // 6 the pairs, and 7 all three. The recommended index is preferred, then standard output, then
    // ISO speed. Type 4 with no recommended index and a standard output of 102400 gives 102400.
    // With any other type the rating stays as it was.
    const uint32_t t = fSensitivityType;
    if (fRecommendedExposureIndex != 0 &&
        (t == 2 || t == 4 || t == 6 || t == 7)) {
      fISOSpeedRatings[0] = fRecommendedExposureIndex;
    } else if (fStandardOutputSensitivity != 0 &&
               (t == 1 || t == 4 || t == 5 || t == 7)) {
      fISOSpeedRatings[0] = fStandardOutputSensitivity;
    } else if (fISOSpeed != 0 && (t == 3 || t == 5 || t == 6 || t == 7)) {
      fISOSpeedRatings[0] = fISOSpeed;
    }
  }

  // Last resort, used only while the rating is still 0; a 65535 that found no replacement is kept.
  if (fExposureIndex.d != 0 && fISOSpeedRatings[0] == 0)
    fISOSpeedRatings[0] = RoundHalfUp(fExposureIndex.AsReal64());

  // The reference only says how to read an altitude, so it is dropped when there is none.
  if (fGPSAltitude.d == 0) fGPSAltitudeRef = kUnset;

  // A version with no latitude, longitude, altitude, time or date beside it is cleared. Other GPS
  // fields, such as speed, do not keep it.
  if (fGPSLatitude[0].d == 0 && fGPSLongitude[0].d == 0 &&
      fGPSAltitude.d == 0 && fGPSTimeStamp[0].d == 0 &&
      fGPSDateStamp.IsEmpty()) {
    fGPSVersionID = 0;
  }
}

// Both fields are cleared first, so a value outside the accepted range leaves them unset instead
// of stale. The rounding gets finer as times get shorter, and the APEX value is derived last from
// the result.
void dng_exif::SetExposureTime(double seconds, bool snap) {
  fExposureTime = dng_ratio_u32();
  fShutterSpeedValue = dng_ratio_s32();

  if (snap) seconds = SnapExposureTime(seconds);

  // Written as a negated range so that NaN fails too. The 0 that SnapExposureTime returns for
  // unusable input is also stopped here, before any division.
  if (!(seconds >= 1.0 / 32768.0 && seconds <= 32768.0)) return;

  if (seconds >= 100.0) {
    fExposureTime.AssignReal64(seconds, 1);
  } else if (seconds >= 1.0) {
    fExposureTime.AssignReal64(seconds, 10);
    fExposureTime.ReduceByFactor(10);
  } else if (seconds <= 0.1) {
    // Short times become one over a whole number: 0.008 gives 125.5, truncated to 125, hence
    // 1/125.
    fExposureTime = dng_ratio_u32(1, TruncateRealToUInt32(1.0 / seconds + 0.5));
  } else {
    // Between 0.1 and 1 second the time is first held in hundredths. If it lies within 1 percent
    // of 1/2 to 1/9, that fraction replaces it: 0.25 becomes 1/4, while 0.3 matches none and stays
    // decimal.
    fExposureTime.AssignReal64(seconds, 100);
    fExposureTime.ReduceByFactor(10);
    for (uint32_t n = 2; n <= 9; ++n) {
      const double ratio = (1.0 / double(n)) / seconds;
      if (ratio >= 0.99 && ratio <= 1.01) {
        fExposureTime = dng_ratio_u32(1, n);
        break;
      }
    }
  }

  // Computed from the rounded fraction, not from seconds, so both fields describe the same time.
  // For 1/125 the result is about 6.965784.
  fShutterSpeedValue.AssignReal64(-std::log2(fExposureTime.AsReal64()),
                                  1000000);
  fShutterSpeedValue.ReduceByFactor(10);
}

void dng_exif::SetShutterSpeedValue(double apex) {
  // Acts only while no exposure time is known. An APEX value of 7 means 1/128 second, which
  // snapping turns into 1/125.
  if (fExposureTime.d == 0) SetExposureTime(std::pow(2.0, -apex), true);
}

// Mirrors SetExposureTime: clear both fields, reject values outside 1 to 32768 as well as NaN,
// store the rounded ratio, then derive the aperture value from it.
void dng_exif::SetFNumber(double fs) {
  fFNumber = dng_ratio_u32();
  fApertureValue = dng_ratio_u32();

  if (!(fs >= 1.0 && fs <= 32768.0)) return;

  fFNumber = EncodeFNumber(fs);

  // Uses the encoded ratio, so the aperture value matches the f-number as stored: f/8 gives 6.
  const double av = FNumberRatioToApertureValue(fFNumber);
  if (av >= 0.0 && av <= 99.99) {
    fApertureValue.AssignReal64(av, 1000000);
    fApertureValue.ReduceByFactor(10);
  }
}

void dng_exif::SetApertureValue(double apex) {
  // Fills a gap only; an f-number already set is never replaced by one computed from the aperture
  // value.
  if (fFNumber.d == 0) SetFNumber(ApertureValueToFNumber(apex));
}

bool dng_exif::IsVersion230OrLater() const {
  const uint32_t b0 = (fExifVersion >> 24) & 0xFF;
  const uint32_t b1 = (fExifVersion >> 16) & 0xFF;
  const uint32_t b2 = (fExifVersion >> 8) & 0xFF;
  return b0 > 0 || (b1 >= 2 && b2 >= 3);
}

// Returns the nominal shutter speed for a measured time. A table value within 2 percent wins, then
// one that fits after correction for power-of-two timing, and otherwise the time is rounded to a
// step that suits its size. Zero, negative and NaN input gives 0.
double SnapExposureTime(double t) {
  if (!(t > 0.0)) return 0.0;

  static const double kStandard[] = {
      30.0,        25.0,        20.0,        15.0,       13.0,       10.0,
      8.0,         6.0,         5.0,         4.0,        3.2,        3.0,
      2.5,         2.0,         1.6,         1.5,        1.3,        1.0,
      0.8,         0.7,         0.6,         0.5,        0.4,        0.3,
      1.0 / 4,     1.0 / 5,     1.0 / 6,     1.0 / 8,    1.0 / 10,   1.0 / 13,
      1.0 / 15,    1.0 / 20,    1.0 / 25,    1.0 / 30,   1.0 / 40,   1.0 / 45,
      1.0 / 50,    1.0 / 60,    1.0 / 80,    1.0 / 90,   1.0 / 100,  1.0 / 125,
      1.0 / 160,   1.0 / 180,   1.0 / 200,   1.0 / 250,  1.0 / 320,  1.0 / 350,
      1.0 / 400,   1.0 / 500,   1.0 / 640,   1.0 / 750,  1.0 / 800,  1.0 / 1000,
      1.0 / 1250,  1.0 / 1500,  1.0 / 1600,  1.0 / 2000, 1.0 / 2500, 1.0 / 3000,
      1.0 / 3200,  1.0 / 4000,  1.0 / 5000,  1.0 / 6000, 1.0 / 6400, 1.0 / 8000,
      1.0 / 10000, 1.0 / 12000, 1.0 / 12800, 1.0 / 16000};

  // The second pass catches cameras that store powers of two (1/64 for
  // 1/60, 1/128 for 1/125).
  for (int pass = 0; pass < 2; ++pass) {
    double c = t;
    if (pass == 1) {
      // The factors are 64/60 and 128/125, so 1/64 becomes 1/60 and 1/128 becomes 1/125. Times of
      // 0.1 second and more get no second pass.
      if (t >= 0.1) break;
      c = t >= 0.01 ? t * 1.0666666666666667 : t * 1.024;
    }
    for (double v : kStandard) {
      if (c >= 0.98 * v && c <= 1.02 * v) return v;
    }
  }

  // No table value fits from here on. Long times go to whole seconds and medium ones to tenths:
  // 47.3 becomes 47, and 7.24 becomes 7.2.
  if (t >= 10.0) return std::floor(t + 0.5);
  if (t >= 0.5) return std::floor(10.0 * t + 0.5) * 0.1;

  // Here k sets the step of the denominator, which ends up a multiple of 1/k: 1, 5, 10, 50, 100 or
  // 1000. For 1/72 second k is 0.2, k/t is 14.4 and rounds to 14, and 0.2/14 is 1/70.
  double k;
  if (t >= 0.05)
    k = 1.0;
  else if (t >= 1.0 / 130.0)
    k = 0.2;
  else if (t >= 1.0 / 750.0)
    k = 0.1;
  else if (t >= 1.0 / 1300.0)
    k = 0.02;
  else if (t >= 1.0 / 15000.0)
    k = 0.01;
  else
    k = 0.001;
  return k / std::floor(k / t + 0.5);
}

// Above 10 the f-number is stored whole, otherwise in tenths: 16 becomes 16/1 and 2.8 starts as
// 28/10. The range is the caller's concern; SetFNumber checks it first.
dng_ratio_u32 EncodeFNumber(double fs) {
  dng_ratio_u32 r;
  if (fs > 10.0) {
    r.AssignReal64(fs, 1);
  } else {
    r.AssignReal64(fs, 10);
    r.ReduceByFactor(10);
  }
  return r;
}

// The APEX relation, in which two steps double the f-number: 6 gives f/8.
// FNumberRatioToApertureValue is its inverse.
double ApertureValueToFNumber(double apex) { return std::pow(2.0, 0.5 * apex); }

double ApertureRatioToFNumber(const dng_ratio_u32& apex) {
  return ApertureValueToFNumber(apex.AsReal64());
}

// Takes the factor 2 out of the logarithm instead of squaring x, so 8 gives 6. The argument must
// be positive to give a finite result.
double Log2OfSquare(double x) { return 2.0 * std::log(x) / std::log(2.0); }

double FNumberRatioToApertureValue(const dng_ratio_u32& fs) {
  return Log2OfSquare(fs.AsReal64());
}
