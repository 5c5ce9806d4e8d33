/*
 * Counts active work per priority and blocks callers of Wait while something higher is active. A
 * dng_priority_scope raises the shared manager's count and lowers it again on exit, and waiters
 * sleep on one condition under the same mutex that guards the counts.
 */
#include "dng/base/dng_priority_manager.h"

namespace {

uint32_t ClampPriority(uint32_t priority) {
  return priority > dng_priority_high ? uint32_t(dng_priority_high) : priority;
}

}  // namespace

dng_priority_manager::dng_priority_manager()
    : fMutex("dng_priority_manager::fMutex", kDngMutexLevelLeaf) {}

uint32_t dng_priority_manager::HighestLocked() const {
  if (fCounter[dng_priority_high]) return dng_priority_high;
  if (fCounter[dng_priority_medium]) return dng_priority_medium;
  return dng_priority_low;
}

uint32_t dng_priority_manager::HighestActivePriority() const {
  dng_mutex_guard lock(fMutex);
  return HighestLocked();
}

void dng_priority_manager::Increment(uint32_t priority) {
  dng_mutex_guard lock(fMutex);
  ++fCounter[ClampPriority(priority)];
}

void dng_priority_manager::Decrement(uint32_t priority) {
  dng_mutex_guard lock(fMutex);
  const uint32_t before = HighestLocked();
  uint32_t& counter = fCounter[ClampPriority(priority)];
  // A count already at zero stays there; wrapping would make that priority look active.
  if (counter) --counter;
  // Waiters can proceed only when the highest level falls, so going from two high scopes to one
  // wakes nobody.
  if (HighestLocked() < before) fCondition.Broadcast();
}

void dng_priority_manager::Wait(uint32_t priority) {
  if (priority >= dng_priority_high) return;
  dng_mutex_guard lock(fMutex);
  while (priority < HighestLocked()) fCondition.Wait(fMutex);
}

dng_priority_manager& PriorityManager() {
  static dng_priority_manager manager;
  return manager;
}

dng_priority_scope::dng_priority_scope(uint32_t priority)
    : fPriority(priority) {
  PriorityManager().Increment(fPriority);
}

dng_priority_scope::~dng_priority_scope() {
  PriorityManager().Decrement(fPriority);
}
