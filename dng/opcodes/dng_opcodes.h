// Image operations carried in a DNG file's opcode lists: the opcode base,
// its two working families (filter opcodes write a new image, in-place
// opcodes change tiles of the image), the area tasks that run them, the
// opcode for ids this layer does not implement, and the target selector
// shared by the per-sample opcodes. Parameters are always big-endian.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_filter_task.h"
#include "dng/io/dng_tag_values.h"

class dng_host;
class dng_image;
class dng_memory_allocator;
class dng_memory_block;
class dng_negative;
class dng_pixel_buffer;
class dng_stream;

// The newest version whose opcodes this layer understands.
inline constexpr uint32_t dngVersion_OpcodesUnderstood = dngVersion_1_3_0_0;

enum dng_opcode_id : uint32_t {
  dngOpcode_Private = 0,
  dngOpcode_WarpRectilinear = 1,
  dngOpcode_WarpFisheye = 2,
  dngOpcode_FixVignetteRadial = 3,
  dngOpcode_FixBadPixelsConstant = 4,
  dngOpcode_FixBadPixelsList = 5,
  dngOpcode_TrimBounds = 6,
  dngOpcode_MapTable = 7,
  dngOpcode_MapPolynomial = 8,
  dngOpcode_GainMap = 9,
  dngOpcode_DeltaPerRow = 10,
  dngOpcode_DeltaPerColumn = 11,
  dngOpcode_ScalePerRow = 12,
  dngOpcode_ScalePerColumn = 13
};

// Throws bad format when fewer than `count` bytes are left after the
// stream's position: checked before allocating for counts read from a file.
void CheckOpcodeBytesLeft(dng_stream& stream, uint64_t count);

class dng_opcode {
 public:
  enum : uint32_t {
    kFlag_None = 0,
    kFlag_Optional = 1,
    kFlag_SkipIfPreview = 2
  };

  virtual ~dng_opcode();
  dng_opcode(const dng_opcode&) = delete;
  dng_opcode& operator=(const dng_opcode&) = delete;

  uint32_t OpcodeID() const { return fOpcodeID; }
  uint32_t MinVersion() const { return fMinVersion; }
  uint32_t Flags() const { return fFlags; }
  bool Optional() const { return (fFlags & kFlag_Optional) != 0; }
  bool SkipIfPreview() const { return (fFlags & kFlag_SkipIfPreview) != 0; }
  bool WasReadFromStream() const { return fWasReadFromStream; }
  uint32_t Stage() const { return fStage; }
  void SetStage(uint32_t stage) { fStage = stage; }

  virtual bool HasNoEffect() const;
  virtual bool AcceptsNegative(const dng_negative& negative) const;
  // Writes the parameter byte count, then exactly that many bytes.
  virtual void WriteParameters(dng_stream& stream) const;
  // May replace the image held by `image`.
  virtual void Apply(dng_host& host, dng_negative& negative,
                     std::unique_ptr<dng_image>& image) = 0;

  // Whether a sequence applies this opcode now; marks the negative as a
  // preview when the opcode is skipped for a preview.
  bool ShouldApply(dng_host& host, dng_negative& negative) const;

 protected:
  dng_opcode(uint32_t opcodeID, uint32_t minVersion, uint32_t flags);
  // Reads the minimum version and the flags in the stream's byte order.
  dng_opcode(uint32_t opcodeID, dng_stream& stream, const char* name);

 private:
  uint32_t fOpcodeID;
  uint32_t fMinVersion;
  uint32_t fFlags;
  bool fWasReadFromStream;
  uint32_t fStage = 0;
};

// An opcode that reads a source image and writes a destination image.
class dng_filter_opcode : public dng_opcode {
 public:
  virtual uint32_t BufferPixelTypeFor(uint32_t imagePixelType);
  virtual dng_rect_int32 AffectedBounds(const dng_rect_int32& imageBounds);
  virtual dng_point_int32 SourceRepeat();
  virtual dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea,
                                       const dng_rect_int32& imageBounds);
  virtual dng_point_int32 SourceTileSizeFor(const dng_point_int32& dstTileSize,
                                            const dng_rect_int32& imageBounds);
  virtual void PrepareBuffers(dng_negative& negative, uint32_t threadCount,
                              const dng_point_int32& tileSize,
                              const dng_rect_int32& imageBounds,
                              uint32_t imagePlanes, uint32_t bufferPixelType,
                              dng_memory_allocator& allocator);
  virtual void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                           dng_pixel_buffer& srcBuffer,
                           dng_pixel_buffer& dstBuffer,
                           const dng_rect_int32& dstArea,
                           const dng_rect_int32& imageBounds) = 0;

  void Apply(dng_host& host, dng_negative& negative,
             std::unique_ptr<dng_image>& image) override;

 protected:
  using dng_opcode::dng_opcode;
};

// An opcode that changes the image tile by tile in place.
class dng_inplace_opcode : public dng_opcode {
 public:
  virtual uint32_t BufferPixelTypeFor(uint32_t imagePixelType);
  virtual dng_rect_int32 AffectedBounds(const dng_rect_int32& imageBounds);
  virtual void PrepareBuffers(dng_negative& negative, uint32_t threadCount,
                              const dng_point_int32& tileSize,
                              const dng_rect_int32& imageBounds,
                              uint32_t imagePlanes, uint32_t bufferPixelType,
                              dng_memory_allocator& allocator);
  virtual void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                           dng_pixel_buffer& buffer, const dng_rect_int32& tile,
                           const dng_rect_int32& imageBounds) = 0;

  void Apply(dng_host& host, dng_negative& negative,
             std::unique_ptr<dng_image>& image) override;

 protected:
  using dng_opcode::dng_opcode;
};

// An id without a class here: kept as raw parameter bytes so that it is
// written back unchanged.
class dng_opcode_Unknown : public dng_opcode {
 public:
  dng_opcode_Unknown(dng_host& host, uint32_t opcodeID, dng_stream& stream);
  ~dng_opcode_Unknown() override;

  void WriteParameters(dng_stream& stream) const override;
  // Silent when optional; bad format otherwise.
  void Apply(dng_host& host, dng_negative& negative,
             std::unique_ptr<dng_image>& image) override;

  const dng_memory_block* Data() const { return fData.get(); }

 private:
  std::unique_ptr<dng_memory_block> fData;
};

class dng_filter_opcode_task : public dng_filter_task {
 public:
  dng_filter_opcode_task(dng_filter_opcode& opcode, dng_negative& negative,
                         const dng_image& srcImage, dng_image& dstImage);

  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea) const override;
  dng_point_int32 SourceTileSizeFor(
      const dng_point_int32& dstTileSize) const override;
  void BeginTask(uint32_t threadCount, const dng_point_int32& tileSize,
                 dng_memory_allocator& allocator,
                 dng_abort_sniffer* sniffer) override;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

 private:
  dng_filter_opcode& fOpcode;
  dng_negative& fNegative;
};

class dng_inplace_opcode_task : public dng_area_task {
 public:
  dng_inplace_opcode_task(dng_inplace_opcode& opcode, dng_negative& negative,
                          dng_image& image);
  ~dng_inplace_opcode_task() override;

  void BeginTask(uint32_t threadCount, const dng_point_int32& tileSize,
                 dng_memory_allocator& allocator,
                 dng_abort_sniffer* sniffer) override;
  void ProcessTile(uint32_t threadIndex, const dng_rect_int32& tile,
                   dng_abort_sniffer* sniffer) override;

 private:
  dng_inplace_opcode& fOpcode;
  dng_negative& fNegative;
  dng_image& fImage;
  uint32_t fPixelType;
  uint32_t fPixelSize;
  std::unique_ptr<dng_memory_block> fBuffer[kMaxDngThreads];
};

// Which samples an opcode changes: an area (empty = the whole image), a
// plane range and row and column pitches. 32 bytes in a parameter block.
class dng_opcode_area {
 public:
  dng_rect_int32 fArea;
  uint32_t fPlane = 0;
  uint32_t fPlanes = 1;
  uint32_t fRowPitch = 1;
  uint32_t fColPitch = 1;

  dng_opcode_area() = default;
  dng_opcode_area(const dng_rect_int32& area, uint32_t plane, uint32_t planes,
                  uint32_t rowPitch, uint32_t colPitch)
      : fArea(area),
        fPlane(plane),
        fPlanes(planes),
        fRowPitch(rowPitch),
        fColPitch(colPitch) {}

  // Bad format for planes 0, a pitch of 0, or an empty area with a pitch
  // other than 1.
  void Read(dng_stream& stream);
  void Write(dng_stream& stream) const;

  // The part of `tile` holding every changed sample; empty (all zeros)
  // when none is changed.
  dng_rect_int32 SelectedBounds(const dng_rect_int32& tile) const;

  // Entries of a per-row or per-column table over the area.
  uint32_t RowCount() const;
  uint32_t ColCount() const;

  // The selected planes of a buffer with `bufferPlanes` planes: [first, end).
  uint32_t PlaneEnd(uint32_t bufferPlanes) const;

  bool operator==(const dng_opcode_area& o) const {
    return fArea == o.fArea && fPlane == o.fPlane && fPlanes == o.fPlanes &&
           fRowPitch == o.fRowPitch && fColPitch == o.fColPitch;
  }
};
