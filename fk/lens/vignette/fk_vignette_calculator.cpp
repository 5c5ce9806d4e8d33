/*
 * Samples vignetting gains into a table over the squared normalised radius, 0 at the centre and 1
 * at the farthest point, and turns planes of pixel coordinates into gains by lookup. A derived
 * calculator's constructor does the work once: it fills fTable and sets the centre and scales that
 * bring a pixel offset into the table's range. Calculate only reads those members and throws if no
 * constructor has filled the table. The manual curve comes from two settings, a profile's from the
 * reciprocal of its model passed through StrengthMap.
 */
#include "fk/lens/vignette/fk_vignette_calculator.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_matrix.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/lens/profiles/fk_lens_sensor_geometry.h"
#include "fk/lens/warp/fk_warp_math.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/settings/fk_adjust_set.h"

namespace {

// The profile model's gain range; the strength map's bounds are half the
// lower and twice the upper.
constexpr double kMinModel = 0.0625;
constexpr double kMaxModel = 16.0;

}  // namespace

// The gain must be above 0, since the work is done on its log2. Strength 0 gives 1, no correction,
// and 0.5 turns a gain of 2 into about 1.41.
double StrengthMap(double gain, double strength) {
  if (strength == 1.0) return gain;
  const double lg = std::log2(gain);
  if (strength < 1.0) return std::exp2(strength * lg);
  // Strength 2 reaches 2 g - 1 in full: a gain of 2 becomes 3, and about 2.45 at strength 1.5. The
  // lower bound is needed for gains of 0.5 and less, where 2 g - 1 is 0 or negative and has no
  // usable logarithm.
  const double pushed =
      std::log2(std::clamp(2.0 * gain - 1.0, kMinModel * 0.5, kMaxModel * 2));
  return std::exp2(lg + (pushed - lg) * (strength - 1.0));
}

// A midpoint in 0..1 gives powers from 1 to 5. fScale is what the curve adds to 1 at x = 1: amount
// 0.5 with strength 2 gives 2^1 - 1 = 1, so the edge is doubled.
fk_vignette_function::fk_vignette_function(double amount, double midpoint,
                                           double strength)
    : fAmount(amount),
      fPower(4.0 * midpoint + 1.0),
      fScale(std::exp2(std::abs(amount) * strength) - 1.0) {}

double fk_vignette_function::Evaluate(double x) const {
  const double y = std::pow(x, fPower) * fScale + 1.0;
  return fAmount < 0 ? 1.0 / y : y;
}

fk_vignette_profile_real_gain_function::fk_vignette_profile_real_gain_function(
    double c1, double c2, double c3, double radiusFactor)
    : fC1(c1), fC2(c2), fC3(c3), fFactor(radiusFactor) {}

double fk_vignette_profile_real_gain_function::Evaluate(double x) const {
  const double u = fFactor * x;
  const double model = 1.0 + u * (fC1 + u * (fC2 + u * fC3));
  return 1.0 / std::clamp(model, kMinModel, kMaxModel);
}

// The coefficients come from 1 - e + e^2 - e^3 + e^4 with the model's terms put in for e and
// powers above u^4 dropped. With c1 = -0.5 and the others 0, the value at u = 1 is 1.9375, against
// an exact 2.
fk_vignette_profile_approx_gain_function::
    fk_vignette_profile_approx_gain_function(double c1, double c2, double c3,
                                             double radiusFactor)
    : fD1(-c1),
      fD2(c1 * c1 - c2),
      fD3(-(c1 * c1 * c1 - 2.0 * c1 * c2 + c3)),
      fD4(c1 * c1 * c1 * c1 + c2 * c2 + 2.0 * c1 * c3 - 3.0 * c1 * c1 * c2),
      fFactor(radiusFactor) {}

double fk_vignette_profile_approx_gain_function::Evaluate(double x) const {
  const double u = fFactor * x;
  const double g = 1.0 + u * (fD1 + u * (fD2 + u * (fD3 + u * fD4)));
  // A user's coefficients can drive the series to zero or below, where the
  // strength map's logarithm would turn every gain into NaN.
  return std::clamp(g, 1.0 / kMaxModel, 1.0 / kMinModel);
}

double fk_vignette_profile_function::Evaluate(double x) const {
  return StrengthMap(fGain.Evaluate(x), *fStrength);
}

fk_vignette_calculator::~fk_vignette_calculator() = default;

void fk_vignette_calculator::Calculate(const float* rowPlane,
                                       const float* colPlane, float* gainPlane,
                                       uint32_t rows, uint32_t cols,
                                       int32_t rowStep) const {
  if (fTable.IsEmpty())
    ThrowProgramError("Bad table in fk_vignette_calculator::Calculate!");
  // NaN coordinates read the table's end rather than fall off it.
  gFkKernels.VignetteGains32(rowPlane, colPlane, gainPlane, rows, cols, rowStep,
                             fCenterRow, fCenterCol, fRowScale, fColScale,
                             fTable.Table(), dng_1d_table::kTableEntries);
}

fk_manual_vignette_calculator::fk_manual_vignette_calculator(
    dng_host& host, const dng_negative& negative, const fk_adjust_set& settings,
    const dng_rect_int32& area, bool subdivide)
    : fk_manual_vignette_calculator(host, settings.Param(kAdjustVignetteAmount),
                                    settings.Param(kAdjustVignetteMidpoint),
                                    negative.PixelAspectRatio(), area,
                                    subdivide) {}

fk_manual_vignette_calculator::fk_manual_vignette_calculator(
    dng_host& host, int32_t amount, int32_t midpoint, double pixelAspect,
    const dng_rect_int32& area, bool subdivide) {
  const fk_vignette_function curve(amount * 0.01, midpoint * 0.01, 2.0);
  fTable.BuildFromFunction(host.Allocator(), curve, subdivide);
  // Pixel centres lie on whole coordinates, so rows 0 to 99 are centred on 49.5. The sum is made
  // in double because two int32 edges could overflow.
  fCenterRow = float((double(area.b) + area.t) * 0.5 - 0.5);
  fCenterCol = float((double(area.l) + area.r) * 0.5 - 0.5);
  const double h = std::max(0.0, double(area.b) - area.t);
  const double w = std::max(0.0, double(area.r) - area.l);
  // Half the diagonal, with columns weighted by the pixel aspect. For 3000 rows by 4000 columns of
  // square pixels it is 2500, and the corner offsets 1500 and 2000 give 0.6^2 + 0.8^2 = 1, the
  // table's end.
  const double radius = std::hypot(h * 0.5, pixelAspect * w * 0.5);
  // An empty area leaves scales of 1: every pixel then reads the centre.
  if (radius > 0) {
    fRowScale = float(1.0 / radius);
    fColScale = float(pixelAspect / radius);
  }
}

bool fk_vignette_profile_calculator::UsesApproximation(double c1, double c2,
                                                       double c3,
                                                       double maxRadius) {
  // The cubic is the model minus 1/16, highest power first, so its roots are squared radii. A root
  // of 0.25 lies at radius 0.5 and counts for R = 0.6 but not for R = 0.4.
  dng_vector c(4);
  c[0] = c3;
  c[1] = c2;
  c[2] = c1;
  c[3] = 1.0 - kMinModel;
  for (double u : SolveCubicRoots(c))
    if (u > 0 && std::sqrt(u) < maxRadius) return true;
  return false;
}

fk_vignette_profile_calculator::fk_vignette_profile_calculator(
    dng_host& host, double c1, double c2, double c3, double centerRow,
    double centerCol, double fy, double fx, double maxRadius,
    int32_t vignettingScale, bool subdivide) {
  c1 = float(c1);
  c2 = float(c2);
  c3 = float(c3);
  const double factor = maxRadius * maxRadius;
  const double strength = std::clamp(vignettingScale * 0.01, 0.0, 2.0);
  const fk_vignette_profile_real_gain_function real(c1, c2, c3, factor);
  const fk_vignette_profile_approx_gain_function approx(c1, c2, c3, factor);
  const dng_1d_function& gain =
      UsesApproximation(c1, c2, c3, maxRadius)
          ? static_cast<const dng_1d_function&>(approx)
          : static_cast<const dng_1d_function&>(real);
  // The curve only refers to the gain and the strength, which are locals here, so the table has to
  // be sampled before the constructor returns.
  const fk_vignette_profile_function curve(gain, &strength);
  fTable.BuildFromFunction(host.Allocator(), curve, subdivide);
  fCenterRow = float(centerRow);
  fCenterCol = float(centerCol);
  // Dividing by the focal length gives a normalised offset, and dividing by R brings the largest
  // to 1: with fy = 4000 and R = 0.5, 2000 rows from the centre read x = 1.
  fRowScale = float(1.0 / (fy * maxRadius));
  fColScale = float(1.0 / (fx * maxRadius));
}

std::unique_ptr<fk_vignette_calculator> MakeVignetteProfileCalculator(
    dng_host& host, const fk_negative& negative, const fk_adjust_set& settings,
    const dng_rect_int32& area, bool subdivide) {
  try {
    if (settings.Param(kAdjustLensProfileEnable) == 0) return nullptr;
    const fk_lens_profile_setup& setup = settings.fLensProfile;
    const int32_t scale = setup.VignettingScale();
    if (scale < 1) return nullptr;
    std::unique_ptr<fk_lens_profile> profile =
        setup.GetCompatibleCurrentProfile(negative);
    if (!profile || !profile->HasVignetting()) return nullptr;
    std::shared_ptr<const fk_lens_profile_node> node =
        profile->GetInterpolatedNode(negative);
    if (!node) return nullptr;
    dng_vector scaled;
    std::optional<fk_lens_profile_geometry> g =
        VignetteCoefficients(*node, negative, profile->Info(), area, scaled);
    if (!g || scaled.Count() != 3 || node->fVignetting.fParams.Count() != 3)
      return nullptr;
    const dng_vector& p = node->fVignetting.fParams;
    const double radius = g->fMaxNormalizedRadius;
    // The negated comparisons refuse NaN along with zero and negative values; all three numbers
    // are divisors in the calculator's scales.
    if (!(radius > 0) || !(g->fFy > 0) || !(g->fFx > 0)) return nullptr;
    return std::make_unique<fk_vignette_profile_calculator>(
        host, p[0], p[1], p[2], g->fCenterRow, g->fCenterColumn, g->fFy, g->fFx,
        radius, scale, subdivide);
  } catch (...) {
    return nullptr;
  }
}
