/*
 * Runs one transform over an image on several threads. Run stores the job in fields shared with
 * the workers, cuts it into stripes, wakes one worker for each stripe but the last and does the
 * last itself. It then waits for the done events before it reads a worker's status or lets go of
 * the shared fields. Go and done events order the access to those fields, so they may change only
 * while the workers are idle. ChrelRunTransform decides between the pool and the plain call.
 */
#include "chrel/threads/chrel_mp_state.h"

#include <algorithm>
#include <new>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/transforms/chrel_transform.h"
#include "platform/cpu.h"
#include "platform/events.h"
#include "platform/threads.h"

namespace chrel {

namespace {

platform::Event* NewEvent(bool manualReset) {
  auto* event = new (std::nothrow) platform::Event(manualReset, false);
  if (!event) ThrowChrelException(kChrelOutOfMemory);
  return event;
}

}  // namespace

// ---------------------------------------------------------------- threads

ChrelThread::ChrelThread(ChrelGlobals* context) : ChrelRoot(context) {}

ChrelThread::~ChrelThread() {
  if (fHandle) platform::CloseThreadHandle(fHandle);
  delete fGo;
  delete fStop;
}

void ChrelThread::Body(void* self) { static_cast<ChrelThread*>(self)->Run(); }

// The thread is created suspended so that fHandle and fStarted are stored before its body runs. If
// a step throws, fStarted is still false and StopAndJoin does nothing, while the destructor frees
// what was made.
void ChrelThread::Start(size_t stackBytes) {
  fGo = NewEvent(false);
  fStop = NewEvent(true);
  fHandle = platform::CreateSuspendedThread(stackBytes, &Body, this, nullptr);
  if (!fHandle) ThrowChrelException(kChrelOutOfMemory);
  fStarted = true;
  platform::ResumeThread(fHandle);
}

void ChrelThread::Go() { fGo->Set(); }

void ChrelThread::StopAndJoin() {
  if (!fStarted) return;
  // Stop must be set before go: the worker sleeps on go alone and looks at stop only after waking.
  // In the other order it could wake, find stop unset and run a stale job.
  fStop->Set();
  fGo->Set();
  platform::WaitForThread(fHandle, platform::kWaitInfinite);
  fStarted = false;
}

void ChrelMPThread::Run() {
  ChrelEvalContext context;
  context.ditherState = fIndex + 2;
  context.stackCheck = true;
  // The context is a local of the thread's outermost loop, so its address marks the base from
  // which stack use is measured.
  context.stackBase = reinterpret_cast<uintptr_t>(&context);
  // The budget follows the stack the thread really has.
  size_t budget = platform::ThreadStackSizeFor(kChrelWorkerStackBytes) -
                  kChrelWorkerStackReserve;
  const uintptr_t limit = platform::CurrentThreadStackLimit();
  // A known limit can only lower the budget. With 0x1F000 bytes between limit and base, 0x1EC00
  // remain after the reserve; a gap no larger than the reserve gives 0 instead of wrapping around.
  if (limit != 0 && limit < context.stackBase)
    budget = std::min<size_t>(
        budget, context.stackBase - limit > kChrelWorkerStackReserve
                    ? context.stackBase - limit - kChrelWorkerStackReserve
                    : 0);
  context.stackSize = budget;
  for (;;) {
    fGo->Wait(platform::kWaitInfinite);
    if (fStop->IsSet()) break;
    // The status is stored before the done event is set, so the caller sees it once WaitAll
    // returns.
    fStatus = fPool->RunJob(fIndex, context);
    fPool->fDone->Signal(fIndex);
  }
}

ChrelSemaphoreList::ChrelSemaphoreList(ChrelGlobals* context, uint32_t count)
    : ChrelRoot(context) {
  // A constructor that throws gets no destructor call, so the events are freed here. fCount goes
  // up only after an event is stored and thus covers just the finished ones.
  try {
    for (; fCount < count && fCount < kChrelMaxWorkers; ++fCount)
      fEvents[fCount] = NewEvent(false);
  } catch (...) {
    for (uint32_t i = 0; i < fCount; ++i) delete fEvents[i];
    throw;
  }
}

ChrelSemaphoreList::~ChrelSemaphoreList() {
  for (uint32_t i = 0; i < fCount; ++i) delete fEvents[i];
}

void ChrelSemaphoreList::Signal(uint32_t index) { fEvents[index]->Set(); }

void ChrelSemaphoreList::WaitAll(uint32_t count) {
  platform::WaitForAllEvents(fEvents, std::min(count, fCount),
                             platform::kWaitInfinite);
}

// ------------------------------------------------------------------- pool

ChrelMPState::ChrelMPState(ChrelGlobals* context, uint32_t workers)
    : ChrelRoot(context),
      fWorkerCount(std::clamp<uint32_t>(workers, 1, kChrelMaxWorkers)) {
  try {
    // The done list must exist before a worker starts, since workers signal through it.
    fDone =
        new (context->Allocator()) ChrelSemaphoreList(context, fWorkerCount);
    const size_t stack = platform::ThreadStackSizeFor(kChrelWorkerStackBytes);
    for (uint32_t i = 0; i < fWorkerCount; ++i) {
      // The worker is stored before Start, so that TearDown finds and deletes it when Start
      // throws.
      fWorkers[i] = new (context->Allocator()) ChrelMPThread(context, this, i);
      fWorkers[i]->Start(stack);
    }
  } catch (...) {
    TearDown();
    throw;
  }
}

ChrelMPState::~ChrelMPState() { TearDown(); }

void ChrelMPState::TearDown() {
  // Workers are joined before the done list goes, as a running one may still signal it. Entries
  // are null where construction stopped early.
  for (ChrelMPThread*& worker : fWorkers) {
    if (!worker) continue;
    worker->StopAndJoin();
    delete worker;
    worker = nullptr;
  }
  delete fDone;
  fDone = nullptr;
}

void ChrelMPState::Split(const ChrelBufferDesc& source,
                         const ChrelBufferDesc& destination, uint32_t rows,
                         uint32_t columns) {
  uint32_t jobs = fWorkerCount + 1;
  const bool byColumns = rows < 2;
  // No more jobs than rows or columns, so that each stripe has at least one. Ten rows with 3
  // workers make 4 jobs of 2, 2, 3 and 3 rows.
  jobs = std::min(jobs, byColumns ? columns : rows);
  const uint32_t total = byColumns ? columns : rows;
  uint32_t taken = 0;
  for (uint32_t j = 0; j < jobs; ++j) {
    // Equal shares; the remainder goes to the later jobs.
    const uint32_t share = (total - taken) / (jobs - j);
    const uint32_t row = byColumns ? 0 : taken;
    const uint32_t column = byColumns ? taken : 0;
    fJobRows[j] = byColumns ? rows : share;
    fJobColumns[j] = byColumns ? share : columns;
    // Stripes keep their absolute origin.
    ChrelBufferDesc::Offset(fJobSource[j], source, int32_t(row),
                            int32_t(column), int32_t(columns));
    ChrelBufferDesc::Offset(fJobDestination[j], destination, int32_t(row),
                            int32_t(column), int32_t(columns));
    taken += share;
  }
  fJobCount = jobs;
}

uint32_t ChrelMPState::RunJob(uint32_t job, ChrelEvalContext& context) {
  // An exception must not leave a worker's thread body, nor keep the calling thread from waiting
  // for the others, so each one becomes a status. One that carries kChrelOK is turned into a
  // failure, or it would read as success.
  try {
    fTransform->TransformBuffers(fJobSource[job], fJobDestination[job],
                                 fJobRows[job], fJobColumns[job], fDither,
                                 context);
    return kChrelOK;
  } catch (const ChrelException& e) {
    return e.Code() != kChrelOK ? e.Code() : kChrelGeneralFailure;
  } catch (...) {
    return kChrelGeneralFailure;
  }
}

bool ChrelMPState::Run(ChrelTransform& transform, const ChrelBufferDesc& source,
                       const ChrelBufferDesc& destination, uint32_t rows,
                       uint32_t columns, bool dither) {
  // A call made while the pool is at work gets false, and ChrelRunTransform then does the job on
  // its own thread.
  if (fBusy) return false;
  // A single row without columns would give zero jobs, and the helper count below would wrap
  // around.
  if (rows == 0 || columns == 0) return true;
  fDither = dither;
  fTransform = &transform;
  fBusy = true;
  try {
    Split(source, destination, rows, columns);
  } catch (...) {
    fBusy = false;
    fTransform = nullptr;
    throw;
  }
  // The kernel table must not be refilled while workers read it.
  ++Owner()->fKernelSwitchGuard;
  const uint32_t helpers = fJobCount - 1;
  for (uint32_t i = 0; i < helpers; ++i) fWorkers[i]->Go();
  // RunJob returns failures as a status, so the wait below is reached even when this stripe fails;
  // workers may still be using the caller's buffers until then.
  uint32_t status = RunJob(helpers, Owner()->fEvalContext);
  fDone->WaitAll(helpers);
  --Owner()->fKernelSwitchGuard;
  // The calling thread's failure wins, then that of the lowest worker index, whichever happened
  // first in time.
  for (uint32_t i = 0; status == kChrelOK && i < helpers; ++i)
    status = fWorkers[i]->Status();
  fBusy = false;
  fTransform = nullptr;
  if (status != kChrelOK) ThrowChrelException(status);
  return true;
}

// --------------------------------------------------------------- routing

int32_t ChrelWorkerCountFor(uint32_t processors, bool hyperThreading) {
  int32_t n = int32_t(std::min<uint32_t>(processors, 0x7FFFFFFF));
  // Eight processors give 7 workers, or 6 with hyper-threading; two with hyper-threading still
  // give 1, and a single one gives 0 either way.
  if (hyperThreading)
    n = n - 2 + (processors < 3 ? 1 : 0);
  else
    n = n - 1;
  return std::min<int32_t>(n, int32_t(kChrelMaxWorkers));
}

ChrelMPState* ChrelMakeMPState(ChrelGlobals* context) {
  const int32_t n =
      ChrelWorkerCountFor(ChrelProcessorCount(), ChrelHyperThreadingActive());
  // Tested while still signed: the constructor would raise 0 to one worker, and a negative count
  // would turn into a huge one.
  if (n <= 0) return nullptr;
  return new (context->Allocator()) ChrelMPState(context, uint32_t(n));
}

void ChrelRunTransform(ChrelTransform& transform, const ChrelBufferDesc& source,
                       const ChrelBufferDesc& destination, uint32_t rows,
                       uint32_t columns, bool dither) {
  ChrelGlobals* context = transform.Owner();
  ChrelMPState* pool = context->Workers();
  // The product is taken in 64 bits, since 65536 x 65536 would be 0 in 32.
  const bool split = pool &&
                     uint64_t(rows) * columns >= pool->MinimumPixels() &&
                     transform.CanRunInParallel();
  if (split && pool->Run(transform, source, destination, rows, columns, dither))
    return;
  transform.TransformBuffers(source, destination, rows, columns, dither,
                             context->fEvalContext);
}

uint32_t ChrelProcessorCount() { return platform::ProcessorCount(); }

bool ChrelHyperThreadingActive() { return platform::HyperThreadingActive(); }

}  // namespace chrel
