/*
 * Builds a curve for one channel out of formula and sampled segments. MakeMPECurve fixes the
 * number of segments, allocates one array for each segment property and copies the breakpoints;
 * AddSegment then fills the next slot of those arrays on each call, so segments must be added in
 * curve order. The record points at the arrays, and the arrays point into the segments, so the
 * step owns its segments and keeps them until it is destroyed.
 */
#include "chrel/icc/icc_step_mpe_curve.h"

#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/kernels/curve_kernels.h"

namespace chrel {

ICCMPECurveSegment::ICCMPECurveSegment(ChrelGlobals* context,
                                       uint32_t segmentType)
    : ChrelRoot(context), fContext(context), fSegmentType(segmentType) {}

ICCMPECurveSegment::~ICCMPECurveSegment() { fContext->Free(fSamples); }

ICCMPECurveSegment* MakeFormulaSegment(ChrelGlobals* context,
                                       int32_t functionType,
                                       int32_t parameterCount,
                                       const float* parameters) {
  auto* segment = new (context->Allocator())
      ICCMPECurveSegment(context, ChrelFourCC("parf"));
  segment->fFunctionType = functionType;
  // A negative count copies nothing, and parameters past the fifth are dropped without an error.
  const int32_t n =
      parameterCount < 0 ? 0 : (parameterCount > 5 ? 5 : parameterCount);
  segment->fParameterCount = n;
  for (int32_t k = 0; k < n; ++k) segment->fParameters[k] = parameters[k];
  return segment;
}

ICCMPECurveSegment* MakeSampledSegment(ChrelGlobals* context,
                                       uint32_t sampleCount,
                                       const float* samples) {
  auto* segment = new (context->Allocator())
      ICCMPECurveSegment(context, ChrelFourCC("samf"));
  try {
    segment->fSamples = static_cast<float*>(
        context->Allocate((size_t(sampleCount) + 1) * sizeof(float)));
  } catch (...) {
    // Nothing else owns the segment yet, so it would leak if the allocation failed.
    delete segment;
    throw;
  }
  segment->fSampleCount = sampleCount;
  if (sampleCount)
    std::memcpy(segment->fSamples, samples, size_t(sampleCount) * 4);
  // The extra slot repeats the last sample, so reading one past the end while interpolating finds
  // a valid neighbour: 0.2, 0.7 is stored as 0.2, 0.7, 0.7 with a count of 2. With no samples the
  // slot holds 0.
  segment->fSamples[sampleCount] =
      sampleCount ? samples[sampleCount - 1] : 0.0f;
  return segment;
}

ICCStepMPECurve::ICCStepMPECurve(ChrelGlobals* context, uint32_t channel,
                                 uint32_t segments)
    : ICCEngineStep(context, kStepMPECurve),
      fChannel(channel),
      fSegmentCount(segments) {}

ICCStepMPECurve::~ICCStepMPECurve() {
  // Allocate zeroes the array, so slots that were not filled are null and deleting them does
  // nothing.
  if (fSegments)
    for (uint32_t i = 0; i < fSegmentCount; ++i) delete fSegments[i];
  fOwner->Free(fSegments);
  fOwner->Free(fBreakpoints);
  fOwner->Free(fTypes);
  fOwner->Free(fFunctionTypes);
  fOwner->Free(fParameterAddresses);
  fOwner->Free(fSampleCounts);
  fOwner->Free(fSampleAddresses);
}

void ICCStepMPECurve::Allocate() {
  const size_t s = fSegmentCount;
  auto zeroed = [this](size_t bytes) {
    void* block = fOwner->Allocate(bytes);
    std::memset(block, 0, bytes);
    return block;
  };
  // There is one breakpoint fewer than segments; the 4 extra bytes keep the request above zero for
  // a single segment.
  fBreakpoints = static_cast<float*>(zeroed((s - 1) * sizeof(float) + 4));
  fSegments = static_cast<ICCMPECurveSegment**>(zeroed(s * sizeof(void*)));
  fTypes = static_cast<uint32_t*>(zeroed(s * 4));
  fFunctionTypes = static_cast<int32_t*>(zeroed(s * 4));
  fParameterAddresses = static_cast<const float**>(zeroed(s * sizeof(void*)));
  fSampleCounts = static_cast<uint32_t*>(zeroed(s * 4));
  fSampleAddresses = static_cast<const float**>(zeroed(s * sizeof(void*)));
  ICCSegmentedCurveWords words{
      fChannel,       fSegmentCount,       fBreakpoints,  fTypes,
      fFunctionTypes, fParameterAddresses, fSampleCounts, fSampleAddresses};
  fRecord.opCode = kOpMPECurve;
  // Set once, before any segment exists. AddSegment writes into the arrays without moving them, so
  // these pointers stay valid.
  ChrelSetSegmentedCurveWords(fRecord.words, words);
}

void ICCStepMPECurve::AddSegment(ICCMPECurveSegment* segment) {
  if (!segment) return;
  if (fAdded >= fSegmentCount) {
    // The step takes the segment over even when it refuses it, so the caller must not delete it
    // after the exception.
    delete segment;
    ThrowChrelException(kChrelBadParameter);
  }
  const uint32_t i = fAdded++;
  fSegments[i] = segment;
  fTypes[i] = segment->fSegmentType;
  // Any type other than the formula one is taken as sampled. The slots of the other kind stay
  // zero.
  if (segment->fSegmentType == ChrelFourCC("parf")) {
    fFunctionTypes[i] = segment->fFunctionType;
    fParameterAddresses[i] = segment->fParameters;
  } else {
    fSampleCounts[i] = segment->fSampleCount;
    fSampleAddresses[i] = segment->fSamples;
  }
}

ICCStepMPECurve* MakeMPECurve(ChrelGlobals* context, uint32_t channel,
                              uint32_t segments, const float* breakpoints) {
  if (segments == 0) ThrowChrelException(kChrelBadParameter);
  auto* step =
      new (context->Allocator()) ICCStepMPECurve(context, channel, segments);
  try {
    step->Allocate();
  } catch (...) {
    delete step;
    throw;
  }
  // Three segments need two breakpoints; with a single segment the pointer is not read and may be
  // null.
  if (segments > 1)
    std::memcpy(step->fBreakpoints, breakpoints, size_t(segments - 1) * 4);
  return step;
}

}  // namespace chrel
