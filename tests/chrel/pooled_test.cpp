/*
 * Checks the life cycle of pooled objects: reference counts, locks that load data on demand, and
 * the cache that keeps unlocked data until room or a purge takes it. LoggedObject reports its
 * loads, unloads and deletions to a shared PooledLog, and the tests read those counters after each
 * action. Data enters the cache at the last unlock, and the context's cache limit decides what is
 * then dropped.
 */
#include "chrel/core/chrel_pooled.h"

#include <gtest/gtest.h>

#include "chrel/api/chrel_api.h"
#include "chrel_fixture.h"

namespace pooled_test {

using namespace chrel;
using chreltest::LoggedObject;
using chreltest::PooledLog;

class ChrelPooledTest : public chreltest::ChrelContextTest {
 protected:
  LoggedObject* Make(uint32_t size) {
    return LoggedObject::Make(context_, size, &log_);
  }
  // Locks and unlocks once, leaving the data cached or unloaded.
  static void Use(LoggedObject* object) {
    object->Lock();
    object->Unlock();
  }
  PooledLog log_;
};

TEST_F(ChrelPooledTest, NewObjectsHoldOneReferenceAndNoData) {
  ChrelPooled* kinds = nullptr;
  LoggedObject* a = LoggedObject::Make(context_, 1, &log_, &kinds);
  LoggedObject* b = LoggedObject::Make(context_, 1, &log_, &kinds);
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(a->LockCount(), 0u);
  EXPECT_FALSE(a->IsLoaded());
  // Both lists take new objects at the front.
  EXPECT_EQ(kinds, b);
  EXPECT_EQ(b->NextOfKind(), a);
  EXPECT_EQ(context_->FirstPooled(), b);
  // Retain raises the count to 2, so the Release after it must not delete the object.
  a->Retain();
  a->Release();
  EXPECT_EQ(log_.deleted, 0);
  b->Release();
  EXPECT_EQ(kinds, a) << "a deleted object leaves its kind list";
  a->Release();
  EXPECT_EQ(kinds, nullptr);
  EXPECT_EQ(context_->FirstPooled(), nullptr);
  EXPECT_EQ(log_.deleted, 2);
}

TEST_F(ChrelPooledTest, DataTooLargeForTheCacheIsUnloadedAtOnce) {
  ASSERT_EQ(context_->Options().cacheLimit, 524288u);
  LoggedObject* big = Make(600000);
  LoggedObject* fits = Make(300000);
  Use(big);
  EXPECT_EQ(log_.loads, 1);
  EXPECT_EQ(log_.unloads, 1);
  EXPECT_FALSE(big->IsLoaded());
  Use(fits);
  EXPECT_EQ(log_.unloads, 1);
  EXPECT_TRUE(fits->IsLoaded());
  // A non-zero stamp means the data sits in the cache; 0 means it is locked or not cached.
  EXPECT_NE(fits->CacheStamp(), 0u);
  EXPECT_EQ(ChrelCachedTotal(*context_), 300000u);
}

TEST_F(ChrelPooledTest, TheOldestCachedDataGoesFirst) {
  LoggedObject* first = Make(200000);
  LoggedObject* second = Make(200000);
  LoggedObject* third = Make(200000);
  // Three times 200000 is 600000, above the limit of 524288, so caching the third pushes out the
  // first and leaves 400000.
  Use(first);
  Use(second);
  Use(third);
  EXPECT_FALSE(first->IsLoaded());
  EXPECT_TRUE(second->IsLoaded());
  EXPECT_TRUE(third->IsLoaded());
  EXPECT_EQ(log_.unloads, 1);

  // Relocking cached data takes it from the cache without a Load.
  second->Lock();
  EXPECT_EQ(log_.loads, 3);
  EXPECT_EQ(second->CacheStamp(), 0u);
  second->Lock();
  second->Unlock();
  EXPECT_EQ(second->CacheStamp(), 0u) << "still locked once";
  second->Unlock();
  // Now third is the oldest cached object.
  Use(first);
  EXPECT_FALSE(third->IsLoaded());
  EXPECT_TRUE(second->IsLoaded());
}

TEST_F(ChrelPooledTest, SizelessDataNeverEntersTheCache) {
  LoggedObject* none = Make(0);
  Use(none);
  EXPECT_EQ(log_.loads, 1);
  EXPECT_EQ(log_.unloads, 1);
  EXPECT_EQ(none->CacheStamp(), 0u);
}

TEST_F(ChrelPooledTest, UnlockWithoutLockAndFailingLoadsChangeNothing) {
  LoggedObject* object = Make(10);
  try {
    object->Unlock();
    FAIL();
  } catch (const ChrelException& e) {
    EXPECT_EQ(e.Code(), kChrelGeneralFailure);
  }
  // A Load that throws must leave the lock count at 0, or the object would look locked with no
  // data behind it.
  object->failLoad = true;
  try {
    object->Lock();
    FAIL();
  } catch (const ChrelException& e) {
    EXPECT_EQ(e.Code(), kChrelScratchFailure);
  }
  EXPECT_EQ(object->LockCount(), 0u);
}

TEST_F(ChrelPooledTest, PurgeCacheEmptiesTheCacheOrStopsAtTheWantedBytes) {
  LoggedObject* a = Make(1000);
  LoggedObject* b = Make(2000);
  LoggedObject* c = Make(4000);
  Use(a);
  Use(b);
  Use(c);
  uint32_t freed = 0;
  // Freeing a gives 1000, still short of 1500, so b goes too, which makes 3000 and spares c.
  EXPECT_EQ(ChrelPurgeCache(context_, 1500, &freed), 0u);
  EXPECT_EQ(freed, 3000u) << "oldest first until the wanted bytes";
  EXPECT_TRUE(c->IsLoaded());
  Use(a);
  // Zero wanted bytes means empty the cache: the reloaded 1000 plus the 4000 of c.
  EXPECT_EQ(ChrelPurgeCache(context_, 0, &freed), 0u);
  EXPECT_EQ(freed, 5000u);
  EXPECT_EQ(ChrelCachedTotal(*context_), 0u);
  EXPECT_EQ(ChrelPurgeCache(context_, 0, &freed), 0u);
  EXPECT_EQ(freed, 0u);
  EXPECT_EQ(ChrelPurgeCache(context_, 0, nullptr), 0u);
}

TEST_F(ChrelPooledTest, ScopedHoldersReleaseAndUnlock) {
  LoggedObject* object = Make(100);
  {
    ChrelLockGuard lock(object);
    EXPECT_EQ(object->LockCount(), 1u);
  }
  EXPECT_EQ(object->LockCount(), 0u);
  {
    // The holder takes over the reference from Make instead of adding one, so leaving the scope
    // deletes the object.
    ChrelRef<LoggedObject> ref(object);
    EXPECT_EQ(ref.Get(), object);
  }
  EXPECT_EQ(log_.deleted, 1);

  LoggedObject* kept = Make(0);
  ChrelRef<LoggedObject> ref;
  ref.Set(kept);
  // Take hands the reference back and empties the holder, so the explicit Release is the one that
  // deletes.
  EXPECT_EQ(ref.Take(), kept);
  EXPECT_FALSE(ref);
  kept->Release();
  EXPECT_EQ(log_.deleted, 2);
}

}  // namespace pooled_test
