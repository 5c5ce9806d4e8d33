// Processor counts: read without touching the affinity, quota parsing and
// the test override.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>

#include "platform/topology.h"

namespace topology_test {

TEST(ProcessorCounts, AreReadWithoutChangingTheAffinity) {
  // A pid of 0 names the calling thread, so the two snapshots taken around the call compare the
  // mask of the very thread that asks for the counts.
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  const platform::ProcessorCounts counts = platform::GetProcessorCounts();
  cpu_set_t after;
  CPU_ZERO(&after);
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after));

  EXPECT_GE(counts.physical, 1u);
  EXPECT_GE(counts.logical, counts.physical);
  // The ceiling is this thread's mask and not the whole machine, so the check still holds when the
  // run is pinned to a few processors.
  EXPECT_LE(counts.logical, uint32_t(CPU_COUNT(&before)));
}

TEST(ProcessorCounts, TestsCanPretendAnotherMachine) {
  const platform::ProcessorCounts real = platform::GetProcessorCounts();
  platform::SetProcessorCountsForTesting(16, 8);
  EXPECT_EQ(platform::GetProcessorCounts().logical, 16u);
  EXPECT_EQ(platform::GetProcessorCounts().physical, 8u);
  // A pair of zeros lifts the override. Without it the pretended 16 and 8 would stay in force for
  // whatever runs later in the process.
  platform::SetProcessorCountsForTesting(0, 0);
  EXPECT_EQ(platform::GetProcessorCounts().logical, real.logical);
  EXPECT_EQ(platform::GetProcessorCounts().physical, real.physical);
}

TEST(ProcessorCounts, CpuMaxQuotasRoundUpToWholeProcessors) {
  // Zero processors stands for no limit. 150000 / 100000 = 1.5 rounds up to 2, and a missing or
  // zero period counts as 100000, so "400000" gives 4.
  struct Case {
    const char* text;
    uint32_t processors;
  } cases[] = {
      {"max 100000", 0},   {"max", 0},      {"200000 100000", 2},   {"150000 100000", 2},
      {"50000 100000", 1}, {"400000", 4},   {"garbage 100000", 0},  {"", 0},
      {"0 100000", 0},     {"300000 0", 3}, {"100000 100000\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::ProcessorsFromCpuMax(c.text), c.processors);
  }
}

}  // namespace topology_test
