// The warp stage over 24 MP of three 16-bit planes with perspective and
// manual distortion, next to a plain bicubic warp written here: per pixel
// the chain's point map in double and sixteen weights from the cubic.
// Arguments: threads (0: every worker thread) and SSE2 (1) or the
// portable kernels (0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_simple_image.h"
#include "fk/lens/warp/fk_combined_warp.h"
#include "fk/lens/warp/fk_manual_lens_transforms.h"
#include "fk/lens/warp/fk_perspective_transform.h"
#include "fk/lens/warp/fk_stage_warp.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/runtime/fk_area_task_runner.h"
#include "limited_host.h"

namespace {

constexpr int32_t kRows = 4000, kCols = 6000;
const dng_rect_int32 kArea(0, 0, kRows, kCols);

using twbench::ThreadedHost;

using twbench::BenchPipe;

class Sink : public fk_pipe_stage {
 public:
  Sink() {
    fSupports16 = true;
    fAcceptsSigned16 = true;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    benchmark::DoNotOptimize(*b.Unsigned(a.t, a.l));
  }
};

const dng_simple_image& Source(dng_host& host) {
  static std::unique_ptr<dng_simple_image> image = [&] {
    auto im = std::make_unique<dng_simple_image>(kArea, 3, kPixelType_uint16,
                                                 host.Allocator());
    dng_pixel_buffer b;
    im->GetPixelBuffer(b);
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t c = 0; c < kCols; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          *b.DirtyPixel_uint16(r, c, p) =
              uint16_t((r * 13 + c * 7 + p * 1000) & 0xFFFF);
    return im;
  }();
  return *image;
}

// Perspective (vertical 20, rotate 15) after manual distortion +30.
std::unique_ptr<fk_warp_transform> Chain() {
  std::unique_ptr<fk_warp_transform> chain;
  AppendWarp(chain, std::make_unique<fk_manual_distortion_transform>(1.5, 1, 30,
                                                                     nullptr));
  fk_perspective_transform::settings s;
  s.fVertical = 20;
  s.fRotate = 15;
  AppendWarp(chain,
             std::make_unique<fk_perspective_transform>(1.5, false, 35, s));
  return chain;
}

void BM_WarpStage24MP(benchmark::State& state) {
  ResetKernelSuiteForTesting();
  InitKernelSuite(state.range(1) != 0);
  const uint32_t threads =
      state.range(0) ? uint32_t(state.range(0)) : GetAreaTaskThreadCount();
  ThreadedHost host;
  const dng_simple_image& image = Source(host);
  std::unique_ptr<fk_warp_transform> chain = Chain();
  chain->Prepare(host, kArea, kArea, kArea, kArea, kArea, kArea, true);
  BenchPipe pipe(threads);
  pipe.Append(std::make_unique<fk_stage_get_image>(image, 3));
  pipe.Append(std::make_unique<fk_stage_warp>(host, *chain, kArea, 3, false));
  pipe.Append(std::make_unique<Sink>());
  pipe.Prepare(host, kArea);
  for (auto _ : state) pipe.Perform(host, kArea);
  state.SetLabel(std::to_string(threads) + " threads, " +
                 (state.range(1) ? "SSE2" : "portable"));
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kCols);
  ResetKernelSuiteForTesting();
}
BENCHMARK(BM_WarpStage24MP)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double Cubic(double x) {  // B 0, C 0.5
  x = std::fabs(x);
  if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
  if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
  return 0;
}

// The reference: one thread, every pixel mapped and filtered in double.
void BM_PlainBicubicWarp24MP(benchmark::State& state) {
  dng_host host;
  const dng_simple_image& image = Source(host);
  dng_pixel_buffer src;
  image.GetPixelBuffer(src);
  std::unique_ptr<fk_warp_transform> chain = Chain();
  std::vector<uint16_t> out(size_t(kCols) * 3);
  for (auto _ : state) {
    for (int32_t r = 0; r < kRows; ++r) {
      for (int32_t c = 0; c < kCols; ++c) {
        const dng_point_real64 p =
            chain->MapDstToSrc({(r + 0.5) / kRows, (c + 0.5) / kCols});
        const double sr = std::clamp(p.v * kRows - 0.5, 1.0, kRows - 3.0);
        const double sc = std::clamp(p.h * kCols - 0.5, 1.0, kCols - 3.0);
        const int32_t ri = int32_t(std::floor(sr)),
                      ci = int32_t(std::floor(sc));
        double wr[4], wc[4];
        for (int k = 0; k < 4; ++k) {
          wr[k] = Cubic(sr - (ri - 1 + k));
          wc[k] = Cubic(sc - (ci - 1 + k));
        }
        for (uint32_t plane = 0; plane < 3; ++plane) {
          double sum = 0;
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
              sum += wr[a] * wc[b] *
                     *src.ConstPixel_uint16(ri - 1 + a, ci - 1 + b, plane);
          out[size_t(c) * 3 + plane] =
              uint16_t(std::clamp(std::lround(sum), 0L, 65535L));
        }
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetLabel("1 thread, reference");
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kCols);
}
BENCHMARK(BM_PlainBicubicWarp24MP)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
