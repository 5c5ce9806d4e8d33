// What a negative keeps between renders: the automatic white balance of
// the last two camera profiles asked for (so switching back and forth
// between two profiles estimates nothing), and pre-rendered products that
// depend on few settings but cost much to make (the grain pattern). Each
// part has its own mutex; callers always get copies.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_mutex.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_profile.h"
#include "fk/settings/fk_adjust_set.h"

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

 private:
  dng_mutex fMutex;
  dng_chroma_xy fCurrentWhite;
  dng_chroma_xy fPreviousWhite;
  dng_profile_name_digest fCurrentReference;
  dng_profile_name_digest fPreviousReference;
};

class fk_prerender_cache {
 public:
  explicit fk_prerender_cache(const fk_negative& negative);
  ~fk_prerender_cache();

  // A copy of the grain pattern for the set's size and frequency, made at
  // the negative's default output size when missing or out of date.
  std::unique_ptr<dng_image> GrainImage(dng_host& host,
                                        const fk_adjust_set& set);

  // How often the pattern has been made (for tests).
  uint32_t GrainBuilds() const { return fGrainBuilds; }

 private:
  const fk_negative& fNegative;

  dng_mutex fGrainMutex;
  fk_adjust_set fGrainKey{kAdjustDefaultsStandard};
  std::unique_ptr<dng_image> fGrainImage;
  uint32_t fGrainBuilds = 0;
};
