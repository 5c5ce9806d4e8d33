// Pipe stages that run DNG opcodes tile by tile, so that a run of opcodes
// from a negative's opcode list costs one pass over the image instead of
// one full image per opcode. A filter opcode reads a source area and writes
// a separate destination; an in-place opcode changes the tile it is given.
// Only opcodes whose work buffers are 16-bit unsigned, 16-bit signed or
// 32-bit float are wrapped; the stage offers exactly that buffer form.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_filter_opcode;
class dng_inplace_opcode;
class dng_negative;
class dng_pixel_buffer;

// True for the work-buffer pixel types a pipe can carry.
bool IsPipeOpcodeBufferType(uint32_t pixelType);

// What both stages hold: the negative (not owned), the work-buffer type,
// the image's bounds and the part the opcode changes.
class fk_opcode_stage : public fk_pipe_stage {
 public:
  const dng_rect_int32& AffectedBounds() const { return fAffectedBounds; }

 protected:
  // Any other buffer type than the three the pipe carries is a program
  // error.
  fk_opcode_stage(dng_negative& negative, uint32_t bufferPixelType,
                  const dng_rect_int32& imageBounds,
                  const dng_rect_int32& affectedBounds, uint32_t planes,
                  bool inPlace);

  dng_negative& fNegative;
  uint32_t fBufferPixelType;
  dng_rect_int32 fImageBounds;
  dng_rect_int32 fAffectedBounds;
};

class fk_filter_opcode_stage : public fk_opcode_stage {
 public:
  // The opcode is not owned.
  fk_filter_opcode_stage(dng_filter_opcode& opcode, dng_negative& negative,
                         uint32_t bufferPixelType,
                         const dng_rect_int32& imageBounds, uint32_t planes);

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;
  void Process32Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst) override;

  const dng_point_int32& SourceRepeat() const { return fSrcRepeat; }

 private:
  void ProcessInto(uint32_t threadIndex, dng_pixel_buffer& src,
                   dng_pixel_buffer& dst);

  dng_filter_opcode& fOpcode;
  dng_point_int32 fSrcRepeat;
};

class fk_inplace_opcode_stage : public fk_opcode_stage {
 public:
  fk_inplace_opcode_stage(dng_inplace_opcode& opcode, dng_negative& negative,
                          uint32_t bufferPixelType,
                          const dng_rect_int32& imageBounds, uint32_t planes);

  // The destination area, stretched to reach the image when it lies
  // wholly outside it.
  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  void ProcessInPlace(uint32_t threadIndex, dng_pixel_buffer& buffer,
                      const dng_rect_int32& dstArea);

  dng_inplace_opcode& fOpcode;
};
