/*
 * Turns an EXIF record into TIFF tags spread over three directories: the caller's main one and the
 * EXIF and GPS directories held by the set. The constructor does the selecting: a field with a
 * usable value becomes a tag object, which the directory refers to and fTags owns. Many tags point
 * into member buffers, so the set has to stay alive until the main directory, too, has been
 * written. The main directory gets a link to each of the other two only if that one has entries.
 * The link values stay zero until Locate, so the order is construct, Locate, write the main
 * directory, then Put at the located position.
 */
#include "dng/metadata/dng_exif_tag_set.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/metadata/dng_exif.h"

namespace {

// A failed allocation leaves through ThrowOutOfMemory instead of std::bad_alloc. The result is
// held as a tiff_tag, so T must derive from it and be deletable through it.
template <typename T, typename... Args>
std::unique_ptr<tiff_tag> MakeTag(Args&&... args) {
  T* tag = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!tag) ThrowOutOfMemory();
  return std::unique_ptr<tiff_tag>(tag);
}

// Shifting puts the highest byte first whatever the byte order of the machine: 0x30323330 becomes
// 30 32 33 30, the ASCII digits "0230".
void SplitBytes(uint32_t x, uint8_t out[4]) {
  out[0] = uint8_t(x >> 24);
  out[1] = uint8_t(x >> 16);
  out[2] = uint8_t(x >> 8);
  out[3] = uint8_t(x);
}

// A zero denominator marks a ratio as not set. 0/1 is therefore a real zero and gets written,
// while 0/0 is left out.
bool Present(const dng_ratio_u32& r) { return r.d != 0; }
bool Present(const dng_ratio_s32& r) { return r.d != 0; }

// A zone that TimeZoneOffset can hold: whole hours, within +-15 hours.
bool IsWholeHourZone(const dng_time_zone& zone) {
  // The remainder also works for zones west of UTC: -480 minutes leaves 0 and passes, while +330
  // (5 h 30 min) leaves 30 and is refused.
  return zone.IsValid() && zone.OffsetMinutes() % 60 == 0;
}

}  // namespace

dng_exif_tag_set::dng_exif_tag_set(dng_tiff_directory& mainIFD,
                                   const dng_exif& exif, bool makerNoteSafe,
                                   const void* makerNoteData,
                                   uint32_t makerNoteLength, bool insideDNG) {
  // One combined test serves both the note in the EXIF directory and its marker in the main
  // directory, so neither is written without the other.
  const bool writeMakerNote =
      makerNoteSafe && makerNoteData != nullptr && makerNoteLength != 0;

  AddMainTags(mainIFD, exif, writeMakerNote, insideDNG);
  AddExifTags(exif, writeMakerNote, makerNoteData, makerNoteLength);
  AddGPSTags(exif);

  // The links can be decided only after AddExifTags and AddGPSTags have run, because EntryCount
  // must be final. Each tag takes the address of its link member, which lets Locate supply the
  // value after the tag has been added.
  if (fExifIFD.EntryCount() != 0) {
    AddTag(mainIFD, MakeTag<tag_uint32_ptr>(uint16_t(tcExifIFD), &fExifLink));
    fAddedExifLink = true;
  }
  if (fGPSIFD.EntryCount() != 0) {
    AddTag(mainIFD, MakeTag<tag_uint32_ptr>(uint16_t(tcGPSInfo), &fGPSLink));
    fAddedGPSLink = true;
  }
}

dng_exif_tag_set::~dng_exif_tag_set() = default;

// The directory receives a bare pointer and fTags keeps the ownership. Growth of the vector moves
// only the unique_ptrs, not the tags, so pointers already handed to a directory stay valid.
void dng_exif_tag_set::AddTag(dng_tiff_directory& directory,
                              std::unique_ptr<tiff_tag> tag) {
  directory.Add(tag.get());
  fTags.push_back(std::move(tag));
}

void dng_exif_tag_set::AddString(dng_tiff_directory& directory, uint16_t code,
                                 const dng_utf8_string& text) {
  if (text.NotEmpty()) AddTag(directory, MakeTag<tag_string>(code, text, true));
}

// Only the date and time go into this tag. Subseconds get tags of their own in AddExifTags, and
// whole-hour zones go into tcTimeZoneOffset in AddMainTags.
void dng_exif_tag_set::AddDateTime(dng_tiff_directory& directory, uint16_t code,
                                   const dng_calendar_time_info& dateTime) {
  if (dateTime.IsValid()) {
    AddTag(directory, MakeTag<tag_exif_date_time>(code, dateTime.DateTime()));
  }
}

// A value that does not fit 16 bits is dropped, not cut: 0x10000 would otherwise be written as 0.
// Zero itself is written, so a caller for whom zero means "none" has to test for it first.
void dng_exif_tag_set::AddShort(dng_tiff_directory& directory, uint16_t code,
                                uint32_t value) {
  if (value <= 0xFFFF)
    AddTag(directory, MakeTag<tag_uint16>(code, uint16_t(value)));
}

// Skips unset ratios, so callers can pass fields on without a test of their own.
void dng_exif_tag_set::AddURational(dng_tiff_directory& directory,
                                    uint16_t code, const dng_ratio_u32& value) {
  if (Present(value)) AddTag(directory, MakeTag<tag_urational>(code, value));
}

void dng_exif_tag_set::AddSRational(dng_tiff_directory& directory,
                                    uint16_t code, const dng_ratio_s32& value) {
  if (Present(value)) AddTag(directory, MakeTag<tag_srational>(code, value));
}

// Here writeMakerNote is the constructor's combined test, not the caller's bare flag.
void dng_exif_tag_set::AddMainTags(dng_tiff_directory& mainIFD,
                                   const dng_exif& exif, bool writeMakerNote,
                                   bool insideDNG) {
  AddDateTime(mainIFD, uint16_t(tcDateTime), exif.fDateTime);

  AddString(mainIFD, uint16_t(tcMake), exif.fMake);
  AddString(mainIFD, uint16_t(tcModel), exif.fModel);
  AddString(mainIFD, uint16_t(tcArtist), exif.fArtist);
  AddString(mainIFD, uint16_t(tcSoftware), exif.fSoftware);
  AddString(mainIFD, uint16_t(tcCopyright), exif.fCopyright);
  AddString(mainIFD, uint16_t(tcImageDescription), exif.fImageDescription);

  if (insideDNG) {
    // This tag holds 32 bits, so the field is compared with kUnset instead of going through
    // AddShort, which would lose numbers above 65535.
    if (exif.fImageNumber != dng_exif::kUnset)
      AddTag(mainIFD, MakeTag<tag_uint32>(tcImageNumber, exif.fImageNumber));

    AddShort(mainIFD, tcSelfTimerMode, exif.fSelfTimerMode);

    // Text and ratio share one tag code, so at most one of them may be added; the text wins when
    // both are set.
    if (exif.fBatteryLevelA.NotEmpty())
      AddString(mainIFD, tcBatteryLevel, exif.fBatteryLevelA);
    else
      AddURational(mainIFD, tcBatteryLevel, exif.fBatteryLevelR);

    // Only the first two ratios have to be set. The last two are copied as they are, so 24/1,
    // 70/1, 0/0, 0/0 is still written with all four entries.
    if (Present(exif.fLensInfo[0]) && Present(exif.fLensInfo[1])) {
      for (int i = 0; i < 4; ++i) fLensInfoData[i] = exif.fLensInfo[i];
      AddTag(mainIFD, MakeTag<tag_urational_ptr>(uint16_t(tcLensInfo),
                                                 fLensInfoData, 4));
    }

    // The position in the array gives the meaning: first the zone of fDateTimeOriginal, then that
    // of fDateTime. Without a usable first zone nothing is written, even if the second is known.
    // Zones of +120 and -480 minutes give the values 2 and -8 with a count of 2.
    if (exif.fDateTimeOriginal.IsValid() &&
        IsWholeHourZone(exif.fDateTimeOriginal.Zone())) {
      fTimeZoneOffsetData[0] =
          int16_t(exif.fDateTimeOriginal.Zone().OffsetMinutes() / 60);
      uint32_t count = 1;
      if (exif.fDateTime.IsValid() && IsWholeHourZone(exif.fDateTime.Zone())) {
        fTimeZoneOffsetData[1] =
            int16_t(exif.fDateTime.Zone().OffsetMinutes() / 60);
        count = 2;
      }
      AddTag(mainIFD, MakeTag<tag_int16_ptr>(tcTimeZoneOffset,
                                             fTimeZoneOffsetData, count));
    }

    AddString(mainIFD, uint16_t(tcCameraSerialNumber),
              exif.fCameraSerialNumber);
  }

  if (writeMakerNote)
    AddTag(mainIFD, MakeTag<tag_uint16>(uint16_t(tcMakerNoteSafety), 1));
}

void dng_exif_tag_set::AddExifTags(const dng_exif& exif, bool writeMakerNote,
                                   const void* makerNoteData,
                                   uint32_t makerNoteLength) {
  dng_tiff_directory& dir = fExifIFD;

  if (exif.fExifVersion != 0) {
    SplitBytes(exif.fExifVersion, fExifVersionData);
    AddTag(dir, MakeTag<tag_data_ptr>(tcExifVersion, uint16_t(ttUndefined), 4,
                                      fExifVersionData));
  }

  AddURational(dir, tcExposureTime, exif.fExposureTime);
  AddURational(dir, tcFNumber, exif.fFNumber);
  AddURational(dir, tcApertureValue, exif.fApertureValue);
  AddURational(dir, tcMaxApertureValue, exif.fMaxApertureValue);
  AddURational(dir, tcSubjectDistance, exif.fSubjectDistance);
  AddURational(dir, tcFocalLength, exif.fFocalLength);

  AddSRational(dir, tcShutterSpeedValue, exif.fShutterSpeedValue);
  AddSRational(dir, tcBrightnessValue, exif.fBrightnessValue);
  AddSRational(dir, tcExposureBiasValue, exif.fExposureBiasValue);

  // Only the first rating is used. It is clamped, since AddShort would drop a large one
  // altogether: 102400 is written as 65535, and the 32-bit sensitivity tags further down can carry
  // the full number.
  if (exif.fISOSpeedRatings[0] != 0) {
    const uint32_t iso = exif.fISOSpeedRatings[0];
    AddTag(dir, MakeTag<tag_uint16>(tcISOSpeedRatings,
                                    uint16_t(iso < 65535 ? iso : 65535)));
  }

  AddShort(dir, tcFlash, exif.fFlash);
  AddShort(dir, tcExposureProgram, exif.fExposureProgram);
  AddShort(dir, tcMeteringMode, exif.fMeteringMode);
  AddShort(dir, tcLightSource, exif.fLightSource);
  AddShort(dir, tcSensingMethod, exif.fSensingMethod);

  // Zero means the length is unknown here, and AddShort would write it, hence the extra test.
  if (exif.fFocalLengthIn35mmFilm != 0)
    AddShort(dir, tcFocalLengthIn35mmFilm, exif.fFocalLengthIn35mmFilm);

  // The tag refers to its byte by address, so the value is first narrowed into a member that lives
  // as long as the tag. Values above 0xFF count as not set; the scene type below works the same
  // way.
  if (exif.fFileSource <= 0xFF) {
    fFileSourceData = uint8_t(exif.fFileSource);
    AddTag(dir, MakeTag<tag_data_ptr>(tcFileSource, uint16_t(ttUndefined), 1,
                                      &fFileSourceData));
  }
  if (exif.fSceneType <= 0xFF) {
    fSceneTypeData = uint8_t(exif.fSceneType);
    AddTag(dir, MakeTag<tag_data_ptr>(tcSceneType, uint16_t(ttUndefined), 1,
                                      &fSceneTypeData));
  }

  // Both dimensions must be from 1 to kMaxCFAPattern. The whole table is copied, not just the part
  // in use, which keeps its row layout; exif.fCFAPattern must therefore hold at least the 64 bytes
  // of the member buffer.
  if (exif.fCFARepeatPatternRows != 0 && exif.fCFARepeatPatternCols != 0 &&
      exif.fCFARepeatPatternRows <= dng_exif::kMaxCFAPattern &&
      exif.fCFARepeatPatternCols <= dng_exif::kMaxCFAPattern) {
    std::memcpy(fCFAPatternData, exif.fCFAPattern, sizeof(fCFAPatternData));
    AddTag(dir, MakeTag<tag_cfa_pattern>(
                    tcCFAPatternExif, exif.fCFARepeatPatternRows,
                    exif.fCFARepeatPatternCols, fCFAPatternData));
  }

  // Zero is a meaningful setting for these fields, and AddShort writes it.
  AddShort(dir, tcCustomRendered, exif.fCustomRendered);
  AddShort(dir, tcExposureMode, exif.fExposureMode);
  AddShort(dir, tcWhiteBalance, exif.fWhiteBalance);
  AddShort(dir, tcSceneCaptureType, exif.fSceneCaptureType);
  AddShort(dir, tcGainControl, exif.fGainControl);
  AddShort(dir, tcContrast, exif.fContrast);
  AddShort(dir, tcSaturation, exif.fSaturation);
  AddShort(dir, tcSharpness, exif.fSharpness);
  AddShort(dir, tcSubjectDistanceRange, exif.fSubjectDistanceRange);

  AddURational(dir, tcDigitalZoomRatio, exif.fDigitalZoomRatio);
  AddURational(dir, tcExposureIndex, exif.fExposureIndex);

  AddURational(dir, tcFocalPlaneXResolution, exif.fFocalPlaneXResolution);
  AddURational(dir, tcFocalPlaneYResolution, exif.fFocalPlaneYResolution);
  AddShort(dir, tcFocalPlaneResolutionUnit, exif.fFocalPlaneResolutionUnit);

  // The cap at 4 keeps the copy inside fSubjectAreaData, so a count of 6 writes the first four
  // numbers.
  if (exif.fSubjectAreaCount != 0) {
    const uint32_t n = exif.fSubjectAreaCount < 4 ? exif.fSubjectAreaCount : 4;
    for (uint32_t i = 0; i < n; ++i)
      fSubjectAreaData[i] = uint16_t(exif.fSubjectArea[i]);
    AddTag(dir, MakeTag<tag_uint16_ptr>(tcSubjectArea, fSubjectAreaData, n));
  }

  // fDateTime itself stands in the main directory, but its subseconds belong here. Testing the
  // time first avoids a fraction that has no time to go with it.
  if (exif.fDateTime.IsValid())
    AddString(dir, tcSubsecTime, exif.fDateTime.Subseconds());
  if (exif.fDateTimeOriginal.IsValid())
    AddString(dir, tcSubsecTimeOriginal, exif.fDateTimeOriginal.Subseconds());
  if (exif.fDateTimeDigitized.IsValid()) {
    AddString(dir, tcSubsecTimeDigitized, exif.fDateTimeDigitized.Subseconds());
  }

  AddDateTime(dir, tcDateTimeOriginal, exif.fDateTimeOriginal);
  AddDateTime(dir, tcDateTimeDigitized, exif.fDateTimeDigitized);

  if (writeMakerNote) {
    AddTag(dir,
           MakeTag<tag_data_ptr>(uint16_t(tcMakerNote), uint16_t(ttUndefined),
                                 makerNoteLength, makerNoteData));
  }

  // Exif defines this field with a leading character code, so it takes tag_encoded_text and not a
  // plain string tag.
  if (exif.fUserComment.NotEmpty())
    AddTag(dir, MakeTag<tag_encoded_text>(tcUserComment, exif.fUserComment));

  if (exif.fImageUniqueID.IsValid()) {
    // Each call writes two digits and a terminator, which the next call overwrites. The last one,
    // at i = 15, fills positions 30 and 31 and leaves the terminator at 32, hence the count of 33
    // below.
    for (uint32_t i = 0; i < 16; ++i) {
      std::snprintf(fImageUniqueIDData + 2 * i, 3, "%02X",
                    unsigned(exif.fImageUniqueID.data[i]));
    }
    AddTag(dir, MakeTag<tag_data_ptr>(tcImageUniqueID, uint16_t(ttAscii), 33,
                                      fImageUniqueIDData));
  }

  if (exif.IsVersion230OrLater()) {
    AddShort(dir, tcSensitivityType, exif.fSensitivityType);

    // The detailed sensitivities are written only beside a nonzero type and a nonzero ISO rating,
    // as they refine those two.
    const bool haveSensitivity =
        exif.fSensitivityType != 0 && exif.fISOSpeedRatings[0] != 0;
    if (haveSensitivity && exif.fStandardOutputSensitivity != 0) {
      AddTag(dir, MakeTag<tag_uint32>(tcStandardOutputSensitivity,
                                      exif.fStandardOutputSensitivity));
    }
    if (haveSensitivity && exif.fRecommendedExposureIndex != 0) {
      AddTag(dir, MakeTag<tag_uint32>(tcRecommendedExposureIndex,
                                      exif.fRecommendedExposureIndex));
    }
    if (haveSensitivity && exif.fISOSpeed != 0) {
      AddTag(dir, MakeTag<tag_uint32>(tcISOSpeed, exif.fISOSpeed));
      // The two latitudes go together or not at all, and only next to an ISO speed.
      if (exif.fISOSpeedLatitudeyyy != 0 && exif.fISOSpeedLatitudezzz != 0) {
        AddTag(dir, MakeTag<tag_uint32>(tcISOSpeedLatitudeyyy,
                                        exif.fISOSpeedLatitudeyyy));
        AddTag(dir, MakeTag<tag_uint32>(tcISOSpeedLatitudezzz,
                                        exif.fISOSpeedLatitudezzz));
      }
    }

    AddString(dir, tcCameraOwnerName, exif.fOwnerName);
    AddString(dir, tcBodySerialNumber, exif.fCameraSerialNumber);

    // The buffer is filled again because AddMainTags does so only inside a DNG. When both tags
    // exist they share it, which works because the values are the same; different values here
    // would also change the main directory's tag.
    if (Present(exif.fLensInfo[0]) && Present(exif.fLensInfo[1])) {
      for (int i = 0; i < 4; ++i) fLensInfoData[i] = exif.fLensInfo[i];
      AddTag(dir,
             MakeTag<tag_urational_ptr>(tcLensSpecification, fLensInfoData, 4));
    }

    AddString(dir, tcLensMake, exif.fLensMake);
    AddString(dir, tcLensModel, exif.fLensName);
    AddString(dir, tcLensSerialNumber, exif.fLensSerialNumber);
  }
}

void dng_exif_tag_set::AddGPSTags(const dng_exif& exif) {
  dng_tiff_directory& dir = fGPSIFD;

  if (exif.fGPSVersionID != 0) {
    SplitBytes(exif.fGPSVersionID, fGPSVersionData);
    AddTag(dir, MakeTag<tag_uint8_ptr>(tcGPSVersionID, fGPSVersionData, 4));
  }

  // A coordinate and its reference go together or not at all.
  const auto addCoordinate = [&](uint16_t refCode, const dng_utf8_string& ref,
                                 uint16_t code, const dng_ratio_u32* value,
                                 dng_ratio_u32* buffer) {
    // Only the first ratio decides whether the coordinate is present; the other two are copied as
    // they are. Returning before anything is added keeps the pair whole.
    if (ref.IsEmpty() || !Present(value[0])) return;
    // The tag goes on pointing at this buffer, so each coordinate needs one of its own; a shared
    // one would end up holding the last coordinate for all.
    for (int i = 0; i < 3; ++i) buffer[i] = value[i];
    AddString(dir, refCode, ref);
    AddTag(dir, MakeTag<tag_urational_ptr>(code, buffer, 3));
  };

  addCoordinate(tcGPSLatitudeRef, exif.fGPSLatitudeRef, tcGPSLatitude,
                exif.fGPSLatitude, fGPSLatitudeData);
  addCoordinate(tcGPSLongitudeRef, exif.fGPSLongitudeRef, tcGPSLongitude,
                exif.fGPSLongitude, fGPSLongitudeData);

  // Zero is a valid reference (above sea level), so presence is judged by the one-byte range and
  // not by a test for nonzero.
  if (exif.fGPSAltitudeRef <= 0xFF) {
    AddTag(dir,
           MakeTag<tag_uint8>(tcGPSAltitudeRef, uint8_t(exif.fGPSAltitudeRef)));
  }
  AddURational(dir, tcGPSAltitude, exif.fGPSAltitude);

  if (Present(exif.fGPSTimeStamp[0])) {
    for (int i = 0; i < 3; ++i) fGPSTimeStampData[i] = exif.fGPSTimeStamp[i];
    AddTag(dir,
           MakeTag<tag_urational_ptr>(tcGPSTimeStamp, fGPSTimeStampData, 3));
  }

  AddString(dir, tcGPSSatellites, exif.fGPSSatellites);
  AddString(dir, tcGPSStatus, exif.fGPSStatus);
  AddString(dir, tcGPSMeasureMode, exif.fGPSMeasureMode);
  AddURational(dir, tcGPSDOP, exif.fGPSDOP);

  // Unlike the coordinates, these references and values are tested one by one, so either can
  // appear alone.
  AddString(dir, tcGPSSpeedRef, exif.fGPSSpeedRef);
  AddURational(dir, tcGPSSpeed, exif.fGPSSpeed);
  AddString(dir, tcGPSTrackRef, exif.fGPSTrackRef);
  AddURational(dir, tcGPSTrack, exif.fGPSTrack);
  AddString(dir, tcGPSImgDirectionRef, exif.fGPSImgDirectionRef);
  AddURational(dir, tcGPSImgDirection, exif.fGPSImgDirection);

  AddString(dir, tcGPSMapDatum, exif.fGPSMapDatum);

  addCoordinate(tcGPSDestLatitudeRef, exif.fGPSDestLatitudeRef,
                tcGPSDestLatitude, exif.fGPSDestLatitude, fGPSDestLatitudeData);
  addCoordinate(tcGPSDestLongitudeRef, exif.fGPSDestLongitudeRef,
                tcGPSDestLongitude, exif.fGPSDestLongitude,
                fGPSDestLongitudeData);

  AddString(dir, tcGPSDestBearingRef, exif.fGPSDestBearingRef);
  AddURational(dir, tcGPSDestBearing, exif.fGPSDestBearing);
  AddString(dir, tcGPSDestDistanceRef, exif.fGPSDestDistanceRef);
  AddURational(dir, tcGPSDestDistance, exif.fGPSDestDistance);

  if (exif.fGPSProcessingMethod.NotEmpty()) {
    AddTag(dir, MakeTag<tag_encoded_text>(tcGPSProcessingMethod,
                                          exif.fGPSProcessingMethod));
  }
  if (exif.fGPSAreaInformation.NotEmpty()) {
    AddTag(dir, MakeTag<tag_encoded_text>(tcGPSAreaInformation,
                                          exif.fGPSAreaInformation));
  }

  AddString(dir, tcGPSDateStamp, exif.fGPSDateStamp);
  AddShort(dir, tcGPSDifferential, exif.fGPSDifferential);

  if (exif.IsVersion230OrLater())
    AddURational(dir, tcGPSHPositioningError, exif.fGPSHPositioningError);
}

// Must run before the main directory is written, since its link tags read these members. With
// offset 1000 and an EXIF directory of 300 bytes, the links become 1000 and 1300. Tags added to
// the EXIF directory afterwards would make the second link wrong.
void dng_exif_tag_set::Locate(uint32_t offset) {
  fExifLink = offset;
  fGPSLink = offset + fExifIFD.Size();
}

uint32_t dng_exif_tag_set::Size() const {
  return fExifIFD.Size() + fGPSIFD.Size();
}

// The stream has to stand at the offset given to Locate, and EXIF must come before GPS, because
// the links assume exactly that layout.
void dng_exif_tag_set::Put(dng_stream& stream) const {
  fExifIFD.Put(stream, dng_tiff_directory::offsetsRelativeToStream);
  fGPSIFD.Put(stream, dng_tiff_directory::offsetsRelativeToStream);
}
