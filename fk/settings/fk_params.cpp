/*
 * Works out the output values in effect from the stored options and compares whole settings
 * records.
 */
#include "fk/settings/fk_params.h"

fk_params::fk_params(uint32_t mode) : fAdjust(mode) {
  // fk_crop_params starts empty: all edges 0, no size, constrained.
}

int32_t fk_params::OutputSpace(bool monochromeRender) const {
  return fGrayOutputSpace != 0 && monochromeRender ? fGrayOutputSpace
                                                   : fOutputSpace;
}

double fk_params::ResolutionPerInch() const {
  // 100 per centimetre becomes 254 per inch. A unit other than kPerCentimetre is taken as per
  // inch.
  return fResolutionUnit == kPerCentimetre ? fResolution * 2.54
                                           : double(fResolution);
}

// Stored values are compared, not their effect: 100 per centimetre and 254 per inch differ. Extra
// stages in the render options match only when both records share the same object.
bool fk_params::operator==(const fk_params& other) const {
  return fAdjust.IsEqual(other.fAdjust, true) && fScale == other.fScale &&
         fResolution == other.fResolution &&
         fResolutionUnit == other.fResolutionUnit &&
         fOutputSpace == other.fOutputSpace &&
         fGrayOutputSpace == other.fGrayOutputSpace &&
         fBitDepth == other.fBitDepth &&
         fOutputSharpening == other.fOutputSharpening && fCrop == other.fCrop &&
         fRenderOptions == other.fRenderOptions;
}
