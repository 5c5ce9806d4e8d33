// A non-owning view of pixels: an area, a range of planes, three signed
// steps (in samples) and a sample type. Bulk operations reduce the walk to
// the best loop order and run one kernel of the kernel table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

// Sample types are TIFF field types; these are the ones pixels use.
inline constexpr uint32_t kPixelType_uint8 = 1;
inline constexpr uint32_t kPixelType_uint16 = 3;
inline constexpr uint32_t kPixelType_uint32 = 4;
inline constexpr uint32_t kPixelType_int8 = 6;
inline constexpr uint32_t kPixelType_undefined = 7;
inline constexpr uint32_t kPixelType_int16 = 8;  // offset form: value - 32768
inline constexpr uint32_t kPixelType_int32 = 9;
inline constexpr uint32_t kPixelType_real32 = 11;
inline constexpr uint32_t kPixelType_real64 = 12;

// Bytes of one value of a TIFF field type (1-15); 0 for any other type.
uint32_t PixelTypeByteSize(uint32_t pixelType);

// Largest sample value of a pixel type: 255 for 8-bit, 65535 for 16-bit,
// 0xFFFFFFFF for 32-bit integers, 0 otherwise.
uint32_t PixelTypeMaxValue(uint32_t pixelType);

// A column count rounded up so that one row of samples of that size spans
// a multiple of 16 bytes. Memory-full when the result leaves 32 bits.
uint32_t RoundUpForPixelSize(uint32_t count, uint32_t pixelSize);

// Phase at which a pattern starting at `patternStart` with `size` entries
// is met at `areaStart` (0 <= phase < size).
uint32_t RepeatPhase(int32_t patternStart, int32_t areaStart, uint32_t size);

// Reorders an area walk for one or two pointers (the first governs when its
// span is larger; on equal spans the second), makes the governing steps
// positive, orders dimensions by decreasing step and merges contiguous
// dimensions. Counts and steps come in as (rows, columns, planes) and leave
// as (outer, middle, inner).
void OptimizeLoopOrder(const void*& sPtr, void*& dPtr, uint32_t sPixelSize,
                       uint32_t dPixelSize, uint32_t& count0, uint32_t& count1,
                       uint32_t& count2, int32_t& sStep0, int32_t& sStep1,
                       int32_t& sStep2, int32_t& dStep0, int32_t& dStep1,
                       int32_t& dStep2);

// The one-buffer form.
void OptimizeLoopOrder(void*& dPtr, uint32_t pixelSize, uint32_t& count0,
                       uint32_t& count1, uint32_t& count2, int32_t& step0,
                       int32_t& step1, int32_t& step2);

class dng_pixel_buffer {
 public:
  dng_rect_int32 fArea;
  uint32_t fPlane = 0;
  uint32_t fPlanes = 1;
  int32_t fRowStep = 1;
  int32_t fColStep = 1;
  int32_t fPlaneStep = 1;
  uint32_t fPixelType = kPixelType_undefined;
  uint32_t fPixelSize = 0;
  void* fData = nullptr;
  bool fDirty = true;

  dng_pixel_buffer() = default;
  dng_pixel_buffer(const dng_pixel_buffer&) = default;
  dng_pixel_buffer& operator=(const dng_pixel_buffer&) = default;
  virtual ~dng_pixel_buffer() = default;

  // Sample offset of (row, col, plane) from fData, in samples.
  ptrdiff_t SampleOffset(int32_t row, int32_t col, uint32_t plane) const {
    return ptrdiff_t(int64_t(row) - fArea.t) * fRowStep +
           ptrdiff_t(int64_t(col) - fArea.l) * fColStep +
           ptrdiff_t(int64_t(plane) - int64_t(fPlane)) * fPlaneStep;
  }

  const void* ConstPixel(int32_t row, int32_t col, uint32_t plane = 0) const {
    return static_cast<const uint8_t*>(fData) +
           SampleOffset(row, col, plane) * ptrdiff_t(fPixelSize);
  }
  void* DirtyPixel(int32_t row, int32_t col, uint32_t plane = 0) {
    return static_cast<uint8_t*>(fData) +
           SampleOffset(row, col, plane) * ptrdiff_t(fPixelSize);
  }
  // The address of (row, col, plane) whatever the constness, for code that
  // only passes it on (row and tile copies take it for either side).
  void* PixelAddress(int32_t row, int32_t col, uint32_t plane = 0) const {
    return const_cast<void*>(ConstPixel(row, col, plane));
  }

  const uint8_t* ConstPixel_uint8(int32_t r, int32_t c, uint32_t p = 0) const {
    return static_cast<const uint8_t*>(ConstPixel(r, c, p));
  }
  uint8_t* DirtyPixel_uint8(int32_t r, int32_t c, uint32_t p = 0) {
    return static_cast<uint8_t*>(DirtyPixel(r, c, p));
  }
  const int8_t* ConstPixel_int8(int32_t r, int32_t c, uint32_t p = 0) const {
    return static_cast<const int8_t*>(ConstPixel(r, c, p));
  }
  int8_t* DirtyPixel_int8(int32_t r, int32_t c, uint32_t p = 0) {
    return static_cast<int8_t*>(DirtyPixel(r, c, p));
  }
  const uint16_t* ConstPixel_uint16(int32_t r, int32_t c,
                                    uint32_t p = 0) const {
    return static_cast<const uint16_t*>(ConstPixel(r, c, p));
  }
  uint16_t* DirtyPixel_uint16(int32_t r, int32_t c, uint32_t p = 0) {
    return static_cast<uint16_t*>(DirtyPixel(r, c, p));
  }
  const int16_t* ConstPixel_int16(int32_t r, int32_t c, uint32_t p = 0) const {
    return static_cast<const int16_t*>(ConstPixel(r, c, p));
  }
  int16_t* DirtyPixel_int16(int32_t r, int32_t c, uint32_t p = 0) {
    return static_cast<int16_t*>(DirtyPixel(r, c, p));
  }
  const uint32_t* ConstPixel_uint32(int32_t r, int32_t c,
                                    uint32_t p = 0) const {
    return static_cast<const uint32_t*>(ConstPixel(r, c, p));
  }
  uint32_t* DirtyPixel_uint32(int32_t r, int32_t c, uint32_t p = 0) {
    return static_cast<uint32_t*>(DirtyPixel(r, c, p));
  }
  const int32_t* ConstPixel_int32(int32_t r, int32_t c, uint32_t p = 0) const {
    return static_cast<const int32_t*>(ConstPixel(r, c, p));
  }
  int32_t* DirtyPixel_int32(int32_t r, int32_t c, uint32_t p = 0) {
    return static_cast<int32_t*>(DirtyPixel(r, c, p));
  }
  const float* ConstPixel_real32(int32_t r, int32_t c, uint32_t p = 0) const {
    return static_cast<const float*>(ConstPixel(r, c, p));
  }
  float* DirtyPixel_real32(int32_t r, int32_t c, uint32_t p = 0) {
    return static_cast<float*>(DirtyPixel(r, c, p));
  }
  const double* ConstPixel_real64(int32_t r, int32_t c, uint32_t p = 0) const {
    return static_cast<const double*>(ConstPixel(r, c, p));
  }
  double* DirtyPixel_real64(int32_t r, int32_t c, uint32_t p = 0) {
    return static_cast<double*>(DirtyPixel(r, c, p));
  }

  uint32_t MaxSampleValue() const { return PixelTypeMaxValue(fPixelType); }

  // Sets every sample of the area and planes to the value's low bits.
  // Sample sizes 1, 2 and 4; others are unsupported pixels.
  void FillConstant(const dng_rect_int32& area, uint32_t plane, uint32_t planes,
                    uint32_t value);

  // Zero for the unsigned and float types, 0x8000 for offset 16-bit.
  void ZeroArea(const dng_rect_int32& area, uint32_t plane, uint32_t planes);

  // Copies the area from `src` with type conversion.
  void CopyAreaFrom(const dng_pixel_buffer& src, const dng_rect_int32& area,
                    uint32_t srcPlane, uint32_t dstPlane, uint32_t planes);

  // Fills `dstArea` of all planes with `srcArea` repeated as a pattern.
  void RepeatPattern(const dng_rect_int32& srcArea,
                     const dng_rect_int32& dstArea);

  // Fills the buffer outside `innerArea` by repeating its edge bands.
  void PadAroundArea(const dng_rect_int32& innerArea, uint32_t repeatV,
                     uint32_t repeatH);

  // uint16 buffers only.
  void ShiftSamplesRight(uint32_t bits);

  // Turn the view around without moving pixels.
  void MirrorColumns();
  void MirrorRows();
  void ReversePlanes();

  bool AreasEqual(const dng_pixel_buffer& other, const dng_rect_int32& area,
                  uint32_t plane, uint32_t planes) const;

  double LargestDifference(const dng_pixel_buffer& other,
                           const dng_rect_int32& area, uint32_t plane,
                           uint32_t planes) const;
};
