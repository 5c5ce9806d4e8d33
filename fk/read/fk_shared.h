// The raw engine's shared-directory record. Every tag the DNG parser does
// not give to an image directory arrives here, maker-note and private-data
// entries included; this record routes each by its parent code to one
// maker's parser, keeps what the parsers find (camera index, neutral,
// black levels, lens data, per-maker values), and once every directory is
// read turns maker values into EXIF values (focal lengths, lens names,
// dates).
#pragma once

#include <cstdint>
#include <vector>

#include "dng/base/dng_date_time.h"
#include "dng/base/dng_rect.h"
#include "dng/color/dng_matrix.h"
#include "dng/io/dng_shared.h"
#include "fk/camera/fk_camera_id.h"

class fk_exif;
class fk_tag_value;

// One autofocus point, as fractions of the AF image (origin top left).
struct fk_af_point {
  bool fSelected = true;
  bool fInFocus = false;
  double fCenterV = 0.5;
  double fCenterH = 0.5;
  double fHeight = 0.1;
  double fWidth = 0.1;
};

class fk_shared : public dng_shared {
 public:
  uint32_t fCameraIndex = kCameraNotIdentified;

  // White balance as camera neutral (green normally 1); used when the file
  // has no neutral of its own.
  dng_vector fCameraNeutral;

  dng_rect_int32 fActiveArea;
  double fBlackLevel[4] = {};  // per position of the 2x2 mosaic
  // Red, green and blue parts of a white balance given in separate tags.
  double fWBScale[3] = {};

  uint64_t fPreviewOffset = 0;
  uint32_t fPreviewLength = 0;

  uint32_t fWhiteBalanceIndex = 0xFFFFFFFFu;

  // Seconds since 1970, and where they lie in the file.
  uint32_t fCanonTime = 0;
  dng_calendar_time_source fCanonTimeStorage;

  // Focal length and lens range in focal units, and units per millimetre.
  uint32_t fFocalLengthUnits = 0;
  uint32_t fMinFocalUnits = 0;
  uint32_t fMaxFocalUnits = 0;
  uint32_t fFocalUnits = 32;

  uint32_t fCanonModelID = 0;
  uint32_t fCanonLensCode[3] = {};
  bool fHighlightTonePriority = false;

  int32_t fNikonSerialKey = -1;
  int32_t fNikonCountKey = -1;
  bool fNikonLensInfoSeen = false;
  bool fNikonLensDataValid = false;
  int32_t fNikonLensID = -1;

  uint64_t fSonySR2Offset = 0;
  uint64_t fSonyMRWOffset = 0;
  uint32_t fSonySR2Key = 0;
  uint64_t fSonySR2SubOffset = 0;
  uint32_t fSonySR2SubLength = 0;
  uint32_t fSonyModelID = 0;
  int32_t fSonyNoiseReduction = -1;
  int32_t fSonyLensType = -1;
  uint8_t fSonyLensSpec[8] = {};

  // Samsung stores some values as differences from these keys.
  int32_t fSamsungKeys[11] = {};

  // Mamiya white-balance setting and shift, which pick the table entry.
  uint32_t fMamiyaWBIndex = 0;
  int32_t fMamiyaWBShift = 0;

  bool fLeafSeen = false;
  bool fKodakSeen = false;
  uint32_t fKodakWBMode = 0;

  std::vector<fk_af_point> fAFPoints;

  // The offset delta of the directory whose tag a maker parser is reading
  // (some values are offsets relative to it).
  int64_t fMakerOffsetDelta = 0;

  fk_shared() = default;
  fk_shared(const fk_shared&) = default;
  fk_shared& operator=(const fk_shared&) = default;
  ~fk_shared() override;

  // Routes the tag to its maker's parser, then the Leaf and Kodak parsers
  // of the main directory, then the DNG record. A maker parser that fails
  // on damaged data loses only that tag: its error is swallowed unless it
  // is cancellation or memory-full.
  bool ParseTag(dng_stream& stream, dng_exif* exif, uint32_t parentCode,
                bool isMainIFD, uint32_t tagCode, uint32_t tagType,
                uint32_t tagCount, uint64_t tagOffset,
                int64_t offsetDelta) override;

  // The DNG record's fix-ups, then the engine's: focal lengths and lens
  // range from Canon units, capture dates, lens names, owner as artist.
  void FinishParse(dng_host* host = nullptr, dng_exif* exif = nullptr) override;

 protected:
  // Also takes the location of Sony private data from tag 50740 in files
  // that are not DNGs.
  bool ParseMainTag(dng_stream& stream, dng_exif* exif, uint32_t parentCode,
                    uint32_t tagCode, uint32_t tagType, uint32_t tagCount,
                    uint64_t tagOffset, int64_t offsetDelta) override;

  // The maker parsers: each is handed the stream at the value and answers
  // whether it consumed the tag.
  bool ParseCanonMakerNote(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                           uint32_t tagType, uint32_t tagCount,
                           uint64_t tagOffset);
  bool ParseCanonCRWRecord(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                           uint32_t tagType, uint32_t tagCount,
                           uint64_t tagOffset);
  bool ParseNikonMakerNote(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                           uint32_t tagType, uint32_t tagCount,
                           uint64_t tagOffset);
  bool ParseOlympusMakerNote(dng_stream& stream, fk_exif& exif,
                             uint32_t tagCode, uint32_t tagType,
                             uint32_t tagCount, uint64_t tagOffset);
  bool ParseOlympusEquipment(dng_stream& stream, fk_exif& exif,
                             uint32_t tagCode, uint32_t tagType,
                             uint32_t tagCount, uint64_t tagOffset);
  bool ParseOlympusCameraSettings(dng_stream& stream, fk_exif& exif,
                                  uint32_t tagCode, uint32_t tagType,
                                  uint32_t tagCount, uint64_t tagOffset);
  bool ParseOlympusImageProcessing(dng_stream& stream, fk_exif& exif,
                                   uint32_t tagCode, uint32_t tagType,
                                   uint32_t tagCount, uint64_t tagOffset);
  bool ParseOlympusFocusInfo(dng_stream& stream, fk_exif& exif,
                             uint32_t tagCode, uint32_t tagType,
                             uint32_t tagCount, uint64_t tagOffset);
  bool ParsePanasonicMakerNote(dng_stream& stream, fk_exif& exif,
                               uint32_t tagCode, uint32_t tagType,
                               uint32_t tagCount, uint64_t tagOffset);
  bool ParsePanasonicMainTag(dng_stream& stream, fk_exif& exif,
                             uint32_t tagCode, uint32_t tagType,
                             uint32_t tagCount, uint64_t tagOffset);
  bool ParsePentaxMakerNote(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                            uint32_t tagType, uint32_t tagCount,
                            uint64_t tagOffset);
  bool ParseSamsungMakerNote(dng_stream& stream, fk_exif& exif,
                             uint32_t tagCode, uint32_t tagType,
                             uint32_t tagCount, uint64_t tagOffset);
  bool ParseSonyMakerNote(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                          uint32_t tagType, uint32_t tagCount,
                          uint64_t tagOffset);
  bool ParseSonyPrivateIFD(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                           uint32_t tagType, uint32_t tagCount,
                           uint64_t tagOffset);
  bool ParseSonyPrivateIFD2(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                            uint32_t tagType, uint32_t tagCount,
                            uint64_t tagOffset);
  bool ParseMinoltaMakerNote(dng_stream& stream, fk_exif& exif,
                             uint32_t tagCode, uint32_t tagType,
                             uint32_t tagCount, uint64_t tagOffset);
  bool ParseFujiMakerNote(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                          uint32_t tagType, uint32_t tagCount,
                          uint64_t tagOffset);
  bool ParseCasioMakerNote(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                           uint32_t tagType, uint32_t tagCount,
                           uint64_t tagOffset);
  bool ParseEpsonMakerNote(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                           uint32_t tagType, uint32_t tagCount,
                           uint64_t tagOffset);
  bool ParseLeicaMakerNote(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                           uint32_t tagType, uint32_t tagCount,
                           uint64_t tagOffset);
  bool ParseMamiyaMakerNote(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                            uint32_t tagType, uint32_t tagCount,
                            uint64_t tagOffset);
  bool ParsePhaseOneMakerNote(dng_stream& stream, fk_exif& exif,
                              uint32_t tagCode, uint32_t tagType,
                              uint32_t tagCount, uint64_t tagOffset);
  bool ParseKodakTag(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                     uint32_t tagType, uint32_t tagCount, uint64_t tagOffset);
  bool ParseKodakKDCTag(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                        uint32_t tagType, uint32_t tagCount,
                        uint64_t tagOffset);
  bool ParseContaxHeader(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                         uint32_t tagType, uint32_t tagCount,
                         uint64_t tagOffset);
  bool ParseLeafTag(dng_stream& stream, fk_exif& exif, uint32_t tagCode,
                    uint32_t tagType, uint32_t tagCount, uint64_t tagOffset);

  // The EXIF lens name, ID and range from the Sony lens type or its
  // stated focal and aperture range.
  void BuildSonyLensName(fk_exif& exif);

 private:
  using MakerParser = bool (fk_shared::*)(dng_stream&, fk_exif&, uint32_t,
                                          uint32_t, uint32_t, uint64_t);

  static MakerParser MakerParserFor(uint32_t parentCode);

  // Runs one maker parser with the stream at the value; an error other
  // than cancellation or memory-full counts as not consumed.
  bool RunMakerParser(MakerParser parser, dng_stream& stream, fk_exif& exif,
                      uint64_t valuePosition, uint32_t tagCode,
                      uint32_t tagType, uint32_t tagCount, uint64_t tagOffset);

  bool ParseSonyPrivateDataTag(dng_stream& stream, const dng_exif* exif,
                               uint32_t tagCode, uint32_t tagType,
                               uint32_t tagCount);

  void ParseCRWCameraSettings(fk_tag_value& value, fk_exif& exif);
  void ParseNikonLensData(const std::vector<uint8_t>& data, fk_exif& exif);
  void SetWhiteBalanceBlue(double blue);
  void ApplyPentaxLensType(fk_exif& exif, uint32_t series, uint32_t number);
  void ApplySamsungLensType(fk_exif& exif, uint32_t lensType);
  void WalkLeafRecords(dng_stream& stream, fk_exif& exif, uint64_t position,
                       uint64_t end, int depth);
  void ApplyLeafRecord(fk_exif& exif, const char* name, const char* text,
                       uint64_t data, uint32_t size);

  void ApplyCanonFocalUnits(fk_exif& exif);
  void ApplyCanonTime(fk_exif& exif);
  void ApplyCanonLensID(fk_exif& exif);
  void ApplyCompactFocalLength(fk_exif& exif);
};

// The Zeiss ZE name of a Canon-mount lens, when LensID, the focal lengths,
// the maximum aperture and the camera's lens text all match one lens.
void ApplyZeissZELensName(fk_exif& exif);

// The Zeiss ZF.2 name of a Nikon-mount lens without LensID or Lens, from
// the rounded lens range and the Nikon lens ID.
void ApplyZeissZF2LensName(fk_exif& exif, int32_t nikonLensID);
