// The full-size Bayer pipe on the shared camera DNG's stage-2 mosaic and on
// a 24 MP tiling of it, at 1, 2 and all worker threads, beside LibRaw's
// own AHD demosaic (dcraw_process on one OpenMP thread, white balance from
// the camera) of the same file. Then the fast Bayer 2 x 2 and 4 x 4
// downscales of the 24 MP mosaic beside the DNG layer's binned
// interpolation at the same factors. Figures are source megapixels per
// second and thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_color.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/negative/dng_negative.h"
#include "fk/demosaic/fk_fast_bayer.h"
#include "fk/demosaic/fk_full_bayer_pipe.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/runtime/fk_area_task_runner.h"
#include "limited_host.h"

#ifdef TW_HAVE_LIBRAW
#include <libraw/libraw.h>
#endif

namespace {

// The root folder is a build-time macro that joins the literal by plain concatenation, so it has
// to be a string literal without a trailing slash of its own.
std::string ChartPath() {
  return std::string(TW_SHARED_DATA_DIR) + "/dng/colorchart.dng";
}

// Decodes the chart once and holds what the benchmarks read: the stage-2 mosaic in the negative,
// the tiled copy, the camera white and the green split. The host is declared first so that it is
// destroyed last, after the stream, the negative and the image that were made with it.
struct Chart {
  Chart() {
    stream = std::make_unique<dng_file_stream>(ChartPath().c_str());
    // The order is fixed: parsing fills info, the negative takes its metadata from info, and stage
    // 2 is made from the stage-1 image read just before it. Stage 2 is asked for as 16-bit
    // integers, the type of the tiled mosaic and of the output images here.
    info.ParseStream(host, *stream);
    info.FinishParse(host);
    negative = host.MakeNegative();
    negative->ParseInfo(host, *stream, info);
    negative->ParseMetadataBlocks(host, *stream, info);
    negative->ReadStage1Image(host, *stream, info);
    negative->ProduceStage2(host, kPixelType_uint16);
    // The chromaticity (0.3457, 0.3585) is the D50 white. The spec turns it into the camera's own
    // channel values through the first profile, so the white has to be set before the vector is
    // asked for.
    dng_color_spec spec(*negative, &negative->ProfileByIndex(0));
    dng_chroma_xy d50;
    d50.x = 0.3457;
    d50.y = 0.3585;
    spec.SetWhiteChromaticity(d50);
    white = spec.CameraWhiteVector();
    greenSplit = info.fIFD[size_t(info.fMainIndex)]->fBayerGreenSplit;
    // 24 MP: the mosaic repeated 4 by 3 (6936 x 3468), phase kept.
    const dng_image& s = *negative->Stage2Image();
    const dng_rect_int32 b = s.Bounds();
    big = std::make_unique<dng_simple_image>(
        dng_rect_int32(0, 0, b.H() * 3, b.W() * 4), 1, kPixelType_uint16,
        host.Allocator());
    // The stage-2 image is reached as a general dng_image, so its pixels are copied into a simple
    // image whose buffer can be addressed directly. The buffer src points into that copy, which
    // must stay alive until the loop below is done.
    dng_simple_image copy(b, 1, kPixelType_uint16, host.Allocator());
    dng_pixel_buffer src;
    copy.GetPixelBuffer(src);
    s.ReadPixels(src);
    dng_pixel_buffer dst;
    big->GetPixelBuffer(dst);
    // One copy is 1734 x 1156. Both sides are even, so each repeat starts on a whole 2 x 2 colour
    // cell. Row 1200, for example, reads source row 1200 % 1156 = 44.
    for (int32_t r = 0; r < int32_t(b.H() * 3); ++r)
      for (int32_t c = 0; c < int32_t(b.W() * 4); ++c)
        *dst.DirtyPixel_uint16(r, c) = *src.ConstPixel_uint16(
            b.t + r % int32_t(b.H()), b.l + c % int32_t(b.W()));
  }
  twbench::LimitedHost host;
  std::unique_ptr<dng_file_stream> stream;
  dng_info info;
  std::unique_ptr<dng_negative> negative;
  dng_vector white;
  uint32_t greenSplit = 0;
  std::unique_ptr<dng_simple_image> big;
};

// Built on the first call, before the timed loop of whichever benchmark comes first. Later runs
// share the same images and the same host.
Chart& TheChart() {
  static Chart chart;
  return chart;
}

// Sets the thread count on the shared host before the pipe runs. The host outlives the run and
// keeps the last count, so a new benchmark over the chart has to set it too. Argument 0 becomes
// the full worker count before it is used as a divisor.
void RunPipe(benchmark::State& state, bool large) {
  Chart& chart = TheChart();
  const uint32_t threads =
      state.range(0) == 0 ? GetAreaTaskThreadCount() : uint32_t(state.range(0));
  chart.host.fThreads = threads;
  const dng_image& src = large ? *chart.big : *chart.negative->Stage2Image();
  dng_simple_image dst(src.Bounds(), 3, kPixelType_uint16,
                       chart.host.Allocator());
  // An unchecked downcast: it relies on the host's MakeNegative having made an fk_negative. A host
  // that makes plain negatives would turn this into undefined behaviour.
  const auto& fk = static_cast<const fk_negative&>(*chart.negative);
  for (auto _ : state)
    RunFullBayerPipe(chart.host, src, dst, 0, chart.greenSplit, 1.0,
                     chart.negative->ModelName().Text(), 0, 0.0, chart.white,
                     fk, false);
  const double mp = double(src.Bounds().H()) * src.Bounds().W() / 1e6;
  // kIsRate divides by the elapsed time, which is wall time because of UseRealTime. Ten passes
  // over 24 MP in 2 s on 4 threads give 24 * 10 / 4 / 2 = 30.
  state.counters["MP/s/thread"] = benchmark::Counter(
      mp * double(state.iterations()) / threads, benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(threads) + " threads");
}

void BM_FullBayerPipeChart(benchmark::State& state) { RunPipe(state, false); }
void BM_FullBayerPipe24MP(benchmark::State& state) { RunPipe(state, true); }
BENCHMARK(BM_FullBayerPipeChart)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FullBayerPipe24MP)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 24 MP mosaic reduced by `factor` (2 or 4): the engine's fast Bayer
// interpolator, or the DNG layer's binning of the same blocks.
void RunDownscale(benchmark::State& state, int32_t factor, bool engine) {
  Chart& chart = TheChart();
  const uint32_t threads =
      state.range(0) == 0 ? GetAreaTaskThreadCount() : uint32_t(state.range(0));
  chart.host.fThreads = threads;
  const dng_image& src = *chart.big;
  const dng_rect_int32 b = src.Bounds();
  // The 6936 x 3468 mosaic divides evenly by both factors: 3468 x 1734 for 2, and 1734 x 867 for
  // 4. The rate further down counts source pixels, so the two factors stay comparable.
  dng_simple_image dst(dng_rect_int32(0, 0, b.H() / factor, b.W() / factor), 3,
                       kPixelType_uint16, chart.host.Allocator());
  dng_mosaic_info& info = *chart.negative->GetMosaicInfo();
  for (auto _ : state) {
    // The qualified call runs the DNG layer's own binning even if the object's class overrides the
    // method. On the engine side, a factor other than 2 takes the 4 x 4 branch.
    if (!engine)
      info.dng_mosaic_info::InterpolateBinned(
          chart.host, *chart.negative, src, dst,
          dng_point_int32(factor, factor), 0);
    else if (factor == 2)
      RunFastBayer2by2(chart.host, src, dst, 0);
    else
      RunFastBayer4by4(chart.host, src, dst, 0);
  }
  const double mp = double(b.H()) * b.W() / 1e6;
  state.counters["MP/s/thread"] = benchmark::Counter(
      mp * double(state.iterations()) / threads, benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(threads) + " threads");
}

void BM_FastBayer2by2_24MP(benchmark::State& state) {
  RunDownscale(state, 2, true);
}
void BM_DngBinned2by2_24MP(benchmark::State& state) {
  RunDownscale(state, 2, false);
}
void BM_FastBayer4by4_24MP(benchmark::State& state) {
  RunDownscale(state, 4, true);
}
void BM_DngBinned4by4_24MP(benchmark::State& state) {
  RunDownscale(state, 4, false);
}
BENCHMARK(BM_FastBayer2by2_24MP)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DngBinned2by2_24MP)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FastBayer4by4_24MP)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DngBinned4by4_24MP)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef TW_HAVE_LIBRAW
// LibRaw's AHD with the test's options (-c 0 -4 -o 0 -w): demosaic only,
// the file unpacked once outside the timing.
void BM_LibRawProcessChart(benchmark::State& state) {
  auto raw = std::make_unique<LibRaw>();
  if (raw->open_file(ChartPath().c_str()) != LIBRAW_SUCCESS ||
      raw->unpack() != LIBRAW_SUCCESS) {
    state.SkipWithError("LibRaw cannot read the chart");
    return;
  }
  raw->imgdata.params.adjust_maximum_thr = 0.0f;
  // These four lines are what -4 stands for: 16 bits, a gamma of 1 and no automatic brightening.
  raw->imgdata.params.output_bps = 16;
  raw->imgdata.params.gamm[0] = raw->imgdata.params.gamm[1] = 1.0;
  raw->imgdata.params.no_auto_bright = 1;
  raw->imgdata.params.output_color = 0;
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.user_qual = 3;  // AHD
  const double mp =
      double(raw->imgdata.sizes.width) * raw->imgdata.sizes.height / 1e6;
  for (auto _ : state) {
    if (raw->dcraw_process() != LIBRAW_SUCCESS) {
      state.SkipWithError("dcraw_process failed");
      break;
    }
    benchmark::DoNotOptimize(raw->imgdata.image);
  }
  // Not divided by a thread count, unlike the pipe's figure, because this run counts as one
  // thread.
  state.counters["MP/s/thread"] = benchmark::Counter(
      mp * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibRawProcessChart)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
