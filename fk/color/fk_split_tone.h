// Split toning: shadows and highlights tinted with two hues. Each channel
// gets its own tone curve, a cubic with a chosen slope at black and at
// white placed around the balance point, built into a 16-bit table.
#pragma once

#include <cstdint>
#include <memory>

#include "fk/color/fk_div_map.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_memory_block;
class fk_adjust_set;
class fk_pipe;

struct fk_split_tone_params {
  double shadowHue = 0.0;
  double shadowSaturation = 0.0;
  double highlightHue = 0.0;
  double highlightSaturation = 0.0;
  double balance = 0.0;
};

// Preview options of a render request that force full saturation.
enum : uint32_t {
  kSplitTonePreviewNone = 0,
  kSplitTonePreviewShadows = 1,
  kSplitTonePreviewHighlights = 2,
  kSplitTonePreviewBoth = 3
};

// The settings' five values with the preview overrides; true when either
// saturation is not 0 (always with a preview).
bool ReadSplitToneParams(fk_split_tone_params& params,
                         const fk_adjust_set& settings, uint32_t preview);

// Per-channel (red, green, blue) factors for a hue (degrees) and amount
// (0..1) between `low` and `high`; `negative` mirrors the tint. With
// amount 0 every factor is 1.
void SplitToneHueFactors(double hue, double amount, double low, double high,
                         bool negative, double factors[3]);

class fk_stage_SplitTone : public fk_pipe_stage {
 public:
  fk_stage_SplitTone();
  ~fk_stage_SplitTone() override;

  void Initialize(dng_host& host, const fk_split_tone_params& params);

  double ShadowFactor(uint32_t k) const { return fShadow[k]; }
  // 3 minus the highlight factor.
  double HighlightValue(uint32_t k) const { return fHighlight[k]; }
  double Balance() const { return fBalance; }
  const uint16_t* Table(uint32_t k) const;

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  void ComputeCurves(const fk_split_tone_params& params);
  void BuildTable(dng_host& host, uint32_t k);

  double fShadow[3] = {1.0, 1.0, 1.0};
  double fHighlight[3] = {2.0, 2.0, 2.0};
  double fBalance = 0.5;
  std::unique_ptr<fk_div_map> fMap;
  std::unique_ptr<dng_memory_block> fTable[3];
};

// Nothing unless ReadSplitToneParams is true.
void AppendSplitToneStage(dng_host& host, fk_pipe& pipe,
                          const fk_adjust_set& settings, uint32_t preview);
