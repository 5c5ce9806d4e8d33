// The lut8/lut16 tag ("mft1"/"mft2") and the explicit description of such a
// lut. The tag computes its tables while it writes them, from whichever
// source it was given: an existing lut, a sixteen-corner CMYK model, a
// device model, a client's Lab conversion, or nothing (an identity grid
// whose input ranges clamp).
#pragma once

#include <cstdint>

#include "chrel/icc/chrel_matrix.h"
#include "chrel/profiles/chrel_device_model.h"
#include "chrel/profiles/chrel_profile_tags.h"

namespace chrel {

class ChrelGlobals;

// The client's conversions; their return values are not used.
using ChrelDeviceToLabProc = void (*)(const double device[4], double lab[3]);
using ChrelLabToDeviceProc = void (*)(const double lab[3], double device[4],
                                      uint8_t* inGamut);

// Corner order (inks present): none, K, C, M, Y, CM, CY, CK, MY, MK, YK,
// CMY, CMK, CYK, MYK, CMYK.
struct ChrelCMYKModel {
  double corners[16][3] = {};  // XYZ
  ChrelCurveTable inputTables[4];
  double gamma = 1;
  double white[3] = {};
  double unused[3] = {};
};

// A lut taken out of a profile. Table entries and grid samples belong to
// the description and are freed through its context.
struct ChrelLutDescription {
  explicit ChrelLutDescription(ChrelGlobals* context);
  ~ChrelLutDescription();
  ChrelLutDescription(const ChrelLutDescription&) = delete;
  ChrelLutDescription& operator=(const ChrelLutDescription&) = delete;

  [[nodiscard]] bool Equals(const ChrelLutDescription& other) const;

  ChrelGlobals* context;
  uint32_t inputSpace = 0;
  uint32_t outputSpace = 0;
  uint32_t inputs = 0;
  uint32_t outputs = 0;
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ChrelCurveTable inputTables[4];
  uint32_t gridPoints = 0;
  int32_t precision = 2;  // bytes per sample
  void* samples = nullptr;
  ChrelCurveTable outputTables[4];
};

// x itself without a table of two or more entries; else the table
// interpolated (and extrapolated beyond 0..1).
[[nodiscard]] double ChrelEvaluateCurveTable(const ChrelCurveTable* table,
                                             double x);

class CTransformTag : public CProfileTag {
 public:
  explicit CTransformTag(uint32_t first, uint32_t second = 0,
                         uint32_t third = 0);

  // 1 for lut8 (with 256-entry tables), 2 for lut16.
  void SetPrecision(int32_t precision);
  void SetInputChannels(uint32_t count);
  void SetOutputChannels(uint32_t count) { fOutputs = count; }
  void SetGridPoints(uint32_t points);
  void SetInputRange(uint32_t index, double min, double max);
  void SetInputScale(uint32_t index, double scale);
  void SetInputEntries(uint32_t count) { fInputEntries = count; }
  void SetOutputEntries(uint32_t count) { fOutputEntries = count; }
  void SetInputTable(uint32_t index, const ChrelCurveTable* table);
  void SetOutputTable(uint32_t index, const ChrelCurveTable* table);
  // Row by row.
  void SetMatrix(const double matrix[9]);
  void SetSpaces(uint32_t input, uint32_t output);

  void SetCMYKModel(const ChrelCMYKModel* model);
  void SetDeviceToLab(ChrelDeviceToLabProc function);
  void SetLabToDevice(ChrelLabToDeviceProc function, bool gamut);
  // 'parm' when the model's white cannot be adapted to D50.
  void SetDeviceModel(const ChrelDeviceModel* model, uint32_t space);
  void SetFromLutDescription(const ChrelLutDescription& description);

  uint32_t GetSize() const override;
  void Write(ChrelStream& stream) const override;

 private:
  double InputCurve(uint32_t index, double x) const;
  double OutputCurve(uint32_t index, double x) const;
  void EvaluateGridPoint(double values[4]) const;
  void PutSample(ChrelStream& stream, double v) const;
  uint32_t GridCount() const;

  double fMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint32_t fInputs = 3;
  uint32_t fOutputs = 3;
  uint32_t fInputSpace = 0;
  uint32_t fOutputSpace = 0;
  int32_t fPrecision = 2;
  uint32_t fInputEntries = 2;
  uint32_t fOutputEntries = 2;
  uint32_t fGridPoints[4] = {2, 2, 2, 1};
  ChrelRange fInputRanges[4];
  double fInputScales[4] = {1, 1, 1, 1};
  const ChrelCurveTable* fInputTables[4] = {};
  const ChrelCurveTable* fOutputTables[4] = {};
  const ChrelCMYKModel* fCMYK = nullptr;
  ChrelDeviceToLabProc fDeviceToLab = nullptr;
  ChrelLabToDeviceProc fLabToDevice = nullptr;
  bool fGamut = false;
  const ChrelDeviceModel* fModel = nullptr;
  ChrelMatrix3by4 fAdaptation;
  const void* fSamples = nullptr;
};

}  // namespace chrel
