/*
 * Builds the one lens-profile node that fits a shot out of the nodes a profile holds. A key
 * records the profile id, the shot's values and the plane count, with -1 for a value the shot does
 * not give, and hashes them so that a result can be cached. fk_lens_profile::Interpolate fills the
 * gaps with fixed values and runs MakeInterpolatedNode once for each kind of correction wanted.
 * That sets up one finder per shooting parameter; DoInterpolate then recurses through the finders,
 * narrowing the nodes to the measured values around each target and blending on the way back up.
 */
#include "fk/lens/profiles/fk_lens_profile_interpolator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_md5_stream.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_negative.h"
#include "fk/lens/profiles/fk_lens_profile.h"

namespace {

using node_list = std::vector<const fk_lens_profile_node*>;

// The weight is the share of hi: 0 gives lo alone, 1 gives hi alone.
struct Bracket {
  double lo = 0, hi = 0, weight = 0;
};

// Sorts the distinct measured values and picks the two around the target. A target outside the
// measured range takes the nearest end with lo == hi and weight 0, so nothing is extrapolated.
// With focal lengths 24, 50 and 70, a target of 35 gives lo 24, hi 50 and weight 11/26, about
// 0.42.
Bracket GetBracket(const fk_lens_profile_param_finder& finder,
                   const node_list& nodes) {
  std::vector<double> values;
  for (const fk_lens_profile_node* n : nodes)
    if (n && finder.HasValue(*n)) values.push_back(finder.Value(*n));
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  Bracket b;
  // No node has this parameter: the zero bracket matches nothing in Select, which then falls back
  // to the first node.
  if (values.empty()) return b;
  const double target = finder.Target();
  if (values.front() >= target) {
    b.lo = b.hi = values.front();
    return b;
  }
  if (values.back() <= target) {
    b.lo = b.hi = values.back();
    return b;
  }
  // An ordinary target lies strictly between two distinct values here. A NaN target fails both
  // comparisons above and ends in this throw or the one after the loop.
  if (values.size() < 2) ThrowProgramError("Logic error in GetBracket.");
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i] >= target) {
      b.lo = values[i - 1];
      b.hi = values[i];
      b.weight = finder.Weight(b.lo, b.hi);
      return b;
    }
  ThrowProgramError("Logic error in GetFocusDistanceBracket.");
}

// Exact comparison works because v was copied by GetBracket from one of these same values.
node_list Select(const fk_lens_profile_param_finder& finder,
                 const node_list& nodes, double v) {
  node_list r;
  for (const fk_lens_profile_node* n : nodes)
    if (n && finder.HasValue(*n) && finder.Value(*n) == v) r.push_back(n);
  if (r.empty() && !nodes.empty()) r.push_back(nodes.front());
  return r;
}

bool StartsWithIgnoringCase(const dng_utf8_string& s, const char* prefix) {
  return s.HasPrefix(prefix, false);
}

}  // namespace

// ---- key

fk_lens_profile_interpolator_key::fk_lens_profile_interpolator_key(
    fk_lens_profile& profile, const dng_negative& negative)
    : fId(profile.GetId()) {
  FillFromNegative(profile, negative);
  ComputeDigest();
}

fk_lens_profile_interpolator_key::fk_lens_profile_interpolator_key(
    const fk_lens_profile_id& id, double focalLength, double focusDistance,
    double apertureValue, uint32_t planes)
    : fId(id),
      fFocalLength(focalLength),
      fFocusDistance(focusDistance),
      fApertureValue(apertureValue),
      fPlanes(planes) {
  ComputeDigest();
}

void fk_lens_profile_interpolator_key::FillFromNegative(
    const fk_lens_profile& profile, const dng_negative& negative) {
  const dng_exif* exif = negative.Metadata().GetExif();
  fPlanes = negative.ColorChannels();
  // The plane count is already set, so the key can still be valid. With the shot values left at
  // -1, all shots of a single-node profile with equal plane counts share one key.
  if (!exif || !profile.HasSeveralNodes()) return;
  const double focal = exif->fFocalLength.AsReal64();
  if (profile.HasFocalLengthVariation() && focal > 0) fFocalLength = focal;
  // A zero denominator means no subject distance was given, so the approximate focus distance
  // stands in.
  double distance = exif->fSubjectDistance.d
                        ? exif->fSubjectDistance.AsReal64()
                        : exif->fApproximateFocusDistance.AsReal64();
  if (distance >= 2147483647.0)
    fFocusDistance = 2147483647.0;
  else if (distance > 0)
    fFocusDistance = distance;
  if (exif->fApertureValue.d != 0) {
    fApertureValue = exif->fApertureValue.AsReal64();
  } else if (exif->fFNumber.AsReal64() > 0) {
    // Same scale as the aperture value: f/8 gives 2 * log2(8) = 6. The floor of 1.0 keeps the
    // result from going below 0.
    fApertureValue = 2 * std::log2(std::max(exif->fFNumber.AsReal64(), 1.0));
  }
}

void fk_lens_profile_interpolator_key::ComputeDigest() {
  dng_md5_printer_stream md5;
  // A fixed byte order gives equal fields the same digest on every machine.
  md5.SetLittleEndian();
  md5.WriteReal64(fFocalLength);
  md5.WriteReal64(fFocusDistance);
  md5.WriteReal64(fApertureValue);
  md5.WriteU32(fPlanes);
  md5.WriteBytes(fId.fProfileName.Text(), fId.fProfileName.ByteLength());
  md5.WriteBytes(fId.fDigest.data, 16);
  fDigest = md5.Result();
  fHash = fDigest.Hash32();
}

// ---- finders

double fk_lens_profile_param_finder::Weight(double lo, double hi) const {
  // Needs lo < hi, which GetBracket ensures by passing neighbours from a list without duplicates.
  return std::clamp((fTarget - lo) / (hi - lo), 0.0, 1.0);
}

double fk_lens_profile_focus_distance_finder::Weight(double lo,
                                                     double hi) const {
  // For lo 1, hi 4 and target 2 this is 1 - 0.25 / 0.75, about 0.67, where the linear form would
  // give 0.33.
  return std::clamp(1 - (1 / fTarget - 1 / hi) / (1 / lo - 1 / hi), 0.0, 1.0);
}

// ---- interpolator

void fk_lens_profile_interpolator::AppendParamFinder(
    std::unique_ptr<fk_lens_profile_param_finder> finder) {
  if (!finder) return;
  if (fFinders.size() >= kMaxLevels)
    ThrowProgramError("Called AppendParamFinder too many times.");
  // The order of appending is the order of the levels: the first finder sees all nodes, each later
  // one only those its predecessors selected.
  fFinders.push_back(std::move(finder));
}

std::unique_ptr<fk_lens_profile_node>
fk_lens_profile_interpolator::DoInterpolate(const node_list& nodes,
                                            uint32_t level) const {
  // Past the last finder the first node left is copied, so the caller owns the result and the
  // profile's nodes stay untouched.
  if (level >= kMaxLevels || level >= fFinders.size()) {
    if (nodes.empty()) return nullptr;
    if (!nodes.front()) ThrowProgramError("Logic error in DoInterpolate.");
    return std::make_unique<fk_lens_profile_node>(*nodes.front());
  }
  const fk_lens_profile_param_finder& finder = *fFinders[level];
  const Bracket b = GetBracket(finder, nodes);
  std::unique_ptr<fk_lens_profile_node> a =
      DoInterpolate(Select(finder, nodes, b.lo), level + 1);
  std::unique_ptr<fk_lens_profile_node> c =
      DoInterpolate(Select(finder, nodes, b.hi), level + 1);
  // An empty node list comes back null from both sides and is thrown here.
  if (!a && !c) ThrowProgramError("Logic error in DoInterpolate.");
  if (!a || !c) return a ? std::move(a) : std::move(c);
  auto r = std::make_unique<fk_lens_profile_node>();
  const double w = b.weight, fa = a->fFocalLength, fb = c->fFocalLength;
  if (fDistortion)
    r->fDistortion = fk_lens_distortion_profile::Blend(
        a->fDistortion, c->fDistortion, w, fa, fb);
  if (fLateralCA)
    r->fLateralCA = fk_lens_lateral_ca_profile::Blend(a->fLateralCA,
                                                      c->fLateralCA, w, fa, fb);
  if (fVignetting)
    r->fVignetting = fk_lens_vignetting_profile::Blend(
        a->fVignetting, c->fVignetting, w, fa, fb);
  r->fFocalLength = fa + w * (fb - fa);
  return r;
}

std::unique_ptr<fk_lens_profile_node> MakeInterpolatedNode(
    const node_list& nodes, double focalLength, double focusDistance,
    double apertureValue, bool distortion, bool lateralCA, bool vignetting) {
  fk_lens_profile_interpolator interpolator(distortion, lateralCA, vignetting);
  interpolator.AppendParamFinder(
      std::make_unique<fk_lens_profile_focal_length_finder>(focalLength));
  auto focus =
      std::make_unique<fk_lens_profile_focus_distance_finder>(focusDistance);
  auto aperture =
      std::make_unique<fk_lens_profile_aperture_value_finder>(apertureValue);
  // A later parameter is bracketed only among the nodes an earlier one kept, so the earlier one
  // has priority when the measurements are not a full grid. Distortion and lateral CA put focus
  // distance first, vignetting puts aperture first.
  if (distortion || lateralCA) {
    interpolator.AppendParamFinder(std::move(focus));
    interpolator.AppendParamFinder(std::move(aperture));
  } else {
    interpolator.AppendParamFinder(std::move(aperture));
    interpolator.AppendParamFinder(std::move(focus));
  }
  return interpolator.DoInterpolate(nodes, 0);
}

// ---- fk_lens_profile

std::unique_ptr<fk_lens_profile_node> fk_lens_profile::Interpolate(
    const fk_lens_profile_interpolator_key& key,
    bool useRequestedAperture) const {
  try {
    if (!key.IsValid() || fNodes.empty()) return nullptr;
    const std::vector<double> focals = SortedFocalLengths();
    // The focal length is held inside the measured range. When the key has none, the middle one is
    // taken, the upper of the two for an even count: index 2 of 4.
    double F = 0;
    if (key.fFocalLength > 0 && !focals.empty())
      F = std::clamp(key.fFocalLength, focals.front(), focals.back());
    else if (!focals.empty())
      F = focals[focals.size() / 2];
    const bool hasFocus = key.fFocusDistance > 0;
    const double D = hasFocus ? key.fFocusDistance : 3;
    // 6 is f/8 on this scale.
    const double A = key.fApertureValue > 0 ? key.fApertureValue : 6;
    const double A11 = 2 * std::log2(11.0);
    // Distortion and lateral CA are looked up at f/11 whatever the shot used, unless the caller
    // asks for the shot's own aperture.
    const double Adist = useRequestedAperture ? A : A11;

    const bool caMode = key.fPlanes == 3 && HasLateralCA();
    const bool wantDistortion = !caMode && HasDistortion();
    const bool wantVignetting = HasVignetting();
    auto having = [this](bool (fk_lens_profile_node::*has)() const) {
      node_list list;
      for (const fk_lens_profile_node& n : fNodes)
        if ((n.*has)()) list.push_back(&n);
      return list;
    };

    auto r = std::make_unique<fk_lens_profile_node>();
    r->fSynthesised = true;
    r->fFocalLength = F;
    r->fFocusDistance = D;
    r->fApertureValue = A;
    if (wantDistortion)
      if (auto n =
              MakeInterpolatedNode(having(&fk_lens_profile_node::HasDistortion),
                                   F, D, Adist, true, false, false))
        r->fDistortion = n->fDistortion;
    if (caMode)
      if (auto n =
              MakeInterpolatedNode(having(&fk_lens_profile_node::HasLateralCA),
                                   F, D, Adist, false, true, false)) {
        r->fLateralCA = n->fLateralCA;
        // The second plane of the lateral CA profile serves as the distortion, which is why
        // wantDistortion is off in this mode.
        r->fDistortion = n->fLateralCA.fPlanes[1];
      }
    // Without a focus distance the target is 0, below all measured distances, so GetBracket
    // settles on the nearest one and the reciprocal weight is never computed with 0.
    if (wantVignetting)
      if (auto n =
              MakeInterpolatedNode(having(&fk_lens_profile_node::HasVignetting),
                                   F, hasFocus ? D : 0, A, false, false, true))
        r->fVignetting = n->fVignetting;
    if (!r->IsUsable()) return nullptr;
    return r;
  } catch (const dng_exception&) {
    return nullptr;
  }
}

// The answer is meant for Interpolate's useRequestedAperture; the name test ignores case.
bool LensProfileUsesRequestedAperture(const fk_lens_profile_info& info) {
  return info.LacksImageSize() &&
         StartsWithIgnoringCase(info.fLensPrettyName, "Tamron");
}
