#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_reference.h"

namespace {

// A 2048 x 2048 three-plane image: 24 MiB of uint16 samples.
constexpr int32_t kRows = 2048;
constexpr int32_t kCols = 2048;
constexpr uint32_t kPlanes = 3;
const dng_rect_int32 kArea(0, 0, kRows, kCols);

template <typename T>
dng_pixel_buffer Interleaved(std::vector<T>& data, uint32_t pixelType) {
  data.assign(size_t(kRows) * kCols * kPlanes, T(1));
  dng_pixel_buffer b;
  b.fArea = kArea;
  b.fPlanes = kPlanes;
  b.fRowStep = int32_t(kCols * kPlanes);
  b.fColStep = int32_t(kPlanes);
  b.fPlaneStep = 1;
  b.fPixelType = pixelType;
  b.fPixelSize = sizeof(T);
  b.fData = data.data();
  return b;
}

const int64_t kSourceBytes = int64_t(kRows) * kCols * kPlanes * 2;

// The reference: a plain memcpy of the same source bytes (24 MiB of uint16
// samples, 48 MiB of float samples).
void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)
    ->Arg(kSourceBytes)
    ->Arg(kSourceBytes * 2)
    ->Unit(benchmark::kMillisecond);

// Same layout: merges into one copy-bytes kernel call.
void BM_CopyContiguous16(benchmark::State& state) {
  std::vector<uint16_t> a, b;
  dng_pixel_buffer src = Interleaved(a, kPixelType_uint16);
  dng_pixel_buffer dst = Interleaved(b, kPixelType_uint16);
  for (auto _ : state) {
    dst.CopyAreaFrom(src, kArea, 0, 0, kPlanes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSourceBytes);
}
BENCHMARK(BM_CopyContiguous16)->Unit(benchmark::kMillisecond);

// Planar to interleaved: the copy-area kernel with strided destination.
void BM_CopyPlanarToInterleaved16(benchmark::State& state) {
  std::vector<uint16_t> a(size_t(kRows) * kCols * kPlanes, 1), b;
  dng_pixel_buffer src;
  src.fArea = kArea;
  src.fPlanes = kPlanes;
  src.fRowStep = kCols;
  src.fColStep = 1;
  src.fPlaneStep = kRows * kCols;
  src.fPixelType = kPixelType_uint16;
  src.fPixelSize = 2;
  src.fData = a.data();
  dng_pixel_buffer dst = Interleaved(b, kPixelType_uint16);
  for (auto _ : state) {
    dst.CopyAreaFrom(src, kArea, 0, 0, kPlanes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSourceBytes);
}
BENCHMARK(BM_CopyPlanarToInterleaved16)->Unit(benchmark::kMillisecond);

// Type conversions through the kernel table; bytes counted on the source.
void BM_Convert16ToFloat(benchmark::State& state) {
  std::vector<uint16_t> a;
  std::vector<float> b;
  dng_pixel_buffer src = Interleaved(a, kPixelType_uint16);
  dng_pixel_buffer dst = Interleaved(b, kPixelType_real32);
  for (auto _ : state) {
    dst.CopyAreaFrom(src, kArea, 0, 0, kPlanes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSourceBytes);
}
BENCHMARK(BM_Convert16ToFloat)->Unit(benchmark::kMillisecond);

void BM_ConvertFloatToOffset16(benchmark::State& state) {
  std::vector<float> a;
  std::vector<int16_t> b;
  dng_pixel_buffer src = Interleaved(a, kPixelType_real32);
  std::fill(a.begin(), a.end(), 0.25f);
  dng_pixel_buffer dst = Interleaved(b, kPixelType_int16);
  for (auto _ : state) {
    dst.CopyAreaFrom(src, kArea, 0, 0, kPlanes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSourceBytes * 2);
}
BENCHMARK(BM_ConvertFloatToOffset16)->Unit(benchmark::kMillisecond);

}  // namespace
