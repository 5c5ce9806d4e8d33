// The tags that carry an EXIF record into a written file: some go into the
// caller's main directory, the rest into an EXIF directory and a GPS
// directory that this set keeps and writes after the caller's directories.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/io/dng_tag_writer.h"

class dng_exif;
class dng_stream;

class dng_exif_tag_set {
 public:
  // The tags point into this set and into `makerNoteData`, which must
  // outlive the set. `insideDNG` adds the tags only a DNG main directory
  // carries (serial number, lens information, time zone and the like).
  dng_exif_tag_set(dng_tiff_directory& mainIFD, const dng_exif& exif,
                   bool makerNoteSafe, const void* makerNoteData,
                   uint32_t makerNoteLength, bool insideDNG);
  virtual ~dng_exif_tag_set();

  dng_exif_tag_set(const dng_exif_tag_set&) = delete;
  dng_exif_tag_set& operator=(const dng_exif_tag_set&) = delete;

  // The EXIF directory will sit at `offset`, the GPS directory right after.
  void Locate(uint32_t offset);

  uint32_t Size() const;

  // Both directories with stream-position offsets; empty ones write
  // nothing.
  void Put(dng_stream& stream) const;

  const dng_tiff_directory& ExifIFD() const { return fExifIFD; }
  const dng_tiff_directory& GPSIFD() const { return fGPSIFD; }

  bool AddedExifLink() const { return fAddedExifLink; }
  bool AddedGPSLink() const { return fAddedGPSLink; }

 private:
  void AddTag(dng_tiff_directory& directory, std::unique_ptr<tiff_tag> tag);
  void AddString(dng_tiff_directory& directory, uint16_t code,
                 const dng_utf8_string& text);
  void AddDateTime(dng_tiff_directory& directory, uint16_t code,
                   const dng_calendar_time_info& dateTime);
  void AddShort(dng_tiff_directory& directory, uint16_t code, uint32_t value);
  void AddURational(dng_tiff_directory& directory, uint16_t code,
                    const dng_ratio_u32& value);
  void AddSRational(dng_tiff_directory& directory, uint16_t code,
                    const dng_ratio_s32& value);

  void AddMainTags(dng_tiff_directory& mainIFD, const dng_exif& exif,
                   bool makerNoteSafe, bool insideDNG);
  void AddExifTags(const dng_exif& exif, bool makerNoteSafe,
                   const void* makerNoteData, uint32_t makerNoteLength);
  void AddGPSTags(const dng_exif& exif);

  dng_tiff_directory fExifIFD;
  dng_tiff_directory fGPSIFD;

  uint32_t fExifLink = 0;
  uint32_t fGPSLink = 0;
  bool fAddedExifLink = false;
  bool fAddedGPSLink = false;

  // Value buffers the tags point into.
  uint8_t fExifVersionData[4] = {};
  uint8_t fGPSVersionData[4] = {};
  uint8_t fFileSourceData = 0;
  uint8_t fSceneTypeData = 0;
  char fImageUniqueIDData[33] = {};
  int16_t fTimeZoneOffsetData[2] = {};
  uint16_t fSubjectAreaData[4] = {};
  dng_ratio_u32 fLensInfoData[4];
  dng_ratio_u32 fGPSLatitudeData[3];
  dng_ratio_u32 fGPSLongitudeData[3];
  dng_ratio_u32 fGPSTimeStampData[3];
  dng_ratio_u32 fGPSDestLatitudeData[3];
  dng_ratio_u32 fGPSDestLongitudeData[3];
  uint8_t fCFAPatternData[8 * 8] = {};

  std::vector<std::unique_ptr<tiff_tag>> fTags;
};
