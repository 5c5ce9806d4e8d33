// Helpers of the encoder and rotation tests: our encoder through the flat
// interface into memory, libjpeg-turbo as the decoder that must accept
// every stream without a warning, and its own encode with our tables and
// sampling as the quality yardstick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jpeg_test_util.h"
#include "mxjpeg/mxjpeg.h"

namespace mxtest {

// A writer record into bytes that counts its calls.
struct VectorWriter {
  Bytes bytes;
  int writes = 0, finishes = 0;
  std::vector<int32_t> zeros;  // every call's fourth argument
  MXJPEGWriter Record();
};

MXJPEGEncodeOptions EncodeOptions(int quality, int mode = 0, int huffman = 0);

// The colour space of an image's plane count: grey, RGB or CMYK.
int32_t ColorSpaceOf(const Image& image);
MXJPEGImageContent ContentOf(Image& image);
MXJPEGHeader HeaderOf(const Image& image);

struct Encoded {
  int32_t status = 0;
  Bytes bytes;
  int finishes = 0;
};
// Through MXJPEGEncoderWriteContent, after the given metadata calls.
Encoded EncodeImage(const Image& image, const MXJPEGEncodeOptions& options,
                    const std::vector<MXJPEGMetaData>& meta = {});

// libjpeg-turbo's decode (accurate integer IDCT, replicated chroma);
// four components are read as YCCK. The warnings it raised in *warnings;
// throws when it refuses the stream.
Image CheckedReferenceDecode(const Bytes& jpeg, int* warnings);

// What our encoder's output should decode to: the source, with C, M and Y
// inverted for four planes (they are coded as they stand and read back as
// YCCK).
Image ExpectedDecode(const Image& source);

// libjpeg-turbo's own encode of `source` with the level's tables and the
// sampling our encoder uses, fast integer DCT; CMYK as YCCK.
Bytes ReferenceEncodeLike(const Image& source, int level);

// The small images of the interoperability tests.
struct NamedImage {
  std::string name;
  Image image;
};
// An RGB picture turned into `planes` planes: grey from its luma, CMYK
// with a K plane of its own.
Image WithPlanes(const Image& rgb, int planes);
// One-pixel squares of 48 and 208, the planes out of step; the levels
// stay clear of 0 and 255, where decoders clip overshoot away.
Image Checkerboard(int width, int height, int planes);
Image Flat(int width, int height, int planes, uint8_t value);

// Segments of a stream from SOI to EOI: marker code and the offset of its
// first byte; entropy-coded data is skipped.
struct Segment {
  uint8_t marker;
  size_t offset;
  size_t length;  // of the segment's body after the length field
};
std::vector<Segment> Segments(const Bytes& jpeg);

}  // namespace mxtest
