// The encoder's output bytes, pinned by digest for a textured picture with
// partial blocks at each sampling and Huffman choice, so that faster
// transforms and coding can be checked to write exactly what they did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ios>

#include "encode_test_util.h"
#include "jpeg_test_util.h"
#include "platform/cpu.h"
#include "test_env.h"

namespace mxtest {
namespace encoded_bytes_test {

class EncodedBytes : public CodecTest {};

uint64_t Fnv1a(const Bytes& bytes) {
  uint64_t h = 0xCBF29CE484222325u;
  for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
  return h;
}

struct Case {
  int level, mode, huffman;
  uint64_t digest;
};

TEST_F(EncodedBytes, MatchTheirDigestsWithEveryKernelChoice) {
  // Noise on a smooth pattern gives long and short runs, large values and
  // some 0xFF bytes to stuff; 203 x 157 leaves partial MCUs both ways.
  Image image = PatternImage(203, 157, 3, 7);
  uint32_t state = 99;
  for (uint8_t& p : image.pixels) {
    state = state * 1664525u + 1013904223u;
    p = uint8_t(std::clamp(int(p) + int(state >> 28) - 8, 0, 255));
  }
  const Case cases[] = {
      {4, 0, 0, 0xE15CDB42BB2C0A62u},
      {4, 0, 2, 0xCC10DCB7F9A72EF0u},
      {6, 0, 0, 0xD11F8C04211AF037u},
      {6, 0, 2, 0xDF12FEE6FE0141E9u},
      {8, 0, 0, 0x652464560F9F9E14u},
      {8, 0, 2, 0xC4FD48A8045BA41Fu},
      {10, 0, 0, 0x299DCEAB6BFB9B74u},
      {10, 0, 2, 0xD7F8B3E32AE6B862u},
      // progressive: bands and end-of-band runs
      {8, 3, 2, 0x37B9451CC408FD8Bu},
  };
  // Portable, SSE2 alone, SSE2 with AVX2, and with AVX-512 too, where the
  // processor has them.
  const bool avx2 = platform::ProcessorHasAVX2();
  const bool avx512 = platform::ProcessorHasAVX512();
  for (const int kernels : {0, 1, 2, 3}) {
    if ((kernels == 2 && !avx2) || (kernels == 3 && !(avx2 && avx512)))
      continue;
    const int sse2 = kernels > 0;
    platform::SetProcessorHasSSE2ForTesting(sse2);
    platform::SetProcessorHasAVX2ForTesting(kernels >= 2);
    platform::SetProcessorHasAVX512ForTesting(kernels == 3);
    MXJPEGLibInit();
    for (const Case& c : cases) {
      const Encoded e =
          EncodeImage(image, EncodeOptions(c.level, c.mode, c.huffman));
      ASSERT_EQ(e.status, 0);
      EXPECT_EQ(Fnv1a(e.bytes), c.digest)
          << "level " << c.level << " mode " << c.mode << " huffman "
          << c.huffman << " kernels " << kernels << std::hex << " digest 0x"
          << Fnv1a(e.bytes);
    }
  }
}

}  // namespace encoded_bytes_test
}  // namespace mxtest
