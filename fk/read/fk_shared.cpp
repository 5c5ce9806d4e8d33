/*
 * Routes the tags of raw files to maker-specific parsers and afterwards completes the EXIF record
 * from what they collected. ParseTag picks a parser by parent directory and falls back to the base
 * class when none accepts the tag. The parsers leave lens codes, focal units, clock times and
 * offsets in members, which FinishParse combines once the tags have been read. Values derived
 * there mostly fill gaps, so what the file states directly is kept.
 */
#include "fk/read/fk_shared.h"

#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/read/fk_exif.h"

namespace {

// Main-directory tags from here on belong to old Kodak bodies' own data.
constexpr uint32_t kFirstKodakMainTag = 65000;

bool IsOldKodakBody(uint32_t cameraIndex) {
  return cameraIndex == kCameraKodakDCS420 ||
         cameraIndex == kCameraKodakDCS460 ||
         cameraIndex == kCameraKodakEOSDCS1 ||
         cameraIndex == kCameraKodakEOSDCS3;
}

// A zero denominator marks a missing value; 0/1 counts as set.
bool IsSet(const dng_ratio_u32& r) { return r.d != 0; }

}  // namespace

fk_shared::~fk_shared() = default;

// ------------------------------------------------------------------ routing

fk_shared::MakerParser fk_shared::MakerParserFor(uint32_t parentCode) {
  // The parent directory alone decides, not the tag code. A null result means there is no
  // dedicated parser, and ParseTag goes on to its later steps.
  switch (parentCode) {
    case tcKodakDCRPrivateIFD:
      return &fk_shared::ParseKodakKDCTag;
    case pcCanonMakerNote:
      return &fk_shared::ParseCanonMakerNote;
    case pcCasioMakerNote:
      return &fk_shared::ParseCasioMakerNote;
    case pcEpsonMakerNote:
      return &fk_shared::ParseEpsonMakerNote;
    case pcFujiMakerNote:
      return &fk_shared::ParseFujiMakerNote;
    case pcLeicaMakerNote:
      return &fk_shared::ParseLeicaMakerNote;
    case pcMamiyaMakerNote:
      return &fk_shared::ParseMamiyaMakerNote;
    case pcMinoltaMakerNote:
      return &fk_shared::ParseMinoltaMakerNote;
    case pcNikonMakerNote:
      return &fk_shared::ParseNikonMakerNote;
    case pcOlympusMakerNote:
      return &fk_shared::ParseOlympusMakerNote;
    case pcOlympusEquipment:
      return &fk_shared::ParseOlympusEquipment;
    case pcOlympusCameraSettings:
      return &fk_shared::ParseOlympusCameraSettings;
    case pcOlympusImageProcessing:
    case pcOlympusRawInfo:
      return &fk_shared::ParseOlympusImageProcessing;
    case pcOlympusFocusInfo:
      return &fk_shared::ParseOlympusFocusInfo;
    case pcPanasonicMakerNote:
      return &fk_shared::ParsePanasonicMakerNote;
    case pcPentaxMakerNote:
      return &fk_shared::ParsePentaxMakerNote;
    case pcPhaseOneMakerNote:
      return &fk_shared::ParsePhaseOneMakerNote;
    case pcSamsungMakerNote:
      return &fk_shared::ParseSamsungMakerNote;
    case pcSonyMakerNote:
      return &fk_shared::ParseSonyMakerNote;
    case pcSonyPrivateIFD1:
      return &fk_shared::ParseSonyPrivateIFD;
    case pcSonyPrivateIFD2:
      return &fk_shared::ParseSonyPrivateIFD2;
    case pcCRWRecord:
      return &fk_shared::ParseCanonCRWRecord;
    case pcContaxRecord:
      return &fk_shared::ParseContaxHeader;
    case pcPanasonicRawRecord:
      return &fk_shared::ParsePanasonicMainTag;
    default:
      // The main directory, the Kodak directory (33424) and the Leaf
      // record go through the Leaf and Kodak steps below.
      return nullptr;
  }
}

// Gives each parser the same starting position, whatever an earlier one read. False means either
// that the parser declined the tag or that its data was damaged, and the caller then tries the
// next candidate. Fields set before an exception are not rolled back here.
bool fk_shared::RunMakerParser(MakerParser parser, dng_stream& stream,
                               fk_exif& exif, uint64_t valuePosition,
                               uint32_t tagCode, uint32_t tagType,
                               uint32_t tagCount, uint64_t tagOffset) {
  stream.Seek(valuePosition);
  // Maker data is optional: damage in it must not make a good file
  // unreadable, so the tag is only lost.
  try {
    return (this->*parser)(stream, exif, tagCode, tagType, tagCount, tagOffset);
  } catch (const dng_exception& e) {
    // A user abort or lack of memory says nothing about the tag, so it has to stop the whole read.
    if (IsAbortOrMemoryError(e.ErrorCode())) throw;
    return false;
  }
}

// Tries the directory's own parser, then the Leaf and Kodak parsers where they apply, and last the
// base class. The first to return true ends the search, so the order decides who gets a tag that
// several could accept.
bool fk_shared::ParseTag(dng_stream& stream, dng_exif* exif,
                         uint32_t parentCode, bool isMainIFD, uint32_t tagCode,
                         uint32_t tagType, uint32_t tagCount,
                         uint64_t tagOffset, int64_t offsetDelta) {
  const uint64_t valuePosition = stream.Position();
  // The parser signature has no parameter for the delta, so it is passed through this member and
  // must be set before any parser runs.
  fMakerOffsetDelta = offsetDelta;

  // Maker parsers write through the engine's EXIF setters; a plain EXIF
  // record only gets the DNG record's parse.
  if (auto* engineExif = dynamic_cast<fk_exif*>(exif)) {
    if (MakerParser parser = MakerParserFor(parentCode)) {
      if (RunMakerParser(parser, stream, *engineExif, valuePosition, tagCode,
                         tagType, tagCount, tagOffset)) {
        return true;
      }
    }

    if (parentCode == pcMainIFD || parentCode == pcLeafRecord) {
      if (RunMakerParser(&fk_shared::ParseLeafTag, stream, *engineExif,
                         valuePosition, tagCode, tagType, tagCount,
                         tagOffset)) {
        return true;
      }
    }

    // In the main directory only tags from 65000 up qualify, and only if fCameraIndex already
    // names one of the four bodies when the tag arrives. In the Kodak directory the parser sees
    // all tags of any body.
    if ((parentCode == pcMainIFD && IsOldKodakBody(fCameraIndex) &&
         tagCode >= kFirstKodakMainTag) ||
        parentCode == tcKodakKDCPrivateIFD) {
      if (RunMakerParser(&fk_shared::ParseKodakTag, stream, *engineExif,
                         valuePosition, tagCode, tagType, tagCount,
                         tagOffset)) {
        return true;
      }
    }
  }

  // A parser that declined or failed may have moved the stream, and the base class expects it at
  // the value.
  stream.Seek(valuePosition);
  return dng_shared::ParseTag(stream, exif, parentCode, isMainIFD, tagCode,
                              tagType, tagCount, tagOffset, offsetDelta);
}

// Gives the private data tag a first look as a Sony offset. If that is refused or fails, the
// stream goes back to the value and the base class handles the tag as usual.
bool fk_shared::ParseMainTag(dng_stream& stream, dng_exif* exif,
                             uint32_t parentCode, uint32_t tagCode,
                             uint32_t tagType, uint32_t tagCount,
                             uint64_t tagOffset, int64_t offsetDelta) {
  if (tagCode == tcDNGPrivateData) {
    const uint64_t valuePosition = stream.Position();
    try {
      if (ParseSonyPrivateDataTag(stream, exif, tagCode, tagType, tagCount))
        return true;
    } catch (const dng_exception& e) {
      if (IsAbortOrMemoryError(e.ErrorCode())) throw;
    }
    stream.Seek(valuePosition);
  }
  return dng_shared::ParseMainTag(stream, exif, parentCode, tagCode, tagType,
                                  tagCount, tagOffset, offsetDelta);
}

// Sony raw files keep the offset of their private data in the DNG private
// data tag; it is an "MRW" block or an SR2 directory.
bool fk_shared::ParseSonyPrivateDataTag(dng_stream& stream,
                                        const dng_exif* exif, uint32_t,
                                        uint32_t tagType, uint32_t tagCount) {
  // A DNG file uses this tag for other content, so a DNG version rules the offset reading out.
  // Both the version and the make must therefore have been read before this tag. The four bytes
  // together form one 32-bit offset.
  if (fDNGVersion != 0 || tagType != ttByte || tagCount != 4 || !exif ||
      !exif->fMake.HasPrefix("SONY")) {
    return false;
  }
  const uint64_t offset = stream.ReadU32();
  stream.SeekForReading(offset);
  uint8_t mark[3];
  stream.ReadBytes(mark, 3);
  // The block starts with a zero byte followed by its letters, of which two are compared. Only the
  // position is recorded here. An offset past the end of the file throws on the read above, before
  // either member is set.
  if (mark[0] == 0 && mark[1] == 'M' && mark[2] == 'R')
    fSonyMRWOffset = offset;
  else
    fSonySR2Offset = offset;
  return true;
}

// --------------------------------------------------------------- post-parse

void fk_shared::FinishParse(dng_host* host, dng_exif* exif) {
  // The order of the steps matters. Canon focal units come before the Zeiss match, which compares
  // focal lengths, and the lens ID is set before that match reads it.
  dng_shared::FinishParse(host, exif);

  auto* engineExif = dynamic_cast<fk_exif*>(exif);
  if (!engineExif) return;
  fk_exif& e = *engineExif;

  // The fixed lens of this camera supplies the value only when the file gives none.
  if (e.fModel.EqualsText("LEICA X1") && !IsSet(e.fFocalLength))
    e.SetFocalLength(24.0);

  // This body's software text serves as its firmware version when no firmware was found; the
  // surrounding spaces are trimmed from the copy only.
  if (e.fMake.HasPrefix("Leica") && e.fModel.EqualsText("S2") &&
      e.fSoftware.NotEmpty() && e.fFirmware.IsEmpty()) {
    e.fFirmware = e.fSoftware;
    e.fFirmware.StripLeadingSpaces();
    e.fFirmware.StripTrailingSpaces();
  }

  ApplyCanonFocalUnits(e);
  ApplyCanonTime(e);

  // A 16-bit ISO field cannot hold 102400. A reading such as 65535 is therefore raised to 102400,
  // while 51200 and below stay unchanged.
  if (fCameraIndex == kCameraCanonEOS1DMarkIV &&
      e.fISOSpeedRatings[0] > 51200 && e.fISOSpeedRatings[0] != 102400) {
    e.fISOSpeedRatings[0] = 102400;
  }

  if (fCanonModelID != 0) {
    ApplyCanonLensID(e);
    ApplyZeissZELensName(e);
  }

  if (fNikonLensInfoSeen && fNikonLensDataValid)
    ApplyZeissZF2LensName(e, fNikonLensID);

  if (fSonyModelID != 0) BuildSonyLensName(e);

  ApplyCompactFocalLength(e);

  // Runs last and never replaces an artist the file names.
  if (e.fOwnerName.NotEmpty() && e.fArtist.IsEmpty()) e.fArtist = e.fOwnerName;
}

void fk_shared::ApplyCanonFocalUnits(fk_exif& exif) {
  // This body stores whole millimetres.
  if (fCameraIndex == kCameraCanonPowerShotA5) fFocalUnits = 1;

  // fFocalUnits is the number of units per millimetre: 1600 at 32 units gives 50 mm. A zero in
  // either means the value was not seen, and the test also keeps the division valid.
  if (fFocalLengthUnits != 0 && fFocalUnits != 0 && !IsSet(exif.fFocalLength)) {
    exif.SetFocalLength(double(fFocalLengthUnits) / double(fFocalUnits));
  }

  // The range stays an exact fraction, with the units as denominator. The two f-numbers are
  // written as 0/0, meaning unknown.
  if (fMinFocalUnits != 0 && fMaxFocalUnits != 0 && fFocalUnits != 0 &&
      !IsSet(exif.fLensInfo[0])) {
    exif.SetLensInfoRationals(dng_ratio_u32(fMinFocalUnits, fFocalUnits),
                              dng_ratio_u32(fMaxFocalUnits, fFocalUnits),
                              dng_ratio_u32(0, 0), dng_ratio_u32(0, 0));
  }
}

void fk_shared::ApplyCanonTime(fk_exif& exif) {
  // This body's clock value is not a date.
  if (fCameraIndex == kCameraCanonPowerShot600) fCanonTime = 0;
  if (fCanonTime == 0) return;

  dng_calendar_time dateTime;
  CalendarTimeFromUTC(fCanonTime, dateTime);
  // A clock value that gives no valid date changes nothing. Otherwise each of the three dates is
  // filled separately, so a missing one can be added beside dates the file already has.
  if (dateTime.NotValid()) return;

  if (exif.fDateTime.NotValid()) {
    exif.fDateTime.SetDateTime(dateTime);
    exif.fDateTimeStorageInfo = fCanonTimeStorage;
  }
  if (exif.fDateTimeOriginal.NotValid())
    exif.fDateTimeOriginal.SetDateTime(dateTime);
  if (exif.fDateTimeDigitized.NotValid())
    exif.fDateTimeDigitized.SetDateTime(dateTime);
}

void fk_shared::ApplyCanonLensID(fk_exif& exif) {
  // Only these bodies store a lens code the engine trusts; which of the
  // three places holds it depends on the body.
  uint32_t code = 0;
  // Bodies outside this list keep code 0, even if one of the three places was filled.
  switch (fCameraIndex) {
    case kCameraCanonEOS1D:
    case kCameraCanonEOS1DMarkII:
    case kCameraCanonEOS1DMarkIIN:
    case kCameraCanonEOS1DsMarkII:
      code = fCanonLensCode[0];
      break;
    case kCameraCanonEOS5D:
      code = fCanonLensCode[1];
      break;
    case kCameraCanonEOS1DMarkIII:
      code = fCanonLensCode[2];
      break;
    default:
      break;
  }
  SetLensIDNumber(exif, code);
}

void fk_shared::ApplyCompactFocalLength(fk_exif& exif) {
  // These compacts give only the 35 mm equivalent; their zoom maps it
  // linearly onto the real focal range.
  const uint32_t e35 = exif.fFocalLengthIn35mmFilm;
  if (IsSet(exif.fFocalLength) || e35 == 0) return;
  // The equivalent range 24 to 72 maps onto 5.2 to 15.6 mm: 48 gives t = 0.5 and so 10.4 mm.
  // Values outside are pinned to the ends, so 80 gives 15.6 mm.
  if (fCameraIndex == kCameraSamsungEX1) {
    const double t = PinReal64(0.0, (double(e35) - 24.0) / 48.0, 1.0);
    exif.SetFocalLength(t * 10.4 + 5.2);
  } else if (fCameraIndex == kCameraSamsungWB2000) {
    const double t = PinReal64(0.0, (double(e35) - 24.0) / 96.0, 1.0);
    exif.SetFocalLength(t * 17.2 + 4.3);
  }
}

// ---------------------------------------------------------- Zeiss lenses

namespace {

// One row of the match table. All fields but the last are conditions, and fName is the result. The
// aperture is a range because f/3.5 is about 3.61 in APEX and may be stored rounded; the limits
// for f/3.4 and f/3.6 are about 3.53 and 3.70.
struct ZeissZELens {
  const char* fLensID;
  double fFocalLength;
  double fMinAperture;  // APEX, inclusive
  double fMaxAperture;
  const char* fCameraLensText;
  const char* fName;
};

// APEX value of an f-number: 2 log2 f.
double ApexOf(double fNumber) { return 2.0 * std::log2(fNumber); }

// Lens IDs are shared between makers, so the ID alone proves little. The focal length, both ends
// of the lens range, the aperture and the camera's plain text such as "50mm" must agree as well.
// The exact comparison works because the table holds whole millimetres.
bool MatchesZE(const ZeissZELens& lens, const fk_exif& exif) {
  const double f = exif.fFocalLength.AsReal64();
  const double m = exif.fMaxApertureValue.AsReal64();
  return exif.fLensID.EqualsText(lens.fLensID) && f == lens.fFocalLength &&
         exif.fLensInfo[0].AsReal64() == f &&
         exif.fLensInfo[1].AsReal64() == f && m >= lens.fMinAperture &&
         m <= lens.fMaxAperture &&
         exif.fLensName.EqualsText(lens.fCameraLensText);
}

// F-numbers are stored times ten so that rows compare as integers: 35 stands for f/3.5.
struct ZeissZF2Lens {
  int32_t fShortest, fLongest, fFNumberShortest10, fFNumberLongest10;
  int32_t fNikonLensID;
  const char* fName;
};

}  // namespace

void ApplyZeissZELensName(fk_exif& exif) {
  // Saves building and searching the table for other lenses, and must list each ID that the table
  // uses.
  if (!exif.fLensID.EqualsText("33") && !exif.fLensID.EqualsText("26")) return;

  static const ZeissZELens kLenses[] = {
      {"33", 18, ApexOf(3.4), ApexOf(3.6), "18mm",
       "Zeiss Distagon T* 3.5/18 ZE"},
      {"33", 21, 3, 3, "21mm", "Zeiss Distagon T* 2.8/21 ZE"},
      {"33", 28, 2, 2, "28mm", "Zeiss Distagon T* 2/28 ZE"},
      {"33", 35, 2, 2, "35mm", "Zeiss Distagon T* 2/35 ZE"},
      {"33", 50, 2, 2, "50mm", "Zeiss Makro-Planar T* 2/50 ZE"},
      {"33", 100, 2, 2, "100mm", "Zeiss Makro-Planar T* 2/100 ZE"},
      {"33", 85, 1, 1, "85mm", "Zeiss Planar T* 1.4/85 ZE"},
      {"26", 50, 1, 1, "50mm", "Zeiss Planar T* 1.4/50 ZE"},
      {"26", 85, 1, 1, "85mm", "Zeiss Planar T* 1.4/85 ZE"},
  };
  for (const ZeissZELens& lens : kLenses) {
    if (MatchesZE(lens, exif)) {
      exif.fLensName.AssignText(lens.fName);
      return;
    }
  }
}

void ApplyZeissZF2LensName(fk_exif& exif, int32_t nikonLensID) {
  // Acts only when nothing else has identified the lens.
  if (exif.fLensID.NotEmpty() || exif.fLensName.NotEmpty()) return;

  static const ZeissZF2Lens kLenses[] = {
      {18, 18, 35, 35, 64, "Zeiss Distagon T* 3.5/18 ZF.2"},
      {21, 21, 28, 28, 72, "Zeiss Distagon T* 2.8/21 ZF.2"},
      {25, 25, 28, 28, 72, "Zeiss Distagon T* 2.8/25 ZF.2"},
      {28, 28, 20, 20, 84, "Zeiss Distagon T* 2/28 ZF.2"},
      {35, 35, 20, 20, 84, "Zeiss Distagon T* 2/35 ZF.2"},
      {50, 50, 14, 14, 84, "Zeiss Planar T* 1.4/50 ZF.2"},
      {50, 50, 20, 20, 84, "Zeiss Makro-Planar T* 2/50 ZF.2"},
      {85, 85, 14, 14, 84, "Zeiss Planar T* 1.4/85 ZF.2"},
      {100, 100, 20, 20, 84, "Zeiss Makro-Planar T* 2/100 ZF.2"},
  };
  // Rounding removes the small errors of stored fractions, so 2.8 times ten compares as 28. Both
  // 50 mm rows share the same lens number and are told apart by 14 and 20 alone. Without a full
  // match the name stays empty.
  const int32_t a = RoundToNearestInt(exif.fLensInfo[0].AsReal64());
  const int32_t b = RoundToNearestInt(exif.fLensInfo[1].AsReal64());
  const int32_t c = RoundToNearestInt(exif.fLensInfo[2].AsReal64() * 10.0);
  const int32_t d = RoundToNearestInt(exif.fLensInfo[3].AsReal64() * 10.0);
  for (const ZeissZF2Lens& lens : kLenses) {
    if (lens.fShortest == a && lens.fLongest == b &&
        lens.fFNumberShortest10 == c && lens.fFNumberLongest10 == d &&
        lens.fNikonLensID == nikonLensID) {
      exif.fLensName.AssignText(lens.fName);
      return;
    }
  }
}
