/*
 * Builds one 3 by 3 projective matrix from the perspective settings and a focal length, and keeps
 * its inverse and an affine fallback beside it. Single points go through these matrices in
 * normalised coordinates. For rendering, Prepare joins the inverse with the source and destination
 * frames into a pixel-to-pixel matrix, which MapBlock gives to a kernel, so Prepare must come
 * first. Prepare can also measure how fast source positions change between neighbouring
 * destination pixels.
 */
#include "fk/lens/warp/fk_perspective_transform.h"

#include <algorithm>
#include <cmath>

#include "dng/io/dng_stream.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/settings/fk_adjust_set.h"

namespace {

// The two limits are reciprocals, and the fallback in MapSrcToDst relies on that. Project and the
// kernel call use the same pair, so change them together.
constexpr double kLowClamp = 0.2;
constexpr double kHighClamp = 5;

// (x, y) through the first two rows over the third, the denominator
// clamped.
dng_point_real64 Project(const dng_matrix& m, double x, double y) {
  // Matrices take x (column) first while points hold v (row) first, hence row 1 of the matrix
  // fills the first member of the result.
  const double d =
      std::clamp(m[2][0] * x + m[2][1] * y + m[2][2], kLowClamp, kHighClamp);
  return {(m[1][0] * x + m[1][1] * y + m[1][2]) / d,
          (m[0][0] * x + m[0][1] * y + m[0][2]) / d};
}

// Takes normalised coordinates to pixels: for columns 0 to 100, x = 0 gives -0.5 and x = 1 gives
// 99.5, the outer edges of the first and last pixels.
dng_matrix_3by3 Frame(const dng_rect_int32& r) {
  return dng_matrix_3by3(double(r.r) - r.l, 0, r.l - 0.5, 0, double(r.b) - r.t,
                         r.t - 0.5, 0, 0, 1);
}

// Tries the recorded 35 mm equivalent, then the real focal length times the sensor's format
// factor, then the lens profile's average, and finally 35. Only the profile branch writes `used`,
// so it stays as passed in when the profile had no part.
double FocalLengthOf(const fk_negative& negative, const fk_adjust_set& set,
                     fk_lens_profile_id& used) {
  if (negative.HasFocalLengthIn35mmFilm() &&
      negative.FocalLengthIn35mmFilm() > 0)
    return negative.FocalLengthIn35mmFilm();
  if (negative.HasFocalLength()) {
    fk_lens_profile_match_key key;
    key.FromNegative(negative);
    if (key.fSensorFormatFactor > 0)
      return negative.FocalLength().AsReal64() * key.fSensorFormatFactor;
  }
  if (set.Param(kAdjustLensProfileEnable) != 0) {
    std::unique_ptr<fk_lens_profile> profile =
        set.fLensProfile.GetCompatibleCurrentProfile(negative);
    if (profile && profile->AverageFocalLength35() >= 0) {
      used = profile->Identity();
      return profile->AverageFocalLength35();
    }
  }
  return 35;
}

}  // namespace

fk_perspective_transform::settings fk_perspective_transform::FromAdjust(
    const fk_adjust_set& set) {
  settings s;
  s.fVertical = set.Param(kAdjustPerspectiveVertical);
  s.fHorizontal = set.Param(kAdjustPerspectiveHorizontal);
  s.fRotate = set.Param(kAdjustPerspectiveRotate);
  s.fScale = set.Param(kAdjustPerspectiveScale);
  return s;
}

fk_perspective_transform::fk_perspective_transform(const fk_negative& negative,
                                                   const fk_adjust_set& set)
    : fk_warp_transform(negative.DefaultOutputAspectRatio()),
      fSettings(FromAdjust(set)) {
  // Done in the body because FocalLengthOf writes fProfile, which is declared after fFocalLength
  // and would not yet be constructed in the initialiser list.
  fFocalLength =
      std::clamp(FocalLengthOf(negative, set, fProfile), 10.0, 1000.0);
  const int32_t code = negative.Orientation().Code();
  Build(code > 3 && code < 8);
}

fk_perspective_transform::fk_perspective_transform(double aspectRatio,
                                                   bool mirrored,
                                                   double focalLength,
                                                   const settings& s)
    : fk_warp_transform(aspectRatio),
      fSettings(s),
      fFocalLength(std::clamp(focalLength, 10.0, 1000.0)) {
  Build(mirrored);
}

// Derives all matrices from fSettings, fFocalLength and the aspect ratio, which must be set
// beforehand. fScale must not be 0, since fM would then have no inverse.
void fk_perspective_transform::Build(bool mirrored) {
  const double V = fSettings.fVertical, H = fSettings.fHorizontal;
  const double f = fFocalLength;
  double theta = 0;
  fG = 0;
  if (V != 0 || H != 0) {
    // Both sliders merge into one tilt with a direction and a strength. Vertical 100 alone gives a
    // quarter turn and 0.6; beyond 50 mm the strength falls with focal length, so 100 mm halves it
    // to 0.3.
    theta = std::atan2(V, -H);
    fG = 0.006 * std::sqrt(V * V + H * H);
    if (f > 50) fG *= 50 / f;
  }
  const double L = std::sqrt(12.0 * 12.0 + 18.0 * 18.0);
  const double g = fG;
  // Stretches along the tilt direction to go with the keystone; it is 1 when g is 0. With g = 0.6
  // and f = 35 it is 1.6 * sqrt(0.971² + 0.4²), about 1.68.
  fStretch = (g + 1) * std::sqrt((g * f / L) * (g * f / L) + (1 - g) * (1 - g));
  const double k = fSettings.fScale * 0.01;
  // The setting counts tenths of a degree, so 10 turns by one degree.
  fRho = fSettings.fRotate * 0.1 * M_PI / 180;
  if (mirrored) fRho = -fRho;
  const double a = fAspectRatio;
  const double h = a / std::sqrt(1 + a * a), w = std::sqrt(1 + a * a);
  // Moves the origin to the image centre and puts the corners at distance 1 with true proportions,
  // at (±0.832, ±0.555) for aspect 1.5. Without it the rotations would shear a non-square image.
  const dng_matrix_3by3 N(2 * h, 0, -h, 0, 2 / w, -1 / w, 0, 0, 1);
  auto rotation = [](double t) {
    return dng_matrix_3by3(std::cos(t), -std::sin(t), 0, std::sin(t),
                           std::cos(t), 0, 0, 0, 1);
  };
  const dng_matrix_3by3 P(fStretch, 0, 0, 0, 1, 0, g, 0, 1);
  const dng_matrix_3by3 Sk(k, 0, 0, 0, k, 0, 0, 0, 1);
  // Read from right to left: centre, apply the user's rotation, turn the tilt direction onto x,
  // apply the keystone, turn back, scale, and return to normalised coordinates.
  fM = MatrixInvert(N) * Sk * rotation(-theta) * P * rotation(theta) *
       rotation(fRho) * N;
  fMinv = MatrixInvert(fM);
  // Keeps the numerators of the inverse map but drops its denominator; MapSrcToDst uses the
  // inverse of this where the denominator is clamped.
  dng_matrix_3by3 affine = fMinv;
  affine[2][0] = 0;
  affine[2][1] = 0;
  affine[2][2] = 1;
  fF = MatrixInvert(affine);
}

std::unique_ptr<fk_warp_transform> fk_perspective_transform::Clone() const {
  return std::make_unique<fk_perspective_transform>(*this);
}

bool fk_perspective_transform::IsEqual(const fk_warp_transform& other) const {
  const auto* o = dynamic_cast<const fk_perspective_transform*>(&other);
  // The profile counts as well as the settings, because the focal length may have come from it.
  return o && o->fSettings.fVertical == fSettings.fVertical &&
         o->fSettings.fHorizontal == fSettings.fHorizontal &&
         o->fSettings.fRotate == fSettings.fRotate &&
         o->fSettings.fScale == fSettings.fScale && o->fProfile == fProfile;
}

void fk_perspective_transform::WriteFingerprint(dng_stream& stream) const {
  WriteWarpTag(stream, "pers");
  for (int32_t v : {fSettings.fVertical, fSettings.fHorizontal,
                    fSettings.fRotate, fSettings.fScale})
    stream.WriteU32(uint32_t(v));
}

dng_point_real64 fk_perspective_transform::MapSrcToDst(
    const dng_point_real64& p) const {
  const double x = p.h, y = p.v;
  const dng_matrix& M = fM;
  const double d = M[2][0] * x + M[2][1] * y + M[2][2];
  // The denominators of the two directions are reciprocal, so d above 5 is where MapDstToSrc
  // clamps its own to 0.2. There the fallback scales the point by 0.2 and undoes the affine
  // numerators, which inverts the clamped map; positive d below 0.2 works likewise with 5.
  if (d >= kLowClamp && d <= kHighClamp)
    return {(M[1][0] * x + M[1][1] * y + M[1][2]) / d,
            (M[0][0] * x + M[0][1] * y + M[0][2]) / d};
  // Beyond the safe range: the affine fallback on the scaled point.
  const double f = d > kHighClamp ? kLowClamp : kHighClamp;
  const dng_matrix& F = fF;
  return {F[1][0] * f * x + F[1][1] * f * y + F[1][2],
          F[0][0] * f * x + F[0][1] * f * y + F[0][2]};
}

dng_point_real64 fk_perspective_transform::MapDstToSrc(
    const dng_point_real64& p) const {
  return Project(fMinv, p.h, p.v);
}

// A scale above 100 on its own only magnifies, so it leaves no edge bare.
bool fk_perspective_transform::MayUncoverEdges() const {
  return fSettings.fVertical != 0 || fSettings.fHorizontal != 0 ||
         fSettings.fRotate != 0 || fSettings.fScale < 100;
}

void fk_perspective_transform::Prepare(
    dng_host&, const dng_rect_int32& srcBounds, const dng_rect_int32&,
    const dng_rect_int32& edgeArea, const dng_rect_int32&,
    const dng_rect_int32& refArea, const dng_rect_int32& refArea2,
    bool withStatistics) {
  fBounds[0] = float(srcBounds.t);
  fBounds[1] = float(srcBounds.b - 1);
  fBounds[2] = float(srcBounds.l);
  fBounds[3] = float(srcBounds.r - 1);
  // Read from right to left: destination pixel to normalised, back through the perspective, then
  // to source pixel. It is stored row by row before the early return, so MapBlock works without
  // statistics.
  const dng_matrix U = Frame(refArea) * fMinv * MatrixInvert(Frame(refArea2));
  for (int i = 0; i < 9; ++i) fU[i] = float(U[i / 3][i % 3]);
  if (!withStatistics) return;

  double step = 0;
  fk_cross_drift drift;
  const dng_matrix Uinv = MatrixInvert(U);
  // Source point of destination (row, column).
  auto src = [&](double row, double col) { return Project(U, col, row); };
  // Carries each corner of the source bounds to the destination, then moves one pixel inwards
  // along each axis. Movement along the same axis counts as step, movement across it as drift.
  for (const int32_t row : {srcBounds.t, srcBounds.b - 1})
    for (const int32_t col : {srcBounds.l, srcBounds.r - 1}) {
      const dng_point_real64 d = Project(Uinv, col, row);
      const dng_point_real64 s0 = src(d.v, d.h);
      const double dv = row == srcBounds.t ? 1 : -1;
      const double dh = col == srcBounds.l ? 1 : -1;
      const dng_point_real64 sv = src(d.v + dv, d.h);
      step = std::max(step, std::fabs(sv.v - s0.v));
      drift.fColumnPerRow =
          std::max(drift.fColumnPerRow, std::fabs(sv.h - s0.h));
      const dng_point_real64 sh = src(d.v, d.h + dh);
      step = std::max(step, std::fabs(sh.h - s0.h));
      drift.fRowPerColumn =
          std::max(drift.fRowPerColumn, std::fabs(sh.v - s0.v));
    }
  const double top = srcBounds.t, bottom = srcBounds.b - 1;
  const double left = srcBounds.l, right = srcBounds.r - 1;
  for (const int32_t col : {edgeArea.l, edgeArea.r - 1}) {
    double prev = 0;
    for (int32_t row = edgeArea.t; row < edgeArea.b; ++row) {
      // Clamping keeps positions outside the source from counting: rows -3 and -1 both become 0
      // when the top is 0, a step of 0. The first pixel has no predecessor and is skipped.
      const double v = std::clamp(src(row, col).v, top, bottom);
      if (row > edgeArea.t) step = std::max(step, std::fabs(v - prev));
      prev = v;
    }
  }
  // The same walk along the top and bottom rows, now following the source column.
  for (const int32_t row : {edgeArea.t, edgeArea.b - 1}) {
    double prev = 0;
    for (int32_t col = edgeArea.l; col < edgeArea.r; ++col) {
      const double h = std::clamp(src(row, col).h, left, right);
      if (col > edgeArea.l) step = std::max(step, std::fabs(h - prev));
      prev = h;
    }
  }
  fMaxSrcStep = step;
  fDrift = drift;
}

void fk_perspective_transform::MapBlock(float* rowPlane, float* colPlane,
                                        uint32_t rows, uint32_t cols,
                                        int32_t rowStep, int32_t) const {
  gFkKernels.WarpPerspective32(rowPlane, colPlane, rows, cols, rowStep,
                               fBounds[0], fBounds[1], fBounds[2], fBounds[3],
                               fU, float(kLowClamp), float(kHighClamp));
}
