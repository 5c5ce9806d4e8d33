// The raw engine's strip and tile reader: the DNG layer's reader plus the
// TIFF compressions ordinary TIFF images use (LZW, Deflate, PackBits and
// baseline JPEG), with horizontal prediction and either byte order.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"
#include "dng/io/dng_read_image.h"

class dng_host;
class dng_ifd;
class dng_image;
class dng_pixel_buffer;
class dng_stream;

// TIFF compression codes beyond the DNG layer's.
inline constexpr uint32_t kCompressionLZW = 5;
inline constexpr uint32_t kCompressionOldJPEG = 6;
inline constexpr uint32_t kCompressionDeflate = 8;
inline constexpr uint32_t kCompressionPackBits = 32773;
inline constexpr uint32_t kCompressionDeflateOld = 32946;

// Expands one LZW strip or tile (TIFF's variant: codes most significant bit
// first, widened one code early).
class fk_lzw_decoder {
 public:
  fk_lzw_decoder();

  // True when `destination` was filled or the end code was read; false on
  // damaged data.
  [[nodiscard]] bool Expand(const uint8_t* source, uint8_t* destination,
                            uint32_t sourceCount, uint32_t destinationCount);

 private:
  struct Entry {
    int16_t prefix;
    uint16_t final;
    int16_t length;
  };

  static constexpr int32_t kClearCode = 256;
  static constexpr int32_t kEndCode = 257;
  static constexpr int32_t kFirstFreeCode = 258;
  static constexpr int32_t kTableSize = 4096;

  void InitTable();
  [[nodiscard]] bool GetCode(int32_t& code);

  std::unique_ptr<Entry[]> fTable;
  const uint8_t* fSource = nullptr;
  uint32_t fSourceCount = 0;
  uint32_t fByteOffset = 0;
  uint32_t fBitBuffer = 0;
  uint32_t fBitBufferCount = 0;
  int32_t fNextCode = kFirstFreeCode;
  int32_t fCodeSize = 9;
};

// PackBits from `stream` into `count` bytes. False on a run longer than the
// room left; the stream's end-of-file error when input ends early.
[[nodiscard]] bool DecodePackBits(dng_stream& stream, uint8_t* destination,
                                  uint32_t count);

class fk_read_image : public dng_read_image {
 public:
  fk_read_image() = default;

 protected:
  // TileFormatSupported.
  bool CanReadTile(const dng_ifd& ifd) override;
  // UsesTileByteBuffer.
  bool NeedsCompressedBuffer(const dng_ifd& ifd) override;
  // DecodeTile.
  [[nodiscard]] bool ReadTile(dng_host& host, const dng_ifd& ifd,
                              dng_stream& stream, dng_image& image,
                              const dng_rect_int32& tileArea, uint32_t plane,
                              uint32_t planes, uint32_t tileByteCount) override;
  // DecodeJPEGTile.
  [[nodiscard]] bool ReadPlainJpeg(dng_host& host, const dng_ifd& ifd,
                                   dng_stream& stream, dng_image& image,
                                   const dng_rect_int32& tileArea,
                                   uint32_t plane, uint32_t planes,
                                   uint32_t tileByteCount) override;

  virtual void SwapTileBytes(dng_host& host, dng_pixel_buffer& buffer);
  virtual void UndoPredictor(dng_host& host, const dng_ifd& ifd,
                             dng_pixel_buffer& buffer);
};
