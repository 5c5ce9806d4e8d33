/*
 * Resamples an image through a lens warp, rectilinear or fisheye, by asking for each destination
 * pixel where it lies in the source. The parameter classes work on radii and offsets normalised to
 * the farthest image corner, and dng_filter_warp converts between those and pixels. An opcode
 * clones its parameters into the filter, builds the weights and runs the filter as an area task,
 * and the result then replaces the image. For each tile, SourceAreaFor and SourceTileSizeFor say
 * how much source is needed, and ProcessArea interpolates from it, using SourcePosition as
 * SourceAreaFor does.
 */
#include "dng/opcodes/dng_warp_opcodes.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"

namespace {

bool AllFinite(const dng_vector& v) {
  for (uint32_t i = 0; i < v.Count(); ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

dng_vector MakeVector(uint32_t count, double first) {
  dng_vector v(count);
  if (count) v[0] = first;
  return v;
}

// A double limited to a range before it becomes an integer, so that far
// or non-finite positions cannot overflow the conversion.
double PinPosition(double x, double low, double high) {
  // std::clamp would hand a NaN on to the integer conversion.
  if (std::isnan(x)) return low;
  return std::clamp(x, low, high);
}

}  // namespace

// ------------------------------------------------------------ base params

dng_warp_params::dng_warp_params() : fPlanes(1), fCentre(0.5, 0.5) {}

dng_warp_params::dng_warp_params(uint32_t planes,
                                 const dng_point_real64& centre)
    : fPlanes(planes), fCentre(centre) {}

dng_warp_params::~dng_warp_params() = default;

bool dng_warp_params::IsIdentityAll() const {
  return HasNoRadialAll() && HasNoTangentialAll();
}

bool dng_warp_params::IsIdentity(uint32_t plane) const {
  return HasNoRadial(plane) && HasNoTangential(plane);
}

// The second bound keeps the index inside the arrays of kMaxPlanes entries even when fPlanes has
// not been checked yet, as in the dng_filter_warp constructor, which asks this before
// SuitsNegative.
bool dng_warp_params::HasNoRadialAll() const {
  for (uint32_t p = 0; p < fPlanes && p < kMaxPlanes; ++p)
    if (!HasNoRadial(p)) return false;
  return true;
}

// The base answers false, so a warp type that does not override this is treated as having an
// effect and is not skipped.
bool dng_warp_params::HasNoRadial(uint32_t) const { return false; }

bool dng_warp_params::HasNoTangentialAll() const {
  for (uint32_t p = 0; p < fPlanes && p < kMaxPlanes; ++p)
    if (!HasNoTangential(p)) return false;
  return true;
}

bool dng_warp_params::HasNoTangential(uint32_t) const { return false; }

bool dng_warp_params::IsWellFormed() const {
  // NaN fails every comparison, so it is refused here too.
  return fPlanes >= 1 && fPlanes <= kMaxPlanes && fCentre.v >= 0.0 &&
         fCentre.v <= 1.0 && fCentre.h >= 0.0 && fCentre.h <= 1.0;
}

// One parameter set can serve every channel; otherwise there must be exactly one per channel.
// IsWellFormed is virtual, so the coefficient checks of the derived class run here too.
bool dng_warp_params::SuitsNegative(const dng_negative& negative) const {
  return IsWellFormed() &&
         (fPlanes == 1 || fPlanes == negative.ColorChannels());
}

// Finds the destination radius for source radius y by the secant method, starting from radii 0 and
// 1 and keeping each estimate within [0, 1]. For a rectilinear curve with coefficients {0.5, 0, 0,
// 0} and y = 0.25, the first step gives 1 + (0.25 - 0.5) / 0.5 = 0.5, which is the answer. After
// 30 rounds the latest estimate is returned, converged or not.
double dng_warp_params::InverseRadius(uint32_t plane, double y) const {
  double x0 = 0.0;
  double y0 = SourceRadius(plane, x0);
  double x1 = 1.0;
  double y1 = SourceRadius(plane, x1);
  for (int i = 0; i < 30; ++i) {
    // The difference is the divisor of the next step, so the loop has to stop before it vanishes.
    // It also becomes this small on convergence.
    if (std::abs(y1 - y0) < 1e-10) break;
    const double x2 =
        PinReal64(0.0, x1 + (y - y1) * (x1 - x0) / (y1 - y0), 1.0);
    const double y2 = SourceRadius(plane, x2);
    x0 = x1;
    y0 = y1;
    x1 = x2;
    y1 = y2;
  }
  return x1;
}

void dng_warp_params::DebugDump() const {}

dng_point_real64 dng_warp_params::TangentialShiftAt(
    uint32_t plane, const dng_point_real64& d) const {
  const double r2 = d.v * d.v + d.h * d.h;
  const dng_point_real64 d2(d.v * d.v, d.h * d.h);
  return TangentialShift(plane, r2, d, d2);
}

// ------------------------------------------------------------ rectilinear

dng_warp_params_rectilinear::dng_warp_params_rectilinear() {
  // A first radial coefficient of 1 maps every radius to itself. The opcode's stream constructor
  // relies on these vectors already having 4 and 2 entries, because it fills them by index.
  for (uint32_t p = 0; p < kMaxPlanes; ++p) {
    fRadParams[p] = MakeVector(4, 1.0);
    fTanParams[p] = MakeVector(2, 0.0);
  }
}

dng_warp_params_rectilinear::dng_warp_params_rectilinear(
    uint32_t planes, const dng_vector radial[], const dng_vector tangential[],
    const dng_point_real64& centre)
    : dng_warp_params(planes, centre) {
  // The input arrays are read only up to `planes`; the remaining slots get neutral coefficients so
  // that they have a valid size.
  for (uint32_t p = 0; p < kMaxPlanes; ++p) {
    if (p < planes) {
      fRadParams[p] = radial[p];
      fTanParams[p] = tangential[p];
    } else {
      fRadParams[p] = MakeVector(4, 1.0);
      fTanParams[p] = MakeVector(2, 0.0);
    }
  }
}

std::unique_ptr<dng_warp_params> dng_warp_params_rectilinear::Clone() const {
  // The non-throwing form of new returns null on failure, which is then reported through the
  // library's own out-of-memory error.
  std::unique_ptr<dng_warp_params> copy(new (std::nothrow)
                                            dng_warp_params_rectilinear(*this));
  if (!copy) ThrowOutOfMemory();
  return copy;
}

// The comparisons are exact: a coefficient that is merely close to neutral still counts as a warp.
// The count is tested first because the entries are indexed after it.
bool dng_warp_params_rectilinear::HasNoRadial(uint32_t plane) const {
  const dng_vector& k = fRadParams[plane];
  return k.Count() >= 4 && k[0] == 1.0 && k[1] == 0.0 && k[2] == 0.0 &&
         k[3] == 0.0;
}

bool dng_warp_params_rectilinear::HasNoTangential(uint32_t plane) const {
  const dng_vector& k = fTanParams[plane];
  return k.Count() >= 2 && k[0] == 0.0 && k[1] == 0.0;
}

bool dng_warp_params_rectilinear::IsWellFormed() const {
  // Has to come before the loop, which indexes arrays of kMaxPlanes entries with fPlanes as its
  // limit.
  if (fPlanes < 1 || fPlanes > kMaxPlanes) return false;
  for (uint32_t p = 0; p < fPlanes; ++p) {
    if (fRadParams[p].Count() != 4 || fTanParams[p].Count() < 2) return false;
    if (!AllFinite(fRadParams[p]) || !AllFinite(fTanParams[p])) return false;
  }
  return dng_warp_params::IsWellFormed();
}

// Lets one parameter set be looked up by any image plane index below kMaxPlanes. fPlanes stays as
// it was, so the loops that search for the largest step do not repeat identical planes.
void dng_warp_params_rectilinear::CopyFirstPlaneToAll(uint32_t planes) {
  for (uint32_t p = fPlanes; p < planes && p < kMaxPlanes; ++p) {
    fRadParams[p] = fRadParams[0];
    fTanParams[p] = fTanParams[0];
  }
}

// Source radius for destination radius r: r times a polynomial in r squared. With coefficients {1,
// -0.1, 0, 0} and r = 0.5 this is 0.5 * (1 - 0.025) = 0.4875.
double dng_warp_params_rectilinear::SourceRadius(uint32_t plane,
                                                 double r) const {
  const dng_vector& k = fRadParams[plane];
  const double r2 = r * r;
  return r * (k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3])));
}

// SourceRadius divided by r, computed from the squared radius so that it needs no square root and
// stays defined at the centre.
double dng_warp_params_rectilinear::RadiusRatio(uint32_t plane,
                                                double r2) const {
  const dng_vector& k = fRadParams[plane];
  return k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3]));
}

// `d` is the normalised offset from the centre, `d2` its squared components and r2 the squared
// radius, so the caller computes the squares once. With kt0 = 0.01, kt1 = 0 and d = (0.6, 0), the
// vertical shift is 0.01 * (0.36 + 0.72) = 0.0108 and the horizontal one is 0.
dng_point_real64 dng_warp_params_rectilinear::TangentialShift(
    uint32_t plane, double r2, const dng_point_real64& d,
    const dng_point_real64& d2) const {
  const double kt0 = fTanParams[plane][0];
  const double kt1 = fTanParams[plane][1];
  const double dvdh = d.v * d.h;
  return dng_point_real64(kt0 * (r2 + 2.0 * d2.v) + 2.0 * kt1 * dvdh,
                          kt1 * (r2 + 2.0 * d2.h) + 2.0 * kt0 * dvdh);
}

// Finds how far apart two source radii can get when their destination radii differ by g, over
// start radii from 0 to 1 - g and over the planes. It expects 0 < g < 1; SourceTileSizeFor handles
// larger gaps itself. The result starts at 0, so a curve that only falls yields 0.
double dng_warp_params_rectilinear::MaxSourceRadiusStep(double g) const {
  double best = 0.0;
  for (uint32_t p = 0; p < fPlanes && p < kMaxPlanes; ++p) {
    const dng_vector& k = fRadParams[p];
    const double kr1 = k[1], kr2 = k[2], kr3 = k[3];

    auto step = [&](double r) {
      return SourceRadius(p, r + g) - SourceRadius(p, r);
    };
    auto consider = [&](double r) {
      // Keeps stationary points strictly inside the range; both ends are measured separately
      // below.
      if (r > 0.0 && r < 1.0 - g) best = std::max(best, step(r));
    };

    best = std::max(best, step(0.0));
    best = std::max(best, step(1.0 - g));

    // Interior extremes of F(r + g) - F(r), from its derivative in
    // s = r + g / 2.
    if (kr3 != 0.0) {
      const double g2 = g * g;
      // Setting the derivative to zero gives 21 kr3 s^4 + (10 kr2 + 17.5 kr3 g^2) s^2 + 3 kr1 +
      // 2.5 kr2 g^2 + 21/16 kr3 g^4 = 0, a quadratic in s^2. `d` is a quarter of its discriminant;
      // when it is negative there is no interior extreme and the two ends suffice.
      const double d = 25.0 * kr2 * kr2 - 63.0 * kr1 * kr3 +
                       35.0 * kr2 * kr3 * g2 + 49.0 * kr3 * kr3 * g2 * g2;
      if (d >= 0.0) {
        const double m = 4.0 * kr3 * std::sqrt(d);
        const double t = -20.0 * kr2 * kr3 - 35.0 * kr3 * kr3 * g2;
        // Here w equals 84 kr3^2 s^2. Because sqrt(84) * sqrt(21) = 42, the division below
        // recovers s, and a negative w has no real s. The sign of kr3 can flip s, which does no
        // harm since both s and -s are tried.
        for (const double w : {t - m, t + m}) {
          if (w < 0.0) continue;
          const double s = std::sqrt(w) * std::sqrt(21.0) / (42.0 * kr3);
          consider(-0.5 * g + s);
          consider(-0.5 * g - s);
        }
      }
    } else if (kr2 != 0.0) {
      // Without kr3 the condition is linear in s^2: 3 kr1 + 10 kr2 s^2 + 2.5 kr2 g^2 = 0. If kr2
      // is zero as well, the step has no interior extreme and the ends are enough.
      const double u = -(3.0 * kr1 + 2.5 * kr2 * g * g) / (10.0 * kr2);
      if (u >= 0.0) {
        consider(-0.5 * g + std::sqrt(u));
        consider(-0.5 * g - std::sqrt(u));
      }
    }
  }
  return best;
}

// Samples the shift at the nine combinations of the two offset limits and the centre line, and
// returns its spread in each direction, taking the largest over the planes. With kt0 = 0.01, kt1 =
// 0 and offsets of 0.6 vertically and 0.8 horizontally either way, the vertical shift runs from 0
// to 0.0172 and the horizontal one from -0.0096 to 0.0096, giving (0.0172, 0.0192).
dng_point_real64 dng_warp_params_rectilinear::MaxSourceTangentialStep(
    const dng_point_real64& minOffset,
    const dng_point_real64& maxOffset) const {
  const double vs[3] = {minOffset.v, maxOffset.v, 0.0};
  const double hs[3] = {minOffset.h, maxOffset.h, 0.0};
  dng_point_real64 result(0.0, 0.0);
  for (uint32_t p = 0; p < fPlanes && p < kMaxPlanes; ++p) {
    double minV = 3.4028234663852886e38, maxV = -3.4028234663852886e38;
    double minH = minV, maxH = maxV;
    for (const double v : vs) {
      for (const double h : hs) {
        const dng_point_real64 s = TangentialShiftAt(p, dng_point_real64(v, h));
        minV = std::min(minV, s.v);
        maxV = std::max(maxV, s.v);
        minH = std::min(minH, s.h);
        maxH = std::max(maxH, s.h);
      }
    }
    result.v = std::max(result.v, maxV - minV);
    result.h = std::max(result.h, maxH - minH);
  }
  return result;
}

// ---------------------------------------------------------------- fisheye

dng_warp_params_fisheye::dng_warp_params_fisheye() {
  // Unlike the rectilinear default this is not a neutral warp; the vectors are given their size
  // here so that the stream constructor can fill them by index.
  for (uint32_t p = 0; p < kMaxPlanes; ++p) fRadParams[p] = MakeVector(4, 0.0);
}

dng_warp_params_fisheye::dng_warp_params_fisheye(uint32_t planes,
                                                 const dng_vector radial[],
                                                 const dng_point_real64& centre)
    : dng_warp_params(planes, centre) {
  for (uint32_t p = 0; p < kMaxPlanes; ++p)
    fRadParams[p] = p < planes ? radial[p] : MakeVector(4, 0.0);
}

std::unique_ptr<dng_warp_params> dng_warp_params_fisheye::Clone() const {
  std::unique_ptr<dng_warp_params> copy(new (std::nothrow)
                                            dng_warp_params_fisheye(*this));
  if (!copy) ThrowOutOfMemory();
  return copy;
}

// The curve runs through an arctangent, so no coefficients are treated as neutral, and the opcode
// does not report itself as having no effect.
bool dng_warp_params_fisheye::HasNoRadial(uint32_t) const { return false; }

// This steers dng_filter_warp into its radial-only branch, which keeps it away from
// TangentialShift, where this class throws.
bool dng_warp_params_fisheye::HasNoTangential(uint32_t) const { return true; }

bool dng_warp_params_fisheye::IsWellFormed() const {
  if (fPlanes < 1 || fPlanes > kMaxPlanes) return false;
  for (uint32_t p = 0; p < fPlanes; ++p)
    if (fRadParams[p].Count() != 4 || !AllFinite(fRadParams[p])) return false;
  return dng_warp_params::IsWellFormed();
}

void dng_warp_params_fisheye::CopyFirstPlaneToAll(uint32_t planes) {
  for (uint32_t p = fPlanes; p < planes && p < kMaxPlanes; ++p)
    fRadParams[p] = fRadParams[0];
}

// The polynomial is taken in the angle atan(r), not in r itself. With coefficients {1, 0, 0, 0},
// radius 1 maps to about 0.785.
double dng_warp_params_fisheye::SourceRadius(uint32_t plane, double r) const {
  const dng_vector& k = fRadParams[plane];
  const double t = std::atan(r);
  const double t2 = t * t;
  return t * (k[0] + t2 * (k[1] + t2 * (k[2] + t2 * k[3])));
}

double dng_warp_params_fisheye::RadiusRatio(uint32_t plane, double r2) const {
  // Avoids dividing by zero at the centre. Offsets this small are under a millionth of the
  // normalising radius, so the ratio hardly moves the position.
  if (r2 < 1e-12) return 1.0;
  const double r = std::sqrt(r2);
  return SourceRadius(plane, r) / r;
}

dng_point_real64 dng_warp_params_fisheye::TangentialShift(
    uint32_t, double, const dng_point_real64&, const dng_point_real64&) const {
  ThrowProgramError("Fisheye warps have no tangential shift");
}

// Samples 128 start radii, from 0 to exactly 1 - g, instead of solving for the extremes as the
// rectilinear class does. The negated test also refuses a NaN gap.
double dng_warp_params_fisheye::MaxSourceRadiusStep(double g) const {
  if (!(g > 0.0)) ThrowProgramError("maxDstGap must be positive.");
  double best = 0.0;
  for (uint32_t p = 0; p < fPlanes && p < kMaxPlanes; ++p) {
    for (int j = 0; j < 128; ++j) {
      const double r = j * (1.0 - g) / 127.0;
      best = std::max(best, SourceRadius(p, r + g) - SourceRadius(p, r));
    }
  }
  return best;
}

dng_point_real64 dng_warp_params_fisheye::MaxSourceTangentialStep(
    const dng_point_real64&, const dng_point_real64&) const {
  return dng_point_real64(0.0, 0.0);
}

// ------------------------------------------------------------ filter warp

dng_filter_warp::dng_filter_warp(const dng_image& srcImage, dng_image& dstImage,
                                 const dng_negative& negative,
                                 std::unique_ptr<dng_warp_params> params)
    : dng_filter_task(srcImage, dstImage), fParams(std::move(params)) {
  if (!fParams) ThrowProgramError("No warp parameters");

  fPixelScaleV = 1.0 / negative.PixelAspectRatio();
  fPixelScaleVInv = negative.PixelAspectRatio();

  fIsRadNOP = fParams->HasNoRadialAll();
  fIsTanNOP = fParams->HasNoTangentialAll();
  // An identity warp is an error here, so callers have to filter it out through the opcode's
  // HasNoEffect. The two flags also choose the branch in SourcePosition.
  if (fIsRadNOP && fIsTanNOP) ThrowProgramError("Identity warp");

  if (!fParams->SuitsNegative(negative))
    ThrowBadFormat("Warp parameters do not suit the negative");

  const dng_rect_int32& b = srcImage.Bounds();
  // The centre is kept in real image pixels; the squeezed version below serves only to measure the
  // radius.
  fCentre.v = b.t + double(b.b - b.t) * fParams->fCentre.v;
  fCentre.h = b.l + double(b.r - b.l) * fParams->fCentre.h;

  // Distances are measured with square pixels.
  const double squeezedBottom =
      b.t + double(RoundToNearestInt(fPixelScaleV * double(b.H())));
  const dng_point_real64 squeezedCentre(
      b.t + (squeezedBottom - b.t) * fParams->fCentre.v, fCentre.h);
  // The largest distance from the centre to a corner becomes normalised radius 1. For a 4000 by
  // 3000 image with pixel aspect ratio 2 and a central optical centre, the squeezed height is 1500
  // and the radius is hypot(750, 2000), about 2136.
  double maxDist = 0.0;
  for (const double v : {double(b.t), squeezedBottom}) {
    for (const double h : {double(b.l), double(b.r)}) {
      maxDist = std::max(
          maxDist, std::hypot(v - squeezedCentre.v, h - squeezedCentre.h));
    }
  }
  fNormRadius = maxDist;
  fInvNormRadius = 1.0 / fNormRadius;

  // SourcePosition is called with image plane numbers, so a single parameter set has to be spread
  // over them first. This changes the filter's own copy of the parameters.
  fParams->CopyFirstPlaneToAll(dstImage.Planes());

  fSrcPixelType = kPixelType_uint16;
  fDstPixelType = kPixelType_uint16;
}

dng_filter_warp::~dng_filter_warp() = default;

// Has to be called before the filter is run, because ProcessArea takes its weights from this
// table.
void dng_filter_warp::PrepareWeights(dng_host& host) {
  fWeights.Build(dng_resample_bicubic::Get(), host.Allocator());
}

// Maps a destination pixel to its source position. The offset from the centre is normalised with
// square pixels, the radial ratio scales the pixel offset, and the tangential shift is converted
// back to pixels and added. With the centre at column 2000, radius 2500 and radial coefficients
// {1, -0.1, 0, 0}, column 3000 on the centre row has r2 = 0.16 and ratio 0.984, so it reads from
// column 2984.
dng_point_real64 dng_filter_warp::SourcePosition(const dng_point_real64& dst,
                                                 uint32_t plane) const {
  const dng_point_real64 off(dst.v - fCentre.v, dst.h - fCentre.h);
  const dng_point_real64 n(off.v * fInvNormRadius * fPixelScaleV,
                           off.h * fInvNormRadius);
  const dng_point_real64 n2(n.v * n.v, n.h * n.h);
  // Points beyond the normalising radius use the ratio found at radius 1, so the polynomial is not
  // evaluated outside its range.
  const double r2 = std::min(n2.v + n2.h, 1.0);

  if (fIsTanNOP) {
    const double k = fParams->RadiusRatio(plane, r2);
    return dng_point_real64(fCentre.v + k * off.v, fCentre.h + k * off.h);
  }
  if (fIsRadNOP) {
    const dng_point_real64 s = fParams->TangentialShift(plane, r2, n, n2);
    return dng_point_real64(
        fCentre.v + off.v + fNormRadius * s.v * fPixelScaleVInv,
        fCentre.h + off.h + fNormRadius * s.h);
  }
  // The radial part uses the unsqueezed offset and needs no aspect correction; the tangential part
  // was computed in square pixels, so its vertical component has to be scaled back.
  const double k = fParams->RadiusRatio(plane, r2);
  const dng_point_real64 s = fParams->TangentialShift(plane, r2, n, n2);
  return dng_point_real64(
      fCentre.v +
          fNormRadius * (fPixelScaleVInv * s.v + k * off.v * fInvNormRadius),
      fCentre.h + fNormRadius * (k * off.h * fInvNormRadius + s.h));
}

// Maps only the border of the destination area, top and bottom edges by column and left and right
// edges by row, and takes the bounding box of the results plus a kernel margin. ProcessArea moves
// windows that still reach outside this area back into it.
dng_rect_int32 dng_filter_warp::SourceAreaFor(
    const dng_rect_int32& dstArea) const {
  const int32_t R = Radius();
  const dng_rect_int32& bounds = fSrcImage.Bounds();
  // Positions far outside the image only ever read its edge pixels.
  const double lowV = double(bounds.t) - 2.0 * R - 2.0;
  const double highV = double(bounds.b) + 2.0 * R + 2.0;
  const double lowH = double(bounds.l) - 2.0 * R - 2.0;
  const double highH = double(bounds.r) + 2.0 * R + 2.0;

  // Starts inverted, at the opposite limits, so that the first pinned position replaces each
  // value.
  double minTop = highV, maxBottom = lowV, minLeft = highH, maxRight = lowH;
  for (uint32_t plane = 0; plane < fDstPlanes; ++plane) {
    for (int32_t col = dstArea.l; col < dstArea.r; ++col) {
      const dng_point_real64 top =
          SourcePosition(dng_point_real64(dstArea.t, col), plane);
      const dng_point_real64 bottom =
          SourcePosition(dng_point_real64(dstArea.b - 1, col), plane);
      minTop = std::min(minTop, std::floor(PinPosition(top.v, lowV, highV)));
      maxBottom =
          std::max(maxBottom, std::ceil(PinPosition(bottom.v, lowV, highV)));
    }
    for (int32_t row = dstArea.t; row < dstArea.b; ++row) {
      const dng_point_real64 left =
          SourcePosition(dng_point_real64(row, dstArea.l), plane);
      const dng_point_real64 right =
          SourcePosition(dng_point_real64(row, dstArea.r - 1), plane);
      minLeft = std::min(minLeft, std::floor(PinPosition(left.h, lowH, highH)));
      maxRight =
          std::max(maxRight, std::ceil(PinPosition(right.h, lowH, highH)));
    }
  }

  // Never more than the image and the kernel window around it, and never
  // less than one window.
  const int32_t window = 2 * R + 2;
  const int64_t loV = int64_t(bounds.t) - R, hiV = int64_t(bounds.b) + R + 1;
  const int64_t loH = int64_t(bounds.l) - R, hiH = int64_t(bounds.r) + R + 1;
  // ProcessArea starts its window at floor(position) + 1 - R, hence the margin. With R = 2 and
  // positions from 10.2 to 19.7, the rows are 10 - 2 = 8 up to, but not including, 20 + 3 = 23.
  int64_t t = int64_t(minTop) - R;
  int64_t l = int64_t(minLeft) - R;
  int64_t b = int64_t(maxBottom) + R + 1;
  int64_t r = int64_t(maxRight) + R + 1;
  // The top and left must be settled first, because the lower limits for the bottom and right are
  // built from them. With at least one row and column in the image, the limits are in order, as
  // std::clamp requires.
  t = std::clamp(t, loV, hiV - window);
  l = std::clamp(l, loH, hiH - window);
  b = std::clamp(b, t + window, hiV);
  r = std::clamp(r, l + window, hiH);
  return dng_rect_int32(int32_t(t), int32_t(l), int32_t(b), int32_t(r));
}

// Estimates the source size for a destination tile wherever it lies: the largest radial step
// across the tile's diagonal, the kernel on both sides and the spread of the tangential shift. It
// is capped at the largest area SourceAreaFor can return. With radius 2500, radial coefficients
// {0.5, 0, 0, 0}, R = 2 and a 256 by 256 tile, the step is 181.02, rounded up to 182, and the size
// is 186 each way.
dng_point_int32 dng_filter_warp::SourceTileSizeFor(
    const dng_point_int32& dstTileSize) const {
  if (dstTileSize.v < 1) ThrowProgramError("Invalid tile height.");
  if (dstTileSize.h < 1) ThrowProgramError("Invalid tile width.");

  const int32_t R = Radius();
  const dng_rect_int32& bounds = fSrcImage.Bounds();
  const double maxV = double(bounds.H()) + 2.0 * R + 1.0;
  const double maxH = double(bounds.W()) + 2.0 * R + 1.0;

  const double g =
      std::hypot(double(dstTileSize.h), double(dstTileSize.v)) * fInvNormRadius;

  double height, width;
  // A diagonal as long as the whole radius leaves no start radius for MaxSourceRadiusStep, so the
  // entire destination is mapped instead.
  if (g >= 1.0) {
    const dng_point_int32 size = SourceAreaFor(fDstImage.Bounds()).Size();
    height = size.v;
    width = size.h;
  } else {
    const double step =
        std::ceil(fParams->MaxSourceRadiusStep(g) * fNormRadius);
    // The radius may run in either direction at a given tile, so the same length is used for
    // height and width.
    height = width = PinPosition(step, 0.0, std::max(maxV, maxH));
  }
  height += 2.0 * R;
  width += 2.0 * R;

  // Normalised offsets of the first and last pixel rows and columns, which bound the tangential
  // shift over the image.
  const dng_point_real64 minOffset((bounds.t - fCentre.v) * fInvNormRadius,
                                   (bounds.l - fCentre.h) * fInvNormRadius);
  const dng_point_real64 maxOffset((bounds.b - 1 - fCentre.v) * fInvNormRadius,
                                   (bounds.r - 1 - fCentre.h) * fInvNormRadius);
  const dng_point_real64 t =
      fParams->MaxSourceTangentialStep(minOffset, maxOffset);
  height += std::ceil(PinPosition(fNormRadius * t.v, 0.0, maxV));
  width += std::ceil(PinPosition(fNormRadius * t.h, 0.0, maxH));

  return dng_point_int32(int32_t(std::min(height, maxV)),
                         int32_t(std::min(width, maxH)));
}

void dng_filter_warp::ProcessArea(uint32_t, dng_pixel_buffer& srcBuffer,
                                  dng_pixel_buffer& dstBuffer) {
  const int32_t R = Radius();
  const int32_t taps = 2 * R;
  const dng_rect_int32 srcArea = srcBuffer.fArea;
  const dng_rect_int32 dstArea = dstBuffer.fArea;

  // The last window start that still leaves one spare row or column after the kernel.
  const int32_t lastTop = srcArea.b - taps - 1;
  const int32_t lastLeft = srcArea.r - taps - 1;
  if (lastTop < srcArea.t || lastLeft < srcArea.l)
    ThrowProgramError("Warp source buffer smaller than the kernel");

  // Beyond these limits the window is pushed back to the buffer's edge in either case, so pinning
  // only keeps the integer conversion defined.
  const double lowV = double(srcArea.t) - taps - 2.0;
  const double highV = double(srcArea.b) + taps + 2.0;
  const double lowH = double(srcArea.l) - taps - 2.0;
  const double highH = double(srcArea.r) + taps + 2.0;

  for (uint32_t p = 0; p < dstBuffer.fPlanes; ++p) {
    // SourcePosition and the pixel accessors expect the image's plane number, not an index into
    // this buffer.
    const uint32_t plane = dstBuffer.fPlane + p;
    for (int32_t row = dstArea.t; row < dstArea.b; ++row) {
      uint16_t* dPtr =
          static_cast<uint16_t*>(dstBuffer.DirtyPixel(row, dstArea.l, plane));
      for (int32_t col = dstArea.l; col < dstArea.r; ++col) {
        dng_point_real64 pos =
            SourcePosition(dng_point_real64(row, col), plane);
        pos.v = PinPosition(pos.v, lowV, highV);
        pos.h = PinPosition(pos.h, lowH, highH);

        double fv0 = std::floor(pos.v);
        double fh0 = std::floor(pos.h);
        // The fraction is cut down to one of 32 phases. Row 10.75 gives fv0 = 10 and phase 24, and
        // with R = 2 the window covers rows 9 to 12.
        int32_t fv = int32_t((pos.v - fv0) * 32.0);
        int32_t fh = int32_t((pos.h - fh0) * 32.0);
        // A tiny negative position has a fraction that rounds to 1.0: carry
        // it so the phase stays inside the weight table.
        if (fv >= 32) {
          fv -= 32;
          fv0 += 1.0;
        }
        if (fh >= 32) {
          fh -= 32;
          fh0 += 1.0;
        }

        int32_t firstRow = int32_t(fv0) + 1 - R;
        int32_t firstCol = int32_t(fh0) + 1 - R;
        // A window that would leave the buffer is moved to its edge and the phase is dropped, so
        // positions farther out on that side read the same samples.
        if (firstRow < srcArea.t) {
          firstRow = srcArea.t;
          fv = 0;
        } else if (firstRow > lastTop) {
          firstRow = lastTop;
          fv = 0;
        }
        if (firstCol < srcArea.l) {
          firstCol = srcArea.l;
          fh = 0;
        } else if (firstCol > lastLeft) {
          firstCol = lastLeft;
          fh = 0;
        }

        const int16_t* w = fWeights.Weights16(dng_point_int32(fv, fh));
        // The weights count in units of 1/16384, so starting at half a unit makes the final shift
        // round to nearest. The sum is 64-bit because products of 16-bit samples and weights add
        // up over the whole window.
        int64_t sum = 8192;
        for (int32_t i = 0; i < taps; ++i) {
          const uint16_t* s = static_cast<const uint16_t*>(
              srcBuffer.ConstPixel(firstRow + i, firstCol, plane));
          for (int32_t j = 0; j < taps; ++j)
            sum +=
                int64_t(s[int64_t(j) * srcBuffer.fColStep]) * w[i * taps + j];
        }

        uint16_t value;
        // Negative weights can push the result past either end of the range. 2^30 is 65536 shifted
        // up by 14 bits, the first sum that would no longer fit a 16-bit sample.
        if (sum < 0)
          value = 0;
        else if (sum >= (int64_t(1) << 30))
          value = 65535;
        else
          value = uint16_t(sum >> 14);
        dPtr[int64_t(col - dstArea.l) * dstBuffer.fColStep] = value;
      }
    }
  }
}

// ----------------------------------------------------------------- opcodes

namespace {

// The file stores the horizontal coordinate first; both WriteParameters methods write it back in
// that order.
void ReadWarpCentre(dng_stream& stream, dng_point_real64& centre) {
  centre.h = stream.ReadReal64();
  centre.v = stream.ReadReal64();
}

// Writes into a new image because neighbouring pixels still need the unchanged source. The
// caller's image is replaced only after the task has finished, so an exception on the way leaves
// it as it was.
void ApplyWarp(dng_host& host, dng_negative& negative,
               std::unique_ptr<dng_image>& image,
               const dng_warp_params& params) {
  if (image->PixelType() != kPixelType_uint16)
    ThrowUnsupportedPixels("Warps work on 16-bit images");
  std::unique_ptr<dng_image> dst =
      host.MakeImage(image->Bounds(), image->Planes(), image->PixelType());
  // The filter gets its own clone since it spreads the first plane's coefficients over the others,
  // and the opcode's parameters have to remain as they were read for writing back.
  dng_filter_warp filter(*image, *dst, negative, params.Clone());
  filter.PrepareWeights(host);
  host.RunAreaTask(filter, image->Bounds());
  image = std::move(dst);
}

}  // namespace

dng_opcode_WarpRectilinear::dng_opcode_WarpRectilinear(
    const dng_warp_params_rectilinear& params, uint32_t flags)
    : dng_opcode(dngOpcode_WarpRectilinear, dngVersion_1_3_0_0, flags),
      fWarpParams(params) {
  if (!fWarpParams.IsWellFormed()) ThrowBadFormat("Bad warp parameters");
}

dng_opcode_WarpRectilinear::dng_opcode_WarpRectilinear(dng_stream& stream)
    : dng_opcode(dngOpcode_WarpRectilinear, stream, "WarpRectilinear") {
  const uint32_t bytes = stream.ReadU32();
  const uint32_t planes = stream.ReadU32();
  // Checked before the size formula and the loops, so the multiplication cannot overflow and the
  // plane index stays inside the arrays.
  if (planes == 0 || planes > dng_warp_params::kMaxPlanes)
    ThrowBadFormat("WarpRectilinear planes");
  // The 20 fixed bytes are the plane count (4) and the centre (16), and a plane has six 8-byte
  // coefficients. Three planes make 164 bytes.
  if (bytes != 20 + 48 * planes) ThrowBadFormat("WarpRectilinear size");
  fWarpParams.fPlanes = planes;
  for (uint32_t p = 0; p < planes; ++p) {
    for (uint32_t i = 0; i < 4; ++i)
      fWarpParams.fRadParams[p][i] = stream.ReadReal64();
    for (uint32_t i = 0; i < 2; ++i)
      fWarpParams.fTanParams[p][i] = stream.ReadReal64();
  }
  ReadWarpCentre(stream, fWarpParams.fCentre);
  // The size says nothing about the values: this refuses non-finite coefficients and a centre
  // outside the unit square.
  if (!fWarpParams.IsWellFormed()) ThrowBadFormat("Bad warp parameters");
}

// A neutral warp has to be reported here, because dng_filter_warp throws when it is given one.
bool dng_opcode_WarpRectilinear::HasNoEffect() const {
  return fWarpParams.IsIdentityAll();
}

bool dng_opcode_WarpRectilinear::AcceptsNegative(
    const dng_negative& negative) const {
  return fWarpParams.SuitsNegative(negative);
}

// Writes the fields in the order the stream constructor reads them, with the byte count derived
// from the plane count by the same formula.
void dng_opcode_WarpRectilinear::WriteParameters(dng_stream& stream) const {
  const uint32_t planes = fWarpParams.fPlanes;
  stream.WriteU32(20 + 48 * planes);
  stream.WriteU32(planes);
  for (uint32_t p = 0; p < planes; ++p) {
    for (uint32_t i = 0; i < 4; ++i)
      stream.WriteReal64(fWarpParams.fRadParams[p][i]);
    for (uint32_t i = 0; i < 2; ++i)
      stream.WriteReal64(fWarpParams.fTanParams[p][i]);
  }
  stream.WriteReal64(fWarpParams.fCentre.h);
  stream.WriteReal64(fWarpParams.fCentre.v);
}

void dng_opcode_WarpRectilinear::Apply(dng_host& host, dng_negative& negative,
                                       std::unique_ptr<dng_image>& image) {
  ApplyWarp(host, negative, image, fWarpParams);
}

dng_opcode_WarpFisheye::dng_opcode_WarpFisheye(
    const dng_warp_params_fisheye& params, uint32_t flags)
    : dng_opcode(dngOpcode_WarpFisheye, dngVersion_1_3_0_0, flags),
      fWarpParams(params) {
  if (!fWarpParams.IsWellFormed()) ThrowBadFormat("Bad warp parameters");
}

dng_opcode_WarpFisheye::dng_opcode_WarpFisheye(dng_stream& stream)
    : dng_opcode(dngOpcode_WarpFisheye, stream, "WarpFisheye") {
  const uint32_t bytes = stream.ReadU32();
  const uint32_t planes = stream.ReadU32();
  if (planes == 0 || planes > dng_warp_params::kMaxPlanes)
    ThrowBadFormat("WarpFisheye planes");
  // A plane has only the four radial coefficients, 32 bytes, since a fisheye warp has no
  // tangential part. Two planes make 84 bytes.
  if (bytes != 20 + 32 * planes) ThrowBadFormat("WarpFisheye size");
  fWarpParams.fPlanes = planes;
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t i = 0; i < 4; ++i)
      fWarpParams.fRadParams[p][i] = stream.ReadReal64();
  ReadWarpCentre(stream, fWarpParams.fCentre);
  if (!fWarpParams.IsWellFormed()) ThrowBadFormat("Bad warp parameters");
}

bool dng_opcode_WarpFisheye::HasNoEffect() const {
  return fWarpParams.IsIdentityAll();
}

bool dng_opcode_WarpFisheye::AcceptsNegative(
    const dng_negative& negative) const {
  return fWarpParams.SuitsNegative(negative);
}

// Mirrors the stream constructor: byte count, plane count, radial coefficients by plane, then the
// centre.
void dng_opcode_WarpFisheye::WriteParameters(dng_stream& stream) const {
  const uint32_t planes = fWarpParams.fPlanes;
  stream.WriteU32(20 + 32 * planes);
  stream.WriteU32(planes);
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t i = 0; i < 4; ++i)
      stream.WriteReal64(fWarpParams.fRadParams[p][i]);
  stream.WriteReal64(fWarpParams.fCentre.h);
  stream.WriteReal64(fWarpParams.fCentre.v);
}

void dng_opcode_WarpFisheye::Apply(dng_host& host, dng_negative& negative,
                                   std::unique_ptr<dng_image>& image) {
  ApplyWarp(host, negative, image, fWarpParams);
}
