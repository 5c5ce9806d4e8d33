// The raw engine's threads and the rendezvous through which worker threads
// hand calls to the thread that waits for them. The rendezvous also counts
// the workers still running, so that the waiting thread knows when to stop
// pumping.
#pragma once

#include <cstdint>

#include "dng/base/dng_mutex.h"

class dng_abort_sniffer;

// A thread whose body is Run. Destroying it waits for the body to end.
class fk_thread {
 public:
  fk_thread();
  virtual ~fk_thread();
  fk_thread(const fk_thread&) = delete;
  fk_thread& operator=(const fk_thread&) = delete;

  // Starts Run on a new thread of the layer's default stack size;
  // memory-full when the thread cannot be made.
  void Start();

  // Waits for Run to end; nothing when not started.
  void Join();

  bool Started() const { return fStarted; }

  // Tests make the next `count` starts fail as if no thread could be made.
  static void FailStartsForTesting(uint32_t count);

 protected:
  virtual void Run() = 0;

 private:
  static void* Entry(void* self);

  bool fStarted = false;
  dng_thread_id fThreadID = 0;
};

// Carries out the calls that workers hand to the waiting thread.
class fk_message_handler {
 public:
  virtual ~fk_message_handler() = default;
  virtual void HandleMessage(uintptr_t first, uintptr_t second) = 0;
};

// What a worker may ask of the thread waiting for it.
class fk_main_thread_rendezvous {
 public:
  class message_type;

  fk_main_thread_rendezvous() = default;
  virtual ~fk_main_thread_rendezvous() = default;
  fk_main_thread_rendezvous(const fk_main_thread_rendezvous&) = delete;
  fk_main_thread_rendezvous& operator=(const fk_main_thread_rendezvous&) =
      delete;

  // Runs the call on the waiting thread and returns when it is done.
  virtual void Send(uintptr_t first, uintptr_t second) = 0;
  // Queues the call and returns at once.
  virtual void Post(uintptr_t first, uintptr_t second) = 0;
  // The oldest message, or false once nothing is queued and no worker is
  // left. With a sniffer it polls for abort every 0.1 s while waiting.
  virtual bool WaitForMessage(uintptr_t& first, uintptr_t& second,
                              message_type*& msg,
                              dng_abort_sniffer* sniffer) = 0;
  // Ends a message WaitForMessage gave out: releases its sender or frees it.
  virtual void FinishMessage(message_type* msg) = 0;
  // How many workers will call SignalDone; -1 stops the counting.
  virtual void SetPendingCount(int32_t count) = 0;
  virtual void SignalDone() = 0;
  // Who carries out the messages; may be null.
  virtual fk_message_handler* Handler() const = 0;
};

// The rendezvous: a first-in-first-out list of messages under one mutex.
class fk_message_queue : public fk_main_thread_rendezvous {
 public:
  // The calling thread becomes the owner: its own Send and Post call the
  // handler directly.
  explicit fk_message_queue(fk_message_handler* handler);
  ~fk_message_queue() override;

  void Send(uintptr_t first, uintptr_t second) override;
  void Post(uintptr_t first, uintptr_t second) override;
  bool WaitForMessage(uintptr_t& first, uintptr_t& second, message_type*& msg,
                      dng_abort_sniffer* sniffer) override;
  void FinishMessage(message_type* msg) override;
  void SetPendingCount(int32_t count) override;
  void SignalDone() override;
  fk_message_handler* Handler() const override { return fHandler; }

  // Messages waiting to be taken; for diagnostics and tests.
  uint32_t QueuedCount() const;

 private:
  // False when the queue is closed and the message was not taken.
  bool Append(message_type* msg);
  void CallHandler(uintptr_t first, uintptr_t second);

  fk_message_handler* fHandler;
  dng_thread_id fOwnerThread;
  mutable dng_mutex fMutex;
  dng_wait_condition fCondition;
  int32_t fPendingCount = -1;
  bool fClosed = false;
  message_type* fHead = nullptr;
  message_type* fTail = nullptr;
};

// A queue for a handler, owned by the caller.
fk_message_queue* NewMessageQueue(fk_message_handler* handler);
