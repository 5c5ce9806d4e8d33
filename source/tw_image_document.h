// An open image as the recipe sees it: the negative it renders, its
// rendering parameters, the profile the image would use by itself, and the
// reference of the sampler profile. The application's image document is
// built on it, so the recipe engine needs nothing of the windows.
#pragma once

#include <memory>

#include "dng/color/dng_camera_profile.h"
#include "dng/negative/dng_negative.h"
#include "fk/settings/fk_params.h"

namespace Project {

struct ImageDocumentRecord {
  std::unique_ptr<dng_negative> negative;
  fk_params params;
  // The image's own default profile; not owned, may be null.
  const dng_camera_profile* defaultBaseProfile = nullptr;
  dng_profile_name_digest samplerReference;
};

// The settings the image pane draws the document with, and reads its
// rendered values with: all of the document's adjustments when
// `applyAdjustments` (the "Apply Fennick Adjustments" option), else only its
// white balance and profile reference over the defaults; always a 16-bit
// ProPhoto RGB draft, with the clipping warnings as the "Show Clipping"
// option says.
[[nodiscard]] fk_params ImagePaneSettings(const ImageDocumentRecord& document,
                                          bool applyAdjustments,
                                          bool showClipping);

}  // namespace Project
