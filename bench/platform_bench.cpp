/*
 * Measures decoding a run of one repeated code page 1252 byte to UTF-16, at 64 and 4096 bytes,
 * reusing one output string between iterations.
 */
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "platform/codepage.h"

namespace {

void BM_CodePageDecode1252(benchmark::State& state) {
  std::string bytes(size_t(state.range(0)), '\xE9');
  std::u16string out;
  for (auto _ : state) {
    platform::MultiByteToUtf16(1252, bytes, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CodePageDecode1252)->Arg(64)->Arg(4096);

}  // namespace
