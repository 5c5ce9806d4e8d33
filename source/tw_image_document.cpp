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
