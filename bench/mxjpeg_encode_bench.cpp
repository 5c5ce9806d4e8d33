// JPEG encoding from RGB against libjpeg-turbo, both in the same run, on a
// 4000 x 3000 picture made in the set-up: our baseline encoder at level 8
// (no subsampling) and level 6 (4:2:0), with sampled and with two-pass
// Huffman statistics; libjpeg-turbo with the same tables and sampling, its
// default accurate DCT, standard and optimised Huffman tables.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "mxjpeg/encoder/entropy_coder.h"
#include "mxjpeg/encoder/forward_dct.h"
#include "mxjpeg/encoder/frame_setup.h"
#include "mxjpeg/mxjpeg.h"
#include "mxjpeg/zigzag.h"
#include "platform/cpu.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 3);
    uint32_t state = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        state = state * 1664525u + 1013904223u;
        const int noise = int(state >> 27) - 16;
        for (int c = 0; c < 3; ++c) {
          const double v = 128 +
                           90 * std::sin(x * 0.003 * (c + 1) + y * 0.002) +
                           20 * std::sin((x + y * c) * 0.05);
          p[(size_t(y) * kWidth + x) * 3 + c] =
              uint8_t(std::clamp(int(v) + noise, 0, 255));
        }
      }
    return p;
  }();
  return pixels;
}

int32_t Count(void* user, const uint8_t*, int32_t length, int32_t) {
  *static_cast<size_t*>(user) += size_t(length);
  return length;
}

// Arguments: level, Huffman choice (0 sampled, 2 two-pass).
void BM_MXJPEGFromRGB(benchmark::State& state) {
  MXJPEGLibInit();
  const std::vector<uint8_t>& pixels = Picture();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    MXJPEGEncodeOptions options;
    MXJPEGEncodeOptionsInitDefault(&options);
    options.quality = int32_t(state.range(0));
    options.huffmanMode = int32_t(state.range(1));
    MXJPEGEncoder* encoder = nullptr;
    MXJPEGEncoderCreate(MXJPEGWriter{&bytes, Count, nullptr}, options,
                        &encoder);
    MXJPEGHeader header = {};
    header.width = kWidth;
    header.height = kHeight;
    header.components = 3;
    header.colorSpace = MXJPEGColorSpaceRGB;
    MXJPEGImageContent content = {};
    for (int p = 0; p < 3; ++p)
      content.planes[p] = const_cast<uint8_t*>(pixels.data()) + p;
    content.columnStep = 3;
    content.rowStep = kWidth * 3;
    content.planeCount = 3;
    if (MXJPEGEncoderWriteContent(encoder, header, content))
      state.SkipWithError("encode failed");
    MXJPEGEncoderRelease(encoder);
  }
  state.counters["bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

// The reference with our level's tables and sampling; Huffman choice 2
// stands for libjpeg-turbo's optimised tables.
void BM_LibjpegTurboFromRGB(benchmark::State& state) {
  const std::vector<uint8_t>& pixels = Picture();
  const int level = int(state.range(0));
  unsigned long size = 0;
  for (auto _ : state) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    unsigned int luma[64], chroma[64];
    for (int k = 0; k < 64; ++k) {
      luma[k] = MXJPEG::LuminanceTable(level)[k];
      chroma[k] = MXJPEG::ChrominanceTable(level)[k];
    }
    jpeg_add_quant_table(&info, 0, luma, 100, TRUE);
    jpeg_add_quant_table(&info, 1, chroma, 100, TRUE);
    const int luma_factor = level <= 6 ? 2 : 1;
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor =
        luma_factor;
    info.optimize_coding = state.range(1) == 2 ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = const_cast<uint8_t*>(pixels.data()) +
                     size_t(info.next_scanline) * kWidth * 3;
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::free(buffer);
  }
  state.counters["bytes"] = double(size);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

// The forward DCT alone over 4096 blocks of level-shifted noise with the
// level 8 luminance table: argument 0 portable, 1 SSE2 (both zigzag
// order), 2 SSE2 and 3 AVX2 (both transposed order, as the coder takes it),
// 4 AVX2 over the whole run of blocks (as the coding pass calls it).
void BM_MXJPEGForwardDCT(benchmark::State& state) {
  if (state.range(0) >= 3 && !platform::ProcessorHasAVX2()) {
    state.SkipWithError("the processor has no AVX2");
    return;
  }
  std::vector<int16_t> blocks(4096 * 64), out(blocks.size());
  uint32_t seed = 7;
  for (int16_t& s : blocks) {
    seed = seed * 1664525u + 1013904223u;
    s = int16_t((int(seed >> 24) - 128) * 256);
  }
  uint16_t table[64];
  for (int k = 0; k < 64; ++k) table[k] = MXJPEG::LuminanceTable(8)[k];
  MXJPEG::QuantizationDivisors divisors;
  divisors.Set(table);
  using Transform =
      void (*)(const int16_t*, const MXJPEG::QuantizationDivisors&, int16_t*);
  const Transform transforms[] = {MXJPEG::ForwardDCTQuantisePortable,
                                  MXJPEG::ForwardDCTQuantiseSSE2,
                                  MXJPEG::ForwardDCTQuantiseSSE2Transposed,
                                  MXJPEG::ForwardDCTQuantiseAVX2Transposed};
  if (state.range(0) == 4) {
    // In place, over and over: the transform's time does not depend on
    // the values.
    out = blocks;
    for (auto _ : state) {
      MXJPEG::ForwardDCTQuantiseBlocksAVX2Transposed(out.data(), 4096,
                                                     divisors);
      benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
    return;
  }
  const Transform transform = transforms[state.range(0)];
  for (auto _ : state) {
    for (size_t b = 0; b < blocks.size(); b += 64)
      transform(blocks.data() + b, divisors, out.data() + b);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_MXJPEGForwardDCT)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// Huffman coding alone: 4096 luma blocks of the picture (its first 32 rows)
// quantised with the level 8 table, coded with tables of their own
// statistics; argument 0 from zigzag order, 1 from the transposed order,
// 2 the same in AVX-512, 3 in AVX2.
void BM_MXJPEGEncodeBlock(benchmark::State& state) {
  if (state.range(0) == 2 && !platform::ProcessorHasAVX512()) {
    state.SkipWithError("the processor has no AVX-512");
    return;
  }
  if (state.range(0) == 3 && !platform::ProcessorHasAVX2()) {
    state.SkipWithError("the processor has no AVX2");
    return;
  }
  MXJPEGLibInit();
  MXJPEG::SetEntropyCodingUsesAVX512(state.range(0) == 2);
  MXJPEG::SetEntropyCodingUsesAVX2(state.range(0) == 3);
  const std::vector<uint8_t>& pixels = Picture();
  std::vector<int16_t> blocks;
  uint16_t table[64];
  for (int k = 0; k < 64; ++k) table[k] = MXJPEG::LuminanceTable(8)[k];
  MXJPEG::QuantizationDivisors divisors;
  divisors.Set(table);
  for (int y0 = 0; blocks.size() < 4096 * 64; y0 += 8)
    for (int x0 = 0; x0 + 8 <= kWidth && blocks.size() < 4096 * 64; x0 += 8) {
      int16_t block[64];
      for (int k = 0; k < 64; ++k) {
        const uint8_t* p =
            &pixels[(size_t(y0 + k / 8) * kWidth + size_t(x0 + k % 8)) * 3];
        block[k] = int16_t(77 * p[0] + 150 * p[1] + 29 * p[2] - 32768);
      }
      MXJPEG::ForwardDCTQuantise(block, divisors, block);
      blocks.insert(blocks.end(), block, block + 64);
    }
  MXJPEG::HuffmanTable dc, ac;
  std::vector<int16_t> packed = blocks;
  int16_t predictor = 0;
  for (size_t b = 0; b < packed.size(); b += 64)
    MXJPEG::GatherBlockStatistics(packed.data() + b, &predictor, dc, ac);
  dc.Build();
  ac.Build();
  std::vector<int16_t> transposed(blocks.size());
  for (size_t b = 0; b < blocks.size(); b += 64)
    for (int z = 0; z < 64; ++z)
      transposed[b + MXJPEG::kZigZagTransposed.index[z]] = blocks[b + z];
  const bool fromTransposed = state.range(0) != 0;
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    MXJPEG::JPEGOutputStream out(&bytes, Count);
    MXJPEG::EntropyCoder coder(out);
    predictor = 0;
    for (size_t b = 0; b < blocks.size(); b += 64) {
      coder.EnsureRoom();
      if (fromTransposed)
        MXJPEG::EncodeTransposedBlock(coder, transposed.data() + b, &predictor,
                                      dc, ac);
      else
        MXJPEG::EncodeBlock(coder, blocks.data() + b, &predictor, dc, ac);
    }
    coder.FlushBits();
    (void)out.Flush();
  }
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_MXJPEGEncodeBlock)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_MXJPEGFromRGB)
    ->Args({8, 0})
    ->Args({8, 2})
    ->Args({6, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboFromRGB)
    ->Args({8, 0})
    ->Args({8, 2})
    ->Args({6, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
