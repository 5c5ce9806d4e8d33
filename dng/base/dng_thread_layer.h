// A small POSIX-shaped thread layer: mutexes, condition variables with
// first-come-first-woken signalling, once-control, thread-local keys,
// threads with join and detach, and read/write locks with a FIFO queue.
//
// Every function returns 0 on success and -1 or one of the positive codes
// below on failure; none throws.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr int kDngThreadFailed = -1;
inline constexpr int kDngThreadInvalid = 22;   // null control or function
inline constexpr int kDngThreadTimedOut = 60;  // timed wait passed its deadline

// Handle value that is turned into a real object on first use, so that a
// statically declared mutex or condition needs no init call.
inline constexpr uintptr_t kDngThreadStaticInit = ~uintptr_t(0);

struct dng_thread_mutex {
  std::atomic<uintptr_t> handle{kDngThreadStaticInit};
};

struct dng_thread_cond {
  std::atomic<uintptr_t> handle{kDngThreadStaticInit};
};

struct dng_thread_rwlock {
  std::atomic<uintptr_t> handle{0};
};

struct dng_thread_once {
  std::atomic<int32_t> done{0};
  std::atomic<int32_t> counter{-1};
};

struct dng_thread_timespec {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
};

struct dng_thread_attr {
  size_t stackSize = 0;  // 0: the system default
};

using dng_thread_key = uint32_t;
using dng_thread_id = uint32_t;

// Mutexes (not recursive).
int dng_thread_mutex_init(dng_thread_mutex* mutex);
int dng_thread_mutex_destroy(dng_thread_mutex* mutex);
int dng_thread_mutex_lock(dng_thread_mutex* mutex);
int dng_thread_mutex_unlock(dng_thread_mutex* mutex);

// Condition variables. Signal wakes the thread that has waited longest; a
// signal with no waiter is lost. Timed wait returns kDngThreadTimedOut once
// the absolute deadline (since 1970-01-01 UTC) has passed.
int dng_thread_cond_init(dng_thread_cond* cond);
int dng_thread_cond_destroy(dng_thread_cond* cond);
int dng_thread_cond_wait(dng_thread_cond* cond, dng_thread_mutex* mutex);
int dng_thread_cond_timedwait(dng_thread_cond* cond, dng_thread_mutex* mutex,
                              const dng_thread_timespec* deadline);
int dng_thread_cond_signal(dng_thread_cond* cond);
int dng_thread_cond_broadcast(dng_thread_cond* cond);

// Current time since 1970-01-01 UTC.
int dng_thread_get_time(dng_thread_timespec* now);

// Runs `function` exactly once per control; concurrent callers return after
// it has finished.
int dng_thread_once_run(dng_thread_once* control, void (*function)());

// Thread-local keys; destructor functions are not supported (-1).
int dng_thread_key_create(dng_thread_key* key, void (*destructor)(void*));
int dng_thread_key_delete(dng_thread_key key);
int dng_thread_setspecific(dng_thread_key key, const void* value);
void* dng_thread_getspecific(dng_thread_key key);

// Thread attributes.
int dng_thread_attr_init(dng_thread_attr* attr);
int dng_thread_attr_destroy(dng_thread_attr* attr);
int dng_thread_attr_setstacksize(dng_thread_attr* attr, size_t stackSize);
int dng_thread_attr_getstacksize(const dng_thread_attr* attr,
                                 size_t* stackSize);

// Threads. The thread is known to join/detach before it starts running.
int dng_thread_create(dng_thread_id* thread, const dng_thread_attr* attr,
                      void* (*start)(void*), void* argument);
// Waits for the thread and hands over its result. A thread made outside
// this layer (but through the platform's threads) is waited for by id.
int dng_thread_join(dng_thread_id thread, void** result);
int dng_thread_detach(dng_thread_id thread);
[[noreturn]] void dng_thread_exit(void* result);
dng_thread_id dng_thread_self();

// Read/write locks. Waiting writers hold back new readers; waiters are
// served in arrival order.
int dng_thread_rwlock_init(dng_thread_rwlock* lock);
int dng_thread_rwlock_destroy(dng_thread_rwlock* lock);  // -1 while in use
int dng_thread_rwlock_rdlock(dng_thread_rwlock* lock);
int dng_thread_rwlock_wrlock(dng_thread_rwlock* lock);
int dng_thread_rwlock_tryrdlock(dng_thread_rwlock* lock);
int dng_thread_rwlock_trywrlock(dng_thread_rwlock* lock);
int dng_thread_rwlock_unlock(dng_thread_rwlock* lock);
