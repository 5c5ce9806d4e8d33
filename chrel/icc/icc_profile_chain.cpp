/*
 * Turns one ICC profile, read in a given direction, into a linked chain of engine steps.
 * BuildProfileChain checks version, class and spaces, reports the connection space and white, and
 * hands the chosen tag to the table, multi-process-element, matrix/TRC or gray builder. The
 * builders append steps in the order in which a pixel passes through them, and the curve readers
 * supply the one-dimensional steps through the curve makers. Unfinished chains sit in ICCStepChain
 * holders until Release, and malformed data leaves through Bad as an exception. The stream
 * position is shared state: the positioned read helpers move it, and sequential reads carry on
 * from there.
 */
#include "chrel/icc/icc_profile_chain.h"

#include <cmath>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_matrix.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/icc/icc_step_md_table.h"
#include "chrel/icc/icc_step_mpe_curve.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/profiles/chrel_profile.h"

namespace chrel {

namespace {

constexpr uint32_t kMft1 = ChrelFourCC("mft1");
constexpr uint32_t kMft2 = ChrelFourCC("mft2");
constexpr uint32_t kMAB = ChrelFourCC("mAB ");
constexpr uint32_t kMBA = ChrelFourCC("mBA ");
constexpr uint32_t kParf = ChrelFourCC("parf");
constexpr uint32_t kSamf = ChrelFourCC("samf");

// A white component (s15Fixed16) as an engine value.
constexpr double kWhiteScale = 131070.0;

// Marked noreturn so that functions with a result, such as ReadCurveElement, may end in a call to
// it.
[[noreturn]] void Bad() { ThrowChrelException(kChrelBadProfile); }

// The cast to signed comes first so that negative coefficients survive: 0xFFFF0000 gives -1.0, not
// 65535.0.
double S15(uint32_t v) { return double(int32_t(v)) / 65536.0; }

// Bytes of the tag from `at` on; 'bPro' when `at` lies beyond the tag.
uint32_t Remaining(uint32_t tagSize, uint64_t at) {
  // An offset equal to the tag size passes and yields 0 bytes; the size checks of the readers have
  // to deal with that. The offset is 64-bit so that a product of counts cannot wrap before this
  // comparison.
  if (at > tagSize) Bad();
  return uint32_t(tagSize - at);
}

// 16-bit value at a place of a stream.
uint16_t U16At(ChrelStream& s, uint32_t at) {
  // The position stays just behind the value read, and several callers rely on it to continue with
  // the data that follows.
  s.SetPosition(at);
  return s.GetUInt16();
}
uint32_t U32At(ChrelStream& s, uint32_t at) {
  s.SetPosition(at);
  return s.GetUInt32();
}
uint8_t U8At(ChrelStream& s, uint32_t at) {
  s.SetPosition(at);
  return s.GetUInt8();
}

ICCStep3by4Matrix* MatrixStep(ChrelGlobals* context, const ChrelMatrix3by4& m,
                              bool precision) {
  return MakeICCStep3by4Matrix(context, m, precision);
}

// Channel values of one pixel through a chain.
void RunProfileChain(ICCEngineStep* chain, float pixel[16]) {
  // Works in place on a buffer of 16 floats, so a caller must fill the unused channels too. A null
  // chain leaves the pixel unchanged, which LegacyLabInput needs when it has added no corrections.
  for (ICCEngineStep* s = chain; s; s = s->Next()) s->Evaluate(pixel, 1, 16);
}

// `count` curve elements in a row, each padded to four bytes.
void AppendCurveSet(ICCStepChain& chain, ChrelProfile& profile,
                    uint32_t tagOffset, uint32_t tagSize, uint32_t at,
                    uint32_t count, bool precision, bool notAfterTable) {
  // The position of a later curve is known only after the one before it has been parsed, so the
  // curves must be read in order.
  uint64_t place = at;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t size = Remaining(tagSize, place);
    // ReadCurveElement takes the bytes available in size and replaces them with the bytes it used.
    // A "curv" with 3 entries uses 12 + 6 = 18 bytes, so the next curve starts 20 bytes on.
    chain.Append(ReadCurveElement(profile, tagOffset + uint32_t(place), size, i,
                                  precision, notAfterTable));
    place += (uint64_t(size) + 3) & ~uint64_t(3);
  }
}

// The nine coefficients and three offsets of an "mAB "/"mBA " matrix.
ChrelMatrix3by4 ReadLutMatrix(ChrelStream& s, uint32_t at) {
  // The file stores the nine coefficients row by row and then the three offsets together, while
  // the engine matrix keeps each offset in column 3 of its row.
  ChrelMatrix3by4 m;
  s.SetPosition(at);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.c[r][c] = S15(s.GetUInt32());
  for (int r = 0; r < 3; ++r) m.c[r][3] = S15(s.GetUInt32());
  return m;
}

// The Lab-input corrections of a legacy lut used as PCS input.
void LegacyLabInput(ChrelGlobals* context, ICCStepChain& inputCurves, bool mft2,
                    uint32_t gridCount, bool precision, ICCStepChain& before,
                    ICCStepChain& after) {
  // Probes the input curves with a single colour and returns the channel values that would reach
  // the table. The curves stay with their holder, so the same chain can be probed again and
  // appended later.
  auto through = [&](ICCEngineStep* first, float l, float a, float b,
                     float out[16]) {
    for (int k = 0; k < 16; ++k) out[k] = 0;
    out[0] = l, out[1] = a, out[2] = b;
    RunProfileChain(first, out);
  };
  if (mft2) {
    float p[16];
    // 65280/65535 is L* = 100 in the version 2 encoding, with a* and b* neutral at 32768/65535.
    through(inputCurves.Get(), 65280.0f / 65535, 32768.0f / 65535,
            32768.0f / 65535, p);
    // The L* factor 65280/65535 is left out when the curve leaves that white below 65408/65535 on
    // a grid of 3 or more. With an identity curve, 0.99611 is below 0.99806, so working L* = 1.0
    // passes unscaled and lands on the last grid node.
    const bool reachesTopLate = gridCount >= 3 && p[0] < 65408.0f / 65535;
    if (!reachesTopLate)
      before.Append(MakeScaledRamp(context, 0, 0.9961089494163424, precision));
  }
  // The factor moves the working neutral 0.5 to the neutral the table was built for: 65536/65535
  // gives 32768/65535, and 256/255 gives 128/255. This choice by tag type holds unless the grid
  // test below finds a clear answer.
  double factor = mft2 ? 1.0000152590218967 : 1.003921568627451;
  if (gridCount >= 3) {
    const float candidates[3] = {0.5f, 32768.0f / 65535, 128.0f / 255};
    double d[3];
    // Each candidate neutral goes through the a* curve, and its distance from the nearest grid
    // node is measured. With identity curves and 33 nodes, 0.5 falls on node 16 exactly, so the
    // factor is 1. With 256 nodes, 0.5 falls at 127.5 but 128/255 at node 128, so the factor is
    // 256/255.
    for (int k = 0; k < 3; ++k) {
      float p[16];
      through(inputCurves.Get(), 1.0f, candidates[k], candidates[k], p);
      const double v = double(p[1]) * (gridCount - 1);
      d[k] = std::fabs(v - std::nearbyint(v));
    }
    // A candidate must lie within a quarter of a cell of a node, and a tie goes to the earlier
    // one, so no scaling wins over scaling. The result of the a* channel is used for b* as well.
    if (d[0] < 0.25 && d[0] <= d[1] && d[0] <= d[2])
      factor = 1.0;
    else if (d[1] < 0.25 && d[1] <= d[0] && d[1] <= d[2])
      factor = 1.0000152590218967;
    else if (d[2] < 0.25 && d[2] <= d[0] && d[2] <= d[1])
      factor = 1.003921568627451;
  }
  if (factor != 1.0) {
    before.Append(MakeScaledRamp(context, 1, factor, precision));
    before.Append(MakeScaledRamp(context, 2, factor, precision));
  }
  // Second stage: a small remaining error of the neutral is removed behind the input curves, so
  // that grays hit a grid node and are not interpolated between tinted neighbours.
  if (gridCount >= 3) {
    // The curves so far: corrections, then the input curves.
    float p[16] = {1.0f, 0.5f, 0.5f};
    // The corrections must run before the curves here, because the final chain has them in that
    // order.
    RunProfileChain(before.Get(), p);
    RunProfileChain(inputCurves.Get(), p);
    for (uint32_t ch = 1; ch <= 2; ++ch) {
      const double v = double(p[ch]) * (gridCount - 1);
      // Neutrals that round to the first or last node are left alone; the comparison is written so
      // that NaN is skipped too.
      if (!(v > 0.5 && v < gridCount - 1.5)) continue;
      const double r = std::nearbyint(v) / v;
      // Corrections above one percent are refused, as are those that round to 1 in steps of
      // 1/1048576. On 33 nodes a neutral of 0.499 lies at 15.968, so the ramp gets 16/15.968,
      // about 1.002.
      if (r >= 0.99 && r <= 1.01 && std::lround(r * 1048576.0) != 1048576)
        after.Append(MakeScaledRamp(context, ch, r, precision));
    }
  }
}

// The value of a formula segment at x, as the curve kernel computes it.
float FormulaAt(int32_t type, const float* p, float x) {
  // Type 0 is a power of a linear term, type 1 a logarithm of a power, and the default an
  // exponential. ReadSegmentedCurve uses the result as the first sample of a following sampled
  // segment, so rounding that differs from the kernel would leave a small step at the breakpoint.
  switch (type) {
    case 0:
      return float(std::pow(double(p[1] * x + p[2]), double(p[0]))) + p[3];
    case 1:
      return p[1] *
                 float(std::log10(double(
                     p[2] * float(std::pow(double(x), double(p[0]))) + p[3]))) +
             p[4];
    default:
      return p[0] * float(std::pow(double(p[1]), double(p[2] * x + p[3]))) +
             p[4];
  }
}

bool IsInteger(float g) { return std::floor(g) == g; }

// The conditions under which a formula segment is defined over its range.
void CheckFormula(int32_t type, const float* p, uint32_t s, uint32_t count,
                  const float* breaks) {
  // Segment s runs from breaks[s - 1] to breaks[s]; the first has no lower end and the last no
  // upper end. The 0 used for an absent end must not be read as a limit, which is why the tests
  // below look at hasLower and hasUpper first.
  const bool hasLower = s > 0, hasUpper = s + 1 < count;
  const float x0 = hasLower ? breaks[s - 1] : 0.0f;
  const float x1 = hasUpper ? breaks[s] : 0.0f;
  if (type == 0) {
    const float g = p[0], a = p[1], b = p[2];
    // A fractional exponent needs a base of at least 0 over the whole range. The base is linear in
    // x, so testing its smallest end is enough: the lower end for a > 0, the upper for a < 0. If
    // that end is open, the base falls without limit and the curve is refused.
    if (!IsInteger(g)) {
      if (a > 0) {
        if (!hasLower || b + a * x0 < 0) Bad();
      } else if (a == 0) {
        if (b < 0) Bad();
      } else {
        if (!hasUpper || b + a * x1 < 0) Bad();
      }
    }
    // A negative exponent has a pole where a x + b = 0, at z = -b/a. It must lie outside the
    // range, which is open at the lower break and closed at the upper. With a = 1 and b = -0.5 the
    // pole is at 0.5: a segment starting at 0.5 passes, one ending there fails.
    if (g < 0) {
      if (a == 0) {
        if (b == 0) Bad();
      } else {
        if (count <= 1) Bad();
        const float z = -b / a;
        if (!hasLower) {
          if (!(z > x1)) Bad();
        } else if (!hasUpper) {
          if (!(z <= x0)) Bad();
        } else if (x0 < z && z <= x1) {
          Bad();
        }
      }
    }
  } else if (type == 1) {
    const float g = p[0], b = p[2], c = p[3];
    if (!IsInteger(g) && (!hasLower || x0 < 0)) Bad();
    // Open ends are tested at -10000 and 10000. The negated comparison below also turns away NaN,
    // which a negative x with a fractional exponent would produce.
    const float lo = hasLower ? x0 : -10000.0f;
    const float hi = hasUpper ? x1 : 10000.0f;
    for (float x : {lo, hi}) {
      const double v = double(b) * std::pow(double(x), double(g)) + c;
      if (!(v >= 0)) Bad();
    }
  } else if (type == 2) {
    // A negative base has a real power for integer exponents, so the exponent must be a constant
    // integer, with no dependence on x.
    if (p[1] < 0 && (p[2] != 0 || !IsInteger(p[3]))) Bad();
  } else {
    Bad();
  }
}

// A "curf" at `at` of the element stream into a step for `channel`.
ICCStepMPECurve* ReadSegmentedCurve(ChrelGlobals* context, ChrelStream& s,
                                    uint32_t at, uint32_t end,
                                    uint32_t channel) {
  if (U32At(s, at) != ChrelFourCC("curf")) Bad();
  const uint32_t count = U16At(s, at + 8);
  // No segments would leave -1 breakpoints.
  if (count == 0) Bad();
  // Summed in 64 bits and checked before the vector is allocated, so a large count cannot wrap or
  // reserve more than the element could hold.
  if (uint64_t(at) + 12 + 4 * uint64_t(count - 1) > end) Bad();
  std::vector<float> breaks(count - 1);
  s.SetPosition(at + 12);
  for (uint32_t k = 0; k + 1 < count; ++k) {
    breaks[k] = s.GetFloat();
    // Breakpoints must rise strictly. The negated comparison rejects NaN from the second one on;
    // the isnan test below is needed for the first, which has no predecessor.
    if (k > 0 && !(breaks[k] > breaks[k - 1])) Bad();
    if (std::isnan(breaks[k])) Bad();
  }
  // The holder owns the curve while segments are read, so an exception from a bad segment does not
  // leak it.
  ICCStepChain holder(MakeMPECurve(context, channel, count, breaks.data()));
  auto* curve = static_cast<ICCStepMPECurve*>(holder.Get());
  float lastValue = 0.0f;  // the curve at the end of the previous segment
  // The segments follow the breakpoints directly. With one segment there are no breakpoints, and
  // this is still right because the position was set to at + 12.
  uint32_t place = s.Position();
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t type = U32At(s, place);
    if (type == kParf) {
      const uint32_t function = U16At(s, place + 8);
      if (function > 2) Bad();
      const int32_t n = function == 0 ? 4 : 5;
      float p[5] = {};
      s.SetPosition(place + 12);
      for (int32_t j = 0; j < n; ++j) p[j] = s.GetFloat();
      CheckFormula(int32_t(function), p, k, count, breaks.data());
      // Segments must be added in file order, and the formula is checked first because the check
      // needs the segment's place among the breakpoints.
      curve->AddSegment(MakeFormulaSegment(context, int32_t(function), n, p));
      if (k + 1 < count) lastValue = FormulaAt(int32_t(function), p, breaks[k]);
      place += 12 + 4 * uint32_t(n);
    } else if (type == kSamf) {
      // A sampled segment needs a breakpoint on both sides and a value to start from, so it can be
      // neither first nor last.
      if (k == 0 || k + 1 == count) Bad();
      const uint32_t n = U32At(s, place + 8);
      // The count is checked against the element's bytes before any
      // allocation.
      if (uint64_t(place) + 12 + 4 * uint64_t(n) > end || n == 0) Bad();
      // The file leaves out the sample at the lower breakpoint, and the end value of the previous
      // segment takes its place. For n = 4 the element has 12 + 16 = 28 bytes and the segment gets
      // 5 samples.
      std::vector<float> samples(size_t(n) + 1);
      samples[0] = lastValue;
      for (uint32_t j = 0; j < n; ++j) samples[j + 1] = s.GetFloat();
      curve->AddSegment(MakeSampledSegment(context, n + 1, samples.data()));
      lastValue = samples[n];
      place += 12 + 4 * n;
    } else {
      Bad();
    }
  }
  return static_cast<ICCStepMPECurve*>(holder.Release());
}

ICCEngineStep* MatrixTRCChain(ChrelProfile& profile, int32_t direction,
                              const int32_t white[3], bool precision) {
  ChrelGlobals* context = profile.Owner();
  // Each tag holds the XYZ of one colorant, which becomes a column of the RGB to XYZ matrix; hence
  // the swapped indices below.
  int32_t columns[3][3];
  const uint32_t tags[3] = {ChrelFourCC("rXYZ"), ChrelFourCC("gXYZ"),
                            ChrelFourCC("bXYZ")};
  for (int k = 0; k < 3; ++k)
    if (!profile.ReadXYZTag(tags[k], columns[k])) Bad();
  ChrelMatrix3by4 m;
  // Brings the colorants into PCS XYZ: 1.0 is 65536 in the tag, and 65536/131070 = 32768/65535.
  // The white scaling comes before the inversion further down, so both directions start from the
  // same adjusted matrix.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.c[r][c] = columns[c][r] / kWhiteScale;
  (void)m.ScaleRowsToWhite(white[0] / kWhiteScale, white[1] / kWhiteScale,
                           white[2] / kWhiteScale, 0.02);
  const uint32_t trcs[3] = {ChrelFourCC("rTRC"), ChrelFourCC("gTRC"),
                            ChrelFourCC("bTRC")};
  ICCStepChain chain;
  if (direction == kDirectionToPCS) {
    for (uint32_t k = 0; k < 3; ++k)
      chain.Append(ReadTRCTag(profile, profile.FindTag(trcs[k]),
                              profile.TagSize(trcs[k]), k, precision));
    chain.Append(MatrixStep(context, m, precision));
  } else {
    // Colorants that are linearly dependent have no inverse, so such a profile cannot be used from
    // the connection space.
    if (!m.Invert()) Bad();
    chain.Append(MatrixStep(context, m, precision));
    for (uint32_t k = 0; k < 3; ++k) {
      ICCStep1DTable* curve =
          ReadTRCTag(profile, profile.FindTag(trcs[k]),
                     profile.TagSize(trcs[k]), k, precision);
      // The chain takes the curve before it is inverted, so that it has an owner if the inversion
      // throws.
      chain.Append(curve);
      curve->Invert();
    }
  }
  return chain.Release();
}

ICCEngineStep* GrayChain(ChrelProfile& profile, int32_t direction,
                         const int32_t white[3], bool precision) {
  ChrelGlobals* context = profile.Owner();
  const uint32_t tag = ChrelFourCC("kTRC");
  const bool lab = profile.ConnectionSpace() == kChrelSpaceLab;
  ChrelMatrix3by4 m;
  ICCStepChain chain;
  if (direction == kDirectionToPCS) {
    chain.Append(ReadTRCTag(profile, profile.FindTag(tag), profile.TagSize(tag),
                            0, precision));
    // For Lab, gray drives L* alone while a* and b* are held at 0.5, the neutral of working Lab.
    if (lab) {
      m.c[0][0] = 1;
      m.c[1][3] = 0.5;
      m.c[2][3] = 0.5;
    } else {
      // Gray 1 gives the illuminant and lower values scale it, so the result keeps the white's
      // chromaticity.
      for (int r = 0; r < 3; ++r) m.c[r][0] = white[r] / kWhiteScale;
    }
    chain.Append(MatrixStep(context, m, precision));
  } else {
    // The way back reads a single component: L* for Lab, or Y divided by the white's Y for XYZ. A
    // white with Y = 0 sets no coefficient, which avoids a division by zero.
    if (lab)
      m.c[0][0] = 1;
    else if (white[1] != 0)
      m.c[0][1] = kWhiteScale / white[1];
    chain.Append(MatrixStep(context, m, precision));
    ICCStep1DTable* curve = ReadTRCTag(profile, profile.FindTag(tag),
                                       profile.TagSize(tag), 0, precision);
    chain.Append(curve);
    curve->Invert();
  }
  return chain.Release();
}

}  // namespace

// ---- Curve makers ----------------------------------------------------------

ICCStepSmall1DTable* MakeEmptyCurve(ChrelGlobals* context, uint32_t channel,
                                    ICCCurveType type) {
  return MakeICCStepSmall1DTable(context, channel, type);
}

ICCStepSmall1DTable* MakeInvertedRamp(ChrelGlobals* context, uint32_t channel,
                                      bool precision) {
  // Complement turns the ramp x into 1 - x; the extension is fitted last so that it follows the
  // falling ramp.
  ICCStepSmall1DTable* step = MakeIdentityCurve(context, channel);
  step->Complement();
  if (precision) {
    step->SetType(kCurveSampledExtended);
    step->FitExtension();
  }
  return step;
}

ICCStepSmall1DTable* MakeScaledRamp(ChrelGlobals* context, uint32_t channel,
                                    double scale, bool precision) {
  // s x on both sides of 0, evaluated by formula with the flag.
  return MakeSplitPowerCurve(context, channel, 1.0, scale, 0.0, scale, 0.0, 0.0,
                             0.0, precision, false);
}

ICCStepSmall1DTable* MakeType1Curve(ChrelGlobals* context, uint32_t channel,
                                    double gamma, double a, double b,
                                    bool precision, bool notAfterTable) {
  return MakeOffsetPowerCurve(context, channel, gamma, a, b, 0.0, precision,
                              notAfterTable);
}

ICCStepSmall1DTable* MakeType3Curve(ChrelGlobals* context, uint32_t channel,
                                    double gamma, double a, double b, double c,
                                    double d, bool precision,
                                    bool notAfterTable) {
  return MakeSplitPowerCurve(context, channel, gamma, a, b, c, d, 0.0, 0.0,
                             precision, notAfterTable);
}

ICCStep1DTable* MakeCurveFromSamples(ChrelGlobals* context, uint32_t channel,
                                     uint32_t count, const uint16_t* samples,
                                     bool precision) {
  // Up to and including 2048 entries the small table is used, above that the large one. Callers
  // that later invert the curve work through the common base type and need not know which they
  // got.
  if (count > 2048)
    return MakeLargeSampledCurve(context, channel, count, samples, precision);
  return MakeSampledCurve(context, channel, count, samples, precision);
}

ICCStepSmall1DTable* MakeLabToRealCurve(ChrelGlobals* context, uint32_t channel,
                                        bool precision) {
  // Lightness goes from 0..1 to 0..100.
  if (channel == 0) return MakeScaledRamp(context, 0, 100.0, precision);
  // 255 x - 128 on both sides of the neutral value.
  return MakeSplitPowerCurve(context, channel, 1.0, 255.0, -128.0, 255.0,
                             128.0 / 255.0, 0.0, -128.0, precision, false);
}

ICCStepSmall1DTable* MakeRealToLabCurve(ChrelGlobals* context, uint32_t channel,
                                        bool precision) {
  if (channel == 0) return MakeScaledRamp(context, 0, 0.01, precision);
  // The inverse of the curve above for values from -128 up, with 0 going to 128/255. Below -128
  // slope and offset are 0, so the result stays at 0 rather than turning negative.
  return MakeSplitPowerCurve(context, channel, 1.0, 1.0 / 255.0, 128.0 / 255.0,
                             0.0, -128.0, 0.0, 0.0, precision, false);
}

ICCStepSmall1DTable* MakeSRGBCurve(ChrelGlobals* context, uint32_t channel,
                                   bool precision) {
  // Decodes to linear light. The coefficients are 1/1.055, 0.055/1.055 and 1/12.92, so 1.0 gives
  // (0.947867 + 0.052133)^2.4 = 1.
  return MakeType3Curve(context, channel, 2.4, 0.9478672985781991,
                        0.05213270142180095, 0.07739938080495357, 0.03928,
                        precision, true);
}

ICCStepSmall1DTable* MakeRec709Curve(ChrelGlobals* context, uint32_t channel,
                                     bool precision) {
  // The same form with 1/1.099, 0.099/1.099 and 1/4.5, and the exponent 1/0.45. The split 0.081
  // gives 0.081/4.5 = 0.018 on the linear piece.
  return MakeType3Curve(context, channel, 2.2222222222222223,
                        0.9099181073703367, 0.09008189262966333,
                        0.2222222222222222, 0.081, precision, true);
}

// ---- Curve readers ---------------------------------------------------------

ICCStep1DTable* ReadCurveElement(ChrelProfile& profile, uint32_t offset,
                                 uint32_t& size, uint32_t channel,
                                 bool precision, bool notAfterTable) {
  ChrelGlobals* context = profile.Owner();
  ChrelProfileTagStream s(profile, offset, size);
  const uint32_t type = s.GetUInt32();
  if (type == ChrelFourCC("curv")) {
    const uint32_t n = U32At(s, 8);
    if (n > 65536) Bad();
    // The 64-bit sum must be checked before the vector is sized; 3 entries need 18 bytes. Counts
    // of 0 and 1 are let through and handed to the curve maker as they are.
    if (12 + 2 * uint64_t(n) > size) Bad();
    std::vector<uint16_t> entries(n);
    // Reading the count at 8 left the position at 12, where the entries begin, so no other read
    // may come in between.
    s.GetUInt16Array(n, entries.data());
    // Reports the unpadded length to AppendCurveSet, which adds the padding itself.
    size = 12 + 2 * n;
    return MakeCurveFromSamples(context, channel, n, entries.data(), precision);
  }
  if (type == ChrelFourCC("para")) {
    // Parameter counts of functions 0 to 4; function 3, for example, takes 5 values and uses 12 +
    // 20 = 32 bytes.
    static constexpr uint32_t kCounts[5] = {1, 3, 4, 5, 7};
    const uint32_t function = U16At(s, 8);
    if (function > 4) Bad();
    const uint32_t count = kCounts[function];
    double p[7] = {};
    s.SetPosition(12);
    for (uint32_t k = 0; k < count; ++k) p[k] = S15(s.GetUInt32());
    size = 12 + 4 * count;
    switch (function) {
      case 0:
        return MakeGammaCurve(context, channel, p[0], precision, notAfterTable);
      case 1:
        return MakeType1Curve(context, channel, p[0], p[1], p[2], precision,
                              notAfterTable);
      case 2:
        return MakeOffsetPowerCurve(context, channel, p[0], p[1], p[2], p[3],
                                    precision, notAfterTable);
      case 3:
        return MakeType3Curve(context, channel, p[0], p[1], p[2], p[3], p[4],
                              precision, notAfterTable);
      default:
        return MakeSplitPowerCurve(context, channel, p[0], p[1], p[2], p[3],
                                   p[4], p[5], p[6], precision, notAfterTable);
    }
  }
  Bad();
}

ICCStep1DTable* ReadTRCTag(ChrelProfile& profile, uint32_t offset,
                           uint32_t size, uint32_t channel, bool precision) {
  // The size is a local copy here, so the length that ReadCurveElement writes back is dropped; a
  // TRC tag holds a single curve.
  return ReadCurveElement(profile, offset, size, channel, precision, true);
}

ICCStep1DTable* ReadLut8Curve(ChrelProfile& profile, uint32_t offset,
                              uint32_t size, uint32_t channel, bool precision) {
  if (size < 256) Bad();
  ChrelProfileTagStream s(profile, offset, size);
  uint8_t raw[256];
  s.Read(256, raw);
  uint16_t entries[256];
  // Multiplying by 257 spreads a byte over the full 16-bit range: 255 becomes 65535 and 128
  // becomes 32896.
  for (int k = 0; k < 256; ++k) entries[k] = uint16_t(raw[k] * 257);
  return MakeCurveFromSamples(profile.Owner(), channel, 256, entries,
                              precision);
}

ICCStep1DTable* ReadLut16Curve(ChrelProfile& profile, uint32_t offset,
                               uint32_t size, uint32_t channel,
                               uint32_t entries, bool precision) {
  if (entries > 65536 || 2 * uint64_t(entries) > size) Bad();
  ChrelProfileTagStream s(profile, offset, size);
  std::vector<uint16_t> values(entries);
  s.GetUInt16Array(entries, values.data());
  return MakeCurveFromSamples(profile.Owner(), channel, entries, values.data(),
                              precision);
}

// ---- Tags ------------------------------------------------------------------

ICCEngineStep* BuildLutChain(ChrelProfile& profile, uint32_t tagOffset,
                             uint32_t tagSize, uint32_t inSpace,
                             uint32_t outSpace, const int32_t white[3],
                             bool inputIsPCS, bool outputIsPCS,
                             bool neutralFullK, bool precision,
                             uint16_t blackLightness) {
  // Builds input side, table and output side in pixel order. Offsets in the tag are relative to
  // its start, so tagOffset is added for the readers that open their own stream. "mBA " runs B,
  // matrix, M, table, A; "mAB " runs A, table, M, matrix, B.
  ChrelGlobals* context = profile.Owner();
  ChrelProfileTagStream s(profile, tagOffset, tagSize);
  const uint32_t type = s.GetUInt32();
  if (type != kMft1 && type != kMft2 && type != kMAB && type != kMBA) Bad();
  const bool legacy = type == kMft1 || type == kMft2;
  const uint32_t inputs = U8At(s, 8);
  const uint32_t outputs = U8At(s, 9);
  if (inputs == 0 || outputs == 0 || inputs != ChrelSpaceChannels(inSpace) ||
      outputs != ChrelSpaceChannels(outSpace))
    Bad();

  uint32_t sizes[kMDTableMaxInputs] = {};
  bool hasGrid = true;
  uint32_t clutAt = 0;
  uint32_t inEntries = 256, outEntries = 256;
  if (legacy) {
    const uint32_t g = U8At(s, 10);
    // Interpolation needs at least two nodes per axis.
    if (g < 2) Bad();
    for (uint32_t k = 0; k < inputs; ++k) sizes[k] = g;
    if (type == kMft2) {
      inEntries = U16At(s, 48);
      outEntries = U16At(s, 50);
    }
  } else {
    clutAt = U32At(s, 24);
    hasGrid = clutAt != 0;
    if (hasGrid) {
      s.SetPosition(clutAt);
      for (uint32_t k = 0; k < inputs; ++k) {
        sizes[k] = s.GetUInt8();
        if (sizes[k] < 2) Bad();
      }
    }
  }
  const double wx = white[0] / kWhiteScale, wy = white[1] / kWhiteScale,
               wz = white[2] / kWhiteScale;

  // Input side.
  ICCStepChain input;
  uint64_t clutRelative = 0;  // where the CLUT data begins
  uint32_t bytesPerValue = 2;
  if (legacy) {
    if (inSpace == kChrelSpaceXYZ) {
      ChrelMatrix3by4 m;
      // The legacy tag's matrix is applied for XYZ input alone; it has nine coefficients and no
      // offsets.
      s.SetPosition(12);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.c[r][c] = S15(s.GetUInt32());
      input.Append(MatrixStep(context, m, precision));
    }
    ICCStepChain curves;
    if (type == kMft1) {
      for (uint32_t k = 0; k < inputs; ++k) {
        const uint64_t at = 48 + 256 * uint64_t(k);
        curves.Append(ReadLut8Curve(profile, tagOffset + uint32_t(at),
                                    Remaining(tagSize, at), k, precision));
      }
      clutRelative = 48 + 256 * uint64_t(inputs);
      bytesPerValue = 1;
    } else {
      if (inEntries > 65536) Bad();
      for (uint32_t k = 0; k < inputs; ++k) {
        // The curves are packed without padding behind the 52-byte header. With 3 inputs of 256
        // entries the table data begins at 52 + 1536 = 1588.
        const uint64_t at = 52 + 2 * uint64_t(inEntries) * k;
        curves.Append(ReadLut16Curve(profile, tagOffset + uint32_t(at),
                                     Remaining(tagSize, at), k, inEntries,
                                     precision));
      }
      clutRelative = 52 + 2 * uint64_t(inputs) * inEntries;
    }
    // A 16-bit legacy table holds Lab in the version 2 encoding whether or
    // not its Lab side is the connection space.
    if (inSpace == kChrelSpaceLab && (inputIsPCS || type == kMft2)) {
      ICCStepChain before, after;
      // The curves are collected in their own chain because they must be complete before they can
      // be probed. Only then are they placed between the two sets of corrections.
      LegacyLabInput(context, curves, type == kMft2, sizes[1], precision,
                     before, after);
      input.Append(before.Release());
      input.Append(curves.Release());
      input.Append(after.Release());
    } else {
      if (inSpace == kChrelSpaceLab) {
        input.Append(MakeScaledRamp(context, 1, 256.0 / 255.0, precision));
        input.Append(MakeScaledRamp(context, 2, 256.0 / 255.0, precision));
      }
      input.Append(curves.Release());
    }
  } else {
    // Working a* and b* have their neutral at 0.5, while this encoding has it at 128/255, so both
    // are multiplied by 256/255. L* is the same in both and needs no step.
    if (inSpace == kChrelSpaceLab) {
      input.Append(MakeScaledRamp(context, 1, 256.0 / 255.0, precision));
      input.Append(MakeScaledRamp(context, 2, 256.0 / 255.0, precision));
    }
    if (type == kMBA) {
      AppendCurveSet(input, profile, tagOffset, tagSize, U32At(s, 12), inputs,
                     precision, true);
      const uint32_t matrixAt = U32At(s, 16);
      // An offset of 0 marks the matrix as absent, as it does for the M and A curves and the
      // table.
      if (matrixAt != 0 && inputs == 3) {
        ChrelMatrix3by4 m = ReadLutMatrix(s, matrixAt);
        if (inSpace == kChrelSpaceXYZ && inputIsPCS) {
          // This matrix starts from XYZ, while the white scaling works on rows that produce XYZ.
          // It is therefore inverted, scaled and inverted back; if either inversion fails, the
          // matrix is used as read.
          ChrelMatrix3by4 adjusted = m;
          if (adjusted.Invert()) {
            (void)adjusted.ScaleRowsToWhite(wx, wy, wz, 0.001);
            if (adjusted.Invert()) m = adjusted;
          }
        }
        input.Append(MatrixStep(context, m, precision));
      }
      const uint32_t mAt = U32At(s, 20);
      if (mAt != 0)
        AppendCurveSet(input, profile, tagOffset, tagSize, mAt, inputs,
                       precision, true);
    } else if (const uint32_t aAt = U32At(s, 28); aAt != 0) {
      // A curves come only with a table: "M, matrix, B" has none.
      AppendCurveSet(input, profile, tagOffset, tagSize, aAt, inputs, precision,
                     true);
    }
  }

  // The table.
  ICCStepChain chain(input.Release());
  uint64_t afterClut = 0;
  if (legacy) {
    const uint64_t bytes =
        ChrelGridBytes(sizes, inputs, outputs, bytesPerValue);
    // The 64-bit sizes are compared with the bytes left before the table step is made. For 33
    // nodes, 3 inputs and 3 outputs of 2 bytes, the table takes 35937 * 6 = 215622 bytes, and the
    // output curves start right behind it. A size of 0 is refused.
    const uint32_t length = Remaining(tagSize, clutRelative);
    if (bytes == 0 || bytes > length) Bad();
    chain.Append(MakeTableStep(profile, tagOffset + uint32_t(clutRelative),
                               length, bytesPerValue, sizes, inputs, outputs,
                               inSpace, outSpace, neutralFullK, precision,
                               blackLightness));
    afterClut = clutRelative + bytes;
  } else if (hasGrid) {
    // The table header has 16 bytes of grid sizes, then the bytes per value, and the data from
    // byte 20.
    const uint32_t precisionByte = U8At(s, clutAt + 16);
    if (precisionByte != 1 && precisionByte != 2) Bad();
    const uint64_t at = uint64_t(clutAt) + 20;
    chain.Append(MakeTableStep(profile, tagOffset + uint32_t(at),
                               Remaining(tagSize, at), precisionByte, sizes,
                               inputs, outputs, inSpace, outSpace, neutralFullK,
                               precision, blackLightness));
  } else if (inputs != outputs) {
    // Without a table nothing can change the number of channels.
    Bad();
  }

  // Output side.
  if (type == kMft1) {
    for (uint32_t k = 0; k < outputs; ++k) {
      const uint64_t at = afterClut + 256 * uint64_t(k);
      chain.Append(ReadLut8Curve(profile, tagOffset + uint32_t(at),
                                 Remaining(tagSize, at), k, precision));
    }
  } else if (type == kMft2) {
    if (outEntries > 65536) Bad();
    for (uint32_t k = 0; k < outputs; ++k) {
      const uint64_t at = afterClut + 2 * uint64_t(outEntries) * k;
      chain.Append(ReadLut16Curve(profile, tagOffset + uint32_t(at),
                                  Remaining(tagSize, at), k, outEntries,
                                  precision));
    }
  } else if (type == kMBA) {
    if (const uint32_t aAt = U32At(s, 28); aAt != 0)
      AppendCurveSet(chain, profile, tagOffset, tagSize, aAt, outputs,
                     precision, false);
  } else {
    const uint32_t mAt = U32At(s, 20);
    if (mAt != 0)
      AppendCurveSet(chain, profile, tagOffset, tagSize, mAt, outputs,
                     precision, false);
    const uint32_t matrixAt = U32At(s, 16);
    if (matrixAt != 0 && outputs == 3) {
      ChrelMatrix3by4 m = ReadLutMatrix(s, matrixAt);
      // Here the matrix produces XYZ, so its rows can be scaled to the white directly, without the
      // double inversion of the input side.
      if (outSpace == kChrelSpaceXYZ && outputIsPCS)
        (void)m.ScaleRowsToWhite(wx, wy, wz, 0.001);
      chain.Append(MatrixStep(context, m, precision));
    }
    AppendCurveSet(chain, profile, tagOffset, tagSize, U32At(s, 12), outputs,
                   precision, true);
  }

  if (outSpace == kChrelSpaceLab) {
    // Returns to working Lab. The 16-bit legacy factors are 65535/65280 for L* and 65535/65536 for
    // a* and b*, so 65280/65535 becomes 1 and 32768/65535 becomes 0.5. The others use 255/256,
    // which takes 128/255 to 0.5.
    if (type == kMft2) {
      chain.Append(MakeScaledRamp(context, 0, 1.00390625, precision));
      chain.Append(MakeScaledRamp(context, 1, 0.9999847412109375, precision));
      chain.Append(MakeScaledRamp(context, 2, 0.9999847412109375, precision));
    } else {
      chain.Append(MakeScaledRamp(context, 1, 0.99609375, precision));
      chain.Append(MakeScaledRamp(context, 2, 0.99609375, precision));
    }
  }
  return chain.Release();
}

ICCEngineStep* BuildMPEChain(ChrelProfile& profile, uint32_t tagOffset,
                             uint32_t tagSize, uint32_t inSpace,
                             uint32_t outSpace, bool inputIsPCS,
                             bool outputIsPCS) {
  ChrelGlobals* context = profile.Owner();
  ICCStepChain chain;
  // The elements work on real values, so a connection space input is decoded first: XYZ times
  // 65535/32768 turns 32768/65535 into 1.0. A device side passes unchanged.
  if (inputIsPCS) {
    for (uint32_t ch = 0; ch < 3; ++ch) {
      if (inSpace == kChrelSpaceXYZ)
        chain.Append(MakeScaledRamp(context, ch, 1.999969482421875, true));
      else if (inSpace == kChrelSpaceLab)
        chain.Append(MakeLabToRealCurve(context, ch, true));
    }
  }
  ChrelProfileTagStream s(profile, tagOffset, tagSize);
  if (s.GetUInt32() != ChrelFourCC("mpet")) Bad();
  const uint32_t inputs = U16At(s, 8);
  const uint32_t outputs = U16At(s, 10);
  const uint32_t elements = U32At(s, 12);
  if (inputs != ChrelSpaceChannels(inSpace) ||
      outputs != ChrelSpaceChannels(outSpace) || inputs == 0 || elements == 0)
    Bad();
  // Each element needs its 8-byte entry in the tag.
  if (16 + 8 * uint64_t(elements) > tagSize) Bad();
  // Carries the channel count from one element to the next; each element must accept what the one
  // before it produced, and the last must match the output space.
  uint32_t previous = inputs;
  for (uint32_t i = 0; i < elements; ++i) {
    const uint32_t at = U32At(s, 16 + 8 * i);
    const uint32_t size = U32At(s, 20 + 8 * i);
    // Subtracting after the first comparison keeps the test from wrapping, which at + size could
    // do in 32 bits.
    if (at > tagSize || size > tagSize - at || size < 12) Bad();
    // A stream of its own makes the positions inside the element relative to the element's start,
    // which is how the curve offsets of "cvst" are stored.
    ChrelProfileTagStream e(profile, tagOffset + at, size);
    const uint32_t type = e.GetUInt32();
    const uint32_t p = U16At(e, 8);
    const uint32_t q = U16At(e, 10);
    if (p != previous) Bad();
    if (type == ChrelFourCC("cvst")) {
      if (p != q || p > 15) Bad();
      for (uint32_t j = 0; j < p; ++j) {
        const uint32_t curveAt = U32At(e, 12 + 8 * j);
        chain.Append(ReadSegmentedCurve(context, e, curveAt, size, j));
      }
    } else if (type == ChrelFourCC("matf")) {
      // The element must hold exactly p coefficients and one offset for each output: a 3 by 3
      // matrix takes 4 * 3 * 4 + 12 = 60 bytes.
      if (uint64_t(p + 1) * q * 4 + 12 != size) Bad();
      e.SetPosition(12);
      if (p == 3 && q == 3) {
        ChrelMatrix3by4 m;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) m.c[r][c] = e.GetFloat();
        for (int r = 0; r < 3; ++r) m.c[r][3] = e.GetFloat();
        chain.Append(MatrixStep(context, m, true));
      } else {
        // A larger matrix is reported as unsupported, not as a bad profile, since the data itself
        // may be well formed.
        if (p > 4 || q > 4) ThrowChrelException(kChrelUnsupportedProfile);
        std::vector<float> values(size_t(p + 1) * q);
        for (float& v : values) v = e.GetFloat();
        ICCQxPMatrixSpec spec;
        spec.Init(context, q, p, values.data());
        chain.Append(MakeICCStepQxPMatrix(context, spec));
      }
    } else if (type == ChrelFourCC("clut")) {
      e.SetPosition(12);
      chain.Append(MakeFloatLUTFromElement(context, e, p, q, size));
    } else {
      Bad();
    }
    previous = q;
  }
  if (previous != outputs) Bad();
  // Mirrors the input side: real XYZ is multiplied by 32768/65535, and real Lab goes through the
  // inverse curves.
  if (outputIsPCS) {
    for (uint32_t ch = 0; ch < 3; ++ch) {
      if (outSpace == kChrelSpaceXYZ)
        chain.Append(MakeScaledRamp(context, ch, 0.5000076295109483, true));
      else if (outSpace == kChrelSpaceLab)
        chain.Append(MakeRealToLabCurve(context, ch, true));
    }
  }
  return chain.Release();
}

ICCEngineStep* BuildProfileChain(ChrelProfile& profile, int32_t direction,
                                 int32_t intent, uint32_t& pcsOut,
                                 int32_t whiteOut[3], bool neutralFullK,
                                 bool precision, bool preferFloat,
                                 uint16_t blackLightness) {
  // The class decides which directions are allowed and which ends are connection spaces: both for
  // "abst", neither for "link", and one for the device classes, depending on the direction.
  const uint32_t major = profile.MajorVersion();
  if (major < 2 || major > 4) ThrowChrelException(kChrelUnsupportedProfile);
  const uint32_t cls = profile.DeviceClass();
  bool inputIsPCS = false, outputIsPCS = false;
  bool pcsOnly = false, link = false;
  if (cls == ChrelFourCC("abst")) {
    if (direction != kDirectionAbstract) Bad();
    inputIsPCS = outputIsPCS = pcsOnly = true;
  } else if (cls == ChrelFourCC("link")) {
    if (direction != kDirectionLink) Bad();
    link = true;
  } else if (cls == ChrelFourCC("mntr") || cls == ChrelFourCC("prtr") ||
             cls == ChrelFourCC("scnr") || cls == ChrelFourCC("spac")) {
    if (direction == kDirectionToPCS)
      outputIsPCS = true;
    else if (direction == kDirectionFromPCS)
      inputIsPCS = true;
    else
      Bad();
  } else {
    Bad();
  }
  const uint32_t space = profile.ColorSpace();
  const uint32_t pcs = profile.ConnectionSpace();
  // For a link the second space is the far end of the transform and may be a device space, so the
  // restriction to connection spaces is lifted there; an abstract profile has it on both.
  if (!IsAcceptedSpace(space, pcsOnly) || !IsAcceptedSpace(pcs, !link)) Bad();
  // These outputs are written before the tag is read, so they are already set if a builder throws
  // later.
  pcsOut = pcs;
  for (int k = 0; k < 3; ++k)
    whiteOut[k] = int32_t(profile.Header().illuminant[k]);
  const int32_t* white = whiteOut;

  const uint32_t tag =
      ChooseTransformTag(intent, preferFloat, profile, direction);
  const uint32_t at = profile.FindTag(tag);
  const uint32_t size = profile.TagSize(tag);
  // The first three letters give the form of the tag; the fourth tells its variants apart and does
  // not matter for building.
  const char head[3] = {char(tag >> 24), char(tag >> 16), char(tag >> 8)};
  const bool toPCSForm = head[0] == 'A' || head[0] == 'D';
  if ((head[0] == 'A' && head[1] == '2' && head[2] == 'B') ||
      (head[0] == 'B' && head[1] == '2' && head[2] == 'A')) {
    if (toPCSForm)
      return BuildLutChain(profile, at, size, space, pcs, white, inputIsPCS,
                           outputIsPCS, neutralFullK, precision,
                           blackLightness);
    // The forms that begin with B run from the connection space, so the two spaces change places.
    // The black settings are passed as false and 0, since the caller's values go to the A2B branch
    // alone.
    return BuildLutChain(profile, at, size, pcs, space, white, inputIsPCS,
                         outputIsPCS, false, precision, 0);
  }
  if ((head[0] == 'D' && head[1] == '2' && head[2] == 'B') ||
      (head[0] == 'B' && head[1] == '2' && head[2] == 'D')) {
    if (toPCSForm)
      return BuildMPEChain(profile, at, size, space, pcs, inputIsPCS,
                           outputIsPCS);
    return BuildMPEChain(profile, at, size, pcs, space, inputIsPCS,
                         outputIsPCS);
  }
  // One tag stands for a whole set: rXYZ leads to the colorants and three curves, which
  // MatrixTRCChain looks up by itself.
  if (tag == ChrelFourCC("rXYZ"))
    return MatrixTRCChain(profile, direction, white, precision);
  if (tag == ChrelFourCC("kTRC"))
    return GrayChain(profile, direction, white, precision);
  Bad();
}

}  // namespace chrel
