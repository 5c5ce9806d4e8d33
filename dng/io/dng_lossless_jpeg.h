// Lossless JPEG (the Huffman-coded predictive process) of 16-bit samples:
// the decoder behind compressed DNG tiles, with the camera variants it
// meets, and the encoder the writer uses.
#pragma once

#include <cstdint>

class dng_stream;

// Receives decoded rows, one call per row.
class dng_spooler {
 public:
  virtual ~dng_spooler() = default;

  // Where the next row of `count` bytes may be decoded in place (its final
  // home), or null for the decoder's own buffer. The decoder still passes
  // that row to Spool, and reads it back while decoding the row below, so
  // it must stay as written until the next row is spooled.
  virtual void* NextRowBuffer(uint32_t /*count*/) { return nullptr; }

  virtual void Spool(const void* data, uint32_t count) = 0;
};

// Decodes one image starting at the stream's position. Bad format when the
// decoded size (width x height x components x 2 bytes) lies outside
// [minDecodedSize, maxDecodedSize] or the data are malformed. `bug16`: the
// writer put 16 bits after each category-16 difference.
void DecodeLosslessJpegStream(dng_stream& stream, dng_spooler& spooler,
                              uint64_t minDecodedSize, uint64_t maxDecodedSize,
                              bool bug16);

// Writes a complete image (predictor 1, one optimised table per channel).
// Steps are in samples.
void EncodeLosslessJpegStream(const uint16_t* srcData, uint32_t srcRows,
                              uint32_t srcCols, uint32_t srcChannels,
                              uint32_t srcBitDepth, int32_t srcRowStep,
                              int32_t srcColStep, dng_stream& stream);
