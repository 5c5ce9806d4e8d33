#include "chrel/profiles/chrel_generic_profiles.h"

#include <algorithm>
#include <cmath>

#include "chrel/core/chrel_status.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/profiles/chrel_profile_tags.h"

namespace chrel {

namespace {

// The array type accepts only literals of four characters plus the terminator, so "XYZ" without
// its trailing space does not compile.
uint32_t GenericSig(const char (&code)[5]) { return ChrelFourCC(code); }

// The header and the copyright and description every builder starts with.
class GenericBuilder {
 public:
  GenericBuilder(ChrelGlobals* context, const char (&deviceClass)[5],
                 const char (&space)[5], const char (&pcs)[5], uint32_t intent,
                 const ChrelString* description, const char* defaultText,
                 const ChrelCalendarTime* date)
      : fWriter(context, GenericSig(deviceClass), GenericSig(space),
                GenericSig(pcs), intent, date),
        fCopyright(fWriter.Header().date.year),
        fDescription(description, description ? nullptr : defaultText) {
    fWriter.AddTag(&fCopyright);
    fWriter.AddTag(&fDescription);
  }

  ChrelProfileWriter& Writer() { return fWriter; }

 private:
  ChrelProfileWriter fWriter;
  CCopyrightTag fCopyright;
  CDescriptionTag fDescription;
};

// Scales an entry to the range 0 to 1: a byte of 51 and a 16-bit value of 13107 both give 0.2. Any
// entry size other than 1 is read as 16 bits, and the caller keeps i below the count.
double EntryOf(const ChrelCurveTable& table, uint32_t i) {
  return table.bytesPerEntry == 1
             ? static_cast<const uint8_t*>(table.data)[i] / 255.0
             : static_cast<const uint16_t*>(table.data)[i] / 65535.0;
}

bool HasData(const ChrelCurveTable& table) {
  return table.count > 0 && table.data != nullptr;
}

}  // namespace

ChrelProfileBytes ChrelMakeXYZProfile(ChrelGlobals* context, bool flat,
                                      uint32_t intent,
                                      const ChrelString* description,
                                      const ChrelCalendarTime* date) {
  GenericBuilder b(context, "spac", "XYZ ", "XYZ ", intent, description,
                   flat ? "Flat XYZ" : "PCS XYZ", date);
  CXYZTag white(GenericSig("wtpt"), kChrelD50White, false);
  CTransformTag forward(GenericSig("A2B0"));
  CTransformTag inverse(GenericSig("B2A0"));
  // Flat means that 1, 1, 1 stands for the D50 white: the forward matrix multiplies each component
  // by that white's X, Y or Z, and the inverse divides by it again.
  if (flat) {
    const double* w = kChrelD50White;
    double diagonal[9] = {w[0], 0, 0, 0, w[1], 0, 0, 0, w[2]};
    double reciprocal[9] = {1 / w[0], 0, 0, 0, 1 / w[1], 0, 0, 0, 1 / w[2]};
    forward.SetMatrix(diagonal);
    inverse.SetMatrix(reciprocal);
  }
  b.Writer().AddTag(&white);
  b.Writer().AddTag(&forward);
  b.Writer().AddTag(&inverse);
  return b.Writer().MakeProfileBytes();
}

ChrelProfileBytes ChrelMakeLabD50Profile(ChrelGlobals* context, bool lut16,
                                         uint32_t intent,
                                         const ChrelString* description,
                                         const ChrelCalendarTime* date) {
  GenericBuilder b(context, "spac", "Lab ", "Lab ", intent, description,
                   "Lab D50", date);
  CXYZTag white(GenericSig("wtpt"), kChrelD50White, false);
  // Device side and connection space are both Lab, so a single lut serves both directions under
  // two signatures.
  CTransformTag lut(GenericSig("A2B0"), GenericSig("B2A0"));
  if (!lut16) lut.SetPrecision(1);
  b.Writer().AddTag(&white);
  b.Writer().AddTag(&lut);
  return b.Writer().MakeProfileBytes();
}

ChrelProfileBytes ChrelMakeRGBDisplayProfile(ChrelGlobals* context,
                                             const ChrelRGBDisplayParameters& p,
                                             uint32_t intent,
                                             const ChrelString* description,
                                             const ChrelCalendarTime* date) {
  GenericBuilder b(context, "mntr", "RGB ", "XYZ ", intent, description,
                   "RGB Display Profile", date);
  CXYZTag white(GenericSig("wtpt"), p.white, true);
  b.Writer().AddTag(&white);

  ChrelMatrix3by4 adaptation;
  // The colorants are measured under the display's white, but the connection space is relative to
  // D50, so they and the black go through the same adaptation. The white point tag keeps the
  // unadapted white.
  if (!MakeBradfordAdaptation(adaptation, p.white, kChrelD50White)) {
    ThrowChrelException(kChrelBadParameter);
  }
  double colorants[3][3], black[3];
  const double* sources[3] = {p.red, p.green, p.blue};
  for (int c = 0; c < 3; ++c) {
    std::copy(sources[c], sources[c] + 3, colorants[c]);
    adaptation.Apply(colorants[c]);
  }
  std::copy(p.black, p.black + 3, black);
  adaptation.Apply(black);
  ChrelMatrix3by4 m;
  // Each colorant becomes a column, so the matrix takes linear RGB to XYZ; green's X, for
  // instance, lands in row 0, column 1.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.c[r][c] = colorants[c][r];
  // Inverted before the rounding below, so the black is computed from the exact colorants.
  // Colorants that lie in one plane have no inverse and are rejected.
  ChrelMatrix3by4 inverse = m;
  if (!inverse.Invert()) ThrowChrelException(kChrelBadParameter);
  // If the colorants add up to the white, a black at 1 percent of that white comes out as 0.01 in
  // each channel.
  inverse.Apply(black);  // the black point in linear RGB
  // Rounds to steps of 1/65536, the resolution of the fixed-point numbers in an ICC XYZ tag.
  m.Quantize(65536);
  CXYZTag red(GenericSig("rXYZ"), m.c[0][0], m.c[1][0], m.c[2][0]);
  CXYZTag green(GenericSig("gXYZ"), m.c[0][1], m.c[1][1], m.c[2][1]);
  CXYZTag blue(GenericSig("bXYZ"), m.c[0][2], m.c[1][2], m.c[2][2]);
  b.Writer().AddTag(&red);
  b.Writer().AddTag(&green);
  b.Writer().AddTag(&blue);

  // One curve can stand for all three channels when gammas and blacks agree closely: gammas of
  // 2.2, 2.2 and 2.20005 share, while 2.2, 2.2 and 2.201 get separate curves.
  bool shared = std::fabs(p.gamma[1] - p.gamma[0]) <= 0.0001 &&
                std::fabs(p.gamma[2] - p.gamma[0]) <= 0.0001 &&
                std::fabs(black[0] - black[1]) <= 0.00001 &&
                std::fabs(black[1] - black[2]) <= 0.00001;
  // Both forms are declared outside the branches, because the writer is given their addresses and
  // the bytes are made only after the branches end.
  CTRCTag one(GenericSig("rTRC"), GenericSig("gTRC"), GenericSig("bTRC"));
  CTRCTag curves[3] = {CTRCTag(GenericSig("rTRC")), CTRCTag(GenericSig("gTRC")),
                       CTRCTag(GenericSig("bTRC"))};
  if (shared) {
    one.SetGamma(p.gamma[0], black[0]);
    b.Writer().AddTag(&one);
  } else {
    for (int c = 0; c < 3; ++c) {
      curves[c].SetGamma(p.gamma[c], black[c]);
      b.Writer().AddTag(&curves[c]);
    }
  }
  return b.Writer().MakeProfileBytes();
}

ChrelProfileBytes ChrelMakeRGBDisplayProfileFromPrimaries(
    ChrelGlobals* context, const ChrelRGBPrimaries& primaries, uint32_t intent,
    const ChrelString* description, const ChrelCalendarTime* date) {
  ChrelRGBDisplayParameters parameters;
  // Fills in the white and colorants that the RGB builder needs; primaries that cannot be
  // converted are reported as a bad parameter.
  if (!PrimariesToXYZ(primaries, parameters)) {
    ThrowChrelException(kChrelBadParameter);
  }
  return ChrelMakeRGBDisplayProfile(context, parameters, intent, description,
                                    date);
}

ChrelProfileBytes ChrelMakeGrayDisplayProfile(
    ChrelGlobals* context, const ChrelGrayDisplayParameters& p, uint32_t intent,
    const ChrelString* description, const ChrelCalendarTime* date) {
  GenericBuilder b(context, "mntr", "GRAY", "XYZ ", intent, description,
                   "Gray Display Profile", date);
  CXYZTag white(GenericSig("wtpt"), p.white, true);
  CTRCTag curve(GenericSig("kTRC"));
  // Only the ratio of the two Y values counts, so their scale does not matter: a black of 0.5
  // against a white of 100 gives 0.005. A white without luminance gives 0 instead of a division by
  // zero.
  curve.SetGamma(p.gamma, p.white[1] > 0 ? p.black[1] / p.white[1] : 0);
  b.Writer().AddTag(&white);
  b.Writer().AddTag(&curve);
  return b.Writer().MakeProfileBytes();
}

double ChrelBlackOutputLevel(const ChrelBlackOutputParameters& p) {
  const ChrelCurveTable& t = p.toneCurve;
  // The curve may rise or fall, so the lower of its two ends is taken as the darkest level it
  // reaches; entries between them are not looked at. Without a table that level is 0.
  double m = HasData(t) ? std::min(EntryOf(t, 0), EntryOf(t, t.count - 1)) : 0;
  // The cap keeps the divisor 1 - c at 0.01 or more, even for a curve that is full at both ends.
  double c = std::min(m, 0.99);
  double ratio = p.white[1] > 0 ? p.black[1] / p.white[1] : 0;
  // Taking the larger value keeps the result from going negative. With c at 0.2, a ratio of 0.28
  // gives 0.08 / 0.8 = 0.1, while a ratio of 0.1 gives 0, as the curve does not get that dark by
  // itself.
  double d = std::max(c, ratio);
  return (d - c) / (1 - c);
}

ChrelProfileBytes ChrelMakeBlackOutputProfile(
    ChrelGlobals* context, const ChrelBlackOutputParameters& p, uint32_t intent,
    const ChrelString* description, const ChrelCalendarTime* date) {
  GenericBuilder b(context, "prtr", "GRAY", "XYZ ", intent, description,
                   "Black Output Profile", date);
  CXYZTag white(GenericSig("wtpt"), p.white, true);
  CTRCTag curve(GenericSig("kTRC"));
  // The table already contains part of the black, so only the remainder is passed along with it.
  curve.SetTable(&p.toneCurve, ChrelBlackOutputLevel(p));
  b.Writer().AddTag(&white);
  b.Writer().AddTag(&curve);
  return b.Writer().MakeProfileBytes();
}

ChrelProfileBytes ChrelMakeLabProfile(ChrelGlobals* context,
                                      const ChrelLabProfileParameters& p,
                                      uint32_t intent,
                                      const ChrelString* description,
                                      const ChrelCalendarTime* date) {
  GenericBuilder b(context, "spac", "Lab ", "Lab ", intent, description,
                   "Lab Profile", date);
  CXYZTag white(GenericSig("wtpt"), p.white, true);
  CTransformTag lut(GenericSig("A2B0"), GenericSig("B2A0"));
  lut.SetPrecision(1);
  // Limits become fractions of the 8-bit encoding, in which a* is stored as a* + 128: -128 gives
  // 0, 127 gives 1, and -100 gives 28 / 255, about 0.11. Input 0, the lightness, keeps its full
  // range.
  lut.SetInputRange(1, (p.aMin + 128) / 255.0, (p.aMax + 128) / 255.0);
  lut.SetInputRange(2, (p.bMin + 128) / 255.0, (p.bMax + 128) / 255.0);
  b.Writer().AddTag(&white);
  b.Writer().AddTag(&lut);
  return b.Writer().MakeProfileBytes();
}

ChrelProfileBytes ChrelMakeCMYKModelProfile(ChrelGlobals* context,
                                            const ChrelCMYKModel& model,
                                            uint32_t intent,
                                            const ChrelString* description,
                                            const ChrelCalendarTime* date) {
  GenericBuilder b(context, "scnr", "CMYK", "XYZ ", intent, description,
                   "CMYK Input Profile", date);
  // The corners and gamma are changed below, so the work is done on a copy and the caller's model
  // stays as it was. The lut tag is given the copy's address.
  ChrelCMYKModel copy = model;
  ChrelMatrix3by4 adaptation;
  // Corner 0 serves as the white to adapt from, while the white point tag further down takes
  // model.white.
  if (!MakeBradfordAdaptation(adaptation, model.corners[0], kChrelD50White)) {
    ThrowChrelException(kChrelBadParameter);
  }
  for (auto& corner : copy.corners) adaptation.Apply(corner);
  // Only the first input table is examined; with two entries or fewer the model's own gamma is
  // replaced by 1.
  if (copy.inputTables[0].count <= 2) copy.gamma = 1;
  CXYZTag white(GenericSig("wtpt"), model.white, true);
  CTransformTag lut(GenericSig("A2B0"));
  lut.SetCMYKModel(&copy);
  b.Writer().AddTag(&white);
  b.Writer().AddTag(&lut);
  return b.Writer().MakeProfileBytes();
}

ChrelProfileBytes ChrelMakeCMYKProfile(ChrelGlobals* context,
                                       const ChrelCMYKProfileParameters& p,
                                       uint32_t intent,
                                       const ChrelString* description,
                                       const ChrelCalendarTime* date) {
  // The presence of the Lab-to-device callback alone decides the kind: it sets the class, the
  // default description and whether inverse and gamut tags are made.
  bool output = p.labToDevice != nullptr;
  GenericBuilder b(context, output ? "prtr" : "scnr", "CMYK", "Lab ", intent,
                   description,
                   output ? "CMYK Output Profile" : "CMYK Input Profile", date);
  CXYZTag white(GenericSig("wtpt"), p.white, true);
  b.Writer().AddTag(&white);

  // An output profile lists the same forward table under all three A2B signatures, so the callback
  // is sampled for one table, not one per intent.
  CTransformTag forward =
      output ? CTransformTag(GenericSig("A2B0"), GenericSig("A2B1"),
                             GenericSig("A2B2"))
             : CTransformTag(GenericSig("A2B0"));
  forward.SetDeviceToLab(p.deviceToLab);
  forward.SetGridPoints(p.forwardGridPoints);
  for (uint32_t i = 0; i < 4; ++i) {
    forward.SetInputTable(i, &p.forwardInputTables[i]);
  }
  for (uint32_t i = 0; i < 3; ++i) {
    forward.SetOutputTable(i, &p.forwardOutputTables[i]);
  }
  b.Writer().AddTag(&forward);
  if (!output) return b.Writer().MakeProfileBytes();

  CTransformTag inverse(GenericSig("B2A0"), GenericSig("B2A1"),
                        GenericSig("B2A2"));
  inverse.SetLabToDevice(p.labToDevice, false);
  inverse.SetGridPoints(p.inverseGridPoints);
  // The first table decides for all three: if it holds data, the caller's tables are used as a
  // set.
  if (HasData(p.inverseInputTables[0])) {
    for (uint32_t i = 0; i < 3; ++i) {
      inverse.SetInputTable(i, &p.inverseInputTables[i]);
    }
  } else {
    // Lab at 16 bits without tables: the grid's L* and a*, b* scales.
    inverse.SetInputEntries(258);
    // Version 2 16-bit Lab stores L* 100 as 65280 of 65535, and 65280 / 65535 * 257 / 256 is
    // exactly 1, the end of the grid. Neutral a* and b* are 32768, and 32768 / 65535 * 65535 /
    // 65536 is exactly 0.5, the grid's middle.
    inverse.SetInputScale(0, 257.0 / 256.0);
    inverse.SetInputScale(1, 65535.0 / 65536.0);
    inverse.SetInputScale(2, 65535.0 / 65536.0);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    inverse.SetOutputTable(i, &p.inverseOutputTables[i]);
  }
  CTransformTag gamut(GenericSig("gamt"));
  // Uses the same callback and grid size as the inverse, with the flag set to true for the gamut
  // table.
  gamut.SetLabToDevice(p.labToDevice, true);
  gamut.SetGridPoints(p.inverseGridPoints);
  for (uint32_t i = 0; i < 3; ++i) {
    gamut.SetInputTable(i, &p.inverseInputTables[i]);
  }
  b.Writer().AddTag(&inverse);
  b.Writer().AddTag(&gamut);
  return b.Writer().MakeProfileBytes();
}

}  // namespace chrel
