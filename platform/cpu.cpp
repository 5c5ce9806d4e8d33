#include "platform/cpu.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<int> gForced{-1};

bool DetectSSE2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

}  // namespace

bool ProcessorHasSSE2() {
  const int forced = gForced.load(std::memory_order_relaxed);
  if (forced >= 0) return forced != 0;
  static const bool kHas = DetectSSE2();
  return kHas;
}

void SetProcessorHasSSE2ForTesting(int answer) {
  gForced.store(answer < 0 ? -1 : (answer != 0 ? 1 : 0), std::memory_order_relaxed);
}

}  // namespace platform
