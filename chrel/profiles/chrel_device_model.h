// Device models: the parameters of a PostScript CIE-based colour space
// (A, ABC, DEF, DEFG) with its procedures sampled into 256-entry tables.
// The profile builders evaluate a model to XYZ, tell what kind of device it
// describes and, where they can, turn it into curves and a matrix.
#pragma once

#include <cstdint>

#include "chrel/icc/chrel_matrix.h"

namespace chrel {

inline constexpr int32_t kChrelCurveNone = 0;
inline constexpr int32_t kChrelCurveTable256 = 5;

// A curve: none (the identity) or 256 samples over the range it is
// evaluated on.
struct ChrelCurveFunction {
  int32_t kind = kChrelCurveNone;
  const double* table = nullptr;
};

// x clamped into [lo, hi], then through the curve; 'parm' for an unknown
// kind.
[[nodiscard]] double ChrelEvaluateCurveFunction(double lo, double hi, double x,
                                                const ChrelCurveFunction& f);

struct ChrelRange {
  double min = 0;
  double max = 1;
};

inline constexpr int32_t kChrelModelGray = 1;    // CIEBasedA
inline constexpr int32_t kChrelModelCurves = 2;  // CIEBasedABC
inline constexpr int32_t kChrelModelGrid3 = 3;   // CIEBasedDEF
inline constexpr int32_t kChrelModelGrid4 = 4;   // CIEBasedDEFG

struct ChrelDeviceModel {
  int32_t kind = 0;
  ChrelRange deviceRanges[3];     // RangeABC
  ChrelRange gridInputRanges[3];  // RangeDEF
  ChrelRange fourthRange;         // last pair of RangeDEFG
  ChrelRange gridNormRanges[4];   // RangeHIJ(K)
  ChrelRange outputRanges[3];     // RangeLMN
  ChrelCurveFunction inputCurves[3];
  ChrelCurveFunction gridCurves[4];
  ChrelCurveFunction outputCurves[3];
  // Element 3c + r is the coefficient of input c for output r.
  double first[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double second[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // g0 pointers to g1 x g2 x 3 bytes.
  const uint8_t* const* grid3 = nullptr;
  // g0 pointers to g1 pointers to g2 x g3 x 3 bytes.
  const uint8_t* const* const* grid4 = nullptr;
  uint32_t gridSize[4] = {};
  double white[3] = {};
  double unused[3] = {};
  int32_t precision = 0;    // 2 asks for 16-bit lut tables
  uint32_t gridPoints = 0;  // wanted in a generated lut, when 3..64
};

// XYZ of device values d0..d3; with `applyRanges` the values 0..1 are
// first spread over the model's input ranges. 'parm' for a bad model.
void ChrelEvaluateDeviceModel(double xyz[3], double d0, double d1, double d2,
                              double d3, bool applyRanges,
                              const ChrelDeviceModel& model);

void ChrelXYZToLab(double lab[3], const double white[3], const double xyz[3]);
void ChrelLabToXYZ(const double lab[3], double xyz[3], const double white[3]);

// Lab (relative to the model's white) of device values, ranges applied.
void ChrelDeviceModelLab(double d0, double d1, double d2, double d3,
                         const ChrelDeviceModel& model, double lab[3]);

[[nodiscard]] bool ChrelIsUnitRanges(const ChrelRange* ranges, uint32_t count);
[[nodiscard]] bool ChrelHasLabRanges(const ChrelDeviceModel& model);
[[nodiscard]] bool ChrelIsIdentityMatrix(const double matrix[9]);
[[nodiscard]] bool ChrelAreIdentityCurves(const ChrelCurveFunction curves[3],
                                          const ChrelRange ranges[3]);
[[nodiscard]] bool ChrelCurvesAreShifts(const ChrelCurveFunction curves[3],
                                        const ChrelRange ranges[3],
                                        double shifts[3]);
[[nodiscard]] bool ChrelIsDiagonalXYZModel(const ChrelDeviceModel& model);
[[nodiscard]] bool ChrelIsAdditiveRGBModel(const ChrelDeviceModel& model);
[[nodiscard]] bool ChrelIsYCbCrModel(const ChrelDeviceModel& model);
[[nodiscard]] bool ChrelIsSubtractiveCMYKModel(const ChrelDeviceModel& model);
// `tables`, when given, gets 3 x 256 bytes: each 8-bit Lab channel clamped
// into the model's ranges.
[[nodiscard]] bool ChrelIsLabModel(const ChrelDeviceModel& model, bool& exact,
                                   uint8_t* tables);

// "GRAY", "XYZ ", "RGB ", "YCbr", "3CLR", "CMYK" or "4CLR"; 'parm' for an
// unknown kind.
[[nodiscard]] uint32_t ChrelClassifyDeviceModel(const ChrelDeviceModel& model);

// The brightest (largest Y) of the model's test colours.
void ChrelFindDeviceWhite(double xyz[3], const ChrelDeviceModel& model);

// A model as three curves, each to be written divided by its scale, and a
// matrix from the scaled curves' outputs to XYZ.
struct ChrelMatrixTRC {
  ChrelCurveFunction curves[3];
  double scales[3] = {1, 1, 1};
  ChrelMatrix3by4 matrix;
  double tables[3][256] = {};  // the curves of kind 5 made here
};

[[nodiscard]] bool ChrelExtractMatrixTRC(const ChrelDeviceModel& model,
                                         uint32_t space,
                                         ChrelMatrixTRC& result);

}  // namespace chrel
