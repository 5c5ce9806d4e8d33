// Tile buffers of the render pipe. A pipe buffer is a short-lived view,
// bound for one tile to memory the pipe (or a stage) owns: 16-bit samples
// (unsigned, or signed-offset: the unsigned value minus 32768) or 32-bit
// floats. Every plane row ends in spare samples and the first sample sits
// 32 bytes into the block, so vector kernels may work on whole aligned
// 16-byte groups without edge code. Also the conversions between the
// kinds, which the pipe and the float-only stages use.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_pixel_buffer.h"

class dng_abort_sniffer;
class dng_memory_block;

// Buffer kinds as the pipe numbers them.
inline constexpr uint32_t kPipeBufferKind16 = 1;
inline constexpr uint32_t kPipeBufferKind32 = 2;
inline constexpr uint32_t kPipeBufferKindGPU = 3;

class fk_pipe_buffer {
 public:
  fk_pipe_buffer() = default;
  virtual ~fk_pipe_buffer();
  fk_pipe_buffer(const fk_pipe_buffer&) = delete;
  fk_pipe_buffer& operator=(const fk_pipe_buffer&) = delete;

  virtual dng_rect_int32 Area() const = 0;
  virtual uint32_t Planes() const = 0;
  // Relabels the samples under new coordinates without moving them.
  virtual void ShiftArea(const dng_point_int32& offset) = 0;
  // Narrows (or moves) the view to another area of the same memory; the
  // steps stay.
  virtual void Rebind(const dng_rect_int32& area, uint32_t planes) = 0;
};

class fk_pipe_buffer_cpu : public fk_pipe_buffer {
 public:
  dng_rect_int32 Area() const override { return fBuffer.fArea; }
  uint32_t Planes() const override { return fBuffer.fPlanes; }
  void ShiftArea(const dng_point_int32& offset) override;
  void Rebind(const dng_rect_int32& area, uint32_t planes) override;

  // Moves the data pointer forward (0 to 15 bytes) so that this buffer's
  // samples share the other buffer's 16-byte phase.
  void AlignPhaseTo(const fk_pipe_buffer_cpu& other);

  dng_pixel_buffer& Buffer() { return fBuffer; }
  const dng_pixel_buffer& Buffer() const { return fBuffer; }
  int32_t RowStep() const { return fBuffer.fRowStep; }
  int32_t PlaneStep() const { return fBuffer.fPlaneStep; }

 protected:
  void Bind(const dng_rect_int32& area, uint32_t planes, void* data,
            uint32_t pixelType, uint32_t pixelSize, uint32_t groupSamples);

  dng_pixel_buffer fBuffer;
};

class fk_pipe_buffer_16 : public fk_pipe_buffer_cpu {
 public:
  // ((columns rounded up to 8) + 8) * rows * planes * 2 + 64 bytes.
  static uint32_t SpaceNeeded(const dng_point_int32& tileSize, uint32_t planes);

  // Binds without checking: the memory must hold SpaceNeeded bytes.
  void Initialize(const dng_rect_int32& area, uint32_t planes, void* data,
                  uint32_t size, bool isSigned);
  void Initialize(const dng_rect_int32& area, uint32_t planes,
                  dng_memory_block& block, bool isSigned);

  bool IsSigned() const { return fBuffer.fPixelType == kPixelType_int16; }
  // Switches the encoding, flipping every sample (the rows' slack too).
  void FlipSign();

  int16_t* Signed(int32_t row, int32_t col, uint32_t plane = 0) {
    return fBuffer.DirtyPixel_int16(row, col, plane);
  }
  uint16_t* Unsigned(int32_t row, int32_t col, uint32_t plane = 0) {
    return fBuffer.DirtyPixel_uint16(row, col, plane);
  }
};

class fk_pipe_buffer_32 : public fk_pipe_buffer_cpu {
 public:
  // ((columns rounded up to 4) + 4) * rows * planes * 4 + 64 bytes.
  static uint32_t SpaceNeeded(const dng_point_int32& tileSize, uint32_t planes);

  void Initialize(const dng_rect_int32& area, uint32_t planes, void* data,
                  uint32_t size);
  void Initialize(const dng_rect_int32& area, uint32_t planes,
                  dng_memory_block& block);

  float* Pixel(int32_t row, int32_t col, uint32_t plane = 0) {
    return fBuffer.DirtyPixel_real32(row, col, plane);
  }
};

// A buffer in graphics memory. Nothing implements it: the pipe never
// chooses the GPU kind.
class fk_pipe_buffer_gpu : public fk_pipe_buffer {
 public:
  virtual void Initialize(const dng_rect_int32& area, uint32_t planes,
                          dng_memory_block& block) = 0;
  virtual void Synchronize() = 0;
  virtual void Upload(const fk_pipe_buffer_16& src,
                      dng_abort_sniffer* sniffer) = 0;
  virtual void Upload(const fk_pipe_buffer_32& src,
                      dng_abort_sniffer* sniffer) = 0;
  virtual void Discard() = 0;
  virtual void Download(fk_pipe_buffer_16& dst,
                        dng_abort_sniffer* sniffer) const = 0;
  virtual void Download(fk_pipe_buffer_32& dst,
                        dng_abort_sniffer* sniffer) const = 0;
  virtual bool IsResident() const = 0;
};

// Conversions between kinds over `area` and the first `planes` planes, by
// the 16-bit side's encoding, with maximum value 65535.
void ConvertBuffer(const fk_pipe_buffer_16& src, fk_pipe_buffer_32& dst,
                   const dng_rect_int32& area, uint32_t planes);
void ConvertBuffer(const fk_pipe_buffer_32& src, fk_pipe_buffer_16& dst,
                   const dng_rect_int32& area, uint32_t planes);

// The shared 128 by 128 dither table: the low 16 bits of successive
// Park-Miller outputs (16807, modulus 2^31 - 1) from seed 1.
const uint16_t* DitherTable128();
inline constexpr uint32_t kDitherTableSize = 128;
inline constexpr uint32_t kDitherTableMask = 127;
