// Balancing the two kinds of green site of a Bayer mosaic (greens on red
// rows and on blue rows), which otherwise leave a fine maze after
// demosaicing: the log-domain curves the mosaic is balanced in, the stage
// that moves each green half-way toward the smooth local offset between
// the kinds (within per-camera limits), the camera table of those limits,
// and the per-channel gains that make a neutral grey read alike.
#pragma once

#include <cstdint>

#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_1d_table.h"
#include "dng/color/dng_matrix.h"
#include "fk/camera/fk_green_split.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;

// E(x) = 1 + ln(0.99 x + 0.01) / ln 100: E(0) = 0, E(1) = 1.
class fk_function_log_encode : public dng_1d_function {
 public:
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;
};

// The inverse of the log encode.
class fk_function_log_decode : public dng_1d_function {
 public:
  double Evaluate(double y) const override;
  double EvaluateInverse(double x) const override;
};

// B(x) = E(2x) - 1: B(r / 2) is about the log difference a ratio r makes.
class fk_function_log_encode_green_balance : public dng_1d_function {
 public:
  double Evaluate(double x) const override;
};

class fk_stage_bayer_balance3 : public fk_pipe_stage {
 public:
  // `gains` are the channel gains of the Bayer gain stage before it.
  fk_stage_bayer_balance3(dng_host& host, const fk_green_split_params& split,
                          const dng_vector& gains);

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst) override;

  const fk_green_split_params& Split() const { return fSplit; }

 private:
  fk_green_split_params fSplit;
  dng_vector fGains;
  uint32_t fScratchSize = 0;
  float fW0, fW1, fW2, fW3;
  dng_1d_table fBalanceTable;
  dng_1d_table fDecodeTable;
};

// The green-split limits of a camera model (ASCII case ignored) at an ISO
// speed and a noise-reduction-applied value; no limits when unlisted.
fk_green_split_params GreenSplitForCamera(const char* model, uint32_t iso,
                                          double noiseReductionApplied);

// Gains (at most 1, the weakest channel's exactly 1) from a camera white;
// a missing or implausible white uses (0.4, 1, 0.6).
dng_vector ComputeBayerGains(const dng_vector& cameraWhite);
