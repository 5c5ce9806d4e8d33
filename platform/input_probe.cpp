/*
 * Keeps one process-wide callback in an atomic pointer; each probe loads it once, so concurrent
 * removal cannot null it before the call.
 */
#include "platform/input_probe.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<UserInputProbe> gProbe{nullptr};

}  // namespace

void SetUserInputProbe(UserInputProbe probe) { gProbe.store(probe, std::memory_order_release); }

void ProbeUserInput(ThreadId thread) {
  if (UserInputProbe probe = gProbe.load(std::memory_order_acquire)) probe(thread);
}

}  // namespace platform
