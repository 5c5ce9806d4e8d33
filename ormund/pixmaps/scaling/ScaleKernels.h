// The kernels of pixmap scaling. A CScaleSpan says which source samples
// make one destination sample and with what weights; row kernels apply
// spans along a row (area average or linear interpolation) or weigh whole
// rows (accumulate, blend), and plane kernels combine them for each pair
// of vertical and horizontal modes. Integer forms round by adding 0.5 and
// truncating, and store without clamping; float forms store as computed.
#pragma once

#include <cstdint>

namespace Ormund {

// One destination sample's source samples: `first` weighs firstWeight,
// `last` lastWeight, those between 1.
struct CScaleSpan {
  float firstWeight = 1.0f;
  float lastWeight = 0.0f;
  int32_t first = 0;
  int32_t last = 0;
};

// Axis modes of a scale.
inline constexpr int32_t kScaleCopy = 0;
inline constexpr int32_t kScaleReduce = 1;
inline constexpr int32_t kScaleEnlarge = 2;

}  // namespace Ormund

namespace Ormund::scaling {

// Span indices here are relative to the row (or plane) they are given.
void ReduceRow8(uint8_t* d, const uint8_t* s, const CScaleSpan* spans, float factor, int32_t count);
void ReduceRow16(uint16_t* d, const uint16_t* s, const CScaleSpan* spans, float factor,
                 int32_t count);
void ReduceRow32(float* d, const float* s, const CScaleSpan* spans, float factor, int32_t count);
void LinearRow8(uint8_t* d, const uint8_t* s, const CScaleSpan* spans, int32_t count);
void LinearRow16(uint16_t* d, const uint16_t* s, const CScaleSpan* spans, int32_t count);
void LinearRow32(float* d, const float* s, const CScaleSpan* spans, int32_t count);
// reset zeroes acc first; emit writes acc x factor to d.
void AccumulateRow8(uint8_t* d, const uint8_t* s, double* acc, float weight, float factor,
                    int32_t count, bool reset, bool emit);
void AccumulateRow16(uint16_t* d, const uint16_t* s, double* acc, float weight, float factor,
                     int32_t count, bool reset, bool emit);
void AccumulateRow32(float* d, const float* s, double* acc, float weight, float factor,
                     int32_t count, bool reset, bool emit);
// Rows a and b the same, or w0 of 1: a copy of a.
void BlendRows8(uint8_t* d, const uint8_t* a, const uint8_t* b, float w0, float w1, int32_t count);
void BlendRows16(uint16_t* d, const uint16_t* a, const uint16_t* b, float w0, float w1,
                 int32_t count);
void BlendRows32(float* d, const float* a, const float* b, float w0, float w1, int32_t count);

// One plane: width x height destination samples from the source rows the
// vertical spans name. Row steps are in bytes; acc holds width doubles and
// rowA and rowB width samples each.
struct ScalePlaneArgs {
  uint8_t* destination = nullptr;
  int64_t destinationRowBytes = 0;
  const uint8_t* source = nullptr;
  int64_t sourceRowBytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  const CScaleSpan* hSpans = nullptr;
  const CScaleSpan* vSpans = nullptr;
  float hFactor = 1.0f;
  float vFactor = 1.0f;
  double* acc = nullptr;
  void* rowA = nullptr;
  void* rowB = nullptr;
};

// The nine pairs by name: vertical copy, reduce or enlarge, then the
// horizontal pass of each row.
#define TW_SCALE_PLANE_KERNELS(bits)                           \
  void ScaleCopy##bits(const ScalePlaneArgs& args);            \
  void ScaleReduceH##bits(const ScalePlaneArgs& args);         \
  void ScaleEnlargeH##bits(const ScalePlaneArgs& args);        \
  void ScaleReduceV##bits(const ScalePlaneArgs& args);         \
  void ScaleReduceVReduceH##bits(const ScalePlaneArgs& args);  \
  void ScaleReduceVEnlargeH##bits(const ScalePlaneArgs& args); \
  void ScaleEnlargeV##bits(const ScalePlaneArgs& args);        \
  void ScaleEnlargeVReduceH##bits(const ScalePlaneArgs& args); \
  void ScaleEnlargeVEnlargeH##bits(const ScalePlaneArgs& args);
TW_SCALE_PLANE_KERNELS(8)
TW_SCALE_PLANE_KERNELS(16)
TW_SCALE_PLANE_KERNELS(32)
#undef TW_SCALE_PLANE_KERNELS

// By (vertical mode, horizontal mode).
void ScalePlane8(int32_t vMode, int32_t hMode, const ScalePlaneArgs& args);
void ScalePlane16(int32_t vMode, int32_t hMode, const ScalePlaneArgs& args);
void ScalePlane32(int32_t vMode, int32_t hMode, const ScalePlaneArgs& args);

}  // namespace Ormund::scaling
