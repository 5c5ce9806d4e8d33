// Small helpers shared by the opcode tests: big-endian parameter bytes,
// tiny images and a host with a negative to apply opcodes to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng/opcodes/dng_opcodes.h"
#include "dng_test_util.h"

namespace optest {

using twtest::ErrorOf;

// Bytes in big-endian order, as opcode lists store them.
class Bytes {
 public:
  Bytes& U32(uint32_t x) {
    // Shifting from the top byte down gives the same order on any machine: 0x01020304 becomes 01
    // 02 03 04.
    for (int s = 24; s >= 0; s -= 8) fData.push_back(uint8_t(x >> s));
    return *this;
  }
  Bytes& U8(uint8_t x) {
    fData.push_back(x);
    return *this;
  }
  Bytes& U16(uint16_t x) {
    fData.push_back(uint8_t(x >> 8));
    fData.push_back(uint8_t(x));
    return *this;
  }
  Bytes& F32(float f) {
    uint32_t x;
    // Copies the bit pattern, so 1.0f is written as 3F 80 00 00 and not converted to the integer
    // 1.
    std::memcpy(&x, &f, 4);
    return U32(x);
  }
  Bytes& F64(double d) {
    uint64_t x;
    std::memcpy(&x, &d, 8);
    // High half first, to keep the eight bytes big-endian as a whole.
    U32(uint32_t(x >> 32));
    return U32(uint32_t(x));
  }
  // An opcode area: rectangle, plane, planes, pitches.
  Bytes& Area(int32_t t, int32_t l, int32_t b, int32_t r, uint32_t plane = 0,
              uint32_t planes = 1, uint32_t rowPitch = 1,
              uint32_t colPitch = 1) {
    // Eight words, 32 bytes. Negative edges go out in two's complement, so -4 becomes FF FF FF FC.
    return U32(uint32_t(t))
        .U32(uint32_t(l))
        .U32(uint32_t(b))
        .U32(uint32_t(r))
        .U32(plane)
        .U32(planes)
        .U32(rowPitch)
        .U32(colPitch);
  }
  // An opcode header: id, version, flags.
  Bytes& Header(uint32_t id, uint32_t flags = 0,
                uint32_t version = dngVersion_1_3_0_0) {
    // The version is written before the flags although the arguments come the other way round. The
    // parameter size is not part of this and has to be appended by the caller.
    return U32(id).U32(version).U32(flags);
  }
  Bytes& Append(const Bytes& other) {
    fData.insert(fData.end(), other.fData.begin(), other.fData.end());
    return *this;
  }

  std::vector<uint8_t> fData;
};

// A stream over the bytes positioned just after an opcode's id, as the
// factory sees it.
struct OpcodeStream {
  // Keeps its own copy, so the stream does not depend on how long b lives. The member order
  // matters: bytes is destroyed after the stream that reads it.
  explicit OpcodeStream(const Bytes& b) : bytes(b.fData) {
    stream = std::make_unique<dng_stream>(bytes.data(), uint32_t(bytes.size()));
    stream->SetBigEndian();
  }
  std::vector<uint8_t> bytes;
  std::unique_ptr<dng_stream> stream;
};

// The parameter bytes an opcode writes, count first.
inline std::vector<uint8_t> ParametersOf(const dng_opcode& opcode) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  stream.SetBigEndian();
  opcode.WriteParameters(stream);
  // Buffered writes must be flushed before the length is taken and the stream is read back.
  stream.FlushWriteBuffer();
  std::vector<uint8_t> out(size_t(stream.TotalLength()));
  stream.SeekForReading(0);
  // Skipped for an empty result, where data() may be null.
  if (!out.empty()) stream.ReadBytes(out.data(), uint32_t(out.size()));
  return out;
}

// A host with a negative.
struct Fixture {
  dng_host host;
  // Made from the host, which must therefore be declared first; it also outlives the negative.
  std::unique_ptr<dng_negative> negative = host.MakeNegative();

  std::unique_ptr<dng_image> Image(int32_t rows, int32_t cols,
                                   uint32_t planes = 1,
                                   uint32_t pixelType = kPixelType_uint16,
                                   int32_t top = 0, int32_t left = 0) {
    // Takes a size and an origin, not edges: 4 rows from top 1 give the bounds 1 to 5.
    return host.MakeImage(dng_rect_int32(top, left, top + rows, left + cols),
                          planes, pixelType);
  }
};

inline dng_pixel_buffer ViewOf(const dng_image& image) {
  dng_pixel_buffer view;
  // The cast is unchecked, so the image must really be a dng_simple_image. The view refers to the
  // image's own pixels, which is what lets Set16 and SetF write through it, and it must not
  // outlive the image.
  static_cast<const dng_simple_image&>(image).GetPixelBuffer(view);
  return view;
}

// The caller must know that the image holds 16-bit samples.
inline uint16_t Get16(const dng_image& image, int32_t row, int32_t col,
                      uint32_t plane = 0) {
  return *ViewOf(image).ConstPixel_uint16(row, col, plane);
}
inline void Set16(dng_image& image, int32_t row, int32_t col, uint16_t value,
                  uint32_t plane = 0) {
  *ViewOf(image).DirtyPixel_uint16(row, col, plane) = value;
}
inline float GetF(const dng_image& image, int32_t row, int32_t col,
                  uint32_t plane = 0) {
  return *ViewOf(image).ConstPixel_real32(row, col, plane);
}
inline void SetF(dng_image& image, int32_t row, int32_t col, float value,
                 uint32_t plane = 0) {
  *ViewOf(image).DirtyPixel_real32(row, col, plane) = value;
}

// Fills every plane through f(row, col, plane).
template <typename T, typename F>
void FillWith(dng_image& image, F&& f) {
  dng_pixel_buffer view = ViewOf(image);
  // Starts at the image's own origin, so images that do not begin at (0,0) are filled too. T must
  // match the pixel type, because the samples are written through a plain cast.
  const dng_rect_int32 b = image.Bounds();
  for (uint32_t p = 0; p < image.Planes(); ++p)
    for (int32_t r = b.t; r < b.b; ++r)
      for (int32_t c = b.l; c < b.r; ++c)
        *static_cast<T*>(view.DirtyPixel(r, c, p)) = T(f(r, c, p));
}

}  // namespace optest
