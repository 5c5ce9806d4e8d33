/*
 * Builds a lock and a counting semaphore on pthread primitives, with helpers for timed waits. The
 * semaphore's count changes only under its mutex, and waiters sleep on its condition variable
 * until Release adds to it. Deadlines and condition variables must use the same clock, so
 * MonotonicDeadline belongs with InitMonotonicCondition.
 */
#include "platform/sync.h"

#include <cerrno>
#include <ctime>

namespace platform {

timespec MonotonicDeadline(uint32_t ms) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += time_t(ms / 1000u);
  ts.tv_nsec += long(ms % 1000u) * 1000000L;
  // Both parts are below one second, so one carry is enough: 1500 ms after 10.7 s gives 11 s and
  // 1,200,000,000 ns, which becomes 12.2 s.
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

void InitMonotonicCondition(pthread_cond_t* cond) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Condition variables use the wall clock by default, which would misread a monotonic deadline.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(cond, &attr);
  pthread_condattr_destroy(&attr);
}

CriticalSection::CriticalSection() { pthread_mutex_init(&mutex_, nullptr); }

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&mutex_); }

void CriticalSection::Enter() { pthread_mutex_lock(&mutex_); }

bool CriticalSection::TryEnter() { return pthread_mutex_trylock(&mutex_) == 0; }

void CriticalSection::Leave() { pthread_mutex_unlock(&mutex_); }

Semaphore::Semaphore(uint32_t initialCount, uint32_t maximumCount)
    : count_(initialCount), maximum_(maximumCount) {
  pthread_mutex_init(&mutex_, nullptr);
  InitMonotonicCondition(&cond_);
}

Semaphore::~Semaphore() {
  pthread_cond_destroy(&cond_);
  pthread_mutex_destroy(&mutex_);
}

bool Semaphore::Release(uint32_t count) {
  pthread_mutex_lock(&mutex_);
  // The first test keeps the subtraction from wrapping below zero. With a maximum of 5 and a count
  // of 3, releasing 2 passes (3 <= 3) and releasing 3 fails (3 <= 2).
  bool ok = count <= maximum_ && count_ <= maximum_ - count;
  if (ok) {
    count_ += count;
    if (count == 1)
      pthread_cond_signal(&cond_);
    else
      pthread_cond_broadcast(&cond_);
  }
  pthread_mutex_unlock(&mutex_);
  return ok;
}

WaitResult Semaphore::Wait(uint32_t timeoutMs) {
  pthread_mutex_lock(&mutex_);
  WaitResult result = WaitResult::kSignalled;
  if (timeoutMs == kWaitInfinite) {
    while (count_ == 0) {
      if (pthread_cond_wait(&cond_, &mutex_) != 0) {
        result = WaitResult::kFailed;
        break;
      }
    }
  } else {
    const timespec deadline = MonotonicDeadline(timeoutMs);
    while (count_ == 0) {
      int rc = pthread_cond_timedwait(&cond_, &mutex_, &deadline);
      if (rc == ETIMEDOUT) {
        // A Release may get in between the timeout and retaking the mutex; its count is then taken
        // and the wait succeeds.
        if (count_ == 0) result = WaitResult::kTimedOut;
        break;
      }
      if (rc != 0) {
        result = WaitResult::kFailed;
        break;
      }
    }
  }
  if (result == WaitResult::kSignalled) --count_;
  pthread_mutex_unlock(&mutex_);
  return result;
}

void CurrentUnixTimeNs(int64_t* seconds, int32_t* nanoseconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  *seconds = int64_t(ts.tv_sec);
  *nanoseconds = int32_t(ts.tv_nsec);
}

}  // namespace platform
