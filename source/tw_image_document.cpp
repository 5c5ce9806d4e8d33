#include "source/tw_image_document.h"

#include "dng/color/dng_color_space.h"

namespace Project {

fk_params ImagePaneSettings(const ImageDocumentRecord& document,
                            bool applyAdjustments, bool showClipping) {
  fk_params settings(kAdjustDefaultsStandard);
  if (applyAdjustments) {
    settings = document.params;
  } else {
    settings.fAdjust.fWhiteBalance = document.params.fAdjust.fWhiteBalance;
    settings.fAdjust.fCameraProfile = document.params.fAdjust.fCameraProfile;
    // The defaults are the profile's: one that asks for no default black
    // rendering starts the shadows at 0, as the engine's own defaults do.
    const dng_camera_profile* profile =
        document.negative ? document.negative->ProfileByNameDigest(
                                settings.fAdjust.fCameraProfile, true)
                          : nullptr;
    if (profile && profile->ExtraTags().fDefaultBlackRender == 1u)
      settings.fAdjust.SetParam(kAdjustShadows, 0);
  }
  settings.fOutputSpace = dng_color_space_type_ProPhoto;
  settings.fBitDepth = 16;
  settings.fRenderOptions.fClipping.shadowWarning = showClipping;
  settings.fRenderOptions.fClipping.highlightWarning = showClipping;
  settings.fRenderOptions.fFast = true;
  settings.fRenderOptions.fFullDetail = false;
  return settings;
}

}  // namespace Project
