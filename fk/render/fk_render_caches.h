// The work behind a negative's pre-rendered products and its sampling
// render (fk/host/fk_render_caches.h): the products kept per level and
// warp, each section under its own mutex. The engine's start installs them
// as the negative's caches (fk/render/fk_negative_installs.h).
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_mutex.h"
#include "dng/base/dng_rect.h"
#include "dng/base/dng_utils.h"
#include "fk/host/fk_render_caches.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"

class dng_host;
class dng_image;
class fk_negative;
class fk_render;
class fk_retouch_incremental_state;
class fk_retouch_info;
class fk_stage_sample;
class fk_warp_transform;

class fk_prerender_cache_impl final : public fk_prerender_cache {
 public:
  explicit fk_prerender_cache_impl(const fk_negative& negative);
  ~fk_prerender_cache_impl() override;

  dng_chroma_xy DefaultProfileAutoWhite(dng_host& host) override;
  std::unique_ptr<dng_image> ColorLevelImage(dng_host& host,
                                             const fk_params& params,
                                             uint32_t level) override;
  std::unique_ptr<dng_image> RetouchedLevelImage(dng_host& host,
                                                 const fk_params& params,
                                                 uint32_t level) override;
  void UpdateFillLight(dng_host& host, const fk_params& params) override;
  std::unique_ptr<dng_image> FillLightLevelImage(dng_host& host,
                                                 const fk_params& params,
                                                 uint32_t level) override;
  std::unique_ptr<dng_image> LocalContrastImage(
      dng_host& host, const fk_params& params) override;
  std::unique_ptr<dng_image> GrainImage(dng_host& host,
                                        const fk_adjust_set& set) override;

  // The settings the local-contrast image is made for: 16-bit linear
  // ProPhoto, fixed render options, and of the adjustments only what the
  // luminance depends on.
  static fk_params LocalContrastKey(const fk_negative& negative,
                                    const fk_params& params);

 private:
  // Levels warped with one warp, all dropped when the warp changes.
  struct warped_levels {
    std::unique_ptr<fk_warp_transform> fWarp;
    std::unique_ptr<dng_image> fLevels[kLevels];
  };
  // A copy of `plain` (level `level`) warped as the settings ask (without
  // manual aberration, one geometry for all planes), or of `plain` itself
  // when nothing warps it.
  std::unique_ptr<dng_image> Warped(dng_host& host, const fk_params& params,
                                    warped_levels& cache,
                                    const dng_image& plain, uint32_t level);
  // Brings the retouched levels up to the list, and the colour levels
  // over what changed. Under the retouch mutex.
  void UpdateRetouchedLevels(dng_host& host, const fk_retouch_info& list);
  // The level colour levels and warps start from: retouched when the
  // retouched levels exist, else the negative's own.
  const dng_image& RetouchSource(uint32_t level) const;

  const fk_negative& fNegative;

  // Retouch section: retouched levels and their warped forms, colour
  // levels and the default profile's auto white.
  dng_mutex fRetouchMutex;
  std::unique_ptr<fk_retouch_incremental_state> fRetouchState;
  std::unique_ptr<dng_image> fRetouchedLevels[kLevels];
  // Whether the warped levels were made from the negative's own levels.
  bool fWarpedFromPlain = true;
  warped_levels fWarpedRetouchedLevels;
  std::unique_ptr<dng_image> fColorLevels[kLevels];
  warped_levels fWarpedColorLevels;
  dng_chroma_xy fDefaultAutoWhite;

  // Fill-light section.
  dng_mutex fFillLightMutex;
  std::unique_ptr<dng_image> fFillLightSource;
  bool fFillLightModern = false;
  // The source with the retouch spots, the state that made it, and what
  // of it the levels have not caught up with yet.
  std::unique_ptr<dng_image> fRetouchedFillLightSource;
  std::unique_ptr<fk_retouch_incremental_state> fFillLightRetouchState;
  dng_rect_int32 fFillLightPending;
  std::unique_ptr<dng_image> fFillLightLevels[kLevels];
  warped_levels fWarpedFillLightLevels;

  // Local-contrast section.
  dng_mutex fLocalContrastMutex;
  fk_params fLocalContrastKey;
  std::unique_ptr<dng_image> fLocalContrastImage;

  // Grain section.
  dng_mutex fGrainMutex;
  fk_adjust_set fGrainKey{kAdjustDefaultsStandard};
  std::unique_ptr<dng_image> fGrainImage;
};

class fk_sample_cache_impl final : public fk_sample_cache {
 public:
  fk_sample_cache_impl();
  ~fk_sample_cache_impl() override;

  dng_vector SampleRenderedArea(dng_host& host, const fk_negative& negative,
                                const fk_params& params,
                                const dng_rect_int32& area) override;

 private:
  dng_mutex fMutex;
  fk_params fParams;
  std::unique_ptr<fk_stage_sample> fStage;
  std::unique_ptr<fk_render> fRender;
};
