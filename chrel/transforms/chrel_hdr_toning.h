// Tone mapping of float RGB: exposure and gamma on the luminance,
// highlight compression, or one curve per channel. Made alone over 'RGB ',
// or as the head of a chain that then passes through a curve profile and
// on to the destination profile.
#pragma once

#include <cstdint>

#include "chrel/transforms/chrel_transform.h"

namespace chrel {

class ChrelProfile;
struct ChrelOptionList;

struct ChrelToningCurve {
  int32_t count = 0;  // points, at least 2
  float minimum = 0;  // input at the first point
  float maximum = 1;  // input at the last point
  const float* points = nullptr;
};

// The caller's toning record, copied whole by the maker.
struct ChrelToningRecord {
  uint32_t method = 0;         // 'exga', 'hico' or 'curv'
  float exposure = 0;          // stops ('exga')
  float gamma = 1;             // ('exga')
  ChrelToningCurve curves[3];  // R, G, B ('curv')
};

class ChrelHDRToningTransform : public ChrelTransform {
 public:
  static constexpr uint32_t kExposureGamma = 0x65786761;         // 'exga'
  static constexpr uint32_t kHighlightCompression = 0x6869636F;  // 'hico'
  static constexpr uint32_t kCurves = 0x63757276;                // 'curv'

  ~ChrelHDRToningTransform() override;

  // 'uSpc' for a space other than 'RGB '; 'parm' for a curve of fewer than
  // 2 points or an unknown method.
  static ChrelTransform* Make(ChrelGlobals* context, int32_t space,
                              const ChrelToningRecord& record);
  // The toning transform, then the source profile's tone curves for the
  // intent (as the caller gave it, -1 included), then source to
  // destination with the context's options and the per-call list.
  static ChrelTransform* MakeChain(ChrelGlobals* context, ChrelProfile* source,
                                   ChrelProfile* destination, int32_t intent,
                                   const ChrelToningRecord& record,
                                   const ChrelOptionList* options);
  // The toning transform followed by the curve-profile transform and the
  // source-to-destination transform (both made by the caller).
  static ChrelTransform* Chain(ChrelGlobals* context,
                               const ChrelToningRecord& record,
                               ChrelTransform& curve,
                               ChrelTransform& sourceToDestination);

  void EvaluateBlock(const void* source, void* destination, uint32_t count,
                     uint32_t sourceLayout,
                     uint32_t destinationLayout) override;
  bool IsContinuous() override { return false; }
  const ChrelToningRecord& Record() const { return fRecord; }

 private:
  explicit ChrelHDRToningTransform(ChrelGlobals* context);
  void CopyCurves(const ChrelToningRecord& record);

  ChrelToningRecord fRecord;
  float* fPoints[3] = {};
};

// One channel through a curve: the ends beyond the input range, linear
// between points; a NaN input reads as the first point.
[[nodiscard]] float ChrelToningCurveValue(const ChrelToningCurve& curve,
                                          float x);

}  // namespace chrel
