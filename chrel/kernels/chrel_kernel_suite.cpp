#include "chrel/kernels/chrel_kernel_suite.h"

#include <atomic>
#include <mutex>

#include "platform/cpu.h"

namespace chrel {

namespace {

// The kernels join the table with the pixel-kernel families; until then the
// table records only which list it was filled from.
std::atomic<ChrelKernelSuiteState> gState{ChrelKernelSuiteState::kEmpty};

std::mutex& FillLock() {
  static std::mutex lock;
  return lock;
}

bool gFilled = false;

}  // namespace

void ChrelInitKernelSuite(bool allowSSE2) {
  const bool sse2 = allowSSE2 && platform::ProcessorHasSSE2();
  gState.store(sse2 ? ChrelKernelSuiteState::kSSE2
                    : ChrelKernelSuiteState::kPortable);
}

void ChrelEnsureKernelSuite() {
  std::lock_guard<std::mutex> guard(FillLock());
  if (gFilled) return;
  ChrelInitKernelSuite(true);
  gFilled = true;
}

ChrelKernelSuiteState ChrelGetKernelSuiteState() { return gState.load(); }

}  // namespace chrel
