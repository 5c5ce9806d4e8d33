// The raw engine's JPEG writer over a test image, for its tests beside the
// codec's own helpers (tests/mxjpeg): rows come from the image, and the
// coded bytes are kept after `onWrite` (which may throw) has seen them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "fk/pipe/fk_jpeg_quality.h"
#include "fk/pipe/fk_raw_jpeg_encoder.h"
#include "tests/mxjpeg/jpeg_test_util.h"

namespace mxtest {

class ImageEncoder : public MXJPEG::RawJPEGEncoder {
 public:
  explicit ImageEncoder(const Image& image) : image_(image) {}
  void WriteBytes(const uint8_t* bytes, uint32_t count) override {
    if (onWrite) onWrite(rowsGiven);
    out.insert(out.end(), bytes, bytes + count);
  }
  const uint8_t* GetRow(uint32_t row) override {
    ++rowsGiven;
    return image_.pixels.data() + size_t(row) * image_.width * image_.planes;
  }

  Bytes out;
  uint32_t rowsGiven = 0;
  std::function<void(uint32_t rowsGiven)> onWrite;

 private:
  const Image& image_;
};

inline Bytes RawEncode(const Image& image, int32_t level) {
  ImageEncoder encoder(image);
  encoder.Encode(uint32_t(image.height), uint32_t(image.width),
                 uint32_t(image.planes), fk_jpeg_quality::FromLevel(level),
                 nullptr, 0, nullptr);
  return encoder.out;
}

}  // namespace mxtest
