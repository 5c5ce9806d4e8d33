/*
 * Gathers the tags of one image directory, completes and checks them, and derives how the image is
 * cut into tiles or strips. ParseTag stores small values at once, but for large data it notes the
 * type or count and the stream position. FinishParse runs after the last tag and fills gaps that
 * depend on several tags; IsValidDng then judges the completed fields. The layout methods work
 * from the image and tile sizes, which come either from the tags or from the methods that choose a
 * tile or strip size. Strips use the same fields as tiles.
 */
#include "dng/io/dng_ifd.h"

#include <cmath>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"

namespace {

// 2^bits - 1 for 1..32 bits; 0 for bit counts that no sample can have.
double MaxValueForBits(uint32_t bits) {
  if (bits < 1 || bits > 32) return 0.0;
  // The shift is done in 64 bits, so 32 bits give 4294967295 without overflow; 12 bits give 4095.
  return double((uint64_t(1) << bits) - 1);
}

// Rounds up, so a partly filled last tile counts: 1000 over 256 gives 4. A zero divisor gives 0
// instead of a division error.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return b ? (a + b - 1) / b : 0; }

// The image's rectangle; sizes beyond 32-bit coordinates are cut so the
// rectangle stays well formed.
dng_rect_int32 ImageBounds(uint32_t width, uint32_t length) {
  const int32_t w = width > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(width);
  const int32_t h = length > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(length);
  return dng_rect_int32(0, 0, h, w);
}

}  // namespace

// Fills the pattern with 255 so that a cell no tag has set is not taken for colour 0.
dng_ifd::dng_ifd() { std::memset(fCFAPattern, 255, sizeof(fCFAPattern)); }

dng_ifd::~dng_ifd() = default;

// Records where the offsets or byte counts are stored, and keeps the values too when they fit. The
// position must be taken before the reads move the stream.
bool dng_ifd::ParseTileInfoTag(dng_stream& stream, uint32_t tagType,
                               uint32_t tagCount, bool offsets) {
  if (offsets) {
    fTileOffsetsType = tagType;
    fTileOffsetsCount = tagCount;
    fTileOffsetsOffset = stream.Position();
  } else {
    fTileByteCountsType = tagType;
    fTileByteCountsCount = tagCount;
    fTileByteCountsOffset = stream.Position();
  }
  // All or nothing: a longer table leaves the arrays untouched, and its entries must then be read
  // through the saved type, count and position.
  if (tagCount <= kMaxTileInfo) {
    for (uint32_t j = 0; j < tagCount; ++j) {
      if (offsets)
        fTileOffset[j] = stream.ReadTypedUInt32(tagType);
      else
        fTileByteCount[j] = stream.ReadTypedUInt32(tagType);
    }
  }
  return true;
}

// Expects the stream at the tag's first value. Returns false for an unknown tag or an unsuitable
// type or count, before any field has changed. Some tags depend on earlier ones: the pattern,
// black and white levels need their dimensions or the sample count, which works because TIFF
// directories are sorted by tag code.
bool dng_ifd::ParseTag(dng_stream& stream, uint32_t parentCode,
                       uint32_t tagCode, uint32_t tagType, uint32_t tagCount,
                       uint64_t) {
  switch (tagCode) {
    case tcNewSubFileType:
      // Advisory only: the value is read with the type stored, so a wrong
      // type or count would only be warned about.
      (void)TagTypeIsOneOf(parentCode, tagCode, tagType, ttLong);
      (void)TagCountInRange(parentCode, tagCode, tagCount, 1);
      fUsesNewSubFileType = true;
      fNewSubFileType = stream.ReadTypedUInt32(tagType);
      // Only the plain preview type counts as primary; an alternate preview does not.
      fPreviewInfo.fIsPrimary = (fNewSubFileType == sfPreviewImage);
      return true;

    case tcImageWidth:
      fImageWidth = stream.ReadTypedUInt32(tagType);
      return true;

    case tcImageLength:
      fImageLength = stream.ReadTypedUInt32(tagType);
      return true;

    case tcBitsPerSample: {
      // Every value past the fourth must repeat it. The count is checked
      // against the stream first: some types read nothing per value.
      CheckTagValueInStream(stream, tagType, tagCount);
      for (uint32_t j = 0; j < tagCount; ++j) {
        const uint32_t x = stream.ReadTypedUInt32(tagType);
        // Four values are kept. 8, 8, 8, 8, 8 passes, while a fifth value of 16 would throw, as it
        // could not be stored.
        if (j < kMaxSamplesPerPixel)
          fBitsPerSample[j] = x;
        else if (x != fBitsPerSample[kMaxSamplesPerPixel - 1])
          ThrowBadFormat("BitsPerSample");
      }
      return true;
    }

    case tcCompression:
      fCompression = stream.ReadTypedUInt32(tagType);
      // A stored 0 is treated as uncompressed, so later tests need to know just one code for it.
      if (fCompression == 0) fCompression = ccUncompressed;
      return true;

    case tcPhotometricInterpretation:
      fPhotometricInterpretation = stream.ReadTypedUInt32(tagType);
      return true;

    case tcFillOrder:
      fFillOrder = stream.ReadTypedUInt32(tagType);
      return true;

    case tcStripOffsets:
    case tcStripByteCounts:
      fUsesStrips = true;
      return ParseTileInfoTag(stream, tagType, tagCount,
                              tagCode == tcStripOffsets);

    case tcOrientation:
      // Type, file position and byte order are noted before the value is read, because the read
      // moves the stream.
      fOrientationType = tagType;
      fOrientationOffset = stream.OriginalFilePosition();
      fOrientationBigEndian = stream.BigEndian();
      fOrientation = stream.ReadTypedUInt32(tagType);
      return true;

    case tcSamplesPerPixel:
      fSamplesPerPixel = stream.ReadTypedUInt32(tagType);
      return true;

    case tcRowsPerStrip:
      fUsesStrips = true;
      // A strip is handled as a tile as wide as the image. No tag gives that width, so FinishParse
      // supplies it.
      fTileLength = stream.ReadTypedUInt32(tagType);
      return true;

    case tcXResolution:
      fXResolution = stream.ReadTypedReal64(tagType);
      return true;

    case tcYResolution:
      fYResolution = stream.ReadTypedReal64(tagType);
      return true;

    case tcPlanarConfiguration:
      fPlanarConfiguration = stream.ReadTypedUInt32(tagType);
      return true;

    case tcResolutionUnit:
      fResolutionUnit = stream.ReadTypedUInt32(tagType);
      return true;

    case tcPredictor:
      fPredictor = stream.ReadTypedUInt32(tagType);
      return true;

    case tcTileWidth:
      fUsesTiles = true;
      fTileWidth = stream.ReadTypedUInt32(tagType);
      return true;

    case tcTileLength:
      fUsesTiles = true;
      fTileLength = stream.ReadTypedUInt32(tagType);
      return true;

    case tcTileOffsets:
    case tcTileByteCounts:
      fUsesTiles = true;
      return ParseTileInfoTag(stream, tagType, tagCount,
                              tagCode == tcTileOffsets);

    case tcSubIFDs:
      // Just the place of the offsets is kept; the directories they point to are not read here.
      fSubIFDsCount = tagCount;
      fSubIFDsOffset = stream.Position();
      return true;

    case tcExtraSamples:
      // The full count is kept even when fewer values are stored; IsValidDng looks at the count
      // alone.
      fExtraSamplesCount = tagCount;
      for (uint32_t j = 0; j < tagCount && j < kMaxSamplesPerPixel; ++j)
        fExtraSamples[j] = stream.ReadTypedUInt32(tagType);
      return true;

    case tcSampleFormat: {
      CheckTagValueInStream(stream, tagType, tagCount);
      for (uint32_t j = 0; j < tagCount; ++j) {
        const uint32_t x = stream.ReadTypedUInt32(tagType);
        // Follows the same rule as BitsPerSample: values past the stored ones must repeat the last
        // stored one.
        if (j < kMaxSamplesPerPixel)
          fSampleFormat[j] = x;
        else if (x != fSampleFormat[kMaxSamplesPerPixel - 1])
          ThrowBadFormat("SampleFormat");
      }
      return true;
    }

    case tcJPEGTables:
      fJPEGTablesCount = tagCount;
      fJPEGTablesOffset = stream.Position();
      return true;

    case tcJPEGInterchangeFormat:
      fJPEGInterchangeFormat = stream.ReadTypedUInt32(tagType);
      return true;

    case tcJPEGInterchangeFormatLength:
      fJPEGInterchangeFormatLength = stream.ReadTypedUInt32(tagType);
      return true;

    case tcYCbCrCoefficients:
      // A wrong count is refused before the first read, so the three coefficients are never partly
      // replaced.
      if (tagCount != 3) return false;
      fYCbCrCoefficientR = stream.ReadTypedReal64(tagType);
      fYCbCrCoefficientG = stream.ReadTypedReal64(tagType);
      fYCbCrCoefficientB = stream.ReadTypedReal64(tagType);
      return true;

    case tcYCbCrSubSampling:
      if (tagCount != 2) return false;
      fYCbCrSubSampleH = stream.ReadTypedUInt32(tagType);
      fYCbCrSubSampleV = stream.ReadTypedUInt32(tagType);
      return true;

    case tcYCbCrPositioning:
      fYCbCrPositioning = stream.ReadTypedUInt32(tagType);
      return true;

    case tcReferenceBlackWhite:
      if (tagCount != 6) return false;
      for (double& x : fReferenceBlackWhite)
        x = stream.ReadTypedReal64(tagType);
      return true;

    case tcCFARepeatPatternDim:
      if (tagCount != 2) return false;
      fCFARepeatPatternRows = stream.ReadTypedUInt32(tagType);
      fCFARepeatPatternCols = stream.ReadTypedUInt32(tagType);
      return true;

    case tcCFAPattern: {
      if (tagType != ttByte) return false;
      const uint32_t rows = fCFARepeatPatternRows;
      const uint32_t cols = fCFARepeatPatternCols;
      // The dimensions are checked first, which keeps the product below small and the loops inside
      // the array.
      if (rows < 1 || rows > kMaxCFAPattern || cols < 1 ||
          cols > kMaxCFAPattern) {
        return false;
      }
      // Cells are stored row by row; a 2 x 2 pattern needs exactly 4 bytes.
      if (tagCount != rows * cols) return false;
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) fCFAPattern[r][c] = stream.ReadU8();
      return true;
    }

    case tcCFAPlaneColor: {
      if (tagType != ttByte) return false;
      if (!TagCountInRange(parentCode, tagCode, tagCount, 3, 4)) return false;
      // With three colours the fourth slot becomes 255, so no value from an earlier tag is left in
      // it.
      for (uint32_t j = 0; j < kMaxSamplesPerPixel; ++j)
        fCFAPlaneColor[j] = j < tagCount ? stream.ReadU8() : 255;
      return true;
    }

    case tcCFALayout:
      fCFALayout = stream.ReadTypedUInt32(tagType);
      return true;

    case tcLinearizationTable:
      fLinearizationTableType = tagType;
      fLinearizationTableCount = tagCount;
      fLinearizationTableOffset = stream.Position();
      return true;

    case tcBlackLevelRepeatDim:
      if (tagCount != 2) return false;
      fBlackLevelRepeatRows = stream.ReadTypedUInt32(tagType);
      fBlackLevelRepeatCols = stream.ReadTypedUInt32(tagType);
      return true;

    case tcBlackLevel: {
      const uint32_t rows = fBlackLevelRepeatRows;
      const uint32_t cols = fBlackLevelRepeatCols;
      const uint32_t samples = fSamplesPerPixel;
      // Checked against the array's limits before the count is compared, so the product cannot
      // overflow.
      if (rows < 1 || rows > kMaxBlackPattern || cols < 1 ||
          cols > kMaxBlackPattern || samples < 1 ||
          samples > kMaxSamplesPerPixel) {
        return false;
      }
      if (tagCount != rows * cols * samples) return false;
      // The sample index runs fastest, then the column, then the row. A 2 x 2 repeat with 3
      // samples takes 12 values, the first three for cell 0, 0.
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c)
          for (uint32_t s = 0; s < samples; ++s)
            fBlackLevel[r][c][s] = stream.ReadTypedReal64(tagType);
      return true;
    }

    case tcBlackLevelDeltaH:
      fBlackLevelDeltaHType = tagType;
      fBlackLevelDeltaHCount = tagCount;
      fBlackLevelDeltaHOffset = stream.Position();
      return true;

    case tcBlackLevelDeltaV:
      fBlackLevelDeltaVType = tagType;
      fBlackLevelDeltaVCount = tagCount;
      fBlackLevelDeltaVOffset = stream.Position();
      return true;

    case tcWhiteLevel:
      // One level per sample is required, so SamplesPerPixel must have been parsed before this
      // tag.
      if (tagCount != fSamplesPerPixel) return false;
      for (uint32_t j = 0; j < tagCount && j < kMaxSamplesPerPixel; ++j)
        fWhiteLevel[j] = stream.ReadTypedReal64(tagType);
      return true;

    case tcDefaultScale:
      if (tagCount != 2) return false;
      fDefaultScaleH = stream.ReadTypedURatio(tagType);
      fDefaultScaleV = stream.ReadTypedURatio(tagType);
      return true;

    case tcDefaultCropOrigin:
      if (tagCount != 2) return false;
      fDefaultCropOriginH = stream.ReadTypedURatio(tagType);
      fDefaultCropOriginV = stream.ReadTypedURatio(tagType);
      return true;

    case tcDefaultCropSize:
      if (tagCount != 2) return false;
      fDefaultCropSizeH = stream.ReadTypedURatio(tagType);
      fDefaultCropSizeV = stream.ReadTypedURatio(tagType);
      return true;

    case tcBayerGreenSplit:
      fBayerGreenSplit = stream.ReadTypedUInt32(tagType);
      return true;

    case tcChromaBlurRadius:
      fChromaBlurRadius = stream.ReadTypedURatio(tagType);
      return true;

    case tcAntiAliasStrength:
      fAntiAliasStrength = stream.ReadTypedURatio(tagType);
      return true;

    case tcBestQualityScale:
      fBestQualityScale = stream.ReadTypedURatio(tagType);
      return true;

    case tcActiveArea:
      if (tagCount != 4) return false;
      // The file order is top, left, bottom, right.
      fActiveArea.t = stream.ReadTypedInt32(tagType);
      fActiveArea.l = stream.ReadTypedInt32(tagType);
      fActiveArea.b = stream.ReadTypedInt32(tagType);
      fActiveArea.r = stream.ReadTypedInt32(tagType);
      return true;

    case tcMaskedAreas: {
      // Each area takes four values, so 8 values make two areas; a count that leaves a remainder
      // is refused.
      if (tagCount % 4 != 0) return false;
      uint32_t rects = tagCount / 4;
      // Areas past the array's capacity are ignored, and the stored count covers just those that
      // were read.
      if (rects > kMaxMaskedAreas) rects = kMaxMaskedAreas;
      fMaskedAreaCount = rects;
      for (uint32_t j = 0; j < rects; ++j) {
        fMaskedArea[j].t = stream.ReadTypedInt32(tagType);
        fMaskedArea[j].l = stream.ReadTypedInt32(tagType);
        fMaskedArea[j].b = stream.ReadTypedInt32(tagType);
        fMaskedArea[j].r = stream.ReadTypedInt32(tagType);
      }
      return true;
    }

    case tcPreviewApplicationName:
      ParseTagString(stream, parentCode, tagCode, tagCount,
                     fPreviewInfo.fApplicationName, false, false);
      return true;

    case tcPreviewApplicationVersion:
      ParseTagString(stream, parentCode, tagCode, tagCount,
                     fPreviewInfo.fApplicationVersion, false, false);
      return true;

    case tcPreviewSettingsName:
      ParseTagString(stream, parentCode, tagCode, tagCount,
                     fPreviewInfo.fSettingsName, false, false);
      return true;

    case tcPreviewSettingsDigest:
      // The digest is taken as 16 raw bytes, so neither another type nor another length will do.
      if (tagType != ttByte || tagCount != 16) return false;
      stream.ReadBytes(fPreviewInfo.fSettingsDigest.data, 16);
      return true;

    case tcPreviewColorSpace:
      fPreviewInfo.fColorSpace = stream.ReadTypedUInt32(tagType);
      return true;

    case tcPreviewDateTime:
      ParseTagString(stream, parentCode, tagCode, tagCount,
                     fPreviewInfo.fDateTime, false, false);
      return true;

    case tcSubTileBlockSize:
      if (tagCount != 2) return false;
      fSubTileBlockRows = stream.ReadTypedUInt32(tagType);
      fSubTileBlockCols = stream.ReadTypedUInt32(tagType);
      return true;

    case tcRowInterleaveFactor:
      if (tagCount != 1) return false;
      fRowInterleaveFactor = stream.ReadTypedUInt32(tagType);
      return true;

    case tcOpcodeList1:
      // Opcode lists are not decoded here; count and position are enough to read them later.
      fOpcodeList1Count = tagCount;
      fOpcodeList1Offset = stream.Position();
      return true;

    case tcOpcodeList2:
      fOpcodeList2Count = tagCount;
      fOpcodeList2Offset = stream.Position();
      return true;

    case tcOpcodeList3:
      fOpcodeList3Count = tagCount;
      fOpcodeList3Offset = stream.Position();
      return true;

    default:
      return false;
  }
}

// Call once all tags are parsed and before IsValidDng. The order matters: the active area has to
// be settled before the crop size is taken from it and the masked areas are tested against it.
void dng_ifd::FinishParse() {
  // With one sample per pixel the planar and interleaved layouts are the same, so the code settles
  // on one and IsValidDng accepts both.
  if (fSamplesPerPixel == 1) fPlanarConfiguration = pcInterleaved;

  // A size of 0 means no tag gave one; the image then counts as a single tile in that direction.
  if (fTileWidth == 0) fTileWidth = fImageWidth;
  if (fTileLength == 0) fTileLength = fImageLength;

  const dng_rect_int32 imageBounds = ImageBounds(fImageWidth, fImageLength);
  if (fActiveArea.IsEmpty()) fActiveArea = imageBounds;

  // A zero denominator marks a crop size that was not given; the crop then covers the whole active
  // area.
  if (fDefaultCropSizeH.d == 0)
    fDefaultCropSizeH = dng_ratio_u32(fActiveArea.W(), 1);
  if (fDefaultCropSizeV.d == 0)
    fDefaultCropSizeV = dng_ratio_u32(fActiveArea.H(), 1);

  for (double& level : fWhiteLevel) {
    // A negative level stands for one not given and becomes the largest sample value, 4095 for 12
    // bits. The first sample's depth is used for each of them.
    if (level < 0.0) level = MaxValueForBits(fBitsPerSample[0]);
  }

  const double antiAlias = fAntiAliasStrength.AsReal64();
  // A strength outside 0 to 1 is replaced by full strength.
  if (antiAlias < 0.0 || antiAlias > 1.0)
    fAntiAliasStrength = dng_ratio_u32(1, 1);

  // The masked areas stand or fall together: one that is empty, leaves the image, or overlaps the
  // active area or another masked area discards the whole list.
  if (fMaskedAreaCount) {
    bool keep = true;
    for (uint32_t j = 0; j < fMaskedAreaCount && keep; ++j) {
      const dng_rect_int32& area = fMaskedArea[j];
      if (area.IsEmpty() || IntersectRects(area, imageBounds) != area ||
          IntersectRects(area, fActiveArea).NotEmpty()) {
        keep = false;
      }
      // Comparing with earlier areas alone is enough, as each pair is then met once.
      for (uint32_t k = 0; k < j && keep; ++k) {
        if (IntersectRects(area, fMaskedArea[k]).NotEmpty()) keep = false;
      }
    }
    if (!keep) fMaskedAreaCount = 0;
  }
}

// Passes when each cell holds a known plane colour and each plane occurs in the pattern at least
// once. With plane colours 0, 1, 2 the cells 0, 1, 1, 2 pass, but 0, 1, 1, 1 fail because plane 2
// is missing.
bool dng_ifd::CheckCfaPattern(const dng_shared& shared, uint32_t) {
  if (fCFARepeatPatternRows < 1 || fCFARepeatPatternRows > kMaxCFAPattern ||
      fCFARepeatPatternCols < 1 || fCFARepeatPatternCols > kMaxCFAPattern) {
    return false;
  }
  const uint32_t planes = shared.ColorPlanes();
  // Keeps p inside both fCFAPlaneColor and seen in the loops below.
  if (planes == 0 || planes > kMaxSamplesPerPixel) return false;

  bool seen[kMaxSamplesPerPixel] = {};
  for (uint32_t r = 0; r < fCFARepeatPatternRows; ++r) {
    for (uint32_t c = 0; c < fCFARepeatPatternCols; ++c) {
      bool found = false;
      for (uint32_t p = 0; p < planes; ++p) {
        if (fCFAPattern[r][c] == fCFAPlaneColor[p]) {
          seen[p] = true;
          found = true;
        }
      }
      if (!found) return false;
    }
  }
  for (uint32_t p = 0; p < planes; ++p) {
    if (!seen[p]) return false;
  }
  return fCFALayout >= 1 && fCFALayout <= 9;
}

// Runs the checks in order and stops at the first that fails, without saying which. Later steps
// build on earlier ones, and the tile, active area, crop and white level checks expect the
// defaults that FinishParse fills in.
bool dng_ifd::IsValidDng(const dng_shared& shared, uint32_t parentCode) {
  // 1. Sub-file type.
  if (!fUsesNewSubFileType) return false;
  if (fNewSubFileType != sfMainImage && fNewSubFileType != sfPreviewImage &&
      fNewSubFileType != sfAltPreviewImage) {
    return false;
  }
  const bool isMain = fNewSubFileType == sfMainImage;

  // 2. Size.
  if (fImageWidth < 1 || fImageWidth > 65000 || fImageLength < 1 ||
      fImageLength > 65000) {
    return false;
  }

  // 3. Photometric interpretation.
  const uint32_t planes = shared.ColorPlanes();
  // The main image has to be raw data. A colour filter array is allowed just there and needs more
  // than one plane, while linear raw may also appear in a preview.
  switch (fPhotometricInterpretation) {
    case piBlackIsZero:
    case piRGB:
    case piYCbCr:
      if (isMain) return false;
      break;
    case piCFA:
      if (!isMain || planes == 1) return false;
      break;
    case piLinearRaw:
      break;
    default:
      return false;
  }
  const bool isCfa = fPhotometricInterpretation == piCFA;
  const bool isRaw = isCfa || fPhotometricInterpretation == piLinearRaw;

  // 4. Samples per pixel.
  switch (fPhotometricInterpretation) {
    case piRGB:
    case piYCbCr:
      if (fSamplesPerPixel != 3) return false;
      break;
    case piCFA:
      if (fSamplesPerPixel < 1 || fSamplesPerPixel > 4) return false;
      break;
    case piLinearRaw:
      // Linear raw carries one sample for each colour plane of the camera.
      if (fSamplesPerPixel != planes) return false;
      break;
    default:
      if (fSamplesPerPixel != 1) return false;
      break;
  }
  // Linear raw takes its count from the plane number, so this limit keeps the loops below inside
  // the per-sample arrays.
  if (fSamplesPerPixel > kMaxSamplesPerPixel) return false;

  // 5. Bits per sample.
  for (uint32_t j = 0; j < kMaxSamplesPerPixel; ++j) {
    const uint32_t bits = fBitsPerSample[j];
    // Used slots must share one depth and unused ones must be 0: three samples of 16 bits are
    // stored as 16, 16, 16, 0. Raw data may have 8 to 32 bits, other images just 8 or 16.
    if (j < fSamplesPerPixel) {
      if (isRaw) {
        if (bits < 8 || bits > 32) return false;
      } else if (bits != 8 && bits != 16) {
        return false;
      }
      if (bits != fBitsPerSample[0]) return false;
    } else if (bits != 0) {
      return false;
    }
  }

  // 6. Compression and sample layout.
  if (fCompression != ccUncompressed) {
    // JPEG is the sole compression accepted, for at most 16 bits per sample and not for RGB.
    if (fCompression != ccJPEG || fPhotometricInterpretation == piRGB ||
        fBitsPerSample[0] > 16) {
      return false;
    }
  }
  if (fPredictor != cpNullPredictor || fFillOrder != 1 ||
      fPlanarConfiguration != pcInterleaved || fExtraSamplesCount != 0) {
    return false;
  }
  for (uint32_t j = 0; j < fSamplesPerPixel; ++j) {
    if (fSampleFormat[j] != sfUnsignedInteger) return false;
  }
  if (fOrientation > 9) return false;

  // 7. Tiles or strips.
  if (fUsesStrips == fUsesTiles) return false;
  // Samples are interleaved by now, so one set of tiles covers them all. A 1000 x 600 image in 256
  // x 256 tiles needs 4 * 3 = 12 offsets and 12 byte counts.
  const uint64_t tiles = uint64_t(TileColumns()) * TileRows();
  if (tiles != fTileOffsetsCount || tiles != fTileByteCountsCount) return false;

  // 8. Colour filter array.
  if (isCfa && !CheckCfaPattern(shared, parentCode)) return false;

  // 9. Active area.
  const dng_rect_int32 imageBounds = ImageBounds(fImageWidth, fImageLength);
  if (fActiveArea.IsEmpty() ||
      IntersectRects(fActiveArea, imageBounds) != fActiveArea) {
    return false;
  }
  // An active area smaller than the image requires a backward version of at least 1.1, since older
  // readers would not know to crop it.
  if (fActiveArea != imageBounds &&
      shared.fDNGBackwardVersion < dngVersion_1_1_0_0) {
    return false;
  }

  // 10. Linearisation table.
  if (fLinearizationTableCount != 0) {
    if (fLinearizationTableType != ttShort || fLinearizationTableCount < 2 ||
        fLinearizationTableCount > 65536) {
      return false;
    }
  }

  // 11. Black levels.
  if (fBlackLevelRepeatRows < 1 || fBlackLevelRepeatRows > kMaxBlackPattern ||
      fBlackLevelRepeatCols < 1 || fBlackLevelRepeatCols > kMaxBlackPattern) {
    return false;
  }
  // Horizontal deltas need one value per active column and vertical ones one per active row; no
  // deltas at all is fine.
  if (fBlackLevelDeltaHCount != 0 && fBlackLevelDeltaHCount != fActiveArea.W())
    return false;
  if (fBlackLevelDeltaVCount != 0 && fBlackLevelDeltaVCount != fActiveArea.H())
    return false;

  // 12. White levels.
  for (uint32_t j = 0; j < fSamplesPerPixel; ++j) {
    const double level = fWhiteLevel[j];
    // With a linearisation table the level applies to the table's 16-bit output, not to the stored
    // samples. So 12-bit data is limited to 4095 without a table and to 65535 with one.
    const double limit = fLinearizationTableCount != 0
                             ? 65535.0
                             : MaxValueForBits(fBitsPerSample[j]);
    if (level < 1.0 || level > limit) return false;
  }

  // 13. Scale and crop.
  if (fDefaultScaleH.AsReal64() <= 0.0 || fDefaultScaleV.AsReal64() <= 0.0)
    return false;
  if (fBestQualityScale.AsReal64() < 1.0) return false;
  const double activeW = fActiveArea.W();
  const double activeH = fActiveArea.H();
  const double originH = fDefaultCropOriginH.AsReal64();
  const double originV = fDefaultCropOriginV.AsReal64();
  const double sizeH = fDefaultCropSizeH.AsReal64();
  const double sizeV = fDefaultCropSizeV.AsReal64();
  // The origin is relative to the active area, so it is compared with that area's size and not
  // with image coordinates.
  if (originH >= activeW || originV >= activeH) return false;
  if (sizeH <= 0.0 || sizeV <= 0.0 || sizeH > activeW || sizeV > activeH)
    return false;
  // Origin and size must also fit together: in 4000 active columns an origin of 8 allows a size of
  // 3992, but not 3993.
  if (originH + sizeH > activeW || originV + sizeV > activeH) return false;

  // 14. Row interleaving.
  if (fRowInterleaveFactor != 1) {
    // There cannot be more interleaved fields than rows, and files using them must ask for a 1.2
    // reader.
    if (fRowInterleaveFactor < 1 || fRowInterleaveFactor > fImageLength ||
        shared.fDNGBackwardVersion < dngVersion_1_2_0_0) {
      return false;
    }
  }

  // 15. Sub-tile blocks.
  if (fSubTileBlockRows != 1 || fSubTileBlockCols != 1) {
    // Once either size differs from 1, at least two rows are needed, so a block of 1 row by 4
    // columns is refused. Blocks must also divide the tile evenly in both directions.
    if (fSubTileBlockRows < 2 || fSubTileBlockCols < 1 ||
        fSubTileBlockRows > fTileLength || fSubTileBlockCols > fTileWidth ||
        fTileLength % fSubTileBlockRows != 0 ||
        fTileWidth % fSubTileBlockCols != 0 ||
        shared.fDNGBackwardVersion < dngVersion_1_2_0_0) {
      return false;
    }
  }

  return true;
}

// Counts a partly filled last column as a whole one; gives 0 while the tile width is still 0.
uint32_t dng_ifd::TileColumns() const {
  return uint32_t(CeilDiv(fImageWidth, fTileWidth));
}

uint32_t dng_ifd::TileRows() const {
  return uint32_t(CeilDiv(fImageLength, fTileLength));
}

uint64_t dng_ifd::TileCount() const {
  uint64_t count = uint64_t(TileColumns()) * TileRows();
  // In planar layout each sample has its own set of tiles, so 12 tiles with 3 samples become 36.
  if (fPlanarConfiguration == pcPlanar) count *= fSamplesPerPixel;
  return count;
}

dng_rect_int32 dng_ifd::TileBounds(uint32_t tileRow, uint32_t tileCol) const {
  const int64_t top = int64_t(tileRow) * fTileLength;
  const int64_t left = int64_t(tileCol) * fTileWidth;
  // The sums are made in 64 bits so that an edge beyond 32-bit coordinates can be detected below
  // rather than wrap.
  int64_t bottom = top + fTileLength;
  const int64_t right = left + fTileWidth;
  // The last strip ends with the image, while tiles keep their full size and may reach past it. At
  // length 1000 and tile length 256, row 3 covers 768 to 1000 as a strip and 768 to 1024 as a
  // tile.
  if (fUsesStrips && bottom > int64_t(fImageLength)) bottom = fImageLength;
  if (bottom > INT32_MAX || right > INT32_MAX) ThrowBadFormat("tile bounds");
  return dng_rect_int32(int32_t(top), int32_t(left), int32_t(bottom),
                        int32_t(right));
}

uint32_t dng_ifd::UncompressedTileBytes(const dng_rect_int32& area) const {
  // The size of compressed data does not follow from the area, so 0 means unknown here.
  if (fCompression != ccUncompressed) return 0;
  uint64_t bitsPerRow = uint64_t(area.W()) * fBitsPerSample[0];
  if (fPlanarConfiguration == pcInterleaved) bitsPerRow *= fSamplesPerPixel;
  // Each row is padded to a whole byte: 101 samples of 12 bits are 1212 bits, which take 152
  // bytes.
  uint64_t bytesPerRow = (bitsPerRow + 7) / 8;
  // With interleaved rows each sample has its own padded row, so the factor comes after the
  // rounding and not before it.
  if (fPlanarConfiguration == pcRowInterleaved) bytesPerRow *= fSamplesPerPixel;
  const uint64_t bytes = bytesPerRow * area.H();
  if (bytes > 0xFFFFFFFFull) ThrowBadFormat("tile too large");
  return uint32_t(bytes);
}

// Makes the whole image one strip, so for a non-empty image TileColumns and TileRows both give 1.
void dng_ifd::UseSingleStrip() {
  fTileWidth = fImageWidth;
  fTileLength = fImageLength;
  fUsesTiles = false;
  fUsesStrips = true;
}

// Picks roughly square tiles near the byte budget, then evens them out so the last one is not a
// thin rest. The size is a target: rounding up to whole cells can exceed it.
void dng_ifd::ChooseTileSize(uint32_t bytesPerTile, uint32_t cellWidth,
                             uint32_t cellHeight) {
  if (cellWidth == 0) cellWidth = 1;
  if (cellHeight == 0) cellHeight = 1;
  const uint32_t bytesPerSample = (fBitsPerSample[0] + 7) / 8;
  const uint64_t perPixel = uint64_t(bytesPerSample) * fSamplesPerPixel;
  // Samples count as whole bytes, so 12 bits take 2. A budget of 131072 bytes with one such sample
  // gives 65536 pixels, hence a first width of 256.
  const uint64_t pixels = perPixel ? bytesPerTile / perPixel : 0;

  uint64_t width = uint64_t(std::floor(std::sqrt(double(pixels)) + 0.5));
  if (width > fImageWidth) width = fImageWidth;
  if (width == 0) width = 1;
  fTileWidth = uint32_t(width);
  // TileColumns reads fTileWidth, so the first guess must be stored before this line. For 6000
  // columns, 256 gives 24 tiles; 6000 / 24 is 250, and a cell width of 16 rounds that up to 256.
  fTileWidth = uint32_t(
      cellWidth * CeilDiv(CeilDiv(fImageWidth, TileColumns()), cellWidth));

  // Uses the final width, not the first guess, so that rounding the width up makes the tile
  // shorter instead of larger.
  uint64_t length = fTileWidth ? pixels / fTileWidth : 0;
  if (length > fImageLength) length = fImageLength;
  if (length < 1) length = 1;
  fTileLength = uint32_t(length);
  fUsesTiles = true;
  fUsesStrips = false;
  // Evens out the height in the same way: 4000 rows at 256 make 16 tiles of 250, or 256 with cells
  // of 16. TileRows needs the stored guess here as well.
  fTileLength = uint32_t(
      cellHeight * CeilDiv(CeilDiv(fImageLength, TileRows()), cellHeight));
}

// Fits as many full-width rows as the byte budget allows, then evens out the strips and rounds up
// to whole cells. With 131072 bytes, 2 bytes per pixel and 6000 columns this gives 10 rows, or 16
// when cells are 8 high.
void dng_ifd::ChooseStripSize(uint32_t bytesPerStrip, uint32_t cellHeight) {
  if (cellHeight == 0) cellHeight = 1;
  const uint32_t bytesPerSample = (fBitsPerSample[0] + 7) / 8;
  const uint64_t perPixel = uint64_t(bytesPerSample) * fSamplesPerPixel;
  fTileWidth = fImageWidth;
  uint64_t rows =
      (perPixel && fImageWidth) ? bytesPerStrip / perPixel / fImageWidth : 0;
  if (rows > fImageLength) rows = fImageLength;
  // A single row is the minimum, even when it alone is larger than the budget.
  if (rows < 1) rows = 1;
  fTileLength = uint32_t(rows);
  fUsesStrips = true;
  fUsesTiles = false;
  fTileLength = uint32_t(
      cellHeight * CeilDiv(CeilDiv(fImageLength, TileRows()), cellHeight));
}

// Floating point is tested first and gives ttFloat whatever the bit depth. Integers take the
// smallest type that holds them, so 12 bits become ttShort.
uint32_t dng_ifd::SampleTiffType() const {
  if (fSampleFormat[0] == sfFloatingPoint) return ttFloat;
  if (fBitsPerSample[0] <= 8) return ttByte;
  if (fBitsPerSample[0] <= 16) return ttShort;
  return ttLong;
}

// True for 8-bit unsigned JPEG data that is either one-sample grey or interleaved three-sample
// YCbCr. Raw data and RGB give false even when compressed as JPEG.
bool dng_ifd::IsPlainJpeg() const {
  if (fCompression != ccJPEG || fBitsPerSample[0] != 8 ||
      fSampleFormat[0] != sfUnsignedInteger) {
    return false;
  }
  if (fPhotometricInterpretation == piBlackIsZero) return fSamplesPerPixel == 1;
  if (fPhotometricInterpretation == piYCbCr)
    return fSamplesPerPixel == 3 && fPlanarConfiguration == pcInterleaved;
  return false;
}
