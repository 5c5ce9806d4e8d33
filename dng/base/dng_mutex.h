// Named mutexes that the holding thread may take again while it is the
// innermost one it holds, their scoped guards, and wait conditions.
#pragma once

#include <cstdint>

#include "dng/base/dng_thread_layer.h"

// Level of mutexes outside the lock hierarchy. Levels are recorded for
// readers of the code, not checked.
inline constexpr int32_t kDngMutexLevelLeaf = -1;

class dng_mutex {
 public:
  // Throws memory-full when the lock cannot be made. `name` must outlive
  // the mutex (callers pass literals).
  explicit dng_mutex(const char* name, int32_t level = kDngMutexLevelLeaf);
  virtual ~dng_mutex();

  dng_mutex(const dng_mutex&) = delete;
  dng_mutex& operator=(const dng_mutex&) = delete;

  // Re-entry is only for the calling thread's innermost held mutex; a
  // thread never takes again a mutex it holds under a later one.
  void Acquire();
  void Release();

  const char* Name() const;
  int32_t Level() const { return fLevel; }

 private:
  friend class dng_wait_condition;

  dng_thread_mutex fLock;
  int32_t fLevel;
  uint32_t fRecursion = 0;
  dng_mutex* fPrevInnermost = nullptr;
  const char* fName;
};

// Holds a mutex (or nothing, for null) for its lifetime.
class dng_mutex_guard {
 public:
  explicit dng_mutex_guard(dng_mutex* mutex) : fMutex(mutex) {
    if (fMutex) fMutex->Acquire();
  }
  explicit dng_mutex_guard(dng_mutex& mutex) : dng_mutex_guard(&mutex) {}
  ~dng_mutex_guard() {
    if (fMutex) fMutex->Release();
  }
  dng_mutex_guard(const dng_mutex_guard&) = delete;
  dng_mutex_guard& operator=(const dng_mutex_guard&) = delete;

 private:
  dng_mutex* fMutex;
};

// Lets go of a held mutex for its lifetime and takes it back at the end.
class dng_mutex_unguard {
 public:
  explicit dng_mutex_unguard(dng_mutex* mutex) : fMutex(mutex) {
    if (fMutex) fMutex->Release();
  }
  explicit dng_mutex_unguard(dng_mutex& mutex) : dng_mutex_unguard(&mutex) {}
  ~dng_mutex_unguard() {
    if (fMutex) fMutex->Acquire();
  }
  dng_mutex_unguard(const dng_mutex_unguard&) = delete;
  dng_mutex_unguard& operator=(const dng_mutex_unguard&) = delete;

 private:
  dng_mutex* fMutex;
};

class dng_wait_condition {
 public:
  dng_wait_condition();  // program error when it cannot be made
  ~dng_wait_condition();
  dng_wait_condition(const dng_wait_condition&) = delete;
  dng_wait_condition& operator=(const dng_wait_condition&) = delete;

  // Waits with `mutex` held (it is let go during the wait). A negative
  // timeout waits without limit. False when the time ran out.
  bool Wait(dng_mutex& mutex, double timeoutSeconds = -1.0);

  // Wake the longest waiting thread, or all; program error on failure.
  void Signal();
  void Broadcast();

 private:
  dng_thread_cond fCond;
};

// The innermost dng_mutex the calling thread holds, or null.
dng_mutex* dng_innermost_mutex();
