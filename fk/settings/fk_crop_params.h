// The crop of a settings set: edges as fractions of the image, an angle,
// an optional output size with its unit, and whether the crop must stay
// inside what a lens or perspective warp leaves valid. An invalid crop
// means no crop. The geometry that renders use is a unit of its own.
#pragma once

#include <cstdint>

class fk_params_reader;
class fk_params_writer;

class fk_crop_params {
 public:
  // Size units.
  enum : uint32_t { kNoSize = 0, kPixels = 1, kUnitA = 2, kUnitB = 3 };

  fk_crop_params() { SetEmpty(); }

  // All zero, no size, constrained to the warp: not a valid crop.
  void SetEmpty();
  // The whole image, unconstrained.
  void SetFull();
  bool IsValid() const;
  bool IsFull() const;
  void ClearSize();

  // Replaces `into` only with a valid crop read from the record.
  static bool ReadCrop(const fk_params_reader& reader, fk_crop_params& into);
  void WriteCrop(fk_params_writer& writer) const;

  bool operator==(const fk_crop_params& other) const;
  bool operator!=(const fk_crop_params& other) const {
    return !(*this == other);
  }

  double fTop = 0.0;
  double fLeft = 0.0;
  double fBottom = 0.0;
  double fRight = 0.0;
  double fAngle = 0.0;
  double fWidth = 0.0;
  double fHeight = 0.0;
  uint32_t fUnit = kNoSize;
  uint8_t fConstrainToWarp = 1;
};
