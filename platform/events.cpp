#include "platform/events.h"

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

timespec DeadlineAfter(uint32_t ms) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += time_t(ms / 1000u);
  ts.tv_nsec += long(ms % 1000u) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

}  // namespace

Event::Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond_, &attr);
  pthread_condattr_destroy(&attr);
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
  while (!set_) {
    const int rc = deadline ? pthread_cond_timedwait(&cond_, &mutex_, deadline)
                            : pthread_cond_wait(&cond_, &mutex_);
    if (rc == ETIMEDOUT) {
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
  const timespec deadline = DeadlineAfter(timeoutMs);
  return WaitUntil(&deadline);
}

WaitResult WaitForAllEvents(Event* const* events, size_t count, uint32_t timeoutMs) {
  const timespec deadline = timeoutMs == kWaitInfinite ? timespec{} : DeadlineAfter(timeoutMs);
  for (size_t i = 0; i < count; ++i) {
    const WaitResult r = events[i]->WaitUntil(timeoutMs == kWaitInfinite ? nullptr : &deadline);
    if (r != WaitResult::kSignalled) return r;
  }
  return WaitResult::kSignalled;
}

}  // namespace platform
