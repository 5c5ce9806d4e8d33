// Camera metadata of one image as plain fields: the descriptive tags of the
// main directory, the EXIF, GPS and interoperability directories, and the
// TIFF/EP and DNG tags that carry the same facts. The file walker offers it
// every entry of those directories; the tag writer and the XMP
// synchronisation read and change its fields.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_date_time.h"
#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_rational.h"
#include "dng/base/dng_string.h"

class dng_host;
class dng_shared;
class dng_stream;

class dng_exif {
 public:
  static constexpr uint32_t kUnset = 0xFFFFFFFFu;
  static constexpr uint32_t kMaxCFAPattern = 8;

  dng_utf8_string fImageDescription;
  dng_utf8_string fMake;
  dng_utf8_string fModel;
  dng_utf8_string fSoftware;
  dng_utf8_string fArtist;
  dng_utf8_string fCopyright;
  dng_utf8_string fCopyright2;  // the editor's copyright
  dng_utf8_string fUserComment;

  dng_calendar_time_info fDateTime;
  dng_calendar_time_source fDateTimeStorageInfo;
  dng_calendar_time_info fDateTimeOriginal;
  dng_calendar_time_source fDateTimeOriginalStorageInfo;
  dng_calendar_time_info fDateTimeDigitized;
  dng_calendar_time_source fDateTimeDigitizedStorageInfo;

  // Four-byte values, first byte most significant ("0221" keeps '0' on top).
  uint32_t fTIFF_EP_StandardID = 0;
  uint32_t fExifVersion = 0;
  uint32_t fFlashPixVersion = 0;

  // Rationals with denominator 0 are unset.
  dng_ratio_u32 fExposureTime;
  dng_ratio_u32 fFNumber;
  dng_ratio_s32 fShutterSpeedValue;
  dng_ratio_u32 fApertureValue;
  dng_ratio_s32 fBrightnessValue;
  dng_ratio_s32 fExposureBiasValue;
  dng_ratio_u32 fMaxApertureValue;
  dng_ratio_u32 fFocalLength;
  dng_ratio_u32 fDigitalZoomRatio;
  dng_ratio_u32 fExposureIndex;
  dng_ratio_u32 fSubjectDistance;
  dng_ratio_u32 fGamma;

  dng_ratio_u32 fBatteryLevelR;
  dng_utf8_string fBatteryLevelA;

  // All ones means unset.
  uint32_t fExposureProgram = kUnset;
  uint32_t fMeteringMode = kUnset;
  uint32_t fLightSource = kUnset;
  uint32_t fFlash = kUnset;
  uint32_t fFlashMask = 0xFFFF;  // which parts of Flash are known
  uint32_t fSensingMethod = kUnset;
  uint32_t fColorSpace = kUnset;
  uint32_t fFileSource = kUnset;
  uint32_t fSceneType = kUnset;
  uint32_t fCustomRendered = kUnset;
  uint32_t fExposureMode = kUnset;
  uint32_t fWhiteBalance = kUnset;
  uint32_t fSceneCaptureType = kUnset;
  uint32_t fGainControl = kUnset;
  uint32_t fContrast = kUnset;
  uint32_t fSaturation = kUnset;
  uint32_t fSharpness = kUnset;
  uint32_t fSubjectDistanceRange = kUnset;
  uint32_t fSelfTimerMode = kUnset;
  uint32_t fImageNumber = kUnset;

  uint32_t fFocalLengthIn35mmFilm = 0;

  uint32_t fISOSpeedRatings[3] = {};
  uint32_t fSensitivityType = 0;
  uint32_t fStandardOutputSensitivity = 0;
  uint32_t fRecommendedExposureIndex = 0;
  uint32_t fISOSpeed = 0;
  uint32_t fISOSpeedLatitudeyyy = 0;
  uint32_t fISOSpeedLatitudezzz = 0;

  uint32_t fSubjectAreaCount = 0;
  uint32_t fSubjectArea[4] = {};

  uint32_t fComponentsConfiguration = 0;
  dng_ratio_u32 fCompressedBitsPerPixel;

  uint32_t fPixelXDimension = 0;
  uint32_t fPixelYDimension = 0;

  dng_ratio_u32 fFocalPlaneXResolution;
  dng_ratio_u32 fFocalPlaneYResolution;
  uint32_t fFocalPlaneResolutionUnit = kUnset;

  // Indexed [row][column].
  uint32_t fCFARepeatPatternRows = 0;
  uint32_t fCFARepeatPatternCols = 0;
  uint8_t fCFAPattern[kMaxCFAPattern][kMaxCFAPattern];

  dng_md5_fingerprint fImageUniqueID;

  uint32_t fGPSVersionID = 0;
  dng_utf8_string fGPSLatitudeRef;
  dng_ratio_u32 fGPSLatitude[3];
  dng_utf8_string fGPSLongitudeRef;
  dng_ratio_u32 fGPSLongitude[3];
  uint32_t fGPSAltitudeRef = kUnset;
  dng_ratio_u32 fGPSAltitude;
  dng_ratio_u32 fGPSTimeStamp[3];
  dng_utf8_string fGPSSatellites;
  dng_utf8_string fGPSStatus;
  dng_utf8_string fGPSMeasureMode;
  dng_ratio_u32 fGPSDOP;
  dng_utf8_string fGPSSpeedRef;
  dng_ratio_u32 fGPSSpeed;
  dng_utf8_string fGPSTrackRef;
  dng_ratio_u32 fGPSTrack;
  dng_utf8_string fGPSImgDirectionRef;
  dng_ratio_u32 fGPSImgDirection;
  dng_utf8_string fGPSMapDatum;
  dng_utf8_string fGPSDestLatitudeRef;
  dng_ratio_u32 fGPSDestLatitude[3];
  dng_utf8_string fGPSDestLongitudeRef;
  dng_ratio_u32 fGPSDestLongitude[3];
  dng_utf8_string fGPSDestBearingRef;
  dng_ratio_u32 fGPSDestBearing;
  dng_utf8_string fGPSDestDistanceRef;
  dng_ratio_u32 fGPSDestDistance;
  dng_utf8_string fGPSProcessingMethod;
  dng_utf8_string fGPSAreaInformation;
  dng_utf8_string fGPSDateStamp;
  uint32_t fGPSDifferential = kUnset;
  dng_ratio_u32 fGPSHPositioningError;

  dng_utf8_string fInteroperabilityIndex;
  uint32_t fInteroperabilityVersion = 0;
  dng_utf8_string fRelatedImageFileFormat;
  uint32_t fRelatedImageWidth = 0;
  uint32_t fRelatedImageLength = 0;

  dng_utf8_string fCameraSerialNumber;
  // Minimum and maximum focal length, minimum and maximum f-number.
  dng_ratio_u32 fLensInfo[4];
  dng_utf8_string fLensID;
  dng_utf8_string fLensMake;
  dng_utf8_string fLensName;
  dng_utf8_string fLensSerialNumber;
  dng_ratio_u32 fApproximateFocusDistance;
  dng_ratio_s32 fFlashCompensation;
  dng_utf8_string fOwnerName;
  dng_utf8_string fFirmware;

  dng_exif();
  dng_exif(const dng_exif&) = default;
  dng_exif& operator=(const dng_exif&) = default;
  virtual ~dng_exif();

  // A new record made by the copy constructor; memory-full on failure.
  virtual std::unique_ptr<dng_exif> Clone() const;

  // The stream stands at the tag's value. True when some directory parser
  // consumed the tag.
  [[nodiscard]] virtual bool ParseTag(dng_stream& stream, dng_shared* shared,
                                      uint32_t parentCode, bool isMainIFD,
                                      uint32_t tagCode, uint32_t tagType,
                                      uint32_t tagCount, uint64_t tagOffset);

  // Fix-ups once every directory has been parsed.
  virtual void PostParse(dng_host* host, dng_shared* shared);

  void SetExposureTime(double seconds, bool snap = true);
  void SetShutterSpeedValue(double apex);
  void SetFNumber(double fs);
  void SetApertureValue(double apex);
  void SetDateTime(const dng_calendar_time_info& dateTime) {
    fDateTime = dateTime;
  }

  // False only for an unset version: every stored version string passes.
  bool IsVersion230OrLater() const;

 protected:
  [[nodiscard]] virtual bool ParseIFD0Tag(dng_stream& stream,
                                          dng_shared* shared,
                                          uint32_t parentCode, uint32_t tagCode,
                                          uint32_t tagType, uint32_t tagCount);
  [[nodiscard]] virtual bool ParseIFD0ExifTag(
      dng_stream& stream, dng_shared* shared, uint32_t parentCode,
      uint32_t tagCode, uint32_t tagType, uint32_t tagCount);
  [[nodiscard]] virtual bool ParseExifIFDTag(dng_stream& stream,
                                             dng_shared* shared,
                                             uint32_t parentCode,
                                             uint32_t tagCode, uint32_t tagType,
                                             uint32_t tagCount);
  [[nodiscard]] virtual bool ParseGPSTag(dng_stream& stream, dng_shared* shared,
                                         uint32_t parentCode, uint32_t tagCode,
                                         uint32_t tagType, uint32_t tagCount);
  [[nodiscard]] virtual bool ParseInteroperabilityTag(
      dng_stream& stream, dng_shared* shared, uint32_t parentCode,
      uint32_t tagCode, uint32_t tagType, uint32_t tagCount);
};

// The nearest usual shutter time (2 % tolerance, then with the common
// 1/64 -> 1/60 style rounding), else a rounded value; 0 for t <= 0.
double SnapExposureTime(double seconds);

// Above 10 over 1, else over 10 reduced by factors of 10.
dng_ratio_u32 EncodeFNumber(double fs);

double ApertureValueToFNumber(double apex);
double ApertureRatioToFNumber(const dng_ratio_u32& apex);
double Log2OfSquare(double x);
double FNumberRatioToApertureValue(const dng_ratio_u32& fs);
