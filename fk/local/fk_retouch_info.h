// The settings' retouch spots: heal or clone circles at normalised
// positions with a source position, a kind and an opacity, and their text
// form. Rendering them comes with the retouch stages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_point.h"

class fk_retouch_spot {
 public:
  enum : int32_t {
    kSourceInvalid = 0,
    kSourceAutoComputed = 1,
    kSourceSetExplicitly = 2
  };
  enum : int32_t { kClone = 0, kHeal = 1 };

  fk_retouch_spot() = default;
  fk_retouch_spot(const dng_point_real64& center, double radius,
                  int32_t spotType)
      : fCenter(center), fRadius(radius), fSpotType(spotType) {}
  virtual ~fk_retouch_spot() = default;
  fk_retouch_spot(const fk_retouch_spot&) = default;
  fk_retouch_spot& operator=(const fk_retouch_spot&) = default;

  // Centre and source into [0, 1], radius into [1e-6, 0.15], all to
  // multiples of 1e-6.
  void Normalize();
  std::string ToText() const;
  // False for text that is not a spot; the opacity is taken only within
  // [0, 1].
  bool FromText(const char* text);

  bool operator==(const fk_retouch_spot& other) const;
  bool operator!=(const fk_retouch_spot& other) const {
    return !(*this == other);
  }

  dng_point_real64 fCenter;  // v = centerY, h = centerX
  double fRadius = 0.0;
  int32_t fSourceState = kSourceInvalid;
  dng_point_real64 fSource{-1.0, -1.0};
  int32_t fSpotType = kHeal;
  double fOpacity = 1.0;
};

class fk_retouch_info {
 public:
  bool Present() const { return fPresent != 0; }
  uint32_t Count() const { return uint32_t(fSpots.size()); }
  bool IsEmpty() const { return fSpots.empty(); }
  const fk_retouch_spot& Spot(uint32_t index) const { return fSpots[index]; }

  void Clear();
  void ClearAbsent();
  uint32_t Add(const fk_retouch_spot& spot);
  // Automatically placed sources are placed again.
  void CopyDroppingAutoSources(const fk_retouch_info& other);

  // Cached until the list changes.
  dng_md5_fingerprint Digest() const;

  // The first spot from `first` on whose circle holds the point, else
  // Count().
  uint32_t FindSpotAt(uint32_t first, const dng_point_real64& point,
                      double tolerance, double aspect) const;

  bool operator==(const fk_retouch_info& other) const {
    return fSpots == other.fSpots;
  }
  bool operator!=(const fk_retouch_info& other) const {
    return !(*this == other);
  }

 private:
  uint8_t fPresent = 1;
  std::vector<fk_retouch_spot> fSpots;
  mutable dng_md5_fingerprint fDigest;
  mutable bool fDigestValid = false;
};
