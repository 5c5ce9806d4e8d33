/*
 * Builds complete ICC input profiles in memory from a four-character video code, or from fixed
 * power-law curves for film. A code selects a table row, whose range shapes a forward and an
 * inverse transfer curve and whose system selects the colorants. MakeCurvesAndMatrixProfile turns
 * these into four lut tags, colorimetric and perceptual in both directions, and a writer
 * serialises them with the descriptive tags. The profile identifier is set last, on the finished
 * bytes. An unknown code gives null from the description lookup and an exception from the other
 * code-taking functions.
 */
#include "chrel/profiles/chrel_video_profiles.h"

#include <cmath>

#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_matrix.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/profiles/chrel_profile_tags.h"

namespace chrel {

namespace {

// The system number is used directly as the row of kColorants, and the range number picks the case
// in Range, so the three must change together.
struct VideoCode {
  const char* code;
  const char* description;
  int system;  // 0 NTSC, 1 PAL, 2 Rec. 709
  int range;   // 0 full, 1 studio 16-235, 2 studio 64-940
};

// The last letter carries the range: f is full, s is 16-235 and S is 64-940. Codes such as r6ns
// and r6nS differ only in case, so matching must stay case-sensitive.
constexpr VideoCode kCodes[9] = {
    {"r6nS", "SDTV NTSC 64-940", 0, 2},
    {"r6nf", "SDTV NTSC", 0, 0},
    {"r6ns", "SDTV NTSC 16-235", 0, 1},
    {"r6pS", "SDTV PAL 64-940", 1, 2},
    {"r6pf", "SDTV PAL", 1, 0},
    {"r6ps", "SDTV PAL 16-235", 1, 1},
    {"r7hS", "HDTV (Rec. 709) 64-940", 2, 2},
    {"r7hf", "HDTV (Rec. 709)", 2, 0},
    {"r7hs", "HDTV (Rec. 709) 16-235", 2, 1},
};

// Columns: the D50-adapted XYZ of red, green, blue.
constexpr double kColorants[3][9] = {
    {0.416290283203125, 0.2216796875, 0.013641357421875, 0.3932037353515625,
     0.703277587890625, 0.0913238525390625, 0.1547088623046875,
     0.075042724609375, 0.7199249267578125},
    {0.4552459716796875, 0.2322845458984375, 0.0145263671875,
     0.3675994873046875, 0.70782470703125, 0.1048736572265625, 0.141357421875,
     0.0598907470703125, 0.7054901123046875},
    {0.4360504150390625, 0.2224884033203125, 0.013916015625, 0.385101318359375,
     0.7169036865234375, 0.097076416015625, 0.1430511474609375,
     0.06060791015625, 0.713897705078125},
};

// The lut encoding of XYZ puts 1.0 at 32768 of 65535, so matrices that work on 0 to 1 lut values
// carry this factor, about 0.500008.
constexpr double kVideoLutXYZ = 32768.0 / 65535.0;
// Each scale is 1 minus the perceptual black divided by the D50 white of that component, so adding
// the black back leaves white in place. For Y, 1 * 0.9965269 + 0.0034731 = 1.
constexpr double kVideoBlackScale[3] = {0.9965152457996266, 0.9965269,
                                        0.9965207903988362};
constexpr double kPerceptualBlack[3] = {0.00336, 0.0034731, 0.00287};

// Only written to the adaptation tag. The colorants above are already adapted, so it must not be
// multiplied into the lut matrices as well.
constexpr double kAdaptation[9] = {1.047886,    0.02291877, -0.0502161,
                                   0.02958178,  0.99048352, -0.01707871,
                                   -0.00925188, 0.01507261, 0.75167813};

const VideoCode* Find(uint32_t code) {
  for (const VideoCode& c : kCodes) {
    // The cast gives ChrelFourCC the five-byte array it takes, so each table code must be exactly
    // four characters and a terminator.
    if (ChrelFourCC(*reinterpret_cast<const char(*)[5]>(c.code)) == code) {
      return &c;
    }
  }
  return nullptr;
}

const VideoCode& FindOrFail(uint32_t code) {
  const VideoCode* c = Find(code);
  if (c == nullptr) ThrowChrelException(kChrelBadParameter);
  return *c;
}

// Gives the encoded positions of black and white as fractions of full scale; both curve functions
// derive their scaling from the difference.
void Range(const VideoCode& c, double& black, double& white) {
  switch (c.range) {
    case 1:
      black = 16.0 / 255, white = 235.0 / 255;
      break;
    case 2:
      // These are the 10-bit codes 64 and 940 shifted up six bits to 16 bits: 64 * 64 = 4096 and
      // 940 * 64 = 60160.
      black = 4096.0 / 65535, white = 60160.0 / 65535;
      break;
    default:
      black = 0, white = 1;
  }
}

// Lays out the matrix as the lut tag stores it: nine coefficients row by row, then the three
// offsets, in signed 16.16 fixed point.
void EncodeMatrix(uint32_t words[12], const double m[3][3],
                  const double offsets[3]) {
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j)
      words[3 * r + j] = ChrelEncodeS15Fixed16(m[r][j]);
  for (int r = 0; r < 3; ++r) words[9 + r] = ChrelEncodeS15Fixed16(offsets[r]);
}

// A tag serialised into bytes the lut tags point at.
struct CurveBytes {
  // A parametric curve of function type 4 takes 40 bytes, a 12-byte head and seven 4-byte
  // parameters, so 48 is enough. A longer tag type would need a larger array.
  uint8_t bytes[48] = {};
  uint32_t size = 0;
  void From(const CProfileTag& tag) {
    size = tag.GetSize();
    ChrelPtrStream stream(bytes, sizeof bytes, kChrelWritable);
    tag.Write(stream);
  }
};

}  // namespace

const char* ChrelVideoProfileDescription(uint32_t code) {
  const VideoCode* c = Find(code);
  return c ? c->description : nullptr;
}

// For x at or above d the result is (a * x + b) ^ g + e, below it c * x + f. The Rec. 709 decoding
// is written with (x - black) / d in place of x, and that substitution is folded into the
// parameters.
void ChrelVideoForwardCurve(uint32_t code, double p[7]) {
  double black, white;
  Range(FindOrFail(code), black, white);
  double d = white - black;
  p[0] = 1 / 0.45;
  p[1] = 1 / (1.099 * d);
  p[2] = (0.099 - black / d) / 1.099;
  p[3] = 1 / (4.5 * d);
  // The break is 0.081 of the way from black to white. In full range the linear part gives 0.081 /
  // 4.5 = 0.018 there, the break of the inverse curve.
  p[4] = black + 0.081 * d;
  p[5] = 0;
  p[6] = -black / (4.5 * d);
}

void ChrelVideoInverseCurve(uint32_t code, double p[7]) {
  double black, white;
  Range(FindOrFail(code), black, white);
  double d = white - black;
  p[0] = 0.45;
  // The factor sits inside the power, so it is raised to 1 / 0.45 to come out as 1.099 * d. Linear
  // 1 then gives 1.099 * d + black - 0.099 * d = white.
  p[1] = std::pow(1.099 * d, 1 / 0.45);
  p[2] = 0;
  p[3] = 4.5 * d;
  p[4] = 0.018;
  p[5] = black - 0.099 * d;
  p[6] = black;
}

namespace {

// A version 4.2 RGB input profile of curves and matrices: the video
// profiles, and (without adaptation and image state) the film stand-in.
ChrelProfileBytes MakeCurvesAndMatrixProfile(ChrelGlobals* context,
                                             const char* descriptionText,
                                             const double* columns,
                                             const double forwardParameters[7],
                                             const double inverseParameters[7],
                                             uint32_t technology, bool video) {
  ChrelProfileHeader header;
  header.cmm = ChrelFourCC("NLVO");
  header.version = 0x04200000;
  header.deviceClass = ChrelFourCC("scnr");
  header.space = ChrelFourCC("RGB ");
  header.pcs = ChrelFourCC("XYZ ");
  header.date = {2007, 10, 24, 0, 0, 0};
  header.magic = ChrelFourCC("acsp");
  header.intent = 1;
  header.illuminant[0] = 0x0000F6D6;
  header.illuminant[1] = 0x00010000;
  header.illuminant[2] = 0x0000D32D;
  header.creator = ChrelFourCC("NLVO");
  ChrelProfileWriter writer(context, header);

  CCopyrightMLUCTag copyright(context, 2007);
  CDescriptionMLUCTag description(context, descriptionText);
  CXYZTag white(ChrelFourCC("wtpt"), kChrelD50White, false);

  CParametricCurveTag forwardCurve(ChrelFourCC("curv"));
  forwardCurve.SetFunction(4, forwardParameters);
  CParametricCurveTag inverseCurve(ChrelFourCC("curv"));
  inverseCurve.SetFunction(4, inverseParameters);
  CurveBytes forward, inverse, flat;
  forward.From(forwardCurve);
  inverse.From(inverseCurve);
  // An identity "curv" has no entries.
  flat.size = 12;
  flat.bytes[0] = 'c', flat.bytes[1] = 'u', flat.bytes[2] = 'r',
  flat.bytes[3] = 'v';

  // The table lists a colorant at a time, so this transposes it: rows become X, Y, Z and columns
  // red, green, blue. For instance c[1][0] is columns[1], the Y of red.
  double c[3][3];
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) c[r][j] = columns[3 * j + r];
  ChrelMatrix3by4 inverseMatrix;
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) inverseMatrix.c[r][j] = c[r][j];
  // Colorants that are linearly dependent have no inverse, and the B2A tags could not be made.
  if (!inverseMatrix.Invert()) ThrowChrelException(kChrelBadParameter);

  double m[3][3], offsets[3];
  uint32_t words[4][12];
  const double none[3] = {0, 0, 0};
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) m[r][j] = c[r][j] * kVideoLutXYZ;
  EncodeMatrix(words[0], m, none);  // colorimetric forward
  // Perceptual XYZ is the colorimetric value scaled and then raised by the black, so RGB zero
  // lands on the perceptual black. Scale and offset both take the lut encoding factor.
  for (int r = 0; r < 3; ++r) {
    for (int j = 0; j < 3; ++j)
      m[r][j] = c[r][j] * kVideoLutXYZ * kVideoBlackScale[r];
    offsets[r] = kPerceptualBlack[r] * kVideoLutXYZ;
  }
  EncodeMatrix(words[1], m, offsets);  // perceptual forward
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) m[r][j] = inverseMatrix.c[r][j] / kVideoLutXYZ;
  EncodeMatrix(words[2], m, none);  // colorimetric inverse
  // Solves the perceptual forward step for RGB: decode the lut value, subtract the black, divide
  // by the scale, then apply the inverse colorants. The scale is therefore indexed by the input
  // column j, not by the row as in the forward matrix.
  for (int r = 0; r < 3; ++r) {
    // The array still holds the forward offsets, and the sum below needs to start from zero.
    offsets[r] = 0;
    for (int j = 0; j < 3; ++j) {
      m[r][j] = inverseMatrix.c[r][j] / (kVideoLutXYZ * kVideoBlackScale[j]);
      // The black is in plain XYZ and the result is RGB, so no encoding factor appears here.
      offsets[r] -=
          inverseMatrix.c[r][j] * kPerceptualBlack[j] / kVideoBlackScale[j];
    }
  }
  EncodeMatrix(words[3], m, offsets);  // perceptual inverse

  // One lut serves two signatures, so the saturation intent (A2B2, B2A2) gets the same transform
  // as the perceptual one.
  CLutTag perceptualForward(context, ChrelFourCC("mAB "), 3, 3,
                            ChrelFourCC("A2B0"), ChrelFourCC("A2B2"));
  CLutTag colorimetricForward(context, ChrelFourCC("mAB "), 3, 3,
                              ChrelFourCC("A2B1"));
  CLutTag perceptualInverse(context, ChrelFourCC("mBA "), 3, 3,
                            ChrelFourCC("B2A0"), ChrelFourCC("B2A2"));
  CLutTag colorimetricInverse(context, ChrelFourCC("mBA "), 3, 3,
                              ChrelFourCC("B2A1"));
  // Pairs each lut with its curve and matrix. The words index runs colorimetric first, so the
  // perceptual luts take 1 and 3. In an mAB tag the M curves run before the matrix, in an mBA tag
  // after it, so they face the device side both times and the identity B curves face XYZ.
  struct {
    CLutTag* lut;
    const CurveBytes* m;
    const uint32_t* matrix;
  } luts[4] = {{&perceptualForward, &forward, words[1]},
               {&colorimetricForward, &forward, words[0]},
               {&perceptualInverse, &inverse, words[3]},
               {&colorimetricInverse, &inverse, words[2]}};
  for (auto& l : luts) {
    for (uint32_t i = 0; i < 3; ++i) {
      l.lut->SetBCurve(i, flat.bytes, flat.size);
      l.lut->SetMCurve(i, l.m->bytes, l.m->size);
    }
    l.lut->SetMatrix(l.matrix);
  }

  CChromaticAdaptationTag chad(kAdaptation);
  CTechnologyTag tech(technology);
  CImageStateTag state(ChrelFourCC("fpce"));

  writer.AddTag(&copyright);
  writer.AddTag(&description);
  // White goes in after the description for video but after the luts for film, which is the tag
  // order the header gives for that profile.
  if (video) writer.AddTag(&white);
  writer.AddTag(&perceptualForward);
  writer.AddTag(&colorimetricForward);
  writer.AddTag(&perceptualInverse);
  writer.AddTag(&colorimetricInverse);
  if (video) {
    writer.AddTag(&chad);
  } else {
    writer.AddTag(&white);
  }
  writer.AddTag(&tech);
  if (video) writer.AddTag(&state);
  ChrelProfileBytes bytes = writer.MakeProfileBytes();
  // Has to follow all other changes to the bytes, as the identifier is derived from the profile's
  // content.
  ChrelSetProfileID(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

}  // namespace

// The lookup comes first, so an unknown code throws before any curve or tag is made.
ChrelProfileBytes ChrelMakeVideoProfile(ChrelGlobals* context, uint32_t code) {
  const VideoCode& video = FindOrFail(code);
  double forward[7], inverse[7];
  ChrelVideoForwardCurve(code, forward);
  ChrelVideoInverseCurve(code, inverse);
  return MakeCurvesAndMatrixProfile(context, video.description,
                                    kColorants[video.system], forward, inverse,
                                    ChrelFourCC("vidc"), true);
}

ChrelProfileBytes ChrelMakePrintingDensityProfile(ChrelGlobals* context) {
  // Our own curves: a plain power law each way on the Rec. 709 colorants.
  const double forward[7] = {1.7, 1, 0, 0, 0, 0, 0};
  // With d at 0 the power segment covers all inputs from 0 up. The two curves undo each other: 0.5
  // ^ 1.7 is about 0.308, and 0.308 ^ (1 / 1.7) is about 0.5.
  const double inverse[7] = {1 / 1.7, 1, 0, 0, 0, 0, 0};
  return MakeCurvesAndMatrixProfile(context, kChrelPrintingDensityDescription,
                                    kColorants[2], forward, inverse,
                                    ChrelFourCC("fscn"), false);
}

}  // namespace chrel
