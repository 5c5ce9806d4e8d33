/*
 * Maps pixel positions between a lens-corrected image and its source for two lens models, a radial
 * polynomial and an arctangent-based fisheye. A scale is chosen first, by FindAutoScale or
 * SetScale; Initialize then computes the radius limits, optionally measures steps, and bakes the
 * curve into a table that MapBlock feeds to the kernel. The limits, table and factors all capture
 * the scale, so changing it later calls for another Initialize. Lateral aberration is a second
 * radial ratio, applied on top of the distortion in the full mapping and in the table. The
 * point-by-point methods evaluate the model without the table.
 */
#include "fk/lens/warp/fk_warp_calculator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_1d_table.h"
#include "fk/lens/profiles/fk_lens_profile_node.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

constexpr uint32_t kTableSteps = dng_1d_table::kTableEntries;
// Just under 1, so that the tightest edge point lands a hair inside the source and not on its
// limit.
constexpr double kEdgeTarget = 0.99997;
constexpr double kEdgeTolerance = 0.00001;

// Profiles may carry fewer coefficients than the model has; a missing one counts as 0 and drops
// its term.
double Entry(const dng_vector& v, uint32_t i) {
  return i < v.Count() ? v[i] : 0.0;
}

// Works in units of focal lengths from the centre: the source offset is the destination offset
// times a polynomial in the squared radius. fC is the largest destination radius covered, fD the
// source radius it maps to, and fE the cap on the radius at which aberration is evaluated.
class fk_rectilinear_warp_calculator final : public fk_warp_calculator {
 public:
  fk_rectilinear_warp_calculator(const dng_rect_int32& src,
                                 const dng_rect_int32& edge,
                                 const dng_rect_int32& image,
                                 const dng_rect_int32& ref,
                                 const fk_lens_distortion_profile& distortion,
                                 const fk_lens_distortion_profile& ca,
                                 double alpha, double beta, double aspect)
      : fk_warp_calculator(src, edge, image, ref, distortion, ca, alpha, beta,
                           aspect),
        fK1(Entry(distortion.fRadial, 0)),
        fK2(Entry(distortion.fRadial, 1)),
        fK3(Entry(distortion.fRadial, 2)),
        fP1(Entry(distortion.fTangential, 0)),
        fP2(Entry(distortion.fTangential, 1)) {}

  std::unique_ptr<fk_warp_calculator> Clone() const override {
    return std::make_unique<fk_rectilinear_warp_calculator>(*this);
  }

  bool ComputeLimits() override {
    (void)fk_warp_calculator::ComputeLimits();  // the plain form cannot fail
    double rf = 0;
    // Past the fold radius the curve turns back, so two destination radii would share one source
    // radius and no inverse would exist. An image that reaches that far is refused.
    const bool folds = RectilinearFoldRadius(fAlpha, fK1, fK2, fK3, rf);
    const double rmax = std::sqrt(fRho2s);
    if (folds && rmax > rf) return false;
    // Without a fold there is no natural upper end for the search, so four times the corner radius
    // serves.
    if (!folds) rf = 4 * rmax;
    const fk_rectilinear_model_ratio_function r0(1, fK1, fK2, fK3, fAlpha);
    const fk_rectilinear_model_radius_function radius(r0);
    // Solves for the destination radius that warps to the corner radius, but keeps at least the
    // corner radius itself, so that the normalised range 0 to 1 covers both directions of mapping.
    fC = std::max(SolveRadiusSecant(radius, rmax, rf), rmax);
    fN.emplace(r0, fC * fC);
    fG.emplace(*fN);
    fD = fG->Evaluate(1.0);
    const fk_rectilinear_model_ratio_function full(1, fK1, fK2, fK3, 1);
    // Taken at full strength and without the scale, independent of the chosen amount.
    fE = std::sqrt(fRho2) * full.Evaluate(fRho2);
    return true;
  }

  // Inverts the radius curve, then undoes focal length and scale. The radius is capped at fD so
  // that the inverse stays within its range. The centre comes back unchanged, which also avoids
  // dividing by a zero radius, and so does every point before the limits exist.
  dng_point_real64 MapSrcToDst(const dng_point_real64& p) const override {
    const double nv = (p.v - fCY) / fFy, nh = (p.h - fCX) / fFx;
    const double r2 = nv * nv + nh * nh;
    if (r2 <= 0 || !fG) return p;
    const double r = std::min(std::sqrt(r2), fD);
    const double k = fG->EvaluateInverse(r) * fC / r;
    return {fCY + nv * k * fFy / fScale, fCX + nh * k * fFx / fScale};
  }

  // Covers distortion only, without aberration. With zero coefficients and a scale of 1.25, an
  // offset of 100 pixels becomes 125, and MapSrcToDst brings it back to 100.
  dng_point_real64 MapDstToSrc(const dng_point_real64& p) const override {
    if (!fN) return p;
    const double nv = (p.v - fCY) / fFy * fScale;
    const double nh = (p.h - fCX) / fFx * fScale;
    const double x = std::min((nv * nv + nh * nh) / (fC * fC), 1.0);
    const double q = fN->Evaluate(x);
    return {fCY + nv * q * fFy, fCX + nh * q * fFx};
  }

  // Evaluates the polynomial directly, so the distortion is not capped at fC, and then multiplies
  // by the aberration ratio. With fK1 -0.1, the other coefficients 0, strength 1 and u 0.25, d is
  // 0.975. Needs fE from ComputeLimits.
  dng_point_real64 MapDstToSrcFull(const dng_point_real64& p) const override {
    double nv = (p.v - fCY) / fFy * fScale;
    double nh = (p.h - fCX) / fFx * fScale;
    const double u = nv * nv + nh * nh;
    const double d = 1 + fAlpha * (u * (fK1 + u * (fK2 + u * fK3)));
    nv *= d;
    nh *= d;
    const double c = CARatio(std::min(nv * nv + nh * nh, fE * fE));
    return {fCY + nv * c * fFy, fCX + nh * c * fFx};
  }

  // Returns source offset over destination offset for a trial scale x. It ignores fScale and the
  // limits, so FindAutoScale can probe scales before Initialize. An axis with no offset has
  // nothing to compare and reports 1.
  dng_point_real64 RatioAt(const dng_point_real64& p, double x) const override {
    const double nv = (p.v - fCY) / fFy, nh = (p.h - fCX) / fFx;
    const double bv = nv * x, bh = nh * x;
    const double u = bv * bv + bh * bh;
    const double d = x * (1 + fAlpha * (u * (fK1 + u * (fK2 + u * fK3))));
    return {nv == 0 ? 1.0 : d, nh == 0 ? 1.0 : d};
  }

 protected:
  const dng_1d_function& NormRadius() const override { return *fG; }
  // The first two factors turn pixel offsets into fractions of fC, the last two turn them back,
  // horizontal before vertical. With focal length 2000, fC 0.5 and scale 1, an offset of 500
  // pixels becomes 500 / 1000 = 0.5.
  void TableFactors(double w[4]) const override {
    w[0] = fScale / (fFx * fC);
    w[1] = fScale / (fFy * fC);
    w[2] = fFx * fC;
    w[3] = fFy * fC;
  }

 private:
  double fK1, fK2, fK3;
  double fP1, fP2;  // tangential terms: kept, not applied
  std::optional<fk_rectilinear_norm_ratio_function> fN;
  std::optional<fk_rectilinear_norm_radius_function> fG;
};

class fk_fisheye_warp_calculator final : public fk_warp_calculator {
 public:
  // Splits the strength into a blend amount fA, at most 1, and a radius multiplier fM, at least 1.
  // A strength of 1.5 gives fA 1 and fM 0.5 * 0.3 + 1 = 1.15.
  fk_fisheye_warp_calculator(const dng_rect_int32& src,
                             const dng_rect_int32& edge,
                             const dng_rect_int32& image,
                             const dng_rect_int32& ref,
                             const fk_lens_distortion_profile& distortion,
                             const fk_lens_distortion_profile& ca, double alpha,
                             double beta, double aspect)
      : fk_warp_calculator(src, edge, image, ref, distortion, ca, alpha, beta,
                           aspect),
        fF1(Entry(distortion.fFisheye, 0)),
        fF2(Entry(distortion.fFisheye, 1)),
        fA(std::min(alpha, 1.0)),
        fM(std::max(alpha, 1.0)) {
    // Amounts above full strength widen the radius by 30 % of the excess
    // rather than over-correct the curve.
    if (fM > 1) fM = (fM - 1) * 0.3 + 1;
  }

  std::unique_ptr<fk_warp_calculator> Clone() const override {
    return std::make_unique<fk_fisheye_warp_calculator>(*this);
  }

  bool ComputeLimits() override {
    (void)fk_warp_calculator::ComputeLimits();  // the plain form cannot fail
    // The curve t * (1 + fF1 * t^2 + fF2 * t^4) has slope 1 + 3 * fF1 * u + 5 * fF2 * u^2 with u =
    // t^2. Its positive roots are the angles where the radius stops growing.
    dng_vector q(3);
    q[0] = 5 * fF2;
    q[1] = 3 * fF1;
    q[2] = 1;
    double rf = std::numeric_limits<double>::infinity();
    bool folds = false;
    for (double u : SolveQuadraticRoots(q)) {
      if (!(u > 0)) continue;
      const double t = std::sqrt(u);
      // An angle t belongs to the pixel radius tan(t) * fF. Roots without a positive tangent are
      // dropped, and the smallest radius left is where the curve first folds.
      if (std::tan(t) > 0 && std::tan(t) * fF < rf) {
        rf = std::tan(t) * fF;
        folds = true;
      }
    }
    const double rmax = std::sqrt(fP2s);
    if (folds && rmax > rf) return false;
    if (!folds) rf = 4 * rmax;
    const fk_fisheye_pixel_ratio_function p(fF1, fF2, fFx, fFy, fM, fA, fScale);
    const fk_fisheye_pixel_radius_function radius(p);
    // The radii here use two units: the search target is a source radius in focal lengths, while
    // the result and its lower bound rmax are destination radii in pixels.
    fC = std::max(SolveRadiusSecant(radius, std::sqrt(fRho2s), rf), rmax);
    fN.emplace(p, fC * fC);
    fG.emplace(radius, fC);
    fD = fG->Evaluate(1.0);
    const fk_fisheye_pixel_ratio_function p1(fF1, fF2, fFx, fFy, 1, 1, 1);
    fE = fk_fisheye_pixel_radius_function(p1).Evaluate(std::sqrt(fP2));
    return true;
  }

  dng_point_real64 MapSrcToDst(const dng_point_real64& p) const override {
    const double nv = (p.v - fCY) / fFy, nh = (p.h - fCX) / fFx;
    const double r2 = nv * nv + nh * nh;
    if (r2 <= 0 || !fG) return p;
    const double r = std::min(std::sqrt(r2), fD);
    const double k = fG->EvaluateInverse(r) * fC / r;
    return {fCY + nv * k / fScale, fCX + nh * k / fScale / fAspect};
  }

  dng_point_real64 MapDstToSrc(const dng_point_real64& p) const override {
    const double pv = p.v - fCY, ph = (p.h - fCX) * fAspect;
    const double w =
        (pv * fScale) * (pv * fScale) + (ph * fScale) * (ph * fScale);
    if (w <= 0 || !fN) return p;
    const double g = fN->Evaluate(std::min(w / (fC * fC), 1.0));
    return {fCY + g * pv * fFy, fCX + g * (p.h - fCX) * fFx};
  }

  dng_point_real64 MapDstToSrcFull(const dng_point_real64& p) const override {
    const double pv = p.v - fCY, ph = (p.h - fCX) * fAspect;
    const double w =
        (fScale * pv) * (fScale * pv) + (fScale * ph) * (fScale * ph);
    if (w <= 0) return p;
    const double g = Ratio(w, fScale);
    const double ov = pv * g, oh = (p.h - fCX) * g * fAspect;
    const double c = CARatio(std::min(ov * ov + oh * oh, fE * fE));
    return {fCY + ov * c * fFy, fCX + oh * c * fFx};
  }

  dng_point_real64 RatioAt(const dng_point_real64& p, double x) const override {
    const double pv = p.v - fCY, ph = (p.h - fCX) * fAspect;
    const double w = (x * pv) * (x * pv) + (x * ph) * (x * ph);
    if (w <= 0) return {1, 1};
    const double g = Ratio(w, x);
    return {g * fFy, g * fFx * fAspect};
  }

  // Single-precision form of MapDstToSrcFull with Ratio and CARatio written out, so a change to
  // either formula must be repeated here. Unlike the double version it also limits the result to
  // the source bounds. At the centre the input position is kept, as r would be a divisor of 0.
  void MapDstToSrcFloat(float v, float h, float& srcV,
                        float& srcH) const override {
    const float cy = float(fCY), cx = float(fCX), a = float(fAspect);
    const float s = float(fScale), f = float(fF);
    const float pv = v - cy, ph = (h - cx) * a;
    const float w = (s * pv) * (s * pv) + (s * ph) * (s * ph);
    srcV = v;
    srcH = h;
    if (w > 0) {
      const float r = std::sqrt(w) * float(fM);
      const float t = std::atan(r / f);
      const float t2 = t * t;
      const float g =
          1 / f +
          (t * (1 + float(fF1) * t2 + float(fF2) * t2 * t2) / r * s - 1 / f) *
              float(fA);
      const float ov = pv * g, oh = (h - cx) * g * a;
      const float e = float(fE);
      const float u = std::min(ov * ov + oh * oh, e * e);
      const float c =
          ((1 + u * (float(fC1) + u * (float(fC2) + u * float(fC3)))) *
               float(fSC) -
           1) *
              float(fBeta) +
          1;
      srcV = cy + ov * c * float(fFy);
      srcH = cx + oh * c * float(fFx);
    }
    // NaN goes to a bound too.
    srcV = !(srcV >= fTop) ? fTop : std::min(srcV, fBottom);
    srcH = !(srcH >= fLeft) ? fLeft : std::min(srcH, fRight);
  }

 protected:
  const dng_1d_function& NormRadius() const override { return *fG; }
  // Destination radii are in pixels for this model, so the first two factors hold no focal length,
  // unlike the rectilinear ones. The aspect stretches the horizontal offset before the radius is
  // formed.
  void TableFactors(double w[4]) const override {
    w[0] = fScale * fAspect / fC;
    w[1] = fScale / fC;
    w[2] = fFx * fC;
    w[3] = fFy * fC;
  }

 private:
  // The fisheye ratio at squared pixel radius w with scale s.
  double Ratio(double w, double s) const {
    // Blends between 1 / fF, which leaves the offset unbent, and the fisheye ratio. With fF 1000,
    // both coefficients 0, s and fM 1 and a radius of 1000, t is atan(1) = 0.7854, so at full
    // strength the ratio is 0.0007854 instead of 0.001. Callers return early for w 0, since r is a
    // divisor.
    const double r = std::sqrt(w) * fM;
    const double t = std::atan(r / fF);
    const double t2 = t * t;
    return 1 / fF + (t * (1 + fF1 * t2 + fF2 * t2 * t2) / r * s - 1 / fF) * fA;
  }

  double fF1, fF2;
  double fA, fM;
  std::optional<fk_fisheye_norm_ratio_function> fN;
  std::optional<fk_fisheye_norm_radius_function> fG;
};

}  // namespace

// Focal lengths and centre come from the distortion profile; the aberration profile supplies only
// its scale factor and radial terms. Focal lengths must not be 0, as the mappings divide by them.
// The float bounds are the last valid row and column, hence the minus 1.
fk_warp_calculator::fk_warp_calculator(
    const dng_rect_int32& src, const dng_rect_int32& edge,
    const dng_rect_int32& image, const dng_rect_int32& ref,
    const fk_lens_distortion_profile& distortion,
    const fk_lens_distortion_profile& ca, double alpha, double beta,
    double aspect)
    : fSrc(src),
      fEdge(edge),
      fImage(image),
      fRef(ref),
      fFx(distortion.fCommon.fFocalLengthX),
      fFy(distortion.fCommon.fFocalLengthY),
      fCX(distortion.fCommon.fImageXCenter),
      fCY(distortion.fCommon.fImageYCenter),
      fF(std::sqrt(fFx * fFy)),
      fAlpha(alpha),
      fBeta(beta),
      fAspect(aspect),
      fTop(float(src.t)),
      fBottom(float(src.b - 1)),
      fLeft(float(src.l)),
      fRight(float(src.r - 1)),
      fRefHeight(std::max(0.0, double(ref.b) - ref.t)),
      fRefWidth(std::max(0.0, double(ref.r) - ref.l)),
      fSC(ca.fScaleFactor),
      fC1(Entry(ca.fRadial, 0)),
      fC2(Entry(ca.fRadial, 1)),
      fC3(Entry(ca.fRadial, 2)) {}

fk_warp_calculator::~fk_warp_calculator() = default;

void fk_warp_calculator::MapDstToSrcFloat(float, float, float&, float&) const {
  ThrowProgramError("MapDstToSrcFloat of a rectilinear calculator");
}

// Scales only the departure from 1, so a strength of 0 gives exactly no change. A scale factor of
// 1.001 with zero coefficients and strength 0.5 gives 1.0005.
double fk_warp_calculator::CARatio(double u) const {
  return ((1 + u * (fC1 + u * (fC2 + u * fC3))) * fSC - 1) * fBeta + 1;
}

// Takes the larger distance to either side on each axis, which together reach the farthest corner:
// columns 0 to 3999 with centre 1900 give 2099. The radius is kept squared in focal lengths and in
// pixels, each with and without the scale, for the subclasses to pick from.
bool fk_warp_calculator::ComputeLimits() {
  const double gH =
      std::max(std::fabs(fImage.l - fCX), std::fabs(fImage.r - 1 - fCX));
  const double gV =
      std::max(std::fabs(fImage.t - fCY), std::fabs(fImage.b - 1 - fCY));
  const double s = fScale;
  fRho2s = (gV * s / fFy) * (gV * s / fFy) + (gH * s / fFx) * (gH * s / fFx);
  fP2s = (gV * s) * (gV * s) + (gH * s) * (gH * s);
  fRho2 = (gV / fFy) * (gV / fFy) + (gH / fFx) * (gH / fFx);
  fP2 = gV * gV + gH * gH;
  return true;
}

// Returns false when the image reaches past the model's fold, and then no new table is built. The
// limits come first because both the statistics and the table use what they compute.
bool fk_warp_calculator::Initialize(dng_host& host, bool withStatistics) {
  if (!ComputeLimits()) return false;
  if (withStatistics) {
    double step = 0, columnDrift = 0, rowDrift = 0;
    dng_point_real64 prev[3];
    for (int32_t i = fEdge.t; i < fEdge.b; ++i) {
      const double hs[3] = {double(fEdge.l), fCX, double(fEdge.r - 1)};
      // Follows three lines down the area, at both sides and through the centre, and compares each
      // row with the one above. The first row only fills prev.
      for (int k = 0; k < 3; ++k) {
        const dng_point_real64 m = MapDstToSrcFull({double(i), hs[k]});
        if (i > fEdge.t) {
          step = std::max(step, std::fabs(m.v - prev[k].v));
          columnDrift = std::max(columnDrift, std::fabs(m.h - prev[k].h));
        }
        prev[k] = m;
      }
    }
    for (int32_t j = fEdge.l; j < fEdge.r; ++j) {
      const double vs[3] = {double(fEdge.t), fCY, double(fEdge.b - 1)};
      for (int k = 0; k < 3; ++k) {
        const dng_point_real64 m = MapDstToSrcFull({vs[k], double(j)});
        if (j > fEdge.l) {
          step = std::max(step, std::fabs(m.h - prev[k].h));
          rowDrift = std::max(rowDrift, std::fabs(m.v - prev[k].v));
        }
        prev[k] = m;
      }
    }
    // One step figure serves both axes, as the larger of the two. The drifts record how far the
    // source moves sideways per destination row, and up or down per destination column.
    fMaxSrcStep = step;
    fDrift = {columnDrift, rowDrift};
  }
  BuildTable(host);
  return true;
}

void fk_warp_calculator::BuildTable(dng_host& host) {
  const fk_rectilinear_model_ratio_function ca(fSC, fC1, fC2, fC3, fBeta);
  // Folds distortion and aberration into a single function of the normalised radius, so MapBlock
  // needs one lookup for both. NormRadius reads a function that only a successful ComputeLimits
  // creates.
  const fk_warp_combined_ratio_function combined(NormRadius(), ca, fC, fE * fE);
  dng_1d_table table;
  table.BuildFromFunction(host.Allocator(), combined);
  // Copied out because the local table is gone when this method returns.
  fTable.assign(table.Table(), table.Table() + kTableSteps + 2);
  TableFactors(fW);
}

// The planes arrive holding destination positions and leave holding source positions. Without a
// table they are left as they are, so the warp acts as the identity.
void fk_warp_calculator::MapBlock(float* rowPlane, float* colPlane,
                                  uint32_t rows, uint32_t cols,
                                  int32_t rowStep) const {
  if (fTable.empty()) return;
  gFkKernels.WarpCalculatorRow32(rowPlane, colPlane, rows, cols, rowStep, fTop,
                                 fBottom, fLeft, fRight, float(fCX), float(fCY),
                                 float(fW[0]), float(fW[1]), float(fW[2]),
                                 float(fW[3]), fTable.data(), kTableSteps);
}

void fk_warp_calculator::SetScale(double x) { fScale = x; }

// Looks for the scale at which the tightest edge point of the reference area maps just inside the
// source. It finds that point at scale 1, using the horizontal ratio on the side edges and the
// vertical one on the top and bottom edges, and then adjusts the scale for that point alone.
void fk_warp_calculator::FindAutoScale(bool enabled) {
  if (!enabled) {
    SetScale(1);
    return;
  }
  double best = -std::numeric_limits<double>::infinity();
  dng_point_real64 at;
  bool atHorizontal = true;
  auto consider = [&](const dng_point_real64& p, bool horizontal) {
    const dng_point_real64 r = RatioAt(p, 1);
    const double value = horizontal ? r.h : r.v;
    // The largest ratio marks the point whose source lies relatively farthest out, so it is the
    // first to leave the image.
    if (value > best) {
      best = value;
      at = p;
      atHorizontal = horizontal;
    }
  };
  for (int32_t row = fRef.t; row < fRef.b; ++row) {
    consider({double(row), double(fRef.l)}, true);
    consider({double(row), double(fRef.r - 1)}, true);
  }
  for (int32_t col = fRef.l; col < fRef.r; ++col) {
    consider({double(fRef.t), double(col)}, false);
    consider({double(fRef.b - 1), double(col)}, false);
  }
  if (std::fabs(best - kEdgeTarget) < kEdgeTolerance) {
    SetScale(1);
    return;
  }
  // A ratio below the target leaves room to scale the source positions outwards, so the search
  // runs from 1 to 2; otherwise it runs from 0.5 to 1.
  double lo = best < kEdgeTarget ? 1.0 : 0.5;
  double hi = best < kEdgeTarget ? 2.0 : 1.0;
  double x = (lo + hi) / 2;
  // Bisection that relies on the ratio growing with the scale. If it were 1.05 * x, the first
  // probe 0.75 would give 0.7875, too small, so the lower bound moves up, and the search settles
  // near 0.9523. Thirty halvings narrow the bracket to about 1e-9.
  for (int i = 0; i < 30; ++i) {
    // The component the edge point was chosen by: on a top or bottom edge
    // straight above the centre the horizontal one is fixed at 1.
    const dng_point_real64 r = RatioAt(at, x);
    const double q = atHorizontal ? r.h : r.v;
    if (std::fabs(q - kEdgeTarget) < kEdgeTolerance) break;
    (q < kEdgeTarget ? lo : hi) = x;
    x = (lo + hi) / 2;
  }
  SetScale(x);
}

// Works in fractions of the reference area, 0 at its top or left and 1 at its bottom or right, so
// the result does not depend on the caller's resolution. An empty area returns the point
// unchanged, since its size is a divisor.
dng_point_real64 fk_warp_calculator::MapRelSrcToDst(
    const dng_point_real64& p) const {
  if (fRefHeight <= 0 || fRefWidth <= 0) return p;
  const dng_point_real64 m =
      MapSrcToDst({fRef.t + fRefHeight * p.v, fRef.l + fRefWidth * p.h});
  return {(m.v - fRef.t) / fRefHeight, (m.h - fRef.l) / fRefWidth};
}

dng_point_real64 fk_warp_calculator::MapRelDstToSrc(
    const dng_point_real64& p) const {
  if (fRefHeight <= 0 || fRefWidth <= 0) return p;
  const dng_point_real64 m =
      MapDstToSrc({fRef.t + fRefHeight * p.v, fRef.l + fRefWidth * p.h});
  return {(m.v - fRef.t) / fRefHeight, (m.h - fRef.l) / fRefWidth};
}

// Picks the class by the distortion profile's model; the aberration profile's model type is not
// looked at. The result has no table yet, so MapBlock changes nothing until Initialize succeeds.
std::unique_ptr<fk_warp_calculator> MakeWarpCalculator(
    const dng_rect_int32& src, const dng_rect_int32& edge,
    const dng_rect_int32& image, const dng_rect_int32& ref,
    const fk_lens_distortion_profile& distortion,
    const fk_lens_distortion_profile& ca, double alpha, double beta,
    double aspect) {
  switch (distortion.fModelType) {
    case fk_lens_distortion_profile::kRectilinear:
      return std::make_unique<fk_rectilinear_warp_calculator>(
          src, edge, image, ref, distortion, ca, alpha, beta, aspect);
    case fk_lens_distortion_profile::kFisheye:
      return std::make_unique<fk_fisheye_warp_calculator>(
          src, edge, image, ref, distortion, ca, alpha, beta, aspect);
    default:
      ThrowProgramError("Unknown lens model type");
  }
}
