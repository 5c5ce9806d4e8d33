// The raw engine's kernel table on a 512 x 512 x 3 pipe tile: every SSE2
// kernel beside its portable form, the 16-bit <-> float conversions beside
// a memcpy of the destination's bytes, and a ten-stage pipe over 24 MP at
// 1, 2 and all worker threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_matrix.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/runtime/fk_area_task_runner.h"

namespace {

constexpr int32_t kTile = 512;
constexpr uint32_t kPlanes = 3;

// One 16-bit and one float pipe buffer of the tile, with random samples.
struct Tile {
  Tile()
      : block16(fk_pipe_buffer_16::SpaceNeeded({kTile, kTile}, kPlanes)),
        block32(fk_pipe_buffer_32::SpaceNeeded({kTile, kTile}, kPlanes)) {
    const dng_rect_int32 area(0, 0, kTile, kTile);
    b16.Initialize(area, kPlanes, block16.Data(), block16.ByteCount(), false);
    b32.Initialize(area, kPlanes, block32.Data(), block32.ByteCount());
    std::mt19937 rng(1);
    for (int32_t r = 0; r < kTile; ++r)
      for (uint32_t p = 0; p < kPlanes; ++p)
        for (int32_t c = 0; c < kTile; ++c) {
          *b16.Unsigned(r, c, p) = uint16_t(rng());
          *b32.Pixel(r, c, p) = float(rng() % 65536) / 65535.0f;
        }
  }
  dng_malloc_block block16;
  dng_malloc_block block32;
  fk_pipe_buffer_16 b16;
  fk_pipe_buffer_32 b32;
};

Tile& SharedTile() {
  static Tile tile;
  return tile;
}

const fk_kernel_suite& Suite(const benchmark::State& state) {
  return state.range(0) ? SSE2KernelSuite() : PortableKernelSuite();
}

void Label(benchmark::State& state) {
  state.SetLabel(state.range(0) ? "sse2" : "portable");
  state.SetBytesProcessed(int64_t(state.iterations()) * kTile * kTile *
                          kPlanes);
}

void BM_FlipSign16(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.FlipSign16(t.b16.Unsigned(0, 0), kTile, kTile, kPlanes, t.b16.RowStep(),
                 t.b16.PlaneStep());
  Label(state);
}

void BM_Convert16UnsignedToFloat(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.Convert16UnsignedToFloat(t.b16.Unsigned(0, 0), t.b32.Pixel(0, 0), kTile,
                               kTile, kPlanes, t.b16.RowStep(), t.b32.RowStep(),
                               t.b16.PlaneStep(), t.b32.PlaneStep(), 65535);
  Label(state);
}

void BM_Convert16SignedToFloat(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.Convert16SignedToFloat(t.b16.Signed(0, 0), t.b32.Pixel(0, 0), kTile,
                             kTile, kPlanes, t.b16.RowStep(), t.b32.RowStep(),
                             t.b16.PlaneStep(), t.b32.PlaneStep(), 65535);
  Label(state);
}

void BM_ConvertFloatTo16Unsigned(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.ConvertFloatTo16Unsigned(t.b32.Pixel(0, 0), t.b16.Unsigned(0, 0), kTile,
                               kTile, kPlanes, t.b32.RowStep(), t.b16.RowStep(),
                               t.b32.PlaneStep(), t.b16.PlaneStep(), 65535);
  Label(state);
}

void BM_ConvertFloatTo16Signed(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.ConvertFloatTo16Signed(t.b32.Pixel(0, 0), t.b16.Signed(0, 0), kTile,
                             kTile, kPlanes, t.b32.RowStep(), t.b16.RowStep(),
                             t.b32.PlaneStep(), t.b16.PlaneStep(), 65535);
  Label(state);
}

// The 8-bit kernels run on the first third of each 16-bit row as bytes.
void BM_Convert8To16Unsigned(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  std::vector<uint8_t> bytes(size_t(kTile) * kTile * kPlanes + 64, 77);
  for (auto _ : state)
    k.Convert8To16Unsigned(bytes.data(), t.b16.Unsigned(0, 0), kTile, kTile,
                           kPlanes, kTile * kPlanes, t.b16.RowStep(), kTile,
                           t.b16.PlaneStep());
  Label(state);
}

void BM_Convert8To16Signed(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  std::vector<uint8_t> bytes(size_t(kTile) * kTile * kPlanes + 64, 77);
  for (auto _ : state)
    k.Convert8To16Signed(bytes.data(), t.b16.Signed(0, 0), kTile, kTile,
                         kPlanes, kTile * kPlanes, t.b16.RowStep(), kTile,
                         t.b16.PlaneStep());
  Label(state);
}

void BM_Convert16UnsignedTo8(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  alignas(16) static uint8_t bytes[kTile * kTile * kPlanes + 64];
  for (auto _ : state)
    k.Convert16UnsignedTo8(t.b16.Unsigned(0, 0), bytes, kTile, kTile, kPlanes,
                           t.b16.RowStep(), kTile * kPlanes, t.b16.PlaneStep(),
                           kTile);
  Label(state);
}

void BM_Convert16SignedTo8(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  alignas(16) static uint8_t bytes[kTile * kTile * kPlanes + 64];
  for (auto _ : state)
    k.Convert16SignedTo8(t.b16.Signed(0, 0), bytes, kTile, kTile, kPlanes,
                         t.b16.RowStep(), kTile * kPlanes, t.b16.PlaneStep(),
                         kTile);
  Label(state);
}

void BM_Convert8ToFloat(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  std::vector<uint8_t> bytes(size_t(kTile) * kTile * kPlanes + 64, 77);
  for (auto _ : state)
    k.Convert8ToFloat(bytes.data(), t.b32.Pixel(0, 0), kTile, kTile, kPlanes,
                      kTile * kPlanes, t.b32.RowStep(), kTile,
                      t.b32.PlaneStep(), 255);
  Label(state);
}

void BM_ConvertFloatTo8(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  alignas(16) static uint8_t bytes[kTile * kTile * kPlanes + 64];
  for (auto _ : state)
    k.ConvertFloatTo8(t.b32.Pixel(0, 0), bytes, kTile, kTile, kPlanes,
                      t.b32.RowStep(), kTile * kPlanes, t.b32.PlaneStep(),
                      kTile, 255);
  Label(state);
}

void BM_Matrix3x3Int16(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  const int32_t m[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  for (auto _ : state)
    k.Matrix3x3Int16(t.b16.Signed(0, 0, 0), t.b16.Signed(0, 0, 1),
                     t.b16.Signed(0, 0, 2), kTile, kTile, t.b16.RowStep(), m,
                     14, 0);
  Label(state);
}

void BM_Matrix3x3Float(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (auto _ : state)
    k.Matrix3x3Float(t.b32.Pixel(0, 0, 0), t.b32.Pixel(0, 0, 1),
                     t.b32.Pixel(0, 0, 2), kTile, kTile, t.b32.RowStep(), m);
  Label(state);
}

// The reference for the 16 <-> float conversions: copying the bytes the
// conversion writes.
void BM_MemcpyFloatTile(benchmark::State& state) {
  Tile& t = SharedTile();
  std::vector<uint8_t> to(t.block32.ByteCount());
  for (auto _ : state) {
    std::memcpy(to.data(), t.block32.Data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kTile * kTile *
                          kPlanes);
}

void BM_Memcpy16Tile(benchmark::State& state) {
  Tile& t = SharedTile();
  std::vector<uint8_t> to(t.block16.ByteCount());
  for (auto _ : state) {
    std::memcpy(to.data(), t.block16.Data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kTile * kTile *
                          kPlanes);
}

#define TW_BOTH_FORMS(name) BENCHMARK(name)->Arg(0)->Arg(1)
TW_BOTH_FORMS(BM_FlipSign16);
TW_BOTH_FORMS(BM_Convert8To16Unsigned);
TW_BOTH_FORMS(BM_Convert8To16Signed);
TW_BOTH_FORMS(BM_Convert16UnsignedTo8);
TW_BOTH_FORMS(BM_Convert16SignedTo8);
TW_BOTH_FORMS(BM_Convert8ToFloat);
TW_BOTH_FORMS(BM_ConvertFloatTo8);
TW_BOTH_FORMS(BM_Convert16UnsignedToFloat);
TW_BOTH_FORMS(BM_Convert16SignedToFloat);
TW_BOTH_FORMS(BM_ConvertFloatTo16Unsigned);
TW_BOTH_FORMS(BM_ConvertFloatTo16Signed);
TW_BOTH_FORMS(BM_Matrix3x3Int16);
TW_BOTH_FORMS(BM_Matrix3x3Float);
BENCHMARK(BM_MemcpyFloatTile);
BENCHMARK(BM_Memcpy16Tile);

// The pipe over 24 MP: a source, eight transforms (16-bit and float, in
// place and not), and a sink that keeps nothing.
class Source : public fk_pipe_stage {
 public:
  Source() {
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fDstPlanes = 3;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < 3; ++p) {
        uint16_t* row = b.Unsigned(r, a.l, p);
        for (uint32_t c = 0; c < a.W(); ++c)
          row[c] = uint16_t(r * 7 + c * 3 + p);
      }
  }
};

class Gain32 : public fk_stage_simple_32 {
 public:
  Gain32() {
    fSupports16 = false;
    fDstPlanes = 3;
  }
  void Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                 const dng_rect_int32& a) override {
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < 3; ++p) {
        float* row = b.Pixel(r, a.l, p);
        for (uint32_t c = 0; c < a.W(); ++c) row[c] = row[c] * 0.9f + 0.05f;
      }
  }
};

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

class ThreadedHost : public dng_host {
 public:
  void RunAreaTask(dng_area_task& task, const dng_rect_int32& area) override {
    PerformAreaTaskOnThreads(task, area, Allocator(), Sniffer(), nullptr);
  }
};

class BenchPipe : public fk_pipe {
 public:
  explicit BenchPipe(uint32_t threads) : fThreads(threads) {}

 protected:
  uint32_t MachineThreadCount() const override { return fThreads; }

 private:
  uint32_t fThreads;
};

void BM_TenStagePipe24MP(benchmark::State& state) {
  InitKernelSuite(true);
  const uint32_t threads =
      state.range(0) ? uint32_t(state.range(0)) : GetAreaTaskThreadCount();
  ThreadedHost host;
  BenchPipe pipe(threads);
  const dng_matrix_3by3 m(0.9, 0.1, 0.0, 0.05, 0.9, 0.05, 0.0, 0.1, 0.9);
  pipe.Append(std::make_unique<Source>());
  pipe.Append(std::make_unique<fk_stage_matrix3by3>(m));
  pipe.Append(std::make_unique<Gain32>());
  pipe.Append(std::make_unique<fk_stage_offset>(dng_point_int32(2, 2), 3));
  pipe.Append(std::make_unique<fk_stage_matrix3by3>(m));
  pipe.Append(std::make_unique<Gain32>());
  pipe.Append(std::make_unique<fk_stage_matrix3by3>(m));
  pipe.Append(std::make_unique<fk_stage_offset>(dng_point_int32(-2, -2), 3));
  pipe.Append(std::make_unique<Gain32>());
  pipe.Append(std::make_unique<Sink>());
  const dng_rect_int32 area(0, 0, 4000, 6000);
  pipe.Prepare(host, area);
  for (auto _ : state) pipe.Perform(host, area);
  state.SetLabel(std::to_string(threads) + " threads");
  state.SetItemsProcessed(int64_t(state.iterations()) * 24000000);
}
BENCHMARK(BM_TenStagePipe24MP)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
