// The image pane's monitor road through the flat interface: a 24-megapixel
// 16-bit 'XRGB' preview converted in place from ProPhoto RGB to the sRGB
// display profile, on the calling thread and with the worker pool, beside
// Little CMS converting the same buffer between the same two profiles
// (perceptual, black-point compensation) in the same run.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/api/chrel_display_api.h"
#include "chrel/api/chrel_profile_api.h"
#include "chrel/api/chrel_transform_api.h"
#include "chrel/core/chrel_status.h"
#include "dng/color/dng_color_space.h"

namespace {

using chrel::ChrelFourCC;

// One pass covers 24,000,000 pixels of four 16-bit words each, 192 MB in all.
constexpr uint32_t kPixels = 6000 * 4000;
constexpr uint32_t kXRGB = ChrelFourCC("XRGB");

std::vector<uint8_t> DisplayBytes() {
  // A file that cannot be opened does not throw here; the stream yields nothing and the result is
  // an empty vector.
  std::ifstream in(std::string(TW_SHARED_DATA_DIR) + "/icc/sRGB-v4.icc",
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> ProPhotoBytes() {
  uint32_t size = 0;
  const uint8_t* data = nullptr;
  // The profile bytes are copied out, so the caller owns them; a refusal comes back as an empty
  // vector.
  if (!dng_space_ProPhoto::Get().ICCProfileData(size, data)) return {};
  return std::vector<uint8_t>(data, data + size);
}

// A preview-like buffer: smooth ramps with noise, pad words zero.
const std::vector<uint16_t>& Preview() {
  // Built on the first call and kept for the process. The fixed seed gives each benchmark and each
  // run the same pixels.
  static const std::vector<uint16_t> pixels = [] {
    std::vector<uint16_t> v(size_t(kPixels) * 4);
    std::mt19937 random(7);
    for (uint32_t i = 0; i < kPixels; ++i) {
      const uint32_t x = i % 6000, y = i / 6000;
      // Only this ramp can pass 16 bits: at x = 5958, 5958 * 11 is 65538, which the mask wraps to
      // 2 before noise. The others peak at 64239 and 59988.
      v[4 * i + 1] = uint16_t((x * 11 + (random() & 255)) & 0xFFFF);
      v[4 * i + 2] = uint16_t((y * 16 + (random() & 255)) & 0xFFFF);
      v[4 * i + 3] = uint16_t(((x + y) * 6) & 0xFFFF);
    }
    return v;
  }();
  return pixels;
}

// The pane's transform, made as the pane makes it.
struct Road {
  chrel::ChrelGlobals* context = nullptr;
  chrel::ChrelTransform* transform = nullptr;

  // Statuses are dropped throughout, so RunRoad tests the transform for null before timing
  // anything. The profiles are needed only to make the transform and are released straight after
  // it; the pool option is set last, on the context.
  explicit Road(bool pool) {
    (void)chrel::ChrelCreateGlobals(&context, nullptr);
    const std::vector<uint8_t> display = DisplayBytes(),
                               working = ProPhotoBytes();
    chrel::ChrelProfile* monitor = nullptr;
    chrel::ChrelProfile* prophoto = nullptr;
    (void)chrel::ChrelMakeProfileFromData(context, &monitor, display.data(),
                                          uint32_t(display.size()));
    (void)chrel::ChrelMakeProfileFromData(context, &prophoto, working.data(),
                                          uint32_t(working.size()));
    const chrel::ChrelOptionPair pairs[] = {{ChrelFourCC("kptc"), 1},
                                            {ChrelFourCC("optL"), 100}};
    // The 2 is the length of the pairs array and must change with it.
    const chrel::ChrelOptionList options{2, pairs};
    (void)chrel::ChrelMakeTransform(context, &transform, prophoto, monitor, 0,
                                    &options);
    (void)chrel::ChrelReleaseProfile(context, prophoto);
    (void)chrel::ChrelReleaseProfile(context, monitor);
    (void)chrel::ChrelSetOption(context, ChrelFourCC("MPS "), pool ? 1 : 0);
  }
  // The transform goes first because releasing it still needs the context that made it.
  ~Road() {
    (void)chrel::ChrelReleaseTransform(context, transform);
    (void)chrel::ChrelDisposeGlobals(context);
  }
};

void RunRoad(benchmark::State& state, bool pool) {
  Road road(pool);
  if (!road.transform) {
    state.SkipWithError("no transform");
    return;
  }
  // This first copy allocates the storage; the equal-sized assignments in the loop then reuse it.
  std::vector<uint16_t> buffer = Preview();
  for (auto _ : state) {
    state.PauseTiming();
    // Converting in place overwrites the source, so each pass needs fresh ProPhoto pixels. The
    // copy is kept off the clock.
    buffer = Preview();
    state.ResumeTiming();
    const uint32_t status = chrel::ChrelApplyTransform(
        road.context, road.transform, buffer.data(), buffer.data(), kPixels,
        kXRGB, kXRGB, nullptr);
    benchmark::DoNotOptimize(status);
  }
  // Items are pixels, so the reported rate is pixels per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void BM_MonitorRoadOneThread(benchmark::State& state) { RunRoad(state, false); }
BENCHMARK(BM_MonitorRoadOneThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MonitorRoadPool(benchmark::State& state) { RunRoad(state, true); }
// Wall time is what counts here: the default CPU time covers the main thread only and would miss
// the workers' share.
BENCHMARK(BM_MonitorRoadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// Little CMS with its default (optimised) road, one thread.
void BM_MonitorRoadLittleCMS(benchmark::State& state) {
  const std::vector<uint8_t> display = DisplayBytes(),
                             working = ProPhotoBytes();
  cmsHPROFILE s =
      cmsOpenProfileFromMem(working.data(), cmsUInt32Number(working.size()));
  cmsHPROFILE d =
      cmsOpenProfileFromMem(display.data(), cmsUInt32Number(display.size()));
  // ARGB puts the extra channel first, matching the 'XRGB' layout, and the copy-alpha flag carries
  // that pad word through.
  cmsHTRANSFORM t =
      cmsCreateTransform(s, TYPE_ARGB_16, d, TYPE_ARGB_16, INTENT_PERCEPTUAL,
                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
  std::vector<uint16_t> buffer = Preview();
  for (auto _ : state) {
    state.PauseTiming();
    buffer = Preview();
    state.ResumeTiming();
    cmsDoTransform(t, buffer.data(), buffer.data(), kPixels);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
  cmsDeleteTransform(t);
  cmsCloseProfile(s);
  cmsCloseProfile(d);
}
BENCHMARK(BM_MonitorRoadLittleCMS)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
