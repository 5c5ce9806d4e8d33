/*
 * Builds the steps that convert between Lab and XYZ encodings, scale whites and move the black
 * point. A Lab to XYZ chain is a matrix that mixes Lab into three lightness-like channels, a curve
 * on each and, where the white matters, a diagonal matrix; the reverse chains run the inverse
 * steps in opposite order. The compressed forms put black at 0.125 and white at 0.375, leaving
 * room for values beyond both that clipping would lose. The caller owns what is returned.
 */
#include "chrel/icc/icc_pcs_chains.h"

#include <cmath>

#include "chrel/core/chrel_lightness.h"
#include "chrel/icc/icc_step_matrix.h"

namespace chrel {

namespace {

// The scale of the compressed forms, and their Lab coefficients rounded
// through 1/65536 steps of it.
constexpr double kCompressedScale = 0.25;
constexpr double kCompressedLightnessScale = 0.25;
const double kCompressedA = std::round(0.25 * 0.59392 * 65536);  // 9731
const double kCompressedB = std::round(0.25 * 1.4848 * 65536);   // 24327

template <class Entry>
ICCStepSmall1DTable* MakeCurve(ChrelGlobals* context, uint32_t channel,
                               bool extended, Entry&& entry) {
  ICCStepSmall1DTable* step = MakeICCStepSmall1DTable(
      context, channel, extended ? kCurveSampledExtended : kCurveSampled);
  try {
    // The 2049 entries include both ends: entry 0 is x = 0, entry 1024 is 0.5 and entry 2048 is 1.
    for (uint32_t i = 0; i <= 2048; ++i) step->SetEntry(i, entry(i / 2048.0));
    if (extended) step->FitExtension();
  } catch (...) {
    delete step;
    throw;
  }
  return step;
}

ICCStep3by4Matrix* Diagonal(ChrelGlobals* context, const double d[3],
                            double offset, bool floatMode) {
  ChrelMatrix3by4 m;
  for (int r = 0; r < 3; ++r) {
    m.c[r][r] = d[r];
    m.c[r][3] = offset * d[r];
  }
  return MakeICCStep3by4Matrix(context, m, floatMode);
}

void CheckWhite(const int32_t white[3]) {
  // White is in 1/65536 units, so this admits values above 0 and below 2; zero would break the
  // divisions by white.
  for (int k = 0; k < 3; ++k)
    if (white[k] < 1 || white[k] > 131071)
      ThrowChrelException(kChrelBadProfile);
}

// Appends a curve made by `make` on each of the first three channels.
template <class Make>
void AppendCurves(ICCStepChain& chain, ChrelGlobals* context, bool extended,
                  Make make) {
  for (uint32_t c = 0; c < 3; ++c) chain.Append(make(context, c, extended));
}

}  // namespace

// L* is read with 160 as full scale and white comes out at 0.375: x = 0.625 is L* 100, which gives
// 1 * 0.375.
ICCStepSmall1DTable* MakeLStarToXYZCurve(ChrelGlobals* context,
                                         uint32_t channel, bool extended) {
  return MakeCurve(context, channel, extended, [](double x) {
    return ChrelLightnessInverse(160 * x) * 0.375;
  });
}

ICCStepSmall1DTable* MakeXYZToLStarCurve(ChrelGlobals* context,
                                         uint32_t channel, bool extended) {
  return MakeCurve(context, channel, extended,
                   [](double x) { return ChrelLightness(x * 8 / 3) / 160; });
}

// Black and white sit inside the range: x = 0.25 is L* 0 and gives 0.125, x = 0.5 is L* 100 and
// gives 0.375.
ICCStepSmall1DTable* MakeCompressedLStarToXYZCurve(ChrelGlobals* context,
                                                   uint32_t channel,
                                                   bool extended) {
  return MakeCurve(context, channel, extended, [](double x) {
    return ChrelLightnessInverse((x - 0.25) * 400) * kCompressedScale + 0.125;
  });
}

ICCStepSmall1DTable* MakeCompressedXYZToLStarCurve(ChrelGlobals* context,
                                                   uint32_t channel,
                                                   bool extended) {
  return MakeCurve(context, channel, extended, [](double x) {
    return ChrelLightness((x - 0.125) * 4) * kCompressedLightnessScale / 100 +
           0.25;
  });
}

ICCEngineStep* MakeLabToXYZChain(const int32_t white[3], ChrelGlobals* context,
                                 bool floatMode) {
  CheckWhite(white);
  ChrelMatrix3by4 m;
  (void)m.SetLabToLCompanded();  // a fixed invertible matrix
  // The chain object owns the steps until Release, so a throw while building the rest frees those
  // already made.
  ICCStepChain chain(MakeICCStep3by4Matrix(context, m, floatMode));
  AppendCurves(chain, context, floatMode, MakeLStarToXYZCurve);
  double d[3];
  // Turns the curves' 0.375 into the encoded white: for 65536 that is 65536/131070, about
  // 0.500008, where 131070 is 2 * 65535.
  for (int k = 0; k < 3; ++k) d[k] = white[k] / 131070.0 / 0.375;
  chain.Append(Diagonal(context, d, 0, floatMode));
  return chain.Release();
}

ICCEngineStep* MakeXYZToLabChain(ChrelGlobals* context, const int32_t white[3],
                                 bool floatMode) {
  CheckWhite(white);
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = 0.375 / (white[k] / 131070.0);
  ICCStepChain chain(Diagonal(context, d, 0, floatMode));
  AppendCurves(chain, context, floatMode, MakeXYZToLStarCurve);
  ChrelMatrix3by4 m;
  m.SetLCompandedToLab();
  chain.Append(MakeICCStep3by4Matrix(context, m, floatMode));
  return chain.Release();
}

ICCStep3by4Matrix* MakeWhiteScaleMatrix(const int32_t sourceWhite[3],
                                        const int32_t destinationWhite[3],
                                        ChrelGlobals* context, bool floatMode) {
  double d[3];
  for (int k = 0; k < 3; ++k) {
    if (sourceWhite[k] <= 0 || destinationWhite[k] <= 0)
      ThrowChrelException(kChrelBadProfile);
    d[k] = double(destinationWhite[k]) / sourceWhite[k];
  }
  return Diagonal(context, d, 0, floatMode);
}

ICCStep3by4Matrix* MakeBlackPointScaleMatrix(uint16_t a, ChrelGlobals* context,
                                             uint16_t b, bool floatMode) {
  // With the offset below, the matrix holds white at 0.375 and sends the luminance of b to that of
  // a. For a = 0 and b = 1028, s is about 1.0035, so darker values are pushed away from white.
  const double s = (1 - ChrelLightnessInverse(a * 100.0 / 32768)) /
                   (1 - ChrelLightnessInverse(b * 100.0 / 32768));
  ChrelMatrix3by4 m;
  for (int r = 0; r < 3; ++r) {
    m.c[r][r] = s;
    m.c[r][3] = (1 - s) * 0.375;
  }
  return MakeICCStep3by4Matrix(context, m, floatMode);
}

ICCStep3by4Matrix* MakeXYZToCompressedXYZMatrix(const int32_t white[3],
                                                ChrelGlobals* context,
                                                bool floatMode) {
  ChrelMatrix3by4 m;
  for (int r = 0; r < 3; ++r) {
    // The encoded white lands on 0.25 + 0.125 = 0.375 and zero on 0.125.
    m.c[r][r] = kCompressedScale / (white[r] / 131070.0);
    m.c[r][3] = 0.125;
  }
  return MakeICCStep3by4Matrix(context, m, floatMode);
}

ICCStep3by4Matrix* MakeCompressedXYZToXYZMatrix(const int32_t white[3],
                                                ChrelGlobals* context,
                                                bool floatMode) {
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = (white[k] / 131070.0) / kCompressedScale;
  return Diagonal(context, d, -0.125, floatMode);
}

ICCEngineStep* MakeLabToCompressedXYZChain(ChrelGlobals* context,
                                           bool floatMode) {
  // g is about 0.148 and e about -0.371. The g / 2 and e / 2 terms cancel when a and b are 0.5, so
  // a neutral colour gives three equal channels; L of 1 gives 0.5.
  const double g = 0.25 * kCompressedA / 16384;
  const double e = -0.25 * kCompressedB / 16384;
  ChrelMatrix3by4 m;
  const double rows[3][4] = {{0.25, g, 0, 0.25 - g / 2},
                             {0.25, 0, 0, 0.25},
                             {0.25, 0, e, 0.25 - e / 2}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m.c[r][c] = rows[r][c];
  ICCStepChain chain(MakeICCStep3by4Matrix(context, m, floatMode));
  AppendCurves(chain, context, floatMode, MakeCompressedLStarToXYZCurve);
  return chain.Release();
}

ICCEngineStep* MakeCompressedXYZToLabChain(ChrelGlobals* context,
                                           bool floatMode) {
  // Uses the same rounded coefficients as the forward matrix, so the two invert each other. Equal
  // channels of 0.5 give 4 * 0.5 - 1 = 1 for L and 0.5 for a and b.
  const double h = 1 / (0.25 * kCompressedA / 16384);
  const double l = 1 / (0.25 * kCompressedB / 16384);
  ChrelMatrix3by4 m;
  const double rows[3][4] = {{0, 4, 0, -1}, {h, -h, 0, 0.5}, {0, l, -l, 0.5}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m.c[r][c] = rows[r][c];
  ICCStepChain chain;
  AppendCurves(chain, context, floatMode, MakeCompressedXYZToLStarCurve);
  chain.Append(MakeICCStep3by4Matrix(context, m, floatMode));
  return chain.Release();
}

}  // namespace chrel
