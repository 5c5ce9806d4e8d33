#include "fk/settings/fk_white_balance.h"

fk_white_balance::fk_white_balance() : fCustom(D50WhiteAsXY()) {}

void fk_white_balance::SetUndefined() {
  fMode = kUndefined;
  fCustom = dng_chroma_xy();
  fEffective = dng_chroma_xy();
}

void fk_white_balance::SetCustomWhiteBalance(const dng_chroma_xy& white) {
  fMode = kCustom;
  fCustom = white;
  fEffective = white;
}

void fk_white_balance::ForgetEffective() {
  if (fMode == kAsShot || fMode == kAuto) fEffective = dng_chroma_xy();
}

bool fk_white_balance::IsEqual(const fk_white_balance& other,
                               bool strict) const {
  if (fMode != other.fMode) return false;
  if (fMode == kCustom && fCustom != other.fCustom) return false;
  return !strict || fEffective == other.fEffective;
}
