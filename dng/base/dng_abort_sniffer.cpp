/*
 * Supplies progress hooks that do nothing, leaving a subclass only CheckForAbort to write, and the
 * static poll that yields to more urgent work before asking.
 */
#include "dng/base/dng_abort_sniffer.h"

#include "dng/base/dng_priority_manager.h"

dng_abort_sniffer::~dng_abort_sniffer() = default;

bool dng_abort_sniffer::IsThreadSafe() const { return false; }

void dng_abort_sniffer::TaskStarted(const char*, double) {}

void dng_abort_sniffer::TaskEnded() {}

void dng_abort_sniffer::ProgressUpdate(double) {}

void dng_abort_sniffer::PollForAbort(dng_abort_sniffer* sniffer) {
  if (!sniffer) return;
  const int32_t priority = sniffer->Priority();
  // A negative priority waits as 0; cast directly, it would become a huge one.
  PriorityManager().Wait(priority < 0 ? 0u : uint32_t(priority));
  sniffer->CheckForAbort();
}
