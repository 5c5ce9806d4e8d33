/*
 * Builds events from a mutex, a condition variable and a flag that, once constructed, is touched
 * only under the mutex. Both kinds of wait turn a finite timeout into one absolute deadline and go
 * through WaitUntil, which rechecks the flag after every wake.
 */
#include "platform/events.h"

#include <cerrno>
#include <ctime>

namespace platform {

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {
  pthread_mutex_init(&mutex_, nullptr);
  InitMonotonicCondition(&cond_);
}

Event::~Event() {
  pthread_cond_destroy(&cond_);
  pthread_mutex_destroy(&mutex_);
}

void Event::Set() {
  pthread_mutex_lock(&mutex_);
  set_ = true;
  // One waiter is enough for an auto-reset event: it clears the flag.
  if (manualReset_)
    pthread_cond_broadcast(&cond_);
  else
    pthread_cond_signal(&cond_);
  pthread_mutex_unlock(&mutex_);
}

void Event::Reset() {
  pthread_mutex_lock(&mutex_);
  set_ = false;
  pthread_mutex_unlock(&mutex_);
}

bool Event::IsSet() {
  pthread_mutex_lock(&mutex_);
  const bool set = set_;
  pthread_mutex_unlock(&mutex_);
  return set;
}

WaitResult Event::WaitUntil(const timespec* deadline) {
  pthread_mutex_lock(&mutex_);
  WaitResult result = WaitResult::kSignalled;
  // A wake may be spurious, or another waiter may have cleared the flag first.
  while (!set_) {
    const int rc = deadline ? pthread_cond_timedwait(&cond_, &mutex_, deadline)
                            : pthread_cond_wait(&cond_, &mutex_);
    if (rc == ETIMEDOUT) {
      // A Set that arrives just as time runs out still counts as signalled.
      if (!set_) result = WaitResult::kTimedOut;
      break;
    }
    if (rc != 0) {
      result = WaitResult::kFailed;
      break;
    }
  }
  if (result == WaitResult::kSignalled && !manualReset_) set_ = false;
  pthread_mutex_unlock(&mutex_);
  return result;
}

WaitResult Event::Wait(uint32_t timeoutMs) {
  if (timeoutMs == kWaitInfinite) return WaitUntil(nullptr);
  const timespec deadline = MonotonicDeadline(timeoutMs);
  return WaitUntil(&deadline);
}

WaitResult WaitForAllEvents(Event* const* events, size_t count, uint32_t timeoutMs) {
  const timespec deadline = timeoutMs == kWaitInfinite ? timespec{} : MonotonicDeadline(timeoutMs);
  for (size_t i = 0; i < count; ++i) {
    // The shared deadline means that 70 ms spent on the first event leaves 30 of 100 for the rest.
    // Auto-reset events already taken stay cleared if a later one times out.
    const WaitResult r = events[i]->WaitUntil(timeoutMs == kWaitInfinite ? nullptr : &deadline);
    if (r != WaitResult::kSignalled) return r;
  }
  return WaitResult::kSignalled;
}

}  // namespace platform
