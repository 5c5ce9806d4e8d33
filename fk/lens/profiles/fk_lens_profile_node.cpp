/*
 * Reads, writes, compares, fingerprints and blends the correction models of a lens profile.
 * Distortion and vignetting each embed a common head with focal lengths and image centre, lateral
 * CA is a set of distortion models, one per plane, and a node joins all three with its shooting
 * values. The Read methods fill a local object and assign it only on success, so a failed read
 * leaves the target unchanged. Blending starts with the heads, takes the focal lengths from them
 * or from the caller, and uses those to rescale the radial terms before and after mixing.
 */
#include "fk/lens/profiles/fk_lens_profile_node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_stream.h"
#include "fk/settings/fk_settings_io.h"

namespace {

// The terminating zero is not written. The tags are part of the fingerprint, so renaming one
// changes every fingerprint that includes it.
void WriteTag(dng_stream& stream, const char* tag) {
  stream.WriteBytes(tag, uint32_t(std::strlen(tag)));
}

// Entry by entry as reals; one space byte for an empty vector.
void FingerprintVector(dng_stream& stream, const dng_vector& v) {
  if (v.IsEmpty()) {
    stream.WriteU8(' ');
    return;
  }
  for (uint32_t i = 0; i < v.Count(); ++i) stream.WriteReal64(v[i]);
}

// Gives names such as "RadialDistortParam1"; a name too long for the buffer is cut, not overrun.
std::string Numbered(const char* prefix, uint32_t k) {
  char name[96];
  std::snprintf(name, sizeof(name), "%s%u", prefix, k);
  return name;
}

// Names count from 1 and entries from 0. An absent name leaves its entry alone, which is how the
// trailing zeros that WriteParamVector drops come back as zeros.
void ReadVector(const fk_params_reader& reader, const char* prefix,
                dng_vector& v) {
  for (uint32_t i = 0; i < v.Count(); ++i)
    (void)reader.GetReal(Numbered(prefix, i + 1).c_str(), v[i]);  // optional
}

// t is not clamped, so a value outside 0 to 1 extrapolates.
double Lerp(double a, double b, double t) { return a + t * (b - a); }

// The focal lengths the radial terms scale with (step 3 of the blends):
// the heads' when both know theirs, else the nodes' in millimetres.
struct BlendFocals {
  // a and b belong to the two profiles being blended, g to the result.
  double a, b, g;
};

BlendFocals FocalsFor(const fk_lens_profile_common& ha,
                      const fk_lens_profile_common& hb,
                      const fk_lens_profile_common& blended, double t,
                      double fa, double fb) {
  // One head with focal lengths is not enough: the blends depend on the ratios between the three
  // values, so all must be on one scale.
  if (ha.HasFocalLengths() && hb.HasFocalLengths())
    return {ha.GeometricFocalLength(), hb.GeometricFocalLength(),
            blended.GeometricFocalLength()};
  return {fa, fb, Lerp(fa, fb, t)};
}

// k1/g^2, k2/g^4, k3/g^6 (power 1/g^2 per order); `inverse` multiplies.
dng_vector Normalised(const dng_vector& v, double g, bool inverse) {
  // With g = 2 the divisors are 4, 16 and 64, so (8, 16, 64) becomes (2, 1, 1) and the inverse
  // restores it. g must not be zero; both callers check that it is positive first.
  dng_vector r(v);
  const double g2 = g * g;
  double p = g2;
  for (uint32_t i = 0; i < r.Count(); ++i, p *= g2)
    r[i] = inverse ? r[i] * p : r[i] / p;
  return r;
}

}  // namespace

dng_vector BlendVector(const dng_vector& a, const dng_vector& b, double t) {
  if (a.Count() != b.Count())
    ThrowProgramError("Mismatched vector size in BlendVector.");
  dng_vector r(a.Count());
  for (uint32_t i = 0; i < a.Count(); ++i) r[i] = Lerp(a[i], b[i], t);
  return r;
}

void WriteParamVector(fk_params_writer& writer, const char* prefix,
                      uint32_t maxCount, const dng_vector& v) {
  const uint32_t n = std::min(maxCount, v.Count());
  // last is the index of the final non-zero entry, and n stands for none found. Zeros before it
  // are written and those after it are not: (0, 0.2, 0) writes entries 1 and 2, while an empty or
  // all-zero vector writes nothing.
  uint32_t last = n;
  for (uint32_t i = 0; i < n; ++i)
    if (v[i] != 0) last = i;
  if (last == n) return;
  for (uint32_t i = 0; i <= last; ++i)
    writer.SetReal(Numbered(prefix, i + 1).c_str(), v[i], 6, true, false);
}

// ---- common head

double fk_lens_profile_common::GeometricFocalLength() const {
  // The geometric mean of the two axes: 2 and 8 give 4.
  return std::sqrt(fFocalLengthX * fFocalLengthY);
}

// The residuals are left out, so heads that differ only in them have the same fingerprint.
void fk_lens_profile_common::Fingerprint(dng_stream& stream) const {
  WriteTag(stream, "fk_lens_profile_common");
  stream.WriteReal64(fFocalLengthX);
  stream.WriteReal64(fFocalLengthY);
  stream.WriteReal64(fImageXCenter);
  stream.WriteReal64(fImageYCenter);
}

// Each field is optional, so a reader with none of them still succeeds with the defaults; only an
// exception gives false.
bool fk_lens_profile_common::Read(const fk_params_reader& reader) {
  try {
    fk_lens_profile_common c;
    (void)reader.GetReal("ImageXCenter", c.fImageXCenter);  // each optional
    (void)reader.GetReal("ImageYCenter", c.fImageYCenter);
    (void)reader.GetReal("FocalLengthX", c.fFocalLengthX);
    (void)reader.GetReal("FocalLengthY", c.fFocalLengthY);
    (void)reader.GetReal("ResidualMeanError", c.fResidualMeanError);
    (void)reader.GetReal("ResidualStandardDeviation",
                         c.fResidualStandardDeviation);
    *this = c;
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

void fk_lens_profile_common::Write(fk_params_writer& writer) const {
  // Removing the name, rather than just not setting it, keeps an earlier value in the writer from
  // passing for this head's.
  auto positive = [&writer](const char* name, double v, bool keep) {
    if (keep)
      writer.SetReal(name, v, 6, true, false);
    else
      writer.Remove(name);
  };
  positive("FocalLengthX", fFocalLengthX, fFocalLengthX > 0);
  positive("FocalLengthY", fFocalLengthY, fFocalLengthY > 0);
  // The centre is written as a pair: if either coordinate is off 0.5, both go out.
  if (fImageXCenter != 0.5 || fImageYCenter != 0.5) {
    writer.SetReal("ImageXCenter", fImageXCenter, 6, true, false);
    writer.SetReal("ImageYCenter", fImageYCenter, 6, true, false);
  }
  // Zero is a real residual and is kept; a negative one means unknown.
  positive("ResidualMeanError", fResidualMeanError, fResidualMeanError >= 0);
  positive("ResidualStandardDeviation", fResidualStandardDeviation,
           fResidualStandardDeviation >= 0);
}

fk_lens_profile_common fk_lens_profile_common::Blend(
    const fk_lens_profile_common& a, const fk_lens_profile_common& b,
    double t) {
  fk_lens_profile_common r;
  r.fFocalLengthX = Lerp(a.fFocalLengthX, b.fFocalLengthX, t);
  r.fFocalLengthY = Lerp(a.fFocalLengthY, b.fFocalLengthY, t);
  r.fImageXCenter = Lerp(a.fImageXCenter, b.fImageXCenter, t);
  r.fImageYCenter = Lerp(a.fImageYCenter, b.fImageYCenter, t);
  // Neither source's measured error holds for a blend, so the residuals become unknown and Write
  // removes them.
  r.fResidualMeanError = -1;
  r.fResidualStandardDeviation = -1;
  return r;
}

// ---- distortion

fk_lens_distortion_profile::fk_lens_distortion_profile()
    : fRadial(3), fTangential(2), fFisheye(2) {}

bool fk_lens_distortion_profile::IsValid() const {
  return (fModelType == kRectilinear || fModelType == kFisheye) &&
         fScaleFactor > 0 && fRadial.Count() == 3 && fTangential.Count() == 2 &&
         fFisheye.Count() == 2;
}

// Looks only at the terms the model type uses and ignores the scale factor, which a caller that
// cares must test itself, as IsAbsent does. An invalid profile counts as identity; testing that
// first also ensures the vectors have the lengths indexed below.
bool fk_lens_distortion_profile::IsIdentity() const {
  if (!IsValid()) return true;
  if (fModelType == kFisheye) return fFisheye[0] == 0 && fFisheye[1] == 0;
  return fRadial[0] == 0 && fRadial[1] == 0 && fRadial[2] == 0 &&
         fTangential[0] == 0 && fTangential[1] == 0;
}

bool fk_lens_distortion_profile::operator==(
    const fk_lens_distortion_profile& o) const {
  return fCommon == o.fCommon && fModelType == o.fModelType &&
         fScaleFactor == o.fScaleFactor && fRadial == o.fRadial &&
         fTangential == o.fTangential && fFisheye == o.fFisheye;
}

void fk_lens_distortion_profile::Fingerprint(dng_stream& stream) const {
  WriteTag(stream, "fk_lens_distortion_profile");
  // An invalid profile adds its tag and nothing else.
  if (!IsValid()) return;
  fCommon.Fingerprint(stream);
  stream.WriteReal64(fScaleFactor);
  FingerprintVector(stream, fRadial);
  FingerprintVector(stream, fTangential);
  FingerprintVector(stream, fFisheye);
}

bool fk_lens_distortion_profile::Read(const fk_params_reader& reader,
                                      int32_t modelType) {
  try {
    fk_lens_distortion_profile p;
    p.fModelType = modelType;
    if (!p.fCommon.Read(reader)) return false;
    (void)reader.GetReal("ScaleFactor", p.fScaleFactor);  // optional
    if (modelType == kRectilinear) {
      ReadVector(reader, "RadialDistortParam", p.fRadial);
      ReadVector(reader, "TangentialDistortParam", p.fTangential);
    } else if (modelType == kFisheye) {
      // Write stores fisheye terms under the radial names, so those are tried first;
      // FisheyeModelParam is the fallback, chosen separately for each term.
      for (uint32_t n = 1; n <= 2; ++n)
        if (!reader.GetReal(Numbered("RadialDistortParam", n).c_str(),
                            p.fFisheye[n - 1]))
          (void)reader.GetReal(Numbered("FisheyeModelParam", n).c_str(),
                               p.fFisheye[n - 1]);
    } else {
      // Caught below, so an unknown model type makes Read return false. In Write the same throw
      // reaches the caller.
      ThrowBadFormat();
    }
    *this = p;
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

void fk_lens_distortion_profile::Write(fk_params_writer& writer) const {
  fCommon.Write(writer);
  if (fScaleFactor > 0 && fScaleFactor != 1)
    writer.SetReal("ScaleFactor", fScaleFactor, 6, true, false);
  else
    writer.Remove("ScaleFactor");
  if (fModelType == kRectilinear) {
    WriteParamVector(writer, "RadialDistortParam", 3, fRadial);
    bool tangential = false;
    for (uint32_t i = 0; i < fTangential.Count(); ++i)
      tangential = tangential || fTangential[i] != 0;
    if (tangential)
      WriteParamVector(writer, "TangentialDistortParam", 2, fTangential);
  } else if (fModelType == kFisheye) {
    WriteParamVector(writer, "RadialDistortParam", 2, fFisheye);
  } else {
    ThrowBadFormat();
  }
}

// t is the weight of b: 0 gives a and 1 gives b. fa and fb are the nodes' focal lengths, used only
// when a head lacks its own. Both profiles must have the same model type, since their terms mean
// different things otherwise.
fk_lens_distortion_profile fk_lens_distortion_profile::Blend(
    const fk_lens_distortion_profile& a, const fk_lens_distortion_profile& b,
    double t, double fa, double fb) {
  if (a.fModelType != b.fModelType) ThrowProgramError("Mismatch warp type!");
  fk_lens_distortion_profile r;
  r.fCommon = fk_lens_profile_common::Blend(a.fCommon, b.fCommon, t);
  r.fModelType = a.fModelType;
  r.fScaleFactor = Lerp(a.fScaleFactor, b.fScaleFactor, t);
  const BlendFocals g = FocalsFor(a.fCommon, b.fCommon, r.fCommon, t, fa, fb);
  // Written as negated tests so that a NaN also takes the plain blend, which needs no division by
  // a focal length.
  if (!(g.a > 0) || !(g.b > 0) || !(g.g > 0)) {
    r.fRadial = BlendVector(a.fRadial, b.fRadial, t);
  } else {
    double w = t;
    // Equal focal lengths would make the divisor below zero, so the weight then stays t.
    if (1 / g.a != 1 / g.b) {
      // The weight is the square root of how far 1/g has moved from a to b. For focal lengths 100
      // and 200 with t = 0.5, g is 150, s is 1 - (1/150 - 1/200) / (1/100 - 1/200) = 0.667 and w
      // is about 0.816. The ends still give 0 and 1.
      const double s = 1 - (1 / g.g - 1 / g.b) / (1 / g.a - 1 / g.b);
      // The blended focal length can fall outside the two it came from: heads with axes (1, 4) and
      // (4, 1) both have mean 2, but their midpoint has 2.5. The limits keep the root real and the
      // weight from extrapolating in such cases.
      w = std::clamp(std::sqrt(std::max(s, 0.0)), 0.0, 1.0);
    }
    // Takes the focal length out of each side, mixes, then puts the blended one back. With k1 of
    // 0.1 at g = 1 and 0.4 at g = 2, both normalise to 0.1, and at g = 1.5 the result is 0.225
    // whatever the weight.
    r.fRadial = Normalised(BlendVector(Normalised(a.fRadial, g.a, false),
                                       Normalised(b.fRadial, g.b, false), w),
                           g.g, true);
  }
  // Tangential and fisheye terms are mixed directly with t, with no focal scaling.
  r.fTangential = BlendVector(a.fTangential, b.fTangential, t);
  r.fFisheye = BlendVector(a.fFisheye, b.fFisheye, t);
  return r;
}

// ---- vignetting

fk_lens_vignetting_profile::fk_lens_vignetting_profile() : fParams(3) {}

// Parameters of the wrong count are treated as no correction, and Fingerprint likewise writes only
// the tag for them.
bool fk_lens_vignetting_profile::IsIdentity() const {
  return fParams.Count() != 3 ||
         (fParams[0] == 0 && fParams[1] == 0 && fParams[2] == 0);
}

bool fk_lens_vignetting_profile::operator==(
    const fk_lens_vignetting_profile& o) const {
  return fCommon == o.fCommon && fParams == o.fParams;
}

void fk_lens_vignetting_profile::Fingerprint(dng_stream& stream) const {
  WriteTag(stream, "fk_lens_vignetting_profile");
  if (fParams.Count() != 3) return;
  fCommon.Fingerprint(stream);
  for (uint32_t i = 0; i < 3; ++i) stream.WriteReal64(fParams[i]);
}

bool fk_lens_vignetting_profile::Read(const fk_params_reader& reader) {
  try {
    fk_lens_vignetting_profile p;
    if (!p.fCommon.Read(reader)) return false;
    bool any = false;
    // The read stands left of the || on purpose: with any first, the loop would stop reading
    // parameters after the first one found.
    for (uint32_t i = 0; i < 3; ++i)
      any = reader.GetReal(Numbered("VignetteModelParam", i + 1).c_str(),
                           p.fParams[i]) ||
            any;
    // At least one parameter must be present. Write emits none when all are zero, so such a
    // profile does not read back.
    if (!any) return false;
    *this = p;
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

void fk_lens_vignetting_profile::Write(fk_params_writer& writer) const {
  fCommon.Write(writer);
  WriteParamVector(writer, "VignetteModelParam", 3, fParams);
}

fk_lens_vignetting_profile fk_lens_vignetting_profile::Blend(
    const fk_lens_vignetting_profile& a, const fk_lens_vignetting_profile& b,
    double t, double fa, double fb) {
  fk_lens_vignetting_profile r;
  r.fCommon = fk_lens_profile_common::Blend(a.fCommon, b.fCommon, t);
  // The focal scaling is the same as for distortion, but the mixing weight is t itself, not the
  // square-root weight.
  const BlendFocals g = FocalsFor(a.fCommon, b.fCommon, r.fCommon, t, fa, fb);
  if (!(g.a > 0) || !(g.b > 0) || !(g.g > 0))
    r.fParams = BlendVector(a.fParams, b.fParams, t);
  else
    r.fParams = Normalised(BlendVector(Normalised(a.fParams, g.a, false),
                                       Normalised(b.fParams, g.b, false), t),
                           g.g, true);
  return r;
}

// ---- lateral CA

bool fk_lens_lateral_ca_profile::IsValid() const {
  return fPlaneCount == 3 && fPlanes[0].IsValid() && fPlanes[1].IsValid() &&
         fPlanes[2].IsValid();
}

bool fk_lens_lateral_ca_profile::IsAbsent() const {
  // A plane's scale factor alone is a correction: the planes' magnifications
  // differ, the commonest lateral aberration.
  auto none = [](const fk_lens_distortion_profile& p) {
    return p.IsIdentity() && p.fScaleFactor == 1.0;
  };
  // An incomplete set of planes counts as absent, as does one in which no plane changes anything.
  return !IsValid() ||
         (none(fPlanes[0]) && none(fPlanes[1]) && none(fPlanes[2]));
}

bool fk_lens_lateral_ca_profile::operator==(
    const fk_lens_lateral_ca_profile& o) const {
  if (fPlaneCount != o.fPlaneCount) return false;
  // The bound keeps the loop inside the array if the count is larger than it; planes past the
  // count are not compared.
  for (uint32_t p = 0; p < std::min(fPlaneCount, kMaxPlanes); ++p)
    if (!(fPlanes[p] == o.fPlanes[p])) return false;
  return true;
}

void fk_lens_lateral_ca_profile::Fingerprint(dng_stream& stream) const {
  WriteTag(stream, "fk_lens_lateral_ca_profile");
  // Valid means exactly three planes, so the loop below needs no further bound.
  if (!IsValid()) return;
  stream.WriteU32(fPlaneCount);
  for (uint32_t p = 0; p < fPlaneCount; ++p) fPlanes[p].Fingerprint(stream);
}

bool fk_lens_lateral_ca_profile::ReadPlane(const fk_params_reader& reader,
                                           int32_t modelType, uint32_t plane) {
  if (plane >= kMaxPlanes) ThrowProgramError("Bad plane.");
  // Only plane 1 follows the caller's model type. Planes 0 and 2 are read as rectilinear even when
  // the lens is a fisheye.
  const int32_t type = (plane == 0 || plane == 2)
                           ? fk_lens_distortion_profile::kRectilinear
                           : modelType;
  // fPlaneCount is not touched here, yet IsValid needs it to be 3.
  return fPlanes[plane].Read(reader, type);
}

void fk_lens_lateral_ca_profile::WritePlane(fk_params_writer& writer,
                                            uint32_t plane) const {
  if (plane >= kMaxPlanes) ThrowProgramError("Bad plane.");
  fPlanes[plane].Write(writer);
}

fk_lens_lateral_ca_profile fk_lens_lateral_ca_profile::Blend(
    const fk_lens_lateral_ca_profile& a, const fk_lens_lateral_ca_profile& b,
    double t, double fa, double fb) {
  // The counts must agree for planes to pair up by index; a pair with different model types throws
  // in the distortion blend.
  if (a.fPlaneCount != b.fPlaneCount)
    ThrowProgramError("Mismatch planes in fk_lens_lateral_ca_profile::Blend.");
  fk_lens_lateral_ca_profile r;
  r.fPlaneCount = a.fPlaneCount;
  for (uint32_t p = 0; p < std::min(r.fPlaneCount, kMaxPlanes); ++p)
    r.fPlanes[p] = fk_lens_distortion_profile::Blend(a.fPlanes[p], b.fPlanes[p],
                                                     t, fa, fb);
  return r;
}

// ---- node

bool fk_lens_profile_node::operator==(const fk_lens_profile_node& o) const {
  return fSynthesised == o.fSynthesised && fFocalLength == o.fFocalLength &&
         fFocusDistance == o.fFocusDistance &&
         fApertureValue == o.fApertureValue && fDistortion == o.fDistortion &&
         fVignetting == o.fVignetting && fLateralCA == o.fLateralCA;
}

void fk_lens_profile_node::Fingerprint(dng_stream& stream) const {
  WriteTag(stream, "fk_lens_profile_node");
  // A value that is not positive is written as one space byte, so an unknown value still marks its
  // place in the sequence.
  for (double v : {fFocalLength, fFocusDistance, fApertureValue})
    if (v > 0)
      stream.WriteReal64(v);
    else
      stream.WriteU8(' ');
  fDistortion.Fingerprint(stream);
  fVignetting.Fingerprint(stream);
  fLateralCA.Fingerprint(stream);
}
