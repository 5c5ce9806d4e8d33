/*
 * Turns a lens profile's node into a warp in two stages. Make decides which corrections apply and
 * builds a master calculator on the full-resolution bounds, which fixes the scale and answers
 * single-point mapping without any Prepare. Prepare then builds the calculators that MapBlock uses
 * for the areas of one render: three when lateral aberration is corrected, otherwise one. Both
 * stages share the node, the strengths fAlpha and fBeta, and the master's scale.
 */
#include "fk/lens/warp/fk_lens_profile_warp.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_stream.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/settings/fk_adjust_set.h"

namespace {

// Works on a copy, so that the node keeps its own head for the fingerprint and for a later Prepare
// at another size.
fk_lens_distortion_profile WithHead(const fk_lens_distortion_profile& model,
                                    const fk_lens_profile_geometry& g) {
  fk_lens_distortion_profile m = model;
  m.fCommon = g.PixelHead();
  return m;
}

}  // namespace

std::unique_ptr<fk_lens_profile_warp> fk_lens_profile_warp::Make(
    const source& s) {
  bool useDistortion = s.fDistortionScale > 0 && s.fNode.HasDistortion();
  bool useCA = !s.fNoCA && s.fColorPlanes == 3 && s.fCAScale > 0 &&
               s.fNode.HasLateralCA();
  if (!useDistortion && !useCA) return nullptr;

  std::unique_ptr<fk_lens_profile_warp> w(
      new fk_lens_profile_warp(s.fAspectRatio));
  w->fNode = s.fNode;
  w->fInfo = s.fInfo;
  w->fResolution = s.fResolution;
  // A correction that cannot be used is stored with scale 0, so later tests of fCAScale also cover
  // the node and plane checks: an aberration scale of 100 on a one-plane image becomes 0.
  w->fDistortionScale = useDistortion ? s.fDistortionScale : 0;
  w->fCAScale = useCA ? s.fCAScale : 0;
  w->fAlpha = std::clamp(w->fDistortionScale * 0.01, 0.0, 2.0);
  w->fBeta = std::clamp(w->fCAScale * 0.01, 0.0, 2.0);

  const dng_rect_int32 F = s.fResolution.fBounds;
  const fk_lens_profile_common& head =
      w->fCAScale > 0 ? s.fNode.fLateralCA.fPlanes[0].fCommon
                      : s.fNode.fDistortion.fCommon;
  const std::optional<fk_lens_profile_geometry> g = MakeProfileGeometry(
      s.fResolution, s.fInfo, head, F, s.fNode.fFocalLength);
  if (!g) return nullptr;
  const dng_rect_int32 R = s.fCropArea;
  const fk_lens_distortion_profile H = WithHead(s.fNode.fDistortion, *g);
  const double aspect = g->fPixelAspectRatio;
  w->fMaster = MakeWarpCalculator(F, F, F, R, H, H, w->fAlpha, 0, aspect);
  if (!w->fMaster->ComputeLimits()) return nullptr;

  if (s.fInfo.fModelType == 1) {
    // A fisheye whose full correction pulls the crop corner in to well
    // inside half its distance keeps scale 1: an automatic scale would
    // magnify it enormously.
    auto full = MakeWarpCalculator(F, F, F, R, H, H, 1, 0, aspect);
    if (!full->ComputeLimits()) return nullptr;
    const dng_point_real64 c = full->MapRelDstToSrc({0, 0});
    // D is the squared distance from the centre to the corner's source point, 0.5 if nothing
    // moved. A source at (0.3, 0.3) gives D = 0.08 and a ratio of 2.5, so the scale stays; (0.2,
    // 0.2) gives 0.18 and about 1.67, so it is set automatically. The strength of 1 keeps the
    // distortion setting out of this choice.
    const double D = (c.v - 0.5) * (c.v - 0.5) + (c.h - 0.5) * (c.h - 0.5);
    if (D > 0 && D < 0.5 && std::sqrt(0.5 / D) > 2) return w;
  }
  w->fMaster->FindAutoScale(true);
  if (!w->fMaster->ComputeLimits()) return nullptr;
  return w;
}

fk_lens_profile_warp::fk_lens_profile_warp(const fk_lens_profile_warp& other)
    : fk_warp_transform(other),
      fNode(other.fNode),
      fInfo(other.fInfo),
      fResolution(other.fResolution),
      fDistortionScale(other.fDistortionScale),
      fCAScale(other.fCAScale),
      fAlpha(other.fAlpha),
      fBeta(other.fBeta),
      fMaster(other.fMaster ? other.fMaster->Clone() : nullptr) {
  // Prepared calculators are cloned as well, so a copy of a prepared warp can map blocks without
  // another Prepare.
  for (int i = 0; i < 4; ++i)
    if (other.fPlanes[i]) fPlanes[i] = other.fPlanes[i]->Clone();
}

std::unique_ptr<fk_warp_transform> fk_lens_profile_warp::Clone() const {
  return std::unique_ptr<fk_warp_transform>(new fk_lens_profile_warp(*this));
}

bool fk_lens_profile_warp::IsEqual(const fk_warp_transform& other) const {
  const auto* o = dynamic_cast<const fk_lens_profile_warp*>(&other);
  return o && fNode == o->fNode && fDistortionScale == o->fDistortionScale &&
         fCAScale == o->fCAScale;
}

void fk_lens_profile_warp::WriteFingerprint(dng_stream& stream) const {
  WriteWarpTag(stream, "prof");
  fNode.Fingerprint(stream);
  fInfo.Fingerprint(stream);
  fResolution.Fingerprint(stream);
  stream.WriteU32(uint32_t(fDistortionScale));
  stream.WriteU32(uint32_t(fCAScale));
}

dng_point_real64 fk_lens_profile_warp::MapSrcToDst(
    const dng_point_real64& p) const {
  if (!fMaster) ThrowProgramError("Invalid master calculator.");
  return fMaster->MapRelSrcToDst(p);
}

dng_point_real64 fk_lens_profile_warp::MapDstToSrc(
    const dng_point_real64& p) const {
  if (!fMaster) ThrowProgramError("Invalid master calculator.");
  return fMaster->MapRelDstToSrc(p);
}

bool fk_lens_profile_warp::MayUncoverEdges() const {
  return fMaster && fMaster->Scale() < 0.55;
}

void fk_lens_profile_warp::Prepare(
    dng_host& host, const dng_rect_int32& srcBounds, const dng_rect_int32&,
    const dng_rect_int32& edgeArea, const dng_rect_int32& imageArea,
    const dng_rect_int32& refArea, const dng_rect_int32&, bool withStatistics) {
  const fk_lens_profile_common& head = fCAScale > 0
                                           ? fNode.fLateralCA.fPlanes[0].fCommon
                                           : fNode.fDistortion.fCommon;
  // The geometry is made for imageArea here, so the head is in pixels of the image being rendered
  // rather than of the full resolution.
  const std::optional<fk_lens_profile_geometry> g = MakeProfileGeometry(
      fResolution, fInfo, head, imageArea, fNode.fFocalLength);
  if (!g || !fMaster) return;
  const double aspect = g->fPixelAspectRatio;
  auto make = [&](const fk_lens_distortion_profile& distortion,
                  const fk_lens_distortion_profile& ca, double b) {
    auto calc = MakeWarpCalculator(srcBounds, edgeArea, imageArea, refArea,
                                   WithHead(distortion, *g), WithHead(ca, *g),
                                   fAlpha, b, aspect);
    // Reusing the scale found at full resolution keeps blocks and single points in agreement at
    // any render size.
    calc->SetScale(fMaster->Scale());
    return calc;
  };
  if (fCAScale > 0) {
    const fk_lens_lateral_ca_profile& ca = fNode.fLateralCA;
    // The three share plane 1's model as their distortion. Planes 0 and 2 add their own aberration
    // with weight fBeta, while plane 1 is the reference and has weight 0.
    std::unique_ptr<fk_warp_calculator> made[3] = {
        make(ca.fPlanes[1], ca.fPlanes[0], fBeta),
        make(ca.fPlanes[1], ca.fPlanes[1], 0),
        make(ca.fPlanes[1], ca.fPlanes[2], fBeta)};
    bool ok = true;
    for (auto& calc : made)
      if (ok && !calc->Initialize(host, withStatistics)) ok = false;
    // All or nothing: if one plane lacked its calculator, MapBlock would leave it unwarped while
    // the others moved, and the colours would separate.
    for (int i = 0; i < 3; ++i) fPlanes[i] = ok ? std::move(made[i]) : nullptr;
    return;
  }
  auto calc = make(fNode.fDistortion, fNode.fDistortion, 0);
  fPlanes[0] =
      calc->Initialize(host, withStatistics) ? std::move(calc) : nullptr;
}

double fk_lens_profile_warp::MaxSrcStep() const {
  // The planes are alternatives, not links of a chain, so the largest step counts rather than the
  // product. Starting at 1 covers a warp that is not prepared or only magnifies.
  double step = 1;
  for (const auto& calc : fPlanes)
    if (calc) step = std::max(step, calc->MaxSrcStep());
  return step;
}

fk_cross_drift fk_lens_profile_warp::MaxCrossDrift() const {
  fk_cross_drift drift;
  for (const auto& calc : fPlanes)
    if (calc) {
      const fk_cross_drift d = calc->MaxCrossDrift();
      drift.fColumnPerRow = std::max(drift.fColumnPerRow, d.fColumnPerRow);
      drift.fRowPerColumn = std::max(drift.fRowPerColumn, d.fRowPerColumn);
    }
  return drift;
}

void fk_lens_profile_warp::MapBlock(float* rowPlane, float* colPlane,
                                    uint32_t rows, uint32_t cols,
                                    int32_t rowStep, int32_t plane) const {
  int32_t index = 0;
  // A caller with no particular plane passes a negative number and gets the reference plane.
  // Without aberration, any plane number uses calculator 0.
  if (fCAScale > 0) index = plane < 0 ? 1 : plane;
  // Without a calculator the coordinates stay as they are, so this link acts as the identity.
  if (index < 0 || index >= 4 || !fPlanes[index]) return;
  fPlanes[index]->MapBlock(rowPlane, colPlane, rows, cols, rowStep);
}

std::unique_ptr<fk_lens_profile_warp> MakeLensProfileWarp(
    const fk_negative& negative, const fk_adjust_set& settings, bool noCA) {
  try {
    if (settings.Param(kAdjustLensProfileEnable) == 0) return nullptr;
    const fk_lens_profile_setup& setup = settings.fLensProfile;
    fk_lens_profile_warp::source s;
    s.fDistortionScale = setup.DistortionScale();
    s.fCAScale = setup.ChromaticAberrationScale();
    if (s.fDistortionScale <= 0 && s.fCAScale <= 0) return nullptr;
    std::unique_ptr<fk_lens_profile> profile =
        setup.GetCompatibleCurrentProfile(negative);
    if (!profile) return nullptr;
    // Setting and profile must agree on at least one correction: a distortion scale is no use with
    // a profile that holds only aberration. Make repeats the test on the interpolated node.
    if (!(s.fDistortionScale > 0 && profile->HasDistortion()) &&
        !(s.fCAScale > 0 && profile->HasLateralCA()))
      return nullptr;
    std::shared_ptr<const fk_lens_profile_node> node =
        profile->GetInterpolatedNode(negative);
    if (!node) return nullptr;
    s.fNode = *node;
    s.fInfo = profile->Info();
    s.fResolution = fk_negative_resolution_info::FromNegative(negative);
    s.fColorPlanes = negative.ColorChannels();
    s.fNoCA = noCA;
    s.fCropArea = negative.LevelCropArea(1, 1, 0);
    s.fAspectRatio = negative.DefaultOutputAspectRatio();
    return fk_lens_profile_warp::Make(s);
  } catch (...) {
    // A failure drops the profile's correction alone; the other links of a combined warp still
    // apply.
    return nullptr;
  }
}
