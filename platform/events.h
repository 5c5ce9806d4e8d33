// Events: a flag that threads wait on. An auto-reset event lets one wait
// through and clears itself; a manual-reset event stays set until reset.
// A wait for all of several events returns once each has been set.
#pragma once

#include <pthread.h>
#include <cstddef>
#include <cstdint>

#include "platform/sync.h"

namespace platform {

class Event {
 public:
  Event(bool manualReset, bool initiallySet);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits up to `timeoutMs` (kWaitInfinite: no limit) for the event; an
  // auto-reset event is cleared by the wait that sees it set.
  WaitResult Wait(uint32_t timeoutMs);
  bool IsSet();

 private:
  WaitResult WaitUntil(const timespec* deadline);
  friend WaitResult WaitForAllEvents(Event* const* events, size_t count, uint32_t timeoutMs);

  pthread_mutex_t mutex_;
  pthread_cond_t cond_;
  bool manualReset_;
  bool set_;
};

// Waits until every event has been set, within one overall time limit.
// The events are taken one after another, each auto-reset event cleared as
// its wait ends; events that more than one thread waits on should not be
// given here.
WaitResult WaitForAllEvents(Event* const* events, size_t count, uint32_t timeoutMs);

}  // namespace platform
