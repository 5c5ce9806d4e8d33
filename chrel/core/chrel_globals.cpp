/*
 * Runs a context's life and keeps the registries that handles are checked against. A process-wide
 * set records the live contexts, while each context tracks its pooled objects twice: in a hash set
 * for membership tests and in a doubly linked list for teardown. The checking functions at the end
 * consult the first set, then the second, before an object is read. The database, engine list and
 * worker state are made on first request and destroyed by the context.
 */
#include "chrel/core/chrel_globals.h"

#include <functional>
#include <mutex>
#include <unordered_set>

#include "chrel/core/chrel_engine_list.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/database/chrel_database.h"
#include "chrel/text/chrel_code_pages.h"
#include "chrel/threads/chrel_mp_state.h"
#include "platform/colorlib.h"
#include "platform/numformat.h"

namespace chrel {

namespace {

// Every live context of the process, so a handle is judged before it is
// read.
std::mutex& LiveContextsLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_set<const void*>& LiveContexts() {
  static std::unordered_set<const void*> contexts;
  return contexts;
}

}  // namespace

ChrelGlobals::ChrelGlobals(const ChrelClientInfo& info)
    : ChrelRoot(nullptr),
      fAllocator{info.allocate, info.free, info.userData},
      fClient(info),
      fLivePooled(0, std::hash<const void*>(), std::equal_to<const void*>(),
                  ChrelStdAllocator<const void*>(&fAllocator)) {
  // Registered last, after the members are built, so a constructor that throws earlier leaves no
  // dead address in the set.
  std::lock_guard<std::mutex> guard(LiveContextsLock());
  LiveContexts().insert(this);
}

ChrelGlobals::~ChrelGlobals() {
  {
    // Removed before teardown begins, so IsLive already refuses the handle while its parts are
    // being destroyed. The inner scope drops the process-wide lock before that longer work.
    std::lock_guard<std::mutex> guard(LiveContextsLock());
    LiveContexts().erase(this);
  }
  TearDown();
}

void ChrelGlobals::TearDown() {
  DiscardDatabase();
  // The entries release their names when deleted, so the list goes before the pooled objects are
  // deleted regardless of references.
  if (fEngineList) {
    delete fEngineList;
    fEngineList = nullptr;
  }
  // References between objects are dropped first, so every object can then
  // be deleted whatever still pointed at it.
  for (ChrelPooled* p = fPooledHead; p; p = p->NextInContext())
    p->ReleaseChildren();
  while (fPooledHead) delete fPooledHead;
  // The loop above ends only because each deletion takes its object off the list and moves
  // fPooledHead on.
  DestroyWorkerState();
  while (fColorLibraryLoads > 0) UnloadColorLibrary();
}

// Compares the address only and never dereferences it, so a stale or arbitrary pointer can be
// passed.
bool ChrelGlobals::IsLive(const void* pointer) {
  std::lock_guard<std::mutex> guard(LiveContextsLock());
  return LiveContexts().count(pointer) != 0;
}

void* ChrelGlobals::Allocate(size_t size) {
  // A zero size is raised to 1, so a null result can be treated as failure whatever the client's
  // allocator does with empty requests.
  void* block = fAllocator.allocate(size == 0 ? 1 : size, fAllocator.userData);
  if (!block) ThrowChrelException(kChrelOutOfMemory);
  return block;
}

void ChrelGlobals::Free(void* block) {
  if (block) fAllocator.free(block, fAllocator.userData);
}

char ChrelGlobals::DecimalSeparator() {
  if (!fSeparatorRead) {
    // The engine's texts are single-byte Mac Roman; a separator that has no
    // byte there keeps the full stop.
    const char32_t c = platform::UserDecimalSeparator();
    // The range test comes before the narrowing: 0x1002E would otherwise be cut to 0x2E and pass
    // for a full stop. The result is cached, so a later change of the user's setting is not seen.
    const int byte = c <= 0xFFFF ? ChrelMacRomanByte(char16_t(c)) : -1;
    fDecimalSeparator = (byte > 0) ? char(byte) : '.';
    fSeparatorRead = true;
  }
  return fDecimalSeparator;
}

bool ChrelGlobals::OwnsPooled(const void* object) const {
  return fLivePooled.count(object) != 0;
}

void ChrelGlobals::AddPooled(ChrelPooled* object) {
  // The insertion can throw, so it comes before any link changes; a failure leaves the list as it
  // was.
  fLivePooled.insert(object);
  object->fNextInContext = fPooledHead;
  object->fPrevInContext = nullptr;
  if (fPooledHead) fPooledHead->fPrevInContext = object;
  fPooledHead = object;
}

void ChrelGlobals::RemovePooled(ChrelPooled* object) {
  fLivePooled.erase(object);
  // An object with no predecessor moves the head only if it is the head, so removing one that was
  // never linked leaves the list intact.
  if (object->fPrevInContext)
    object->fPrevInContext->fNextInContext = object->fNextInContext;
  else if (fPooledHead == object)
    fPooledHead = object->fNextInContext;
  if (object->fNextInContext)
    object->fNextInContext->fPrevInContext = object->fPrevInContext;
  object->fNextInContext = object->fPrevInContext = nullptr;
}

ChrelDatabase* ChrelGlobals::GetOrMakeDatabase() {
  if (!fDatabase) fDatabase = ChrelMakeDatabase(this, nullptr, nullptr);
  return fDatabase;
}

void ChrelGlobals::DiscardDatabase() {
  delete fDatabase;
  fDatabase = nullptr;
  fIdentitiesRequired = false;
}

void ChrelGlobals::RefreshDatabase(int32_t (*progress)(uint32_t index,
                                                       uint32_t total,
                                                       void* userData),
                                   void* userData) {
  // A newly made database already receives the callback, so it is not refreshed a second time.
  if (!fDatabase) {
    fDatabase = ChrelMakeDatabase(this, progress, userData);
    return;
  }
  try {
    fDatabase->Refresh(progress, userData);
  } catch (...) {
    // A refresh that throws may leave the database half updated; once it is discarded, the next
    // request makes a new one.
    DiscardDatabase();
    throw;
  }
}

ChrelEngineList* ChrelGlobals::GetOrMakeEngineList() {
  // If making the list throws, the pointer stays null and the next call tries again.
  if (!fEngineList) fEngineList = ChrelMakeEngineList(this);
  return fEngineList;
}

void ChrelGlobals::MakeWorkerState() {
  if (!fWorkers) fWorkers = ChrelMakeMPState(this);
}

void ChrelGlobals::DestroyWorkerState() {
  delete fWorkers;
  fWorkers = nullptr;
}

bool ChrelGlobals::LoadColorLibrary() {
  // Loads are counted: two successful calls need two unloads before the platform library is let
  // go. A failed load leaves the count at 0 and must not be paired with an unload.
  if (fColorLibraryLoads != 0) {
    ++fColorLibraryLoads;
    return true;
  }
  fColorLibrary = platform::LoadColorLibrary();
  if (!fColorLibrary) return false;
  fColorLibraryLoads = 1;
  return true;
}

void ChrelGlobals::UnloadColorLibrary() {
  if (fColorLibraryLoads == 0) return;
  if (--fColorLibraryLoads == 0) {
    platform::UnloadColorLibrary(fColorLibrary);
    fColorLibrary = nullptr;
  }
}

void ChrelCheckGlobals(const void* context) {
  // Null is reported as a bad parameter, whereas a non-null address that is not a live context is
  // a general failure.
  if (!context) ThrowChrelException(kChrelBadParameter);
  if (!ChrelGlobals::IsLive(context)) ThrowChrelException(kChrelGeneralFailure);
}

ChrelPooled* ChrelCheckedObject(const void* object, ChrelGlobals* context) {
  ChrelCheckGlobals(context);
  if (!object) ThrowChrelException(kChrelBadParameter);
  // The lookup uses the address AddPooled stored, that of the ChrelPooled part, which is what
  // makes the cast from void* below valid.
  if (!context->OwnsPooled(object)) ThrowChrelException(kChrelGeneralFailure);
  // Live and of this context: now it may be read.
  ChrelPooled* pooled = static_cast<ChrelPooled*>(const_cast<void*>(object));
  pooled->CheckOwner();
  return pooled;
}

void ChrelCheckObject(const void* object, ChrelGlobals* context) {
  (void)ChrelCheckedObject(object, context);
}

}  // namespace chrel
