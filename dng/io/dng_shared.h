// File-wide values of a DNG (version, camera names, calibration, links to
// the metadata blocks) and the camera-profile tags, collected from the
// first directory and from self-contained profile blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_rational.h"
#include "dng/base/dng_string.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_matrix.h"
#include "dng/color/dng_profile_extra_tags.h"
#include "dng/image/dng_noise_profile.h"

class dng_exif;
class dng_host;
class dng_stream;

// The camera-profile tags. The table data (maps, look table, tone curve)
// stay in the stream; only their position, count and byte order are kept.
class dng_camera_profile_record {
 public:
  bool fBigEndian = false;

  uint32_t fColorPlanes = 0;

  uint32_t fCalibrationIlluminant1 = 0;
  uint32_t fCalibrationIlluminant2 = 0;

  dng_matrix fColorMatrix1;
  dng_matrix fColorMatrix2;
  dng_matrix fForwardMatrix1;
  dng_matrix fForwardMatrix2;
  dng_matrix fReductionMatrix1;
  dng_matrix fReductionMatrix2;

  dng_utf8_string fProfileCalibrationSignature;
  dng_utf8_string fProfileName;
  dng_utf8_string fProfileCopyright;
  uint32_t fEmbedPolicy = 0;

  uint32_t fProfileHues = 0;
  uint32_t fProfileSats = 0;
  uint32_t fProfileVals = 0;
  uint64_t fHueSatDeltas1Offset = 0;
  uint32_t fHueSatDeltas1Count = 0;
  uint64_t fHueSatDeltas2Offset = 0;
  uint32_t fHueSatDeltas2Count = 0;

  uint32_t fLookTableHues = 0;
  uint32_t fLookTableSats = 0;
  uint32_t fLookTableVals = 0;
  uint64_t fLookTableOffset = 0;
  uint32_t fLookTableCount = 0;

  uint64_t fToneCurveOffset = 0;
  uint32_t fToneCurveCount = 0;

  dng_profile_extra_tags fExtraTags;

  dng_utf8_string fUniqueCameraModel;

  // Rough memory a record holds, for bounding lists of records.
  uint64_t ApproximateBytes() const;

  // The stream stands at the tag's value. True when consumed.
  [[nodiscard]] bool ParseTag(dng_stream& stream, uint32_t parentCode,
                              uint32_t tagCode, uint32_t tagType,
                              uint32_t tagCount, uint64_t tagOffset);

  // A self-contained profile block starting at the stream's position.
  // Never throws except for cancelled and memory-full; any other failure
  // answers false and leaves this record as it was.
  [[nodiscard]] bool ParseExtended(dng_stream& stream);
};

class dng_shared {
 public:
  uint64_t fExifIFD = 0;
  uint64_t fGPSInfo = 0;
  uint64_t fInteroperabilityIFD = 0;
  uint64_t fKodakDCRPrivateIFD = 0;
  uint64_t fKodakKDCPrivateIFD = 0;

  uint32_t fXMPCount = 0;
  uint64_t fXMPOffset = 0;

  uint32_t fIPTC_NAA_Count = 0;
  uint64_t fIPTC_NAA_Offset = 0;

  uint32_t fMakerNoteCount = 0;
  uint64_t fMakerNoteOffset = 0;
  uint32_t fMakerNoteSafety = 0;

  uint32_t fDNGVersion = 0;
  uint32_t fDNGBackwardVersion = 0;

  dng_utf8_string fUniqueCameraModel;
  dng_utf8_string fLocalizedCameraModel;

  dng_camera_profile_record fCameraProfile;
  std::vector<dng_camera_profile_record> fExtraCameraProfiles;

  dng_matrix fCameraCalibration1;
  dng_matrix fCameraCalibration2;
  dng_utf8_string fCameraCalibrationSignature;

  dng_vector fAnalogBalance;
  dng_vector fAsShotNeutral;
  dng_chroma_xy fAsShotWhiteXY;

  dng_ratio_s32 fBaselineExposure{0, 1};
  dng_ratio_u32 fBaselineNoise{1, 1};
  dng_ratio_u32 fNoiseReductionApplied{0, 0};
  dng_ratio_u32 fBaselineSharpness{1, 1};
  dng_ratio_u32 fLinearResponseLimit{1, 1};
  dng_ratio_u32 fShadowScale{1, 1};

  uint32_t fDNGPrivateDataCount = 0;
  uint64_t fDNGPrivateDataOffset = 0;

  dng_md5_fingerprint fRawImageDigest;
  dng_md5_fingerprint fRawDataUniqueID;

  dng_utf8_string fOriginalRawFileName;
  uint32_t fOriginalRawFileDataCount = 0;
  uint64_t fOriginalRawFileDataOffset = 0;
  dng_md5_fingerprint fOriginalRawFileDigest;

  uint32_t fAsShotICCProfileCount = 0;
  uint64_t fAsShotICCProfileOffset = 0;
  dng_matrix fAsShotPreProfileMatrix;
  uint32_t fCurrentICCProfileCount = 0;
  uint64_t fCurrentICCProfileOffset = 0;
  dng_matrix fCurrentPreProfileMatrix;

  uint32_t fColorimetricReference = 0;
  dng_utf8_string fAsShotProfileName;

  dng_noise_profile fNoiseProfile;

  dng_shared() = default;
  dng_shared(const dng_shared&) = default;
  dng_shared& operator=(const dng_shared&) = default;
  virtual ~dng_shared();

  // The stream stands at the tag's value. True when consumed.
  [[nodiscard]] virtual bool ParseTag(dng_stream& stream, dng_exif* exif,
                                      uint32_t parentCode, bool isMainIFD,
                                      uint32_t tagCode, uint32_t tagType,
                                      uint32_t tagCount, uint64_t tagOffset,
                                      int64_t offsetDelta);

  // Fix-ups once every directory has been parsed; `exif` is the file's
  // EXIF record, for subclasses that complete it from their own values.
  virtual void FinishParse(dng_host* host = nullptr, dng_exif* exif = nullptr);

  // False for a DNG that cannot be used; unsupported-DNG when the backward
  // version is too new.
  virtual bool IsValidDng();

  // Colour planes of the main profile.
  uint32_t ColorPlanes() const { return fCameraProfile.fColorPlanes; }

 protected:
  [[nodiscard]] virtual bool ParseMainTag(dng_stream& stream, dng_exif* exif,
                                          uint32_t parentCode, uint32_t tagCode,
                                          uint32_t tagType, uint32_t tagCount,
                                          uint64_t tagOffset,
                                          int64_t offsetDelta);

  [[nodiscard]] virtual bool ParseExifTag(dng_stream& stream,
                                          uint32_t parentCode, uint32_t tagCode,
                                          uint32_t tagType, uint32_t tagCount,
                                          uint64_t tagOffset);

 private:
  void ParseExtraCameraProfiles(dng_stream& stream, uint32_t tagCount,
                                uint64_t tagOffset);
};

// The nine-character identifier written as the calibration signature of
// profiles calibrated by their maker.
extern const char kDefaultCalibrationSignature[];
