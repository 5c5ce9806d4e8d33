// Colour adjustments by hue band and the colour-related local corrections:
// the HSL tuner (hue, saturation and luminance shifts in eight bands,
// vibrance, and local brightness, contrast and saturation), the luminance
// tuner that takes its place when the render is gray, and local colour
// toning. All three work on float tiles in place and follow the settings'
// local corrections.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_pipe_stage.h"
#include "fk/pipe/fk_stage_local_correction.h"
#include "fk/settings/fk_hue_bands.h"

class fk_adjust_set;
class fk_render_context;
class fk_tone_setup;

// Table steps over one turn of hue (12 per sextant).
inline constexpr uint32_t kHueTableSteps = 72;

// Per 5 degrees of hue, with the first two samples repeated at the end:
// the new hue in sextants (0..6 plus an offset of 6 when the first entry
// would be negative), and the saturation and luminance changes (-1..1).
struct fk_hue_tables {
  float hue[kHueTableSteps + 2];
  float sat[kHueTableSteps + 2];
  float lum[kHueTableSteps + 2];
};

// Band values are -1..1. A hue band moves its hue by up to 30 degrees, or
// 0.9 of the gap to the neighbour it moves towards when that is larger.
fk_hue_tables BuildHueTables(const fk_hue_bands& hue, const fk_hue_bands& sat,
                             const fk_hue_bands& lum);

class fk_stage_HSLTuner : public fk_stage_local_correction<fk_pipe_stage> {
 public:
  // `midGray` is the linear value the render's tone sends to mid-gray.
  fk_stage_HSLTuner(fk_render_context& context, double midGray);
  // Parts given directly (tests, and callers without a render).
  fk_stage_HSLTuner(dng_memory_allocator& allocator,
                    const fk_local_corrections& corrections,
                    const fk_mask_set& maskSet, const fk_adjust_set& set,
                    double midGray);

  const fk_hue_tables& Tables() const { return fTables; }
  bool HasBands() const { return fHSL; }
  float Vibrance() const { return fVibrance; }
  bool LocalLuminance() const { return fLocalLuminance; }
  bool LocalContrast() const { return fLocalContrast; }
  bool LocalSaturation() const { return fLocalSaturation; }
  float MidGray() const { return fMidGray; }

  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;

 private:
  void Init(const fk_adjust_set& set, double midGray);

  fk_hue_tables fTables{};
  bool fHSL = false;
  float fVibrance = 0.0f;
  uint32_t fBandSize = 0;
  bool fLocalLuminance = false;
  bool fLocalContrast = false;
  bool fLocalSaturation = false;
  uint32_t fMaskSize = 0;
  float fMidGray = 0.5f;
};

class fk_stage_LuminanceTuner
    : public fk_stage_local_correction<fk_pipe_stage> {
 public:
  fk_stage_LuminanceTuner(fk_render_context& context, double midGray);
  fk_stage_LuminanceTuner(dng_memory_allocator& allocator,
                          const fk_local_corrections& corrections,
                          const fk_mask_set& maskSet, double midGray);

  bool LocalLuminance() const { return fLocalLuminance; }
  bool LocalContrast() const { return fLocalContrast; }
  float MidGray() const { return fMidGray; }

  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;

 private:
  void Init(double midGray);

  bool fLocalLuminance = false;
  bool fLocalContrast = false;
  uint32_t fMaskSize = 0;
  float fMidGray = 0.5f;
};

class fk_stage_LocalColorToning
    : public fk_stage_local_correction<fk_pipe_stage> {
 public:
  explicit fk_stage_LocalColorToning(fk_render_context& context);
  fk_stage_LocalColorToning(dng_memory_allocator& allocator,
                            const fk_local_corrections& corrections,
                            const fk_mask_set& maskSet);

  bool UsesBlueYellow() const { return fBlueYellow; }
  bool UsesMagentaGreen() const { return fMagentaGreen; }

  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;
  // Forwards the toning hue and saturation lists (6 and 7): the two mask
  // parameters are derived from them and have no lists of their own.
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;

 private:
  void Init();

  bool fBlueYellow = false;
  bool fMagentaGreen = false;
  uint32_t fBlueYellowSize = 0;
  uint32_t fMagentaGreenSize = 0;
};

// Nothing when no band is set, vibrance is 0 and no local correction sets
// brightness, contrast or saturation.
void AppendHSLTunerStage(fk_render_context& context,
                         const fk_tone_setup& setup);
// Only when a local correction sets brightness or contrast.
void AppendLuminanceTunerStage(fk_render_context& context,
                               const fk_tone_setup& setup);
// Only when a local correction sets a toning colour.
void AppendLocalColorToningStage(fk_render_context& context);
