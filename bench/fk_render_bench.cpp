// A whole raw render at 24 MP: a 6000 x 4000 DNG with lossless-JPEG tiles,
// written once by our writer from the shared chart's mosaic repeated with
// its colour-filter phase kept, then at 1, 2 and all worker threads:
// decoding it to the stage-1 mosaic, linearising it (stage 2), demosaicking
// to stage 3, rendering the full size to 8-bit sRGB with the camera's
// default settings, a 2560-pixel screen render (both also with a
// perspective and distortion warp, kept from the last render or new each
// time), and the three first steps end to end, with the cores the machine
// really gave the run at each thread count; the same full-size render and
// the three steps end to end for the shared chart itself. Beside it LibRaw
// reads (open_file + unpack) and processes the same file (dcraw_process
// with AHD on all its OpenMP threads, then its 8-bit sRGB image), and does
// both, on one OpenMP thread and on all, for each file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_tag_values.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/negative/dng_negative.h"
#include "dng/writer/dng_image_writer.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_from_info.h"
#include "fk/host/fk_read_negative.h"
#include "fk/host/fk_render_caches.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/read/fk_info.h"
#include "fk/render/fk_render_negative.h"
#include "fk/runtime/fk_area_task_runner.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"
#include "platform/topology.h"

#ifdef TW_HAVE_LIBRAW
#include <libraw/libraw.h>
#include <omp.h>
#endif

namespace {

constexpr int32_t kCols = 6000;
constexpr int32_t kRows = 4000;
constexpr double kMegapixels = double(kCols) * kRows / 1e6;
constexpr int32_t kScreenSide = 2560;

std::string ChartPath() {
  return std::string(TW_SHARED_DATA_DIR) + "/dng/colorchart.dng";
}

// The 24 MP file, written on first use into a private temp folder that
// goes when the program ends.
class BenchFile {
 public:
  BenchFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tw_render_bench_XXXXXX")
            .string();
    if (!mkdtemp(pattern.data())) std::abort();
    fDir = pattern;
    fPath = fDir + "/chart24.dng";
    Write();
  }
  ~BenchFile() {
    std::error_code ec;
    std::filesystem::remove_all(fDir, ec);
  }
  const std::string& Path() const { return fPath; }

 private:
  void Write() {
    dng_host host;
    dng_file_stream in(ChartPath().c_str());
    dng_info info;
    info.ParseStream(host, in);
    info.FinishParse(host);
    std::unique_ptr<dng_negative> chart = host.MakeNegative();
    chart->ParseInfo(host, in, info);
    chart->ParseMetadataBlocks(host, in, info);
    chart->ReadStage1Image(host, in, info);
    const dng_ifd& ifd = *info.fIFD[size_t(info.fMainIndex)];
    // The active area starts on even rows and columns and repeats with an
    // even period, so every copy keeps the red-green phase.
    const dng_rect_int32 active = ifd.fActiveArea.IsEmpty()
                                      ? chart->Stage1Image()->Bounds()
                                      : ifd.fActiveArea;
    const int32_t period = 2;
    const int32_t ph = active.H() / period * period;
    const int32_t pw = active.W() / period * period;
    dng_simple_image whole(chart->Stage1Image()->Bounds(), 1, kPixelType_uint16,
                           host.Allocator());
    dng_pixel_buffer src;
    whole.GetPixelBuffer(src);
    chart->Stage1Image()->ReadPixels(src);

    auto mosaic = std::make_unique<dng_simple_image>(
        dng_rect_int32(0, 0, kRows, kCols), 1, kPixelType_uint16,
        host.Allocator());
    dng_pixel_buffer dst;
    mosaic->GetPixelBuffer(dst);
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t c = 0; c < kCols; ++c)
        *dst.DirtyPixel_uint16(r, c) =
            *src.ConstPixel_uint16(active.t + r % ph, active.l + c % pw);

    std::unique_ptr<dng_negative> out = host.MakeNegative();
    out->SetModelName(chart->ModelName().Text());
    out->SetLocalName(chart->ModelName().Text());
    out->SetColorChannels(3);
    out->SetColorKeys(0, 1, 2, 3);
    // The chart's own 2 x 2 pattern over the chosen phase.
    out->SetBayerMosaic(1);
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < 2; ++c)
        out->GetMosaicInfo()->fCFAPattern[r][c] =
            chart->GetMosaicInfo()->fCFAPattern[r][c];
    out->SetDefaultCropSize(uint32_t(kCols), uint32_t(kRows));
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Embedded");
    profile->SetCalibrationIlluminant1(
        chart->ProfileByIndex(0).CalibrationIlluminant1());
    profile->SetColorMatrix1(chart->ProfileByIndex(0).ColorMatrix1());
    out->AddProfile(std::move(profile));
    out->SetCameraNeutral(chart->CameraNeutral());
    out->SetBaselineSharpness(chart->BaselineSharpness());
    out->SetBlackLevel(ifd.fBlackLevel[0][0][0]);
    out->SetWhiteLevel(ifd.fWhiteLevel[0]);
    out->SetStage1Image(std::move(mosaic));
    dng_file_stream stream(fPath.c_str(), true);
    dng_image_writer writer;
    writer.WriteDng(host, stream, *out, nullptr, ccJPEG, nullptr);
    stream.FlushWriteBuffer();
  }

  std::string fDir;
  std::string fPath;
};

const std::string& DngPath() {
  static BenchFile file;
  return file.Path();
}

// Pretends the machine has `n` cores (0: the real count) while it lives:
// the worker pool and the pipes size themselves by it.
class ScopedCores {
 public:
  explicit ScopedCores(uint32_t n) {
    platform::SetProcessorCountsForTesting(n, n);
  }
  ~ScopedCores() { platform::SetProcessorCountsForTesting(0, 0); }
};

uint32_t ThreadsOf(const benchmark::State& state) {
  return state.range(0) == 0 ? GetAreaTaskThreadCount()
                             : uint32_t(state.range(0));
}

// Processor seconds of every thread of the process so far. On a shared,
// loaded machine the wall time of many threads says little; the work done
// per iteration shows what the threads cost.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor milliseconds per iteration since `start`, for loops that
// pause no timing.
void CountCpu(benchmark::State& state, double start) {
  state.counters["cpu_ms"] = (ProcessCpuSeconds() - start) * 1000.0 /
                             double(std::max<int64_t>(state.iterations(), 1));
}

void Label(benchmark::State& state, uint32_t threads) {
  state.counters["MP/s"] = benchmark::Counter(
      kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(threads) + " threads");
}

// Parsing and reading the file's mosaic (the lossless-JPEG tiles).
std::unique_ptr<fk_negative> Decode(fk_host& host, dng_file_stream& stream) {
  fk_info info;
  info.ParseStream(host, stream);
  info.FinishParse(host);
  std::unique_ptr<fk_negative> negative =
      MakeNegativeFromInfo(host, stream, info);
  negative->ParseMetadataBlocks(host, stream, info);
  return negative;
}

// Linearisation and demosaic.
void Demosaic(fk_host& host, fk_negative& negative) {
  negative.ProduceStage2(host, kPixelType_uint16);
  negative.ProduceStage3(host, host.Stage3Plane());
}

// The camera's default settings, output 8-bit sRGB.
fk_params DefaultSettings(const fk_negative& negative) {
  fk_params settings;
  negative.MakeDefaultAdjustSet(settings.fAdjust);
  settings.fOutputSpace = dng_color_space_type_sRGB;
  settings.fBitDepth = 8;
  return settings;
}

void BM_Decode(benchmark::State& state) {
  const std::string& path = DngPath();
  const uint32_t threads = ThreadsOf(state);
  ScopedCores cores(uint32_t(state.range(0)));
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) {
    fk_host host;
    dng_file_stream stream(path.c_str());
    std::unique_ptr<fk_negative> negative = Decode(host, stream);
    benchmark::DoNotOptimize(negative->Stage1Image());
  }
  CountCpu(state, cpu);
  Label(state, threads);
}

// One stage of the negative timed alone, the stages before it built
// untimed: stage 2 (black levels and white scaling of the mosaic) or
// stage 3 (the demosaic proper).
void RunStage(benchmark::State& state, uint32_t stage) {
  const std::string& path = DngPath();
  const uint32_t threads = ThreadsOf(state);
  ScopedCores cores(uint32_t(state.range(0)));
  fk_host host;
  for (auto _ : state) {
    state.PauseTiming();
    dng_file_stream stream(path.c_str());
    std::unique_ptr<fk_negative> negative = Decode(host, stream);
    if (stage == 3) negative->ProduceStage2(host, kPixelType_uint16);
    state.ResumeTiming();
    if (stage == 2)
      negative->ProduceStage2(host, kPixelType_uint16);
    else
      negative->ProduceStage3(host, host.Stage3Plane());
    benchmark::DoNotOptimize(negative.get());
  }
  Label(state, threads);
}

void BM_Linearize(benchmark::State& state) { RunStage(state, 2); }
void BM_Demosaic(benchmark::State& state) { RunStage(state, 3); }

// One negative read to stage 3 for the render benchmarks, with the host
// it was read by.
struct RenderSource {
  explicit RenderSource(const std::string& path) {
    dng_file_stream stream(path.c_str());
    negative = Decode(host, stream);
    Demosaic(host, *negative);
  }
  fk_host host;
  std::unique_ptr<fk_negative> negative;
};

RenderSource& TheSource() {
  static RenderSource source(DngPath());
  return source;
}

RenderSource& TheChartSource() {
  static RenderSource source(ChartPath());
  return source;
}

// How a render warps its source: not at all, with the warp of the last
// render (its warped level kept), or with a new warp each time (a slider
// moving through perspective values).
enum class Warp { kNone, kKept, kNew };

void RunRender(benchmark::State& state, bool screen, Warp warp = Warp::kNone,
               bool chart = false) {
  const uint32_t threads = ThreadsOf(state);
  RenderSource& source = chart ? TheChartSource() : TheSource();
  fk_host& host = source.host;
  fk_negative& negative = *source.negative;
  ScopedCores cores(uint32_t(state.range(0)));
  fk_params settings = DefaultSettings(negative);
  // Upright lines and a little pincushion: perspective and distortion.
  if (warp != Warp::kNone) {
    settings.fAdjust.SetParam(kAdjustPerspectiveVertical, 20);
    settings.fAdjust.SetParam(kAdjustLensManualDistortionAmount, 10);
    // Warmed up outside the timing, so the kept case starts kept.
    benchmark::DoNotOptimize(
        negative.RenderSourceImage(host, settings, 0).get());
  }
  int32_t vertical = 20;
  const uint32_t warps = negative.PrerenderCache().WarpedLevelBuilds();
  const dng_point_int32 full = negative.OutputSize(settings);
  const dng_point_int32 size =
      screen ? dng_point_int32(
                   int32_t(double(full.v) * kScreenSide / full.h + 0.5),
                   kScreenSide)
             : full;
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) {
    if (warp == Warp::kNew) {
      vertical = vertical == 20 ? 21 : 20;
      settings.fAdjust.SetParam(kAdjustPerspectiveVertical, vertical);
    }
    std::unique_ptr<dng_image> image = fk_render_negative::RenderNegativeAtSize(
        host, negative, settings, size, 0);
    benchmark::DoNotOptimize(image.get());
  }
  CountCpu(state, cpu);
  Label(state, threads);
  state.counters["rows"] = size.v;
  state.counters["cols"] = size.h;
  // Levels warped per render: 0 when kept, 1 when new.
  state.counters["warps"] =
      double(negative.PrerenderCache().WarpedLevelBuilds() - warps) /
      double(std::max<int64_t>(state.iterations(), 1));
}

void BM_RenderFull(benchmark::State& state) { RunRender(state, false); }
void BM_RenderFullChart(benchmark::State& state) {
  RunRender(state, false, Warp::kNone, true);
}
void BM_RenderScreen(benchmark::State& state) { RunRender(state, true); }
void BM_RenderFullWarpKept(benchmark::State& state) {
  RunRender(state, false, Warp::kKept);
}
void BM_RenderFullWarpNew(benchmark::State& state) {
  RunRender(state, false, Warp::kNew);
}
void BM_RenderScreenWarpKept(benchmark::State& state) {
  RunRender(state, true, Warp::kKept);
}
void BM_RenderScreenWarpNew(benchmark::State& state) {
  RunRender(state, true, Warp::kNew);
}

// Decode, demosaic and the full-size render, one after another.
void RunDecodeDemosaicRender(benchmark::State& state, const std::string& path) {
  const uint32_t threads = ThreadsOf(state);
  ScopedCores cores(uint32_t(state.range(0)));
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) {
    fk_host host;
    dng_file_stream stream(path.c_str());
    std::unique_ptr<fk_negative> negative = Decode(host, stream);
    Demosaic(host, *negative);
    const fk_params settings = DefaultSettings(*negative);
    std::unique_ptr<dng_image> image =
        fk_render_negative::RenderNegativeDefault(host, *negative, settings);
    benchmark::DoNotOptimize(image.get());
  }
  CountCpu(state, cpu);
  Label(state, threads);
}

void BM_DecodeDemosaicRender(benchmark::State& state) {
  RunDecodeDemosaicRender(state, DngPath());
}
void BM_DecodeDemosaicRenderChart(benchmark::State& state) {
  RunDecodeDemosaicRender(state, ChartPath());
}

#define TW_THREAD_ARGS(b) \
  b->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()

TW_THREAD_ARGS(BENCHMARK(BM_Decode));
TW_THREAD_ARGS(BENCHMARK(BM_Linearize));
TW_THREAD_ARGS(BENCHMARK(BM_Demosaic));
TW_THREAD_ARGS(BENCHMARK(BM_RenderFull));
TW_THREAD_ARGS(BENCHMARK(BM_RenderScreen));
TW_THREAD_ARGS(BENCHMARK(BM_RenderFullWarpKept));
TW_THREAD_ARGS(BENCHMARK(BM_RenderFullWarpNew));
TW_THREAD_ARGS(BENCHMARK(BM_RenderScreenWarpKept));
TW_THREAD_ARGS(BENCHMARK(BM_RenderScreenWarpNew));
TW_THREAD_ARGS(BENCHMARK(BM_DecodeDemosaicRender));
// The chart's full size on 1, 2 and 8 threads (pretended where the machine
// has fewer cores) and all.
BENCHMARK(BM_RenderFullChart)
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
TW_THREAD_ARGS(BENCHMARK(BM_DecodeDemosaicRenderChart));

// The cores this run really gets: the same pure arithmetic on 1, 2 and all
// threads, as processor seconds per wall second. On a shared machine it
// says how far the thread counts above could scale at that moment.
void BM_AvailableCores(benchmark::State& state) {
  const uint32_t threads = ThreadsOf(state);
  double cores = 0.0;
  for (auto _ : state) {
    const double cpu = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (uint32_t i = 0; i < threads; ++i)
      workers.emplace_back([] {
        volatile double x = 0.0;
        for (int32_t k = 0; k < 100000000; ++k) x = x + 1e-9;
      });
    for (std::thread& w : workers) w.join();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    cores += (ProcessCpuSeconds() - cpu) / wall;
  }
  state.counters["cores"] =
      cores / double(std::max<int64_t>(state.iterations(), 1));
  state.SetLabel(std::to_string(threads) + " threads");
}
TW_THREAD_ARGS(BENCHMARK(BM_AvailableCores));

#ifdef TW_HAVE_LIBRAW
// LibRaw's read of the same file.
void BM_LibRawOpenUnpack(benchmark::State& state) {
  const std::string& path = DngPath();
  for (auto _ : state) {
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS ||
        raw->unpack() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw could not read the file");
      break;
    }
    benchmark::DoNotOptimize(raw->imgdata.rawdata.raw_image);
  }
  state.counters["MP/s"] = benchmark::Counter(
      kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibRawOpenUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

// LibRaw's processing to 8-bit sRGB with the camera's white balance: AHD
// on every OpenMP thread, then its output image; unpacked once outside.
void BM_LibRawProcess(benchmark::State& state) {
  auto raw = std::make_unique<LibRaw>();
  if (raw->open_file(DngPath().c_str()) != LIBRAW_SUCCESS ||
      raw->unpack() != LIBRAW_SUCCESS) {
    state.SkipWithError("LibRaw could not read the file");
    return;
  }
  raw->imgdata.params.output_bps = 8;
  raw->imgdata.params.output_color = 1;  // sRGB
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.user_qual = 3;  // AHD
  for (auto _ : state) {
    if (raw->dcraw_process() != LIBRAW_SUCCESS) {
      state.SkipWithError("dcraw_process failed");
      break;
    }
    int error = 0;
    libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
    benchmark::DoNotOptimize(image);
    LibRaw::dcraw_clear_mem(image);
  }
  state.counters["MP/s"] = benchmark::Counter(
      kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibRawProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// LibRaw reading and processing a file, as the engine's decode, demosaic
// and render: on one OpenMP thread (argument 1) or all (0).
void RunLibRawReadProcess(benchmark::State& state, const std::string& path) {
  const int saved = omp_get_max_threads();
  if (state.range(0) > 0) omp_set_num_threads(int(state.range(0)));
  for (auto _ : state) {
    auto raw = std::make_unique<LibRaw>();
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.output_color = 1;  // sRGB
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.user_qual = 3;  // AHD
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS ||
        raw->unpack() != LIBRAW_SUCCESS ||
        raw->dcraw_process() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw could not read and process the file");
      break;
    }
    int error = 0;
    libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
    benchmark::DoNotOptimize(image);
    LibRaw::dcraw_clear_mem(image);
  }
  omp_set_num_threads(saved);
  state.SetLabel(state.range(0) > 0 ? "1 thread" : "all threads");
}
void BM_LibRawReadProcess(benchmark::State& state) {
  RunLibRawReadProcess(state, DngPath());
}
void BM_LibRawReadProcessChart(benchmark::State& state) {
  RunLibRawReadProcess(state, ChartPath());
}
BENCHMARK(BM_LibRawReadProcess)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LibRawReadProcessChart)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

}  // namespace
