/*
 * Compares what the platform layer reports about time, memory, processors and the process with the
 * operating system's own figures, or with bounds that hold on any machine. The processor feature
 * test also changes an answer shared by the whole process, so it has to put the real one back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/sysinfo.h"

namespace sysinfo_test {

TEST(SysInfo, FileTimeMatchesUnixTime) {
  const uint64_t fileTime = platform::SystemTimeAsFileTime();
  const int64_t unixTime = platform::CurrentUnixTime();
  // File time counts 100-nanosecond units from 1601, so dividing by 10,000,000 gives seconds, and
  // 11644473600 is the number of seconds from 1601 to 1970.
  const int64_t fromFileTime = int64_t(fileTime / 10000000ULL) - 11644473600LL;
  // The clocks are read one after the other, so a second may turn over between them.
  EXPECT_LE(std::llabs(fromFileTime - unixTime), 2);
}

TEST(SysInfo, MachineAndProcessFigures) {
  const platform::MemoryStatus memory = platform::GetMemoryStatus();
  EXPECT_GT(memory.totalPhysical, 0u);
  EXPECT_LE(memory.availablePhysical, memory.totalPhysical);
  EXPECT_GE(memory.totalPageFile, memory.totalPhysical);
  EXPECT_LE(memory.memoryLoad, 100u);

  const platform::SystemInfo system = platform::GetSystemInfo();
  EXPECT_EQ(system.pageSize, uint32_t(sysconf(_SC_PAGESIZE)));
  EXPECT_GE(system.numberOfProcessors, 1u);
  EXPECT_LT(system.minimumApplicationAddress, system.maximumApplicationAddress);

  EXPECT_EQ(platform::CurrentProcessId(), uint32_t(getpid()));
  const uint64_t a = platform::PerformanceCounter();
  // Equal readings pass, as two calls may fall within one tick.
  EXPECT_LE(a, platform::PerformanceCounter());
  EXPECT_GT(platform::PerformanceFrequency(), 0u);
}

TEST(ProcessorFeatures, TestsCanForceTheSSE2Answer) {
  const bool real = platform::ProcessorHasSSE2();
  platform::SetProcessorHasSSE2ForTesting(0);
  EXPECT_FALSE(platform::ProcessorHasSSE2());
  platform::SetProcessorHasSSE2ForTesting(1);
  EXPECT_TRUE(platform::ProcessorHasSSE2());
  // -1 withdraws the forced answer, and detection must again give the value read at the start.
  platform::SetProcessorHasSSE2ForTesting(-1);
  EXPECT_EQ(platform::ProcessorHasSSE2(), real);
}

}  // namespace sysinfo_test
