/*
 * Fills, copies, compares and mirrors pixels in strided memory, and supplies the size, rounding
 * and phase arithmetic for that. Fills, copies and shifts take one path: check the type or size,
 * return on an empty request, address the first sample, let OptimizeLoopOrder rewrite counts and
 * steps, then call a kernel from gDngKernels. RepeatPattern and AreasEqual pass their dimensions
 * on unreordered, and LargestDifference runs its own loops. Mirroring changes only fData and a
 * step, so steps may be negative in each of these walks.
 */
#include "dng/image/dng_pixel_buffer.h"

#include <bit>
#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_reference.h"

uint32_t PixelTypeByteSize(uint32_t pixelType) {
  static constexpr uint8_t kSizes[16] = {0, 1, 1, 2, 4, 8, 1, 1,
                                         2, 4, 8, 4, 8, 4, 2, 8};
  return pixelType < 16 ? kSizes[pixelType] : 0;
}

// Float types give 0, which is why copies to and from real32 take the maximum from the integer
// buffer.
uint32_t PixelTypeMaxValue(uint32_t pixelType) {
  switch (pixelType) {
    case kPixelType_uint8:
    case kPixelType_int8:
      return 0xFF;
    case kPixelType_uint16:
    case kPixelType_int16:
      return 0xFFFF;
    case kPixelType_uint32:
    case kPixelType_int32:
      return 0xFFFFFFFF;
    default:
      return 0;
  }
}

// The multiple is 16 divided by the sample size. For 13 samples of 2 bytes it is 8, so (13 + 7) /
// 8 * 8 gives 16 samples, or 32 bytes.
uint32_t RoundUpForPixelSize(uint32_t count, uint32_t pixelSize) {
  uint32_t multiple;
  switch (pixelSize) {
    case 1:
      multiple = 16;
      break;
    case 2:
      multiple = 8;
      break;
    case 4:
      multiple = 4;
      break;
    case 8:
      multiple = 2;
      break;
    default:
      multiple = 16;
      break;
  }
  // Formed in 64 bits because a count of 0xFFFFFFFF with size 1 rounds to 0x100000000, which must
  // be reported, not wrapped to 0.
  const uint64_t rounded =
      (uint64_t(count) + multiple - 1) / multiple * multiple;
  if (rounded > UINT32_MAX) ThrowOutOfMemory();
  return uint32_t(rounded);
}

// Computes (areaStart - patternStart) modulo size without a negative remainder. For a pattern at
// 10, an area at 3 and size 4, 7 % 4 is 3 and 4 - 3 gives phase 1.
uint32_t RepeatPhase(int32_t patternStart, int32_t areaStart, uint32_t size) {
  if (size == 0) return 0;
  int64_t phase;
  if (patternStart < areaStart)
    phase = (int64_t(areaStart) - patternStart) % size;
  else
    phase = int64_t(size) - (int64_t(patternStart) - areaStart) % size;
  // A distance of whole patterns makes the second branch yield size itself, as in 4 - 8 % 4 = 4;
  // this modulo turns it into 0.
  return uint32_t(phase % size);
}

namespace {

// Distance in samples between the lowest and highest address of a walk. Counts must be nonzero,
// since count - 1 is unsigned and would wrap. Counts 10, 20, 3 with steps 60, 3, 1 give 540 + 57 +
// 2 = 599.
uint64_t Span(const uint32_t count[3], const int64_t step[3]) {
  uint64_t span = 0;
  for (int i = 0; i < 3; ++i)
    span += uint64_t(count[i] - 1) * uint64_t(step[i] < 0 ? -step[i] : step[i]);
  return span;
}

}  // namespace

// Both pointers undergo the same flips, reordering and merges, so each source sample still meets
// its own destination sample; only the visiting order changes. If a count is zero, the arguments
// stay untouched.
void OptimizeLoopOrder(const void*& sPtr, void*& dPtr, uint32_t sPixelSize,
                       uint32_t dPixelSize, uint32_t& count0, uint32_t& count1,
                       uint32_t& count2, int32_t& sStep0, int32_t& sStep1,
                       int32_t& sStep2, int32_t& dStep0, int32_t& dStep1,
                       int32_t& dStep2) {
  uint32_t count[3] = {count0, count1, count2};
  if (!count[0] || !count[1] || !count[2]) return;
  int64_t sStep[3] = {sStep0, sStep1, sStep2};
  int64_t dStep[3] = {dStep0, dStep1, dStep2};

  // The pointer with the larger span orders the walk; on a tie, the second.
  const bool sourceGoverns = Span(count, dStep) < Span(count, sStep);
  int64_t* gStep = sourceGoverns ? sStep : dStep;

  const uint8_t* s = static_cast<const uint8_t*>(sPtr);
  uint8_t* d = static_cast<uint8_t*>(dPtr);
  for (int i = 0; i < 3; ++i) {
    // A descending dimension is walked from its other end: both pointers jump to their last entry
    // and both steps change sign. With count 4 and step -1 the pointer moves by -3 samples, then
    // climbs by 1. The pointer that does not govern can be left with a negative step.
    if (gStep[i] < 0) {
      s +=
          ptrdiff_t(count[i] - 1) * ptrdiff_t(sStep[i]) * ptrdiff_t(sPixelSize);
      d +=
          ptrdiff_t(count[i] - 1) * ptrdiff_t(dStep[i]) * ptrdiff_t(dPixelSize);
      sStep[i] = -sStep[i];
      dStep[i] = -dStep[i];
    }
  }
  sPtr = s;
  dPtr = d;

  // A dimension with one entry never takes its step, so it gets the largest key and moves
  // outermost, where it cannot separate two dimensions that could merge.
  uint32_t key[3];
  for (int i = 0; i < 3; ++i)
    key[i] = count[i] == 1 ? 0xFFFFFFFFu : uint32_t(gStep[i]);

  // Stable order by decreasing key.
  int order[3] = {0, 1, 2};
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && key[order[j - 1]] < key[order[j]]; --j) {
      const int t = order[j];
      order[j] = order[j - 1];
      order[j - 1] = t;
    }

  uint32_t c[3];
  int64_t ss[3];
  int64_t ds[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = count[order[i]];
    ss[i] = sStep[order[i]];
    ds[i] = dStep[order[i]];
  }

  // Dimensions merge when the outer step equals a full inner run for both pointers; row padding in
  // either prevents it. Packed counts 10, 20, 3 with steps 60, 3, 1 pass here as 20 * 3 = 60,
  // giving 1, 200, 3, and below as 3 * 1 = 3, giving 1, 1, 600.
  if (int64_t(c[1]) * ss[1] == ss[0] && int64_t(c[1]) * ds[1] == ds[0]) {
    c[1] *= c[0];
    c[0] = 1;
  }
  // Tested second so that c[1] already holds the merged count and all three dimensions can
  // collapse into one run.
  if (int64_t(c[2]) * ss[2] == ss[1] && int64_t(c[2]) * ds[2] == ds[1]) {
    c[2] *= c[1];
    c[1] = 1;
  }

  count0 = c[0];
  count1 = c[1];
  count2 = c[2];
  sStep0 = int32_t(ss[0]);
  sStep1 = int32_t(ss[1]);
  sStep2 = int32_t(ss[2]);
  dStep0 = int32_t(ds[0]);
  dStep1 = int32_t(ds[1]);
  dStep2 = int32_t(ds[2]);
}

// Passes the same buffer as both sides. The spans tie, so dPtr governs and its steps come out
// positive; the source copies are discarded.
void OptimizeLoopOrder(void*& dPtr, uint32_t pixelSize, uint32_t& count0,
                       uint32_t& count1, uint32_t& count2, int32_t& step0,
                       int32_t& step1, int32_t& step2) {
  const void* sPtr = dPtr;
  int32_t sStep0 = step0;
  int32_t sStep1 = step1;
  int32_t sStep2 = step2;
  OptimizeLoopOrder(sPtr, dPtr, pixelSize, pixelSize, count0, count1, count2,
                    sStep0, sStep1, sStep2, step0, step1, step2);
}

namespace {

// Inner runs are handed to the byte kernels only when their size fits.
bool FitsByteKernel(uint32_t count, uint32_t pixelSize, uint32_t& bytes) {
  // Multiplied in 64 bits, because 0x40000000 samples of 4 bytes would wrap to 0 in 32.
  const uint64_t total = uint64_t(count) * pixelSize;
  if (total > UINT32_MAX) return false;
  bytes = uint32_t(total);
  return true;
}

// Address of the low-order byte (or 16-bit half) of a wider sample.
const void* LowOrderPart(const void* sample, uint32_t sampleSize,
                         uint32_t partSize) {
  // On a big-endian machine the low-order part is stored last, so the 16-bit half of a 4-byte
  // sample starts 2 bytes in.
  if constexpr (std::endian::native == std::endian::little) return sample;
  return static_cast<const uint8_t*>(sample) + (sampleSize - partSize);
}

}  // namespace

void dng_pixel_buffer::FillConstant(const dng_rect_int32& area, uint32_t plane,
                                    uint32_t planes, uint32_t value) {
  // Checked before the empty test, so 8-byte samples throw even when nothing would be written.
  if (fPixelSize != 1 && fPixelSize != 2 && fPixelSize != 4)
    ThrowUnsupportedPixels();
  if (area.IsEmpty() || planes == 0) return;

  void* dPtr = DirtyPixel(area.t, area.l, plane);
  uint32_t count0 = area.H();
  uint32_t count1 = area.W();
  uint32_t count2 = planes;
  int32_t step0 = fRowStep;
  int32_t step1 = fColStep;
  int32_t step2 = fPlaneStep;
  OptimizeLoopOrder(dPtr, fPixelSize, count0, count1, count2, step0, step1,
                    step2);

  uint32_t bytes = 0;
  // Byte zeroing needs a walk that has collapsed to one run of adjacent samples, and a value whose
  // bytes are all zero.
  if (count0 == 1 && count1 == 1 && step2 == 1 && value == 0 &&
      FitsByteKernel(count2, fPixelSize, bytes)) {
    gDngKernels.ZeroBytes(dPtr, bytes);
    return;
  }
  switch (fPixelSize) {
    case 1:
      gDngKernels.SetArea8(static_cast<uint8_t*>(dPtr), uint8_t(value), count0,
                           count1, count2, step0, step1, step2);
      break;
    case 2:
      gDngKernels.SetArea16(static_cast<uint16_t*>(dPtr), uint16_t(value),
                            count0, count1, count2, step0, step1, step2);
      break;
    // A real32 buffer also comes here and receives the value as raw bits, so 1 does not give 1.0.
    default:
      gDngKernels.SetArea32(static_cast<uint32_t*>(dPtr), value, count0, count1,
                            count2, step0, step1, step2);
      break;
  }
}

void dng_pixel_buffer::ZeroArea(const dng_rect_int32& area, uint32_t plane,
                                uint32_t planes) {
  switch (fPixelType) {
    case kPixelType_uint8:
    case kPixelType_uint16:
    case kPixelType_uint32:
    case kPixelType_real32:
      FillConstant(area, plane, planes, 0);
      break;
    case kPixelType_int16:
      // The offset form stores v as v - 32768, so zero is -32768, whose bits are 0x8000.
      FillConstant(area, plane, planes, 0x8000);
      break;
    default:
      ThrowUnsupportedPixels();
  }
}

namespace {

// Names the path of a copy, not the pair of types: kSame covers equal types, and k16FlipOffset
// both directions between uint16 and int16.
enum class CopyKind {
  kSame,
  k8To16,
  k8ToOffset16,
  k8To32,
  k8ToFloat,
  k16To8,
  k16To32,
  k16FlipOffset,
  k16ToFloat,
  k32To8,
  k32To16,
  kOffset16To8,
  kOffset16ToFloat,
  kFloatTo8,
  kFloatTo16,
  kFloatToOffset16
};

// Throws for a pair without a path, such as uint32 to real32 or uint8 to int8. Equal types need
// only a sample size of 1, 2 or 4, since their samples move unconverted.
CopyKind ChooseCopy(uint32_t sType, uint32_t sSize, uint32_t dType) {
  if (sType == dType) {
    if (sSize != 1 && sSize != 2 && sSize != 4) ThrowUnsupportedPixels();
    return CopyKind::kSame;
  }
  switch (sType) {
    case kPixelType_uint8:
      switch (dType) {
        case kPixelType_uint16:
          return CopyKind::k8To16;
        case kPixelType_int16:
          return CopyKind::k8ToOffset16;
        case kPixelType_uint32:
          return CopyKind::k8To32;
        case kPixelType_real32:
          return CopyKind::k8ToFloat;
        default:
          break;
      }
      break;
    case kPixelType_uint16:
      switch (dType) {
        case kPixelType_uint8:
          return CopyKind::k16To8;
        case kPixelType_uint32:
          return CopyKind::k16To32;
        case kPixelType_int16:
          return CopyKind::k16FlipOffset;
        case kPixelType_real32:
          return CopyKind::k16ToFloat;
        default:
          break;
      }
      break;
    case kPixelType_uint32:
      switch (dType) {
        case kPixelType_uint8:
          return CopyKind::k32To8;
        case kPixelType_uint16:
          return CopyKind::k32To16;
        default:
          break;
      }
      break;
    case kPixelType_int16:
      switch (dType) {
        case kPixelType_uint8:
          return CopyKind::kOffset16To8;
        case kPixelType_uint16:
          // Shared with the opposite direction, because adding or subtracting 32768 modulo 65536
          // flips the top bit alone: 5 becomes 0x8005, and 0x8005 becomes 5.
          return CopyKind::k16FlipOffset;
        case kPixelType_real32:
          return CopyKind::kOffset16ToFloat;
        default:
          break;
      }
      break;
    case kPixelType_real32:
      switch (dType) {
        case kPixelType_uint8:
          return CopyKind::kFloatTo8;
        case kPixelType_uint16:
          return CopyKind::kFloatTo16;
        case kPixelType_int16:
          return CopyKind::kFloatToOffset16;
        default:
          break;
      }
      break;
    default:
      break;
  }
  ThrowUnsupportedPixels();
}

}  // namespace

// Copies between the same rows and columns of both buffers; only plane numbers may differ. The
// area is not clipped, so it must lie within the pixels of both.
void dng_pixel_buffer::CopyAreaFrom(const dng_pixel_buffer& src,
                                    const dng_rect_int32& area,
                                    uint32_t srcPlane, uint32_t dstPlane,
                                    uint32_t planes) {
  // Chosen first, so an unsupported pair of types throws even for an empty area.
  const CopyKind kind = ChooseCopy(src.fPixelType, src.fPixelSize, fPixelType);
  if (area.IsEmpty() || planes == 0) return;

  const void* sPtr = src.ConstPixel(area.t, area.l, srcPlane);
  void* dPtr = DirtyPixel(area.t, area.l, dstPlane);
  uint32_t c0 = area.H();
  uint32_t c1 = area.W();
  uint32_t c2 = planes;
  int32_t s0 = src.fRowStep;
  int32_t s1 = src.fColStep;
  int32_t s2 = src.fPlaneStep;
  int32_t d0 = fRowStep;
  int32_t d1 = fColStep;
  int32_t d2 = fPlaneStep;
  // After this call c0 to c2 run from outer to inner and no longer mean rows, columns and planes.
  OptimizeLoopOrder(sPtr, dPtr, src.fPixelSize, fPixelSize, c0, c1, c2, s0, s1,
                    s2, d0, d1, d2);

  const dng_pixel_kernel_table& k = gDngKernels;
  switch (kind) {
    case CopyKind::kSame: {
      uint32_t bytes = 0;
      if (c0 == 1 && c1 == 1 && s2 == 1 && d2 == 1 &&
          FitsByteKernel(c2, fPixelSize, bytes)) {
        k.CopyBytes(sPtr, dPtr, bytes);
      } else if (fPixelSize == 1) {
        k.CopyArea8(static_cast<const uint8_t*>(sPtr),
                    static_cast<uint8_t*>(dPtr), c0, c1, c2, s0, s1, s2, d0, d1,
                    d2);
      } else if (fPixelSize == 2) {
        k.CopyArea16(static_cast<const uint16_t*>(sPtr),
                     static_cast<uint16_t*>(dPtr), c0, c1, c2, s0, s1, s2, d0,
                     d1, d2);
      } else {
        k.CopyArea32(static_cast<const uint32_t*>(sPtr),
                     static_cast<uint32_t*>(dPtr), c0, c1, c2, s0, s1, s2, d0,
                     d1, d2);
      }
      break;
    }
    case CopyKind::k8To16:
      k.CopyArea8To16(static_cast<const uint8_t*>(sPtr),
                      static_cast<uint16_t*>(dPtr), c0, c1, c2, s0, s1, s2, d0,
                      d1, d2);
      break;
    case CopyKind::k8ToOffset16:
      k.CopyArea8ToOffset16(static_cast<const uint8_t*>(sPtr),
                            static_cast<int16_t*>(dPtr), c0, c1, c2, s0, s1, s2,
                            d0, d1, d2);
      break;
    case CopyKind::k8To32:
      k.CopyArea8To32(static_cast<const uint8_t*>(sPtr),
                      static_cast<uint32_t*>(dPtr), c0, c1, c2, s0, s1, s2, d0,
                      d1, d2);
      break;
    case CopyKind::k8ToFloat:
      // The maximum comes from the integer source, because a real32 buffer's own MaxSampleValue is
      // 0.
      k.CopyArea8ToFloat(static_cast<const uint8_t*>(sPtr),
                         static_cast<float*>(dPtr), c0, c1, c2, s0, s1, s2, d0,
                         d1, d2, src.MaxSampleValue());
      break;
    case CopyKind::k16To8:
    case CopyKind::kOffset16To8:
      // Narrowing keeps the low byte without scaling or clamping, so 300 becomes 44. Steps double
      // because the source is now walked in bytes. The offset form can share this, since
      // subtracting 32768 leaves the low byte alone: 200 is stored as 0x80C8, and 0xC8 is 200.
      k.CopyArea8(static_cast<const uint8_t*>(LowOrderPart(sPtr, 2, 1)),
                  static_cast<uint8_t*>(dPtr), c0, c1, c2, s0 * 2, s1 * 2,
                  s2 * 2, d0, d1, d2);
      break;
    case CopyKind::k16To32:
      k.CopyArea16To32(static_cast<const uint16_t*>(sPtr),
                       static_cast<uint32_t*>(dPtr), c0, c1, c2, s0, s1, s2, d0,
                       d1, d2);
      break;
    case CopyKind::k16FlipOffset:
      k.CopyArea16FlipOffset(static_cast<const uint16_t*>(sPtr),
                             static_cast<int16_t*>(dPtr), c0, c1, c2, s0, s1,
                             s2, d0, d1, d2);
      break;
    case CopyKind::k16ToFloat:
      k.CopyArea16ToFloat(static_cast<const uint16_t*>(sPtr),
                          static_cast<float*>(dPtr), c0, c1, c2, s0, s1, s2, d0,
                          d1, d2, src.MaxSampleValue());
      break;
    case CopyKind::k32To8:
      k.CopyArea8(static_cast<const uint8_t*>(LowOrderPart(sPtr, 4, 1)),
                  static_cast<uint8_t*>(dPtr), c0, c1, c2, s0 * 4, s1 * 4,
                  s2 * 4, d0, d1, d2);
      break;
    case CopyKind::k32To16:
      // The source is walked in 16-bit halves, two to a sample, hence the doubled steps;
      // 0x00012345 becomes 0x2345.
      k.CopyArea16(static_cast<const uint16_t*>(LowOrderPart(sPtr, 4, 2)),
                   static_cast<uint16_t*>(dPtr), c0, c1, c2, s0 * 2, s1 * 2,
                   s2 * 2, d0, d1, d2);
      break;
    case CopyKind::kOffset16ToFloat:
      k.CopyAreaOffset16ToFloat(static_cast<const int16_t*>(sPtr),
                                static_cast<float*>(dPtr), c0, c1, c2, s0, s1,
                                s2, d0, d1, d2, src.MaxSampleValue());
      break;
    case CopyKind::kFloatTo8:
      k.CopyAreaFloatTo8(static_cast<const float*>(sPtr),
                         static_cast<uint8_t*>(dPtr), c0, c1, c2, s0, s1, s2,
                         d0, d1, d2, MaxSampleValue());
      break;
    case CopyKind::kFloatTo16:
      k.CopyAreaFloatTo16(static_cast<const float*>(sPtr),
                          static_cast<uint16_t*>(dPtr), c0, c1, c2, s0, s1, s2,
                          d0, d1, d2, MaxSampleValue());
      break;
    case CopyKind::kFloatToOffset16:
      k.CopyAreaFloatToOffset16(static_cast<const float*>(sPtr),
                                static_cast<int16_t*>(dPtr), c0, c1, c2, s0, s1,
                                s2, d0, d1, d2, MaxSampleValue());
      break;
  }
}

// Pattern and destination lie in this same buffer and share its steps. OptimizeLoopOrder is not
// used, because periods and phases belong to rows and columns and would lose their meaning if
// dimensions were reordered or merged.
void dng_pixel_buffer::RepeatPattern(const dng_rect_int32& srcArea,
                                     const dng_rect_int32& dstArea) {
  if (fPixelSize != 1 && fPixelSize != 2 && fPixelSize != 4)
    ThrowUnsupportedPixels();
  if (dstArea.IsEmpty() || srcArea.IsEmpty() || fPlanes == 0) return;

  const uint32_t repeatV = srcArea.H();
  const uint32_t repeatH = srcArea.W();
  // Selects the pattern row for the first destination row. Pattern rows 4 and 5 with a destination
  // starting at row 1 give 2 - 3 % 2 = 1, so row 1 takes row 5.
  const uint32_t phaseV = RepeatPhase(srcArea.t, dstArea.t, repeatV);
  const uint32_t phaseH = RepeatPhase(srcArea.l, dstArea.l, repeatH);

  const void* sPtr = ConstPixel(srcArea.t, srcArea.l, fPlane);
  void* dPtr = DirtyPixel(dstArea.t, dstArea.l, fPlane);
  const uint32_t rows = dstArea.H();
  const uint32_t cols = dstArea.W();

  switch (fPixelSize) {
    case 1:
      gDngKernels.RepeatArea8(static_cast<const uint8_t*>(sPtr),
                              static_cast<uint8_t*>(dPtr), rows, cols, fPlanes,
                              fRowStep, fColStep, fPlaneStep, repeatV, repeatH,
                              phaseV, phaseH);
      break;
    case 2:
      gDngKernels.RepeatArea16(static_cast<const uint16_t*>(sPtr),
                               static_cast<uint16_t*>(dPtr), rows, cols,
                               fPlanes, fRowStep, fColStep, fPlaneStep, repeatV,
                               repeatH, phaseV, phaseH);
      break;
    default:
      gDngKernels.RepeatArea32(static_cast<const uint32_t*>(sPtr),
                               static_cast<uint32_t*>(dPtr), rows, cols,
                               fPlanes, fRowStep, fColStep, fPlaneStep, repeatV,
                               repeatH, phaseV, phaseH);
      break;
  }
}

// Top and bottom are filled over the full width, then left and right over the full height. The
// first pass may copy side columns that are not filled yet; the second overwrites them from inner
// columns. The repeat counts must not exceed the inner height and width, or a band would reach
// outside the inner area.
void dng_pixel_buffer::PadAroundArea(const dng_rect_int32& innerArea,
                                     uint32_t repeatV, uint32_t repeatH) {
  const dng_rect_int32 a = fArea;
  const dng_rect_int32& i = innerArea;
  const int32_t h = int32_t(repeatV);
  const int32_t w = int32_t(repeatH);
  // With buffer rows 0 to 9, inner rows 2 to 7 and repeatV 2, rows 2 and 3 fill rows 0 and 1, and
  // rows 6 and 7 fill rows 8 and 9.
  if (a.t < i.t)
    RepeatPattern(dng_rect_int32(i.t, a.l, i.t + h, a.r),
                  dng_rect_int32(a.t, a.l, i.t, a.r));
  if (i.b < a.b)
    RepeatPattern(dng_rect_int32(i.b - h, a.l, i.b, a.r),
                  dng_rect_int32(i.b, a.l, a.b, a.r));
  if (a.l < i.l)
    RepeatPattern(dng_rect_int32(a.t, i.l, a.b, i.l + w),
                  dng_rect_int32(a.t, a.l, a.b, i.l));
  if (i.r < a.r)
    RepeatPattern(dng_rect_int32(a.t, i.r - w, a.b, i.r),
                  dng_rect_int32(a.t, i.r, a.b, a.r));
}

void dng_pixel_buffer::ShiftSamplesRight(uint32_t bits) {
  // The type is checked, not the size, so int16 is refused although its samples also take 2 bytes.
  if (fPixelType != kPixelType_uint16) ThrowUnsupportedPixels();
  if (fArea.IsEmpty() || fPlanes == 0) return;
  void* dPtr = DirtyPixel(fArea.t, fArea.l, fPlane);
  uint32_t c0 = fArea.H();
  uint32_t c1 = fArea.W();
  uint32_t c2 = fPlanes;
  int32_t s0 = fRowStep;
  int32_t s1 = fColStep;
  int32_t s2 = fPlaneStep;
  OptimizeLoopOrder(dPtr, fPixelSize, c0, c1, c2, s0, s1, s2);
  gDngKernels.ShiftRight16(static_cast<uint16_t*>(dPtr), c0, c1, c2, s0, s1, s2,
                           bits);
}

// Leaves fArea as it is. For four columns from 0 with step 1, fData advances 3 samples, and column
// 1 then addresses old column 2. A second call restores the view.
void dng_pixel_buffer::MirrorColumns() {
  if (fArea.IsEmpty()) return;
  // Must precede the sign change, because DirtyPixel uses the current step.
  fData = DirtyPixel(fArea.t, fArea.r - 1, fPlane);
  fColStep = -fColStep;
}

void dng_pixel_buffer::MirrorRows() {
  if (fArea.IsEmpty()) return;
  fData = DirtyPixel(fArea.b - 1, fArea.l, fPlane);
  fRowStep = -fRowStep;
}

// Plane numbers stay valid but run backwards: with planes 0 to 2, plane 0 now addresses old plane
// 2.
void dng_pixel_buffer::ReversePlanes() {
  if (fPlanes == 0) return;
  fData = DirtyPixel(fArea.t, fArea.l, fPlane + fPlanes - 1);
  fPlaneStep = -fPlaneStep;
}

// Different types count as unequal, whereas LargestDifference throws. Samples reach the kernels as
// unsigned integers, so real32 values compare by their bits, and 0.0 differs from -0.0.
bool dng_pixel_buffer::AreasEqual(const dng_pixel_buffer& other,
                                  const dng_rect_int32& area, uint32_t plane,
                                  uint32_t planes) const {
  if (fPixelType != other.fPixelType) return false;
  if (fPixelSize != 1 && fPixelSize != 2 && fPixelSize != 4)
    ThrowUnsupportedPixels();
  if (area.IsEmpty() || planes == 0) return true;

  const void* sPtr = ConstPixel(area.t, area.l, plane);
  const void* dPtr = other.ConstPixel(area.t, area.l, plane);
  const uint32_t rows = area.H();
  const uint32_t cols = area.W();

  uint32_t bytes = 0;
  // The walk is not merged here, so this shortcut serves a single pixel whose planes are adjacent
  // in both buffers.
  if (rows == 1 && cols == 1 && fPlaneStep == 1 && other.fPlaneStep == 1 &&
      FitsByteKernel(planes, fPixelSize, bytes))
    return gDngKernels.EqualBytes(sPtr, dPtr, bytes);

  switch (fPixelSize) {
    case 1:
      return gDngKernels.EqualArea8(
          static_cast<const uint8_t*>(sPtr), static_cast<const uint8_t*>(dPtr),
          rows, cols, planes, fRowStep, fColStep, fPlaneStep, other.fRowStep,
          other.fColStep, other.fPlaneStep);
    case 2:
      return gDngKernels.EqualArea16(static_cast<const uint16_t*>(sPtr),
                                     static_cast<const uint16_t*>(dPtr), rows,
                                     cols, planes, fRowStep, fColStep,
                                     fPlaneStep, other.fRowStep, other.fColStep,
                                     other.fPlaneStep);
    default:
      return gDngKernels.EqualArea32(static_cast<const uint32_t*>(sPtr),
                                     static_cast<const uint32_t*>(dPtr), rows,
                                     cols, planes, fRowStep, fColStep,
                                     fPlaneStep, other.fRowStep, other.fColStep,
                                     other.fPlaneStep);
  }
}

namespace {

// Asks each buffer for its own row start, so the two layouts may differ. A NaN difference fails
// the > test and leaves the result unchanged.
template <typename T>
double LargestDifferenceOf(const dng_pixel_buffer& a, const dng_pixel_buffer& b,
                           const dng_rect_int32& area, uint32_t plane,
                           uint32_t planes) {
  double result = 0.0;
  const int32_t cols = int32_t(area.W());
  for (uint32_t p = plane; p < plane + planes; ++p) {
    for (int32_t row = area.t; row < area.b; ++row) {
      const T* x = static_cast<const T*>(a.ConstPixel(row, area.l, p));
      const T* y = static_cast<const T*>(b.ConstPixel(row, area.l, p));
      if (a.fColStep == 1 && b.fColStep == 1) {
        for (int32_t c = 0; c < cols; ++c) {
          // Widening to double first keeps unsigned samples from wrapping: for uint32, 3 and 5
          // differ by 2, not 4294967294.
          const double diff = std::fabs(double(x[c]) - double(y[c]));
          if (diff > result) result = diff;
        }
      } else {
        // Covers interleaved planes and mirrored columns, where the step is not 1.
        for (int32_t c = 0; c < cols; ++c) {
          const double diff = std::fabs(double(x[ptrdiff_t(c) * a.fColStep]) -
                                        double(y[ptrdiff_t(c) * b.fColStep]));
          if (diff > result) result = diff;
        }
      }
    }
  }
  return result;
}

}  // namespace

double dng_pixel_buffer::LargestDifference(const dng_pixel_buffer& other,
                                           const dng_rect_int32& area,
                                           uint32_t plane,
                                           uint32_t planes) const {
  if (fPixelType != other.fPixelType)
    ThrowProgramError(
        "attempt to difference pixel buffers of different formats.");
  // The type is checked even when there is nothing to compare, so unsupported pixels throw here
  // too.
  if (area.IsEmpty() || planes == 0) {
    switch (fPixelType) {
      case kPixelType_uint8:
      case kPixelType_uint16:
      case kPixelType_uint32:
      case kPixelType_int8:
      case kPixelType_int16:
      case kPixelType_int32:
      case kPixelType_real32:
      case kPixelType_real64:
        return 0.0;
      default:
        ThrowUnsupportedPixels();
    }
  }
  switch (fPixelType) {
    case kPixelType_uint8:
      return LargestDifferenceOf<uint8_t>(*this, other, area, plane, planes);
    case kPixelType_uint16:
      return LargestDifferenceOf<uint16_t>(*this, other, area, plane, planes);
    case kPixelType_uint32:
      return LargestDifferenceOf<uint32_t>(*this, other, area, plane, planes);
    case kPixelType_int8:
      return LargestDifferenceOf<int8_t>(*this, other, area, plane, planes);
    case kPixelType_int16:
      return LargestDifferenceOf<int16_t>(*this, other, area, plane, planes);
    case kPixelType_int32:
      return LargestDifferenceOf<int32_t>(*this, other, area, plane, planes);
    case kPixelType_real32:
      return LargestDifferenceOf<float>(*this, other, area, plane, planes);
    case kPixelType_real64:
      return LargestDifferenceOf<double>(*this, other, area, plane, planes);
    default:
      ThrowUnsupportedPixels();
  }
}
