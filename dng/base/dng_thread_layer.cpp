/*
 * Provides mutexes, conditions, read/write locks, run-once control, thread-local slots and threads
 * on top of platform primitives. Handles hold a pointer to a heap record; mutexes and conditions
 * may also start from a static value that Resolve turns into a record on first use. A thread that
 * waits for a condition or a read/write lock queues a record from its own stack and blocks on its
 * own wake semaphore; the waking thread updates the shared state before releasing it. Created
 * threads enter a shared map before they run, which is how their results reach a join.
 */
#include "dng/base/dng_thread_layer.h"

#include <map>
#include <memory>
#include <new>

#include "platform/sync.h"
#include "platform/threads.h"

namespace {

using platform::CriticalSection;
using platform::CriticalSectionLock;

// Guards the creation of statically initialised handles. Never destroyed:
// static mutexes may be used while others are torn down at exit.
CriticalSection& StaticInitGuard() {
  static CriticalSection* guard = new CriticalSection;
  return *guard;
}

// Resolves a handle, creating its object on first use of a statically
// initialised one. Null for a destroyed handle or when memory runs out.
template <class Record>
Record* Resolve(std::atomic<uintptr_t>& handle) {
  // Once the record exists, this load is enough and the guard is skipped. Acquire pairs with the
  // release store below, so the record is seen fully constructed.
  uintptr_t h = handle.load(std::memory_order_acquire);
  if (h == kDngThreadStaticInit) {
    CriticalSectionLock hold(StaticInitGuard());
    // Read again under the guard, as another thread may have created the record meanwhile. A
    // second record would leave two threads locking different objects through one handle.
    h = handle.load(std::memory_order_acquire);
    if (h == kDngThreadStaticInit) {
      Record* r = new (std::nothrow) Record;
      if (!r) return nullptr;
      h = reinterpret_cast<uintptr_t>(r);
      handle.store(h, std::memory_order_release);
    }
  }
  return reinterpret_cast<Record*>(h);
}

// Does not look at the previous value, so a handle that already owns a record must be destroyed
// before it is initialised again.
template <class Record>
int InitHandle(std::atomic<uintptr_t>& handle) {
  Record* r = new (std::nothrow) Record;
  if (!r) return kDngThreadFailed;
  handle.store(reinterpret_cast<uintptr_t>(r), std::memory_order_release);
  return 0;
}

// ---------------------------------------------------------------------------
// Per-thread wake semaphore (count 0, maximum 1): the one thing a thread of
// this layer blocks on while it waits for a condition or a read/write lock.

thread_local std::unique_ptr<platform::Semaphore> tWakeSemaphore;

// Created on first need and reused for later waits of the same thread; null when memory runs out.
// Each wait must use up the release meant for it, or the next wait would end at once.
platform::Semaphore* WakeSemaphore() {
  if (!tWakeSemaphore)
    tWakeSemaphore.reset(new (std::nothrow) platform::Semaphore(0, 1));
  return tWakeSemaphore.get();
}

void CloseWakeSemaphore() { tWakeSemaphore.reset(); }

// ---------------------------------------------------------------------------
// Mutexes

struct MutexRecord {
  CriticalSection cs;
};

// ---------------------------------------------------------------------------
// Conditions: a FIFO list of waiters and a generation that every broadcast
// bumps, so a waiter whose time ran out can tell whether a wake is already
// on its way to it.

struct Waiter {
  platform::Semaphore* wake = nullptr;
  // Set under the condition's critical section when a signal or broadcast takes this waiter; from
  // then on a release of `wake` is due.
  bool signalled = false;
  Waiter* next = nullptr;
  Waiter* prev = nullptr;
};

// `cs` guards the list and the generation. It is separate from the caller's mutex, so signalling
// works without holding that mutex.
struct CondRecord {
  CriticalSection cs;
  Waiter* head = nullptr;
  Waiter* tail = nullptr;
  uint32_t generation = 0;

  void Append(Waiter* w) {
    w->prev = tail;
    w->next = nullptr;
    if (tail)
      tail->next = w;
    else
      head = w;
    tail = w;
  }

  // The double links let a waiter whose time ran out leave from the middle. `w` must still be
  // listed: with null links it would be taken for the sole entry, and head and tail would be
  // cleared.
  void Unlink(Waiter* w) {
    if (w->prev)
      w->prev->next = w->next;
    else
      head = w->next;
    if (w->next)
      w->next->prev = w->prev;
    else
      tail = w->prev;
    w->next = w->prev = nullptr;
  }
};

// The caller must hold `mutex`. It is held again on return: the early failures come before it is
// released, and every later path enters it again.
int CondWait(dng_thread_cond* cond, dng_thread_mutex* mutex,
             uint32_t timeoutMs) {
  if (!cond || !mutex) return kDngThreadInvalid;
  CondRecord* c = Resolve<CondRecord>(cond->handle);
  MutexRecord* m = Resolve<MutexRecord>(mutex->handle);
  if (!c || !m) return kDngThreadFailed;
  platform::Semaphore* wake = WakeSemaphore();
  if (!wake) return kDngThreadFailed;

  // Lives on this stack, so the function must not return while a signal or broadcast can still
  // reach it.
  Waiter self;
  self.wake = wake;
  uint32_t generation;
  {
    // Joins the list before the mutex is released. A thread that then takes the mutex and signals
    // finds this waiter; in the other order that wake would be lost.
    CriticalSectionLock hold(c->cs);
    c->Append(&self);
    generation = c->generation;
  }
  m->cs.Leave();

  platform::WaitResult r = wake->Wait(timeoutMs);
  bool timedOut = false;
  if (r != platform::WaitResult::kSignalled) {
    bool stillListed = false;
    {
      CriticalSectionLock hold(c->cs);
      // Unlinking is allowed only if nobody has taken this waiter. A broadcast walks the detached
      // list through the same links, which must stay intact until it has released the waiter.
      if (!self.signalled && generation == c->generation) {
        c->Unlink(&self);
        stillListed = true;
      }
    }
    if (stillListed) {
      // A wait that failed rather than timed out keeps its result and is reported once the mutex
      // is held again.
      timedOut = r == platform::WaitResult::kTimedOut;
    } else {
      // A signal or broadcast took this waiter off the list: its wake is
      // on the way. Consume it so no stale wake-up is left behind.
      wake->Wait(platform::kWaitInfinite);
      // The wake was spent on this waiter, so the call reports success even though the time ran
      // out first.
      r = platform::WaitResult::kSignalled;
    }
  }

  m->cs.Enter();
  if (timedOut) return kDngThreadTimedOut;
  return r == platform::WaitResult::kFailed ? kDngThreadFailed : 0;
}

uint32_t MillisecondsUntil(const dng_thread_timespec& deadline) {
  dng_thread_timespec now;
  dng_thread_get_time(&now);
  const int64_t kMaxSeconds = int64_t(1) << 40;
  int64_t seconds = deadline.seconds - now.seconds;
  if (seconds > kMaxSeconds) seconds = kMaxSeconds;
  if (seconds < -kMaxSeconds) seconds = -kMaxSeconds;
  const int64_t ns =
      seconds * 1000000000 + (int64_t(deadline.nanoseconds) - now.nanoseconds);
  // Rounds to the nearest millisecond: 1,500,000 ns gives 2 and 400,000 ns gives 0.
  int64_t ms = (ns + 500000) / 1000000;
  // A deadline already past becomes a zero timeout, so CondWait still gives up the mutex once
  // before it reports the timeout.
  if (ms < 0) ms = 0;
  // Stays one below the value that means no limit, so a distant deadline remains a finite wait.
  if (ms >= int64_t(platform::kWaitInfinite)) ms = platform::kWaitInfinite - 1;
  return uint32_t(ms);
}

// ---------------------------------------------------------------------------
// Threads made by this layer, by id: the handle and the slot that receives
// the thread's result. An entry exists before the thread starts running.

struct ThreadEntry {
  // Null once a join has claimed it; the entry itself stays, so the thread can still store its
  // result.
  platform::ThreadHandle* handle = nullptr;
  // Heap slot, freed by the join or detach that takes the entry.
  void** result = nullptr;
};

struct ThreadMap {
  CriticalSection cs;
  std::map<dng_thread_id, ThreadEntry> entries;
};

ThreadMap& Threads() {
  static ThreadMap* map = new ThreadMap;  // outlives threads still running
  return *map;
}

// Carries two values through the single pointer that the platform passes to a new thread.
struct StartRecord {
  void* (*start)(void*);
  void* argument;
};

// Runs on the finishing thread. A detached thread has no entry, and its result is dropped. Join
// and detach erase the entry under this lock before they delete the slot, so a slot found here is
// still alive for the write.
void StoreResult(void* result) {
  ThreadMap& map = Threads();
  CriticalSectionLock hold(map.cs);
  auto it = map.entries.find(platform::CurrentThreadId());
  if (it != map.entries.end() && it->second.result) *it->second.result = result;
}

void Trampoline(void* p) {
  StartRecord record = *static_cast<StartRecord*>(p);
  // Freed before `start` runs, because `start` may leave through dng_thread_exit and not come back
  // here.
  delete static_cast<StartRecord*>(p);
  // Creates the semaphore early; if that fails, the first wait that needs it tries again.
  WakeSemaphore();
  void* result = record.start(record.argument);
  StoreResult(result);
  CloseWakeSemaphore();
}

// ---------------------------------------------------------------------------
// Read/write locks

struct RwWaiter {
  platform::Semaphore* wake = nullptr;
  bool writer = false;
  RwWaiter* next = nullptr;
};

// Held by either one writer or any number of readers, never both. `waitingWriters` equals the
// number of writers in the queue and keeps later readers from overtaking them.
struct RwRecord {
  CriticalSection cs;
  RwWaiter* head = nullptr;
  RwWaiter* tail = nullptr;
  uint32_t activeReaders = 0;
  uint32_t waitingWriters = 0;
  bool writerActive = false;

  void Enqueue(RwWaiter* w) {
    if (tail)
      tail->next = w;
    else
      head = w;
    tail = w;
  }

  // The queue must not be empty. Clearing `tail` with the last entry lets Enqueue start a new
  // list.
  RwWaiter* PopHead() {
    RwWaiter* w = head;
    head = w->next;
    if (!head) tail = nullptr;
    return w;
  }

  // Hands the lock to waiters at the head of the queue. Called with the
  // critical section held.
  void Serve() {
    // Admits readers until a writer heads the queue. With R R W R queued after a writer unlocks,
    // two readers enter, and W and the last R stay. When both readers have unlocked, W gets the
    // lock.
    while (head) {
      if (!head->writer) {
        RwWaiter* w = PopHead();
        ++activeReaders;
        w->wake->Release();  // `w` may be gone from here on
        continue;
      }
      if (activeReaders == 0 && !writerActive) {
        RwWaiter* w = PopHead();
        --waitingWriters;
        writerActive = true;
        w->wake->Release();
      }
      // Stops at a writer whether or not it got the lock, so nobody behind it is let in early.
      break;
    }
  }
};

int RwLock(dng_thread_rwlock* lock, bool writer, bool tryOnly) {
  if (!lock) return kDngThreadInvalid;
  // Read directly, not through Resolve: a read/write lock has no creation on first use and needs
  // dng_thread_rwlock_init.
  RwRecord* r =
      reinterpret_cast<RwRecord*>(lock->handle.load(std::memory_order_acquire));
  if (!r) return kDngThreadInvalid;
  RwWaiter self;
  {
    CriticalSectionLock hold(r->cs);
    if (writer) {
      if (r->activeReaders == 0 && r->waitingWriters == 0 && !r->writerActive) {
        r->writerActive = true;
        return 0;
      }
    } else if (!r->writerActive && r->waitingWriters == 0) {
      // New readers enter only while no writer waits, so a stream of readers cannot hold a writer
      // off. A thread that already has a read lock must not ask for another: it could queue behind
      // a writer that is waiting for it.
      ++r->activeReaders;
      return 0;
    }
    // A busy lock gives the same code as a missing semaphore.
    if (tryOnly) return kDngThreadFailed;
    // Obtained before queueing, so a failure leaves no entry behind.
    self.wake = WakeSemaphore();
    if (!self.wake) return kDngThreadFailed;
    self.writer = writer;
    r->Enqueue(&self);
    if (writer) ++r->waitingWriters;
  }
  // The unlocking thread grants the lock before it wakes us.
  self.wake->Wait(platform::kWaitInfinite);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------

int dng_thread_mutex_init(dng_thread_mutex* mutex) {
  if (!mutex) return kDngThreadInvalid;
  return InitHandle<MutexRecord>(mutex->handle);
}

int dng_thread_mutex_destroy(dng_thread_mutex* mutex) {
  if (!mutex) return kDngThreadInvalid;
  // Swapping in 0 means a second destroy finds nothing to delete, and later locks fail in Resolve.
  // A handle still at its static value owns no record.
  uintptr_t h = mutex->handle.exchange(0);
  if (h != 0 && h != kDngThreadStaticInit)
    delete reinterpret_cast<MutexRecord*>(h);
  return 0;
}

int dng_thread_mutex_lock(dng_thread_mutex* mutex) {
  if (!mutex) return kDngThreadInvalid;
  MutexRecord* m = Resolve<MutexRecord>(mutex->handle);
  if (!m) return kDngThreadFailed;
  m->cs.Enter();
  return 0;
}

int dng_thread_mutex_unlock(dng_thread_mutex* mutex) {
  if (!mutex) return kDngThreadInvalid;
  MutexRecord* m = Resolve<MutexRecord>(mutex->handle);
  if (!m) return kDngThreadFailed;
  m->cs.Leave();
  return 0;
}

int dng_thread_cond_init(dng_thread_cond* cond) {
  if (!cond) return kDngThreadInvalid;
  return InitHandle<CondRecord>(cond->handle);
}

int dng_thread_cond_destroy(dng_thread_cond* cond) {
  if (!cond) return kDngThreadInvalid;
  uintptr_t h = cond->handle.exchange(0);
  if (h != 0 && h != kDngThreadStaticInit)
    delete reinterpret_cast<CondRecord*>(h);
  return 0;
}

int dng_thread_cond_wait(dng_thread_cond* cond, dng_thread_mutex* mutex) {
  return CondWait(cond, mutex, platform::kWaitInfinite);
}

int dng_thread_cond_timedwait(dng_thread_cond* cond, dng_thread_mutex* mutex,
                              const dng_thread_timespec* deadline) {
  if (!deadline) return kDngThreadInvalid;
  // The deadline is a point in time; it is turned into a remaining time once, before the wait.
  return CondWait(cond, mutex, MillisecondsUntil(*deadline));
}

// Wakes the longest waiting thread. With no waiter the signal is not remembered, and a later wait
// blocks.
int dng_thread_cond_signal(dng_thread_cond* cond) {
  if (!cond) return kDngThreadInvalid;
  CondRecord* c = Resolve<CondRecord>(cond->handle);
  if (!c) return kDngThreadFailed;
  platform::Semaphore* wake = nullptr;
  {
    CriticalSectionLock hold(c->cs);
    if (Waiter* w = c->head) {
      c->Unlink(w);
      w->signalled = true;
      wake = w->wake;
    }
  }
  // The waiter stays blocked until this release, so its semaphore lives.
  if (wake && !wake->Release()) return kDngThreadFailed;
  return 0;
}

int dng_thread_cond_broadcast(dng_thread_cond* cond) {
  if (!cond) return kDngThreadInvalid;
  CondRecord* c = Resolve<CondRecord>(cond->handle);
  if (!c) return kDngThreadFailed;
  Waiter* list;
  {
    CriticalSectionLock hold(c->cs);
    list = c->head;
    // Takes the whole list in one step, so threads that start waiting from here on are not woken
    // by this broadcast.
    c->head = c->tail = nullptr;
    ++c->generation;
    for (Waiter* w = list; w; w = w->next) w->signalled = true;
  }
  int rc = 0;
  while (list) {
    Waiter* next = list->next;  // read before the waiter may leave
    // A failed release is remembered, but the remaining waiters are still woken.
    if (!list->wake->Release()) rc = kDngThreadFailed;
    list = next;
  }
  return rc;
}

int dng_thread_get_time(dng_thread_timespec* now) {
  if (!now) return kDngThreadInvalid;
  platform::CurrentUnixTimeNs(&now->seconds, &now->nanoseconds);
  return 0;
}

// Callers that lose the race return only after `function` has finished. It must not call this with
// the same control, since `done` is set only after it returns.
int dng_thread_once_run(dng_thread_once* control, void (*function)()) {
  if (!control || !function) return kDngThreadInvalid;
  if (control->done.load(std::memory_order_acquire)) return 0;
  // Only the call whose increment reaches 0 runs the function, so the counter has to start at -1:
  // the first caller gets 0, the second 1.
  if (control->counter.fetch_add(1, std::memory_order_acq_rel) + 1 == 0) {
    function();
    control->done.store(1, std::memory_order_release);
  } else {
    while (!control->done.load(std::memory_order_acquire))
      platform::YieldThread();
  }
  return 0;
}

int dng_thread_key_create(dng_thread_key* key, void (*destructor)(void*)) {
  // Destructors are not supported, so asking for one fails instead of being ignored.
  if (!key || destructor) return kDngThreadFailed;
  return platform::AllocThreadLocalSlot(key) ? 0 : kDngThreadFailed;
}

int dng_thread_key_delete(dng_thread_key key) {
  return platform::FreeThreadLocalSlot(key) ? 0 : kDngThreadFailed;
}

int dng_thread_setspecific(dng_thread_key key, const void* value) {
  return platform::SetThreadLocalValue(key, const_cast<void*>(value))
             ? 0
             : kDngThreadFailed;
}

void* dng_thread_getspecific(dng_thread_key key) {
  return platform::GetThreadLocalValue(key);
}

int dng_thread_attr_init(dng_thread_attr* attr) {
  if (!attr) return kDngThreadInvalid;
  // The same value that dng_thread_create passes when it gets no attributes.
  attr->stackSize = 0;
  return 0;
}

int dng_thread_attr_destroy(dng_thread_attr* attr) {
  return attr ? 0 : kDngThreadInvalid;
}

int dng_thread_attr_setstacksize(dng_thread_attr* attr, size_t stackSize) {
  if (!attr) return kDngThreadInvalid;
  attr->stackSize = stackSize;
  return 0;
}

int dng_thread_attr_getstacksize(const dng_thread_attr* attr,
                                 size_t* stackSize) {
  if (!attr || !stackSize) return kDngThreadInvalid;
  *stackSize = attr->stackSize;
  return 0;
}

int dng_thread_create(dng_thread_id* thread, const dng_thread_attr* attr,
                      void* (*start)(void*), void* argument) {
  if (!start) return kDngThreadFailed;
  auto* record = new (std::nothrow) StartRecord{start, argument};
  auto* result = new (std::nothrow) void*(nullptr);
  // Either allocation may have failed; deleting the null one does nothing.
  if (!record || !result) {
    delete record;
    delete result;
    return kDngThreadFailed;
  }
  platform::ThreadId id = 0;
  // Starts suspended so that the map entry is in place before the thread can finish and look for
  // its result slot.
  platform::ThreadHandle* handle = platform::CreateSuspendedThread(
      attr ? attr->stackSize : 0, Trampoline, record, &id);
  if (!handle) {
    // The thread never ran, so the record is still owned here; after a start the trampoline frees
    // it.
    delete record;
    delete result;
    return kDngThreadFailed;
  }
  {
    ThreadMap& map = Threads();
    CriticalSectionLock hold(map.cs);
    map.entries[id] = ThreadEntry{handle, result};
  }
  platform::ResumeThread(handle);
  if (thread) *thread = id;
  return 0;
}

int dng_thread_join(dng_thread_id thread, void** result) {
  ThreadMap& map = Threads();
  platform::ThreadHandle* handle = nullptr;
  void** slot = nullptr;
  {
    CriticalSectionLock hold(map.cs);
    auto it = map.entries.find(thread);
    if (it != map.entries.end() && it->second.handle) {
      handle = it->second.handle;
      slot = it->second.result;
      // Claims the handle, so a detach now fails and a second join cannot close the same handle.
      it->second.handle = nullptr;
    }
  }
  // A thread without a claimable entry can still be waited for by its id, but it has no slot here,
  // so `*result` stays untouched.
  if (!handle) handle = platform::OpenThread(thread);
  if (!handle) return kDngThreadFailed;

  // Waits without the map lock, because the finishing thread needs that lock to store its result.
  const bool ok = platform::WaitForThread(handle, platform::kWaitInfinite) ==
                  platform::WaitResult::kSignalled;
  if (slot) {
    CriticalSectionLock hold(map.cs);
    // Removed before the slot is deleted, so that no late StoreResult can find it, even when the
    // wait failed.
    map.entries.erase(thread);
  }
  platform::CloseThreadHandle(handle);
  if (ok && result && slot) *result = *slot;
  delete slot;
  return ok ? 0 : kDngThreadFailed;
}

int dng_thread_detach(dng_thread_id thread) {
  ThreadMap& map = Threads();
  platform::ThreadHandle* handle = nullptr;
  void** slot = nullptr;
  {
    CriticalSectionLock hold(map.cs);
    auto it = map.entries.find(thread);
    // Fails for an unknown thread and for one that a join has already claimed.
    if (it == map.entries.end() || !it->second.handle) return kDngThreadFailed;
    handle = it->second.handle;
    slot = it->second.result;
    map.entries.erase(it);
  }
  delete slot;
  platform::CloseThreadHandle(handle);
  return 0;
}

// Does what the trampoline would do after `start` returns, since control does not get back there.
void dng_thread_exit(void* result) {
  StoreResult(result);
  CloseWakeSemaphore();
  platform::ExitCurrentThread();
}

dng_thread_id dng_thread_self() { return platform::CurrentThreadId(); }

int dng_thread_rwlock_init(dng_thread_rwlock* lock) {
  if (!lock) return kDngThreadInvalid;
  return InitHandle<RwRecord>(lock->handle);
}

int dng_thread_rwlock_destroy(dng_thread_rwlock* lock) {
  if (!lock) return kDngThreadInvalid;
  RwRecord* r =
      reinterpret_cast<RwRecord*>(lock->handle.load(std::memory_order_acquire));
  if (!r) return kDngThreadInvalid;
  {
    CriticalSectionLock hold(r->cs);
    // Refuses while the lock is held or queued for. The inner block ends before the delete,
    // because leaving the critical section needs the record.
    if (r->activeReaders || r->writerActive || r->head) return kDngThreadFailed;
  }
  lock->handle.store(0, std::memory_order_release);
  delete r;
  return 0;
}

int dng_thread_rwlock_rdlock(dng_thread_rwlock* lock) {
  return RwLock(lock, false, false);
}

int dng_thread_rwlock_wrlock(dng_thread_rwlock* lock) {
  return RwLock(lock, true, false);
}

int dng_thread_rwlock_tryrdlock(dng_thread_rwlock* lock) {
  return RwLock(lock, false, true);
}

int dng_thread_rwlock_trywrlock(dng_thread_rwlock* lock) {
  return RwLock(lock, true, true);
}

int dng_thread_rwlock_unlock(dng_thread_rwlock* lock) {
  if (!lock) return kDngThreadInvalid;
  RwRecord* r =
      reinterpret_cast<RwRecord*>(lock->handle.load(std::memory_order_acquire));
  if (!r) return kDngThreadInvalid;
  CriticalSectionLock hold(r->cs);
  // The state alone tells which kind of hold ends, as a writer and readers are never active
  // together. Owners are not tracked, so the caller must really hold the lock.
  if (r->writerActive)
    r->writerActive = false;
  else if (r->activeReaders > 0)
    --r->activeReaders;
  else
    return kDngThreadFailed;
  // Still under the critical section, so the lock passes to the queue before a newcomer can take
  // it.
  r->Serve();
  return 0;
}
