// One TIFF image directory of a DNG: the parsed tag values, their defaults,
// the DNG validity checks and the tile/strip layout of the image.
#pragma once

#include <cstdint>

#include "dng/base/dng_rational.h"
#include "dng/base/dng_rect.h"
#include "dng/io/dng_preview_info.h"

class dng_host;
class dng_image;
class dng_shared;
class dng_stream;

class dng_ifd {
 public:
  static constexpr uint32_t kMaxTileInfo = 32;
  static constexpr uint32_t kMaxBlackPattern = 8;
  static constexpr uint32_t kMaxSamplesPerPixel = 4;
  static constexpr uint32_t kMaxCFAPattern = 8;
  static constexpr uint32_t kMaxMaskedAreas = 4;
  static constexpr uint64_t kNoPosition = ~uint64_t(0);

  bool fUsesNewSubFileType = false;
  uint32_t fNewSubFileType = 0;

  uint32_t fImageWidth = 0;
  uint32_t fImageLength = 0;

  uint32_t fBitsPerSample[kMaxSamplesPerPixel] = {};

  uint32_t fCompression = 1;
  uint32_t fPredictor = 1;
  uint32_t fPhotometricInterpretation = 0xFFFFFFFFu;
  uint32_t fFillOrder = 1;

  uint32_t fOrientation = 0;
  uint32_t fOrientationType = 0;
  uint64_t fOrientationOffset = kNoPosition;
  bool fOrientationBigEndian = false;

  uint32_t fSamplesPerPixel = 1;
  uint32_t fPlanarConfiguration = 1;

  double fXResolution = 0.0;
  double fYResolution = 0.0;
  uint32_t fResolutionUnit = 0;

  bool fUsesStrips = false;
  bool fUsesTiles = false;

  uint32_t fTileWidth = 0;
  uint32_t fTileLength = 0;

  uint32_t fTileOffsetsType = 0;
  uint32_t fTileOffsetsCount = 0;
  uint64_t fTileOffsetsOffset = 0;
  uint64_t fTileOffset[kMaxTileInfo] = {};

  uint32_t fTileByteCountsType = 0;
  uint32_t fTileByteCountsCount = 0;
  uint64_t fTileByteCountsOffset = 0;
  uint32_t fTileByteCount[kMaxTileInfo] = {};

  uint32_t fSubIFDsCount = 0;
  uint64_t fSubIFDsOffset = 0;

  uint32_t fExtraSamplesCount = 0;
  uint32_t fExtraSamples[kMaxSamplesPerPixel] = {};

  uint32_t fSampleFormat[kMaxSamplesPerPixel] = {1, 1, 1, 1};

  uint32_t fJPEGTablesCount = 0;
  uint64_t fJPEGTablesOffset = 0;

  uint64_t fJPEGInterchangeFormat = 0;
  uint32_t fJPEGInterchangeFormatLength = 0;

  double fYCbCrCoefficientR = 0.0;
  double fYCbCrCoefficientG = 0.0;
  double fYCbCrCoefficientB = 0.0;
  uint32_t fYCbCrSubSampleH = 0;
  uint32_t fYCbCrSubSampleV = 0;
  uint32_t fYCbCrPositioning = 0;
  double fReferenceBlackWhite[6] = {};

  uint32_t fCFARepeatPatternRows = 0;
  uint32_t fCFARepeatPatternCols = 0;
  uint8_t fCFAPattern[kMaxCFAPattern][kMaxCFAPattern];
  uint8_t fCFAPlaneColor[kMaxSamplesPerPixel] = {0, 1, 2, 255};
  uint32_t fCFALayout = 1;

  uint32_t fLinearizationTableType = 0;
  uint32_t fLinearizationTableCount = 0;
  uint64_t fLinearizationTableOffset = 0;

  uint32_t fBlackLevelRepeatRows = 1;
  uint32_t fBlackLevelRepeatCols = 1;
  double fBlackLevel[kMaxBlackPattern][kMaxBlackPattern][kMaxSamplesPerPixel] =
      {};

  uint32_t fBlackLevelDeltaHType = 0;
  uint32_t fBlackLevelDeltaHCount = 0;
  uint64_t fBlackLevelDeltaHOffset = 0;
  uint32_t fBlackLevelDeltaVType = 0;
  uint32_t fBlackLevelDeltaVCount = 0;
  uint64_t fBlackLevelDeltaVOffset = 0;

  double fWhiteLevel[kMaxSamplesPerPixel] = {-1.0, -1.0, -1.0, -1.0};

  dng_ratio_u32 fDefaultScaleH{1, 1};
  dng_ratio_u32 fDefaultScaleV{1, 1};
  dng_ratio_u32 fBestQualityScale{1, 1};
  dng_ratio_u32 fDefaultCropOriginH{0, 1};
  dng_ratio_u32 fDefaultCropOriginV{0, 1};
  dng_ratio_u32 fDefaultCropSizeH{0, 0};
  dng_ratio_u32 fDefaultCropSizeV{0, 0};
  uint32_t fBayerGreenSplit = 0;
  dng_ratio_u32 fChromaBlurRadius{0, 0};
  dng_ratio_u32 fAntiAliasStrength{1, 1};

  dng_rect_int32 fActiveArea;
  uint32_t fMaskedAreaCount = 0;
  dng_rect_int32 fMaskedArea[kMaxMaskedAreas];

  uint32_t fRowInterleaveFactor = 1;
  uint32_t fSubTileBlockRows = 1;
  uint32_t fSubTileBlockCols = 1;

  dng_preview_info fPreviewInfo;

  uint32_t fOpcodeList1Count = 0;
  uint64_t fOpcodeList1Offset = 0;
  uint32_t fOpcodeList2Count = 0;
  uint64_t fOpcodeList2Offset = 0;
  uint32_t fOpcodeList3Count = 0;
  uint64_t fOpcodeList3Offset = 0;

  // Set only by the raw engine's directories: lossless JPEG data where
  // difference category 16 is followed by 16 bits, and a right shift for
  // uncompressed samples.
  bool fLosslessJPEGBug16 = false;
  uint32_t fSampleBitShift = 0;

  uint64_t fThisIFD = 0;
  uint64_t fNextIFD = 0;

  dng_ifd();
  dng_ifd(const dng_ifd&) = default;
  dng_ifd& operator=(const dng_ifd&) = default;
  virtual ~dng_ifd();

  // The stream stands at the tag's value. True when the tag was consumed.
  [[nodiscard]] virtual bool ParseTag(dng_stream& stream, uint32_t parentCode,
                                      uint32_t tagCode, uint32_t tagType,
                                      uint32_t tagCount, uint64_t tagOffset);

  virtual void FinishParse();

  virtual bool IsValidDng(const dng_shared& shared, uint32_t parentCode);

  uint32_t TileColumns() const;
  uint32_t TileRows() const;
  // Columns x rows, times SamplesPerPixel for planar data; 64 bits since a
  // malformed layout can exceed 32.
  uint64_t TileCount() const;

  // Strips are cut at ImageLength; tiles are not. Bad format when the
  // rectangle does not fit 32-bit coordinates.
  dng_rect_int32 TileBounds(uint32_t tileRow, uint32_t tileCol) const;

  // Bytes of an uncompressed area; 0 for compressed data. Bad format when
  // the count does not fit 32 bits.
  virtual uint32_t UncompressedTileBytes(const dng_rect_int32& area) const;

  void UseSingleStrip();
  void ChooseTileSize(uint32_t bytesPerTile, uint32_t cellWidth = 1,
                      uint32_t cellHeight = 1);
  void ChooseStripSize(uint32_t bytesPerStrip, uint32_t cellHeight = 1);

  virtual uint32_t SampleTiffType() const;
  virtual bool IsPlainJpeg() const;

  virtual bool ImageReadable() const;
  // Throws unless every strip or tile lies inside the stream, so that an
  // image is only allocated for data that can be there.
  void CheckImageDataPresent(dng_stream& stream) const;
  virtual void ReadImageInto(dng_host& host, dng_stream& stream,
                             dng_image& image) const;

  [[nodiscard]] virtual bool CheckCfaPattern(const dng_shared& shared,
                                             uint32_t parentCode);

 private:
  [[nodiscard]] bool ParseTileInfoTag(dng_stream& stream, uint32_t tagType,
                                      uint32_t tagCount, bool offsets);
};
