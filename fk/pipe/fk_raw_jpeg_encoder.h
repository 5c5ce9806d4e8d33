// The raw engine's JPEG writer for 8-bit images of one to three
// interleaved samples per pixel: a quality level picks the DCT encode
// filter's quality factor and subsampling, rows come from a subclass, the
// coded bytes go back to it, and failures become DNG error codes. Every
// encoder holds the process-wide mutex "gJPEGMutex" for its whole life, so
// encodes never overlap.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_jpeg_quality.h"
#include "mxjpeg/filter/filter_buffer.h"

class dng_abort_sniffer;

namespace MXJPEG {

class RawJPEGEncoder;

struct RawJPEGQuality {
  double qFactor;
  uint8_t subsample;  // also the blend flag
};

// The quality factor and subsampling of level 0..12. The factor is not
// monotonic: 0.5 at level 6 with 2x2 chroma, 0.65 at level 7 without.
const RawJPEGQuality& RawJPEGQualityForLevel(int32_t level);

// The filter's output: 8192 bytes passed on to the encoder's WriteBytes.
class JPEGSinkBuffer final : public FilterBuffer {
 public:
  static constexpr int32_t kCapacity = 8192;

  // `storage` holds at least kCapacity + 2 bytes.
  JPEGSinkBuffer(RawJPEGEncoder& encoder, uint8_t* storage);

  int32_t Overflow(int32_t byte) override;
  // Passes the buffered bytes on; a failure sets the error flag and the
  // encoder's error code.
  void Flush();

 private:
  RawJPEGEncoder& fEncoder;
  int32_t fCapacity = kCapacity;
};

class RawJPEGEncoder {
 public:
  RawJPEGEncoder();  // waits for "gJPEGMutex"
  virtual ~RawJPEGEncoder();
  RawJPEGEncoder(const RawJPEGEncoder&) = delete;
  RawJPEGEncoder& operator=(const RawJPEGEncoder&) = delete;

  // Receives the coded bytes; may throw (a dng_exception keeps its code).
  virtual void WriteBytes(const uint8_t* bytes, uint32_t count) = 0;
  // The interleaved 8-bit samples of one row.
  virtual const uint8_t* GetRow(uint32_t row) = 0;

  // Encodes rows × columns pixels of `colors` samples. Only a quality level
  // (0..12) is accepted. Throws the DNG error of a failure: the writer's
  // own code, 100010 for any other output failure, 100003 when the
  // sniffer stops the work (checked after each row).
  void Encode(uint32_t rows, uint32_t columns, uint32_t colors,
              const fk_jpeg_quality& quality, const uint8_t* markerData,
              uint32_t markerLength, dng_abort_sniffer* sniffer);

  int32_t ErrorCode() const { return fErrorCode; }

 private:
  friend class JPEGSinkBuffer;
  [[noreturn]] void ThrowOutputError() const;

  int32_t fErrorCode = 0;
};

}  // namespace MXJPEG
