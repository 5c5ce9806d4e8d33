// The warp stage over 24 MP of three 16-bit planes with perspective and
// manual distortion, next to a plain bicubic warp written here: per pixel
// the chain's point map in double and sixteen weights from the cubic.
// Arguments: threads (0: every worker thread) and SSE2 (1) or the
// portable kernels (0).
//
// The engine's WarpRectilinear opcode (the radial-warp stage) next to the
// DNG layer's generic warp of the same opcode, one thread each; and the
// lens-vignette stage next to a plain loop that evaluates the vignette
// curve with pow at every pixel, one thread each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_simple_image.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/vignette/fk_stage_vignette.h"
#include "fk/lens/warp/fk_combined_warp.h"
#include "fk/lens/warp/fk_manual_lens_transforms.h"
#include "fk/lens/warp/fk_perspective_transform.h"
#include "fk/lens/warp/fk_radial_warp.h"
#include "fk/lens/warp/fk_stage_warp.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/runtime/fk_area_task_runner.h"
#include "fk/settings/fk_params.h"
#include "limited_host.h"

namespace {

// Times the engine's warp, radial-warp and vignette work next to reference versions over the same
// 24 MP area, all counted in pixels per second. The warp benchmarks share one static test image,
// which they only read. The pipe benchmarks chain a source, the stage under test and a sink,
// prepare the pipe once and time Perform alone. The kernel suite is state of the whole process, so
// a benchmark that selects kernels resets it first and puts the usual table back when done.
constexpr int32_t kRows = 4000, kCols = 6000;
const dng_rect_int32 kArea(0, 0, kRows, kCols);

using twbench::LimitedHost;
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
    // One sample per area is enough to make the result count as used, at almost no cost. The area
    // must not be empty, since its top left pixel is read.
    benchmark::DoNotOptimize(*b.Unsigned(a.t, a.l));
  }
};

const dng_simple_image& Source(dng_host& host) {
  // The first caller builds the image with its host's allocator, before its timed loop. Later
  // calls get the same image and their host argument has no effect.
  static std::unique_ptr<dng_simple_image> image = [&] {
    auto im = std::make_unique<dng_simple_image>(kArea, 3, kPixelType_uint16,
                                                 host.Allocator());
    dng_pixel_buffer b;
    im->GetPixelBuffer(b);
    // Values step by 13 per row, 7 per column and 1000 per plane, and wrap at 16 bits. The last
    // pixel of the last plane is 51987 + 41993 + 2000 = 95980, stored as 30444.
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
  // The chain starts as a null pointer and grows with each AppendWarp. The order of the calls is
  // part of the result, because swapping distortion and perspective gives a different warp.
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
  // The table is chosen before the pipe is built, so anything that looks up kernels during
  // construction or Prepare already sees the wanted one.
  InitKernelSuite(state.range(1) != 0);
  const uint32_t threads =
      state.range(0) ? uint32_t(state.range(0)) : GetAreaTaskThreadCount();
  ThreadedHost host;
  const dng_simple_image& image = Source(host);
  std::unique_ptr<fk_warp_transform> chain = Chain();
  // The chain is prepared before the stage receives it by reference. It is also declared before
  // the pipe, so it outlives the stage that uses it.
  chain->Prepare(host, kArea, kArea, kArea, kArea, kArea, kArea, true);
  BenchPipe pipe(threads);
  pipe.Append(std::make_unique<fk_stage_get_image>(image, 3));
  pipe.Append(std::make_unique<fk_stage_warp>(host, *chain, kArea, 3, false));
  pipe.Append(std::make_unique<Sink>());
  pipe.Prepare(host, kArea);
  for (auto _ : state) pipe.Perform(host, kArea);
  state.SetLabel(std::to_string(threads) + " threads, " +
                 (state.range(1) ? "SSE2" : "portable"));
  // The product is carried in 64 bits: at 24 million pixels each, 90 iterations already pass the
  // signed 32-bit limit.
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kCols);
  ResetKernelSuiteForTesting();
  InitKernelSuite(true);  // the table the start made, for the others
}
BENCHMARK(BM_WarpStage24MP)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The weights of four neighbouring taps add up to 1. Halfway between two pixels the distances are
// 1.5, 0.5, 0.5 and 1.5, giving -0.0625, 0.5625, 0.5625 and -0.0625. The pieces meet at 0 for x =
// 1, and the second reaches 0 at x = 2, so there is no jump.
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
  // Holds a single output row with three interleaved samples per pixel, overwritten by each row in
  // turn.
  std::vector<uint16_t> out(size_t(kCols) * 3);
  for (auto _ : state) {
    for (int32_t r = 0; r < kRows; ++r) {
      for (int32_t c = 0; c < kCols; ++c) {
        // The map works on coordinates scaled to 0..1, so a pixel is passed as its centre: column
        // 0 becomes 0.5 / 6000.
        const dng_point_real64 p =
            chain->MapDstToSrc({(r + 0.5) / kRows, (c + 0.5) / kCols});
        // Subtracting 0.5 turns a centre position back into a pixel index. The clamp keeps all
        // four taps inside the image: the floor lies in 1..3997 for rows, so taps ri - 1 to ri + 2
        // cover at most 0..3999. Columns follow the same rule.
        const double sr = std::clamp(p.v * kRows - 0.5, 1.0, kRows - 3.0);
        const double sc = std::clamp(p.h * kCols - 0.5, 1.0, kCols - 3.0);
        const int32_t ri = int32_t(std::floor(sr)),
                      ci = int32_t(std::floor(sc));
        double wr[4], wc[4];
        for (int k = 0; k < 4; ++k) {
          // Tap k sits at ri - 1 + k. For sr = 10.25 the taps are rows 9 to 12 at distances 1.25,
          // 0.25, -0.75 and -1.75, and Cubic drops the sign.
          wr[k] = Cubic(sr - (ri - 1 + k));
          wc[k] = Cubic(sc - (ci - 1 + k));
        }
        for (uint32_t plane = 0; plane < 3; ++plane) {
          double sum = 0;
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
              sum += wr[a] * wc[b] *
                     *src.ConstPixel_uint16(ri - 1 + a, ci - 1 + b, plane);
          // The negative outer weights can push the sum below 0 or above 65535 next to sharp
          // edges, so it is clamped before the narrowing cast, which would otherwise wrap.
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

// A barrel correction: k0 0.98, k1 0.02 about the image's centre.
dng_warp_params_rectilinear RadialParams() {
  dng_vector radial[4], tangential[4];
  for (uint32_t p = 0; p < 4; ++p) {
    radial[p] = dng_vector(4);
    tangential[p] = dng_vector(2);
  }
  // The factor on the radius is 0.98 + 0.02 r squared, with r = 1 at the farthest corner. There it
  // is 1, so the corner stays in place, while at r = 0.5 it is 0.985.
  radial[0][0] = 0.98;
  radial[0][1] = 0.02;
  return dng_warp_params_rectilinear(1, radial, tangential,
                                     dng_point_real64(0.5, 0.5));
}

// Argument: 1 the engine's opcode, 0 the DNG layer's.
void BM_WarpRectilinearOpcode24MP(benchmark::State& state) {
  ResetKernelSuiteForTesting();
  InitKernelSuite(true);
  LimitedHost host;
  host.fThreads = 1;
  const dng_simple_image& image = Source(host);
  std::unique_ptr<fk_negative> negative = fk_negative::Make(host);
  negative->SetColorChannels(3);
  const dng_warp_params_rectilinear params = RadialParams();
  fk_opcode_WarpRectilinear engine(params, 0);
  dng_opcode_WarpRectilinear generic(params, 0);
  // Both arms are cast to the base class because the conditional operator needs a common type.
  // Both opcodes hold the same parameters, and only the selected one is applied.
  dng_opcode& opcode = state.range(0) ? static_cast<dng_opcode&>(engine)
                                      : static_cast<dng_opcode&>(generic);
  for (auto _ : state) {
    state.PauseTiming();
    // Apply works on the image it is handed, so each iteration gets a fresh clone and the shared
    // source stays as it was. Copying these 144 MB is kept out of the timing.
    std::unique_ptr<dng_image> copy = image.Clone();
    state.ResumeTiming();
    opcode.Apply(host, *negative, copy);
    benchmark::DoNotOptimize(copy.get());
    state.PauseTiming();
    // Freed while timing is paused, so that cost is not charged to the opcode and two copies never
    // exist together.
    copy.reset();
    state.ResumeTiming();
  }
  state.SetLabel(state.range(0) ? "1 thread, radial stage"
                                : "1 thread, reference: generic warp");
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kCols);
  ResetKernelSuiteForTesting();
  InitKernelSuite(true);  // the table the start made, for the others
}
BENCHMARK(BM_WarpRectilinearOpcode24MP)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr float kGrey = 0.3f;

// Three float planes of a tile at a flat grey.
class FlatSource32 : public fk_pipe_stage {
 public:
  FlatSource32() {
    fSupports32 = true;
    fDstPlanes = 3;
  }
  // The area is filled again on each call, so gains from an earlier Perform do not build up. The
  // filling is part of the measured time.
  void Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                 const dng_rect_int32& a) override {
    for (uint32_t p = 0; p < 3; ++p)
      for (int32_t r = a.t; r < a.b; ++r)
        std::fill_n(b.Pixel(r, a.l, p), a.W(), kGrey);
  }
};

class Sink32 : public fk_pipe_stage {
 public:
  Sink32() { fSupports32 = true; }
  void Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                 const dng_rect_int32& a) override {
    benchmark::DoNotOptimize(*b.Pixel(a.t, a.l));
  }
};

constexpr int32_t kVignetteAmount = -60, kVignetteMidpoint = 40;

void BM_VignetteStage24MP(benchmark::State& state) {
  ResetKernelSuiteForTesting();
  InitKernelSuite(true);
  ThreadedHost host;
  std::unique_ptr<fk_negative> negative = fk_negative::Make(host);
  negative->SetColorChannels(3);
  fk_params settings;
  // Host, negative and settings are declared before the pipe, so they are destroyed after the
  // stages that were given them.
  BenchPipe pipe(1);
  pipe.Append(std::make_unique<FlatSource32>());
  pipe.Append(std::make_unique<fk_stage_warp_aware_vignette>(
      host,
      std::make_unique<fk_manual_vignette_calculator>(
          host, kVignetteAmount, kVignetteMidpoint, 1.0, kArea),
      nullptr, *negative, settings, kArea, kArea));
  pipe.Append(std::make_unique<Sink32>());
  pipe.Prepare(host, kArea, 2);
  for (auto _ : state) pipe.Perform(host, kArea);
  state.SetLabel("1 thread, table stage");
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kCols);
  ResetKernelSuiteForTesting();
  InitKernelSuite(true);  // the table the start made, for the others
}
BENCHMARK(BM_VignetteStage24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same grey bands, the curve x^p (2^(|a| 2) - 1) + 1
// (its reciprocal for a darkening amount) evaluated with pow per pixel.
void BM_PlainPowVignette24MP(benchmark::State& state) {
  constexpr int32_t kBand = 256;
  std::vector<float> band(size_t(kBand) * kCols * 3);
  const double a = kVignetteAmount / 100.0;
  // With midpoint 40 the power is 2.6, and with amount -60 the scale below is 2^1.2 - 1, about
  // 1.297.
  const float power = float(4.0 * kVignetteMidpoint / 100.0 + 1.0);
  const float scale = float(std::exp2(std::fabs(a) * 2.0) - 1.0);
  const float cy = kRows * 0.5f - 0.5f, cx = kCols * 0.5f - 0.5f;
  // Scales distances so that the image corner, half a pixel beyond the outermost centres, lies at
  // radius 1.
  const float k = float(1.0 / std::hypot(kRows * 0.5, kCols * 0.5));
  for (auto _ : state) {
    for (int32_t top = 0; top < kRows; top += kBand) {
      // 4000 rows make 15 full bands and a last one of 160 rows.
      const int32_t rows = std::min(kBand, kRows - top);
      std::fill_n(band.begin(), size_t(rows) * kCols * 3, kGrey);
      for (int32_t r = 0; r < rows; ++r) {
        const float dy = (float(top + r) - cy) * k;
        for (int32_t c = 0; c < kCols; ++c) {
          const float dx = (float(c) - cx) * k;
          // This is the squared radius, so no square root is needed. The corner pixel gives about
          // 0.9996, and the limit of 1 guards the top of the curve's range.
          const float x = std::min(dy * dy + dx * dx, 1.0f);
          float gain = std::pow(x, power) * scale + 1.0f;
          // At x = 1 the gain of about 2.297 becomes 0.435, which takes the grey of 0.3 to about
          // 0.131. At the centre it stays close to 1.
          if (a < 0) gain = 1.0f / gain;
          for (uint32_t p = 0; p < 3; ++p) {
            float& v = band[(size_t(p) * kBand + r) * kCols + c];
            // The cap at 1 matters only for a brightening amount, since with a negative one the
            // gain never exceeds 1.
            v = std::min(v * gain, 1.0f);
          }
        }
      }
      benchmark::DoNotOptimize(band.data());
    }
  }
  state.SetLabel("1 thread, reference: pow per pixel");
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kCols);
}
BENCHMARK(BM_PlainPowVignette24MP)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
