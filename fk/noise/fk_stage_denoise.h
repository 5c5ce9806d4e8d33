// The pyramid noise reduction of current process versions. It works on
// tiles holding luminance (plane 0, signed-offset) and two colour
// differences (planes 1 and 2, centred on 0): the luminance through a
// pyramid of up to four levels, each smoothed by the level procedure of
// fk_denoise_luma.h and guided by the smoothed coarser level; the colour
// differences at half size through a luminance-guided float filter, with
// the detail they lose on the way down optionally cored and put back.
#pragma once

#include <cstdint>
#include <vector>

#include "fk/noise/fk_denoise_pyramid.h"
#include "fk/pipe/fk_pipe_stage.h"

class fk_denoise_params;

// What the stage takes from the render's denoise parameters.
struct fk_denoise_stage_values {
  bool doLuminance = false;
  bool doColor = false;
  int32_t colorDetailEnabled = 0;
  bool fastLuminance = false;
  // Per level, finest first; thresholds in 16-bit units.
  float lumStrongThreshold[4] = {};
  float lumWeakThreshold[4] = {};
  float lumRangeWeight[4] = {};
  float lumStrength[4] = {};
  int32_t colorRadius = 0;
  double colorSpatialWeight = 1.0;
  double colorRangeWeightY = 1.0;
  double colorRangeWeightR = 1.0;
  double colorRangeWeightB = 1.0;
  double colorDetail = 1.0;
  int32_t rankCode = 0;
  double coringWeight = 0.0;
  bool hasColorDetail = false;

  static fk_denoise_stage_values From(const fk_denoise_params& params);
};

class fk_stage_denoise : public fk_pipe_stage {
 public:
  static constexpr uint32_t kFloatPlanes = 5;

  explicit fk_stage_denoise(const fk_denoise_stage_values& values);

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  int32_t Levels() const { return fLevels; }
  int32_t LumBorder() const { return fLumBorder; }
  int32_t BaseBorder() const { return fBaseBorder; }
  int32_t FullBorder() const { return fFullBorder; }
  uint32_t PlaneCount16() const { return fPlaneCount16; }
  // Luminance (k = 0) and colour-difference planes of a level; -1 where
  // the level has none.
  int32_t LevelPlane(int32_t level, int32_t k) const {
    return fLevelPlanes[level][k];
  }
  int32_t DetailPlane(int32_t level, int32_t k) const {
    return fDetailPlanes[level][k];
  }
  // The coring of the colour detail (empty without it).
  const std::vector<uint16_t>& CoringTable() const { return fCoringTable; }
  uint32_t ScratchSize16() const { return fScratchSize16; }
  uint32_t ScratchSize32() const { return fScratchSize32; }

 private:
  struct Geometry;
  Geometry MakeGeometry(const dng_rect_int32& dstArea) const;
  void RunColor(fk_pipe_buffer_16& work, fk_pipe_buffer_32& floats,
                const Geometry& g);
  void RunLuminance(fk_pipe_buffer_16& buffer, fk_pipe_buffer_16& work,
                    const Geometry& g);

  fk_denoise_stage_values fValues;
  int32_t fLumBorder = 0;
  int32_t fLevels = 2;
  int32_t fCoarsest = 1;
  int32_t fAlignment = 2;
  int32_t fAlignMask = 1;
  int32_t fBaseBorder = 0;
  int32_t fFullBorder = 0;
  uint32_t fPlaneCount16 = 8;
  uint32_t fScratchSize16 = 0;
  uint32_t fScratchSize32 = 0;
  int32_t fLevelPlanes[4][3] = {};
  int32_t fDetailPlanes[4][3] = {};
  fk_chroma_filter fChroma;
  std::vector<uint16_t> fCoringTable;
};
