// Threads: started suspended and resumed, waited for through handles,
// identified by small process-unique numbers; thread-local slots; sleeping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sync.h"

namespace platform {

// Process-unique thread number, never 0. Threads made here get theirs at
// creation; any other thread gets one the first time it asks.
using ThreadId = uint32_t;

ThreadId CurrentThreadId();

// A counted reference to a thread. The thread runs on whether or not
// handles to it are open; closing the last handle only forgets it.
class ThreadHandle;

using ThreadStartFunction = void (*)(void* argument);

// Creates a thread that does not run `function` until ResumeThread.
// `stackSize` 0 means the system default. Returns null on failure.
ThreadHandle* CreateSuspendedThread(size_t stackSize, ThreadStartFunction function, void* argument,
                                    ThreadId* id);

// The stack to ask for a thread whose own frames need `bytes`: the same,
// or several times more in a build under the address sanitizer, whose
// frames and red zones are larger.
size_t ThreadStackSizeFor(size_t bytes);

// The lowest address the calling thread's stack may grow down to (above
// its guard area), or 0 when the system does not tell.
uintptr_t CurrentThreadStackLimit();

// Lets a suspended thread start; false when it was already running.
bool ResumeThread(ThreadHandle* thread);

// A new handle to a running thread made by CreateSuspendedThread, or null
// when no such thread runs.
ThreadHandle* OpenThread(ThreadId id);

// Waits until the thread has finished.
WaitResult WaitForThread(ThreadHandle* thread, uint32_t timeoutMs);

void CloseThreadHandle(ThreadHandle* thread);

// Ends the calling thread. Scoped objects on its stack are destroyed.
[[noreturn]] void ExitCurrentThread();

void SleepMilliseconds(uint32_t ms);

// Gives up the rest of the time slice.
void YieldThread();

// Thread-local slots: one pointer per thread, null until set.
bool AllocThreadLocalSlot(uint32_t* slot);
bool FreeThreadLocalSlot(uint32_t slot);
bool SetThreadLocalValue(uint32_t slot, void* value);
void* GetThreadLocalValue(uint32_t slot);

}  // namespace platform
