/*
 * Counts references and locks on engine objects and decides when their loadable data goes. The
 * last unlock either unloads the data or stamps it as cached; purging then walks the context's
 * list for the lowest stamp. A nonzero fCacheStamp is the only mark of being cached, so there is
 * no separate cache list to keep in step.
 */
#include "chrel/core/chrel_pooled.h"

#include <limits>

#include "chrel/core/chrel_globals.h"

namespace chrel {

ChrelPooled::ChrelPooled(ChrelGlobals* context, ChrelPooled** kindList)
    : ChrelRoot(context), fKindList(kindList) {
  // First the step that may fail (the live set), so nothing is linked yet.
  context->AddPooled(this);
  if (fKindList) {
    fNextOfKind = *fKindList;
    *fKindList = this;
  }
}

ChrelPooled::~ChrelPooled() {
  if (fKindList) {
    for (ChrelPooled** link = fKindList; *link; link = &(*link)->fNextOfKind) {
      if (*link == this) {
        *link = fNextOfKind;
        break;
      }
    }
  }
  // fOwner is still valid here because ~ChrelRoot, which overwrites it, runs after this body.
  fOwner->RemovePooled(this);
}

void ChrelPooled::Release() {
  if (--fRefCount <= 0) delete this;
}

void ChrelPooled::Lock() {
  if (fLockCount == 0) {
    // Clearing the stamp hides the object from ChrelPurgeOne while it is locked.
    if (fCacheStamp != 0)
      fCacheStamp = 0;  // still cached: it leaves the cache unloaded
    else
      Load();
  }
  ++fLockCount;
}

void ChrelPooled::Unlock() {
  if (fLockCount == 0) ThrowChrelException(kChrelGeneralFailure);
  if (--fLockCount > 0) return;
  const uint32_t size = PurgeableSize();
  const uint32_t limit = fOwner->Options().cacheLimit;
  if (size == 0 || size > limit) {
    Unload();
    return;
  }
  fCacheStamp = fOwner->NextUseStamp();
  uint64_t total = ChrelCachedTotal(*fOwner);
  // With a limit of 100, 60 cached earlier and 70 just added give 130; purging the older 60 leaves
  // 70.
  while (total > limit) {
    const uint32_t purged = ChrelPurgeOne(*fOwner);
    if (purged == 0) break;
    total -= purged;
  }
}

uint32_t ChrelPurgeOne(ChrelGlobals& context) {
  ChrelPooled* oldest = nullptr;
  for (ChrelPooled* p = context.FirstPooled(); p; p = p->NextInContext()) {
    if (p->CacheStamp() != 0 &&
        (!oldest || p->CacheStamp() < oldest->CacheStamp()))
      oldest = p;
  }
  if (!oldest) return 0;
  oldest->Unload();
  oldest->fCacheStamp = 0;
  // Read after Unload, so this relies on PurgeableSize not changing when the data goes.
  return oldest->PurgeableSize();
}

uint64_t ChrelCachedTotal(ChrelGlobals& context) {
  uint64_t total = 0;
  for (ChrelPooled* p = context.FirstPooled(); p; p = p->NextInContext())
    if (p->CacheStamp() != 0) total += p->PurgeableSize();
  return total;
}

uint32_t ChrelPurge(ChrelGlobals& context, uint32_t wanted) {
  if (wanted == 0) wanted = std::numeric_limits<uint32_t>::max();
  uint32_t freed = 0;
  while (freed < wanted) {
    const uint32_t size = ChrelPurgeOne(context);
    if (size == 0) break;
    // The sum saturates instead of wrapping, which would keep the loop purging.
    freed = size > std::numeric_limits<uint32_t>::max() - freed
                ? std::numeric_limits<uint32_t>::max()
                : freed + size;
  }
  return freed;
}

ChrelLockGuard::~ChrelLockGuard() {
  try {
    fObject->Unlock();
  } catch (const ChrelException&) {
    // Cannot happen: this guard holds a lock. Destructors must not throw.
  }
}

}  // namespace chrel
