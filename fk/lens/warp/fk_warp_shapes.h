// Points and circles moved through a warp: retouch spots, red-eye areas and
// local corrections are stored on the unwarped image but edited and drawn on
// the warped one. Relative coordinates; a circle's radius is in units of the
// image's longer side.
#pragma once

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class fk_warp_transform;

struct fk_warp_circle {
  double fRow = 0;
  double fCol = 0;
  double fRadius = 0;
  bool operator==(const fk_warp_circle&) const = default;
};

// Offsets y (rows) and x (columns) from the centre inside when
// (y/Rv)^2 - 2 b (y/Rv)(x/Rh) + (x/Rh)^2 <= 1 - b^2.
struct fk_warp_ellipse {
  double fRow = 0;
  double fCol = 0;
  double fRadiusV = 0;
  double fRadiusH = 0;
  double fSkew = 0;
};

// Source to destination when forward, else back.
[[nodiscard]] dng_point_real64 MapPoint(const fk_warp_transform& transform,
                                        bool forward,
                                        const dng_point_real64& point);

// Identifies the transform's geometry for caches.
[[nodiscard]] dng_md5_fingerprint TransformDigest(
    const fk_warp_transform& transform);

// The integer rectangle around a circle in pixels.
[[nodiscard]] dng_rect_int32 CircleBounds(const fk_warp_circle& circle);

// Grown by half its height above and below and half its width each side.
[[nodiscard]] dng_rect_int32 ExpandRect(const dng_rect_int32& rect);

// The forward image of a circle: its mapped centre with the mean distance of
// four mapped rim points.
[[nodiscard]] fk_warp_circle MapCircle(const fk_warp_transform& transform,
                                       const fk_warp_circle& circle);

// The source circle whose forward image has the given centre and radius.
[[nodiscard]] fk_warp_circle FitCircle(const fk_warp_transform& transform,
                                       const fk_warp_circle& circle);

// The ellipse around the mapped image of an ellipse's rim: its extents and a
// skew from where the extremes fall, within [-0.95, 0.95].
[[nodiscard]] fk_warp_ellipse MapEllipse(const fk_warp_transform& transform,
                                         bool forward,
                                         const fk_warp_ellipse& ellipse);
[[nodiscard]] inline fk_warp_ellipse MapEllipseSrcToDst(
    const fk_warp_transform& transform, const fk_warp_ellipse& ellipse) {
  return MapEllipse(transform, true, ellipse);
}
[[nodiscard]] inline fk_warp_ellipse MapEllipseDstToSrc(
    const fk_warp_transform& transform, const fk_warp_ellipse& ellipse) {
  return MapEllipse(transform, false, ellipse);
}
