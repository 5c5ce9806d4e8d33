// What a negative keeps between renders: the automatic white balance of
// the last two camera profiles asked for (so switching back and forth
// between two profiles estimates nothing), pre-rendered products that
// depend on few settings but cost much to make (colour levels, fill-light
// levels, the small blurred luminance of Clarity, the grain pattern), and
// the render that samples rendered areas. Each part has its own mutex;
// callers always get copies.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dng/base/dng_mutex.h"
#include "dng/base/dng_rect.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"

class dng_host;
class dng_image;
class fk_negative;

class fk_auto_cache {
 public:
  fk_auto_cache();

  // The current pair becomes the previous one; (white, reference) the
  // current one.
  void SetAutoWhite(const dng_chroma_xy& white,
                    const dng_profile_name_digest& reference);
  // The current white for the current reference; the previous white (the
  // two pairs swapping) for the previous one; else (0, 0).
  dng_chroma_xy GetAutoWhite(const dng_profile_name_digest& reference);

  // The set with its automatic values worked out for the negative: the
  // auto-tone values and, under grayscale conversion, the gray mix, where
  // they hold the unset marker. A value the set gives is never replaced.
  // Worked out once per set; the last two sets are kept, so that a render
  // and the renders it makes with derived settings do not take turns.
  fk_adjust_set ResolveAutoValues(dng_host& host, const fk_negative& negative,
                                  const fk_adjust_set& set);
  // How often automatic values have been worked out (for tests).
  uint32_t AutoValueComputations() const {
    return fAutoValueComputations.load();
  }

 private:
  dng_mutex fMutex;
  dng_chroma_xy fCurrentWhite;
  dng_chroma_xy fPreviousWhite;
  dng_profile_name_digest fCurrentReference;
  dng_profile_name_digest fPreviousReference;
  // The last two sets resolved and what they resolved to, latest first.
  struct AutoValues {
    bool valid = false;
    fk_adjust_set key{kAdjustDefaultsUnset};
    fk_adjust_set values{kAdjustDefaultsUnset};
  };
  AutoValues fAutoValues[2];
  std::atomic<uint32_t> fAutoValueComputations{0};
};

// Whether the set holds the unset marker where a render needs an automatic
// value: an auto-tone value, or a gray-mixer value under grayscale
// conversion.
[[nodiscard]] bool HasUnresolvedAutoValues(const fk_adjust_set& set);

// The negative's pre-rendered products. The work is render/'s
// (fk/render/fk_render_caches.h), whose maker the engine's start installs
// (fk/host/fk_negative_parts.h); the negative and the folders below
// render/ reach it through this.
class fk_prerender_cache {
 public:
  static constexpr uint32_t kLevels = 6;
  // Long side of the blurred luminance image of Clarity.
  static constexpr uint32_t kLocalContrastSide = 256;

  virtual ~fk_prerender_cache() = default;

  // The automatic white of the negative's default profile (D50 for a
  // rendered image), estimated once.
  virtual dng_chroma_xy DefaultProfileAutoWhite(dng_host& host) = 0;

  // A copy of colour level `level`: the level converted to 16-bit Lab with
  // the default profile's automatic white, warped as the settings ask. Null
  // for a level the negative does not have.
  virtual std::unique_ptr<dng_image> ColorLevelImage(dng_host& host,
                                                     const fk_params& params,
                                                     uint32_t level) = 0;

  // A copy of level `level` with the settings' retouch spots applied (the
  // retouched levels follow the list incrementally) and warped as the
  // settings ask (with manual aberration, plane by plane): what a render
  // reads. Without spots and warp, a copy of the negative's own level.
  // The warped levels are kept for one warp and one source (the plain or
  // the retouched levels). A missing level is the program error.
  virtual std::unique_ptr<dng_image> RetouchedLevelImage(
      dng_host& host, const fk_params& params, uint32_t level) = 0;

  // Brings the fill-light levels up to date for the settings' process
  // family, and a copy of one of them warped as the settings ask (null
  // above level 5 or where the negative has no such level).
  virtual void UpdateFillLight(dng_host& host, const fk_params& params) = 0;
  virtual std::unique_ptr<dng_image> FillLightLevelImage(
      dng_host& host, const fk_params& params, uint32_t level) = 0;

  // A copy of the blurred luminance Clarity measures against: the
  // negative rendered 256 pixels on its long side with what the luminance
  // depends on of the settings, reduced to one plane and blurred.
  virtual std::unique_ptr<dng_image> LocalContrastImage(
      dng_host& host, const fk_params& params) = 0;

  // A copy of the grain pattern for the set's size and frequency, made at
  // the negative's default output size when missing or out of date.
  virtual std::unique_ptr<dng_image> GrainImage(dng_host& host,
                                                const fk_adjust_set& set) = 0;

  // How often each product has been made (for tests).
  uint32_t ColorLevelBuilds() const { return fColorLevelBuilds; }
  uint32_t WarpedLevelBuilds() const { return fWarpedLevelBuilds.load(); }
  uint32_t FillLightBuilds() const { return fFillLightBuilds; }
  // How often the fill-light levels were brought up to date over an area.
  uint32_t FillLightUpdates() const { return fFillLightUpdates; }
  uint32_t LocalContrastBuilds() const { return fLocalContrastBuilds; }
  uint32_t GrainBuilds() const { return fGrainBuilds; }

 protected:
  uint32_t fColorLevelBuilds = 0;
  std::atomic<uint32_t> fWarpedLevelBuilds{0};  // levels of all sections
  uint32_t fFillLightBuilds = 0;
  uint32_t fFillLightUpdates = 0;
  uint32_t fLocalContrastBuilds = 0;
  uint32_t fGrainBuilds = 0;
};

// The render that samples areas of a negative's rendering, kept for the
// next request with the same sampling settings; render/'s, as above.
class fk_sample_cache {
 public:
  virtual ~fk_sample_cache() = default;

  // The mean of each output plane over `area` of the rendering at the
  // default crop size, between 0 and 1 (1 entry for a gray output space,
  // else 3). An area that misses the rendering is the program error.
  virtual dng_vector SampleRenderedArea(dng_host& host,
                                        const fk_negative& negative,
                                        const fk_params& params,
                                        const dng_rect_int32& area) = 0;

  // How often a sampling render has been built (for tests).
  uint32_t RenderBuilds() const { return fRenderBuilds.load(); }

 protected:
  std::atomic<uint32_t> fRenderBuilds{0};
};
