// The raw-data JPEG encoder (DCT encode filter) against libjpeg-turbo's
// baseline encoder in the same run, on a 2048 x 1536 photograph-like RGB
// image made in the set-up: 2x2 chroma at level 4 against quality 75 4:2:0,
// full chroma with 8 fraction bits at level 10 against quality 95 4:4:4,
// and grey at level 7 against quality 85 grey.
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fk/pipe/fk_raw_jpeg_encoder.h"

namespace {

// Times two JPEG encoders over the same generated pixels and reports the size of the result beside
// the speed. The raw encoder takes its rows from memory through a subclass that counts the output
// and drops it, while libjpeg-turbo compresses into a buffer freed in each iteration. The
// registrations at the end pair the runs, a raw encoder level followed by the library quality it
// is set beside. Throughput counts input pixels, not compressed bytes, so the rates within a pair
// compare directly.
constexpr int kWidth = 2048, kHeight = 1536;

// Both pictures are made on the first call, whichever is asked for. Any count but 3 returns the
// grey one, so callers must pass 1 or 3 for their row size to match.
const std::vector<uint8_t>& Pixels(int planes) {
  static const auto make = [](int n) {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * n);
    uint32_t state = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        state = state * 1664525u + 1013904223u;
        const int noise = int(state >> 27) - 16;
        for (int p = 0; p < n; ++p) {
          // The waves keep v between 18 and 238 and the noise adds -16 to 15, so sums stay within
          // 2 to 253; the clamp matters only if the amplitudes grow.
          const double v = 128 +
                           90 * std::sin(x * 0.003 * (p + 1) + y * 0.002) +
                           20 * std::sin((x + y * p) * 0.05);
          px[(size_t(y) * kWidth + x) * n + p] =
              uint8_t(std::clamp(int(v) + noise, 0, 255));
        }
      }
    return px;
  };
  static const std::vector<uint8_t> rgb = make(3), grey = make(1);
  return planes == 3 ? rgb : grey;
}

class MemoryEncoder : public MXJPEG::RawJPEGEncoder {
 public:
  MemoryEncoder(const std::vector<uint8_t>& pixels, int planes)
      : pixels_(pixels), planes_(planes) {}
  void WriteBytes(const uint8_t*, uint32_t count) override { size += count; }
  // Row 2 of the RGB picture starts 2 * 2048 * 3 = 12,288 bytes in. The row is not checked, so it
  // must be below kHeight.
  const uint8_t* GetRow(uint32_t row) override {
    return pixels_.data() + size_t(row) * kWidth * planes_;
  }
  size_t size = 0;

 private:
  const std::vector<uint8_t>& pixels_;
  int planes_;
};

void RawEncoder(benchmark::State& state, int planes, int level) {
  const std::vector<uint8_t>& pixels = Pixels(planes);
  size_t bytes = 0;
  for (auto _ : state) {
    // A new encoder each time, because size only accumulates and must count one picture.
    MemoryEncoder encoder(pixels, planes);
    // Height comes before width here.
    encoder.Encode(kHeight, kWidth, uint32_t(planes),
                   fk_jpeg_quality::FromLevel(level), nullptr, 0, nullptr);
    bytes = encoder.size;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
  state.counters["jpeg_bytes"] = double(bytes);
}

void LibjpegTurbo(benchmark::State& state, int planes, int quality,
                  bool subsample) {
  const std::vector<uint8_t>& pixels = Pixels(planes);
  size_t bytes = 0;
  for (auto _ : state) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    // Null and zero make jpeg_mem_dest allocate the buffer itself, which leaves it to the caller
    // to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = planes;
    info.in_color_space = planes == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Needs in_color_space already set, and resets quality and sampling, so both are chosen after
    // it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // The defaults for RGB input give luma factors of 2 x 2, which is 4:2:0; factors of 1 give
    // 4:4:4.
    if (planes == 3 && !subsample)
      info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = const_cast<uint8_t*>(pixels.data()) +
                     size_t(info.next_scanline) * kWidth * planes;
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The size is final only once jpeg_finish_compress has run.
    bytes = size;
    std::free(buffer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
  state.counters["jpeg_bytes"] = double(bytes);
}

BENCHMARK_CAPTURE(RawEncoder, rgb_level4_2x2, 3, 4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibjpegTurbo, rgb_q75_420, 3, 75, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RawEncoder, rgb_level10_444_precise, 3, 10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibjpegTurbo, rgb_q95_444, 3, 95, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RawEncoder, grey_level7, 1, 7)->Unit(benchmark::kMillisecond);
// With one plane there is no chroma, so the last argument has no effect.
BENCHMARK_CAPTURE(LibjpegTurbo, grey_q85, 1, 85, false)
    ->Unit(benchmark::kMillisecond);

}  // namespace
