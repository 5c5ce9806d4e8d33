// Lets work of a higher priority hold back the abort polls of lower
// priority work, process-wide.
#pragma once

#include <cstdint>

#include "dng/base/dng_mutex.h"

enum dng_priority : uint32_t {
  dng_priority_low = 0,
  dng_priority_medium = 1,
  dng_priority_high = 2
};

class dng_priority_manager {
 public:
  dng_priority_manager();
  dng_priority_manager(const dng_priority_manager&) = delete;
  dng_priority_manager& operator=(const dng_priority_manager&) = delete;

  void Increment(uint32_t priority);
  void Decrement(uint32_t priority);

  // Blocks while `priority` is below the highest active priority; high
  // priority never waits.
  void Wait(uint32_t priority);

  // 2 when high work is active, else 1 when medium work is, else 0.
  uint32_t HighestActivePriority() const;

 private:
  uint32_t HighestLocked() const;

  mutable dng_mutex fMutex;
  dng_wait_condition fCondition;
  uint32_t fCounter[3] = {0, 0, 0};
};

// The process-wide manager.
dng_priority_manager& PriorityManager();

// Marks work of a priority as active for the scope's lifetime.
class dng_priority_scope {
 public:
  explicit dng_priority_scope(uint32_t priority);
  ~dng_priority_scope();
  dng_priority_scope(const dng_priority_scope&) = delete;
  dng_priority_scope& operator=(const dng_priority_scope&) = delete;

 private:
  uint32_t fPriority;
};
