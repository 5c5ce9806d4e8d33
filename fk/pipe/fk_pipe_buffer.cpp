/*
 * Lays out 16-bit and float tiles over memory the caller owns, and converts between the two. The
 * caller sizes a block with SpaceNeeded, binds it with Initialize, and may then shift its start
 * with AlignPhaseTo before samples are written. Sizing and binding must use the same group length,
 * or rows would run past the block. Sample work goes through the kernel table, chosen by the
 * buffer's current sign. A fixed dither table is also built here.
 */
#include "fk/pipe/fk_pipe_buffer.h"

#include <cstddef>

#include "dng/base/dng_memory.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// The first sample lies this far into the block; vector kernels may step
// back into it.
constexpr uint32_t kLeadBytes = 32;

uint64_t RoundUp(uint64_t n, uint64_t m) { return (n + m - 1) / m * m; }

// Each plane row is rounded up to whole groups plus one spare group, which takes the spill of
// vector kernels. A 10 by 10 tile of 3 planes in 16-bit needs (16 + 8) * 10 * 3 * 2 + 64 = 1504
// bytes. The 64 cover the 32 lead bytes and the shift of up to 15 that AlignPhaseTo adds.
uint32_t Space(const dng_point_int32& tile, uint32_t planes, uint32_t group,
               uint32_t sampleSize) {
  // A negative size counts as 0, so an empty tile does not wrap to a huge one.
  const uint64_t rows = tile.v > 0 ? uint64_t(tile.v) : 0;
  const uint64_t cols = tile.h > 0 ? uint64_t(tile.h) : 0;
  return uint32_t((RoundUp(cols, group) + group) * rows * planes * sampleSize +
                  64);
}

}  // namespace

fk_pipe_buffer::~fk_pipe_buffer() = default;

void fk_pipe_buffer_cpu::Bind(const dng_rect_int32& area, uint32_t planes,
                              void* data, uint32_t pixelType,
                              uint32_t pixelSize, uint32_t groupSamples) {
  // Must match the rounding in Space. The planes of one row lie side by side: width 10, groups of
  // 8 and 3 planes give a plane step of 24 and a row step of 72 samples.
  const uint32_t planeStep =
      uint32_t(RoundUp(area.W(), groupSamples)) + groupSamples;
  fBuffer.fArea = area;
  fBuffer.fPlane = 0;
  fBuffer.fPlanes = planes;
  fBuffer.fPlaneStep = int32_t(planeStep);
  fBuffer.fRowStep = int32_t(planeStep * planes);
  fBuffer.fColStep = 1;
  fBuffer.fPixelType = pixelType;
  fBuffer.fPixelSize = pixelSize;
  fBuffer.fData = static_cast<uint8_t*>(data) + kLeadBytes;
  fBuffer.fDirty = true;
}

// Only the coordinates move; the samples stay where they are.
void fk_pipe_buffer_cpu::ShiftArea(const dng_point_int32& offset) {
  fBuffer.fArea = OffsetRectBy(fBuffer.fArea, offset);
}

void fk_pipe_buffer_cpu::Rebind(const dng_rect_int32& area, uint32_t planes) {
  // The address has to be taken while the old area is still set. The steps are kept, so samples do
  // not move, and the new planes must fit in the old row step.
  fBuffer.fData = fBuffer.PixelAddress(area.t, area.l, 0);
  fBuffer.fArea = area;
  fBuffer.fPlanes = planes;
}

void fk_pipe_buffer_cpu::AlignPhaseTo(const fk_pipe_buffer_cpu& other) {
  // Integer arithmetic: the sample need not lie inside the other buffer.
  const dng_rect_int32& a = fBuffer.fArea;
  const uintptr_t mine = reinterpret_cast<uintptr_t>(fBuffer.fData);
  const uintptr_t theirs = reinterpret_cast<uintptr_t>(other.fBuffer.fData) +
                           uintptr_t(other.fBuffer.SampleOffset(a.t, a.l, 0) *
                                     ptrdiff_t(other.fBuffer.fPixelSize));
  // Unsigned wraparound keeps this right when theirs is lower: endings 12 and 4 give a shift of 8.
  // Samples already written are not moved, so this belongs before the first write.
  const uintptr_t shift = (theirs - mine) & 15;
  fBuffer.fData = static_cast<uint8_t*>(fBuffer.fData) + shift;
}

uint32_t fk_pipe_buffer_16::SpaceNeeded(const dng_point_int32& tileSize,
                                        uint32_t planes) {
  // Eight 2-byte samples make 16 bytes, so rows and planes share one 16-byte phase.
  return Space(tileSize, planes, 8, 2);
}

void fk_pipe_buffer_16::Initialize(const dng_rect_int32& area, uint32_t planes,
                                   void* data, uint32_t size, bool isSigned) {
  (void)size;  // the caller guarantees SpaceNeeded
  Bind(area, planes, data, isSigned ? kPixelType_int16 : kPixelType_uint16, 2,
       8);
}

void fk_pipe_buffer_16::Initialize(const dng_rect_int32& area, uint32_t planes,
                                   dng_memory_block& block, bool isSigned) {
  Initialize(area, planes, block.Data(), block.ByteCount(), isSigned);
}

void fk_pipe_buffer_16::FlipSign() {
  const dng_rect_int32& a = fBuffer.fArea;
  gFkKernels.FlipSign16(static_cast<uint16_t*>(fBuffer.fData), a.H(), a.W(),
                        fBuffer.fPlanes, fBuffer.fRowStep, fBuffer.fPlaneStep);
  // The label must change together with the samples, since ConvertBuffer picks its kernel by it.
  fBuffer.fPixelType = IsSigned() ? kPixelType_uint16 : kPixelType_int16;
}

uint32_t fk_pipe_buffer_32::SpaceNeeded(const dng_point_int32& tileSize,
                                        uint32_t planes) {
  return Space(tileSize, planes, 4, 4);
}

void fk_pipe_buffer_32::Initialize(const dng_rect_int32& area, uint32_t planes,
                                   void* data, uint32_t size) {
  (void)size;  // the caller guarantees SpaceNeeded
  Bind(area, planes, data, kPixelType_real32, 4, 4);
}

void fk_pipe_buffer_32::Initialize(const dng_rect_int32& area, uint32_t planes,
                                   dng_memory_block& block) {
  Initialize(area, planes, block.Data(), block.ByteCount());
}

void ConvertBuffer(const fk_pipe_buffer_16& src, fk_pipe_buffer_32& dst,
                   const dng_rect_int32& area, uint32_t planes) {
  // Steps are passed per side because the padding differs: width 10 takes 24 samples per plane row
  // in 16-bit, 16 in float.
  const dng_pixel_buffer& s = src.Buffer();
  dng_pixel_buffer& d = dst.Buffer();
  if (src.IsSigned())
    gFkKernels.Convert16SignedToFloat(
        s.ConstPixel_int16(area.t, area.l), d.DirtyPixel_real32(area.t, area.l),
        area.H(), area.W(), planes, s.fRowStep, d.fRowStep, s.fPlaneStep,
        d.fPlaneStep, 65535);
  else
    gFkKernels.Convert16UnsignedToFloat(
        s.ConstPixel_uint16(area.t, area.l),
        d.DirtyPixel_real32(area.t, area.l), area.H(), area.W(), planes,
        s.fRowStep, d.fRowStep, s.fPlaneStep, d.fPlaneStep, 65535);
}

void ConvertBuffer(const fk_pipe_buffer_32& src, fk_pipe_buffer_16& dst,
                   const dng_rect_int32& area, uint32_t planes) {
  const dng_pixel_buffer& s = src.Buffer();
  dng_pixel_buffer& d = dst.Buffer();
  // The destination's sign, set when it was initialized, decides the encoding written.
  if (dst.IsSigned())
    gFkKernels.ConvertFloatTo16Signed(
        s.ConstPixel_real32(area.t, area.l), d.DirtyPixel_int16(area.t, area.l),
        area.H(), area.W(), planes, s.fRowStep, d.fRowStep, s.fPlaneStep,
        d.fPlaneStep, 65535);
  else
    gFkKernels.ConvertFloatTo16Unsigned(
        s.ConstPixel_real32(area.t, area.l),
        d.DirtyPixel_uint16(area.t, area.l), area.H(), area.W(), planes,
        s.fRowStep, d.fRowStep, s.fPlaneStep, d.fPlaneStep, 65535);
}

namespace {

struct DitherTable {
  uint16_t values[kDitherTableSize * kDitherTableSize];
  DitherTable() {
    uint64_t seed = 1;
    for (uint16_t& v : values) {
      // The product stays below 2^46, so 64 bits hold it, and the prime modulus keeps the seed
      // from reaching 0. The fixed start gives the same table in each run, beginning 16807, 15089.
      seed = seed * 16807 % 2147483647;
      v = uint16_t(seed & 0xFFFF);
    }
  }
};

}  // namespace

const uint16_t* DitherTable128() {
  // Built on the first call, which C++ makes thread-safe; the pointer stays valid until static
  // destruction.
  static const DitherTable kTable;
  return kTable.values;
}
