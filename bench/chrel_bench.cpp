#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/kernels/layout_convert.h"

namespace {

using chrel::ChrelFourCC;

// The image window's road: its 16-bit buffer to the transform's 15-bit form
// and back, in place.
void BM_ConvertXRGBToPRGBInPlace(benchmark::State& state) {
  chrel::ChrelInitKernelSuite(true);
  chrel::ChrelEvalContext context;
  const auto pixels = uint32_t(state.range(0));
  std::vector<uint16_t> buffer(size_t(pixels) * 4);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint16_t(i * 977);
  for (auto _ : state) {
    bool ok = chrel::ConvertLayout(buffer.data(), buffer.data(), pixels,
                                   ChrelFourCC("XRGB"), ChrelFourCC("PRGB"), 0,
                                   context);
    ok &= chrel::ConvertLayout(buffer.data(), buffer.data(), pixels,
                               ChrelFourCC("PRGB"), ChrelFourCC("XRGB"), 0,
                               context);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * pixels * 2);
}
BENCHMARK(BM_ConvertXRGBToPRGBInPlace)->Arg(4096);

// A 15-to-8 reduction with and without dithering.
void BM_ConvertPRGBToPrgb(benchmark::State& state) {
  chrel::ChrelInitKernelSuite(true);
  chrel::ChrelEvalContext context;
  const uint32_t pixels = 4096;
  std::vector<uint16_t> source(size_t(pixels) * 4);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = uint16_t(i * 131 % 32769);
  std::vector<uint8_t> destination(size_t(pixels) * 4);
  for (auto _ : state) {
    bool ok = chrel::ConvertLayout(source.data(), destination.data(), pixels,
                                   ChrelFourCC("PRGB"), ChrelFourCC("prgb"),
                                   int(state.range(0)), context);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}
BENCHMARK(BM_ConvertPRGBToPrgb)->Arg(0)->Arg(1);

}  // namespace
