/*
 * Runs our encoder into memory and builds the images and reference streams that its output is
 * compared with. EncodeImage makes an encoder over a VectorWriter, passes the metadata and then
 * the pixels, and releases it before handing over the collected bytes. ReferenceEncodeLike sends
 * the same source through libjpeg-turbo with matching tables and sampling, and ExpectedDecode
 * gives the pixels against which both results are measured. Segments cuts a finished stream at its
 * markers for tests that look at the layout.
 */
#include "encode_test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "mxjpeg/encoder/frame_setup.h"

namespace mxtest {

namespace encode_test_util {

// Returning the full length reports the whole write as taken, so this sink never signals a
// failure.
int32_t VectorWrite(void* user, const uint8_t* data, int32_t length,
                    int32_t zero) {
  auto* w = static_cast<VectorWriter*>(user);
  ++w->writes;
  w->zeros.push_back(zero);
  w->bytes.insert(w->bytes.end(), data, data + length);
  return length;
}

void VectorFinish(void* user) { ++static_cast<VectorWriter*>(user)->finishes; }

}  // namespace encode_test_util

// The record carries this object's address as its user data, so the VectorWriter must stay in
// place and outlive the encoder made from it.
MXJPEGWriter VectorWriter::Record() {
  return MXJPEGWriter{this, encode_test_util::VectorWrite,
                      encode_test_util::VectorFinish};
}

MXJPEGEncodeOptions EncodeOptions(int quality, int mode, int huffman) {
  MXJPEGEncodeOptions o;
  MXJPEGEncodeOptionsInitDefault(&o);
  o.quality = quality;
  o.mode = mode;
  o.huffmanMode = huffman;
  return o;
}

int32_t ColorSpaceOf(const Image& image) {
  return image.planes == 1   ? MXJPEGColorSpaceGray
         : image.planes == 4 ? MXJPEGColorSpaceCMYK
                             : MXJPEGColorSpaceRGB;
}

// The planes are interleaved: plane p starts p bytes in and its samples lie image.planes apart, so
// an RGB image 16 wide has a column step of 3 and a row step of 48. The pointers borrow
// image.pixels, which must not be resized while they are in use.
MXJPEGImageContent ContentOf(Image& image) {
  MXJPEGImageContent c = {};
  for (int p = 0; p < image.planes; ++p) c.planes[p] = image.pixels.data() + p;
  c.columnStep = image.planes;
  c.rowStep = image.width * image.planes;
  c.planeCount = uint8_t(image.planes);
  return c;
}

MXJPEGHeader HeaderOf(const Image& image) {
  MXJPEGHeader h = {};
  h.width = uint16_t(image.width);
  h.height = uint16_t(image.height);
  h.components = uint8_t(image.planes);
  h.colorSpace = ColorSpaceOf(image);
  return h;
}

Encoded EncodeImage(const Image& image, const MXJPEGEncodeOptions& options,
                    const std::vector<MXJPEGMetaData>& meta) {
  Encoded e;
  VectorWriter writer;
  MXJPEGEncoder* encoder = nullptr;
  e.status = MXJPEGEncoderCreate(writer.Record(), options, &encoder);
  if (e.status) return e;
  for (const MXJPEGMetaData& m : meta) {
    e.status = MXJPEGEncoderWriteMetaData(encoder, m);
    if (e.status) break;
  }
  if (e.status == 0) {
    // ContentOf needs a mutable image, so the const source is copied first.
    Image copy = image;
    e.status =
        MXJPEGEncoderWriteContent(encoder, HeaderOf(copy), ContentOf(copy));
  }
  MXJPEGEncoderRelease(encoder);
  e.bytes = std::move(writer.bytes);
  e.finishes = writer.finishes;
  return e;
}

Image CheckedReferenceDecode(const Bytes& jpeg, int* warnings) {
  ReferenceDecodeOptions options;
  options.fourAsYCCK = true;
  options.warnings = warnings;
  return ReferenceDecodeWith(jpeg, options);
}

Image ExpectedDecode(const Image& source) {
  Image e = source;
  // In interleaved samples i % 4 == 3 is K, which stays as it is; a C of 10 becomes 245.
  if (e.planes == 4)
    for (size_t i = 0; i < e.pixels.size(); ++i)
      if (i % 4 != 3) e.pixels[i] = uint8_t(255 - e.pixels[i]);
  return e;
}

Bytes ReferenceEncodeLike(const Image& source, int level) {
  EncodeSettings s;
  s.tables[0] = MXJPEG::LuminanceTable(level);
  s.tables[1] = MXJPEG::ChrominanceTable(level);
  const bool subsampled = source.planes == 3 && level <= 6;
  s.sampling.assign(size_t(source.planes), {1, 1});
  if (subsampled) s.sampling[0] = {2, 2};
  s.tableOfComponent.assign(size_t(source.planes), 0);
  if (source.planes == 3) s.tableOfComponent = {0, 1, 1};
  s.fastDCT = true;
  s.optimize = true;
  s.ycck = true;
  s.app14 = true;
  // libjpeg-turbo inverts C, M and Y on the way into YCCK; the inverted
  // input gives it the planes our encoder codes.
  return ReferenceEncode(ExpectedDecode(source), s);
}

Image WithPlanes(const Image& rgb, int planes) {
  if (planes == 3) return rgb;
  Image out = MakeImage(rgb.width, rgb.height, planes);
  for (int y = 0; y < rgb.height; ++y)
    for (int x = 0; x < rgb.width; ++x) {
      const int r = rgb.At(x, y, 0), g = rgb.At(x, y, 1), b = rgb.At(x, y, 2);
      if (planes == 1) {
        // The weights add up to 1000 and the 500 rounds to nearest: 100, 150, 200 gives 141250 /
        // 1000 = 141.
        out.At(x, y, 0) = uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000);
        continue;
      }
      out.At(x, y, 0) = uint8_t(r);
      out.At(x, y, 1) = uint8_t(g);
      out.At(x, y, 2) = uint8_t(b);
      out.At(x, y, 3) = uint8_t(255 - std::max({r, g, b}));
    }
  return out;
}

Image Checkerboard(int width, int height, int planes) {
  Image im = MakeImage(width, height, planes);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int p = 0; p < planes; ++p)
        im.At(x, y, p) = ((x + y + p) & 1) ? 208 : 48;
  return im;
}

Image Flat(int width, int height, int planes, uint8_t value) {
  Image im = MakeImage(width, height, planes);
  std::fill(im.pixels.begin(), im.pixels.end(), value);
  return im;
}

std::vector<Segment> Segments(const Bytes& jpeg) {
  std::vector<Segment> out;
  size_t at = 0;
  while (at + 1 < jpeg.size()) {
    // FF 00 is a stuffed data byte and FF FF is fill before a marker, so neither pair starts a
    // segment.
    if (jpeg[at] != 0xFF || jpeg[at + 1] == 0x00 || jpeg[at + 1] == 0xFF) {
      ++at;  // entropy-coded data
      continue;
    }
    const uint8_t marker = jpeg[at + 1];
    // SOI, EOI and the restart markers have no length field, so the step is two bytes.
    if (marker == 0xD8 || marker == 0xD9 ||
        (marker >= 0xD0 && marker <= 0xD7)) {
      out.push_back({marker, at, 0});
      at += 2;
      continue;
    }
    if (at + 3 >= jpeg.size()) break;
    const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    // The length counts its own two bytes: 00 43 is 67, a body of 65. A length under 2 is recorded
    // as an empty body.
    out.push_back({marker, at, length >= 2 ? length - 2 : 0});
    at += 2 + length;
  }
  return out;
}

}  // namespace mxtest
