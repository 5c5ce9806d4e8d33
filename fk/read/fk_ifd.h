// The raw engine's image directory: the DNG layer's directory plus the tags
// ordinary TIFF images carry (colour map, ICC profile, gray response,
// chromaticities, a few private tags), a wider set of decodable lossy JPEG
// images, pixel reading through the engine's strip and tile reader, and the
// rewrite of an old-style JPEG directory as one lossy JPEG strip.
#pragma once

#include <cstdint>

#include "dng/base/dng_rational.h"
#include "dng/io/dng_ifd.h"

class dng_host;
class dng_image;
class dng_stream;

class fk_ifd : public dng_ifd {
 public:
  uint32_t fColorMapCount = 0;
  uint64_t fColorMapOffset = 0;

  uint32_t fICCProfileSize = 0;
  uint64_t fICCProfileOffset = 0;

  uint32_t fGrayResponseType = 0;
  uint32_t fGrayResponseCount = 0;
  uint64_t fGrayResponseOffset = 0;

  dng_ratio_u32 fWhitePoint[2] = {};
  dng_ratio_u32 fPrimaryChromaticities[6] = {};

  uint64_t fPrivateOffset65001 = 0;
  uint32_t fPrivateOffset64772 = 0;

  uint32_t fSlices[4] = {};

  // The tile decoder takes the first byte of a JPEG tile as 0xFF.
  bool fForceJPEGMarker = false;

  fk_ifd() = default;

  [[nodiscard]] bool ParseTag(dng_stream& stream, uint32_t parentCode,
                              uint32_t tagCode, uint32_t tagType,
                              uint32_t tagCount, uint64_t tagOffset) override;

  // IsLossyJPEG: also Lab with three samples and separated with four.
  bool IsPlainJpeg() const override;
  // CanReadImage.
  bool ImageReadable() const override;
  // ReadImage.
  void ReadImageInto(dng_host& host, dng_stream& stream,
                     dng_image& image) const override;

  // True when the directory was rewritten as one lossy JPEG strip from the
  // frame header of its JPEG data; `tolerateFirstByte` accepts a first byte
  // other than 0xFF.
  bool ScanJPEGHeader(dng_stream& stream, bool tolerateFirstByte);
};
