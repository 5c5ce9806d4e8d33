// Reading the image of one IFD into a dng_image: uncompressed samples of
// 8 to 32 bits (bit-packed when not byte sized) and lossless JPEG tiles,
// with row interleaving and sub-tile blocks. Subclasses add compressions
// through the virtual slots.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_lossless_jpeg.h"

class dng_host;
class dng_ifd;
class dng_stream;

// An image whose rows are stored phase by phase: the rows t, t + f, ...,
// then t + 1, t + 1 + f, ... Reads and writes of stored rows reach the
// wrapped image's rows.
class dng_row_interleaved_image : public dng_image {
 public:
  dng_row_interleaved_image(dng_image& image, uint32_t factor);

  int32_t MapRow(int32_t row) const;

  void ReadPixels(dng_pixel_buffer& buffer) const override;
  void WritePixels(const dng_pixel_buffer& buffer) override;

 private:
  dng_image& fImage;
  uint32_t fFactor;
};

// Receives decoded rows of one tile in bands and stores each full band.
class dng_image_spooler : public dng_spooler {
 public:
  dng_image_spooler(dng_host& host, const dng_ifd& ifd, dng_image& image,
                    const dng_rect_int32& tileArea, uint32_t plane,
                    uint32_t planes, dng_memory_block& bandBuffer,
                    std::unique_ptr<dng_memory_block>& subTileBuffer);

  // Rows go straight into a plain 16-bit image when the tile's rows are
  // whole rows of its memory.
  void* NextRowBuffer(uint32_t count) override;
  void Spool(const void* data, uint32_t count) override;

 private:
  dng_host& fHost;
  const dng_ifd& fIFD;
  dng_image& fImage;
  dng_rect_int32 fTileArea;
  uint32_t fPlane;
  uint32_t fPlanes;
  dng_memory_block& fBlock;
  std::unique_ptr<dng_memory_block>& fSubTileBuffer;
  dng_rect_int32 fBandArea;
  uint8_t* fBuffer;
  uint32_t fBufferCount = 0;
  uint32_t fBufferSize = 0;

  uint32_t DirectRowBytes() const {
    return uint32_t(uint64_t(fPlanes) * fTileArea.W() * 2);
  }

  dng_pixel_buffer fDirect;  // fData null: rows go through bands
  int32_t fNextRow = 0;
  void* fDirectRow = nullptr;
};

class dng_read_image {
 public:
  dng_read_image();
  virtual ~dng_read_image();
  dng_read_image(const dng_read_image&) = delete;
  dng_read_image& operator=(const dng_read_image&) = delete;

  virtual bool CanRead(const dng_ifd& ifd);
  virtual void Read(dng_host& host, const dng_ifd& ifd, dng_stream& stream,
                    dng_image& image);

 protected:
  [[nodiscard]] virtual bool ReadUncompressed(
      dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
      const dng_rect_int32& tileArea, uint32_t plane, uint32_t planes);

  [[nodiscard]] virtual bool ReadPlainJpeg(dng_host& host, const dng_ifd& ifd,
                                           dng_stream& stream, dng_image& image,
                                           const dng_rect_int32& tileArea,
                                           uint32_t plane, uint32_t planes,
                                           uint32_t tileByteCount);

  [[nodiscard]] virtual bool ReadLosslessJpeg(
      dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
      const dng_rect_int32& tileArea, uint32_t plane, uint32_t planes,
      uint32_t tileByteCount);

  virtual bool CanReadTile(const dng_ifd& ifd);
  virtual bool NeedsCompressedBuffer(const dng_ifd& ifd);

  [[nodiscard]] virtual bool ReadTile(dng_host& host, const dng_ifd& ifd,
                                      dng_stream& stream, dng_image& image,
                                      const dng_rect_int32& tileArea,
                                      uint32_t plane, uint32_t planes,
                                      uint32_t tileByteCount);

  std::unique_ptr<dng_memory_block> fCompressedBuffer;
  std::unique_ptr<dng_memory_block> fUncompressedBuffer;
  std::unique_ptr<dng_memory_block> fSubTileBlockBuffer;

 private:
  std::unique_ptr<dng_memory_block> fPackedBuffer;
};

// Moves rows stored as sub-tile blocks (blockRows x blockCols pixels each,
// block row by block row, left to right, each block's rows consecutive)
// back into normal row order. `pixelBytes` covers all planes of a pixel.
void ReorderSubTileBlocks(dng_host& host, uint8_t* data, uint32_t rows,
                          uint32_t cols, uint32_t pixelBytes,
                          uint32_t blockRows, uint32_t blockCols,
                          std::unique_ptr<dng_memory_block>& scratch);
