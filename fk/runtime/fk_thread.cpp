/*
 * Runs a body on its own thread, and passes pairs of values from worker threads to the thread that
 * created a message queue. Send queues a message on its own stack and blocks, while Post queues a
 * heap message and returns. The owner takes messages with WaitForMessage and must hand each one to
 * FinishMessage, which wakes the sender or deletes the message. A pending count, lowered by
 * SignalDone, tells the owner when to stop waiting.
 */
#include "fk/runtime/fk_thread.h"

#include <atomic>
#include <new>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"

namespace {

std::atomic<uint32_t> gFailStarts{0};

// Takes one forced failure when a test asked for some.
bool TakeForcedFailure() {
  uint32_t n = gFailStarts.load();
  while (n != 0) {
    // A failed exchange reloads n, so the loop tests for zero again and concurrent starts never
    // take more failures than were asked for.
    if (gFailStarts.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

}  // namespace

// ---- fk_thread
// ---------------------------------------------------------------

fk_thread::fk_thread() = default;

// The derived part that Run uses is already destroyed here, so a derived class has to call Join in
// its own destructor, as fk_scratch_thread does.
fk_thread::~fk_thread() { Join(); }

void fk_thread::FailStartsForTesting(uint32_t count) { gFailStarts = count; }

void* fk_thread::Entry(void* self) {
  try {
    static_cast<fk_thread*>(self)->Run();
  } catch (...) {
    // An exception leaving a thread would end the process; bodies that
    // care report their errors themselves.
  }
  return nullptr;
}

void fk_thread::Start() {
  if (fStarted) ThrowProgramError("fk_thread started twice");
  if (TakeForcedFailure()) ThrowOutOfMemory();
  dng_thread_attr attr;
  dng_thread_attr_init(&attr);
  dng_thread_id id = 0;
  const int rc = dng_thread_create(&id, &attr, &fk_thread::Entry, this);
  dng_thread_attr_destroy(&attr);
  if (rc != 0) ThrowOutOfMemory();
  fThreadID = id;
  // Set only on success, so after a failed Start, Join does nothing and Start may be tried again.
  fStarted = true;
}

void fk_thread::Join() {
  if (!fStarted) return;
  (void)dng_thread_join(fThreadID, nullptr);  // nothing to do about a failure
  fStarted = false;
}

// ---- messages
// ----------------------------------------------------------------

class fk_main_thread_rendezvous::message_type {
 public:
  message_type(uintptr_t first, uintptr_t second, bool synchronous)
      : fFirst(first), fSecond(second), fSynchronous(synchronous) {}
  virtual ~message_type() = default;
  message_type(const message_type&) = delete;
  message_type& operator=(const message_type&) = delete;

  uintptr_t fFirst;
  uintptr_t fSecond;
  message_type* fNext = nullptr;
  // Tells FinishMessage whether the message is a message_sync to mark done or a heap object to
  // delete.
  bool fSynchronous;
};

namespace {

// A Send's message: lives on the sender's stack until FinishMessage.
class message_sync : public fk_main_thread_rendezvous::message_type {
 public:
  message_sync(uintptr_t first, uintptr_t second)
      : message_type(first, second, true) {}

  void MarkDone() {
    dng_mutex_guard hold(fMutex);
    fDone = true;
    // Signalled under the mutex: the sender cannot leave WaitUntilDone and destroy this object
    // before the signal is finished.
    fCondition.Signal();
  }

  void WaitUntilDone() {
    dng_mutex_guard hold(fMutex);
    while (!fDone) fCondition.Wait(fMutex);
  }

 private:
  dng_mutex fMutex{"message_sync"};
  dng_wait_condition fCondition;
  bool fDone = false;
};

}  // namespace

// ---- fk_message_queue
// --------------------------------------------------------

fk_message_queue::fk_message_queue(fk_message_handler* handler)
    : fHandler(handler),
      fOwnerThread(dng_thread_self()),
      fMutex("fk_message_queue") {}

// Messages still queued are finished without reaching the handler: blocked senders return and
// posted messages are deleted.
fk_message_queue::~fk_message_queue() {
  message_type* list = nullptr;
  {
    dng_mutex_guard hold(fMutex);
    list = fHead;
    fHead = nullptr;
    fTail = nullptr;
    fClosed = true;
  }
  // Outside the mutex: releasing a sender lets it run on at once.
  while (list) {
    // Read first, because FinishMessage may delete the message or let its sender's stack frame
    // end.
    message_type* next = list->fNext;
    FinishMessage(list);
    list = next;
  }
}

// The calling thread becomes the queue's owner.
fk_message_queue* NewMessageQueue(fk_message_handler* handler) {
  auto* queue = new (std::nothrow) fk_message_queue(handler);
  if (!queue) ThrowOutOfMemory();
  return queue;
}

void fk_message_queue::CallHandler(uintptr_t first, uintptr_t second) {
  if (!fHandler) return;
  try {
    fHandler->HandleMessage(first, second);
  } catch (...) {
    // A handler's failure is the handler's business; the sender goes on.
  }
}

bool fk_message_queue::Append(message_type* msg) {
  dng_mutex_guard hold(fMutex);
  // On false the message stays with the caller, which must not wait for it.
  if (fClosed) return false;
  msg->fNext = nullptr;
  if (fTail)
    fTail->fNext = msg;
  else
    fHead = msg;
  fTail = msg;
  fCondition.Signal();
  return true;
}

void fk_message_queue::Send(uintptr_t first, uintptr_t second) {
  // The owner would wait for itself, so it calls the handler directly, ahead of messages already
  // queued.
  if (dng_thread_self() == fOwnerThread) {
    CallHandler(first, second);
    return;
  }
  message_sync msg(first, second);
  if (!Append(&msg)) return;
  msg.WaitUntilDone();
}

void fk_message_queue::Post(uintptr_t first, uintptr_t second) {
  if (dng_thread_self() == fOwnerThread) {
    CallHandler(first, second);
    return;
  }
  auto* msg = new (std::nothrow) message_type(first, second, false);
  if (!msg) ThrowOutOfMemory();
  if (!Append(msg)) delete msg;
}

bool fk_message_queue::WaitForMessage(uintptr_t& first, uintptr_t& second,
                                      message_type*& msg,
                                      dng_abort_sniffer* sniffer) {
  // With a sniffer the wait ends every 0.1 seconds to poll for an abort; otherwise it has no time
  // limit.
  const double timeout = sniffer ? 0.1 : -1.0;
  for (;;) {
    {
      dng_mutex_guard hold(fMutex);
      bool timedOut = false;
      while (!fHead && !timedOut) {
        // Reached only with an empty queue, so messages already queued are still delivered after
        // the count drops to 0.
        if (fPendingCount == 0) return false;
        timedOut = !fCondition.Wait(fMutex, timeout);
      }
      if (!timedOut) {
        msg = fHead;
        fHead = msg->fNext;
        if (!fHead) fTail = nullptr;
        msg->fNext = nullptr;
        first = msg->fFirst;
        second = msg->fSecond;
        return true;
      }
    }
    // Polled outside the queue mutex, so a slow sniffer holds up no worker.
    dng_abort_sniffer::PollForAbort(sniffer);
  }
}

void fk_message_queue::FinishMessage(message_type* msg) {
  if (!msg) return;
  if (msg->fSynchronous)
    static_cast<message_sync*>(msg)->MarkDone();
  else
    delete msg;
}

uint32_t fk_message_queue::QueuedCount() const {
  dng_mutex_guard hold(fMutex);
  uint32_t count = 0;
  for (const message_type* m = fHead; m; m = m->fNext) ++count;
  return count;
}

// Set to 3, the count reaches 0 after three SignalDone calls, and WaitForMessage returns false
// once the queue is empty. At -1 SignalDone changes nothing.
void fk_message_queue::SetPendingCount(int32_t count) {
  dng_mutex_guard hold(fMutex);
  fPendingCount = count;
  if (fPendingCount == 0) fCondition.Signal();
}

// A worker should queue its last message before calling this, or the owner may stop waiting too
// early.
void fk_message_queue::SignalDone() {
  dng_mutex_guard hold(fMutex);
  if (fPendingCount == -1) return;
  if (fPendingCount > 0) --fPendingCount;
  if (fPendingCount == 0) fCondition.Signal();
}
