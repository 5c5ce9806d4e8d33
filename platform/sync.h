// Synchronisation objects: a non-recursive lock, a counting semaphore with
// timed waits, and the wall clock in nanoseconds for absolute deadlines.
#pragma once

#include <pthread.h>
#include <cstdint>

namespace platform {

// Timeout value that waits without limit.
inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

enum class WaitResult { kSignalled, kTimedOut, kFailed };

// A plain (non-recursive) lock. Locking it again on the holding thread
// deadlocks; callers keep their own re-entry rules.
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter();
  bool TryEnter();
  void Leave();

 private:
  pthread_mutex_t mutex_;
};

// Scoped Enter/Leave.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~CriticalSectionLock() { cs_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& cs_;
};

// A counting semaphore. Release fails (returns false, count unchanged) when
// it would lift the count above the maximum. Timeouts run on a monotonic
// clock, so changes of the wall clock do not shorten or stretch them.
class Semaphore {
 public:
  Semaphore(uint32_t initialCount, uint32_t maximumCount);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  bool Release(uint32_t count = 1);
  // Takes one count, waiting up to `timeoutMs` milliseconds for it
  // (kWaitInfinite: no limit; 0: only tests).
  WaitResult Wait(uint32_t timeoutMs);

 private:
  pthread_mutex_t mutex_;
  pthread_cond_t cond_;
  uint32_t count_;
  uint32_t maximum_;
};

// Absolute CLOCK_MONOTONIC deadline `ms` milliseconds from now, for timed
// waits on condition variables set to that clock.
timespec MonotonicDeadline(uint32_t ms);
// Initialises a condition variable whose timed waits run on that clock.
void InitMonotonicCondition(pthread_cond_t* cond);

// Current wall-clock time since 1970-01-01T00:00:00Z.
void CurrentUnixTimeNs(int64_t* seconds, int32_t* nanoseconds);

}  // namespace platform
