// The Bayer demosaic core: a float pipe stage that turns a one-plane
// mosaic in the canonical phase (green where row + column is odd) into
// three full planes. Green is interpolated along the direction its
// gradients and activity favour, blended where both are likely; red and
// blue follow from colour differences; noisy captures get an edge-aware
// refinement of the blended sites. Six row passes through the kernel
// table, over a nine-plane per-thread scratch buffer.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_pipe_stage.h"

class fk_stage_bayer_core3 : public fk_pipe_stage {
 public:
  // `noiseScale` is the mosaic's noise scale (1 for clean captures); the
  // quick flag turns the refinement off.
  fk_stage_bayer_core3(double noiseScale, bool quick);

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst) override;

  float RefinementStrength() const { return fE; }
  float BlendContrast() const { return fK; }
  int32_t Border() const { return fBorder; }

 private:
  uint32_t fScratchSize = 0;
  bool fQuick;
  float fAngleThreshold = 22.5f;
  float fAngleScale = 1.0f / 45.0f;
  float fNoiseScale;
  float fE = 0.0f;
  float fK = 0.5f;
  float fRaiseLimit = 1500.0f / 65535.0f;
  float fLowerLimit = 750.0f / 65535.0f;
  int32_t fBorder = 8;
};

// Approximate angle of the vector (b, a) in degrees, 0 (a much smaller)
// to 90; 0 when both are 0.
float ApproxAngleDegrees(float a, float b);
// Where between the two directions a blended site lies (0 horizontal,
// 1 vertical), and that position with contrast k applied.
float BayerBlendPosition(float F, float E, float angleThreshold,
                         float angleScale);
float BayerBlendContrast(float t, float k);
// The green of a red/blue site from its two angles (F of the gradients,
// E of the activity) and its horizontal and vertical estimates; `weight`
// receives the refinement weight (0 unless blended).
float BayerChooseGreen(float F, float E, float gH, float gV,
                       float angleThreshold, float angleScale, float e, float k,
                       float& weight);
