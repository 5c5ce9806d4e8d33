// The settings' red-eye spots: tilted ellipses in normalised coordinates
// with pupil size and darkening, their text form, order and comparison.
// The correcting stage is fk/local/redeye/fk_redeye_stage.h.
#pragma once

#include <cstdint>
#include <vector>

#include "dng/base/dng_rect.h"

class dng_utf8_string_list;
class fk_warp_transform;

struct fk_redeye_ellipse {
  double x = 0.0;  // centre column
  double y = 0.0;  // centre row
  double width = 1.0;
  double height = 1.0;
  double alpha = 0.0;  // tilt, |alpha| < 1

  bool operator==(const fk_redeye_ellipse& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height &&
           alpha == o.alpha;
  }
};

struct fk_redeye_spot {
  fk_redeye_ellipse fEllipse;
  double fDensity = 0.0;
  double fStrength = 0.0;
  double fRedBias = 0.0;
  double fPupilSize = 0.0;
  double fPupilDarkenAmount = 0.0;

  // The pupil values take no part.
  bool operator==(const fk_redeye_spot& other) const;
  bool operator!=(const fk_redeye_spot& other) const {
    return !(*this == other);
  }
};

// The list order: descending by pupil size, then darkening, strength,
// density, red bias and the ellipse.
bool RedEyeSpotGreater(const fk_redeye_spot& a, const fk_redeye_spot& b);

class fk_redeye_info {
 public:
  bool Present() const { return fPresent != 0; }
  bool IsEmpty() const { return fSpots.empty(); }
  uint32_t Count() const { return uint32_t(fSpots.size()); }
  const fk_redeye_spot& Spot(uint32_t index) const { return fSpots[index]; }

  void Clear() {
    fPresent = 1;
    fSpots.clear();
  }
  void ClearAbsent() {
    fPresent = 0;
    fSpots.clear();
  }
  void Add(const fk_redeye_spot& spot);
  void Erase(uint32_t index);

  void ToTextList(dng_utf8_string_list& strings) const;
  // Texts with all ten values, each a finite number, become spots; others
  // are skipped.
  void FromTextList(const dng_utf8_string_list& strings);

  // Appends the boxes, placed in `area` through `warp` (may be null), of
  // the spots found in only one of the two lists (compared without the
  // pupil values).
  void ChangedAreas(const fk_redeye_info& other, const fk_warp_transform* warp,
                    const dng_rect_int32& area,
                    std::vector<dng_rect_int32>& rects) const;

  bool operator==(const fk_redeye_info& other) const {
    return fPresent == other.fPresent && fSpots == other.fSpots;
  }
  bool operator!=(const fk_redeye_info& other) const {
    return !(*this == other);
  }

 private:
  uint8_t fPresent = 1;
  std::vector<fk_redeye_spot> fSpots;
};
