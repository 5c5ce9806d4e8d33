// The settings' retouch spots: heal or clone circles at normalised
// positions with a source position, a kind and an opacity, their text
// form, their placement in the pixels of an area, and rendering a spot or
// a whole list into an image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class dng_host;
class dng_image;
class fk_adjust_set;
class fk_crop_params;
class fk_ellipse;
class fk_negative;
class fk_retouch_incremental_state;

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
  // False for text that is not a spot or holds a number that is not
  // finite; the opacity is taken only within [0, 1].
  bool FromText(const char* text);

  // Placement in the pixels of `area` for an output aspect ratio (width
  // over height). A clone's circle is 1.1 times the radius, for its
  // feathered rim.
  [[nodiscard]] fk_ellipse Shape(const dng_rect_int32& area,
                                 double aspect) const;
  // From the centre to the source in whole pixels.
  [[nodiscard]] dng_point_int32 SourceOffset(const dng_rect_int32& area) const;
  [[nodiscard]] dng_rect_int32 Bounds(const dng_rect_int32& area,
                                      double aspect) const;
  // What rendering reads: a heal's rim 32 pixels around its bounds.
  [[nodiscard]] dng_rect_int32 ReadArea(const dng_rect_int32& area,
                                        double aspect) const;
  [[nodiscard]] dng_rect_int32 SourceBounds(const dng_rect_int32& area,
                                            double aspect) const;
  [[nodiscard]] dng_rect_int32 SourceReadArea(const dng_rect_int32& area,
                                              double aspect) const;

  // Heals or clones the spot into `image` and unites what it touched
  // into `dirty`; a spot without a source renders nothing.
  void Render(dng_host& host, dng_image& image, const dng_rect_int32& area,
              double aspect, dng_rect_int32& dirty) const;
  // Places the source by the colour search around the spot, else at a
  // fixed distance toward the image's middle, and marks it automatic.
  void AutoComputeSource(dng_host& host, const fk_negative& negative,
                         const fk_adjust_set& settings,
                         const fk_crop_params& crop);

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

  // Renders the spots from `first` on in order; the union of what they
  // touched (empty when nothing).
  dng_rect_int32 RenderFrom(dng_host& host, dng_image& image,
                            const dng_rect_int32& area, double aspect,
                            uint32_t first) const;

  // Brings `result` up to date with this list from the unretouched
  // `base`, re-rendering only what changed since the list `state` holds;
  // returns the union of the rectangles it changed. Without a state or a
  // result, renders everything into a copy of the base.
  dng_rect_int32 RenderIncremental(
      dng_host& host, const dng_image& base, std::unique_ptr<dng_image>& result,
      const dng_rect_int32& area, double aspect,
      std::unique_ptr<fk_retouch_incremental_state>& state) const;
  // Appends every rectangle that renders differently under `oldList`.
  void ChangedAreas(const fk_retouch_info& oldList, const dng_rect_int32& area,
                    double aspect, std::vector<dng_rect_int32>& rects) const;
  // Bit k set for each spot k of this list left as it was in `oldList`.
  void MarkUnchanged(const fk_retouch_info& oldList, std::vector<bool>& bits,
                     int32_t mode) const;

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
