// The encoder's colour converters: the level shift, the luma and colour
// difference weights, 2x2 chroma means and the extended edges.
#include <gtest/gtest.h>

#include <vector>

#include "encode_test_util.h"
#include "jpeg_test_util.h"
#include "mxjpeg/encoder/color_converter.h"
#include "platform/cpu.h"
#include "test_env.h"

namespace mxtest {
namespace color_converter_test {

class ColorConverters : public CodecTest {};

// One stripe of every block column; the blocks of each component.
struct Converted {
  std::vector<std::vector<int16_t>> planes;
  int32_t offset = 0;
  // Sample (y, x) of a component whose blocks run `across` per block row.
  int16_t At(int c, int across, int y, int x) const {
    return planes[c]
                 [(size_t(y / 8) * across + x / 8) * 64 + (y % 8) * 8 + x % 8];
  }
};

Converted ConvertStripe(MXJPEG::ColorConverter& converter, Image& image,
                        int height) {
  Converted r;
  r.planes.assign(4, std::vector<int16_t>(64 * 64 * 4, 0x5555));
  int16_t* out[4] = {r.planes[0].data(), r.planes[1].data(), r.planes[2].data(),
                     r.planes[3].data()};
  const MXJPEGImageContent content = ContentOf(image);
  converter.Convert(content, height, 0, 0, 8, out, &r.offset);
  return r;
}

TEST_F(ColorConverters, GreyIsShiftedAndScaled) {
  Image im = MakeImage(3, 1, 1);
  im.pixels = {128, 0, 255};
  const uint8_t one[] = {1};
  MXJPEG::ColorConverterGrey grey(3, 1, one, one, 1);
  const Converted r = ConvertStripe(grey, im, 8);
  EXPECT_EQ(r.At(0, 1, 0, 0), 0);
  EXPECT_EQ(r.At(0, 1, 0, 1), -32768);
  EXPECT_EQ(r.At(0, 1, 0, 2), 32512);
  EXPECT_EQ(r.offset, 64);
}

TEST_F(ColorConverters, WhiteAndRedGiveTheirWeights) {
  Image im = MakeImage(2, 1, 3);
  im.pixels = {255, 255, 255, 255, 0, 0};
  const uint8_t one[] = {1, 1, 1};
  MXJPEG::ColorConverterRGB rgb(2, 1, one, one, 3);
  const Converted r = ConvertStripe(rgb, im, 8);
  EXPECT_EQ(r.At(0, 1, 0, 0), 32512);
  EXPECT_EQ(r.At(1, 1, 0, 0), 0);
  EXPECT_EQ(r.At(2, 1, 0, 0), 0);
  EXPECT_EQ(r.At(1, 1, 0, 1), -10965);
  EXPECT_EQ(r.At(2, 1, 0, 1), 32640);
}

TEST_F(ColorConverters, ANineWideImageRepeatsItsLastColumnToSixteen) {
  Image im = PatternImage(9, 8, 3);
  const uint8_t one[] = {1, 1, 1};
  MXJPEG::ColorConverterRGB rgb(9, 8, one, one, 3);
  EXPECT_EQ(rgb.PaddedColumns(0), 16);
  const Converted r = ConvertStripe(rgb, im, 8);
  EXPECT_EQ(r.offset, 8 * 16);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 8; ++y)
      for (int x = 9; x < 16; ++x)
        ASSERT_EQ(r.At(c, 2, y, x), r.At(c, 2, y, 8));
}

TEST_F(ColorConverters, TwoByTwoChromaAveragesTheExtendedImage) {
  Image im = PatternImage(15, 15, 3);
  const uint8_t h[] = {2, 1, 1}, v[] = {2, 1, 1};
  MXJPEG::ColorConverterRGB rgb(15, 15, h, v, 3);
  const Converted r = ConvertStripe(rgb, im, 16);
  auto px = [&](int x, int y, int p) { return int(im.At(x, y, p)); };
  auto cb = [](int r0, int g, int b) { return -43 * r0 - 85 * g + 128 * b; };
  // Last chroma column: the two vertical neighbours of column 14.
  for (int cy = 0; cy < 7; ++cy) {
    int m[3];
    for (int p = 0; p < 3; ++p)
      m[p] = (px(14, 2 * cy, p) + px(14, 2 * cy + 1, p)) >> 1;
    EXPECT_EQ(r.At(1, 1, cy, 7), cb(m[0], m[1], m[2])) << cy;
  }
  // Last chroma row: the two horizontal neighbours of row 14.
  for (int cx = 0; cx < 7; ++cx) {
    int m[3];
    for (int p = 0; p < 3; ++p)
      m[p] = (px(2 * cx, 14, p) + px(2 * cx + 1, 14, p)) >> 1;
    EXPECT_EQ(r.At(1, 1, 7, cx), cb(m[0], m[1], m[2])) << cx;
  }
  // The corner is the corner pixel itself.
  EXPECT_EQ(r.At(1, 1, 7, 7), cb(px(14, 14, 0), px(14, 14, 1), px(14, 14, 2)));
  EXPECT_EQ(r.At(2, 1, 7, 7),
            128 * px(14, 14, 0) - 107 * px(14, 14, 1) - 21 * px(14, 14, 2));
  // An inner group: the truncated mean of four pixels.
  int m[3];
  for (int p = 0; p < 3; ++p)
    m[p] = (px(2, 4, p) + px(3, 4, p) + px(2, 5, p) + px(3, 5, p)) >> 2;
  EXPECT_EQ(r.At(1, 1, 2, 1), cb(m[0], m[1], m[2]));
  EXPECT_EQ(r.offset, 16 * 16);
}

TEST_F(ColorConverters, CMYKBecomesYCCKWithoutInversion) {
  Image im = MakeImage(1, 1, 4);
  im.pixels = {255, 0, 0, 10};
  const uint8_t one[] = {1, 1, 1, 1};
  MXJPEG::ColorConverterCMYK cmyk(1, 1, one, one, 4);
  const Converted r = ConvertStripe(cmyk, im, 8);
  EXPECT_EQ(r.At(0, 1, 0, 0), 77 * 255 - 32768);
  EXPECT_EQ(r.At(1, 1, 0, 0), -10965);
  EXPECT_EQ(r.At(2, 1, 0, 0), 32640);
  EXPECT_EQ(r.At(3, 1, 0, 0), 256 * 10 - 32768);
}

TEST_F(ColorConverters, SampledColumnsAreStoredSideBySide) {
  Image im = PatternImage(200, 8, 1);
  const uint8_t one[] = {1};
  MXJPEG::ColorConverterGrey grey(200, 8, one, one, 1);
  std::vector<int16_t> out(64 * 8, 0);
  int16_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
  int32_t offset = 0;
  grey.Convert(ContentOf(im), 8, 0, 0, 80, planes, &offset);
  // Columns 0-7, 80-87 and 160-167: three blocks.
  EXPECT_EQ(offset, 3 * 64);
  EXPECT_EQ(out[64], 256 * im.At(80, 0, 0) - 32768);
  EXPECT_EQ(out[128 + 9], 256 * im.At(161, 1, 0) - 32768);
}

// The SSE2 steps (and the AVX2 ones where the processor has them) against
// the portable ones, on random pixels in three layouts (interleaved, four
// bytes a pixel, planar), at full resolution and with 2x2 and 2x1 chroma,
// an image edge inside the last blocks; every block column and every
// fourth or tenth one (the sampled pass's).
TEST_F(ColorConverters, VectorFormsEqualThePortableOnes) {
  // Five and six groups of eight pixels, two and three of sixteen: odd
  // and even runs for every step; 203 spans several of the coding pass's
  // column chunks.
  for (const int kWidth : {45, 53, 203}) {
    constexpr int kHeight = 19;
    uint32_t state = 5;
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    for (uint8_t& p : pixels) {
      state = state * 1664525u + 1013904223u;
      p = uint8_t(state >> 24);
    }
    pixels[7] = 255, pixels[8] = 255, pixels[9] = 255, pixels[10] = 0;
    struct Layout {
      const char* name;
      ptrdiff_t planeStep, columnStep;
    };
    const Layout layouts[] = {{"interleaved", 1, 3},
                              {"four bytes a pixel", 1, 4},
                              {"planar", kWidth * kHeight, 1}};
    struct Sampling {
      uint8_t h[3], v[3];
      int stripe;
    };
    const Sampling samplings[] = {{{1, 1, 1}, {1, 1, 1}, 8},
                                  {{2, 1, 1}, {2, 1, 1}, 16},
                                  {{2, 1, 1}, {1, 1, 1}, 8},
                                  {{1, 2, 1}, {1, 2, 1}, 16}};
    for (const Layout& layout : layouts)
      for (const Sampling& sampling : samplings)
        for (const int columnStride : {8, 32, 80}) {
          // Exactly the layout's bytes, so that a read past them is caught.
          const std::vector<uint8_t> exact(
              pixels.begin(), pixels.begin() + 2 * layout.planeStep +
                                  layout.columnStep * (kWidth * kHeight - 1) +
                                  1);
          MXJPEGImageContent content = {};
          for (int p = 0; p < 3; ++p)
            content.planes[p] =
                const_cast<uint8_t*>(exact.data()) + p * layout.planeStep;
          content.columnStep = int32_t(layout.columnStep);
          content.rowStep = int32_t(layout.columnStep * kWidth);
          content.planeCount = 3;
          // Portable, SSE2, SSE2 with AVX2.
          const int kernelSets = platform::ProcessorHasAVX2() ? 3 : 2;
          std::vector<int16_t> results[3][3];
          for (int sse2 = 0; sse2 < kernelSets; ++sse2) {
            MXJPEG::SetColorConversionUsesSSE2(sse2 != 0);
            MXJPEG::SetColorConversionUsesAVX2(sse2 == 2);
            MXJPEG::ColorConverterRGB rgb(kWidth, kHeight, sampling.h,
                                          sampling.v, 3);
            for (auto& plane : results[sse2]) plane.assign(64 * 64 * 4, 0x5555);
            int16_t* out[4] = {results[sse2][0].data(), results[sse2][1].data(),
                               results[sse2][2].data(), nullptr};
            int32_t offset = 0;
            // Two stripes, the second running past the image's last row.
            for (int row = 0; row < 2 * sampling.stripe;
                 row += sampling.stripe) {
              MXJPEGImageContent stripe = content;
              for (int p = 0; p < 3; ++p)
                stripe.planes[p] += ptrdiff_t(row) * content.rowStep;
              rgb.Convert(stripe, sampling.stripe, row, 0, columnStride, out,
                          &offset);
            }
          }
          for (int set = 1; set < kernelSets; ++set)
            for (int c = 0; c < 3; ++c)
              EXPECT_EQ(results[0][c], results[set][c])
                  << layout.name << ", factors " << int(sampling.h[0])
                  << int(sampling.v[0]) << int(sampling.h[1])
                  << int(sampling.v[1]) << ", component " << c << ", set "
                  << set << ", width " << kWidth << ", column stride "
                  << columnStride;
        }
  }
  MXJPEGLibInit();
}

TEST(CodecTables, RangeLimitsHoldTheirEnds) {
  MXJPEG::InitCodecTables();
  EXPECT_EQ(MXJPEG::LimitUnsigned(-128), 0);
  EXPECT_EQ(MXJPEG::LimitUnsigned(77), 77);
  EXPECT_EQ(MXJPEG::LimitUnsigned(383), 255);
  EXPECT_EQ(MXJPEG::LimitSigned(-256), -128);
  EXPECT_EQ(MXJPEG::LimitSigned(-5), -5);
  EXPECT_EQ(MXJPEG::LimitSigned(128), 127);
  EXPECT_EQ(MXJPEG::LimitSigned(254), 127);
}

}  // namespace color_converter_test
}  // namespace mxtest
