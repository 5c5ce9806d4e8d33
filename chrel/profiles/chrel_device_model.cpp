/*
 * Evaluates a device model to XYZ and uses that evaluation to find out what the model describes.
 * Device values are spread over their ranges when asked, pass curves and a sampled grid for the
 * grid kinds, then input curves, a matrix, output curves and a second matrix. Many of the tests
 * further down run this path on fixed colours and compare the results within a tolerance.
 * Classification, the white search and the extraction of curves plus matrix build on those tests,
 * so a change to the evaluation shifts their answers too.
 */
#include "chrel/profiles/chrel_device_model.h"

#include <algorithm>
#include <cmath>

#include "chrel/core/chrel_lightness.h"
#include "chrel/core/chrel_status.h"

namespace chrel {

namespace {

constexpr double kTolerance = 0.0001;

bool Near(double a, double b) { return std::fabs(a - b) <= kTolerance; }
bool AtMost(double a, double x) { return a <= x + kTolerance; }
bool AtLeast(double a, double x) { return a >= x - kTolerance; }

double Spread(const ChrelRange& r, double v) {
  return r.min + v * (r.max - r.min);
}

// index is the lower of two neighbouring grid points and at most size - 2, so index + 1 can be
// read; fraction reaches 1 on the upper edge.
struct GridPosition {
  uint32_t index;
  double fraction;
};

// Needs max > min and size >= 2, which EvaluateGrid checks beforehand. With size 5 on 0..1, g =
// 0.6 gives scaled 2.4, so index 2 and fraction 0.4; g = 1 gives scaled 4, held to index 3 with
// fraction 1.
GridPosition Locate(double g, const ChrelRange& norm, uint32_t size) {
  double u = std::clamp((g - norm.min) / (norm.max - norm.min), 0.0, 1.0);
  double scaled = u * double(size - 1);
  uint32_t index = std::min(uint32_t(scaled), size - 2);
  return {index, scaled - double(index)};
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// Along the last dimension first, then the middle, then the first.
double ChrelInterpolateGrid3(const uint8_t* const* planes, uint32_t g2,
                             const GridPosition p[3], uint32_t channel) {
  double corner[2][2];
  for (uint32_t a = 0; a < 2; ++a) {
    const uint8_t* plane = planes[p[0].index + a];
    for (uint32_t b = 0; b < 2; ++b) {
      // Grid points lie three bytes apart with the last dimension fastest. For g2 = 5, row index 1
      // and last index 3, row is 8, so lo is read at byte 24 + channel and hi at 27 + channel.
      size_t row = size_t(p[1].index + b) * g2 + p[2].index;
      double lo = plane[row * 3 + channel];
      double hi = plane[(row + 1) * 3 + channel];
      corner[a][b] = Lerp(lo, hi, p[2].fraction);
    }
  }
  double v0 = Lerp(corner[0][0], corner[0][1], p[1].fraction);
  double v1 = Lerp(corner[1][0], corner[1][1], p[1].fraction);
  return Lerp(v0, v1, p[0].fraction) / 255.0;
}

// Passing p + 1 drops the outermost position, so the remaining three drive the 3D step inside two
// neighbouring cubes. Those results are already 0..1, hence no second division by 255.
double ChrelInterpolateGrid4(const uint8_t* const* const* cubes, uint32_t g3,
                             const GridPosition p[4], uint32_t channel) {
  double v[2];
  for (uint32_t a = 0; a < 2; ++a) {
    v[a] = ChrelInterpolateGrid3(cubes[p[0].index + a], g3, p + 1, channel);
  }
  return Lerp(v[0], v[1], p[0].fraction);
}

bool NormRangesValid(const ChrelDeviceModel& model, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    if (!(model.gridNormRanges[k].max > model.gridNormRanges[k].min)) {
      return false;
    }
  }
  return true;
}

// Kinds 3 and 4: the grid gives the values that reach the input curves.
void EvaluateGrid(double c[3], double v[4], bool applyRanges,
                  const ChrelDeviceModel& model, uint32_t dimensions) {
  if (applyRanges) {
    for (uint32_t k = 0; k < 3; ++k)
      v[k] = Spread(model.gridInputRanges[k], v[k]);
    if (dimensions == 4) v[3] = Spread(model.fourthRange, v[3]);
  }
  double g[4];
  for (uint32_t k = 0; k < dimensions; ++k) {
    const ChrelRange& r = k < 3 ? model.gridInputRanges[k] : model.fourthRange;
    g[k] = ChrelEvaluateCurveFunction(r.min, r.max, v[k], model.gridCurves[k]);
  }
  bool present =
      dimensions == 3 ? model.grid3 != nullptr : model.grid4 != nullptr;
  // Must come before Locate, which divides by the range width; the negated comparison in
  // NormRangesValid also turns away a NaN bound.
  if (!present || !NormRangesValid(model, dimensions)) {
    ThrowChrelException(kChrelBadParameter);
  }
  for (uint32_t k = 0; k < dimensions; ++k) {
    if (model.gridSize[k] < 2) ThrowChrelException(kChrelBadParameter);
  }
  GridPosition p[4];
  for (uint32_t k = 0; k < dimensions; ++k) {
    p[k] = Locate(g[k], model.gridNormRanges[k], model.gridSize[k]);
  }
  for (uint32_t channel = 0; channel < 3; ++channel) {
    double s =
        dimensions == 3
            ? ChrelInterpolateGrid3(model.grid3, model.gridSize[2], p, channel)
            : ChrelInterpolateGrid4(model.grid4, model.gridSize[3], p, channel);
    c[channel] = Spread(model.deviceRanges[channel], s);
  }
}

}  // namespace

double ChrelEvaluateCurveFunction(double lo, double hi, double x,
                                  const ChrelCurveFunction& f) {
  // Lower bound first, so an inverted range gives hi.
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  if (f.kind == kChrelCurveNone) return x;
  if (f.kind != kChrelCurveTable256 || f.table == nullptr) {
    ThrowChrelException(kChrelBadParameter);
  }
  if (lo >= hi) return f.table[0];
  double t = (x - lo) / (hi - lo) * 255.0;
  // Held to 254 so that entry i + 1 exists: x = hi gives t = 255, i = 254 and a fraction of 1,
  // which is entry 255. On 0..1, x = 0.5 falls halfway between entries 127 and 128.
  int32_t i = std::clamp(int32_t(t), 0, 254);
  return f.table[i] + (f.table[i + 1] - f.table[i]) * (t - double(i));
}

void ChrelEvaluateDeviceModel(double xyz[3], double d0, double d1, double d2,
                              double d3, bool applyRanges,
                              const ChrelDeviceModel& model) {
  // For gray the other two channels stay 0 and their curves are skipped below, so just the first
  // three matrix coefficients take part.
  double c[3] = {d0, 0, 0};
  switch (model.kind) {
    case kChrelModelGray:
      if (applyRanges) c[0] = Spread(model.deviceRanges[0], d0);
      break;
    case kChrelModelCurves:
      c[1] = d1;
      c[2] = d2;
      if (applyRanges) {
        for (uint32_t k = 0; k < 3; ++k)
          c[k] = Spread(model.deviceRanges[k], c[k]);
      }
      break;
    case kChrelModelGrid3:
    case kChrelModelGrid4: {
      double v[4] = {d0, d1, d2, d3};
      EvaluateGrid(c, v, applyRanges, model,
                   model.kind == kChrelModelGrid3 ? 3 : 4);
      break;
    }
    default:
      ThrowChrelException(kChrelBadParameter);
  }
  double h[3] = {0, 0, 0};
  uint32_t channels = model.kind == kChrelModelGray ? 1 : 3;
  for (uint32_t k = 0; k < channels; ++k) {
    const ChrelRange& r = model.deviceRanges[k];
    // Clamps to the device range even where the curve is none, so out-of-range input cannot reach
    // the matrix.
    h[k] = ChrelEvaluateCurveFunction(r.min, r.max, c[k], model.inputCurves[k]);
  }
  double o[3];
  for (uint32_t r = 0; r < 3; ++r) {
    double w = 0;
    // Coefficients are grouped by input: first[0..2] are what channel 0 adds to outputs 0, 1 and
    // 2, first[3..5] what channel 1 adds.
    for (uint32_t k = 0; k < 3; ++k) w += model.first[3 * k + r] * h[k];
    const ChrelRange& range = model.outputRanges[r];
    o[r] = ChrelEvaluateCurveFunction(range.min, range.max, w,
                                      model.outputCurves[r]);
  }
  for (uint32_t r = 0; r < 3; ++r) {
    double v = 0;
    for (uint32_t k = 0; k < 3; ++k) v += model.second[3 * k + r] * o[k];
    // Negative results become 0, but there is no upper limit, so XYZ above 1 passes through.
    xyz[r] = v < 0 ? 0 : v;
  }
}

// The white's components are divisors and must not be 0, as they are in a default-constructed
// model. Dividing by 116 suits a lightness of the form 116f - 16: the 16 cancels in the
// differences, leaving 500(fx - fy) and 200(fy - fz).
void ChrelXYZToLab(double lab[3], const double white[3], const double xyz[3]) {
  double lx = ChrelLightness(xyz[0] / white[0]);
  double ly = ChrelLightness(xyz[1] / white[1]);
  double lz = ChrelLightness(xyz[2] / white[2]);
  lab[0] = ly;
  lab[1] = (lx - ly) * 500.0 / 116.0;
  lab[2] = (ly - lz) * 200.0 / 116.0;
}

// Undoes ChrelXYZToLab: 0.232 is 116/500 and 0.58 is 116/200, so L 50 with a 10 gives a lightness
// of 52.32 for X. Strong chroma at low L can push the sums for X and Z below 0, hence the floor.
void ChrelLabToXYZ(const double lab[3], double xyz[3], const double white[3]) {
  xyz[0] =
      white[0] * ChrelLightnessInverse(std::max(lab[0] + lab[1] * 0.232, 0.0));
  xyz[1] = white[1] * ChrelLightnessInverse(lab[0]);
  xyz[2] =
      white[2] * ChrelLightnessInverse(std::max(lab[0] - lab[2] * 0.58, 0.0));
}

void ChrelDeviceModelLab(double d0, double d1, double d2, double d3,
                         const ChrelDeviceModel& model, double lab[3]) {
  double xyz[3];
  ChrelEvaluateDeviceModel(xyz, d0, d1, d2, d3, true, model);
  ChrelXYZToLab(lab, model.white, xyz);
}

bool ChrelIsUnitRanges(const ChrelRange* ranges, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    if (!Near(ranges[k].min, 0) || !Near(ranges[k].max, 1)) return false;
  }
  return true;
}

namespace {

// The ranges the Lab values arrive on: kinds 2 and 3 only.
const ChrelRange* LabInputRanges(const ChrelDeviceModel& model) {
  if (model.kind == kChrelModelCurves) return model.deviceRanges;
  if (model.kind == kChrelModelGrid3) return model.gridInputRanges;
  return nullptr;
}

}  // namespace

// The ranges must enclose L 0..100 and a, b -128..127; wider ones pass, since they clamp none of
// those values.
bool ChrelHasLabRanges(const ChrelDeviceModel& model) {
  const ChrelRange* r = LabInputRanges(model);
  if (r == nullptr) return false;
  return AtMost(r[0].min, 0) && AtLeast(r[0].max, 100) &&
         AtMost(r[1].min, -128) && AtLeast(r[1].max, 127) &&
         AtMost(r[2].min, -128) && AtLeast(r[2].max, 127);
}

bool ChrelIsIdentityMatrix(const double matrix[9]) {
  for (uint32_t k = 0; k < 9; ++k) {
    if (!Near(matrix[k], k % 4 == 0 ? 1.0 : 0.0)) return false;
  }
  return true;
}

// The points tested coincide with table entries, so this compares the entries themselves: on 0..1,
// entry 51 must lie within the tolerance of 0.2.
bool ChrelAreIdentityCurves(const ChrelCurveFunction curves[3],
                            const ChrelRange ranges[3]) {
  for (uint32_t c = 0; c < 3; ++c) {
    if (curves[c].kind == kChrelCurveNone) continue;
    const ChrelRange& r = ranges[c];
    // x = hi itself is not looked at.
    for (uint32_t j = 0; j < 255; ++j) {
      double x = r.min + double(j) / 255.0 * (r.max - r.min);
      if (!Near(ChrelEvaluateCurveFunction(r.min, r.max, x, curves[c]), x)) {
        return false;
      }
    }
  }
  return true;
}

// Accepts curves that subtract their range's minimum: on -0.5..1, x = 0 must give 0.5, and the
// shift is 0.5. A missing curve counts as shift 0. On false, shifts may be partly filled and must
// not be used.
bool ChrelCurvesAreShifts(const ChrelCurveFunction curves[3],
                          const ChrelRange ranges[3], double shifts[3]) {
  for (uint32_t c = 0; c < 3; ++c) {
    shifts[c] = 0;
    if (curves[c].kind == kChrelCurveNone) continue;
    const ChrelRange& r = ranges[c];
    for (uint32_t j = 0; j < 256; ++j) {
      double x = r.min + double(j) / 255.0 * (r.max - r.min);
      if (!Near(ChrelEvaluateCurveFunction(r.min, r.max, x, curves[c]),
                x - r.min)) {
        return false;
      }
    }
    shifts[c] = -r.min;
  }
  return true;
}

// Measures the model instead of comparing its parameters. w is the XYZ with the three inputs full;
// then one input at a time runs through 256 steps and must move its own output alone, in
// proportion. With w = (0.9, 1, 0.8), input 1 at 0.2 must give (0, 0.2, 0).
bool ChrelIsDiagonalXYZModel(const ChrelDeviceModel& model) {
  if (model.kind != kChrelModelCurves) return false;
  for (const ChrelRange& r : model.deviceRanges) {
    if (r.min != 0 || !(r.min < r.max)) return false;
  }
  double w[3];
  ChrelEvaluateDeviceModel(w, 1, 1, 1, 0, true, model);
  for (uint32_t i = 0; i < 256; ++i) {
    double x = double(i) / 255.0;
    for (uint32_t c = 0; c < 3; ++c) {
      double d[3] = {0, 0, 0};
      d[c] = x;
      double xyz[3];
      ChrelEvaluateDeviceModel(xyz, d[0], d[1], d[2], 0, true, model);
      for (uint32_t r = 0; r < 3; ++r) {
        if (!Near(xyz[r], r == c ? w[c] * x : 0.0)) return false;
      }
    }
  }
  return true;
}

namespace {

// Cyan, magenta, yellow, red, green, blue, black, last.
bool HueTest(const ChrelDeviceModel& model, const double (*devices)[4]) {
  double lab[8][3];
  for (uint32_t k = 0; k < 8; ++k) {
    const double* d = devices[k];
    ChrelDeviceModelLab(d[0], d[1], d[2], d[3], model, lab[k]);
  }
  // Loose signs of hue, not a colour match: red needs a + b above 0, and black may stray nearly 20
  // from neutral. Blue must be no darker than the last colour, which is black again for RGB and
  // YCbCr and full ink for CMYK.
  return lab[0][1] < 0 && lab[0][2] < 0 && lab[1][1] > 0 && lab[2][2] > 0 &&
         lab[3][1] + lab[3][2] > 0 && lab[4][1] < 0 && lab[5][2] < 0 &&
         lab[5][0] >= lab[7][0] && std::fabs(lab[6][1]) < 20 &&
         std::fabs(lab[6][2]) < 20;
}

}  // namespace

bool ChrelIsAdditiveRGBModel(const ChrelDeviceModel& model) {
  static constexpr double kColours[8][4] = {
      {0, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 0, 0}, {1, 0, 0, 0},
      {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  return HueTest(model, kColours);
}

bool ChrelIsYCbCrModel(const ChrelDeviceModel& model) {
  static constexpr double kColours[8][4] = {
      {0.7, 0.7, 0, 0}, {0.4, 0.8, 0.9, 0}, {0.9, 0, 0.6, 0},
      {0.3, 0.3, 1, 0}, {0.6, 0.2, 0.1, 0}, {0.1, 1, 0.4, 0},
      {0, 0.5, 0.5, 0}, {0, 0.5, 0.5, 0}};
  return HueTest(model, kColours);
}

bool ChrelIsSubtractiveCMYKModel(const ChrelDeviceModel& model) {
  static constexpr double kColours[8][4] = {
      {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0},
      {1, 0, 1, 0}, {1, 1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}};
  return HueTest(model, kColours);
}

// Compares the model with the Lab to XYZ formula on 5 x 5 x 5 points, using the model's own white.
// On false, exact is false and tables is untouched.
bool ChrelIsLabModel(const ChrelDeviceModel& model, bool& exact,
                     uint8_t* tables) {
  exact = false;
  const ChrelRange* source = LabInputRanges(model);
  if (source == nullptr) return false;
  ChrelRange r[3] = {
      {std::max(0.0, source[0].min), std::min(100.0, source[0].max)},
      {std::max(-128.0, source[1].min), std::min(127.0, source[1].max)},
      {std::max(-128.0, source[2].min), std::min(127.0, source[2].max)}};
  static constexpr double kLabFirst[9] = {1, 1, 1, 1, 0, 0, 0, 0, -1};
  bool structure = model.kind == kChrelModelCurves &&
                   ChrelHasLabRanges(model) &&
                   ChrelIsUnitRanges(model.outputRanges, 3) &&
                   ChrelIsIdentityMatrix(model.second);
  for (uint32_t k = 0; structure && k < 9; ++k) {
    structure = Near(model.first[k], kLabFirst[k]);
  }
  for (uint32_t i = 0; i < 5; ++i) {
    for (uint32_t j = 0; j < 5; ++j) {
      for (uint32_t k = 0; k < 5; ++k) {
        double lab[3] = {r[0].min + (r[0].max - r[0].min) * i / 4.0,
                         r[1].min + (r[1].max - r[1].min) * j / 4.0,
                         r[2].min + (r[2].max - r[2].min) * k / 4.0};
        if (structure) {
          // A model of this structure clamps f to outputRanges, so points where f leaves them say
          // nothing about the formula and are skipped. L 100 with a 127 gives fx = 1 + 0.254,
          // beyond 1.
          double fy = (lab[0] + 16) / 116;
          double f[3] = {fy + lab[1] / 500, fy, fy - lab[2] / 200};
          bool outside = false;
          for (uint32_t c = 0; c < 3; ++c) {
            outside |= f[c] < model.outputRanges[c].min ||
                       f[c] > model.outputRanges[c].max;
          }
          if (outside) continue;
        }
        double got[3], want[3];
        ChrelEvaluateDeviceModel(got, lab[0], lab[1], lab[2], 0, false, model);
        ChrelLabToXYZ(lab, want, model.white);
        for (uint32_t c = 0; c < 3; ++c) {
          if (!Near(got[c], want[c])) return false;
        }
      }
    }
  }
  exact = ChrelHasLabRanges(model);
  if (tables != nullptr) {
    // Limits in the 8-bit Lab encoding, where L is scaled by 2.55 and a, b are offset by 128: an L
    // range of 0..80 turns entries above 204 into 204.
    double lo[3] = {r[0].min * 2.55, r[1].min + 128, r[2].min + 128};
    double hi[3] = {r[0].max * 2.55, r[1].max + 128, r[2].max + 128};
    for (uint32_t c = 0; c < 3; ++c) {
      for (uint32_t i = 0; i < 256; ++i) {
        double v = std::clamp(double(i), lo[c], std::max(lo[c], hi[c]));
        tables[c * 256 + i] = uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
      }
    }
  }
  return true;
}

uint32_t ChrelClassifyDeviceModel(const ChrelDeviceModel& model) {
  switch (model.kind) {
    case kChrelModelGray:
      return ChrelFourCC("GRAY");
    case kChrelModelCurves:
      // Order decides here: XYZ is tried before the hue tests, RGB before YCbCr, and 3CLR remains
      // for what passes none. A grid model enters below this test and cannot be classed as XYZ.
      if (ChrelIsDiagonalXYZModel(model)) return ChrelFourCC("XYZ ");
      [[fallthrough]];
    case kChrelModelGrid3:
      if (ChrelIsAdditiveRGBModel(model)) return ChrelFourCC("RGB ");
      if (ChrelIsYCbCrModel(model)) return ChrelFourCC("YCbr");
      return ChrelFourCC("3CLR");
    case kChrelModelGrid4:
      return ChrelIsSubtractiveCMYKModel(model) ? ChrelFourCC("CMYK")
                                                : ChrelFourCC("4CLR");
    default:
      ThrowChrelException(kChrelBadParameter);
  }
}

namespace {

void ChrelKeepBrightest(double kept[3], const double xyz[3]) {
  // Strictly greater, starting from 0: the first of equally bright colours is kept, and a model
  // without light stays at 0, 0, 0.
  if (xyz[1] > kept[1]) {
    for (uint32_t c = 0; c < 3; ++c) kept[c] = xyz[c];
  }
}

}  // namespace

void ChrelFindDeviceWhite(double xyz[3], const ChrelDeviceModel& model) {
  xyz[0] = xyz[1] = xyz[2] = 0;
  double v[3];
  static constexpr double kSteps[3] = {0, 0.5, 1};
  switch (model.kind) {
    case kChrelModelGray:
      for (double d : {0.0, 1.0}) {
        ChrelEvaluateDeviceModel(v, d, 0, 0, 0, true, model);
        ChrelKeepBrightest(xyz, v);
      }
      return;
    case kChrelModelCurves:
    case kChrelModelGrid3: {
      bool exact;
      if (ChrelIsLabModel(model, exact, nullptr)) {
        ChrelEvaluateDeviceModel(v, 100, 0, 0, 0, false, model);
        ChrelKeepBrightest(xyz, v);
      } else if (ChrelIsYCbCrModel(model)) {
        // 128/255 is neutral chroma in 8-bit coding, a value the steps 0, 0.5 and 1 would miss.
        ChrelEvaluateDeviceModel(v, 1, 128.0 / 255, 128.0 / 255, 0, true,
                                 model);
        ChrelKeepBrightest(xyz, v);
      } else {
        for (double a : kSteps)
          for (double b : kSteps)
            for (double c : kSteps) {
              ChrelEvaluateDeviceModel(v, a, b, c, 0, true, model);
              ChrelKeepBrightest(xyz, v);
            }
      }
      return;
    }
    case kChrelModelGrid4:
      for (double a : kSteps)
        for (double b : kSteps)
          for (double c : kSteps)
            for (double d : kSteps) {
              ChrelEvaluateDeviceModel(v, a, b, c, d, true, model);
              ChrelKeepBrightest(xyz, v);
            }
      return;
    default:
      ThrowChrelException(kChrelBadParameter);
  }
}

// Reduces the model to curves followed by one matrix when one of its two curve stages can be
// merged away. The curves in result point into the model's tables or into result.tables, so the
// model must outlive result, and a copied result would still point into the old one. On false,
// result may be half filled and must not be used.
bool ChrelExtractMatrixTRC(const ChrelDeviceModel& model, uint32_t space,
                           ChrelMatrixTRC& result) {
  result = ChrelMatrixTRC();
  if (space == ChrelFourCC("XYZ ")) {
    double w[3];
    ChrelEvaluateDeviceModel(w, 1, 1, 1, 0, true, model);
    result.matrix.SetZero();
    for (uint32_t c = 0; c < 3; ++c) {
      // max cannot be 0 for a model classed as XYZ, because ChrelIsDiagonalXYZModel demands a
      // range from 0 upwards.
      result.matrix.c[c][c] = w[c] / model.deviceRanges[c].max;
    }
    return true;
  }
  if (space != ChrelFourCC("RGB ") && space != ChrelFourCC("3CLR"))
    return false;
  if (model.kind != kChrelModelCurves ||
      !ChrelIsUnitRanges(model.deviceRanges, 3)) {
    return false;
  }
  ChrelMatrix3by4 first, second;
  first.SetFromColumns(model.first);
  second.SetFromColumns(model.second);
  double shifts[3];
  // Nothing acts before the output curves here, so they serve as the curves and the second matrix
  // stands alone.
  if (ChrelAreIdentityCurves(model.inputCurves, model.deviceRanges) &&
      ChrelIsIdentityMatrix(model.first) &&
      ChrelIsUnitRanges(model.outputRanges, 3)) {
    for (uint32_t c = 0; c < 3; ++c) result.curves[c] = model.outputCurves[c];
    result.matrix = second;
  } else if (ChrelAreIdentityCurves(model.outputCurves, model.outputRanges)) {
    for (uint32_t c = 0; c < 3; ++c) result.curves[c] = model.inputCurves[c];
    ChrelMatrix3by4::Concat(result.matrix, second, first);
  } else if (ChrelCurvesAreShifts(model.outputCurves, model.outputRanges,
                                  shifts)) {
    // An output shift s can move in front of the first matrix M as inverse * s, since M(h +
    // inverse * s) = Mh + s. With 2 on the diagonal and s = 0.5, 0.25 is added: h = 0.3 becomes
    // 0.55, doubled 1.1, the same as 0.6 + 0.5.
    ChrelMatrix3by4 inverse = first;
    if (!inverse.Invert()) return false;
    inverse.Apply(shifts);
    for (uint32_t c = 0; c < 3; ++c) {
      const ChrelRange& r = model.deviceRanges[c];
      for (uint32_t i = 0; i < 256; ++i) {
        double x = r.min + double(i) / 255.0 * (r.max - r.min);
        result.tables[c][i] =
            ChrelEvaluateCurveFunction(r.min, r.max, x, model.inputCurves[c]) +
            shifts[c];
      }
      result.curves[c] = {kChrelCurveTable256, result.tables[c]};
    }
    ChrelMatrix3by4::Concat(result.matrix, second, first);
  } else {
    return false;
  }
  for (uint32_t c = 0; c < 3; ++c) {
    // Takes the larger end value, so a falling curve works too. A curve ending at 0.8 is written
    // up to 1 and its column multiplied by 0.8; the limit of 0.1 keeps a nearly black curve from
    // being divided by almost nothing.
    double scale =
        std::max(ChrelEvaluateCurveFunction(0, 1, 0, result.curves[c]),
                 ChrelEvaluateCurveFunction(0, 1, 1, result.curves[c]));
    if (scale < 0.1) return false;
    result.scales[c] = scale;
    // The curve is written divided by its scale; the column takes it back.
    for (uint32_t r = 0; r < 3; ++r) result.matrix.c[r][c] *= scale;
  }
  return true;
}

}  // namespace chrel
