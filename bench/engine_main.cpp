// The main of the benchmark programs over the raw engine: the engine is
// started as a program that reads files starts it (the SSE2 kernel forms
// where the processor has them), then the benchmarks run. A benchmark
// that picks kernel forms puts the started table back after.
#include <benchmark/benchmark.h>

#include "fk/render/fk_engine.h"

int main(int argc, char** argv) {
  InitializeRawEngineForReading(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
