// JPEG decoding to RGB against libjpeg-turbo, all in the same run: with
// its defaults (accurate integer IDCT, fancy upsampling), and with the
// chroma replicated as our decoder does (do_fancy_upsampling off), the like
// for like. Streams: a 4000 x 3000 baseline 4:2:0 stream that
// libjpeg-turbo makes in the set-up, and testorig.jpg from the shared data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "mxjpeg/mxjpeg.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes MakeLargeStream() {
  const int width = 4000, height = 3000;
  std::vector<uint8_t> row(size_t(width) * 3);
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    // Smooth gradients with texture, like a photograph's mix of flat and
    // detailed areas.
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = int(state >> 27) - 16;
      for (int p = 0; p < 3; ++p) {
        const double v = 128 + 90 * std::sin(x * 0.003 * (p + 1) + y * 0.002) +
                         20 * std::sin((x + y * p) * 0.05);
        row[size_t(x) * 3 + p] =
            uint8_t(std::min(255, std::max(0, int(v) + noise)));
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

const Bytes& LargeStream() {
  static const Bytes stream = MakeLargeStream();
  return stream;
}

const Bytes& Testorig() {
  static const Bytes stream = [] {
    std::ifstream in(std::string(TW_SHARED_DATA_DIR) + "/jpeg/testorig.jpg",
                     std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)),
                 std::istreambuf_iterator<char>());
  }();
  return stream;
}

// The stream of the benchmark's argument; null (and the run marked) when
// it is missing.
const Bytes* StreamFor(benchmark::State& state) {
  const Bytes& jpeg = state.range(0) ? Testorig() : LargeStream();
  if (jpeg.empty()) {
    state.SkipWithError("stream missing");
    return nullptr;
  }
  return &jpeg;
}

void BM_MXJPEGToRGB(benchmark::State& state) {
  MXJPEGLibInit();
  const Bytes* stream = StreamFor(state);
  if (!stream) return;
  const Bytes& jpeg = *stream;
  // One output buffer for every run, so that no run pays for its pages.
  static std::vector<uint8_t> pixels;
  for (auto _ : state) {
    MXJPEGDecodeOptions options;
    MXJPEGDecodeOptionsInitDefault(&options);
    MXJPEGDecoder* decoder = nullptr;
    MXJPEGDecoderCreateUsingData(jpeg.data(), uint32_t(jpeg.size()), options, 0,
                                 nullptr, &decoder);
    MXJPEGHeader header;
    MXJPEGDecoderReadHeader(decoder, nullptr, &header);
    pixels.resize(size_t(header.width) * header.height * 3);
    MXJPEGImageContent content = {};
    for (int p = 0; p < 3; ++p) content.planes[p] = pixels.data() + p;
    content.columnStep = 3;
    content.rowStep = header.width * 3;
    content.planeCount = 3;
    if (MXJPEGDecoderReadContent(decoder, MXJPEGColorSpaceRGB, content))
      state.SkipWithError("decode failed");
    MXJPEGDecoderRelease(decoder);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

// The reference: libjpeg-turbo with its default decompression settings, or
// with the chroma replicated rather than interpolated (fancy = false).
void BM_LibjpegTurboToRGB(benchmark::State& state, bool fancy) {
  const Bytes* stream = StreamFor(state);
  if (!stream) return;
  const Bytes& jpeg = *stream;
  static std::vector<uint8_t> pixels;
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), (unsigned long)jpeg.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.do_fancy_upsampling = fancy ? TRUE : FALSE;
    jpeg_start_decompress(&info);
    pixels.resize(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row =
          pixels.data() + size_t(info.output_scanline) * info.output_width * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

// Argument 0: the 4000 x 3000 stream; 1: testorig.jpg.
BENCHMARK(BM_MXJPEGToRGB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibjpegTurboToRGB, fancy, true)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibjpegTurboToRGB, replicated, false)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
