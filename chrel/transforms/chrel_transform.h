// The base of every colour transform: its kind, its two colour spaces and
// the pixel layouts it evaluates natively, and the whole road from two
// client buffers of any layout to the per-pixel evaluation. Work that must
// pass through an intermediate buffer is cut into chunks that fit one 8 KB
// buffer on the evaluating thread's stack, so evaluation never allocates.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/core/chrel_work_buffers.h"

namespace chrel {

// What a transform's output means.
enum ChrelTransformKind : uint32_t {
  kChrelNormalTransform = 0,  // output from input alone
  kChrelGamutCheck = 1,       // one-channel mask, full scale in gamut
  kChrelMixer = 2,            // combines input with the destination pixels
};

// An empty native-layout entry.
inline constexpr uint32_t kChrelNoLayout = 0xFFFFFFFFu;

// Stack an evaluation straight on client buffers needs.
inline constexpr size_t kChrelDirectStackNeed = 18432;

// The matrix forms a transform that is a matrix between curves hands out.
// Matrices are stored row by row, row i giving output channel i.
struct ChrelXYZToRGBForm {
  int16_t matrix[9];        // 12 fractional bits
  uint8_t output[3][4097];  // entry i: 8-bit output for linear 8 x i
};

struct ChrelRGBToXYZForm {
  uint16_t input[3][256];  // linear value of input i, 1.0 = 0x4000
  int16_t matrix[9];       // 15 fractional bits
};

struct ChrelRGBToRGBForm {
  uint16_t input[3][256];    // as in ChrelRGBToXYZForm
  int16_t matrix[9];         // 14 fractional bits
  uint8_t output8[3][4097];  // as in ChrelXYZToRGBForm
  uint8_t pad;
  uint16_t output16[3][4097];  // 1.0 = 0x4000; not read by the fast form
};

struct ChrelXYZMatrix {
  int32_t matrix[9];  // 16 fractional bits
};

// The over-range form belongs to the engine transform that makes it.
struct ChrelRGBOverRangeForm;

class ChrelTransform : public ChrelPooled {
 public:
  // Fills the native layouts from the spaces; subclasses may replace them
  // in their own constructors.
  ChrelTransform(ChrelGlobals* context, ChrelPooled** poolList, uint32_t kind,
                 int32_t sourceSpace, int32_t destinationSpace,
                 bool sourceFlatXYZ, bool destinationFlatXYZ, bool eightBit);

  virtual uint32_t InputChannels();
  virtual void TransformBuffers(const ChrelBufferDesc& source,
                                const ChrelBufferDesc& destination,
                                uint32_t rows, uint32_t columns, bool dither,
                                ChrelEvalContext& context);
  virtual void EvaluateBlock(const void* source, void* destination,
                             uint32_t count, uint32_t sourceLayout,
                             uint32_t destinationLayout);
  virtual bool IsIdentity() { return false; }
  virtual bool IsContinuous();
  virtual bool IsOverRange() { return fOverRange; }
  virtual bool CanOptimize() { return false; }
  // A new reference: the fast form, or this transform.
  virtual ChrelTransform* MakeOptimized(uint32_t mode);
  virtual bool GetXYZToRGBMatrix(ChrelXYZToRGBForm& /*form*/) { return false; }
  virtual bool GetRGBToXYZMatrix(ChrelRGBToXYZForm& /*form*/) { return false; }
  virtual bool GetRGBToRGBMatrix(ChrelRGBToRGBForm& /*form*/) { return false; }
  virtual bool GetRGBToRGBOverRange(ChrelRGBOverRangeForm& /*form*/) {
    return false;
  }
  virtual bool GetXYZMatrix(ChrelXYZMatrix& /*matrix*/) { return false; }
  virtual bool HasPurgeableData() { return PurgeableSize() != 0; }
  virtual bool CanRunInParallel() { return true; }
  // Both sides native and aligned.
  virtual void EvaluateBuffers(const ChrelBufferDesc& source,
                               const ChrelBufferDesc& destination,
                               uint32_t rows, uint32_t columns);
  virtual void EvaluatePixels(const void* /*source*/, void* /*destination*/,
                              uint32_t /*count*/) {}

  // Applies the transform to rows x columns pixels, under a lock of the
  // transform, possibly split over the worker threads.
  void Apply(const ChrelBufferDesc& source, const ChrelBufferDesc& destination,
             uint32_t rows, uint32_t columns, bool dither);
  // One row of `count` pixels between two interleaved buffers.
  void ApplyToBuffers(const void* source, void* destination, uint32_t count,
                      uint32_t sourceLayout, uint32_t destinationLayout,
                      bool dither);

  // Both sides interleaved: the step every road ends in.
  void EvaluateLayouts(const ChrelBufferDesc& source,
                       const ChrelBufferDesc& destination, uint32_t rows,
                       uint32_t columns, bool dither,
                       ChrelEvalContext& context);

  bool IsNativeSource(uint32_t layout) const;
  bool IsNativeDest(uint32_t layout) const;
  uint32_t OutputChannels() const;

  uint32_t Kind() const { return fKind; }
  int32_t SourceSpace() const { return fSourceSpace; }
  int32_t DestinationSpace() const { return fDestinationSpace; }
  bool SourceFlatXYZ() const { return fSourceFlatXYZ; }
  bool DestinationFlatXYZ() const { return fDestinationFlatXYZ; }
  bool EightBit() const { return fEightBit; }
  uint32_t NativeSource(int index) const { return fNativeSource[index]; }
  uint32_t NativeDest(int index) const { return fNativeDest[index]; }

 protected:
  uint32_t fKind;
  int32_t fSourceSpace;
  int32_t fDestinationSpace;
  bool fSourceFlatXYZ;
  bool fDestinationFlatXYZ;
  bool fEightBit;
  uint32_t fNativeSource[3];
  uint32_t fNativeDest[2];
  bool fOverRange = false;
};

[[noreturn]] void ChrelThrowUnsupportedLayout();

// The layout a space is evaluated in natively: the 8-bit member of its
// family when `eightBit`; kChrelNoLayout for a space without one.
[[nodiscard]] uint32_t ChrelNativeLayoutOf(int32_t space, bool eightBit);

// Walks rows x columns in chunks of at most `capacity` pixels: bands of
// whole rows, or pieces of one row. Calls visit(row, column, rows, columns).
template <class Visit>
void ChrelForEachChunk(uint32_t rows, uint32_t columns, uint32_t capacity,
                       Visit&& visit) {
  if (rows == 0 || columns == 0 || capacity == 0) return;
  const uint64_t total = uint64_t(rows) * columns;
  const uint32_t n = uint32_t(total < capacity ? total : capacity);
  const uint32_t c = columns < n ? columns : n;
  const uint32_t r = rows < n / c ? rows : n / c;
  for (uint32_t row = 0; row < rows; row += r) {
    const uint32_t bandRows = rows - row < r ? rows - row : r;
    for (uint32_t column = 0; column < columns; column += c) {
      const uint32_t stripColumns = columns - column < c ? columns - column : c;
      visit(row, column, bandRows, stripColumns);
    }
  }
}

// Walks the block in chunks that fit the stack buffer in `middle`, with
// both client descriptions offset to each chunk ('uPac' for a layout of
// no pixel size). Calls visit(source, destination, rows, columns, buffer).
template <class Visit>
void ChrelWalkChunks(const ChrelBufferDesc& source,
                     const ChrelBufferDesc& destination, uint32_t rows,
                     uint32_t columns, uint32_t middle,
                     ChrelEvalContext& context, Visit&& visit) {
  const int32_t size = ChrelLayoutPixelSize(middle);
  if (size <= 0) ChrelThrowUnsupportedLayout();
  ChrelForEachChunk(
      rows, columns, uint32_t(ChrelStackBuffer::kBytes) / uint32_t(size),
      [&](uint32_t row, uint32_t column, uint32_t r, uint32_t c) {
        ChrelStackBuffer buffer(context);
        ChrelBufferDesc s, d;
        ChrelBufferDesc::Offset(s, source, int32_t(row), int32_t(column),
                                int32_t(columns));
        ChrelBufferDesc::Offset(d, destination, int32_t(row), int32_t(column),
                                int32_t(columns));
        visit(s, d, r, c, buffer.Data());
      });
}

}  // namespace chrel
