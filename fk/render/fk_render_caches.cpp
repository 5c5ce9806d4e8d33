/*
 * Keeps the costly intermediate results of rendering one negative so that later renders can reuse
 * them: resolved automatic values, image products and a ready pipe for colour sampling. Retouching
 * a level 0 image leads to reduced levels 1 to 5, then to colour levels, then to warped copies,
 * and a change upstream must patch or drop what was made from it. Image products are built under
 * their own mutex and handed out as clones, so callers never hold the cached image. Automatic
 * values and samples are computed with the cache's lock released.
 */
#include "fk/render/fk_render_caches.h"

#include <algorithm>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/detail/fk_local_contrast.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_sniffer.h"
#include "fk/lens/warp/fk_combined_warp.h"
#include "fk/lens/warp/fk_stage_warp.h"
#include "fk/local/retouch/fk_retouch_incremental.h"
#include "fk/pipe/fk_auto_white.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_color_mask.h"
#include "fk/pipe/fk_downsample.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/render/fk_auto_tone.h"
#include "fk/render/fk_color_pca.h"
#include "fk/render/fk_fill_light.h"
#include "fk/render/fk_grain.h"
#include "fk/render/fk_render.h"
#include "fk/render/fk_render_negative.h"
#include "fk/settings/fk_engine_color.h"
#include "fk/settings/fk_white_balance_values.h"

namespace {

// Hierarchy levels of the negative's cache mutexes.
constexpr int32_t kLocalContrastMutexLevel = 15;
// A thread holding one of these mutexes may go on to take one of a higher level, not a lower one.
// The local-contrast luminance is rendered with its mutex held, so its level sits below those of
// the products that render may ask for.
constexpr int32_t kGrainMutexLevel = 16;
constexpr int32_t kRetouchMutexLevel = 21;
constexpr int32_t kFillLightMutexLevel = 22;
// Held only while the stage and render are moved out of or back into the cache, not while the pipe
// runs.
constexpr int32_t kSampleMutexLevel = 23;
// 24: the automatic white (fk/host/fk_render_caches.cpp).

// The blur of the local-contrast luminance.
constexpr double kLocalContrastBlur = 5.12;

// Values the local-contrast luminance follows whatever else is set.
bool LocalContrastKeepsValue(uint32_t index) {
  switch (index) {
    case kAdjustExposure:
    case kAdjustShadows:
    case kAdjustSaturation:
    case kAdjustHighlightRecovery:
    case kAdjustLensProfileEnable:
    case kAdjustLensManualDistortionAmount:
    case kAdjustPerspectiveVertical:
    case kAdjustPerspectiveHorizontal:
    case kAdjustPerspectiveScale:
      return true;
    default:
      // This range test depends on the declaration order of the adjust constants. A constant
      // inserted between these two is kept automatically, and one moved out of the range is zeroed
      // in the key.
      return index >= kAdjustVignetteAmount && index <= kAdjustFillLight;
  }
}

// Levels 1 to 5 of `level0` by the negative's level rule: the default
// crop halved while the negative has that level, each from the one above.
void BuildReducedLevels(dng_host& host, const fk_negative& negative,
                        const dng_image& level0,
                        std::unique_ptr<dng_image> (&levels)[6]) {
  const dng_rect_int32 crop = negative.LevelCropArea(1.0, 1.0, 0);
  std::unique_ptr<dng_image> trimmed;
  const dng_image* source = &level0;
  if (crop != level0.Bounds()) {
    // Trimming works on a clone because the caller still needs the full level 0 image.
    trimmed = level0.Clone();
    trimmed->TrimTo(crop);
    source = trimmed.get();
  }
  // Starting at 1 leaves levels[0] alone, so level0 may be that very image, as it is when
  // UpdateRetouchedLevels calls this.
  for (uint32_t i = 1; i < fk_prerender_cache::kLevels; ++i) {
    levels[i].reset();
    if (!negative.HasLevel(i)) continue;
    std::unique_ptr<dng_image> level = host.MakeImage(
        negative.LevelBounds(i), source->Planes(), source->PixelType());
    DownsampleImage(host, *source, *level, dng_point_int32(2, 2));
    levels[i] = std::move(level);
    source = levels[i].get();
  }
}

// The area of level `level` a change over `area0` of level 0 reaches:
// level 1 halves the default crop of level 0, each further level the one
// above it.
dng_rect_int32 LevelArea(const fk_negative& negative,
                         const dng_rect_int32& area0, uint32_t level) {
  // Level 0 keeps its own coordinates and is not limited to the default crop; the smaller levels
  // cover the crop only.
  if (level == 0) return area0;
  const dng_rect_int32 crop = negative.LevelCropArea(1.0, 1.0, 0);
  const dng_rect_int32 inside = IntersectRects(area0, crop);
  if (inside.IsEmpty()) return dng_rect_int32();
  // Smaller levels have their origin at the corner of the crop, so the area is moved there before
  // it is halved.
  dng_rect_int32 a(inside.t - crop.t, inside.l - crop.l, inside.b - crop.t,
                   inside.r - crop.l);
  // Top and left round down, bottom and right round up, so a partly touched pixel is included.
  // With a crop starting at (10, 10), area (13, 15, 18, 22) becomes (3, 5, 8, 12), then (1, 2, 4,
  // 6) at level 1 and (0, 1, 2, 3) at level 2.
  for (uint32_t i = 0; i < level; ++i)
    a = dng_rect_int32(a.t / 2, a.l / 2, (a.b + 1) / 2, (a.r + 1) / 2);
  return a;
}

// Levels 1 to 5 made again from levels[0] over what a change over `area0`
// of it reaches, each from the one above.
void UpdateReducedLevels(dng_host& host, const fk_negative& negative,
                         std::unique_ptr<dng_image> (&levels)[6],
                         const dng_rect_int32& area0) {
  // levels[0] must already hold the change when this runs, since the trimmed clone is taken from
  // it and every smaller level follows from that.
  const dng_rect_int32 crop = negative.LevelCropArea(1.0, 1.0, 0);
  std::unique_ptr<dng_image> trimmed;
  const dng_image* source = levels[0].get();
  if (crop != source->Bounds()) {
    trimmed = source->Clone();
    trimmed->TrimTo(crop);
    source = trimmed.get();
  }
  // The loop ends at the first level that was not built. Images are written in place, so an abort
  // here leaves some levels new and others old; callers must either prevent it or remember the
  // area to redo.
  for (uint32_t i = 1; i < fk_prerender_cache::kLevels && levels[i]; ++i) {
    const dng_rect_int32 area =
        IntersectRects(LevelArea(negative, area0, i), levels[i]->Bounds());
    // Each level is made from the one above, so if nothing changes at this size nothing smaller
    // changes either.
    if (area.IsEmpty()) break;
    DownsampleImageArea(host, *source, *levels[i], dng_point_int32(2, 2), area);
    source = levels[i].get();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Automatic values of a set.

namespace {

bool NeedsAutoTone(const fk_adjust_set& set) {
  for (uint32_t i = 0; i < kAdjustParamCount; ++i)
    if (IsAutoToneParam(i) && set.Param(i) == kAdjustUnset) return true;
  return false;
}

// Unset mixer values matter only for a grayscale conversion; without it they stay unset and cause
// no analysis.
bool NeedsAutoGrayMix(const fk_adjust_set& set) {
  if (!set.IsFlagOn(kFlagConvertToGrayscale)) return false;
  for (uint32_t i = 0; i < kAdjustParamCount; ++i)
    if (IsGrayMixerParam(i) && set.Param(i) == kAdjustUnset) return true;
  return false;
}

// The 2010 process and later analyse with fill light and a flattened
// contrast histogram.
bool NewerAutoTone(const fk_adjust_set& set) {
  // A set with no process version counts as older and gets the earlier kind of analysis.
  return !set.fProcessVersion.IsUnset() &&
         set.fProcessVersion.Word() >= fk_process_version::kVersion5_0;
}

}  // namespace

// Lets a caller skip ResolveAutoValues, which would store even a set with nothing to resolve and
// so push out a useful entry.
bool HasUnresolvedAutoValues(const fk_adjust_set& set) {
  return NeedsAutoTone(set) || NeedsAutoGrayMix(set);
}

// Returns the set with its unset automatic values filled in; values the user has set are never
// replaced. The cache holds two entries, newest use first, and matches on the whole set, so any
// differing setting means a new analysis. Two threads asking for the same set at once may both
// compute it.
fk_adjust_set fk_auto_cache::ResolveAutoValues(dng_host& host,
                                               const fk_negative& negative,
                                               const fk_adjust_set& set) {
  {
    dng_mutex_guard lock(fMutex);
    if (fAutoValues[0].valid && fAutoValues[0].key == set)
      return fAutoValues[0].values;
    if (fAutoValues[1].valid && fAutoValues[1].key == set) {
      // The swap keeps the most recently used entry in front, so two sets used in turn both stay
      // cached and a third replaces the one used longer ago.
      std::swap(fAutoValues[0], fAutoValues[1]);
      return fAutoValues[0].values;
    }
  }
  // Worked out outside the lock: the analyses render, and their pipes take
  // mutexes of lower levels.
  fk_adjust_set resolved(set);
  if (NeedsAutoTone(set)) {
    fk_adjust_set computed(set);
    AutoTone(host, negative, computed, NewerAutoTone(set));
    // The analysis may write more than was asked for, so it runs on a copy and only the values
    // unset in the original are taken over.
    for (uint32_t i = 0; i < kAdjustParamCount; ++i)
      if (IsAutoToneParam(i) && set.Param(i) == kAdjustUnset)
        resolved.SetParam(i, computed.Param(i));
  }
  if (NeedsAutoGrayMix(set)) {
    // Starts again from the original set, so this analysis does not see the tone values resolved
    // just above.
    fk_adjust_set computed(set);
    AutoGrayMix(host, negative, computed);
    for (uint32_t i = 0; i < kAdjustParamCount; ++i)
      if (IsGrayMixerParam(i) && set.Param(i) == kAdjustUnset)
        resolved.SetParam(i, computed.Param(i));
  }
  ++fAutoValueComputations;
  dng_mutex_guard lock(fMutex);
  fAutoValues[1] = fAutoValues[0];
  fAutoValues[0] = AutoValues{true, set, resolved};
  return resolved;
}

// ---------------------------------------------------------------------------
// Pre-rendered products.

fk_prerender_cache_impl::fk_prerender_cache_impl(const fk_negative& negative)
    : fNegative(negative),
      fRetouchMutex("fk_prerender_cache::fRetouchMutex", kRetouchMutexLevel),
      fFillLightMutex("fk_prerender_cache::fFillLightMutex",
                      kFillLightMutexLevel),
      fLocalContrastMutex("fk_prerender_cache::fLocalContrastMutex",
                          kLocalContrastMutexLevel),
      fGrainMutex("fk_prerender_cache::fGrainMutex", kGrainMutexLevel) {}

fk_prerender_cache_impl::~fk_prerender_cache_impl() = default;

// Worked out on first use and then kept, so every colour level is rendered with the same white.
// UpdateRetouchedLevels and ColorLevelImage call this with fRetouchMutex already held, so the
// mutex must let its own thread lock it again.
dng_chroma_xy fk_prerender_cache_impl::DefaultProfileAutoWhite(dng_host& host) {
  dng_mutex_guard lock(fRetouchMutex);
  if (!fDefaultAutoWhite.IsValid()) {
    fDefaultAutoWhite = fNegative.IsOutputReferred()
                            ? D50WhitePoint()
                            : ComputeAutoWhiteBalance(
                                  host, fNegative, dng_profile_name_digest());
  }
  return fDefaultAutoWhite;
}

// Returns a clone of the level with the combined warp applied, or of the plain level when there is
// no warp. The cache is keyed by the warp alone and cannot tell that the plain image has changed,
// so whoever changes that image must empty the cache too. The caller holds the mutex that guards
// it.
std::unique_ptr<dng_image> fk_prerender_cache_impl::Warped(
    dng_host& host, const fk_params& params, warped_levels& cache,
    const dng_image& plain, uint32_t level) {
  std::unique_ptr<fk_warp_transform> warp =
      MakeCombinedWarpTransform(fNegative, params.fAdjust, true);
  if (!warp) return plain.Clone();
  if (!cache.fWarp || !cache.fWarp->IsEqual(*warp)) {
    cache.fWarp = std::move(warp);
    // Levels warped by the former transform are all dropped; each is made again only when it is
    // asked for.
    for (auto& warped : cache.fLevels) warped.reset();
  }
  if (!cache.fLevels[level]) {
    cache.fLevels[level] = WarpImage(
        *cache.fWarp, host, plain, fNegative.LevelCropArea(1, 1, level), true);
    ++fWarpedLevelBuilds;
  }
  return cache.fLevels[level]->Clone();
}

// A retouched level 0 means the whole retouched set is in use, so levels are never mixed between
// it and the negative's own images.
const dng_image& fk_prerender_cache_impl::RetouchSource(uint32_t level) const {
  const dng_image* image = fRetouchedLevels[0] ? fRetouchedLevels[level].get()
                                               : fNegative.LevelImage(level);
  if (!image) ThrowProgramError("render level missing");
  return *image;
}

// Brings the retouched levels in line with the spot list, and with them everything derived from
// them. The first call builds all levels; later calls redo only the area that RenderIncremental
// reports as changed. The caller holds fRetouchMutex.
void fk_prerender_cache_impl::UpdateRetouchedLevels(
    dng_host& host, const fk_retouch_info& list) {
  // The last point at which an in-place update can still be cancelled; the first build can also be
  // cancelled later on.
  host.PollAbort();
  if (!fRetouchedLevels[0]) {
    // Made aside and kept whole, so a cancelled first build leaves none.
    std::unique_ptr<dng_image> levels[kLevels];
    std::unique_ptr<fk_retouch_incremental_state> state;
    (void)list.RenderIncremental(host, *fNegative.LevelImage(0), levels[0],
                                 fNegative.DefaultCropArea(),
                                 fNegative.DefaultOutputAspectRatio(), state);
    BuildReducedLevels(host, fNegative, *levels[0], levels);
    for (uint32_t i = 0; i < kLevels; ++i)
      fRetouchedLevels[i] = std::move(levels[i]);
    fRetouchState = std::move(state);
    // Colour levels made so far came from the negative's own levels.
    for (auto& colorLevel : fColorLevels) colorLevel.reset();
    fWarpedColorLevels = warped_levels();
    // Copies warped from the negative's own levels do not depend on the spots and stay valid.
    if (!fWarpedFromPlain) fWarpedRetouchedLevels = warped_levels();
    return;
  }

  // The levels are updated in place: an abort part way would leave them
  // between two lists, with the state already at the new one. A sniffer
  // that never cancels lets the update finish.
  HostSnifferSwap swap(host);
  const dng_rect_int32 changed = list.RenderIncremental(
      host, *fNegative.LevelImage(0), fRetouchedLevels[0],
      fNegative.DefaultCropArea(), fNegative.DefaultOutputAspectRatio(),
      fRetouchState);
  // The list gives the same pixels as before, so the colour levels and warped copies still match.
  if (changed.IsEmpty()) return;
  if (!fWarpedFromPlain) fWarpedRetouchedLevels = warped_levels();
  fWarpedColorLevels = warped_levels();
  UpdateReducedLevels(host, fNegative, fRetouchedLevels, changed);
  // Colour levels already made are patched over the changed area rather than dropped. This has to
  // follow the update of the reduced levels, which it reads.
  for (uint32_t i = 0; i < kLevels; ++i) {
    if (!fColorLevels[i] || !fRetouchedLevels[i]) continue;
    const dng_rect_int32 area = IntersectRects(LevelArea(fNegative, changed, i),
                                               fColorLevels[i]->Bounds());
    if (area.NotEmpty())
      RenderColorMaskImage(host, fNegative, *fRetouchedLevels[i],
                           *fColorLevels[i], DefaultProfileAutoWhite(host),
                           area);
  }
}

// Gives the colour-mask image of a level, with spots and warp applied, or null when the negative
// lacks that level. The enable switches are applied to a copy first, so that spots and warp both
// follow them.
std::unique_ptr<dng_image> fk_prerender_cache_impl::ColorLevelImage(
    dng_host& host, const fk_params& params, uint32_t level) {
  if (level >= kLevels || !fNegative.HasLevel(level)) return nullptr;
  fk_params enabled(params);
  enabled.fAdjust.ApplyEnableFlags();
  const fk_retouch_info& list = enabled.fAdjust.fRetouch;
  dng_mutex_guard lock(fRetouchMutex);
  // With no spots and nothing retouched yet the negative's own levels
  // serve; once retouched levels exist they follow the list, empty or not.
  if (fRetouchedLevels[0] || !list.IsEmpty()) UpdateRetouchedLevels(host, list);
  if (!fColorLevels[level]) {
    fColorLevels[level] = MakeColorMaskLevelImage(
        host, fNegative, RetouchSource(level), DefaultProfileAutoWhite(host));
    ++fColorLevelBuilds;
  }
  return Warped(host, enabled, fWarpedColorLevels, *fColorLevels[level], level);
}

// Gives the image of a level with spots and warp but no colour rendering. Unlike ColorLevelImage
// it throws when the level is missing, and it asks for the warp with the last argument false.
std::unique_ptr<dng_image> fk_prerender_cache_impl::RetouchedLevelImage(
    dng_host& host, const fk_params& params, uint32_t level) {
  const dng_image* own = fNegative.LevelImage(level);
  if (level >= kLevels || !own) ThrowProgramError("render level missing");
  fk_adjust_set enabled(params.fAdjust);
  enabled.ApplyEnableFlags();
  const fk_retouch_info& list = enabled.fRetouch;
  std::unique_ptr<fk_warp_transform> warp =
      MakeCombinedWarpTransform(fNegative, enabled, false);
  const bool plain = list.IsEmpty();
  // With neither spots nor warp no cached state is touched, so no lock is needed.
  if (!warp && plain) return own->Clone();

  dng_mutex_guard lock(fRetouchMutex);
  if (!plain) UpdateRetouchedLevels(host, list);
  if (!warp) return fRetouchedLevels[level]->Clone();
  fk_warp_transform* kept = fWarpedRetouchedLevels.fWarp.get();
  // The warped copies come either from the negative's own levels or from the retouched ones. A
  // switch between the two makes them stale even when the warp is equal.
  if (plain != fWarpedFromPlain || !kept || !kept->IsEqual(*warp)) {
    fWarpedRetouchedLevels = warped_levels();
    fWarpedRetouchedLevels.fWarp = std::move(warp);
    fWarpedFromPlain = plain;
  }
  std::unique_ptr<dng_image>& warped = fWarpedRetouchedLevels.fLevels[level];
  if (!warped) {
    const dng_image& source = plain ? *own : *fRetouchedLevels[level];
    warped = WarpImage(*fWarpedRetouchedLevels.fWarp, host, source,
                       fNegative.LevelCropArea(1, 1, level), false);
    ++fWarpedLevelBuilds;
  }
  return warped->Clone();
}

// Brings the fill-light levels up to date in three steps: a gray source, a retouched copy of it,
// and a smoothed level 0 with its reduced levels. The area retouched but not yet smoothed is held
// in fFillLightPending, so an aborted call is completed by the next one.
void fk_prerender_cache_impl::UpdateFillLight(dng_host& host,
                                              const fk_params& params) {
  dng_mutex_guard lock(fFillLightMutex);
  // With fKeepPrerendered set, existing levels are used as they are, even if the settings have
  // changed since.
  if (fFillLightLevels[0] && params.fRenderOptions.fKeepPrerendered) return;
  host.PollAbort();

  const bool modern = fk_params::HasModernProcessVersion(params);
  // The gray source depends on whether the process version is modern, so a change there discards
  // the source and everything made from it.
  if (fFillLightSource && modern != fFillLightModern) {
    fFillLightSource.reset();
    fRetouchedFillLightSource.reset();
    fFillLightRetouchState.reset();
    fFillLightPending = dng_rect_int32();
    for (auto& level : fFillLightLevels) level.reset();
    fWarpedFillLightLevels = warped_levels();
  }
  if (!fFillLightSource) {
    fFillLightModern = modern;
    fFillLightSource = MakeFillLightGrayImage(host, fNegative, params);
  }

  // The spots reach the source the levels are smoothed from. The source
  // and its retouch state change together, so nothing may cancel between
  // them; what is pending is cleared only once the levels follow it.
  fk_adjust_set enabled(params.fAdjust);
  enabled.ApplyEnableFlags();
  {
    HostSnifferSwap swap(host);
    const bool fresh = !fRetouchedFillLightSource;
    const dng_rect_int32 changed = enabled.fRetouch.RenderIncremental(
        host, *fFillLightSource, fRetouchedFillLightSource,
        fNegative.DefaultCropArea(), fNegative.DefaultOutputAspectRatio(),
        fFillLightRetouchState);
    // A new retouched source counts as changed all over. Otherwise the new area joins what an
    // earlier aborted call left: pending (0, 0, 10, 10) and changed (20, 20, 30, 30) give (0, 0,
    // 30, 30).
    if (fresh)
      fFillLightPending = fRetouchedFillLightSource->Bounds();
    else if (changed.NotEmpty())
      fFillLightPending = fFillLightPending.IsEmpty()
                              ? changed
                              : UnionRects(fFillLightPending, changed);
  }
  const dng_image& source = *fRetouchedFillLightSource;

  if (fFillLightLevels[0]) {
    if (fFillLightPending.IsEmpty()) return;
    fWarpedFillLightLevels = warped_levels();
    // The smoothing reaches beyond the changed samples.
    const dng_rect_int32 area = IntersectRects(
        FillLightAffectedArea(source, fFillLightPending), source.Bounds());
    // If this or the next step aborts, the pending area is still set and the next call smooths it
    // again.
    SmoothFillLightImage(host, source, *fFillLightLevels[0], area);
    UpdateReducedLevels(host, fNegative, fFillLightLevels, area);
    fFillLightPending = dng_rect_int32();
    ++fFillLightUpdates;
    return;
  }

  // Clearing this before the full build is harmless: if the build aborts, level 0 stays null and
  // the next call builds everything again.
  fFillLightPending = dng_rect_int32();
  std::unique_ptr<dng_image> level0 =
      host.MakeImage(source.Bounds(), 1, kPixelType_uint16);
  SmoothFillLightImage(host, source, *level0, level0->Bounds());
  std::unique_ptr<dng_image> levels[kLevels];
  BuildReducedLevels(host, fNegative, *level0, levels);
  levels[0] = std::move(level0);
  for (uint32_t i = 0; i < kLevels; ++i)
    fFillLightLevels[i] = std::move(levels[i]);
  ++fFillLightBuilds;
}

// Returns null for a level that does not exist. The lock is taken here as well as in
// UpdateFillLight, so that the levels cannot change before the clone is made.
std::unique_ptr<dng_image> fk_prerender_cache_impl::FillLightLevelImage(
    dng_host& host, const fk_params& params, uint32_t level) {
  if (level >= kLevels) return nullptr;
  dng_mutex_guard lock(fFillLightMutex);
  UpdateFillLight(host, params);
  const dng_image* image = fFillLightLevels[level].get();
  if (!image) return nullptr;
  fk_params enabled(params);
  enabled.fAdjust.ApplyEnableFlags();
  return Warped(host, enabled, fWarpedFillLightLevels, *image, level);
}

// Reduces the settings to those the luminance depends on. The result serves both as the settings
// of the small render and as the cache key, so a value neutralised here can change without causing
// a rebuild, and one that affects the luminance must be kept.
fk_params fk_prerender_cache_impl::LocalContrastKey(const fk_negative& negative,
                                                    const fk_params& params) {
  fk_params key(params);
  key.fBitDepth = 16;
  key.fOutputSpace = dng_color_space_type_ProPhoto_Linear;
  key.fGrayOutputSpace = dng_color_space_type_ProPhoto_Linear;
  // A small render: no detail stages, nothing for display.
  key.fRenderOptions = fk_render_options();
  key.fRenderOptions.fFullDetail = false;

  fk_adjust_set defaults;
  negative.MakeDefaultAdjustSet(defaults);
  fk_adjust_set& a = key.fAdjust;
  // Read before the flag loop below, which may overwrite this flag. The mixer values shape the
  // luminance only when converting to grayscale.
  const bool grayMix = a.Flag(kFlagConvertToGrayscale) == kFlagTrue;
  // Support is tested first, so even a value on the keep list falls back to the negative's default
  // when the process does not support it.
  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    if (!IsParamSupported(i, params))
      a.fValues[i] = defaults.fValues[i];
    else if (!LocalContrastKeepsValue(i) && !(grayMix && IsGrayMixerParam(i)))
      a.fValues[i] = 0;
  }
  // Flag 0 keeps the caller's value. The others become a definite true or false, so an unset
  // default and a false one give equal keys.
  for (uint32_t i = 1; i < kAdjustFlagCount; ++i)
    a.fFlags[i] = defaults.fFlags[i] == kFlagTrue ? kFlagTrue : kFlagFalse;
  a.fRedEye.Clear();
  a.fToneCurve.Reset();
  // The luminance is what local Clarity and sharpness measure against, so
  // it cannot carry them itself (its render would need its own result).
  for (uint32_t kind = 0; kind < fk_local_corrections::kListCount; ++kind) {
    fk_local_correction_list& list = a.fLocalCorrections.List(kind);
    for (uint32_t i = 0; i < list.Count(); ++i) {
      list[i].SetParameter(fk_local_clarity, kLocalParameterUnset);
      list[i].SetParameter(fk_local_sharpness, kLocalParameterUnset);
    }
  }
  return key;
}

// Renders the negative at a small size, turns it into one plane of luminance and blurs it. With
// fKeepPrerendered set an existing image is returned without comparing keys.
std::unique_ptr<dng_image> fk_prerender_cache_impl::LocalContrastImage(
    dng_host& host, const fk_params& params) {
  dng_mutex_guard lock(fLocalContrastMutex);
  if (fLocalContrastImage && params.fRenderOptions.fKeepPrerendered)
    return fLocalContrastImage->Clone();

  const fk_params key = LocalContrastKey(fNegative, params);
  // The crop decides which part of the image the luminance covers, so it
  // is part of the key too.
  if (!fLocalContrastImage || key.fAdjust != fLocalContrastKey.fAdjust ||
      !(key.fCrop == fLocalContrastKey.fCrop)) {
    const dng_point_int32 size =
        fNegative.RenderSizeForLongSide(key, kLocalContrastSide);
    if (size.v <= 0 || size.h <= 0)
      ThrowProgramError("local contrast of an empty rendering");
    uint32_t level = 0;
    // Finds the smallest level whose longer side is still at least kLocalContrastSide, so the
    // render does not enlarge its source. With S for that side and levels of 4S, 2S, S and S/2,
    // level 2 is read.
    while (level + 1 < kLevels && fNegative.HasLevel(level + 1)) {
      const dng_rect_int32 a = fNegative.LevelCropArea(1.0, 1.0, level + 1);
      if (std::max(a.H(), a.W()) < kLocalContrastSide) break;
      ++level;
    }
    std::unique_ptr<dng_image> source =
        fk_render_negative::RenderNegativeToNewImage(
            host, fNegative, key, size, dng_rect_int32(0, 0, size.v, size.h),
            level);
    std::unique_ptr<dng_image> luminance =
        host.MakeImage(source->Bounds(), 1, kPixelType_uint16);
    fk_pipe pipe;
    pipe.Append(std::make_unique<fk_stage_get_image>(*source));
    AppendLocalContrastYStage(host, pipe);
    const double width = kLocalContrastBlur;
    AppendBlurStage(host, pipe, 1, &width);
    fk_stage_put_image put(*luminance, false);
    pipe.Append(&put, false);
    pipe.Run(host, source->Bounds());
    // Image and key are replaced only after the pipe has finished, so an abort leaves the earlier
    // image with the key it belongs to.
    fLocalContrastImage = std::move(luminance);
    fLocalContrastKey = key;
    ++fLocalContrastBuilds;
  }
  return fLocalContrastImage->Clone();
}

// Covers the negative's full default output size, so the same pattern serves every render; it is
// made again only when grain size or frequency changes.
std::unique_ptr<dng_image> fk_prerender_cache_impl::GrainImage(
    dng_host& host, const fk_adjust_set& set) {
  dng_mutex_guard lock(fGrainMutex);
  // The pattern depends on size and frequency only; the amount is the
  // overlay stage's business, so a fixed one keeps the key stable.
  fk_adjust_set key(kAdjustDefaultsStandard);
  key.SetParam(kAdjustGrainAmount, 5);
  key.SetParam(kAdjustGrainSize, set.Param(kAdjustGrainSize));
  key.SetParam(kAdjustGrainFrequency, set.Param(kAdjustGrainFrequency));
  if (!fGrainImage || key != fGrainKey) {
    const dng_rect_int32 bounds(0, 0, int32_t(fNegative.DefaultOutputHeight()),
                                int32_t(fNegative.DefaultOutputWidth()));
    std::unique_ptr<dng_image> src =
        host.MakeImage(bounds, 1, kPixelType_uint16);
    std::unique_ptr<dng_image> dst =
        host.MakeImage(bounds, src->Planes(), src->PixelType());
    fk_pipe pipe;
    pipe.Append(std::make_unique<fk_stage_get_image>(*src));
    AppendPrerenderGrainStage(fNegative, pipe, key);
    fk_stage_put_image put(*dst, false);
    pipe.Append(&put, false);
    pipe.Run(host, bounds);
    fGrainImage = std::move(dst);
    fGrainKey = key;
    ++fGrainBuilds;
  }
  return fGrainImage->Clone();
}

// ---------------------------------------------------------------------------
// Sampling rendered areas.

fk_sample_cache_impl::fk_sample_cache_impl()
    : fMutex("fk_negative::fSampleRenderedMutex", kSampleMutexLevel) {}

fk_sample_cache_impl::~fk_sample_cache_impl() = default;

// Returns the mean colour of an area of the rendering, one value for a gray output space and three
// otherwise, scaled to 0 to 1. The area is in pixels of the default crop, with its origin at the
// crop's corner, and is clipped to it.
dng_vector fk_sample_cache_impl::SampleRenderedArea(
    dng_host& host, const fk_negative& negative, const fk_params& params,
    const dng_rect_int32& area) {
  // Only the fields copied here take part; everything else, the crop included, keeps its default,
  // so changes to it neither alter the sample nor force a new pipe.
  fk_params sp(negative.DefaultsMode());
  sp.fAdjust = params.fAdjust;
  sp.fOutputSpace = params.fOutputSpace;
  sp.fGrayOutputSpace = params.fGrayOutputSpace;
  sp.fBitDepth = 16;
  sp.fRenderOptions.fFast = params.fRenderOptions.fFast;
  sp.fRenderOptions.fFullDetail = params.fRenderOptions.fFullDetail;

  // Taken out under the mutex, so concurrent callers each render with
  // their own objects.
  std::unique_ptr<fk_stage_sample> stage;
  // Declared after the stage so that it is destroyed first if something throws: the render refers
  // to the stage, which must outlive it.
  std::unique_ptr<fk_render> render;
  {
    dng_mutex_guard lock(fMutex);
    if (fRender && fParams == sp) {
      stage = std::move(fStage);
      render = std::move(fRender);
    } else {
      // The render goes before the stage it refers to.
      fRender.reset();
      fStage.reset();
    }
  }

  const dng_point_int32 size(int32_t(negative.LevelCropArea(1.0, 1.0, 0).H()),
                             int32_t(negative.LevelCropArea(1.0, 1.0, 0).W()));
  const dng_rect_int32 bounds(0, 0, size.v, size.h);
  const dng_rect_int32 inside = IntersectRects(area, bounds);
  // By now a matching pair has left the cache, so after this error, or one from Perform, the next
  // call builds a new pipe.
  if (inside.IsEmpty()) ThrowProgramError("sample outside the rendering");

  // The pipe is built for the whole crop at full size, not just for this area, so later samples
  // elsewhere can reuse it.
  if (!render) {
    stage = std::make_unique<fk_stage_sample>();
    render = std::make_unique<fk_render>(negative, *stage);
    uint32_t level = 0;
    render->Initialize(host, sp, size, size, level);
    ++fRenderBuilds;
  }
  // A reused stage still holds the sums of its last run.
  stage->Reset();
  render->Perform(host, inside);

  // Monochrome as the render sees it: with the enable switches applied.
  fk_adjust_set enabled(sp.fAdjust);
  enabled.ApplyEnableFlags();
  const bool gray = IsGraySpace(
      uint32_t(sp.OutputSpace(negative.RenderIsMonochrome(enabled))));
  const uint32_t planes = gray ? 1 : 3;
  dng_vector result(planes);
  // The output is 16 bits deep, so the mean is divided by 65535: a sum of 131070 over 4 pixels
  // gives 32767.5, which becomes 0.5. A count of zero gives 0 instead of a division by zero.
  const double count = double(stage->PixelCount());
  for (uint32_t p = 0; p < planes; ++p)
    result[p] = count > 0.0 ? double(stage->Sum(p)) / count / 65535.0 : 0.0;

  dng_mutex_guard lock(fMutex);
  fParams = sp;
  fStage = std::move(stage);
  fRender = std::move(render);
  return result;
}
