// A baseline JPEG encoded into memory with the engine's codec, for tests
// that need JPEG bytes of known content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mxjpeg/mxjpeg_classes.h"

namespace fktest {

class JpegBytesWriter : public MXJPEG::Writer {
 public:
  std::vector<uint8_t> bytes;
  int32_t Write(const uint8_t* data, int32_t length, int32_t) override {
    bytes.insert(bytes.end(), data, data + length);
    return length;
  }
  void Finish() override {}
};

// A baseline JPEG of a smooth pattern, planes interleaved.
inline std::vector<uint8_t> EncodeJpeg(uint16_t width, uint16_t height,
                                       uint8_t planes,
                                       std::vector<uint8_t>* pixels = nullptr) {
  std::vector<uint8_t> image(size_t(width) * height * planes);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = uint8_t((i % planes) * 60 + (i / planes) % width * 3 +
                       (i / planes / width) * 5);
  if (pixels) *pixels = image;
  JpegBytesWriter writer;
  MXJPEGEncodeOptions options;
  MXJPEGEncodeOptionsInitDefault(&options);
  {
    MXJPEG::Encoder encoder(writer, options);
    MXJPEGHeader header = {};
    header.width = width;
    header.height = height;
    header.components = planes;
    header.colorSpace =
        planes == 1 ? MXJPEGColorSpaceGray : MXJPEGColorSpaceRGB;
    MXJPEGImageContent content = {};
    for (uint8_t p = 0; p < planes; ++p) content.planes[p] = image.data() + p;
    content.columnStep = planes;
    content.rowStep = width * planes;
    content.planeCount = planes;
    encoder.WriteContent(header, content);
  }
  return writer.bytes;
}

}  // namespace fktest
