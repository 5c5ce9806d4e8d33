/*
 * Turns a negative's metadata into the physical scale of its pixels, then places a lens profile's
 * model on an image area. Control runs from the resolution record, which picks EXIF or
 * camera-table densities, to the sensor scale with its millimetre sizes and crop factor, and on to
 * the geometry that converts the model's relative centre and focal lengths to pixels. Vignetting
 * coefficients are the last step and rest on that geometry. Input that allows no scale or geometry
 * gives an empty optional.
 */
#include "fk/lens/profiles/fk_lens_sensor_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_image.h"
#include "dng/io/dng_stream.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_negative.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_sensor_format.h"

namespace {

const double kFullFrameDiagonal = std::hypot(24.0, 36.0);

// Densities from the EXIF focal-plane resolution, or from the 35 mm
// equivalent focal length; (0, 0) when neither is there.
dng_point_real64 ExifDensities(const dng_negative& negative) {
  const dng_exif* exif = negative.Metadata().GetExif();
  if (!exif) return dng_point_real64(0, 0);
  const double resH = exif->fFocalPlaneXResolution.AsReal64();
  const double resV = exif->fFocalPlaneYResolution.AsReal64();
  const uint32_t unit = exif->fFocalPlaneResolutionUnit;
  // Units 2 to 5 are inch, centimetre, millimetre and micrometre, and the factor turns pixels per
  // unit into pixels per millimetre: 5080 per inch times 0.03937 gives 200. If this test fails,
  // the 35 mm route below is tried.
  if (resH > 0 && resV > 0 && unit >= 2 && unit <= 5) {
    static const double kFactor[] = {0.03937007874015748, 0.1, 1, 1000};
    return dng_point_real64(resV * kFactor[unit - 2], resH * kFactor[unit - 2]);
  }
  const double focal = exif->fFocalLength.AsReal64();
  const double focal35 = exif->fFocalLengthIn35mmFilm;
  const dng_image* image = negative.Stage3Image();
  if (focal > 0 && focal35 > 0 && image && negative.RawToFullScaleH() > 0 &&
      negative.RawToFullScaleV() > 0) {
    const double rawColumns = image->Bounds().W() / negative.RawToFullScaleH() *
                              negative.PixelAspectRatio();
    const double rawRows = image->Bounds().H() / negative.RawToFullScaleV();
    // The ratio of the two focal lengths is the crop factor. With 50 mm and an equivalent of 75 mm
    // it is 1.5, so the diagonal is 43.27 / 1.5 = 28.84 mm, and 6000 x 4000 raw pixels give 7211 /
    // 28.84 = 250 per millimetre.
    const double diagonal = kFullFrameDiagonal / (focal35 / focal);
    const double d = std::hypot(rawColumns, rawRows) / diagonal;
    return dng_point_real64(d, d);
  }
  return dng_point_real64(0, 0);
}

bool Positive(const dng_point_real64& p) { return p.v > 0 && p.h > 0; }

}  // namespace

fk_negative_resolution_info fk_negative_resolution_info::FromNegative(
    const dng_negative& negative) {
  fk_negative_resolution_info r;
  const dng_point_real64 exif = ExifDensities(negative);
  bool unreliable = false;
  const dng_point_real64 table = SensorTableResolution(negative, unreliable);
  dng_point_real64 use(0, 0);
  // With both sources present the EXIF value wins unless the camera model is listed as unreliable;
  // a lone source is used even for a listed model. With neither, the densities stay 0 and IsValid
  // is false.
  if (Positive(exif) && Positive(table))
    use = unreliable ? table : exif;
  else if (Positive(exif))
    use = exif;
  else if (Positive(table))
    use = table;
  r.fDensityV = use.v;
  r.fDensityH = use.h;
  if (const dng_image* image = negative.Stage3Image()) {
    r.fBounds = image->Bounds();
    r.fRows = image->Bounds().H();
    r.fColumns = image->Bounds().W();
  }
  r.fDefaultScaleV = negative.DefaultScaleV().AsReal64();
  r.fDefaultScaleH = negative.DefaultScaleH().AsReal64();
  r.fRawFactorV = negative.RawToFullScaleV();
  r.fRawFactorH = negative.RawToFullScaleH();
  r.fPixelAspectRatio = negative.PixelAspectRatio();
  return r;
}

bool fk_negative_resolution_info::IsValid() const {
  return fDensityV > 0 && fDensityH > 0 && !fBounds.IsEmpty() && fRows > 1 &&
         fColumns > 1 && fDefaultScaleV > 0 && fDefaultScaleH > 0 &&
         fRawFactorV > 0 && fRawFactorH > 0 && fPixelAspectRatio > 0;
}

void fk_negative_resolution_info::Fingerprint(dng_stream& stream) const {
  // The order and width of these writes shape the fingerprint, so changing them changes it for the
  // same data.
  const char* tag = "fk_negative_resolution_info";
  stream.WriteBytes(tag, uint32_t(std::strlen(tag)));
  stream.WriteReal64(fDensityH);
  stream.WriteReal64(fDensityV);
  for (int32_t v : {fBounds.t, fBounds.l, fBounds.b, fBounds.r})
    stream.WriteU32(uint32_t(v));
  for (double v : {fColumns, fRows, fDefaultScaleH, fDefaultScaleV, fRawFactorH,
                   fRawFactorV, fPixelAspectRatio})
    stream.WriteReal64(v);
}

std::optional<fk_lens_sensor_scale> MakeSensorScale(
    const fk_negative_resolution_info& info, const dng_rect_int32& area,
    double focalLength) {
  // The focal length test is written as a negation so that NaN is refused too.
  if (!info.IsValid() || area.IsEmpty() || !(focalLength > 0))
    return std::nullopt;
  fk_lens_sensor_scale s;
  s.fResolution = info;
  s.fTop = area.t;
  s.fLeft = area.l;
  s.fBottom = area.b;
  s.fRight = area.r;
  const double h = area.H(), w = area.W();
  s.fHeightFraction = h / info.fRows;
  s.fWidthFraction = w / info.fColumns;
  // The fraction acts as a resampling factor. With all scale factors 1 and 4000 rows at 250 per
  // millimetre, a 2000-row area has density 125 and height 2000 / 125 = 16 mm, the same as the
  // full image: the area's size cancels out of the physical size.
  s.fAreaDensityV = info.fRawFactorV * info.fDensityV / info.fDefaultScaleV *
                    s.fHeightFraction;
  s.fAreaDensityH = info.fRawFactorH * info.fDensityH / info.fDefaultScaleH *
                    s.fWidthFraction;
  if (!(s.fAreaDensityV > 0) || !(s.fAreaDensityH > 0)) return std::nullopt;
  s.fPhysicalHeight = h / s.fAreaDensityV;
  s.fPhysicalWidth = w / s.fAreaDensityH;
  s.fLongestSide = std::max(h, w);
  s.fDiagonal = std::hypot(h, w);
  s.fPhysicalDiagonal = std::hypot(s.fPhysicalHeight, s.fPhysicalWidth);
  s.fPixelsPerMM = s.fDiagonal / s.fPhysicalDiagonal;
  s.fCropFactor = kFullFrameDiagonal / s.fPhysicalDiagonal;
  s.fFocalLengthMM = focalLength;
  s.fFocalLengthPixels = focalLength * s.fPixelsPerMM;
  // A 50 mm lens at 250 pixels per millimetre is 12500 pixels, or 2.083 of a 6000-pixel side.
  s.fFocalLengthLongest = s.fFocalLengthPixels / s.fLongestSide;
  return s;
}

std::optional<fk_lens_sensor_scale> MakeSensorScale(
    const dng_negative& negative) {
  try {
    const dng_image* image = negative.Stage3Image();
    const dng_exif* exif = negative.Metadata().GetExif();
    if (!image || !exif) return std::nullopt;
    return MakeSensorScale(fk_negative_resolution_info::FromNegative(negative),
                           image->Bounds(), exif->fFocalLength.AsReal64());
  } catch (const dng_exception&) {
    return std::nullopt;
  }
}

fk_lens_profile_common fk_lens_profile_geometry::PixelHead() const {
  fk_lens_profile_common c;
  c.fFocalLengthX = fFx;
  c.fFocalLengthY = fFy;
  c.fImageXCenter = fCenterColumn;
  c.fImageYCenter = fCenterRow;
  c.fResidualMeanError = -1;
  c.fResidualStandardDeviation = -1;
  return c;
}

std::optional<fk_lens_profile_geometry> MakeProfileGeometry(
    const fk_negative_resolution_info& resolution,
    const fk_lens_profile_info& profile, const fk_lens_profile_common& head,
    const dng_rect_int32& area, double focalLength) {
  if (area.IsEmpty()) return std::nullopt;
  fk_lens_profile_geometry g;
  g.fTop = area.t;
  g.fLeft = area.l;
  g.fBottom = area.b;
  g.fRight = area.r;
  g.fPixelAspectRatio =
      resolution.fPixelAspectRatio > 0 ? resolution.fPixelAspectRatio : 1;
  // The centre is a fraction of the span from first to last pixel, hence the -1: 0.5 over columns
  // 0 to 5999 gives 2999.5. Clamping keeps it inside the area.
  g.fCenterColumn = g.fLeft + std::clamp(head.fImageXCenter, 0.0, 1.0) *
                                  (g.fRight - 1 - g.fLeft);
  g.fCenterRow = g.fTop + std::clamp(head.fImageYCenter, 0.0, 1.0) *
                              (g.fBottom - 1 - g.fTop);
  g.fMaxDistanceH = std::max(std::abs(g.fRight - 1 - g.fCenterColumn),
                             std::abs(g.fLeft - g.fCenterColumn));
  g.fMaxDistanceV = std::max(std::abs(g.fBottom - 1 - g.fCenterRow),
                             std::abs(g.fTop - g.fCenterRow));

  const std::optional<fk_lens_sensor_scale> scale =
      MakeSensorScale(resolution, area, focalLength);
  const double c = scale ? scale->fFocalLengthLongest : 0;
  double gx = head.fFocalLengthX, gy = head.fFocalLengthY;
  if (c > 0.0001) {
    // A head without focal lengths takes the image's own on both axes. This needs a valid scale;
    // without one, such a head ends in the empty result below.
    if (gx <= 0.0001 || gy <= 0.0001) {
      gx = gy = c;
    } else if (profile.fSensorFormatFactor > 0 && scale->fCropFactor > 0 &&
               scale->fCropFactor / profile.fSensorFormatFactor > 1.05) {
      // A focal length is a larger multiple of a smaller frame's longest side. A profile of format
      // factor 1 with gx 1.4, used at crop factor 1.5, gets gx 2.1, and gy keeps its ratio to gx.
      // Differences up to 5 percent are left alone, as are larger sensors.
      const double ratio = gy / gx;
      gx = gx * scale->fCropFactor / profile.fSensorFormatFactor;
      gy = gx * ratio;
    }
  }
  if (gx < 0.0001 || gy < 0.0001) return std::nullopt;

  const double h = area.H(), w = area.W();
  const double v = std::max(h, w);
  g.fFx = v * gx;
  g.fFy = v * gy;
  // The aspect ratio goes on the shorter side's axis, since the longest side is the unit. For w >=
  // h, v = 1000, gx = gy = 1 and an aspect of 2, fFx is 1000 and fFy 2000.
  if (w >= h)
    g.fFy *= g.fPixelAspectRatio;
  else
    g.fFx /= g.fPixelAspectRatio;
  g.fMaxNormalizedH = g.fMaxDistanceH / g.fFx;
  g.fMaxNormalizedV = g.fMaxDistanceV / g.fFy;
  g.fMaxRadiusSquared = std::pow(g.fMaxDistanceH * g.fPixelAspectRatio, 2) +
                        g.fMaxDistanceV * g.fMaxDistanceV;
  g.fMaxRadius = std::sqrt(g.fMaxRadiusSquared);
  g.fMaxNormalizedRadiusSquared = g.fMaxNormalizedH * g.fMaxNormalizedH +
                                  g.fMaxNormalizedV * g.fMaxNormalizedV;
  g.fMaxNormalizedRadius = std::sqrt(g.fMaxNormalizedRadiusSquared);
  return g;
}

std::optional<fk_lens_profile_geometry> VignetteCoefficients(
    const fk_lens_profile_node& node, const dng_negative& negative,
    const fk_lens_profile_info& profile, const dng_rect_int32& area,
    dng_vector& coefficients) {
  // Cleared first, so no earlier values survive a failed geometry. A geometry can also come back
  // with empty coefficients, when the node does not hold three parameters.
  coefficients.Clear();
  std::optional<fk_lens_profile_geometry> g = MakeProfileGeometry(
      fk_negative_resolution_info::FromNegative(negative), profile,
      node.fVignetting.fCommon, area, node.fFocalLength);
  if (!g || node.fVignetting.fParams.Count() != 3) return g;
  // Putting r^2 = x s^2, with s from 0 to 1, moves x into the coefficients: x = 0.25 multiplies
  // them by 0.25, 0.0625 and 0.015625.
  const double x = g->fMaxNormalizedRadiusSquared;
  coefficients = dng_vector(3);
  coefficients[0] = x * node.fVignetting.fParams[0];
  coefficients[1] = x * x * node.fVignetting.fParams[1];
  coefficients[2] = x * x * x * node.fVignetting.fParams[2];
  return g;
}
