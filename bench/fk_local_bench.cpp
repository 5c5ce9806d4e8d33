// Mask kernels: a dab painted by the SSE2 form beside the portable one, a
// 200-dab stroke over a 24 MP plane through the kernel table beside a
// plain loop (every pixel against every dab, coverage in double), and the
// gradient ramp in both forms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "fk/local/kernels/fk_mask_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// A float plane laid out like a pipe buffer.
struct Plane {
  Plane(uint32_t r, uint32_t c)
      : rows(r),
        cols(c),
        step(((c + 3) & ~3u) + 4),
        data(new (std::align_val_t(16)) float[size_t(r) * step]) {
    std::fill(data, data + size_t(r) * step, 0.0f);
  }
  ~Plane() { ::operator delete[](data, std::align_val_t(16)); }
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;

  uint32_t rows, cols, step;
  float* data;
};

const fk_kernel_suite& Table(bool sse2) {
  return sse2 ? SSE2KernelSuite() : PortableKernelSuite();
}

// One dab of radius 40 over its 81 x 81 bounding box, starting at 0.3.
void BM_PaintDab32(benchmark::State& state) {
  const fk_kernel_suite& k = Table(state.range(0) != 0);
  Plane plane(81, 81);
  for (auto _ : state) {
    std::fill(plane.data, plane.data + size_t(81) * plane.step, 0.3f);
    k.PaintDab32(1.0f, 0.5f, plane.data, int32_t(plane.step), 40.0f, 40.0f,
                 0.5f, -40.0f, -40.0f, 81, 81);
    benchmark::DoNotOptimize(plane.data[40 * plane.step + 40]);
  }
  state.SetItemsProcessed(state.iterations() * 81 * 81);
  state.SetLabel(state.range(0) ? "SSE2" : "portable");
}
BENCHMARK(BM_PaintDab32)->Arg(0)->Arg(1);

constexpr uint32_t kRows = 4000, kCols = 6000;  // 24 MP
constexpr int kDabs = 200;
constexpr float kRadius = 40.0f;

// The stroke: a gentle arc across the plane, one dab every 25 pixels.
struct DabAt {
  double row, col;
};
std::vector<DabAt> Stroke() {
  std::vector<DabAt> dabs;
  for (int i = 0; i < kDabs; ++i)
    dabs.push_back({2000.0 + 900.0 * std::sin(i * 0.03), 500.0 + 25.0 * i});
  return dabs;
}

void BM_Stroke24MP(benchmark::State& state) {
  const fk_kernel_suite& k = Table(state.range(0) != 0);
  Plane plane(kRows, kCols);
  const std::vector<DabAt> dabs = Stroke();
  for (auto _ : state) {
    for (const DabAt& d : dabs) {
      // The dab's box in whole pixels, clipped to the plane.
      const int32_t top = std::max(0, int32_t(std::floor(d.row - kRadius)));
      const int32_t left = std::max(0, int32_t(std::floor(d.col - kRadius)));
      const int32_t bottom =
          std::min(int32_t(kRows), int32_t(std::ceil(d.row + kRadius)) + 1);
      const int32_t right =
          std::min(int32_t(kCols), int32_t(std::ceil(d.col + kRadius)) + 1);
      // Pixel centres sit at + 0.5.
      k.PaintDab32(1.0f, 0.4f, plane.data + size_t(top) * plane.step + left,
                   int32_t(plane.step), kRadius, kRadius, 0.5f,
                   float(top + 0.5 - d.row), float(left + 0.5 - d.col),
                   uint32_t(bottom - top), uint32_t(right - left));
    }
    benchmark::DoNotOptimize(plane.data[2000 * plane.step + 3000]);
  }
  state.counters["ms_per_MP"] = benchmark::Counter(
      24.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                         benchmark::Counter::kInvert);
  state.SetLabel(state.range(0) ? "kernel table, SSE2"
                                : "kernel table, portable");
}
BENCHMARK(BM_Stroke24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: every pixel against every dab, coverage in double.
void BM_Stroke24MPPlainLoop(benchmark::State& state) {
  Plane plane(kRows, kCols);
  const std::vector<DabAt> dabs = Stroke();
  const double w = 0.5, flow = 0.4, value = 1.0;
  for (auto _ : state) {
    for (const DabAt& d : dabs)
      for (uint32_t r = 0; r < kRows; ++r) {
        float* row = plane.data + size_t(r) * plane.step;
        const double a = (r + 0.5 - d.row) / kRadius;
        for (uint32_t c = 0; c < kCols; ++c) {
          const double b = (c + 0.5 - d.col) / kRadius;
          const double D = a * a + b * b;
          if (D >= 1.0) continue;
          const double F = 1.0 - w + w * D * D;
          const double Dp = D * F * F * F * F;
          const double G = (1.0 - Dp) * (1.0 - Dp);
          const double cov =
              G * (w + (1.0 - w) * (G * G * G + 0.5 * Dp) * (1.0 - Dp));
          row[c] = float(row[c] + flow * cov * (value - row[c]));
        }
      }
    benchmark::DoNotOptimize(plane.data[2000 * plane.step + 3000]);
  }
  state.counters["ms_per_MP"] = benchmark::Counter(
      24.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                         benchmark::Counter::kInvert);
  state.SetLabel("plain loop, reference");
}
BENCHMARK(BM_Stroke24MPPlainLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 512 x 512 tile of ramp; items are samples.
void BM_GradientRamp32(benchmark::State& state) {
  const fk_kernel_suite& k = Table(state.range(0) != 0);
  Plane plane(512, 512);
  for (auto _ : state) {
    k.GradientRamp32(plane.data, int32_t(plane.step), 512, 512, -0.2, 0.0021,
                     0.0013, 0.0, 1.0);
    benchmark::DoNotOptimize(plane.data[100]);
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
  state.SetLabel(state.range(0) ? "SSE2" : "portable");
}
BENCHMARK(BM_GradientRamp32)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
