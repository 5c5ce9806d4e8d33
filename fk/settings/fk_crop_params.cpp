/*
 * Holds the state of a crop apart from its geometry: the empty and full crops, the validity test,
 * equality, and the way to and from a settings record. IsValid gates both directions: ReadCrop
 * fills a local crop and hands it over only if it passes, while WriteCrop removes the entries of a
 * crop that fails. Unit codes in the record differ from the enum's values, so a table on each side
 * translates them and the two must stay inverse.
 */
#include "fk/settings/fk_crop_params.h"

#include <cmath>

#include "fk/settings/fk_settings_io.h"

namespace {

// Lets an edge miss 0 or 1 by a rounding error: 1.0000002 passes, 1.0000003 does not.
constexpr double kEdgeSlack = 0.00000025;
constexpr double kMaxPixels = 65000.0;

bool InEdgeRange(double x) { return x >= -kEdgeSlack && x <= 1.0 + kEdgeSlack; }

// Whole pixels: the size rounds to 1..65000.
bool IsPixelSize(double x) {
  // 0.5 rounds to 1 and passes, 0.49 rounds to 0 and fails; 65000.4 passes, 65000.5 becomes 65001
  // and fails.
  const double rounded = std::floor(x + 0.5);
  return rounded >= 1.0 && rounded <= kMaxPixels;
}

}  // namespace

std::unique_ptr<fk_crop_warp> fk_crop_image::MakeWarp() const {
  return nullptr;
}

void fk_crop_params::SetEmpty() {
  fTop = fLeft = fBottom = fRight = fAngle = fWidth = fHeight = 0.0;
  fUnit = kNoSize;
  fConstrainToWarp = 1;
}

void fk_crop_params::SetFull() {
  SetEmpty();
  fBottom = 1.0;
  fRight = 1.0;
  fConstrainToWarp = 0;
}

bool fk_crop_params::IsValid() const {
  switch (fUnit) {
    case kNoSize:
      break;
    case kPixels:
      if (!IsPixelSize(fWidth) || !IsPixelSize(fHeight)) return false;
      break;
    case kUnitA:
    case kUnitB:
      // The negated comparison also refuses NaN, which a plain `<= 0.0` test would let through.
      // Sizes in these units have no upper limit.
      if (!(fWidth > 0.0) || !(fHeight > 0.0)) return false;
      break;
    default:
      return false;
  }
  if (!(fAngle >= -45.0 && fAngle <= 45.0)) return false;
  if (!InEdgeRange(fTop) || !InEdgeRange(fLeft) || !InEdgeRange(fBottom) ||
      !InEdgeRange(fRight))
    return false;
  return fTop < fBottom || fLeft < fRight;
}

// Size, unit and warp constraint do not count, so a whole-image crop with an output size is still
// full.
bool fk_crop_params::IsFull() const {
  return fTop == 0.0 && fLeft == 0.0 && fBottom == 1.0 && fRight == 1.0 &&
         fAngle == 0.0;
}

void fk_crop_params::ClearSize() {
  fUnit = kNoSize;
  fWidth = 0.0;
  fHeight = 0.0;
}

bool fk_crop_params::ReadCrop(const fk_params_reader& reader,
                              fk_crop_params& into) {
  fk_crop_params crop;
  if (!reader.GetReal("CropTop", crop.fTop) ||
      !reader.GetReal("CropLeft", crop.fLeft) ||
      !reader.GetReal("CropBottom", crop.fBottom) ||
      !reader.GetReal("CropRight", crop.fRight))
    return false;
  (void)reader.GetReal("CropAngle", crop.fAngle);  // optional
  int32_t code = 0;
  // With a missing or out-of-range code the width and height are not read and the crop keeps no
  // size.
  if (reader.GetInteger("CropUnit", code) && code >= 0 && code <= 3) {
    (void)reader.GetReal("CropWidth", crop.fWidth);
    (void)reader.GetReal("CropHeight", crop.fHeight);
    static const uint32_t kUnits[4] = {kPixels, kUnitA, kUnitB, kNoSize};
    crop.fUnit = kUnits[code];
    if (crop.fUnit == kPixels) {
      crop.fWidth = std::floor(crop.fWidth + 0.5);
      crop.fHeight = std::floor(crop.fHeight + 0.5);
    }
  }
  int32_t constrain = 0;
  // Other values leave the constraint on, as SetEmpty set it.
  if (reader.GetInteger("CropConstrainToWarp", constrain) &&
      (constrain == 0 || constrain == 1))
    crop.fConstrainToWarp = uint8_t(constrain);
  if (!crop.IsValid()) return false;
  into = crop;
  return true;
}

void fk_crop_params::WriteCrop(fk_params_writer& writer) const {
  const bool valid = IsValid();
  if (valid) {
    writer.SetReal("CropTop", fTop, 6, true, false);
    writer.SetReal("CropLeft", fLeft, 6, true, false);
    writer.SetReal("CropBottom", fBottom, 6, true, false);
    writer.SetReal("CropRight", fRight, 6, true, false);
    writer.SetReal("CropAngle", fAngle, 6, true, false);
    writer.SetUnsigned("CropConstrainToWarp", fConstrainToWarp ? 1 : 0);
  } else {
    for (const char* name : {"CropTop", "CropLeft", "CropBottom", "CropRight",
                             "CropAngle", "CropConstrainToWarp"})
      writer.Remove(name);
  }
  // The three size entries go together, so no old width or unit outlives a size that was dropped.
  if (!valid || !(fWidth > 0.0) || !(fHeight > 0.0)) {
    writer.Remove("CropWidth");
    writer.Remove("CropHeight");
    writer.Remove("CropUnit");
    return;
  }
  if (fUnit == kPixels) {
    writer.SetUnsigned("CropWidth", uint32_t(fWidth + 0.5));
    writer.SetUnsigned("CropHeight", uint32_t(fHeight + 0.5));
  } else {
    writer.SetReal("CropWidth", fWidth, 3, true, false);
    writer.SetReal("CropHeight", fHeight, 3, true, false);
  }
  // The inverse of kUnits in ReadCrop: kPixels (1) is stored as 0, and kUnits[0] is kPixels. The
  // index stays below 4 because a crop with another unit is invalid and has returned above.
  static const uint32_t kCodes[4] = {3, 0, 1, 2};  // by unit
  writer.SetUnsigned("CropUnit", kCodes[fUnit]);
}

bool fk_crop_params::operator==(const fk_crop_params& other) const {
  return fTop == other.fTop && fLeft == other.fLeft &&
         fBottom == other.fBottom && fRight == other.fRight &&
         fAngle == other.fAngle && fWidth == other.fWidth &&
         fHeight == other.fHeight && fUnit == other.fUnit &&
         fConstrainToWarp == other.fConstrainToWarp;
}

dng_point_real64 TransformPointAffine(const dng_matrix& m,
                                      const dng_point_real64& p) {
  return dng_point_real64(m[0][0] * p.v + m[0][1] * p.h + m[0][2],
                          m[1][0] * p.v + m[1][1] * p.h + m[1][2]);
}
