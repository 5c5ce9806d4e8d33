#include "fk/host/fk_render_caches.h"

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_grain.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"

namespace {

// Hierarchy levels of the negative's cache mutexes.
constexpr int32_t kGrainMutexLevel = 16;
constexpr int32_t kAutoCacheMutexLevel = 24;

}  // namespace

fk_auto_cache::fk_auto_cache()
    : fMutex("fk_auto_cache", kAutoCacheMutexLevel) {}

void fk_auto_cache::SetAutoWhite(const dng_chroma_xy& white,
                                 const dng_profile_name_digest& reference) {
  dng_mutex_guard lock(fMutex);
  fPreviousWhite = fCurrentWhite;
  fPreviousReference = fCurrentReference;
  fCurrentWhite = white;
  fCurrentReference = reference;
}

dng_chroma_xy fk_auto_cache::GetAutoWhite(
    const dng_profile_name_digest& reference) {
  dng_mutex_guard lock(fMutex);
  if (reference == fCurrentReference) return fCurrentWhite;
  if (reference == fPreviousReference) {
    std::swap(fCurrentWhite, fPreviousWhite);
    std::swap(fCurrentReference, fPreviousReference);
    return fCurrentWhite;
  }
  return dng_chroma_xy();
}

fk_prerender_cache::fk_prerender_cache(const fk_negative& negative)
    : fNegative(negative),
      fGrainMutex("fk_prerender_cache::fGrainMutex", kGrainMutexLevel) {}

fk_prerender_cache::~fk_prerender_cache() = default;

std::unique_ptr<dng_image> fk_prerender_cache::GrainImage(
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

// The negative's side.

std::unique_ptr<dng_image> fk_negative::RetouchedLevelImage(
    dng_host&, const fk_params&, uint32_t level) const {
  // Retouch spots and lens warps are not applied yet, so every request is
  // the no-spots, no-warp case: the negative's own level.
  const dng_image* image = LevelImage(level);
  if (!image) ThrowProgramError();
  return image->Clone();
}

std::unique_ptr<dng_image> fk_negative::GrainImage(
    dng_host& host, const fk_adjust_set& set) const {
  return fPrerenderCache->GrainImage(host, set);
}
