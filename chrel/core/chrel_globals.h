// The colour engine's context: the caller's callbacks and allocator, the
// options, the lists and cache clock of live objects, the lazily made
// profile database, engine list and worker state, the system colour library
// and the re-entrant lock that every entry point holds.
//
// Handles are checked against live sets before anything is read through
// them: a process-wide set of contexts and each context's set of its pooled
// objects. A released, foreign or made-up handle is refused with 'gen '.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "chrel/core/chrel_options.h"
#include "chrel/core/chrel_root.h"
#include "chrel/core/chrel_status.h"
#include "chrel/core/chrel_work_buffers.h"

namespace platform {
struct ColorLibrary;
}

namespace chrel {

class ChrelDatabase;
class ChrelEngineList;
class ChrelPooled;
class ChrelMPState;

// A standard-library allocator over the caller's allocate and free
// callbacks, so that the context's own bookkeeping is the caller's memory
// too. Failure throws 'memF'.
template <class T>
struct ChrelStdAllocator {
  using value_type = T;
  const ChrelAllocator* record;
  explicit ChrelStdAllocator(const ChrelAllocator* r) : record(r) {}
  template <class U>
  ChrelStdAllocator(const ChrelStdAllocator<U>& other) : record(other.record) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) ThrowChrelException(kChrelOutOfMemory);
    void* p = record->allocate(n * sizeof(T), record->userData);
    if (!p) ThrowChrelException(kChrelOutOfMemory);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { record->free(p, record->userData); }
  template <class U>
  bool operator==(const ChrelStdAllocator<U>& other) const {
    return record == other.record;
  }
};

class ChrelGlobals : public ChrelRoot {
 public:
  // Builds a context from a complete client record (allocate and free
  // present). Allocate it with `new (info-allocator) ChrelGlobals(info)`.
  explicit ChrelGlobals(const ChrelClientInfo& info);
  ~ChrelGlobals() override;

  // True when `pointer` is a live context (it is not read).
  static bool IsLive(const void* pointer);

  const ChrelAllocator& Allocator() const { return fAllocator; }
  const ChrelClientInfo& Client() const { return fClient; }

  // Plain buffers through the caller's allocator, without a header. A size
  // of 0 asks for one byte; failure throws 'memF'. Free ignores null.
  void* Allocate(size_t size);
  void Free(void* block);

  std::recursive_mutex& Lock() { return fLock; }

  ChrelOptionBlock& Options() { return fOptions; }
  const ChrelOptionBlock& Options() const { return fOptions; }

  // The user's decimal separator, read once.
  char DecimalSeparator();

  // Pooled objects: membership is checked without dereferencing.
  bool OwnsPooled(const void* object) const;
  void AddPooled(ChrelPooled* object);     // at the front of the list
  void RemovePooled(ChrelPooled* object);  // unlinks it
  ChrelPooled* FirstPooled() const { return fPooledHead; }
  uint64_t NextUseStamp() { return ++fUseCounter; }

  // Profile database: made on first need without progress, discarded by
  // 'minV'/'maxV' changes. A refresh that fails discards it and passes the
  // failure on; without a database it makes one.
  ChrelDatabase* GetOrMakeDatabase();
  ChrelDatabase* Database() const { return fDatabase; }
  void DiscardDatabase();
  void RefreshDatabase(int32_t (*progress)(uint32_t index, uint32_t total,
                                           void* userData),
                       void* userData);
  bool fIdentitiesRequired = false;

  ChrelEngineList* GetOrMakeEngineList();

  // The worker pool: made at creation and by 'MPS ' non-zero, destroyed by
  // 'MPS ' 0 and disposal; null on a machine with too few processors.
  ChrelMPState* Workers() const { return fWorkers; }
  void MakeWorkerState();
  void DestroyWorkerState();

  // The system colour library, counted: Load answers false when the host
  // has none; Unload drops one load.
  bool LoadColorLibrary();
  void UnloadColorLibrary();
  const platform::ColorLibrary* ColorLibrary() const { return fColorLibrary; }
  uint32_t ColorLibraryLoads() const { return fColorLibraryLoads; }

  // Must be 0 for 'pOpt' to be taken (set while workers run kernels).
  uint32_t fKernelSwitchGuard = 0;

  // State that other parts of the engine keep in the context.
  ChrelEvalContext fEvalContext;  // the calling thread's; check off
  uint32_t fPendingError = 0;     // thrown after database sorts
  uint32_t fFailedDisplayChecksum = 0;
  uint32_t fFlatXYZChecksum = 0;
  bool fGamutCheckFlag = true;  // read by the gamut-check transforms

  // Kind lists of pooled objects (heads; each object links itself).
  ChrelPooled* fMemoryProfiles = nullptr;
  ChrelPooled* fDeltaProfiles = nullptr;
  ChrelPooled* fFileProfiles = nullptr;
  ChrelPooled* fEngineTransforms = nullptr;
  ChrelPooled* fExternalTransforms = nullptr;
  ChrelPooled* fBinaryWrappers = nullptr;
  ChrelPooled* fOptimizedWrappers = nullptr;

 private:
  void TearDown();

  ChrelAllocator fAllocator;
  ChrelClientInfo fClient;
  ChrelOptionBlock fOptions;
  char fDecimalSeparator = '.';
  bool fSeparatorRead = false;
  ChrelMPState* fWorkers = nullptr;
  ChrelDatabase* fDatabase = nullptr;
  ChrelEngineList* fEngineList = nullptr;
  uint64_t fUseCounter = 0;
  uint32_t fColorLibraryLoads = 0;
  const platform::ColorLibrary* fColorLibrary = nullptr;
  ChrelPooled* fPooledHead = nullptr;
  std::unordered_set<const void*, std::hash<const void*>,
                     std::equal_to<const void*>, ChrelStdAllocator<const void*>>
      fLivePooled;
  std::recursive_mutex fLock;
};

// 'parm' for null, 'gen ' for anything that is not a live context.
void ChrelCheckGlobals(const void* context);

// Checks the context, then 'parm' for a null object and 'gen ' for one that
// is not a live object of this context; then runs the object's own check.
void ChrelCheckObject(const void* object, ChrelGlobals* context);

// The live object behind a checked handle.
ChrelPooled* ChrelCheckedObject(const void* object, ChrelGlobals* context);

}  // namespace chrel
