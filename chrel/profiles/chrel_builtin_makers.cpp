/*
 * Generates the bytes of the built-in profiles from formulas and constants. kMakers pairs each key
 * with a function, and ChrelMakeStoredProfile runs the one that matches. A maker opens a Builder,
 * which sets the header and text tags, adds white, colorants, curves or lookup tables, and ends
 * with Make(). RGBSpace holds the matrices between linear RGB and D50 XYZ, while a LutPlan
 * describes a table by functions that CLut16 samples into 16-bit entries. Tags and the curves they
 * point to must stay alive until Make() returns.
 */
#include "chrel/profiles/chrel_builtin_makers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_display_parameters.h"
#include "chrel/icc/chrel_matrix.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/profiles/chrel_builtin_data.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_profile_tags.h"
#include "chrel/profiles/chrel_transform_tag.h"

namespace chrel {

namespace {

// Fixed, so that regenerating gives the same bytes and identifiers.
constexpr ChrelCalendarTime kDate{2026, 1, 1, 0, 0, 0};
constexpr char kCopyright[] =
    "Copyright 2026 Tintwell. Built-in profile, free to copy and use.";

// ICC version numbers: the major version in the top byte, the minor one in the next half-byte, so
// 0x04200000 is 4.2. This layout lets Builder compare versions as plain numbers.
constexpr uint32_t kVersion21 = 0x02100000;
constexpr uint32_t kVersion24 = 0x02400000;
constexpr uint32_t kVersion40 = 0x04000000;
constexpr uint32_t kVersion42 = 0x04200000;

// lut16 XYZ: 1.0 is 0x8000.
constexpr double kLutXYZ = 32768.0 / 65535.0;
// The largest XYZ value a 16-bit entry can hold, about 1.99997. It is the reciprocal of kLutXYZ,
// so encoding and decoding cancel out.
constexpr double kLutXYZMax = 65535.0 / 32768.0;

// Taking an array of five characters makes the compiler reject codes that aren't exactly four
// characters long.
uint32_t Sig(const char (&code)[5]) { return ChrelFourCC(code); }

// Tag data starts with its type code and four reserved zero bytes. These 8 bytes are part of what
// GetSize() reports.
void PutType(ChrelStream& stream, const char (&type)[5]) {
  stream.PutUInt32(Sig(type));
  stream.PutUInt32(0);
}

// viewingConditionsType.
class CViewingConditionsTag : public CProfileTag {
 public:
  CViewingConditionsTag(const double illuminant[3], const double surround[3],
                        uint32_t illuminantType)
      : CProfileTag(ChrelFourCC("view")), fType(illuminantType) {
    // Copied, because MakeSRGB passes local arrays and the tag is written later.
    std::copy(illuminant, illuminant + 3, fIlluminant);
    std::copy(surround, surround + 3, fSurround);
  }
  // 8 bytes of type header, six XYZ numbers of 4 bytes and the 4-byte illuminant type. It must
  // agree with Write(), since the writer asks for the size when the tag is added.
  uint32_t GetSize() const override { return 36; }
  void Write(ChrelStream& stream) const override {
    PutType(stream, "view");
    for (double v : fIlluminant) stream.PutUInt32(ChrelRoundS15Fixed16(v));
    for (double v : fSurround) stream.PutUInt32(ChrelRoundS15Fixed16(v));
    stream.PutUInt32(fType);
  }

 private:
  double fIlluminant[3];
  double fSurround[3];
  uint32_t fType;
};

// measurementType: 2 degree observer, 0/45 geometry.
class CMeasurementTag : public CProfileTag {
 public:
  CMeasurementTag(double flare, uint32_t illuminantType)
      : CProfileTag(ChrelFourCC("meas")),
        fFlare(flare),
        fType(illuminantType) {}
  // 8 for the type header, 4 for the observer, 12 for the backing, then 4 each for geometry, flare
  // and illuminant: 36.
  uint32_t GetSize() const override { return 36; }
  void Write(ChrelStream& stream) const override {
    PutType(stream, "meas");
    stream.PutUInt32(1);                              // CIE 1931
    for (int i = 0; i < 3; ++i) stream.PutUInt32(0);  // no backing
    stream.PutUInt32(1);                              // 0/45 or 45/0
    // Flare is a fraction with 16 binary places: 0.01 becomes 655.36 and is stored as 655.
    stream.PutUInt32(uint32_t(std::lround(fFlare * 65536)));
    stream.PutUInt32(fType);
  }

 private:
  double fFlare;
  uint32_t fType;
};

// ---- Colour maths ---------------------------------------------------------

double SRGBDecode(double v) {
  // Works on the magnitude and puts the sign back, because the extended encodings and YCbCr
  // produce negative values, for which pow would give NaN. So -0.5 decodes to about -0.214, the
  // mirror of 0.5.
  const double a = std::fabs(v);
  const double lin =
      a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return v < 0 ? -lin : lin;
}

double SRGBEncode(double lin) {
  // The inverse of SRGBDecode, mirrored around zero in the same way. The switch point matches:
  // 0.0031308 * 12.92 is about 0.04045.
  const double a = std::fabs(lin);
  const double v =
      a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
  return lin < 0 ? -v : v;
}

double ROMMDecode(double v) {
  // The two pieces meet exactly: 16/512 is 2^-5, and both 2^-5 / 16 and (2^-5)^1.8 are 2^-9, or
  // 1/512.
  return v < 16.0 / 512 ? v / 16 : std::pow(v, 1.8);
}

double ROMMEncode(double lin) {
  // ROMM has no negative or over-range values, so they are clipped first; pow would otherwise see
  // negative input.
  lin = std::clamp(lin, 0.0, 1.0);
  return lin < 1.0 / 512 ? lin * 16 : std::pow(lin, 1 / 1.8);
}

// Chromaticity to XYZ with Y = 1; y must not be 0. For D65, 0.3127 / 0.3290 gives X of about
// 0.9505 and Z comes to about 1.089.
void WhiteXYZ(const double xy[2], double xyz[3]) {
  xyz[0] = xy[0] / xy[1];
  xyz[1] = 1;
  xyz[2] = (1 - xy[0] - xy[1]) / xy[1];
}

// Linear RGB to D50 XYZ (row i gives XYZ component i), adapted from the
// primaries' own white with Bradford.
struct RGBSpace {
  double m[3][3];
  double inverse[3][3];
  double white[3];  // the unadapted white, Y = 1
};

// Turns chromaticities into colorants, adapts them to D50 and inverts the result. Throws
// kChrelBadParameter when the primaries give no usable matrix or one that can't be inverted.
RGBSpace MakeSpace(const double red[2], const double green[2],
                   const double blue[2], const double white[2]) {
  ChrelRGBPrimaries p;
  // Only the chromaticities matter here. The tone curves are set separately by each maker, so a
  // neutral gamma of 1 goes in.
  p.gamma = 1;
  std::copy(red, red + 2, p.red);
  std::copy(green, green + 2, p.green);
  std::copy(blue, blue + 2, p.blue);
  std::copy(white, white + 2, p.white);
  ChrelRGBDisplayParameters xyz;
  if (!PrimariesToXYZ(p, xyz)) ThrowChrelException(kChrelBadParameter);
  RGBSpace space;
  WhiteXYZ(white, space.white);
  ChrelMatrix3by4 adaptation;
  // The adaptation takes the primaries' white to D50. Applied to every colorant, it makes R = G =
  // B = 1 land on the D50 white, which the XYZ connection space expects.
  if (!MakeBradfordAdaptation(adaptation, space.white, kChrelD50White))
    ThrowChrelException(kChrelBadParameter);
  const double* colorants[3] = {xyz.red, xyz.green, xyz.blue};
  ChrelMatrix3by4 m;
  for (int c = 0; c < 3; ++c) {
    double v[3] = {colorants[c][0], colorants[c][1], colorants[c][2]};
    adaptation.Apply(v);
    // Each adapted colorant becomes a column, so that row r of the matrix yields XYZ component r.
    for (int r = 0; r < 3; ++r) m.c[r][c] = v[r];
  }
  // Invert() works in place, so the forward matrix is kept by inverting a copy.
  ChrelMatrix3by4 inv = m;
  if (!inv.Invert()) ThrowChrelException(kChrelBadParameter);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      space.m[r][c] = m.c[r][c];
      space.inverse[r][c] = inv.c[r][c];
    }
  return space;
}

// `in` and `out` must be different arrays: out[0] is written before in[0] is read again for the
// later rows.
void Apply(const double m[3][3], const double in[3], double out[3]) {
  for (int r = 0; r < 3; ++r)
    out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2];
}

constexpr double kD65[2] = {0.3127, 0.3290};
// A chromaticity, not the XYZ constant kChrelD50White. The two differ slightly in rounding, so
// spaces with this white still go through an almost neutral adaptation.
constexpr double kD50xy[2] = {0.3457, 0.3585};
constexpr double kSRGBPrimaries[3][2] = {
    {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
constexpr double kROMMPrimaries[3][2] = {
    {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}};

RGBSpace SRGBSpace() {
  return MakeSpace(kSRGBPrimaries[0], kSRGBPrimaries[1], kSRGBPrimaries[2],
                   kD65);
}

// ---- Building blocks -------------------------------------------------------

// The header with a version, the copyright and the description; version 4
// profiles carry both as multi-localised text.
class Builder {
 public:
  // The version picks the kind of text tags as well as the header field. The writer receives raw
  // pointers, so the builder's members own the tags and must outlive the writing.
  Builder(ChrelGlobals* context, const char (&deviceClass)[5],
          const char (&space)[5], const char (&pcs)[5], uint32_t version,
          const char* description)
      : fContext(context),
        fVersion(version),
        fWriter(context, Header(context, deviceClass, space, pcs, version)) {
    if (version >= kVersion40) {
      fCopyrightML = std::make_unique<CCopyrightMLUCTag>(context, kCopyright);
      fDescriptionML =
          std::make_unique<CDescriptionMLUCTag>(context, description);
      fWriter.AddTag(fCopyrightML.get());
      fWriter.AddTag(fDescriptionML.get());
    } else {
      fCopyright = std::make_unique<CCopyrightTag>(kCopyright);
      fDescription = std::make_unique<CDescriptionTag>(nullptr, description);
      fWriter.AddTag(fCopyright.get());
      fWriter.AddTag(fDescription.get());
    }
  }

  ChrelGlobals* Context() const { return fContext; }
  // A finished tag (the writer takes its size now), kept by the builder
  // until the bytes are made.
  void Add(std::unique_ptr<CProfileTag> tag) {
    // The raw pointer is taken before the move. Moving the unique_ptr changes the owner but not
    // the tag's address, so the writer's pointer stays valid.
    fWriter.AddTag(tag.get());
    fOwned.push_back(std::move(tag));
  }

  ChrelProfileBytes Make() {
    // The identifier is worked out from the finished bytes, so this must be the last step. Version
    // 2 profiles don't get one.
    ChrelProfileBytes bytes = fWriter.MakeProfileBytes();
    if (fVersion >= kVersion40)
      ChrelSetProfileID(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }

 private:
  static ChrelProfileHeader Header(ChrelGlobals* context,
                                   const char (&deviceClass)[5],
                                   const char (&space)[5], const char (&pcs)[5],
                                   uint32_t version) {
    // A temporary writer is made only to obtain a filled header with the fixed date. The version
    // is then replaced, and the real writer starts from the result.
    ChrelProfileHeader h = ChrelProfileWriter(context, Sig(deviceClass),
                                              Sig(space), Sig(pcs), 0, &kDate)
                               .Header();
    h.version = version;
    return h;
  }

  ChrelGlobals* fContext;
  uint32_t fVersion;
  ChrelProfileWriter fWriter;
  std::unique_ptr<CCopyrightTag> fCopyright;
  std::unique_ptr<CDescriptionTag> fDescription;
  std::unique_ptr<CCopyrightMLUCTag> fCopyrightML;
  std::unique_ptr<CDescriptionMLUCTag> fDescriptionML;
  std::vector<std::unique_ptr<CProfileTag>> fOwned;
};

// A sampled curve of 16-bit entries that outlives the tags using it.
struct Curve {
  // `table.data` points into this vector, so a Curve should stay in place until the profile bytes
  // are made; a copy's table would still refer to the first object's entries.
  std::vector<uint16_t> entries;
  ChrelCurveTable table;

  Curve(uint32_t count, const std::function<double(double)>& f)
      : entries(count) {
    // Samples f evenly from 0 to 1, both ends included. `count` must be at least 2, because the
    // step divides by count - 1.
    for (uint32_t i = 0; i < count; ++i) {
      const double v = std::clamp(f(double(i) / (count - 1)), 0.0, 1.0);
      entries[i] = uint16_t(std::lround(v * 65535));
    }
    table.bytesPerEntry = 2;
    table.count = count;
    table.data = entries.data();
  }
};

void AddWhite(Builder& b, const double white[3]) {
  b.Add(std::make_unique<CXYZTag>(Sig("wtpt"), white[0], white[1], white[2]));
}

void AddMatrixColorants(Builder& b, const RGBSpace& space) {
  const char* names[3] = {"rXYZ", "gXYZ", "bXYZ"};
  for (int c = 0; c < 3; ++c) {
    // The names have decayed to pointers, so the cast restores the array form that ChrelFourCC
    // takes. It holds only because each name is four characters plus a terminator. The values are
    // column c of the matrix, the colorant itself.
    b.Add(std::make_unique<CXYZTag>(
        ChrelFourCC(*reinterpret_cast<const char(*)[5]>(names[c])),
        space.m[0][c], space.m[1][c], space.m[2][c]));
  }
}

// One lut16 tag, under up to three signatures. `grid` maps the values after
// the input curves (0..1 each) to the values before the output curves.
struct LutPlan {
  // A zero signature marks an unused slot; see Sign().
  uint32_t signatures[3] = {};
  uint32_t inputs = 3;
  uint32_t outputs = 3;
  uint32_t gridPoints = 2;
  // Two entries describe a straight line from 0 to 1. A plan with a curved function must raise the
  // count, or only its end points survive.
  uint32_t inputEntries = 2;
  uint32_t outputEntries = 2;
  // May be left empty, which gives the identity line.
  std::function<double(uint32_t channel, double x)> inputCurve;
  std::function<void(const double in[3], double out[3])> grid;
  std::function<double(uint32_t channel, double x)> outputCurve;
};

class CLut16 : public CTransformTag {
 public:
  // Calls the plan's functions right here and stores only numbers, so the plan can be discarded
  // once the tag exists.
  CLut16(ChrelGlobals* context, const LutPlan& plan)
      : CTransformTag(plan.signatures[0], plan.signatures[1],
                      plan.signatures[2]),
        fDescription(context) {
    ChrelLutDescription& d = fDescription;
    d.inputs = plan.inputs;
    d.outputs = plan.outputs;
    d.gridPoints = plan.gridPoints;
    // Bytes per entry, which is why the tables and samples are uint16_t.
    d.precision = 2;
    auto table = [&](uint32_t count, uint32_t channel,
                     const std::function<double(uint32_t, double)>& f) {
      auto* data =
          static_cast<uint16_t*>(context->Allocate(sizeof(uint16_t) * count));
      for (uint32_t i = 0; i < count; ++i) {
        const double x = double(i) / (count - 1);
        // Clamping protects the conversion to 16 bits: an unclamped 1.2 would round to 78642 and
        // wrap to 13106.
        const double v = f ? std::clamp(f(channel, x), 0.0, 1.0) : x;
        data[i] = uint16_t(std::lround(v * 65535));
      }
      return ChrelCurveTable{2, count, data};
    };
    for (uint32_t c = 0; c < plan.inputs; ++c)
      d.inputTables[c] = table(plan.inputEntries, c, plan.inputCurve);
    for (uint32_t c = 0; c < plan.outputs; ++c)
      d.outputTables[c] = table(plan.outputEntries, c, plan.outputCurve);
    const uint32_t n = plan.gridPoints;
    // Outputs times grid points to the power of inputs: 9 points with 3 inputs and 3 outputs make
    // 2187 samples, and the 17-point gamut table with one output makes 4913.
    uint32_t count = plan.outputs;
    for (uint32_t i = 0; i < plan.inputs; ++i) count *= n;
    auto* samples =
        static_cast<uint16_t*>(context->Allocate(sizeof(uint16_t) * count));
    d.samples = samples;
    uint32_t at = 0;
    // First input outermost.
    for (uint32_t i = 0; i < count / plan.outputs; ++i) {
      double in[3] = {};
      // Reads the index as digits in base n, the last input changing fastest. With n = 9, index
      // 100 is 1*81 + 2*9 + 1, so the inputs are 1/8, 2/8 and 1/8.
      uint32_t rest = i;
      for (int k = int(plan.inputs) - 1; k >= 0; --k) {
        in[k] = double(rest % n) / (n - 1);
        rest /= n;
      }
      double out[3] = {};
      plan.grid(in, out);
      for (uint32_t o = 0; o < plan.outputs; ++o)
        samples[at++] =
            uint16_t(std::lround(std::clamp(out[o], 0.0, 1.0) * 65535));
    }
    // Comes last, when all tables and samples are filled, and before AddLut hands the tag to the
    // writer, which asks for its size.
    SetFromLutDescription(d);
  }

 private:
  ChrelLutDescription fDescription;
};

void AddLut(Builder& b, const LutPlan& plan) {
  b.Add(std::make_unique<CLut16>(b.Context(), plan));
}

// D50 XYZ as lut16 samples.
void EncodeXYZ(const double xyz[3], double out[3]) {
  // Negative components become 0 and large ones stop at the top of the range. A Y of 1 ends up as
  // sample 32768.
  for (int k = 0; k < 3; ++k)
    out[k] = std::clamp(xyz[k], 0.0, kLutXYZMax) * kLutXYZ;
}

void DecodeXYZ(const double in[3], double xyz[3]) {
  // Undoes EncodeXYZ for values that weren't clipped.
  for (int k = 0; k < 3; ++k) xyz[k] = in[k] * kLutXYZMax;
}

// ---- Matrix/TRC and gray profiles ------------------------------------------

ChrelProfileBytes MakeSRGB(ChrelGlobals* context) {
  Builder b(context, "mntr", "RGB ", "XYZ ", kVersion21, "sRGB IEC61966-2.1");
  const RGBSpace space = SRGBSpace();
  // This version 2 profile records the unadapted D65 white, while its colorants are already
  // adapted to D50. The lookup-table profiles below record D50 instead.
  AddWhite(b, space.white);
  b.Add(std::make_unique<CXYZTag>(Sig("bkpt"), 0, 0, 0));
  AddMatrixColorants(b, space);
  b.Add(std::make_unique<CXYZTag>(Sig("lumi"), 76.0365, 80, 87.1246));
  const double illuminant[3] = {19.6445, 20.3718, 16.8089};
  const double surround[3] = {3.92889, 4.07439, 3.36179};
  b.Add(std::make_unique<CViewingConditionsTag>(illuminant, surround, 2));
  b.Add(std::make_unique<CMeasurementTag>(0.01, 2));
  b.Add(std::make_unique<CTechnologyTag>(Sig("CRT ")));
  // Declared in this scope so that its entries are still there when Make() writes the tag;
  // SetTable is given only a pointer to the table.
  Curve curve(1024, SRGBDecode);
  auto trc = std::make_unique<CTRCTag>(Sig("rTRC"), Sig("gTRC"), Sig("bTRC"));
  trc->SetTable(&curve.table, 0);
  b.Add(std::move(trc));
  return b.Make();
}

// Shared by the RGB profiles whose tone curve is a pure power. One tag carries the three curve
// signatures, so all channels use the same gamma.
ChrelProfileBytes MakeGammaRGB(ChrelGlobals* context, const char* description,
                               const double (&primaries)[3][2],
                               const double white[2], double gamma) {
  Builder b(context, "mntr", "RGB ", "XYZ ", kVersion21, description);
  const RGBSpace space =
      MakeSpace(primaries[0], primaries[1], primaries[2], white);
  AddWhite(b, space.white);
  AddMatrixColorants(b, space);
  auto trc = std::make_unique<CTRCTag>(Sig("rTRC"), Sig("gTRC"), Sig("bTRC"));
  trc->SetGamma(gamma, 0);
  b.Add(std::move(trc));
  return b.Make();
}

ChrelProfileBytes MakeGray(ChrelGlobals* context, const char (&deviceClass)[5],
                           uint32_t version, const char* description,
                           const std::function<void(CTRCTag&)>& setCurve) {
  Builder b(context, deviceClass, "GRAY", "XYZ ", version, description);
  AddWhite(b, kChrelD50White);
  auto trc = std::make_unique<CTRCTag>(Sig("kTRC"));
  // The curve has to be set before Add, because the writer takes the tag's size at that moment.
  setCurve(*trc);
  b.Add(std::move(trc));
  return b.Make();
}

ChrelProfileBytes MakeSGray(ChrelGlobals* context) {
  Curve curve(1024, SRGBDecode);
  // Capturing the curve by reference works because MakeGray returns finished bytes while `curve`
  // is still in scope.
  return MakeGray(context, "mntr", kVersion24, "sGray",
                  [&](CTRCTag& trc) { trc.SetTable(&curve.table, 0); });
}

ChrelProfileBytes MakeGrayGamma(ChrelGlobals* context, const char* description,
                                double gamma) {
  return MakeGray(context, "mntr", kVersion21, description,
                  [&](CTRCTag& trc) { trc.SetGamma(gamma, 0); });
}

// Dot gain: ink spreads most at half tone. The spread follows
// 4 a i (1 - i) on the ink i, with a chosen so that the half-tone entry
// (128) gives the stated reflectance.
ChrelProfileBytes MakeDotGain(ChrelGlobals* context, const char* description,
                              uint16_t halfTone) {
  // For 26350 the half-tone ink is 127/255, about 0.498, and the wanted ink is 1 - 0.402 = 0.598.
  // The difference of 0.1 over a factor close to 1 gives a of about 0.1, the 10% gain.
  const double i128 = 1 - 128.0 / 255;
  const double a = (1 - halfTone / 65535.0 - i128) / (4 * i128 * (1 - i128));
  // Paper and solid ink stay fixed, since the added term is 0 at both ends. With 30% gain, ink 0.9
  // comes out near 1.008, so the slightly negative reflectance relies on the clamp in Curve.
  Curve curve(256, [a](double x) {
    const double ink = 1 - x;
    return 1 - (ink + 4 * a * ink * (1 - ink));
  });
  return MakeGray(context, "prtr", kVersion21, description,
                  [&](CTRCTag& trc) { trc.SetTable(&curve.table, 0); });
}

// ---- Lab and XYZ -----------------------------------------------------------

ChrelProfileBytes MakeFlatXYZ(ChrelGlobals* context) {
  Builder b(context, "spac", "XYZ ", "XYZ ", kVersion21, "Flat XYZ");
  AddWhite(b, kChrelD50White);
  // Scales by the D50 white, so equal device values of 1 stand for that white. The inverse below
  // holds the reciprocals, for example 1 / 0.82489 = 1.21228.
  const double forward[9] = {0.9642, 0, 0, 0, 1, 0, 0, 0, 0.82489};
  const double inverse[9] = {1.03712, 0, 0, 0, 1, 0, 0, 0, 1.21228};
  auto a2b = std::make_unique<CTransformTag>(Sig("A2B0"));
  a2b->SetMatrix(forward);
  b.Add(std::move(a2b));
  auto b2a = std::make_unique<CTransformTag>(Sig("B2A0"));
  b2a->SetMatrix(inverse);
  b.Add(std::move(b2a));
  return b.Make();
}

ChrelProfileBytes MakeLab(ChrelGlobals* context, bool lut16) {
  Builder b(context, "spac", "Lab ", "Lab ", kVersion21, "Lab D50");
  AddWhite(b, kChrelD50White);
  // One tag serves both directions, because device space and connection space are both Lab and
  // nothing has to be converted.
  auto lut = std::make_unique<CTransformTag>(Sig("A2B0"), Sig("B2A0"));
  // The 8-bit and 16-bit forms differ only in this precision.
  if (!lut16) lut->SetPrecision(1);
  b.Add(std::move(lut));
  return b.Make();
}

ChrelProfileBytes MakePCSXYZ(ChrelGlobals* context) {
  Builder b(context, "spac", "XYZ ", "XYZ ", kVersion21, "PCS XYZ");
  AddWhite(b, kChrelD50White);
  // No matrix is set, unlike the flat XYZ profile, so values are not scaled by the white.
  b.Add(std::make_unique<CTransformTag>(Sig("A2B0")));
  b.Add(std::make_unique<CTransformTag>(Sig("B2A0")));
  return b.Make();
}

// ---- Lookup-table RGB profiles --------------------------------------------

// An RGB encoding whose device value x maps to linear light lin(x): the
// input curves carry the decoding into 0..1 over [lo, hi], so the grid is
// affine and small grids are exact up to clipping.
struct Encoding {
  std::function<double(double)> decode;  // device 0..1 to linear
  std::function<double(double)> encode;  // linear to device 0..1
  // The linear values at device 0 and 1. `hi` must be greater than `lo`, since both directions
  // divide by the difference.
  double lo;
  double hi;
};

// Device RGB to XYZ: the input curves linearise, the grid applies the matrix and the output curves
// stay straight. A simulation matrix, if given, acts on the linear values in between.
LutPlan ForwardRGB(const Encoding& e, const RGBSpace& space,
                   const double (*simulation)[3] = nullptr) {
  LutPlan plan;
  plan.inputEntries = 1024;
  plan.gridPoints = 9;
  plan.inputCurve = [e](uint32_t, double x) {
    return (e.decode(x) - e.lo) / (e.hi - e.lo);
  };
  // The lambda copies the encoding and the space but keeps `simulation` as a pointer, so that
  // matrix must exist until the plan is sampled. The matrices passed here are constants.
  plan.grid = [e, space, simulation](const double in[3], double out[3]) {
    double lin[3], xyz[3];
    // Undoes the 0..1 scaling of the input curves to get real linear light, which may be negative
    // or above 1.
    for (int k = 0; k < 3; ++k) lin[k] = e.lo + in[k] * (e.hi - e.lo);
    if (simulation) {
      double simulated[3];
      Apply(simulation, lin, simulated);
      // A simulated colour can leave the sRGB gamut, so it is brought back before conversion to
      // XYZ.
      for (int k = 0; k < 3; ++k) lin[k] = std::clamp(simulated[k], 0.0, 1.0);
    }
    Apply(space.m, lin, xyz);
    EncodeXYZ(xyz, out);
  };
  return plan;
}

LutPlan InverseRGB(const Encoding& e, const RGBSpace& space) {
  LutPlan plan;
  plan.outputEntries = 1024;
  plan.gridPoints = 9;
  // XYZ to device RGB. The input curves stay straight because XYZ is already linear, and colours
  // beyond the encoding's range are clipped at the grid points.
  plan.grid = [e, space](const double in[3], double out[3]) {
    double xyz[3], lin[3];
    DecodeXYZ(in, xyz);
    Apply(space.inverse, xyz, lin);
    for (int k = 0; k < 3; ++k)
      out[k] = std::clamp((lin[k] - e.lo) / (e.hi - e.lo), 0.0, 1.0);
  };
  plan.outputCurve = [e](uint32_t, double x) {
    // Widens 0..1 back to linear light before encoding, mirroring the input curve in ForwardRGB.
    return e.encode(e.lo + x * (e.hi - e.lo));
  };
  return plan;
}

// Omitted names default to four zero bytes, which give a zero signature and so leave the slot
// unused.
void Sign(LutPlan& plan, const char (&a)[5], const char (&b)[5] = "\0\0\0\0",
          const char (&c)[5] = "\0\0\0\0") {
  plan.signatures[0] = Sig(a);
  plan.signatures[1] = Sig(b);
  plan.signatures[2] = Sig(c);
}

// One lut each way, shared by the three intents.
void AddRGBLuts(Builder& b, const Encoding& e, const RGBSpace& space) {
  LutPlan forward = ForwardRGB(e, space);
  Sign(forward, "A2B0", "A2B1", "A2B2");
  AddLut(b, forward);
  LutPlan inverse = InverseRGB(e, space);
  Sign(inverse, "B2A0", "B2A1", "B2A2");
  AddLut(b, inverse);
}

// e-sRGB, 16-bit form: 32640 R' + 24576, the sRGB curve extended oddly.
Encoding ESRGBEncoding() {
  Encoding e;
  // Code 24576 is R' = 0 and code 57216 is R' = 1. Device 0 is R' of about -0.753 and device 1
  // about 1.255, so negative and over-range colours have room.
  e.decode = [](double x) { return SRGBDecode((x * 65535 - 24576) / 32640); };
  e.encode = [](double lin) {
    return (SRGBEncode(lin) * 32640 + 24576) / 65535;
  };
  // Taken from `decode` itself, so it must be assigned first. The linear range comes out at about
  // -0.527 to 1.681.
  e.lo = e.decode(0);
  e.hi = e.decode(1);
  return e;
}

ChrelProfileBytes MakeESRGB(ChrelGlobals* context) {
  Builder b(context, "mntr", "RGB ", "XYZ ", kVersion40, "e-sRGB");
  AddWhite(b, kChrelD50White);
  const RGBSpace space = SRGBSpace();
  const Encoding e = ESRGBEncoding();
  AddRGBLuts(b, e, space);
  ChrelMatrix3by4 adaptation;
  double d65[3];
  WhiteXYZ(kD65, d65);
  // The same D65 to D50 adaptation that MakeSpace applied to the colorants. It is recorded because
  // the white tag holds D50 and no longer shows the display's own white.
  if (!MakeBradfordAdaptation(adaptation, d65, kChrelD50White))
    ThrowChrelException(kChrelBadParameter);
  double chad[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) chad[3 * r + c] = adaptation.c[r][c];
  b.Add(std::make_unique<CChromaticAdaptationTag>(chad));
  return b.Make();
}

ChrelProfileBytes MakeROMM(ChrelGlobals* context) {
  Builder b(context, "prtr", "RGB ", "XYZ ", kVersion40, "ROMM-RGB");
  AddWhite(b, kChrelD50White);
  const RGBSpace space = MakeSpace(kROMMPrimaries[0], kROMMPrimaries[1],
                                   kROMMPrimaries[2], kD50xy);
  Encoding e{ROMMDecode, ROMMEncode, 0, 1};
  AddRGBLuts(b, e, space);
  // Out of gamut: any linear component outside 0..1.
  LutPlan gamut;
  Sign(gamut, "gamt");
  // One output only, a yes or no per colour, so the grid function fills just out[0]. The input is
  // XYZ, as for the B2A tables.
  gamut.outputs = 1;
  gamut.gridPoints = 17;
  gamut.grid = [space](const double in[3], double out[3]) {
    double xyz[3], lin[3];
    DecodeXYZ(in, xyz);
    Apply(space.inverse, xyz, lin);
    bool outside = false;
    // The margin of 0.001 keeps rounding errors on the gamut's surface from marking valid colours
    // as outside.
    for (double v : lin) outside = outside || v < -0.001 || v > 1.001;
    out[0] = outside ? 1 : 0;
  };
  AddLut(b, gamut);
  return b.Make();
}

ChrelProfileBytes MakeSCRGB(ChrelGlobals* context) {
  Builder b(context, "scnr", "RGB ", "XYZ ", kVersion42,
            "scRGB with encoding range [-4.0, 4.0)");
  AddWhite(b, kChrelD50White);
  // Device 0.5 is linear 0 and device 1 would be 4. Only the forward table is made, so `encode`
  // goes unused for this profile.
  Encoding e{[](double x) { return 8 * x - 4; },
             [](double lin) { return (lin + 4) / 8; }, -4, 4};
  LutPlan forward = ForwardRGB(e, SRGBSpace());
  // The decoding is already linear, so the input curve (8x - 4 + 4) / 8 is just x and two entries
  // hold it exactly.
  forward.inputEntries = 2;
  Sign(forward, "A2B0");
  AddLut(b, forward);
  return b.Make();
}

// Colour-vision simulation in linear sRGB, severity 1.
constexpr double kProtanopia[3][3] = {{0.152286, 1.052583, -0.204868},
                                      {0.114503, 0.786281, 0.099216},
                                      {-0.003882, -0.048116, 1.051998}};
// Each row sums to 1 within rounding, as in the matrix above, so neutral colours stay neutral
// under the simulation.
constexpr double kDeuteranopia[3][3] = {{0.367322, 0.860646, -0.227968},
                                        {0.280085, 0.672501, 0.047413},
                                        {-0.011820, 0.042940, 0.968881}};

ChrelProfileBytes MakeSimulation(ChrelGlobals* context, const char* description,
                                 const double (&simulation)[3][3]) {
  Builder b(context, "spac", "RGB ", "XYZ ", kVersion42, description);
  AddWhite(b, kChrelD50White);
  const RGBSpace space = SRGBSpace();
  Encoding e{SRGBDecode, SRGBEncode, 0, 1};
  LutPlan forward = ForwardRGB(e, space, simulation);
  Sign(forward, "A2B0");
  AddLut(b, forward);
  // Only the forward direction simulates. Going back uses plain sRGB, so converting an image into
  // this profile leaves its colours alone, and reading them out shows the effect.
  LutPlan inverse = InverseRGB(e, space);
  Sign(inverse, "B2A0");
  AddLut(b, inverse);
  return b.Make();
}

// ---- YCbCr -----------------------------------------------------------------

// Y'CbCr (full range) to sRGB-primaried D50 XYZ. `chromaScale` widens the
// chroma of the extended encodings; `offset` is the chroma zero.
LutPlan ForwardYCC(double offset, double chromaScale, uint32_t gridPoints) {
  LutPlan plan;
  plan.gridPoints = gridPoints;
  // The output curve is a power function, so it needs many entries. The input curves are straight
  // and keep the default of two.
  plan.outputEntries = 1024;
  const RGBSpace space = SRGBSpace();
  // The grid holds XYZ to the power 1/2.2 so that dark colours interpolate
  // about as finely as light ones; the output curves undo it.
  plan.grid = [space, offset, chromaScale](const double in[3], double out[3]) {
    const double y = in[0];
    // Recentres chroma on zero. With an offset of 128/255, the 8-bit code 128 gives exactly 0, and
    // a scale of 2 stretches the range to about -1.004 to 0.996.
    const double cb = (in[1] - offset) * chromaScale;
    const double cr = (in[2] - offset) * chromaScale;
    const double rgb[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr,
                           y + 1.772 * cb};
    double lin[3], xyz[3];
    // Strong chroma can push R', G' or B' outside 0..1. The mirrored sRGB curve accepts that, and
    // clipping waits until the XYZ values are encoded.
    for (int k = 0; k < 3; ++k) lin[k] = SRGBDecode(rgb[k]);
    Apply(space.m, lin, xyz);
    EncodeXYZ(xyz, out);
    // Must follow EncodeXYZ, whose clamp guarantees that pow gets no negative input.
    for (int k = 0; k < 3; ++k) out[k] = std::pow(out[k], 1 / 2.2);
  };
  plan.outputCurve = [](uint32_t, double x) { return std::pow(x, 2.2); };
  return plan;
}

// An input profile with a single table: it converts YCbCr to XYZ, and there is no way back.
ChrelProfileBytes MakeYCC(ChrelGlobals* context, const char* description,
                          double offset, double chromaScale,
                          uint32_t gridPoints) {
  Builder b(context, "scnr", "YCbr", "XYZ ", kVersion40, description);
  AddWhite(b, kChrelD50White);
  LutPlan forward = ForwardYCC(offset, chromaScale, gridPoints);
  Sign(forward, "A2B0");
  AddLut(b, forward);
  return b.Make();
}

// ---- The list ---------------------------------------------------------------

struct Maker {
  // Keys should be unique, because ChrelMakeStoredProfile takes the first match. The makers are
  // plain function pointers, so the lambdas in the table can't capture anything.
  uint32_t key;
  ChrelProfileBytes (*make)(ChrelGlobals* context);
};

const Maker kMakers[] = {
    {ChrelFourCC("sRGB"), MakeSRGB},
    {ChrelFourCC("aRGB"),
     [](ChrelGlobals* c) {
       constexpr double p[3][2] = {{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}};
       // Gammas are written as multiples of 1/256, the step of an ICC curve with a single gamma
       // value. 461/256 is about 1.8008, and the 563/256 used further down is about 2.1992.
       return MakeGammaRGB(c, "Apple RGB", p, kD65, 461.0 / 256);
     }},
    {ChrelFourCC("cmat"),
     [](ChrelGlobals* c) {
       constexpr double p[3][2] = {{0.63, 0.34}, {0.295, 0.605}, {0.15, 0.075}};
       return MakeGammaRGB(c, "ColorMatch RGB", p, kD50xy, 461.0 / 256);
     }},
    {ChrelFourCC("NL98"),
     [](ChrelGlobals* c) {
       constexpr double p[3][2] = {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};
       return MakeGammaRGB(c, "Nelvo RGB (1998)", p, kD65, 563.0 / 256);
     }},
    {ChrelFourCC("LD50"), [](ChrelGlobals* c) { return MakeLab(c, false); }},
    {ChrelFourCC("pXYZ"), MakePCSXYZ},
    {ChrelFourCC("fXYZ"), MakeFlatXYZ},
    {ChrelFourCC("esRG"), MakeESRGB},
    {ChrelFourCC("rRGB"), MakeROMM},
    {ChrelFourCC("lrRG"),
     [](ChrelGlobals* c) {
       return MakeGammaRGB(c, "Linear ROMM-RGB", kROMMPrimaries, kD50xy, 1.0);
     }},
    {ChrelFourCC("scF4"), MakeSCRGB},
    {ChrelFourCC("sYC8"),
     [](ChrelGlobals* c) {
       return MakeYCC(c, "sYCC 8-bit", 128.0 / 255, 1, 17);
     }},
    {ChrelFourCC("esY8"),
     [](ChrelGlobals* c) {
       return MakeYCC(c, "e-sYCC 8-bit", 128.0 / 255, 2, 17);
     }},
    {ChrelFourCC("sGra"), MakeSGray},
    {ChrelFourCC("GG18"),
     [](ChrelGlobals* c) {
       return MakeGrayGamma(c, "Gray Gamma 1.8", 461.0 / 256);
     }},
    {ChrelFourCC("GG22"),
     [](ChrelGlobals* c) {
       return MakeGrayGamma(c, "Gray Gamma 2.2", 563.0 / 256);
     }},
    {ChrelFourCC("DG10"),
     [](ChrelGlobals* c) { return MakeDotGain(c, "Dot Gain 10%", 26350); }},
    {ChrelFourCC("DG15"),
     [](ChrelGlobals* c) { return MakeDotGain(c, "Dot Gain 15%", 23074); }},
    {ChrelFourCC("DG20"),
     [](ChrelGlobals* c) { return MakeDotGain(c, "Dot Gain 20%", 19795); }},
    {ChrelFourCC("DG25"),
     [](ChrelGlobals* c) { return MakeDotGain(c, "Dot Gain 25%", 16513); }},
    {ChrelFourCC("DG30"),
     [](ChrelGlobals* c) { return MakeDotGain(c, "Dot Gain 30%", 13227); }},
    {ChrelFourCC("cbpr"),
     [](ChrelGlobals* c) {
       return MakeSimulation(c, "P-type (Protanopia)", kProtanopia);
     }},
    {ChrelFourCC("cbde"),
     [](ChrelGlobals* c) {
       return MakeSimulation(c, "D-type (Deuteranopia)", kDeuteranopia);
     }},
    {kChrelKeyLab16, [](ChrelGlobals* c) { return MakeLab(c, true); }},
    {kChrelKeySYCC16,
     [](ChrelGlobals* c) {
       // The chroma zero of 16-bit data is about 0.50001, against 0.50196 for the 8-bit form, so
       // the two need separate tables.
       return MakeYCC(c, "sYCC 16-bit", 32768.0 / 65535, 1, 17);
     }},
    // The second e-sYCC form takes its chroma zero from 16-bit data.
    {kChrelKeyESYCC8Second,
     [](ChrelGlobals* c) {
       return MakeYCC(c, "e-sYCC 8-bit", 32768.0 / 65535, 2, 17);
     }},
};

}  // namespace

// Counted from the table itself, so adding a row to kMakers is enough to make a new key visible.
uint32_t ChrelStoredProfileKeyCount() {
  return uint32_t(sizeof kMakers / sizeof kMakers[0]);
}

// Valid indexes run from 0 to the count minus 1, in table order. Together with the count, this
// lets a caller walk all keys and make each profile.
uint32_t ChrelStoredProfileKeyAt(uint32_t index) {
  if (index >= ChrelStoredProfileKeyCount())
    ThrowChrelException(kChrelBadParameter);
  return kMakers[index].key;
}

// Builds the profile afresh on each call, with nothing cached here. An unknown key throws
// kChrelBadParameter and never yields empty bytes.
ChrelProfileBytes ChrelMakeStoredProfile(ChrelGlobals* context, uint32_t key) {
  for (const Maker& m : kMakers)
    if (m.key == key) return m.make(context);
  ThrowChrelException(kChrelBadParameter);
}

}  // namespace chrel
