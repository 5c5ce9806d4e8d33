// Purely radial lens warps of DNG opcode lists, done fast: the radial-warp
// stage looks each pixel's squared radius up in a per-plane table of 8192
// radius ratios and resamples the source with fixed-point bicubic weights,
// and the engine's WarpRectilinear opcode runs it through a pipe. Warps
// with tangential terms keep the DNG layer's generic per-pixel warp.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_resample.h"
#include "dng/opcodes/dng_warp_opcodes.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_negative;

class fk_stage_radial_warp : public fk_pipe_stage {
 public:
  static constexpr uint32_t kTableSize = 8192;

  // Takes the parameters; spreads one plane's coefficients to `planes`.
  // Program errors for 0 or more than 4 planes, parameters that do not
  // suit the negative and tangential terms.
  fk_stage_radial_warp(const dng_rect_int32& imageBounds, uint32_t planes,
                       const dng_negative& negative,
                       std::unique_ptr<dng_warp_params> params);
  ~fk_stage_radial_warp() override;

  // Once, before the pipe runs: a warped radius that is negative or falls
  // anywhere on [0, 1] is the error 100001.
  void BuildTables(dng_host& host);

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  dng_rect_int32 MapArea(const dng_rect_int32& area) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;

  int32_t CenterRow() const { return fCenterRow; }
  int32_t CenterCol() const { return fCenterCol; }
  // Largest distance from the optical centre to a corner, in pixels with
  // rows stretched to square.
  double MaxRadius() const { return fMaxRadius; }
  float IndexScale() const { return fIndexScale; }
  const float* Table(uint32_t plane) const { return fTable[plane]; }
  const dng_warp_params& Params() const { return *fParams; }

 private:
  // The first-tap-free source position of (row, col) of `plane`.
  void MapPoint(int32_t row, int32_t col, uint32_t plane, float& srcRow,
                float& srcCol) const;

  std::unique_ptr<dng_warp_params> fParams;
  int32_t fCenterRow = 0;
  int32_t fCenterCol = 0;
  dng_rect_int32 fBounds;
  double fMaxRadius = 0;
  double fInvMaxRadius = 0;
  double fInvMaxRadius2 = 0;
  std::unique_ptr<dng_memory_block> fBlock[4];
  const float* fTable[4] = {};
  dng_resample_weights_2d fWeights;
  double fD = 1;
  double fD2 = 1;
  float fD2f = 1;
  float fIndexScale = 0;
  // The largest factor by which the warp stretches distances: the larger
  // of the radius ratio and the warped radius's slope.
  double fMaxStretch = 1;
};

// The engine's WarpRectilinear opcode: the DNG layer's, applied by the
// radial-warp stage when it has no tangential terms.
class fk_opcode_WarpRectilinear : public dng_opcode_WarpRectilinear {
 public:
  fk_opcode_WarpRectilinear(const dng_warp_params_rectilinear& params,
                            uint32_t flags);
  explicit fk_opcode_WarpRectilinear(dng_stream& stream);

  void Apply(dng_host& host, dng_negative& negative,
             std::unique_ptr<dng_image>& image) override;
};
