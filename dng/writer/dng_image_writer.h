// Writes whole DNG files from negatives and TIFF files from images, and
// encodes image data into strips or tiles, uncompressed or as lossless
// JPEG. Directories are laid out first, the bulky data written after them,
// then the header and directories go back in at the start of the stream.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"

class dng_basic_tag_set;
class dng_color_space;
class dng_host;
class dng_ifd;
class dng_image;
class dng_jpeg_preview;
class dng_memory_block;
class dng_metadata;
class dng_negative;
class dng_pixel_buffer;
class dng_preview;
class dng_preview_list;
class dng_resolution;
class dng_stream;

// Image resources of a TIFF file (rights, thumbnail, IPTC digest and the
// caller's own bytes); null when there are none.
std::unique_ptr<dng_memory_block> BuildImageResources(
    dng_host& host, const dng_metadata* metadata,
    const dng_jpeg_preview* thumbnail, const dng_memory_block* extraResources);

class dng_image_writer {
 public:
  static constexpr uint32_t kDngVersion_1_1 = 0x01010000;
  static constexpr uint32_t kDngVersion_1_3 = 0x01030000;

  dng_image_writer();
  virtual ~dng_image_writer();
  dng_image_writer(const dng_image_writer&) = delete;
  dng_image_writer& operator=(const dng_image_writer&) = delete;

  // Writes the image's tiles at the stream's position and fills the tag
  // set's offsets and byte counts.
  virtual void WriteImageData(dng_host& host, const dng_ifd& ifd,
                              dng_basic_tag_set& tagSet, dng_stream& stream,
                              const dng_image& image,
                              uint32_t fakeChannels = 1);

  virtual void WriteTiffFile(dng_host& host, dng_stream& stream,
                             const dng_image& image, uint32_t photometric,
                             uint32_t compression, const dng_metadata* metadata,
                             const void* iccData, uint32_t iccSize,
                             const dng_resolution* resolution,
                             const dng_jpeg_preview* thumbnail,
                             const dng_memory_block* imageResources);

  // `thumbnail` may be null (directory 0 then carries no image).
  // Computes the negative's raw image digest and raw data unique ID when
  // it has none yet, so the file always carries them.
  virtual void WriteDngFile(dng_host& host, dng_stream& stream,
                            dng_negative& negative,
                            const dng_metadata& metadata,
                            const dng_preview* thumbnail, uint32_t compression,
                            const dng_preview_list* previews);

  virtual uint32_t StagingBufferSize(const dng_ifd& ifd,
                                     uint32_t tileBufferSize);
  virtual void ApplyPredictor(dng_host& host, const dng_ifd& ifd,
                              dng_pixel_buffer& buffer);
  virtual void SwapSampleBytes(dng_host& host, dng_pixel_buffer& buffer);
  virtual void EncodeBuffer(dng_host& host, const dng_ifd& ifd,
                            dng_stream& stream, dng_pixel_buffer& buffer);
  virtual void WriteTileArea(dng_host& host, const dng_ifd& ifd,
                             dng_stream& stream, const dng_image& image,
                             const dng_rect_int32& area, uint32_t fakeChannels);

  // With the negative's own metadata.
  void WriteDng(dng_host& host, dng_stream& stream, dng_negative& negative,
                const dng_preview* thumbnail, uint32_t compression,
                const dng_preview_list* previews);

  // ICC bytes come from the colour space when it gives any.
  void WriteTiff(dng_host& host, dng_stream& stream, const dng_image& image,
                 uint32_t photometric, uint32_t compression,
                 const dng_metadata* metadata, const dng_color_space* space,
                 const dng_resolution* resolution,
                 const dng_jpeg_preview* thumbnail,
                 const dng_memory_block* imageResources);

  // The backward version a negative needs (at least 1.1.0.0).
  static uint32_t BackwardVersion(const dng_negative& negative);

  // Fake channels for lossless JPEG of a raw image with `planes` planes.
  static uint32_t FakeChannels(const dng_negative& negative, uint32_t planes);

  // Rows per encoded chunk of a tile of the layout.
  static uint32_t RowsPerChunk(const dng_ifd& ifd, uint32_t sampleSize);

 private:
  void ReorderSubTiles(const dng_ifd& ifd, dng_pixel_buffer& buffer);
  void CheckLength(dng_stream& stream) const;

  std::unique_ptr<dng_memory_block> fStagingBuffer;
  std::unique_ptr<dng_memory_block> fTileBuffer;
  std::unique_ptr<dng_memory_block> fSubTileBuffer;

  // Which too-big error the file being written gets.
  bool fWritingTiff = false;
};
