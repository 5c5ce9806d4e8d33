// The raw engine's runtime: an area task over 24 MP through the threaded
// runner at 1, 2 and all cores next to the DNG layer's single-threaded run,
// and paging 512 MB of varied tiles out and back next to bare positional
// writes and reads of the same bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/image/dng_area_task.h"
#include "fk/runtime/fk_area_task_runner.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/runtime/fk_scratch.h"
#include "platform/positional_files.h"
#include "platform/topology.h"

namespace {

// Each pair of benchmarks does matching work and reports the same rate, so the two figures can be
// read side by side. The area tasks run one ToneTask over a static plane that is changed in place,
// so its values carry over between iterations and benchmarks. The paging pair fills 2048 tiles,
// reads them back and counts the bytes of both passes. The scratch run depends on its order: file
// system, scratch system, limit, tiles, then teardown from the tiles back to the folder.
constexpr int32_t kRows = 4000;
constexpr int32_t kCols = 6000;

// A few dozen operations per pixel on a float plane, as a render stage
// would do.
class ToneTask : public dng_area_task {
 public:
  explicit ToneTask(std::vector<float>& plane) : plane_(plane) {}

  void ProcessTile(uint32_t, const dng_rect_int32& tile,
                   dng_abort_sniffer*) override {
    // Only pixels inside the tile are read or written, so tiles that do not overlap can run at
    // once without a lock.
    for (int32_t row = tile.t; row < tile.b; ++row) {
      float* p = plane_.data() + size_t(row) * kCols;
      for (int32_t col = tile.l; col < tile.r; ++col) {
        float x = p[col];
        // The step pulls x towards 1, which keeps the plane bounded however often it is
        // reprocessed. A start of 0.5 gives about 0.689, 0.871, 0.977 and 1.000, and the square
        // root below stores about 1.118.
        for (int i = 0; i < 4; ++i) x = x * (1.5f - 0.5f * x * x) + 0.001f;
        p[col] = std::sqrt(x * x + 0.25f);
      }
    }
  }

 private:
  std::vector<float>& plane_;
};

std::vector<float>& Plane() {
  // The first caller pays for filling 24 million floats. Both benchmarks call this before their
  // timed loop, so the fill is not measured.
  static std::vector<float> plane(size_t(kRows) * kCols, 0.5f);
  return plane;
}

void BM_AreaTask_RunSingleThreaded(benchmark::State& state) {
  ToneTask task(Plane());
  for (auto _ : state) {
    dng_area_task::RunSingleThreaded(task, dng_rect_int32(0, 0, kRows, kCols),
                                     DefaultMemoryAllocator(), nullptr);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRows) * kCols);
}
BENCHMARK(BM_AreaTask_RunSingleThreaded)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: the cores the runner believes it has; 0 for the machine's.
void BM_AreaTask_PerformOnThreads(benchmark::State& state) {
  const uint32_t cores = uint32_t(state.range(0));
  if (cores != 0) platform::SetProcessorCountsForTesting(cores, cores);
  ToneTask task(Plane());
  for (auto _ : state) {
    PerformAreaTaskOnThreads(task, dng_rect_int32(0, 0, kRows, kCols),
                             DefaultMemoryAllocator(), nullptr, nullptr);
  }
  // Read while the override still holds; after the next line it would give the machine's own
  // count.
  state.counters["threads"] = GetAreaTaskThreadCount();
  platform::SetProcessorCountsForTesting(0, 0);
  state.SetItemsProcessed(state.iterations() * int64_t(kRows) * kCols);
}
BENCHMARK(BM_AreaTask_PerformOnThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr uint32_t kTileBytes = 256 * 1024;
constexpr uint32_t kTileCount = 2048;  // 512 MB
// Room for 256 of the 2048 tiles, an eighth of the data, so the tiles cannot all stay in memory
// within the limit.
constexpr int64_t kBudget = 64 << 20;

std::string MakeTempFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "fk_bench_XXXXXX").string();
  // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real folder
  // name afterwards.
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

void BM_Scratch_PageOutAndIn512MB(benchmark::State& state) {
  const std::string root = MakeTempFolder();
  fk_special_roots roots;
  // Every root is the same private folder, so one remove_all at the end covers them all.
  roots.userData = roots.cacheRoot = roots.home = roots.temporary = root;
  auto fs = std::make_unique<fk_base_file_system>(roots);
  InitializeScratchSystem();
  {
    fk_scratch_lock lock;
    ScratchManager()->SetLimit(kBudget);
  }
  dng_memory_allocator& allocator = DefaultMemoryAllocator();
  std::vector<fk_scratch_tile*> tiles;
  {
    fk_scratch_lock lock;
    // The tile figures must agree with kTileBytes: 256 x 512 x 2 is 262,144, and 1024 is 512 x 2.
    for (uint32_t i = 0; i < kTileCount; ++i)
      tiles.push_back(
          new fk_scratch_tile(lock, allocator, kTileBytes, 256, 512, 2, 1024));
  }
  for (auto _ : state) {
    for (uint32_t i = 0; i < kTileCount; ++i) {
      fk_scratch_lock lock;
      tiles[i]->Acquire(lock, allocator, true);
      auto* p = static_cast<uint8_t*>(tiles[i]->Data());
      std::memset(p, int(i), kTileBytes);
      // The cast wraps: tile 255 is filled with 255 and ends in 0.
      p[kTileBytes - 1] = uint8_t(i + 1);  // varied, so it must be written
      tiles[i]->Release(lock);
    }
    uint64_t sum = 0;
    for (uint32_t i = 0; i < kTileCount; ++i) {
      fk_scratch_lock lock;
      tiles[i]->Acquire(lock, allocator, false);
      sum += static_cast<uint8_t*>(tiles[i]->Data())[kTileBytes - 1];
      tiles[i]->Release(lock);
    }
    benchmark::DoNotOptimize(sum);
  }
  {
    fk_scratch_lock lock;
    // The references go back under the lock and before the scratch system is terminated.
    for (fk_scratch_tile* tile : tiles) ReleaseScratchTileRef(lock, tile);
  }
  TerminateScratchSystem();
  fs.reset();
  std::filesystem::remove_all(root);
  state.SetBytesProcessed(state.iterations() * 2 * int64_t(kTileBytes) *
                          kTileCount);
}
// The count is fixed at three, each iteration moving 1 GiB, instead of being chosen by the library
// from elapsed time.
BENCHMARK(BM_Scratch_PageOutAndIn512MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The same bytes through the same kind of file with nothing in between.
void BM_Scratch_BarePwritePread512MB(benchmark::State& state) {
  const std::string root = MakeTempFolder();
  const platform::FileHandle file =
      platform::CreateAnonymousTempFile(root, "fk_bench_");
  std::vector<uint8_t> buffer(kTileBytes);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kTileCount; ++i) {
      std::memset(buffer.data(), int(i), kTileBytes);
      buffer[kTileBytes - 1] = uint8_t(i + 1);
      // The offset is widened before the multiplication, so a larger tile count cannot overflow 32
      // bits.
      platform::WriteFileAt(file, buffer.data(), kTileBytes,
                            uint64_t(i) * kTileBytes);
    }
    uint64_t sum = 0;
    for (uint32_t i = 0; i < kTileCount; ++i) {
      uint32_t got = 0;
      platform::ReadFileAt(file, buffer.data(), kTileBytes,
                           uint64_t(i) * kTileBytes, got);
      sum += buffer[kTileBytes - 1];
    }
    benchmark::DoNotOptimize(sum);
  }
  platform::CloseFileNoFlush(file);
  std::filesystem::remove_all(root);
  state.SetBytesProcessed(state.iterations() * 2 * int64_t(kTileBytes) *
                          kTileCount);
}
BENCHMARK(BM_Scratch_BarePwritePread512MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
