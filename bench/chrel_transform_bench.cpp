// A 24-megapixel 16-bit 'XRGB' buffer converted in place through a cheap
// 'PRGB' transform, on the calling thread alone and through the worker
// pool, beside Little CMS's null transform over the same buffer.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/threads/chrel_mp_state.h"
#include "chrel/transforms/chrel_transform.h"

namespace {

using chrel::ChrelFourCC;

// A full image is 6000 x 4000 x 8 bytes, 192 MB; the 200-row band is 9.6 MB.
constexpr uint32_t kColumns = 6000, kRows = 4000;
// Rows of the whole image, or of a band that stays in the caches.
constexpr int64_t kImageRows = kRows, kBandRows = 200;

// 'PRGB' to 'PRGB', copying: what is measured is the road around it.
class CopyTransform : public chrel::ChrelTransform {
 public:
  explicit CopyTransform(chrel::ChrelGlobals* context)
      : ChrelTransform(context, nullptr, 0, int32_t(ChrelFourCC("RGB ")),
                       int32_t(ChrelFourCC("RGB ")), false, false, false) {}
  // A pixel is four 16-bit words, hence 8 bytes. Equal pointers are skipped because the data is
  // already in place and memcpy must not be given overlapping ranges.
  void EvaluatePixels(const void* s, void* d, uint32_t n) override {
    if (s != d) std::memcpy(d, s, 8 * size_t(n));
  }
};

struct Fixture {
  Fixture() : buffer(size_t(kColumns) * kRows * 4) {
    // The cast keeps the low 16 bits, giving a repeatable sawtooth: i = 67 stores 65459 and i = 68
    // wraps from 66436 to 900.
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint16_t(i * 977);
    chrel::ChrelClientInfo info;
    (void)chrel::ChrelInitClientInfo(&info, 2);
    (void)chrel::ChrelCreateGlobals(&context, &info);
    // The transform lives in memory from the context's allocator, so the context has to be created
    // before it and outlive it.
    transform = new (context->Allocator()) CopyTransform(context);
  }
  // The transform is let go through Release rather than delete, and before its context is disposed
  // of.
  ~Fixture() {
    transform->Release();
    (void)chrel::ChrelDisposeGlobals(context);
  }
  std::vector<uint16_t> buffer;
  chrel::ChrelGlobals* context = nullptr;
  CopyTransform* transform = nullptr;
};

// Built by whichever benchmark runs first and then shared, so they all work in place on one buffer
// that is never refilled between passes.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_XRGBInPlaceCallingThread(benchmark::State& state) {
  Fixture& f = Shared();
  // The same descriptor serves as source and destination below, which is what makes the conversion
  // in place.
  const chrel::ChrelBufferDesc b =
      chrel::ChrelBufferDesc::Interleaved(ChrelFourCC("XRGB"), f.buffer.data());
  const auto rows = uint32_t(state.range(0));
  // TransformBuffers is called directly here, so the benchmark takes the transform's lock itself,
  // once and outside the timed loop. BM_XRGBInPlacePool goes through Apply and takes none.
  chrel::ChrelLockGuard lock(f.transform);
  for (auto _ : state) {
    f.transform->TransformBuffers(b, b, rows, kColumns, false,
                                  f.context->fEvalContext);
    benchmark::ClobberMemory();
  }
  // The cast comes first so the whole product is 64-bit; at 24,000,000 pixels a pass, 32 bits
  // would overflow after 178 iterations.
  state.SetItemsProcessed(int64_t(state.iterations()) * rows * kColumns);
}
BENCHMARK(BM_XRGBInPlaceCallingThread)
    ->Arg(kImageRows)
    ->Arg(kBandRows)
    ->Unit(benchmark::kMillisecond);

void BM_XRGBInPlacePool(benchmark::State& state) {
  Fixture& f = Shared();
  const chrel::ChrelBufferDesc b =
      chrel::ChrelBufferDesc::Interleaved(ChrelFourCC("XRGB"), f.buffer.data());
  const auto rows = uint32_t(state.range(0));
  for (auto _ : state) {
    f.transform->Apply(b, b, rows, kColumns, false);
    benchmark::ClobberMemory();
  }
  // Reports the size of the context's own pool beside the timing, or 0 when the context has none.
  state.counters["workers"] =
      f.context->Workers() ? f.context->Workers()->WorkerCount() : 0;
  state.SetItemsProcessed(int64_t(state.iterations()) * rows * kColumns);
}
BENCHMARK(BM_XRGBInPlacePool)
    ->Arg(kImageRows)
    ->Arg(kBandRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same through a two-worker pool (the calling thread and one more).
void BM_XRGBInPlaceTwoThreads(benchmark::State& state) {
  Fixture& f = Shared();
  // This pool is separate from the one the context may hold, and is made and deleted outside the
  // timed loop.
  auto* pool = new (f.context->Allocator()) chrel::ChrelMPState(f.context, 1);
  const chrel::ChrelBufferDesc b =
      chrel::ChrelBufferDesc::Interleaved(ChrelFourCC("XRGB"), f.buffer.data());
  const auto rows = uint32_t(state.range(0));
  chrel::ChrelLockGuard lock(f.transform);
  for (auto _ : state) {
    (void)pool->Run(*f.transform, b, b, rows, kColumns, false);
    benchmark::ClobberMemory();
  }
  delete pool;
  state.SetItemsProcessed(int64_t(state.iterations()) * rows * kColumns);
}
BENCHMARK(BM_XRGBInPlaceTwoThreads)
    ->Arg(kImageRows)
    ->Arg(kBandRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LittleCMSNullTransform(benchmark::State& state) {
  Fixture& f = Shared();
  // No profiles are needed, since the null-transform flag makes Little CMS only unpack and repack
  // the pixels.
  cmsHTRANSFORM t =
      cmsCreateTransform(nullptr, TYPE_ARGB_16, nullptr, TYPE_ARGB_16,
                         INTENT_PERCEPTUAL, cmsFLAGS_NULLTRANSFORM);
  if (!t) {
    state.SkipWithError("no null transform");
    return;
  }
  const auto rows = uint32_t(state.range(0));
  for (auto _ : state) {
    // The count stays within 32 bits: 4000 rows give 24,000,000 pixels and the band 1,200,000.
    cmsDoTransform(t, f.buffer.data(), f.buffer.data(), rows * kColumns);
    benchmark::ClobberMemory();
  }
  cmsDeleteTransform(t);
  state.SetItemsProcessed(int64_t(state.iterations()) * rows * kColumns);
}
BENCHMARK(BM_LittleCMSNullTransform)
    ->Arg(kImageRows)
    ->Arg(kBandRows)
    ->Unit(benchmark::kMillisecond);

}  // namespace
