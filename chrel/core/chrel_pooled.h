// Reference-counted, lockable engine objects of one context, with loadable
// data that is made on first lock, cached after the last unlock and purged
// oldest first when the cached total passes the context's limit ('LCL ').
#pragma once

#include <cstdint>

#include "chrel/core/chrel_root.h"

namespace chrel {

class ChrelGlobals;
uint32_t ChrelPurgeOne(ChrelGlobals& context);

class ChrelPooled : public ChrelRoot {
 public:
  // Links the object at the front of its kind list (when given) and of the
  // context's list; one reference for the creator.
  ChrelPooled(ChrelGlobals* context, ChrelPooled** kindList);
  ~ChrelPooled() override;

  // Drops the references this object holds to other engine objects.
  virtual void ReleaseChildren() {}
  // Bytes of loadable data; the same before and after Unload. 0: nothing to
  // cache.
  virtual uint32_t PurgeableSize() { return 0; }
  virtual void Load() {}
  virtual void Unload() {}

  void Retain() { ++fRefCount; }
  // Deletes the object when the last reference goes.
  void Release();

  // Makes the data available; a failing Load leaves the count unchanged.
  void Lock();
  // 'gen ' when not locked. The last unlock caches or unloads the data.
  void Unlock();
  bool IsLoaded() const { return fLockCount > 0 || fCacheStamp != 0; }

  uint32_t LockCount() const { return fLockCount; }
  int32_t RefCount() const { return fRefCount; }
  uint64_t CacheStamp() const { return fCacheStamp; }
  ChrelPooled* NextOfKind() const { return fNextOfKind; }
  ChrelPooled* NextInContext() const { return fNextInContext; }

 private:
  friend class ChrelGlobals;
  friend uint32_t ChrelPurgeOne(ChrelGlobals& context);

  ChrelPooled** fKindList;
  ChrelPooled* fNextOfKind = nullptr;
  ChrelPooled* fNextInContext = nullptr;
  ChrelPooled* fPrevInContext = nullptr;
  uint32_t fLockCount = 0;
  int32_t fRefCount = 1;
  uint64_t fCacheStamp = 0;
};

// Unloads the least recently unlocked cached object; returns its size, or 0
// when nothing is cached.
uint32_t ChrelPurgeOne(ChrelGlobals& context);
// Sum of PurgeableSize over the context's cached objects.
uint64_t ChrelCachedTotal(ChrelGlobals& context);
// Purges oldest first while the freed total is below `wanted` (0: no limit)
// and something was freed; returns the total.
uint32_t ChrelPurge(ChrelGlobals& context, uint32_t wanted);

// Holds one reference: Set takes over a reference the caller owns; the
// destructor releases it.
template <class T = ChrelPooled>
class ChrelRef {
 public:
  ChrelRef() = default;
  explicit ChrelRef(T* object) : fObject(object) {}
  ~ChrelRef() { Reset(); }
  ChrelRef(const ChrelRef&) = delete;
  ChrelRef& operator=(const ChrelRef&) = delete;

  void Set(T* object) {
    Reset();
    fObject = object;
  }
  void Reset() {
    if (fObject) fObject->Release();
    fObject = nullptr;
  }
  // Gives the reference to the caller.
  [[nodiscard]] T* Take() {
    T* object = fObject;
    fObject = nullptr;
    return object;
  }
  T* Get() const { return fObject; }
  T* operator->() const { return fObject; }
  explicit operator bool() const { return fObject != nullptr; }

 private:
  T* fObject = nullptr;
};

// Locks an object for a scope.
class ChrelLockGuard {
 public:
  explicit ChrelLockGuard(ChrelPooled* object) : fObject(object) {
    fObject->Lock();
  }
  ~ChrelLockGuard();
  ChrelLockGuard(const ChrelLockGuard&) = delete;
  ChrelLockGuard& operator=(const ChrelLockGuard&) = delete;

 private:
  ChrelPooled* fObject;
};

}  // namespace chrel
