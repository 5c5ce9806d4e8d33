/*
 * Resamples one plane for each pairing of a vertical and a horizontal mode. ScalePlane picks the
 * vertical loop. That loop obtains source rows through HorizontalRows, which applies the
 * horizontal mode, and then averages or blends them into destination rows; with no vertical
 * change, rows are written straight to the destination. Shrinking vertically shares the caller's
 * accumulator between calls, so the first row of a span must reset it and the last must emit it.
 * Span indices count from the source address in the arguments.
 */
#include "ormund/pixmaps/scaling/ScaleKernels.h"

#include <array>
#include <cstring>

namespace Ormund::scaling {

namespace {

// 8-bit samples become doubles through one table.
const std::array<double, 256>& ByteTable() {
  // Built on first use; the language makes initialisation of a local static thread-safe.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = double(i);
    return t;
  }();
  return table;
}

// Lets one template body serve the three sample types: In widens a sample to double for the
// arithmetic, Out brings the result back.
template <class T>
struct Sample;

template <>
struct Sample<uint8_t> {
  // Adding 0.5 before truncation rounds non-negative values to nearest, so 17.5 becomes 18. The
  // spans' weights average to about 1, which keeps results within the range of the inputs.
  static double In(uint8_t v) { return ByteTable()[v]; }
  // Truncated, and narrowed without clamping.
  static uint8_t Out(double v) { return uint8_t(int32_t(v + 0.5)); }
};

template <>
struct Sample<uint16_t> {
  static double In(uint16_t v) { return double(v); }
  static uint16_t Out(double v) { return uint16_t(int32_t(v + 0.5)); }
};

template <>
struct Sample<float> {
  // Floats are not rounded to whole numbers and may be negative or above 1.
  static double In(float v) { return double(v); }
  static float Out(double v) { return float(v); }
};

// Samples 10, 20, 40 reduced to two with factor 2 / 3: 10 + 0.5 * 20 = 20 gives 13, and 0.5 * 20 +
// 40 = 50 gives 33 for the integer types.
template <class T>
void ReduceRow(T* d, const T* s, const CScaleSpan* spans, float factor, int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    const CScaleSpan& sp = spans[j];
    double a = sp.firstWeight * Sample<T>::In(s[sp.first]);
    // A span of one sample uses firstWeight alone; adding the last one as well would count it
    // twice. Samples strictly between the ends weigh 1.
    if (sp.first < sp.last) {
      for (int32_t k = sp.first + 1; k < sp.last; ++k) a += Sample<T>::In(s[k]);
      a += sp.lastWeight * Sample<T>::In(s[sp.last]);
    }
    d[j] = Sample<T>::Out(a * factor);
  }
}

template <class T>
void LinearRow(T* d, const T* s, const CScaleSpan* spans, int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    const CScaleSpan& sp = spans[j];
    // A position on a source sample is copied unchanged, without reading the one after it, which
    // may lie past the row.
    if (sp.first < sp.last)
      d[j] = Sample<T>::Out(sp.firstWeight * Sample<T>::In(s[sp.first]) +
                            sp.lastWeight * Sample<T>::In(s[sp.first + 1]));
    else
      d[j] = s[sp.first];
  }
}

// Adds one weighted row to the running sums. d is written only on emit, so earlier calls for the
// same span leave it alone, and rounding to the sample type happens once per span in this pass.
template <class T>
void AccumulateRow(T* d, const T* s, double* acc, float w, float factor, int32_t count, bool reset,
                   bool emit) {
  if (reset)
    for (int32_t x = 0; x < count; ++x) acc[x] = 0.0;
  if (w > 0) {
    // Full weight skips the multiplication; the rows inside a span all come this way.
    if (w < 1)
      for (int32_t x = 0; x < count; ++x) acc[x] += w * Sample<T>::In(s[x]);
    else
      for (int32_t x = 0; x < count; ++x) acc[x] += Sample<T>::In(s[x]);
  }
  if (emit)
    for (int32_t x = 0; x < count; ++x) d[x] = Sample<T>::Out(acc[x] * factor);
}

template <class T>
void BlendRows(T* d, const T* a, const T* b, float w0, float w1, int32_t count) {
  // Equal row pointers or a full first weight mean that b contributes nothing, so a is copied.
  // memcpy must not be given overlapping memory, hence the test for d being a itself.
  if (a != b && w0 < 1) {
    for (int32_t x = 0; x < count; ++x)
      d[x] = Sample<T>::Out(w0 * Sample<T>::In(a[x]) + w1 * Sample<T>::In(b[x]));
  } else if (d != a) {
    std::memcpy(d, a, sizeof(T) * size_t(count));
  }
}

// Source rows with the horizontal pass applied: the row itself when the
// axis copies, else the row reduced or interpolated into one of two
// buffers, kept while a later destination row may need it again.
template <class T>
class HorizontalRows {
 public:
  // Keeps a reference to the arguments and uses the caller's two buffers, so both must outlive
  // this object.
  explicit HorizontalRows(const ScalePlaneArgs& a, int32_t hMode)
      : a_(a), hMode_(hMode), buffers_{static_cast<T*>(a.rowA), static_cast<T*>(a.rowB)} {}

  // avoid: a buffer that must keep its row (-1 for none).
  const T* Get(int32_t row, int32_t* slotOut = nullptr, int32_t avoid = -1) {
    // The result stays valid until a later call reuses its buffer. Buffered rows hold the sample
    // type, so integer samples are rounded here and again after the vertical pass.
    const T* s = reinterpret_cast<const T*>(a_.source + row * a_.sourceRowBytes);
    if (hMode_ == kScaleCopy) return s;
    for (int32_t i = 0; i < 2; ++i)
      if (rows_[i] == row) {
        if (slotOut) *slotOut = i;
        return buffers_[i];
      }
    // Rows come in increasing order: the lower one is done with.
    int32_t slot = rows_[0] <= rows_[1] ? 0 : 1;
    // Keeps the first row of a pair intact while the second is made, since the caller reads both
    // together.
    if (slot == avoid) slot = 1 - slot;
    if (hMode_ == kScaleReduce)
      ReduceRow(buffers_[slot], s, a_.hSpans, a_.hFactor, a_.width);
    else
      LinearRow(buffers_[slot], s, a_.hSpans, a_.width);
    // With rows 2 and 3 buffered, a request for 3 is a hit and one for 4 replaces 2, so each step
    // down costs one horizontal pass.
    rows_[slot] = row;
    if (slotOut) *slotOut = slot;
    return buffers_[slot];
  }

 private:
  const ScalePlaneArgs& a_;
  int32_t hMode_;
  T* buffers_[2];
  // -1 marks an empty buffer; it compares below real rows, so empty buffers are filled first.
  int32_t rows_[2] = {-1, -1};
};

template <class T>
T* DestinationRow(const ScalePlaneArgs& a, int32_t y) {
  return reinterpret_cast<T*>(a.destination + y * a.destinationRowBytes);
}

template <class T>
const T* SourceRow(const ScalePlaneArgs& a, int32_t y) {
  return reinterpret_cast<const T*>(a.source + y * a.sourceRowBytes);
}

// Handles an unchanged height. Each row stands alone, so neither the accumulator nor the row
// buffers are needed.
template <class T>
void ScaleSameRows(int32_t hMode, const ScalePlaneArgs& a) {
  if (a.width <= 0 || a.height <= 0) return;
  for (int32_t y = 0; y < a.height; ++y) {
    T* d = DestinationRow<T>(a, y);
    const T* s = SourceRow<T>(a, y);
    if (hMode == kScaleReduce)
      ReduceRow(d, s, a.hSpans, a.hFactor, a.width);
    else if (hMode == kScaleEnlarge)
      LinearRow(d, s, a.hSpans, a.width);
    else
      std::memcpy(d, s, sizeof(T) * size_t(a.width));
  }
}

template <class T>
void ScaleReduceV(int32_t hMode, const ScalePlaneArgs& a) {
  if (a.width <= 0 || a.height <= 0) return;
  HorizontalRows<T> rows(a, hMode);
  for (int32_t y = 0; y < a.height; ++y) {
    const CScaleSpan& sp = a.vSpans[y];
    T* d = DestinationRow<T>(a, y);
    if (sp.first == sp.last) {
      // A span of one row resets and emits in the same call.
      AccumulateRow(d, rows.Get(sp.first), a.acc, sp.firstWeight, a.vFactor, a.width, true, true);
      continue;
    }
    // For a span over rows 0..2, row 0 resets the sums, row 1 is added in full and row 2 adds its
    // share and emits. Each row is consumed before the next Get, so no buffer needs protecting.
    AccumulateRow(d, rows.Get(sp.first), a.acc, sp.firstWeight, a.vFactor, a.width, true, false);
    for (int32_t k = sp.first + 1; k < sp.last; ++k)
      AccumulateRow(d, rows.Get(k), a.acc, 1.0f, a.vFactor, a.width, false, false);
    // The next destination row may start with this same source row; it is then still buffered.
    AccumulateRow(d, rows.Get(sp.last), a.acc, sp.lastWeight, a.vFactor, a.width, false, true);
  }
}

template <class T>
void ScaleEnlargeV(int32_t hMode, const ScalePlaneArgs& a) {
  if (a.width <= 0 || a.height <= 0) return;
  HorizontalRows<T> rows(a, hMode);
  for (int32_t y = 0; y < a.height; ++y) {
    const CScaleSpan& sp = a.vSpans[y];
    int32_t slot = -1;
    const T* first = rows.Get(sp.first, &slot);
    // The slot of the first row is passed on so that fetching the second cannot overwrite it. When
    // the horizontal axis copies, slot stays -1 and both pointers go straight into the source.
    const T* last = sp.last == sp.first ? first : rows.Get(sp.last, nullptr, slot);
    BlendRows(DestinationRow<T>(a, y), first, last, sp.firstWeight, sp.lastWeight, a.width);
  }
}

template <class T>
void ScalePlane(int32_t vMode, int32_t hMode, const ScalePlaneArgs& a) {
  if (a.width <= 0 || a.height <= 0) return;
  // The helpers take an unknown horizontal mode for a copy or an enlargement, so it has to be
  // stopped here.
  if (hMode < kScaleCopy || hMode > kScaleEnlarge) return;
  switch (vMode) {
    case kScaleCopy:
      ScaleSameRows<T>(hMode, a);
      break;
    case kScaleReduce:
      ScaleReduceV<T>(hMode, a);
      break;
    case kScaleEnlarge:
      ScaleEnlargeV<T>(hMode, a);
      break;
    default:
      break;
  }
}

}  // namespace

// These named forms fix the sample type of the row templates above; the spans must index from s.
void ReduceRow8(uint8_t* d, const uint8_t* s, const CScaleSpan* sp, float f, int32_t n) {
  ReduceRow(d, s, sp, f, n);
}
void ReduceRow16(uint16_t* d, const uint16_t* s, const CScaleSpan* sp, float f, int32_t n) {
  ReduceRow(d, s, sp, f, n);
}
void ReduceRow32(float* d, const float* s, const CScaleSpan* sp, float f, int32_t n) {
  ReduceRow(d, s, sp, f, n);
}
void LinearRow8(uint8_t* d, const uint8_t* s, const CScaleSpan* sp, int32_t n) {
  LinearRow(d, s, sp, n);
}
void LinearRow16(uint16_t* d, const uint16_t* s, const CScaleSpan* sp, int32_t n) {
  LinearRow(d, s, sp, n);
}
void LinearRow32(float* d, const float* s, const CScaleSpan* sp, int32_t n) {
  LinearRow(d, s, sp, n);
}
// acc must hold n sums and be kept untouched between the calls of one span.
void AccumulateRow8(uint8_t* d, const uint8_t* s, double* acc, float w, float f, int32_t n,
                    bool reset, bool emit) {
  AccumulateRow(d, s, acc, w, f, n, reset, emit);
}
void AccumulateRow16(uint16_t* d, const uint16_t* s, double* acc, float w, float f, int32_t n,
                     bool reset, bool emit) {
  AccumulateRow(d, s, acc, w, f, n, reset, emit);
}
void AccumulateRow32(float* d, const float* s, double* acc, float w, float f, int32_t n, bool reset,
                     bool emit) {
  AccumulateRow(d, s, acc, w, f, n, reset, emit);
}
void BlendRows8(uint8_t* d, const uint8_t* a, const uint8_t* b, float w0, float w1, int32_t n) {
  BlendRows(d, a, b, w0, w1, n);
}
void BlendRows16(uint16_t* d, const uint16_t* a, const uint16_t* b, float w0, float w1, int32_t n) {
  BlendRows(d, a, b, w0, w1, n);
}
void BlendRows32(float* d, const float* a, const float* b, float w0, float w1, int32_t n) {
  BlendRows(d, a, b, w0, w1, n);
}

// Defines nine kernels per depth, one for each pairing of modes. They enter the vertical loops
// directly with fixed modes, bypassing ScalePlane; the size checks are repeated in those loops for
// that reason.
#define TW_SCALE_PLANE_KERNELS(bits, T)                                                           \
  void ScaleCopy##bits(const ScalePlaneArgs& a) { ScaleSameRows<T>(kScaleCopy, a); }              \
  void ScaleReduceH##bits(const ScalePlaneArgs& a) { ScaleSameRows<T>(kScaleReduce, a); }         \
  void ScaleEnlargeH##bits(const ScalePlaneArgs& a) { ScaleSameRows<T>(kScaleEnlarge, a); }       \
  void ScaleReduceV##bits(const ScalePlaneArgs& a) { ScaleReduceV<T>(kScaleCopy, a); }            \
  void ScaleReduceVReduceH##bits(const ScalePlaneArgs& a) { ScaleReduceV<T>(kScaleReduce, a); }   \
  void ScaleReduceVEnlargeH##bits(const ScalePlaneArgs& a) { ScaleReduceV<T>(kScaleEnlarge, a); } \
  void ScaleEnlargeV##bits(const ScalePlaneArgs& a) { ScaleEnlargeV<T>(kScaleCopy, a); }          \
  void ScaleEnlargeVReduceH##bits(const ScalePlaneArgs& a) { ScaleEnlargeV<T>(kScaleReduce, a); } \
  void ScaleEnlargeVEnlargeH##bits(const ScalePlaneArgs& a) { ScaleEnlargeV<T>(kScaleEnlarge, a); }
TW_SCALE_PLANE_KERNELS(8, uint8_t)
TW_SCALE_PLANE_KERNELS(16, uint16_t)
TW_SCALE_PLANE_KERNELS(32, float)
#undef TW_SCALE_PLANE_KERNELS

void ScalePlane8(int32_t v, int32_t h, const ScalePlaneArgs& a) { ScalePlane<uint8_t>(v, h, a); }
void ScalePlane16(int32_t v, int32_t h, const ScalePlaneArgs& a) { ScalePlane<uint16_t>(v, h, a); }
// 32-bit samples are floats here, not integers.
void ScalePlane32(int32_t v, int32_t h, const ScalePlaneArgs& a) { ScalePlane<float>(v, h, a); }

}  // namespace Ormund::scaling
