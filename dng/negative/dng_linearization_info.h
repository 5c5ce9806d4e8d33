// Linearisation of raw samples: the optional table, black levels (a small
// repeating pattern plus per-row and per-column deltas) and white levels
// that turn the stage-1 raw image into the stage-2 image, where each
// plane's white maps to the top of the output range.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_rational.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_area_task.h"

class dng_host;
class dng_image;
class dng_info;
class dng_negative;
class dng_stream;

class dng_linearization_info {
 public:
  static constexpr uint32_t kMaxMaskedAreas = 4;
  static constexpr uint32_t kMaxBlackPattern = 8;
  static constexpr uint32_t kMaxPlanes = 4;

  dng_rect_int32 fActiveArea;

  uint32_t fMaskedAreaCount = 0;
  dng_rect_int32 fMaskedArea[kMaxMaskedAreas];

  // uint16 entries; indices past the end use the last one.
  std::unique_ptr<dng_memory_block> fLinearizationTable;

  uint32_t fBlackLevelRepeatRows = 1;
  uint32_t fBlackLevelRepeatCols = 1;
  double fBlackLevel[kMaxBlackPattern][kMaxBlackPattern][kMaxPlanes] = {};

  // Doubles, one per column (row) of the active area.
  std::unique_ptr<dng_memory_block> fBlackDeltaH;
  std::unique_ptr<dng_memory_block> fBlackDeltaV;

  double fWhiteLevel[kMaxPlanes] = {65535.0, 65535.0, 65535.0, 65535.0};

  int32_t fBlackDenom = 256;

  dng_linearization_info();
  virtual ~dng_linearization_info();
  dng_linearization_info(const dng_linearization_info&) = delete;
  dng_linearization_info& operator=(const dng_linearization_info&) = delete;

  // Reads the values of the main image directory; tables come from the
  // stream. End of file, before any allocation, for tables that lie
  // beyond the stream.
  virtual void ParseFromInfo(dng_host& host, dng_stream& stream,
                             dng_info& info);

  // An empty active area becomes the stage-1 image's bounds.
  virtual void FinishParse(dng_host& host, dng_negative& negative);

  // Fills `dstImage` (the active area's size) from `srcImage`.
  virtual void Linearize(dng_host& host, const dng_image& srcImage,
                         dng_image& dstImage);

  // The largest black any pixel of the plane can get.
  double MaxBlackLevel(uint32_t plane) const;

  // A pattern entry over the black denominator; negative levels give 0.
  dng_ratio_u32 BlackLevelRatio(uint32_t row, uint32_t col,
                                uint32_t plane) const;

  uint32_t RowBlackCount() const;
  uint32_t ColumnBlackCount() const;
  dng_ratio_s32 RowBlackRatio(uint32_t index) const;
  dng_ratio_s32 ColumnBlackRatio(uint32_t index) const;

  // Rounds every black to the denominator, which is lowered first so that
  // the largest black still fits 32 bits.
  void RoundBlacks();

  // Deltas as doubles, or null.
  const double* RowBlacks() const;
  const double* ColumnBlacks() const;
};

// Tables and per-tile work for one plane.
class dng_linearize_plane {
 public:
  dng_linearize_plane(dng_host& host, const dng_linearization_info& info,
                      const dng_image& srcImage, dng_image& dstImage,
                      uint32_t plane);
  ~dng_linearize_plane();
  dng_linearize_plane(const dng_linearize_plane&) = delete;
  dng_linearize_plane& operator=(const dng_linearize_plane&) = delete;

  // `srcTile` is in stage-1 coordinates.
  void Process(const dng_rect_int32& srcTile);

 private:
  const dng_image& fSrcImage;
  dng_image& fDstImage;
  uint32_t fPlane;
  dng_rect_int32 fActiveArea;
  uint32_t fSrcPixelType;
  uint32_t fDstPixelType;
  bool fReal32 = false;
  float fScale = 0.0f;

  // 65536 entries indexed by the stored value: uint16, int32 (24.8 fixed
  // point) or float, as the paths need.
  std::unique_ptr<dng_memory_block> fLookupTable;

  uint32_t fBlack_2D_rows = 0;
  uint32_t fBlack_2D_cols = 0;
  std::unique_ptr<dng_memory_block> fBlack_2D_buffer;

  uint32_t fBlack_1D_rows = 0;
  std::unique_ptr<dng_memory_block> fBlack_1D_buffer;
};

class dng_linearize_image : public dng_area_task {
 public:
  dng_linearize_image(dng_host& host, const dng_linearization_info& info,
                      const dng_image& srcImage, dng_image& dstImage);
  ~dng_linearize_image() override;

  dng_rect_int32 RepeatArea1() const override;
  dng_rect_int32 RepeatArea2() const override;

  void ProcessTile(uint32_t threadIndex, const dng_rect_int32& tile,
                   dng_abort_sniffer* sniffer) override;

 private:
  const dng_image& fSrcImage;
  dng_image& fDstImage;
  dng_rect_int32 fActiveArea;
  std::unique_ptr<dng_linearize_plane> fPlaneTask[4];
};
