// One-dimensional table steps: the tone curves of a chain (TRCs, the input
// and output curves of lookup tables, the companding curves of the PCS
// conversions). Each acts on one channel of the chunk. A curve is sampled
// (entries evaluated by linear interpolation) or parametric (evaluated by
// formula in its kernel, entries kept for the operations that need them).
// The small table holds 2049 entries at i/2048; the large one N + 1 at i/N
// for curves given by more than 2048 samples. Both keep a copy of their
// first and last entry beyond each end, so a kernel may read one element
// past either end.
#pragma once

#include <cstdint>

#include "chrel/icc/icc_engine_step.h"

namespace chrel {

class ChrelPSBuffer;

// Curve types; the small table's op code is 9 + type.
enum ICCCurveType : int32_t {
  kCurveSampled = 0,
  kCurveGamma = 1,
  kCurveSquareRoot = 2,
  kCurveOffsetPower = 3,
  kCurveSplitPower = 4,
  kCurveSampledExtended = 5,
};

class ICCStep1DTable : public ICCEngineStep {
 public:
  ICCStep1DTable(ChrelGlobals* context, ICCStepKind kind, uint32_t channel);

  // The entry operations work on LastIndex, GetEntry and SetEntry alone.
  virtual bool IsDecreasing();
  // Every entry becomes 1 - entry.
  virtual void Complement();
  // Entry i takes the old entry LastIndex() - i.
  virtual void Reverse();
  // Replaces the curve by its inverse; 'bPro' for a gamma not above 0.
  virtual void Invert() = 0;
  // Linear interpolation, extrapolating outside 0..1.
  virtual double EvaluateAt(double x);
  virtual uint32_t Channel() { return fChannel; }
  virtual uint32_t LastIndex() = 0;
  // Entries equal one by one; false for null or another length.
  virtual bool Equals(ICCStep1DTable* other);
  // A procedure interpolating the curve from 257 values.
  virtual void WritePostScript(ChrelPSBuffer& out);
  // Entries in units of 2^-20, limited to -1/64 .. 1 + 1/64.
  virtual void SetFixed(uint32_t i, int32_t v);
  virtual int32_t GetFixed(uint32_t i);
  // Entries limited to -1 .. 2.
  virtual void SetEntry(uint32_t i, double x) = 0;
  virtual float GetEntry(uint32_t i) = 0;

  // False for steps of different kinds, else the other's Equals.
  bool SameCurve(ICCEngineStep* other);
  // Every entry i becomes i / LastIndex().
  void SetIdentityRamp();

 protected:
  uint32_t fChannel;
};

class ICCStepSmall1DTable : public ICCStep1DTable {
 public:
  static constexpr uint32_t kLast = 2048;
  static constexpr uint32_t kElements = 2056;

  ICCStepSmall1DTable(ChrelGlobals* context, uint32_t channel,
                      ICCCurveType type);
  ~ICCStepSmall1DTable() override;

  uint32_t DataSize() override { return kElements * sizeof(float); }
  void* Data() override { return fTable; }
  void LoadData() override;
  void UnloadData() override;
  bool IsIdentity() override;
  bool MergeWithNext() override;

  void Invert() override;
  uint32_t LastIndex() override { return kLast; }
  void SetEntry(uint32_t i, double x) override;
  float GetEntry(uint32_t i) override;

  // Strictly increasing with steps of 1/65536 to 1/64, over the whole
  // range or between the flat runs at the ends.
  void EnforceSlope(bool wholeRange);
  // Box filter of the given radius, `passes` times.
  void Smooth(int32_t radius, int32_t passes);
  // Fits the power extension beyond the last distinct entry (type 5).
  void FitExtension();
  void SetExtension(float e0, float e1, float e2, float e3);

  ICCCurveType Type() const { return fType; }
  void SetType(ICCCurveType type);
  const float* Parameters() const { return fParameters; }
  void SetParameter(int k, float v) { fParameters[k] = v; }
  const float* Extension() const { return fExtension; }
  uint32_t LastDistinct() const { return fRecord.words[3].u; }

 private:
  void SyncRecord();
  void InvertEntries();
  void InvertParameters();
  bool MergeIntoMatrix(ICCEngineStep* matrixStep);

  ICCCurveType fType;
  float fParameters[8] = {};
  float fExtension[4] = {};
  float* fTable = nullptr;  // element i + 1 is entry i
};

// The entries of a large table: N + 8 floats, element i + 1 is entry i.
class ICCLargeTableData {
 public:
  ICCLargeTableData(ChrelGlobals* context, uint32_t n);
  ~ICCLargeTableData();
  ICCLargeTableData(const ICCLargeTableData&) = delete;
  ICCLargeTableData& operator=(const ICCLargeTableData&) = delete;

  uint32_t N() const { return fN; }
  float* Entries() { return fValues + 1; }
  float Get(uint32_t i) const { return fValues[i + 1]; }
  // Also keeps the copies beyond the ends.
  void Set(uint32_t i, float v);

 private:
  ChrelGlobals* fContext;
  uint32_t fN;
  float* fValues;
};

class ICCStepLarge1DTable : public ICCStep1DTable {
 public:
  ICCStepLarge1DTable(ChrelGlobals* context, uint32_t channel, uint32_t n,
                      ICCCurveType type);

  void* Data() override { return &fData; }
  bool IsIdentity() override { return false; }
  bool MergeWithNext() override;

  void Invert() override;
  uint32_t LastIndex() override { return fN; }
  void SetEntry(uint32_t i, double x) override;
  float GetEntry(uint32_t i) override;

  double Position(uint32_t k) const { return double(k) / fN; }
  void FitExtension();
  ICCCurveType Type() const { return fType; }
  const float* Extension() const { return fExtension; }
  uint32_t LastDistinct() const { return fRecord.words[3].u; }

 private:
  uint32_t fN;
  ICCLargeTableData fData;
  ICCCurveType fType;
  float fExtension[4] = {};
};

// Factories. Sampled curves take 16-bit samples (0..65535 for 0..1);
// `extended` makes a type 5 curve with a fitted power extension.
ICCStepSmall1DTable* MakeICCStepSmall1DTable(ChrelGlobals* context,
                                             uint32_t channel,
                                             ICCCurveType type);
ICCStepSmall1DTable* MakeIdentityCurve(ChrelGlobals* context, uint32_t channel);
ICCStepSmall1DTable* MakeGammaCurve(ChrelGlobals* context, uint32_t channel,
                                    double gamma, bool parametric,
                                    bool enforce);
ICCStepSmall1DTable* MakeOffsetPowerCurve(ChrelGlobals* context,
                                          uint32_t channel, double gamma,
                                          double a, double b, double c,
                                          bool parametric, bool enforce);
ICCStepSmall1DTable* MakeSplitPowerCurve(ChrelGlobals* context,
                                         uint32_t channel, double gamma,
                                         double a, double b, double c, double d,
                                         double e, double f, bool parametric,
                                         bool enforce);
ICCStepSmall1DTable* MakeSRGBEncodeCurve(ChrelGlobals* context,
                                         uint32_t channel, bool parametric);
ICCStepSmall1DTable* MakeVideoEncodeCurve(ChrelGlobals* context,
                                          uint32_t channel, bool parametric);
ICCStepSmall1DTable* MakeSampledCurve(ChrelGlobals* context, uint32_t channel,
                                      uint32_t count, const uint16_t* samples,
                                      bool extended);
// 'parm' for fewer than two samples.
ICCStepLarge1DTable* MakeLargeSampledCurve(ChrelGlobals* context,
                                           uint32_t channel, uint32_t count,
                                           const uint16_t* samples,
                                           bool extended);

}  // namespace chrel
