// Sensor geometry of an image for lens profiles: a negative's pixel
// densities (from its focal-plane resolution, its 35 mm-equivalent focal
// length or the camera table), the physical size and crop factor of an
// image area, and one model's centre and focal lengths in pixels there.
#pragma once

#include <optional>

#include "dng/base/dng_rect.h"
#include "fk/lens/profiles/fk_lens_profile_node.h"

class dng_negative;
class dng_stream;
class fk_lens_profile_info;

struct fk_negative_resolution_info {
  double fDensityV = 0;  // pixels per millimetre along the rows
  double fDensityH = 0;
  dng_rect_int32 fBounds;
  double fRows = 0;
  double fColumns = 0;
  double fDefaultScaleV = 0;
  double fDefaultScaleH = 0;
  double fRawFactorV = 0;
  double fRawFactorH = 0;
  double fPixelAspectRatio = 1;

  static fk_negative_resolution_info FromNegative(const dng_negative& negative);
  bool IsValid() const;
  void Fingerprint(dng_stream& stream) const;
};

struct fk_lens_sensor_scale {
  fk_negative_resolution_info fResolution;
  double fTop = 0, fLeft = 0, fBottom = 0, fRight = 0;
  double fHeightFraction = 0;
  double fWidthFraction = 0;
  double fAreaDensityV = 0;
  double fAreaDensityH = 0;
  double fPhysicalHeight = 0;  // mm
  double fPhysicalWidth = 0;
  double fLongestSide = 0;  // pixels
  double fDiagonal = 0;     // pixels
  double fPhysicalDiagonal = 0;
  double fPixelsPerMM = 0;
  double fCropFactor = 0;
  double fFocalLengthMM = 0;
  double fFocalLengthPixels = 0;
  double fFocalLengthLongest = 0;  // in units of the longest area side
};

// None for an invalid resolution, an empty area or a focal length not
// above 0.
std::optional<fk_lens_sensor_scale> MakeSensorScale(
    const fk_negative_resolution_info& info, const dng_rect_int32& area,
    double focalLength);
// Over the negative's stage-3 image with its EXIF focal length.
std::optional<fk_lens_sensor_scale> MakeSensorScale(
    const dng_negative& negative);

struct fk_lens_profile_geometry {
  double fTop = 0, fLeft = 0, fBottom = 0, fRight = 0;
  double fCenterRow = 0;
  double fCenterColumn = 0;
  double fFy = 0;  // pixels
  double fFx = 0;
  double fMaxDistanceV = 0;
  double fMaxDistanceH = 0;
  double fMaxNormalizedV = 0;
  double fMaxNormalizedH = 0;
  double fMaxRadius = 0;
  double fMaxRadiusSquared = 0;
  double fMaxNormalizedRadius = 0;
  double fMaxNormalizedRadiusSquared = 0;
  double fPixelAspectRatio = 1;

  // The head in pixel units.
  fk_lens_profile_common PixelHead() const;
};

std::optional<fk_lens_profile_geometry> MakeProfileGeometry(
    const fk_negative_resolution_info& resolution,
    const fk_lens_profile_info& profile, const fk_lens_profile_common& head,
    const dng_rect_int32& area, double focalLength);

// (x k1, x^2 k2, x^3 k3) of the node's vignetting with x the largest
// normalised radius squared, for radii relative to the largest one.
std::optional<fk_lens_profile_geometry> VignetteCoefficients(
    const fk_lens_profile_node& node, const dng_negative& negative,
    const fk_lens_profile_info& profile, const dng_rect_int32& area,
    dng_vector& coefficients);
