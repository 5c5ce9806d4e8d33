// Reading a raw DNG: a 24 MP Bayer image written by our writer as tiled
// lossless JPEG, parsed and read to its stage-1 image through the engine
// (fk_info, MakeNegativeFromInfo), next to LibRaw's open_file + unpack of
// the same file. One thread each: the engine's area tasks are held to one
// worker and LibRaw's OpenMP runtime to one thread. The file is written once
// per run under a unique name in the temporary folder and removed at exit.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_tag_values.h"
#include "dng/negative/dng_negative.h"
#include "dng/writer/dng_image_writer.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_from_info.h"
#include "fk/read/fk_info.h"
#include "limited_host.h"

#ifdef TW_HAVE_LIBRAW
#include <libraw/libraw.h>
#endif

namespace {

constexpr uint32_t kCols = 6000;
constexpr uint32_t kRows = 4000;
constexpr double kMegapixels = kCols * kRows / 1e6;

// 14-bit samples of a smooth scene with sensor-like noise, so that the
// lossless coder meets realistic differences.
std::unique_ptr<dng_simple_image> SceneImage(dng_host& host) {
  auto image =
      std::make_unique<dng_simple_image>(dng_rect_int32(0, 0, kRows, kCols), 1,
                                         kPixelType_uint16, host.Allocator());
  dng_pixel_buffer buffer;
  image->GetPixelBuffer(buffer);
  uint32_t state = 12345;
  for (uint32_t r = 0; r < kRows; ++r) {
    uint16_t* row = buffer.DirtyPixel_uint16(int32_t(r), 0);
    for (uint32_t c = 0; c < kCols; ++c) {
      state = state * 1664525u + 1013904223u;
      const uint32_t base = 1024 + (r * 7 + c * 3) % 8192 + ((r ^ c) & 1) * 900;
      row[c] = uint16_t(std::min<uint32_t>(16383, base + (state >> 26)));
    }
  }
  return image;
}

// The bench file, removed when the program ends.
struct BenchFile {
  std::string path;
  ~BenchFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

const std::string& DngPath() {
  static const BenchFile file = [] {
    const char* dir = std::getenv("TMPDIR");
    BenchFile f;
    f.path = std::string(dir && *dir ? dir : "/tmp") +
             "/tw_read_negative_bench_XXXXXX";
    const int fd = mkstemp(f.path.data());
    if (fd < 0) {
      f.path.clear();
      return f;
    }
    close(fd);
    const std::string& p = f.path;
    dng_host host;
    auto negative = host.MakeNegative();
    negative->SetModelName("Bench Camera");
    negative->SetColorChannels(3);
    negative->SetColorKeys(0, 1, 2, 3);
    negative->SetBayerMosaic(1);
    negative->SetDefaultCropSize(kCols, kRows);
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Camera Standard");
    profile->SetCalibrationIlluminant1(21);
    profile->SetColorMatrix1(
        dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
    negative->AddProfile(std::move(profile));
    negative->SetWhiteLevel(16383);
    negative->SetBlackLevel(512);
    negative->SetStage1Image(SceneImage(host));
    dng_file_stream stream(p.c_str(), true);
    dng_image_writer writer;
    writer.WriteDng(host, stream, *negative, nullptr, ccJPEG, nullptr);
    stream.FlushWriteBuffer();
    return f;
  }();
  return file.path;
}

void BM_EngineReadToStage1(benchmark::State& state) {
  const std::string& path = DngPath();
  if (path.empty()) {
    state.SkipWithError("no temporary file");
    return;
  }
  for (auto _ : state) {
    twbench::LimitedHost host;  // one worker
    dng_file_stream stream(path.c_str());
    fk_info info;
    info.ParseStream(host, stream);
    info.FinishParse(host);
    std::unique_ptr<fk_negative> negative =
        MakeNegativeFromInfo(host, stream, info);
    if (!negative || !negative->Stage1Image()) {
      state.SkipWithError("no stage-1 image");
      break;
    }
    benchmark::DoNotOptimize(negative->Stage1Image());
  }
  state.counters["MP/s"] = benchmark::Counter(
      kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineReadToStage1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What any reader pays to bring a fresh 16-bit image of this size into
// memory: the floor under both readers on this machine.
void BM_TouchFreshImageMemory(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<uint16_t[]> samples(new uint16_t[size_t(kRows) * kCols]);
    std::fill_n(samples.get(), size_t(kRows) * kCols, uint16_t(1));
    benchmark::DoNotOptimize(samples.get());
  }
  state.counters["MP/s"] = benchmark::Counter(
      kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TouchFreshImageMemory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef TW_HAVE_LIBRAW
// LibRaw's OpenMP runtime, when it has one, held to one thread. The runtime
// reads its environment when it loads, before main, so it is asked directly.
void OneOpenMPThread() {
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(
          dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
    set(1);
}

void BM_LibRawOpenUnpack(benchmark::State& state) {
  const std::string& path = DngPath();
  if (path.empty()) {
    state.SkipWithError("no temporary file");
    return;
  }
  OneOpenMPThread();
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
#endif

}  // namespace
