/*
 * Turns a JPEG 2000 CIELab declaration into a version 4 input profile whose lookup tags do the Lab
 * decoding themselves. Parameters are checked first, then the illuminant gives a white and a
 * matrix to D50. The encoded L, a and b pass a two-point grid that forms scaled sums for X, Y and
 * Z, then M curves that undo the cube root, then a matrix that restores white, scale and
 * adaptation. The arrays `range`, `shift` and `top` tie these stages together, so a change to one
 * stage has to be matched in the others.
 */
#include "chrel/profiles/chrel_jpx_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_matrix.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/profiles/chrel_device_links.h"
#include "chrel/profiles/chrel_profile_tags.h"

namespace chrel {

namespace {

[[noreturn]] void BadParameter() { ThrowChrelException(kChrelBadParameter); }

// A temperature in kelvin with its chromaticity. The rows must rise in t without repeats, because
// the lookup searches upwards and divides by the difference of neighbouring temperatures.
struct LocusRow {
  double t, x, y;
};

// x of 2857 K is illuminant A's, which lies on the locus there.
constexpr LocusRow kLocus[31] = {
    {1515, 0.583, 0.395},       {1667, 0.56508, 0.40271},
    {1739, 0.5564, 0.40593},    {1818, 0.54712, 0.40882},
    {1905, 0.53723, 0.41131},   {2000, 0.52669, 0.41331},
    {2105, 0.51541, 0.41465},   {2222, 0.50338, 0.41525},
    {2353, 0.49059, 0.41498},   {2500, 0.47701, 0.41368},
    {2677, 0.46262, 0.41121},   {2857, 0.4476, 0.40742},
    {3077, 0.43156, 0.40216},   {3333, 0.41502, 0.39535},
    {3636, 0.39792, 0.3869},    {4000, 0.38045, 0.37676},
    {4444, 0.36276, 0.36496},   {5000, 0.3451, 0.35162},
    {5714, 0.32775, 0.3369},    {6667, 0.31101, 0.32116},
    {8000, 0.29518, 0.30477},   {10000, 0.28063, 0.28828},
    {11111, 0.27524, 0.28182},  {12500, 0.27011, 0.27547},
    {14286, 0.26526, 0.2693},   {16667, 0.2607, 0.26333},
    {20000, 0.25645, 0.25763},  {25000, 0.25251, 0.25222},
    {33333, 0.2489, 0.24714},   {50000, 0.2456, 0.2424},
    {100000, 0.24258, 0.23802},
};

// The adaptation is stored row by row and takes `white` to D50. For D65 the first row gives
// 1.04786 * 0.9505 + 0.0229 - 0.0502 * 1.0891, about 0.9642, the X of D50.
struct NamedIlluminant {
  uint32_t code;
  const char* name;
  double white[3];
  double adaptation[9];
};

const NamedIlluminant kIlluminants[] = {
    {0x00443530, "D50", {0.9642, 1, 0.8249}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {0x4632,
     "F2",
     {0.992, 1, 0.674},
     {0.96277, -0.0216189, 0.0456252, -0.028103, 1.01738, 0.0155825, 0.00831523,
      -0.0134852, 1.23166}},
    {0x4637,
     "F7",
     {0.9505, 1, 1.0872},
     {1.04757, 0.02278, -0.0499386, 0.0293996, 0.99052, -0.0169833, -0.00920214,
      0.0149925, 0.752993}},
    {0x5341,
     "A",
     {1.0985, 1, 0.3558},
     {0.877969, -0.0915185, 0.25652, -0.111733, 1.09244, 0.0851482, 0.0501791,
      -0.083725, 2.39883}},
    {0x5343,
     "C",
     {0.9807, 1, 1.1823},
     {1.03775, 0.0154206, -0.0583156, 0.0171036, 1.00559, -0.0189156,
      -0.0120221, 0.0204513, 0.690382}},
    {0x00443635,
     "D65",
     {0.9505, 1, 1.0891},
     {1.04785668, 0.022902, -0.0502155, 0.02955598, 0.9905058, -0.0170772,
      -0.00925367, 0.0150768, 0.7516471}},
    {0x00443735,
     "D75",
     {0.9496, 1, 1.2261},
     {1.07006, 0.0321351, -0.0685624, 0.0416884, 0.989088, -0.0233875,
      -0.0125358, 0.0202574, 0.665889}},
    {0x00463131,
     "F11",
     {1.0096, 1, 0.6437},
     {0.948494, -0.0309002, 0.0582586, -0.0409618, 1.02837, 0.0201674,
      0.0102416, -0.0163516, 1.29084}},
};

// The perceptual reference medium's black, row by row.
constexpr double kBlackScale[3] = {0.9965152457996266, 0.9965269,
                                   0.9965207903988362};
// Offsets in the PCS encoding, where 1.0 is stored as 32768/65535. Scale and offset together leave
// white in place: for Y, 0.9965269 * 0.500008 + 0.0017366 is again 0.500008, while black rises to
// 0.0017366.
constexpr double kBlackOffset[3] = {
    0.0016800256351567865, 0.0017365764980544747, 0.0014350218966964218};

struct Illuminant {
  std::string name;
  double white[3];
  double adaptation[9];
};

// Named codes are looked up first. Otherwise the high half must be the temperature mark and the
// low half is the kelvin value, so 0x43541388 gives 5000 and the name "5000K". An `illuminant`
// left at 0 matches neither form and is refused.
Illuminant FindIlluminant(uint32_t code) {
  Illuminant out;
  for (const NamedIlluminant& n : kIlluminants) {
    if (n.code != code) continue;
    out.name = n.name;
    for (int k = 0; k < 3; ++k) out.white[k] = n.white[k];
    for (int k = 0; k < 9; ++k) out.adaptation[k] = n.adaptation[k];
    return out;
  }
  if ((code & 0xFFFF0000u) != kChrelJPXTemperature) BadParameter();
  const double kelvin = double(code & 0xFFFF);
  char name[32];
  std::snprintf(name, sizeof name, "%.0lfK", kelvin);
  out.name = name;
  ChrelTemperatureWhite(kelvin, out.white);
  ChrelMatrix3by4 m;
  if (!MakeBradfordAdaptation(m, out.white, kChrelD50White)) BadParameter();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.adaptation[3 * r + c] = m.c[r][c];
  return out;
}

// A "curv" element with count 0: the identity.
const uint8_t kIdentityCurve[12] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

// Interpolates x and y linearly between the two rows around `kelvin`, then scales to Y = 1. For
// 7000 K the rows are 6667 and 8000, t is 333/1333 or about 0.25, and x comes to about 0.3071.
// Temperatures at or below the first row take that row, and the min holds those above the last row
// at its values.
void ChrelTemperatureWhite(double kelvin, double white[3]) {
  double x = kLocus[0].x, y = kLocus[0].y;
  if (kelvin > kLocus[0].t) {
    int i = 1;
    while (i < 30 && kLocus[i].t < kelvin) ++i;
    const LocusRow& a = kLocus[i - 1];
    const LocusRow& b = kLocus[i];
    const double t = std::min(1.0, (kelvin - a.t) / (b.t - a.t));
    x = a.x + (b.x - a.x) * t;
    y = a.y + (b.y - a.y) * t;
  }
  white[0] = x / y;
  white[1] = 1;
  white[2] = (1 - x - y) / y;
}

ChrelProfileBytes ChrelMakeJPXLabProfile(
    ChrelGlobals* context, const uint8_t bits[3],
    const ChrelJPXLabParameters* parameters) {
  // The lower limit also keeps the maxima below at 1 or more, so they can be divided by.
  for (int k = 0; k < 3; ++k)
    if (bits[k] < 1 || bits[k] > 38) BadParameter();
  const double maxL = std::ldexp(1.0, bits[0]) - 1;
  const double maxA = std::ldexp(1.0, bits[1]) - 1;
  const double maxB = std::ldexp(1.0, bits[2]) - 1;
  // The defaults decode L over 0..100, a over a range of 170 and b over 200. Offsets are fractions
  // of the channel maximum: with 8 bits oA is 128/255 and oB is (32 + 64)/255, or 96/255.
  double rL = 100, rA = 170, rB = 200, oL = 0;
  double oA = std::ldexp(1.0, bits[1] - 1) / maxA;
  double oB =
      (std::ldexp(1.0, bits[2] - 3) + std::ldexp(1.0, bits[2] - 2)) / maxB;
  uint32_t illuminantCode = kChrelJPXIlluminantD50;
  if (parameters) {
    const ChrelJPXLabParameters& p = *parameters;
    // Zero ranges would divide below; the limits need more than 32 bits
    // for deep channels.
    if (p.rangeL == 0 || p.rangeA == 0 || p.rangeB == 0) BadParameter();
    const uint64_t mL = (uint64_t(1) << bits[0]) - 1;
    const uint64_t mA = (uint64_t(1) << bits[1]) - 1;
    const uint64_t mB = (uint64_t(1) << bits[2]) - 1;
    // The a and b offsets may exceed the channel maximum: with 8 bits and rangeA 170 the limit is
    // 255 * 500 / 170 + 255 = 1005. The zero test above must come first because these limits
    // divide by the ranges.
    if (p.rangeL > 100 * mL || p.offsetL > mL || p.rangeA > 1000 * mA ||
        p.offsetA > mA * 500 / p.rangeA + mA || p.rangeB > 400 * mB ||
        p.offsetB > mB * 200 / p.rangeB + mB)
      BadParameter();
    rL = p.rangeL;
    rA = p.rangeA;
    rB = p.rangeB;
    oL = p.offsetL / maxL;
    oA = p.offsetA / maxA;
    oB = p.offsetB / maxB;
    illuminantCode = p.illuminant;
  }
  const Illuminant illuminant = FindIlluminant(illuminantCode);

  // With encoded values v, f(Y) is (L + 16)/116, f(X) adds a/500 and f(Z) subtracts b/200. `range`
  // is the span of each sum as v runs over 0..1, and `shift` gathers the offsets. Since b enters
  // negatively, Z uses 1 - v and 1 - oB to keep the grid values from going below 0.
  const double range[3] = {rL / 116 + rA / 500, rL / 116, rL / 116 + rB / 200};
  const double shift[3] = {rL * oL / 116 + rA * oA / 500, rL * oL / 116,
                           rL * oL / 116 + rB * (1 - oB) / 200};
  // The value of f where the grid output is 1. With default parameters at 8 bits it is about 1.169
  // for X, 1 for Y and 1.376 for Z.
  double top[3];
  for (int k = 0; k < 3; ++k) top[k] = range[k] - shift[k] + 16.0 / 116;

  const ChrelProfileHeader header = ChrelMakeEngineHeader(
      0x04000000, ChrelFourCC("scnr"), ChrelFourCC("3CLR"), ChrelFourCC("XYZ "),
      ChrelCalendarTime{2002, 9, 1}, 1);
  ChrelProfileWriter writer(context, header);

  char text[256];
  if (parameters) {
    const ChrelJPXLabParameters& p = *parameters;
    std::snprintf(text, sizeof text,
                  "JPX CIELAB bits/ch:(%u,%u,%u) RL:%u OL:%u Ra:%u Oa:%u "
                  "Rb:%u Ob:%u IL:%s",
                  bits[0], bits[1], bits[2], p.rangeL, p.offsetL, p.rangeA,
                  p.offsetA, p.rangeB, p.offsetB, illuminant.name.c_str());
  } else {
    std::snprintf(text, sizeof text,
                  "JPX CIELAB bits/ch:(%u,%u,%u) default parameters", bits[0],
                  bits[1], bits[2]);
  }
  CCopyrightMLUCTag copyright(context, 2002);
  CDescriptionMLUCTag description(context, text);
  // The media white is D50 because the values are already adapted; the file's own illuminant shows
  // up in the adaptation tag instead.
  CXYZTag white(ChrelFourCC("wtpt"), 0.9642, 1, 0.8249);
  CChromaticAdaptationTag chad(illuminant.adaptation);

  // The corners of the 2 x 2 x 2 grid (L, a, b bits; b fastest).
  uint16_t corners[24];
  // Each output is a linear function of the inputs, so two points per axis are enough for
  // interpolation to reproduce it. With the defaults, the corner L = 1, a = 0 has X =
  // 0.86207/1.20207, stored as 46999.
  for (int n = 0; n < 8; ++n) {
    const double L = n >> 2, a = (n >> 1) & 1, b = n & 1;
    const double v[3] = {(rL / 116 * L + rA / 500 * a) / range[0], L,
                         (rL / 116 * L + rB / 200 * (1 - b)) / range[2]};
    for (int c = 0; c < 3; ++c)
      corners[3 * n + c] = uint16_t(v[c] * 65535 + 0.5);
  }
  const uint8_t grid[3] = {2, 2, 2};

  double curveParameters[3][7];
  for (int k = 0; k < 3; ++k) {
    const double m = top[k], m3 = m * m * m, r = range[k], h = shift[k];
    // Parameters g, a, b, c, d, e, f of parametric function 4: (aX + b)^g + e from d upwards, cX +
    // f below. This is the inverse of the CIELab function, cubic from f = 24/116 and linear with
    // slope 108/841 below it. Dividing by m or m3 makes the curve reach exactly 1 at X = 1.
    const double p[7] = {3,
                         r / m,
                         (16.0 / 116 - h) / m,
                         r * 108.0 / 841 / m3,
                         (h + 8.0 / 116) / r,
                         0,
                         -h * 108.0 / 841 / m3};
    for (int i = 0; i < 7; ++i) curveParameters[k][i] = p[i];
  }
  std::vector<uint8_t> mBytes[3];
  for (int k = 0; k < 3; ++k) {
    CParametricCurveTag curve(ChrelFourCC("para"));
    curve.SetFunction(4, curveParameters[k]);
    mBytes[k].resize(curve.GetSize());
    ChrelPtrStream stream(mBytes[k].data(), uint32_t(mBytes[k].size()),
                          kChrelWritable);
    curve.Write(stream);
  }

  uint32_t colorimetric[12] = {}, perceptual[12] = {};
  // PCS XYZ stores 1.0 as 32768 of 65535. The matrix also multiplies back the top cubed that the
  // curves divided out, and applies the illuminant's white before its adaptation.
  const double scale = 32768.0 / 65535.0;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      const double e = illuminant.adaptation[3 * r + k] * top[k] * top[k] *
                       top[k] * illuminant.white[k] * scale;
      colorimetric[3 * r + k] = ChrelEncodeS15Fixed16(e);
      perceptual[3 * r + k] = ChrelEncodeS15Fixed16(e * kBlackScale[r]);
    }
    colorimetric[9 + r] = ChrelEncodeS15Fixed16(0);
    perceptual[9 + r] = ChrelEncodeS15Fixed16(kBlackOffset[r]);
  }

  // One element serves both A2B0 and A2B2, with black raised to the reference medium's; A2B1 gets
  // the unscaled matrix.
  CLutTag perceptualLut(context, ChrelFourCC("mAB "), 3, 3, ChrelFourCC("A2B0"),
                        ChrelFourCC("A2B2"));
  CLutTag colorimetricLut(context, ChrelFourCC("mAB "), 3, 3,
                          ChrelFourCC("A2B1"));
  for (CLutTag* lut : {&perceptualLut, &colorimetricLut}) {
    for (int k = 0; k < 3; ++k) {
      lut->SetACurve(k, kIdentityCurve, 12);
      lut->SetBCurve(k, kIdentityCurve, 12);
      lut->SetMCurve(k, mBytes[k].data(), uint32_t(mBytes[k].size()));
    }
    lut->SetCLUT(grid, 2, corners);
  }
  perceptualLut.SetMatrix(perceptual);
  colorimetricLut.SetMatrix(colorimetric);

  writer.AddTag(&copyright);
  writer.AddTag(&description);
  writer.AddTag(&white);
  writer.AddTag(&chad);
  writer.AddTag(&perceptualLut);
  writer.AddTag(&colorimetricLut);
  ChrelProfileBytes bytes = writer.MakeProfileBytes();
  // The ID is derived from the profile's contents, so it is set last, on the finished bytes.
  ChrelSetProfileID(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

}  // namespace chrel
