// The sink the JPEG codec decodes into when the engine reads a JPEG tile or
// strip: each decoded band arrives in a planar scratch block and is stored
// into a dng_image at the tile's origin. Failures are kept as a DNG error
// code in a slot the caller owns, so no exception crosses into the codec.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_pixel_buffer.h"
#include "mxjpeg/mxjpeg_classes.h"

class dng_image;

class fk_TiledContentWriter : public MXJPEG::TiledContentWriter {
 public:
  // `errorCode` (0 = none) is shared with the caller, who throws it after
  // the decode.
  fk_TiledContentWriter(dng_image& image, const dng_rect_int32& area,
                        uint32_t plane, uint32_t planes, int32_t* errorCode);

  // Row step of a band `columns` wide: rounded up to 16 bytes.
  static uint32_t RowStep(uint32_t columns) { return (columns + 15) & ~15u; }

  // Allocate: a block for rows x RowStep(columns) x planes samples.
  bool Begin(int32_t rows, int32_t columns) override;
  // BeginTile: aims the buffer at `rect` (relative to the area's origin)
  // and hands the codec one plane after another.
  bool GetContent(MXJPEGRect rect, MXJPEGImageContent* out) override;
  // EndTile: stores the band into the image.
  bool PutContent(MXJPEGRect rect, MXJPEGImageContent content) override;
  void End() override {}

  const dng_pixel_buffer& Buffer() const { return fBuffer; }

 private:
  bool Failed() const { return *fErrorCode != 0; }

  dng_image& fImage;
  dng_rect_int32 fArea;
  dng_pixel_buffer fBuffer;
  std::unique_ptr<dng_memory_block> fBlock;
  int32_t* fErrorCode;
};
