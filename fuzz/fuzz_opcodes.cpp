// An opcode list read and applied to a small image, then written and read
// back. The first 6 bytes shape the image: rows 1 + b0 % 64, columns
// 1 + b1 % 64, planes 1 + b2 % 4, 32-bit floats when b3 has its top bit
// (else 16-bit), list stage 1 + b4 % 3; b5 seeds the pixels.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr size_t kHeader = 6;

// A ramp in each plane, offset by the seed.
void Fill(dng_image& image, uint8_t seed) {
  dng_pixel_buffer buffer;
  static_cast<dng_simple_image&>(image).GetPixelBuffer(buffer);
  const dng_rect_int32 b = image.Bounds();
  for (uint32_t p = 0; p < image.Planes(); ++p)
    for (int32_t r = b.t; r < b.b; ++r)
      for (int32_t c = b.l; c < b.r; ++c) {
        const uint32_t v = (seed * 257u + p * 4099u + uint32_t(r) * 911u +
                            uint32_t(c) * 131u) &
                           0xFFFF;
        if (image.PixelType() == kPixelType_uint16)
          *buffer.DirtyPixel_uint16(r, c, p) = uint16_t(v);
        else
          *buffer.DirtyPixel_real32(r, c, p) = float(v) / 65535.0f;
      }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader || size > (1u << 20)) return 0;
  const int32_t rows = 1 + data[0] % 64;
  const int32_t cols = 1 + data[1] % 64;
  const uint32_t planes = 1 + data[2] % 4;
  const uint32_t pixelType =
      (data[3] & 0x80) ? kPixelType_real32 : kPixelType_uint16;
  const uint32_t stage = 1 + data[4] % 3;

  dng_host host;
  std::unique_ptr<dng_negative> negative = host.MakeNegative();
  negative->SetColorChannels(planes);

  dng_stream stream(data, uint32_t(size));
  dng_opcode_sequence list(stage);
  try {
    list.ReadFromStream(host, stream, uint32_t(size - kHeader), kHeader);
  } catch (const dng_exception&) {
    return 0;
  }

  // What was read writes, and reads back to as many opcodes.
  if (!list.IsEmpty() && !list.MustAlwaysApply()) {
    std::unique_ptr<dng_memory_block> block = list.WriteToBlock(host);
    fuzz::Require(block != nullptr, "a list that was read writes");
    dng_stream again(block->Data(), block->ByteCount());
    dng_opcode_sequence copy(stage);
    copy.ReadFromStream(host, again, block->ByteCount(), 0);
    fuzz::Require(copy.Count() == list.Count(),
                  "a written list reads back whole");
  }

  try {
    std::unique_ptr<dng_image> image =
        host.MakeImage(dng_rect_int32(0, 0, rows, cols), planes, pixelType);
    Fill(*image, data[5]);
    list.ApplyAll(host, *negative, image);
  } catch (const dng_exception&) {
  }
  return 0;
}
