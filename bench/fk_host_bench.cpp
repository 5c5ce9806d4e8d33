// Opcode lists on a 24 MP 16-bit mosaic: ten in-place MapPolynomial
// opcodes run as one batch of pipe stages next to the DNG layer's
// one-opcode-at-a-time path, at one and at two worker threads.
#include <benchmark/benchmark.h>

#include <memory>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcodes/dng_misc_opcodes.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "fk/host/fk_opcode_pipes.h"
#include "fk/runtime/fk_area_task_runner.h"
#include "limited_host.h"
#include "platform/topology.h"

namespace {

constexpr int32_t kRows = 4000;
constexpr int32_t kCols = 6000;
constexpr int kOpcodes = 10;

using twbench::ThreadedHost;

// Gentle curves that keep the samples inside 0..1, so every opcode works
// on real values rather than clipped ones.
void FillList(dng_opcode_sequence& list) {
  for (int i = 0; i < kOpcodes; ++i) {
    const double c[3] = {0.01, 0.97 - 0.001 * i, 0.015};
    list.Add(std::make_unique<dng_opcode_MapPolynomial>(
        dng_opcode_area(dng_rect_int32(), 0, 1, 1, 1), 2, c));
  }
}

std::unique_ptr<dng_image> MakeMosaic(dng_host& host) {
  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_rect_int32(0, 0, kRows, kCols), 1, kPixelType_uint16);
  image->FillConstant(20000, image->Bounds());
  // A varied band so that the samples are not all alike.
  for (int32_t r = 0; r < kRows; r += 97)
    image->FillConstant(uint32_t(r * 13 % 60000),
                        dng_rect_int32(r, 0, r + 1, kCols));
  return image;
}

// Argument 0: worker threads; argument 1: 1 through pipes, 0 one by one.
void BM_OpcodeList_TenMapPolynomial(benchmark::State& state) {
  const uint32_t threads = uint32_t(state.range(0));
  const bool pipes = state.range(1) != 0;
  platform::SetProcessorCountsForTesting(threads, threads);
  ThreadedHost host;
  std::unique_ptr<dng_negative> negative = host.MakeNegative();
  dng_opcode_sequence list(3);
  FillList(list);
  std::unique_ptr<dng_image> image = MakeMosaic(host);
  for (auto _ : state) {
    if (pipes)
      RunOpcodeListInPipes(host, list, *negative, image);
    else
      host.dng_host::RunOpcodeList(list, *negative, image);
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = GetAreaTaskThreadCount();
  platform::SetProcessorCountsForTesting(0, 0);
  state.SetItemsProcessed(state.iterations() * int64_t(kRows) * kCols);
  state.SetLabel(pipes ? "RunOpcodeListInPipes" : "dng_host::RunOpcodeList");
}
BENCHMARK(BM_OpcodeList_TenMapPolynomial)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
