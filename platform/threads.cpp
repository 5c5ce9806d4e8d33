/*
 * Runs detached pthreads behind counted handles and keeps a registry of them by id.
 * CreateSuspendedThread registers a handle and starts Trampoline, which sleeps until ResumeThread,
 * runs the function and then, through FinishOnExit, leaves the registry and wakes the waiters. The
 * handle is freed when both the thread and the holders of handles have dropped their references.
 * Thread-local slots, sleeping and yielding are thin layers over the system calls.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <new>
#include <unordered_map>

namespace platform {

// The mutex guards `resumed` and `done`, and one condition variable announces both. The function,
// argument and id do not change after construction.
class ThreadHandle {
 public:
  ThreadHandle(ThreadStartFunction fn, void* arg, ThreadId threadId)
      : function(fn), argument(arg), id(threadId) {
    pthread_mutex_init(&mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // WaitForThread computes its deadline on this clock, so the two must stay the same.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond, &attr);
    pthread_condattr_destroy(&attr);
  }
  ~ThreadHandle() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
  }

  std::atomic<int> references{2};  // the creator's handle and the thread
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool resumed = false;
  bool done = false;
  ThreadStartFunction function;
  void* argument;
  ThreadId id;
};

namespace {

std::atomic<ThreadId> gNextThreadId{1};
thread_local ThreadId tThreadId = 0;

ThreadId NewThreadId() {
  ThreadId id = gNextThreadId.fetch_add(1);
  // 0 means "no id yet" in tThreadId, so it is skipped when the counter wraps.
  if (id == 0) id = gNextThreadId.fetch_add(1);
  return id;
}

// Running threads by id, for OpenThread. Never destroyed: threads may
// still finish while static objects are torn down at exit.
struct Registry {
  CriticalSection lock;
  // The pointers carry no reference of their own. They stay valid because a thread removes its
  // entry before dropping its own reference.
  std::unordered_map<ThreadId, ThreadHandle*> threads;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

void Unreference(ThreadHandle* t) {
  // The acquire-release order makes what other holders wrote visible before the last one deletes
  // the object.
  if (t->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete t;
}

// Marks the thread finished; runs also when the thread ends through
// ExitCurrentThread, as the stack unwinds.
struct FinishOnExit {
  ThreadHandle* t;
  ~FinishOnExit() {
    {
      // Leaving the registry comes first: OpenThread can then no longer find a handle about to be
      // freed, and once a wait succeeds the id is already gone.
      Registry& r = TheRegistry();
      CriticalSectionLock hold(r.lock);
      r.threads.erase(t->id);
    }
    pthread_mutex_lock(&t->mutex);
    t->done = true;
    pthread_cond_broadcast(&t->cond);
    pthread_mutex_unlock(&t->mutex);
    // Must come last. Until then the thread's reference keeps the mutex alive, even if a woken
    // waiter closes the final handle at once.
    Unreference(t);
  }
};

void* Trampoline(void* p) {
  ThreadHandle* t = static_cast<ThreadHandle*>(p);
  // Makes CurrentThreadId inside the thread return the id its creator was given.
  tThreadId = t->id;
  pthread_mutex_lock(&t->mutex);
  while (!t->resumed) pthread_cond_wait(&t->cond, &t->mutex);
  pthread_mutex_unlock(&t->mutex);
  // Built before the function runs, so that it acts on a normal return and on an unwinding exit
  // alike.
  FinishOnExit finish{t};
  t->function(t->argument);
  return nullptr;
}

}  // namespace

ThreadId CurrentThreadId() {
  // Threads not made here get a number but no registry entry, so OpenThread does not find them.
  if (tThreadId == 0) tThreadId = NewThreadId();
  return tThreadId;
}

ThreadHandle* CreateSuspendedThread(size_t stackSize, ThreadStartFunction function, void* argument,
                                    ThreadId* id) {
  if (!function) return nullptr;
  ThreadHandle* t = new (std::nothrow) ThreadHandle(function, argument, NewThreadId());
  if (!t) return nullptr;

  Registry& r = TheRegistry();
  {
    CriticalSectionLock hold(r.lock);
    // Entered before the thread exists, so its own removal cannot come ahead of this.
    r.threads[t->id] = t;
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins these threads; WaitForThread watches `done` instead, which lets several callers
  // wait for the same thread.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  bool ok = true;
  if (stackSize != 0) {
    // The system refuses a smaller stack, so a small request is raised to the minimum.
    if (stackSize < size_t(PTHREAD_STACK_MIN)) stackSize = PTHREAD_STACK_MIN;
    ok = pthread_attr_setstacksize(&attr, stackSize) == 0;
  }
  pthread_t native;
  if (ok) ok = pthread_create(&native, &attr, Trampoline, t) == 0;
  pthread_attr_destroy(&attr);

  if (!ok) {
    {
      CriticalSectionLock hold(r.lock);
      r.threads.erase(t->id);
    }
    delete t;
    return nullptr;
  }
  if (id) *id = t->id;
  return t;
}

size_t ThreadStackSizeFor(size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  return bytes * 8;
#else
  return bytes;
#endif
}

uintptr_t CurrentThreadStackLimit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  const bool ok = pthread_attr_getstack(&attr, &low, &size) == 0;
  pthread_attr_destroy(&attr);
  // The reported area lies above the guard pages.
  return ok ? reinterpret_cast<uintptr_t>(low) : 0;
}

bool ResumeThread(ThreadHandle* t) {
  if (!t) return false;
  pthread_mutex_lock(&t->mutex);
  bool wasSuspended = !t->resumed;
  t->resumed = true;
  // Threads waiting for the end sleep on the same condition, so a single signal could wake one of
  // them and leave the new thread asleep.
  pthread_cond_broadcast(&t->cond);
  pthread_mutex_unlock(&t->mutex);
  return wasSuspended;
}

ThreadHandle* OpenThread(ThreadId id) {
  Registry& r = TheRegistry();
  CriticalSectionLock hold(r.lock);
  auto it = r.threads.find(id);
  if (it == r.threads.end()) return nullptr;
  // Relaxed order is enough: the registry lock is held and the entry shows that the thread's own
  // reference still exists.
  it->second->references.fetch_add(1, std::memory_order_relaxed);
  return it->second;
}

WaitResult WaitForThread(ThreadHandle* t, uint32_t timeoutMs) {
  if (!t) return WaitResult::kFailed;
  WaitResult result = WaitResult::kSignalled;
  pthread_mutex_lock(&t->mutex);
  if (timeoutMs == kWaitInfinite) {
    while (!t->done) pthread_cond_wait(&t->cond, &t->mutex);
  } else {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += time_t(timeoutMs / 1000u);
    deadline.tv_nsec += long(timeoutMs % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    while (!t->done) {
      if (pthread_cond_timedwait(&t->cond, &t->mutex, &deadline) == ETIMEDOUT) {
        // The thread may have finished just as the time ran out; that counts as success.
        if (!t->done) result = WaitResult::kTimedOut;
        break;
      }
    }
  }
  pthread_mutex_unlock(&t->mutex);
  return result;
}

void CloseThreadHandle(ThreadHandle* t) {
  if (t) Unreference(t);
}

void ExitCurrentThread() { pthread_exit(nullptr); }

void SleepMilliseconds(uint32_t ms) {
  // 2500 ms becomes 2 s and 500,000,000 ns. A signal cuts the sleep short, and the loop then
  // sleeps for the remaining time only.
  timespec request{time_t(ms / 1000u), long(ms % 1000u) * 1000000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

void YieldThread() { sched_yield(); }

bool AllocThreadLocalSlot(uint32_t* slot) {
  pthread_key_t key;
  // No destructor is registered, so whatever a slot points to must be freed by its user, both when
  // a thread ends and when the slot is freed.
  if (!slot || pthread_key_create(&key, nullptr) != 0) return false;
  *slot = uint32_t(key);
  return true;
}

bool FreeThreadLocalSlot(uint32_t slot) { return pthread_key_delete(pthread_key_t(slot)) == 0; }

bool SetThreadLocalValue(uint32_t slot, void* value) {
  return pthread_setspecific(pthread_key_t(slot), value) == 0;
}

void* GetThreadLocalValue(uint32_t slot) { return pthread_getspecific(pthread_key_t(slot)); }

}  // namespace platform
