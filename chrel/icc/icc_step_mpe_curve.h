// The curve steps of multi-process elements (kind 6): one channel's curve
// made of segments between breakpoints, each a formula or a run of samples,
// evaluated in floating point without limiting the input range.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_root.h"
#include "chrel/icc/icc_engine_step.h"

namespace chrel {

class ICCMPECurveSegment : public ChrelRoot {
 public:
  ICCMPECurveSegment(ChrelGlobals* context, uint32_t segmentType);
  ~ICCMPECurveSegment() override;

  ChrelGlobals* fContext;
  uint32_t fSegmentType;      // "parf" or "samf"
  int32_t fFunctionType = 0;  // formula: 0, 1 or 2
  int32_t fParameterCount = 0;
  float fParameters[5] = {};
  uint32_t fSampleCount = 0;
  float* fSamples = nullptr;  // fSampleCount + 1 allocated
};

// A formula segment; up to 5 parameters are kept.
ICCMPECurveSegment* MakeFormulaSegment(ChrelGlobals* context,
                                       int32_t functionType,
                                       int32_t parameterCount,
                                       const float* parameters);
// A sampled segment with a copy of the samples.
ICCMPECurveSegment* MakeSampledSegment(ChrelGlobals* context,
                                       uint32_t sampleCount,
                                       const float* samples);

class ICCStepMPECurve : public ICCEngineStep {
 public:
  ICCStepMPECurve(ChrelGlobals* context, uint32_t channel, uint32_t segments);
  ~ICCStepMPECurve() override;

  bool IsIdentity() override { return false; }

  // Takes ownership of the segment at the next free position; 'parm' when
  // every position is taken.
  void AddSegment(ICCMPECurveSegment* segment);

  uint32_t Channel() const { return fChannel; }
  uint32_t SegmentCount() const { return fSegmentCount; }
  uint32_t AddedCount() const { return fAdded; }
  const float* Breakpoints() const { return fBreakpoints; }
  float* Breakpoints() { return fBreakpoints; }
  ICCMPECurveSegment* Segment(uint32_t i) const { return fSegments[i]; }

 private:
  friend ICCStepMPECurve* MakeMPECurve(ChrelGlobals*, uint32_t, uint32_t,
                                       const float*);
  void Allocate();

  uint32_t fChannel;
  uint32_t fSegmentCount;
  uint32_t fAdded = 0;
  float* fBreakpoints = nullptr;
  ICCMPECurveSegment** fSegments = nullptr;
  uint32_t* fTypes = nullptr;
  int32_t* fFunctionTypes = nullptr;
  const float** fParameterAddresses = nullptr;
  uint32_t* fSampleCounts = nullptr;
  const float** fSampleAddresses = nullptr;
};

// The step with S - 1 breakpoints copied and no segments yet; 'parm' for
// S = 0.
ICCStepMPECurve* MakeMPECurve(ChrelGlobals* context, uint32_t channel,
                              uint32_t segments, const float* breakpoints);

}  // namespace chrel
