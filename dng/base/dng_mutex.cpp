#include "dng/base/dng_mutex.h"

#include <cmath>

#include "dng/base/dng_exceptions.h"

namespace {

thread_local dng_mutex* tInnermostMutex = nullptr;

}  // namespace

dng_mutex* dng_innermost_mutex() { return tInnermostMutex; }

dng_mutex::dng_mutex(const char* name, int32_t level)
    : fLevel(level), fName(name) {
  if (dng_thread_mutex_init(&fLock) != 0) ThrowOutOfMemory();
}

dng_mutex::~dng_mutex() { dng_thread_mutex_destroy(&fLock); }

void dng_mutex::Acquire() {
  dng_mutex* innermost = tInnermostMutex;
  if (innermost == this) {
    ++fRecursion;
    return;
  }
  dng_thread_mutex_lock(&fLock);
  fPrevInnermost = innermost;
  tInnermostMutex = this;
}

void dng_mutex::Release() {
  if (fRecursion > 0) {
    --fRecursion;
    return;
  }
  tInnermostMutex = fPrevInnermost;
  fPrevInnermost = nullptr;
  dng_thread_mutex_unlock(&fLock);
}

const char* dng_mutex::Name() const { return fName ? fName : "< unknown >"; }

dng_wait_condition::dng_wait_condition() {
  if (dng_thread_cond_init(&fCond) != 0) ThrowProgramError();
}

dng_wait_condition::~dng_wait_condition() { dng_thread_cond_destroy(&fCond); }

bool dng_wait_condition::Wait(dng_mutex& mutex, double timeoutSeconds) {
  // While waiting the thread does not hold the mutex. Its re-entry depth
  // is set aside too: other threads take and release the mutex meanwhile,
  // and a depth left in place would keep their Release from unlocking.
  dng_mutex* previous = mutex.fPrevInnermost;
  const uint32_t recursion = mutex.fRecursion;
  tInnermostMutex = previous;
  mutex.fPrevInnermost = nullptr;
  mutex.fRecursion = 0;

  int rc;
  if (timeoutSeconds < 0.0) {
    rc = dng_thread_cond_wait(&fCond, &mutex.fLock);
  } else {
    // Past a few decades a deadline is as good as none.
    if (!(timeoutSeconds < 1.0e9)) timeoutSeconds = 1.0e9;
    dng_thread_timespec now;
    dng_thread_get_time(&now);
    const double deadline =
        double(now.seconds) + double(now.nanoseconds) * 1.0e-9 + timeoutSeconds;
    const double whole = std::floor(deadline);
    dng_thread_timespec until;
    until.seconds = int64_t(whole);
    until.nanoseconds = int32_t((deadline - whole) * 1.0e9);
    if (until.nanoseconds > 999999999) until.nanoseconds = 999999999;
    rc = dng_thread_cond_timedwait(&fCond, &mutex.fLock, &until);
  }

  mutex.fPrevInnermost = previous;
  mutex.fRecursion = recursion;
  tInnermostMutex = &mutex;
  return rc != kDngThreadTimedOut;
}

void dng_wait_condition::Signal() {
  if (dng_thread_cond_signal(&fCond) != 0) ThrowProgramError();
}

void dng_wait_condition::Broadcast() {
  if (dng_thread_cond_broadcast(&fCond) != 0) ThrowProgramError();
}
