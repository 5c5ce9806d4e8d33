/*
 * Decides whether two profiles behave alike by sending the same test colours through both, and
 * recognises sRGB and ColorMatch RGB. ChrelProfilesMatch builds pairs of check transforms to and
 * from Lab, and ChrelTransformsMatch converts a grid of source colours through each pair and
 * compares the results pixel by pixel. Recognition first tries a match against a built-in profile,
 * then reads gammas and colorants from the tags and compares them with known primaries. The
 * yes-or-no questions about one profile go through its Remembered method, with a fact key and the
 * function that computes the answer.
 */
#include "chrel/profiles/chrel_profile_matching.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_matrix.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_display_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

namespace {

// Channels of a test colour differ by at most 2% of full scale.
constexpr int32_t kChannelTolerance = 655;
// Limit for a weighted sum of squares, so 65536 stands for a distance of 256. Alone, word 2 or 3
// may differ by 256, and word 1, whose square is divided by 6, by 627.
constexpr int64_t kLabTolerance = 65536;

// Gives the pixel layout for comparing results in a space, or 0 when there is none. MakeRuns also
// uses it as the source layout for Lab, RGB and XYZ, so a change here alters the test input too.
uint32_t DestinationLayout(uint32_t space) {
  switch (space) {
    case kChrelSpaceCMYK:
      return ChrelFourCC("CMYK");
    case kChrelSpaceGray:
      return ChrelFourCC("G15K");
    case kChrelSpaceLab:
      return ChrelFourCC("PLAB");
    case kChrelSpaceRGB:
      return ChrelFourCC("PRGB");
    case kChrelSpaceXYZ:
      return ChrelFourCC("PXYZ");
    default:
      return 0;
  }
}

// The test colours of a source space, run by run.
struct TestRuns {
  uint32_t layout = 0;
  uint32_t pixelBytes = 0;
  std::vector<std::vector<uint16_t>> runs;  // 4 words a pixel; bytes for g8k0
  std::vector<uint8_t> grays;
};

// Fills either `grays` or `runs`, and the caller tells the two apart by whether `grays` is empty.
// False means there are no test colours for the space.
bool MakeRuns(uint32_t space, TestRuns& t) {
  if (space == kChrelSpaceGray) {
    t.layout = ChrelFourCC("g8k0");
    for (uint32_t v = 0; v < 256; ++v) t.grays.push_back(uint8_t(v));
    return true;
  }
  if (space == kChrelSpaceLab || space == kChrelSpaceRGB ||
      space == kChrelSpaceXYZ) {
    t.layout = DestinationLayout(space);
    // Eleven steps per channel make 11 runs of 121 pixels, 1331 colours in all. Full scale is
    // 32768 and the division truncates, so the steps are 0, 3276, 6553 and so on up to exactly
    // 32768. Word 0 is padding.
    for (uint32_t i = 0; i <= 10; ++i) {
      std::vector<uint16_t> run;
      for (uint32_t j = 0; j <= 10; ++j)
        for (uint32_t k = 0; k <= 10; ++k)
          run.insert(run.end(),
                     {0, uint16_t(i * 32768 / 10), uint16_t(j * 32768 / 10),
                      uint16_t(k * 32768 / 10)});
      t.runs.push_back(std::move(run));
    }
    return true;
  }
  if (space == kChrelSpaceCMYK) {
    t.layout = ChrelFourCC("CMYK");
    // Six steps per ink make 6 runs of 216 pixels, 1296 colours in all. The run index sets the
    // fourth word, so black is constant within a run.
    for (uint32_t i = 0; i <= 5; ++i) {
      std::vector<uint16_t> run;
      for (uint32_t c = 0; c <= 5; ++c)
        for (uint32_t m = 0; m <= 5; ++m)
          for (uint32_t y = 0; y <= 5; ++y)
            run.insert(run.end(),
                       {uint16_t(c * 32768 / 5), uint16_t(m * 32768 / 5),
                        uint16_t(y * 32768 / 5), uint16_t(i * 32768 / 5)});
      t.runs.push_back(std::move(run));
    }
    return true;
  }
  return false;
}

// Compares two converted pixels (four words each; one for gray).
bool PixelsAgree(uint32_t space, const uint16_t* a, const uint16_t* b) {
  auto d = [&](int k) { return int32_t(a[k]) - int32_t(b[k]); };
  switch (space) {
    case kChrelSpaceRGB:
      // Word 0 is the padding of the layout and is not compared.
      return std::abs(d(1)) <= kChannelTolerance &&
             std::abs(d(2)) <= kChannelTolerance &&
             std::abs(d(3)) <= kChannelTolerance;
    case kChrelSpaceCMYK:
      for (int k = 0; k < 4; ++k)
        if (std::abs(d(k)) > kChannelTolerance) return false;
      return true;
    case kChrelSpaceGray:
      return std::abs(d(0)) <= kChannelTolerance;
    case kChrelSpaceLab:
      // The products are widened to 64 bits because squares of 16-bit differences can overflow 32
      // bits.
      return int64_t(d(1)) * d(1) / 6 + int64_t(d(2)) * d(2) +
                 int64_t(d(3)) * d(3) <=
             kLabTolerance;
    default:
      return true;
  }
}

bool ConvertAndCompare(ChrelTransform& first, ChrelTransform& second,
                       const void* source, uint32_t count, uint32_t layout,
                       uint32_t space, uint32_t destinationLayout) {
  // `space` is the destination space: a gray result takes one word a pixel, the others four. Both
  // buffers must use the same count, as the comparison steps through them together.
  const uint32_t words = space == kChrelSpaceGray ? 1 : 4;
  std::vector<uint16_t> a(size_t(count) * words), b(a.size());
  first.ApplyToBuffers(source, a.data(), count, layout, destinationLayout,
                       false);
  second.ApplyToBuffers(source, b.data(), count, layout, destinationLayout,
                        false);
  for (uint32_t i = 0; i < count; ++i)
    if (!PixelsAgree(space, &a[size_t(i) * words], &b[size_t(i) * words]))
      return false;
  return true;
}

// Both transforms share the Lab profile, the direction and the intent, so a difference in the
// results comes from `a` and `b` alone.
bool MatchThrough(ChrelGlobals* context, ChrelProfile& a, ChrelProfile& b,
                  ChrelProfile& lab, bool toLab, int32_t intent) {
  ChrelRef<ChrelTransform> first(
      toLab ? ChrelMakeCheckTransform(context, a, lab, intent)
            : ChrelMakeCheckTransform(context, lab, a, intent));
  ChrelRef<ChrelTransform> second(
      toLab ? ChrelMakeCheckTransform(context, b, lab, intent)
            : ChrelMakeCheckTransform(context, lab, b, intent));
  return ChrelTransformsMatch(*first.Get(), *second.Get());
}

// Both B2A0 and B2A1 present and not one shared element.
bool SeparatePerceptualTable(ChrelProfile& p) {
  const uint32_t b2a0 = ChrelFourCC("B2A0"), b2a1 = ChrelFourCC("B2A1");
  return p.HasTag(b2a0) && p.HasTag(b2a1) && p.FindTag(b2a0) != p.FindTag(b2a1);
}

// Put together unsigned and then cast, so the sign survives: FF FF 00 00 becomes -65536, which is
// -1.0 once a caller divides by 65536.
int32_t SignedBig32(const uint8_t* p) {
  return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                 (uint32_t(p[2]) << 8) | p[3]);
}

// Evaluates the ICC parametric curve types, with `p` in file order: g, a, b, c, d, e, f. For an
// sRGB curve of type 3 (g 2.4, d about 0.04), x = 0.5 takes the power branch and gives about
// 0.214.
double ParametricValue(int type, const double* p, double x) {
  const double g = p[0];
  switch (type) {
    case 0:
      return std::pow(x, g);
    case 1:
      return x >= -p[2] / p[1] ? std::pow(p[1] * x + p[2], g) : 0;
    case 2:
      return x >= -p[2] / p[1] ? std::pow(p[1] * x + p[2], g) + p[3] : p[3];
    case 3:
      return x >= p[4] ? std::pow(p[1] * x + p[2], g) : p[3] * x;
    case 4:
      return x >= p[4] ? std::pow(p[1] * x + p[2], g) + p[5] : p[3] * x + p[6];
    default:
      return -1;
  }
}

// The curve's gamma: exact for a gamma curve, else the gamma through its
// value at half scale. False for a curve that cannot be read.
bool CurveGamma(ChrelProfile& profile, uint32_t signature, double& gamma) {
  const uint32_t size = profile.TagSize(signature);
  // Twelve bytes hold the type, the reserved word and the count or function kind, which are read
  // below without another check.
  if (size < 12) return false;
  std::vector<uint8_t> bytes(size);
  profile.ReadData(profile.FindTag(signature), size, bytes.data());
  const uint32_t type = uint32_t(SignedBig32(bytes.data()));
  double half = -1;
  if (type == ChrelFourCC("curv")) {
    const uint32_t count = uint32_t(SignedBig32(&bytes[8]));
    // The sum is 64-bit, so a huge count from the file cannot wrap and pass. `entry` relies on
    // this check.
    if (size < 12 + uint64_t(count) * 2) return false;
    auto entry = [&](uint32_t i) {
      return ((bytes[12 + 2 * i] << 8) | bytes[13 + 2 * i]) / 65535.0;
    };
    // An empty table is the identity curve.
    if (count == 0) {
      gamma = 1;
      return true;
    }
    if (count == 1) {
      // A single entry is a gamma in 8.8 fixed point: 0x0233 is 563 / 256, about 2.2.
      gamma = ((bytes[12] << 8) | bytes[13]) / 256.0;
      return true;
    }
    // Half scale can fall between two entries, so they are interpolated: with 1024 entries it is
    // position 511.5, the mean of entries 511 and 512.
    const double at = 0.5 * (count - 1);
    const uint32_t i = uint32_t(at);
    const double f = at - i;
    half = entry(i) * (1 - f) + (i + 1 < count ? entry(i + 1) * f : 0);
  } else if (type == ChrelFourCC("para")) {
    static constexpr int kCounts[5] = {1, 3, 4, 5, 7};
    const int kind = (bytes[8] << 8) | bytes[9];
    // The kind is tested first because it indexes kCounts. Kind 4 has seven parameters and needs
    // 40 bytes.
    if (kind > 4 || size < 12 + 4u * kCounts[kind]) return false;
    double p[7] = {};
    for (int k = 0; k < kCounts[kind]; ++k)
      p[k] = SignedBig32(&bytes[12 + 4 * k]) / 65536.0;
    if (kind == 0) {
      gamma = p[0];
      return true;
    }
    half = ParametricValue(kind, p, 0.5);
  } else {
    return false;
  }
  // Written as a negation so that NaN fails too. At 0 or 1 the logarithm would give no usable
  // gamma.
  if (!(half > 0 && half < 1)) return false;
  // Solves 0.5 ^ gamma = half. A value of 0.25 gives 2, and the 0.214 of an sRGB curve gives about
  // 2.22.
  gamma = std::log(half) / std::log(0.5);
  return true;
}

// The profile's adaptation from its own white to the connection space's.
bool ReadAdaptation(ChrelProfile& profile, ChrelMatrix3by4& adaptation) {
  const uint32_t chad = ChrelFourCC("chad");
  // 44 bytes are the 8-byte tag header and nine 16.16 numbers, stored row by row. Only the 3 by 3
  // part is overwritten, so the fourth column stays as SetIdentity left it.
  if (profile.TagSize(chad) >= 44) {
    uint8_t bytes[44];
    profile.ReadData(profile.FindTag(chad), 44, bytes);
    adaptation.SetIdentity();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        adaptation.c[r][c] = SignedBig32(bytes + 8 + 4 * (3 * r + c)) / 65536.0;
    return true;
  }
  // Without a usable 'chad' tag, the adaptation is worked out from the media white point to D50.
  int32_t white[3];
  profile.MediaWhitePoint(white);
  const double w[3] = {white[0] / 65536.0, white[1] / 65536.0,
                       white[2] / 65536.0};
  return MakeBradfordAdaptation(adaptation, w, kChrelD50White);
}

bool SameAsPrimaries(const ChrelRGBDisplayParameters& measured,
                     const ChrelRGBPrimaries& primaries) {
  ChrelRGBDisplayParameters reference;
  return PrimariesToXYZ(primaries, reference) &&
         SameRGBDisplayParameters(measured, reference);
}

// What the profile answers when its parameters cannot be read: 'bPro'
// counts as not matrix/TRC; other failures pass on.
bool ReadParametersOrNot(ChrelProfile& profile,
                         ChrelRGBDisplayParameters& parameters) {
  try {
    return ChrelReadMatrixTRCParameters(profile, parameters);
  } catch (const ChrelException& e) {
    if (e.Code() == ChrelFourCC("bPro")) return false;
    throw;
  }
}

bool MatchesBuiltin(ChrelProfile& profile, const char (&code)[5]) {
  ChrelRef<ChrelProfile> builtin(
      ChrelGetBuiltinProfile(profile.Owner(), ChrelFourCC(code)));
  // A null result, meaning no such built-in profile, counts as no match.
  return builtin && ChrelProfilesMatch(profile, *builtin.Get());
}

bool ComputeIsSRGB(ChrelProfile& profile) {
  if (profile.ColorSpace() != kChrelSpaceRGB) return false;
  if (MatchesBuiltin(profile, "sRGB")) return true;
  ChrelRGBDisplayParameters measured;
  if (!ReadParametersOrNot(profile, measured)) return false;
  // Curves that are only roughly a 2.2 gamma are snapped to it before the comparison, such as the
  // sRGB curve at about 2.22. All three channels must lie in the range, otherwise the gammas stay
  // as measured.
  if (std::all_of(measured.gamma, measured.gamma + 3,
                  [](double g) { return g >= 2.1 && g <= 2.3; }))
    std::fill(measured.gamma, measured.gamma + 3, 2.2);
  const ChrelRGBPrimaries srgb{
      2.2, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}};
  return SameAsPrimaries(measured, srgb);
}

bool ComputeIsColorMatchRGB(ChrelProfile& profile) {
  if (profile.ColorSpace() != kChrelSpaceRGB) return false;
  if (MatchesBuiltin(profile, "cmat")) return true;
  ChrelRGBDisplayParameters measured;
  if (!ReadParametersOrNot(profile, measured)) return false;
  ChrelRGBPrimaries colorMatch{
      1.8, {0.63, 0.34}, {0.295, 0.605}, {0.15, 0.075}, {0.3457, 0.3585}};
  if (SameAsPrimaries(measured, colorMatch)) return true;
  // A second accepted variant differs only in its blue primary; the gamma, red, green and white
  // stay as above.
  colorMatch.blue[0] = 0.155;
  colorMatch.blue[1] = 0.077;
  return SameAsPrimaries(measured, colorMatch);
}

bool ComputeHasDimWhite(ChrelProfile& profile) {
  int32_t white[3];
  profile.MediaWhitePoint(white);
  // With an illuminant Y of 65536 the limit truncates to 64880, so a white Y of 64879 is dim and
  // 64880 is not.
  const int32_t illuminantY = int32_t(profile.Header().illuminant[1]);
  return white[1] < int32_t(illuminantY * 0.99);
}

bool ComputeHasLightBlack(ChrelProfile& profile) {
  return profile.SourceIntentValue(1, 0, 0) > 327;
}

}  // namespace

bool ChrelTransformsMatch(ChrelTransform& first, ChrelTransform& second) {
  ChrelLockGuard lockFirst(&first);
  ChrelLockGuard lockSecond(&second);
  // The spaces are read from `first` only, so both transforms must have the same source and
  // destination spaces.
  const uint32_t destination = uint32_t(first.DestinationSpace());
  const uint32_t destinationLayout = DestinationLayout(destination);
  TestRuns t;
  if (!MakeRuns(uint32_t(first.SourceSpace()), t)) return false;
  // Other destinations have no layout to compare in: they always pass.
  if (destinationLayout == 0) return true;
  if (!t.grays.empty())
    return ConvertAndCompare(first, second, t.grays.data(),
                             uint32_t(t.grays.size()), t.layout, destination,
                             destinationLayout);
  // Going run by run keeps the buffers small and stops at the first run that disagrees.
  for (const std::vector<uint16_t>& run : t.runs)
    if (!ConvertAndCompare(first, second, run.data(), uint32_t(run.size() / 4),
                           t.layout, destination, destinationLayout))
      return false;
  return true;
}

bool ChrelProfilesMatch(ChrelProfile& first, ChrelProfile& second) {
  // Equal content checksums settle the question without building any transform.
  if (first.ContentCRC() == second.ContentCRC()) return true;
  // Transforms from different spaces cannot be compared colour by colour.
  if (first.ColorSpace() != second.ColorSpace()) return false;
  ChrelGlobals* context = first.Owner();
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context, false));
  if (!MatchThrough(context, first, second, *lab.Get(), true, 1)) return false;
  // If either profile cannot convert from the connection space, the match towards Lab decides
  // alone.
  if (!first.CanConvertFromPCS() || !second.CanConvertFromPCS()) return true;
  // Intent 0 is compared only when both profiles have a perceptual table of their own; otherwise
  // intent 1 is used, as in the first direction.
  const int32_t intent =
      SeparatePerceptualTable(first) && SeparatePerceptualTable(second) ? 0 : 1;
  return MatchThrough(context, first, second, *lab.Get(), false, intent);
}

// Yields gammas, colorants and white relative to the profile's own white instead of D50. On false
// or a throw, `parameters` may be partly filled and must not be used.
bool ChrelReadMatrixTRCParameters(ChrelProfile& profile,
                                  ChrelRGBDisplayParameters& parameters) {
  if (profile.ColorSpace() != kChrelSpaceRGB || !profile.IsMatrixRGB())
    return false;
  const char* curves[3] = {"rTRC", "gTRC", "bTRC"};
  const char* colorants[3] = {"rXYZ", "gXYZ", "bXYZ"};
  double* targets[3] = {parameters.red, parameters.green, parameters.blue};
  for (int c = 0; c < 3; ++c) {
    // ChrelFourCC is called with an array of five chars, a length the pointer has lost. The cast
    // holds because each literal is four letters and a terminator.
    if (!CurveGamma(profile,
                    ChrelFourCC(*reinterpret_cast<const char(*)[5]>(curves[c])),
                    parameters.gamma[c]))
      return false;
    int32_t xyz[3];
    if (!profile.ReadXYZTag(
            ChrelFourCC(*reinterpret_cast<const char(*)[5]>(colorants[c])),
            xyz))
      return false;
    for (int k = 0; k < 3; ++k) targets[c][k] = xyz[k] / 65536.0;
  }
  ChrelMatrix3by4 adaptation;
  // The adaptation leads from the profile's white to D50, so its inverse takes the stored
  // colorants back.
  if (!ReadAdaptation(profile, adaptation) || !adaptation.Invert())
    return false;
  for (int k = 0; k < 3; ++k) parameters.white[k] = parameters.black[k] = 0;
  for (double* colorant : targets) {
    adaptation.Apply(colorant);
    // White is the sum of the three colorants after each has been adapted, which is why it starts
    // from zero above. For sRGB primaries it comes out near D65, about 0.95, 1.00, 1.09.
    for (int k = 0; k < 3; ++k) parameters.white[k] += colorant[k];
  }
  return true;
}

// The key and the function belong together: a new question needs its own ChrelProfileFact value,
// as the four here have.
bool ChrelProfileIsSRGB(ChrelProfile& profile) {
  return profile.Remembered(ChrelProfileFact::kSRGB, ComputeIsSRGB);
}

bool ChrelProfileIsColorMatchRGB(ChrelProfile& profile) {
  return profile.Remembered(ChrelProfileFact::kColorMatchRGB,
                            ComputeIsColorMatchRGB);
}

bool ChrelProfileHasDimWhite(ChrelProfile& profile) {
  return profile.Remembered(ChrelProfileFact::kDimWhite, ComputeHasDimWhite);
}

bool ChrelProfileHasLightBlack(ChrelProfile& profile) {
  return profile.Remembered(ChrelProfileFact::kLightBlack,
                            ComputeHasLightBlack);
}

}  // namespace chrel
