// A colour-engine context for tests, made over a counting allocator so that
// tests can see every block the engine takes and gives back, and a pooled
// kind whose loadable data and lifetime are logged.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_pooled.h"

namespace chreltest {

// The code of the ChrelException that `f` throws, 0 when it throws none.
template <class F>
uint32_t CodeOf(F&& f) {
  try {
    f();
  } catch (const chrel::ChrelException& e) {
    return e.Code();
  }
  return 0;
}

struct CountingAllocator {
  int allocations = 0;
  int frees = 0;
  bool refuse = false;
  std::set<void*> live;

  static void* Allocate(size_t byteCount, void* self) {
    auto* counter = static_cast<CountingAllocator*>(self);
    if (counter->refuse) return nullptr;
    void* block = std::malloc(byteCount);
    ++counter->allocations;
    counter->live.insert(block);
    return block;
  }
  static void Free(void* block, void* self) {
    auto* counter = static_cast<CountingAllocator*>(self);
    ++counter->frees;
    EXPECT_EQ(counter->live.erase(block), 1u) << "a block it never gave";
    std::free(block);
  }
};

inline chrel::ChrelClientInfo CountingInfo(CountingAllocator& counter,
                                           uint32_t version = 2) {
  chrel::ChrelClientInfo info;
  EXPECT_EQ(chrel::ChrelInitClientInfo(&info, version), 0u);
  info.allocate = CountingAllocator::Allocate;
  info.free = CountingAllocator::Free;
  info.userData = &counter;
  return info;
}

class ChrelContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chrel::ChrelClientInfo info = CountingInfo(counter_);
    ASSERT_EQ(chrel::ChrelCreateGlobals(&context_, &info), 0u);
  }
  void TearDown() override {
    if (context_) {
      EXPECT_EQ(chrel::ChrelDisposeGlobals(context_), 0u);
    }
    EXPECT_EQ(counter_.allocations, counter_.frees);
  }

  CountingAllocator counter_;
  chrel::ChrelGlobals* context_ = nullptr;
};

// A context test that releases every object it holds when it ends.
class ChrelHoldingTest : public ChrelContextTest {
 protected:
  void TearDown() override {
    for (chrel::ChrelPooled* p : held_) p->Release();
    held_.clear();
    ChrelContextTest::TearDown();
  }
  template <class T>
  T* Hold(T* object) {
    if (object) held_.push_back(object);
    return object;
  }

  std::vector<chrel::ChrelPooled*> held_;
};

struct PooledLog {
  int loads = 0;
  int unloads = 0;
  int deleted = 0;
  int childrenReleased = 0;
};

// A pooled object with `size` bytes of loadable data.
class LoggedObject : public chrel::ChrelPooled {
 public:
  LoggedObject(chrel::ChrelGlobals* context, uint32_t size, PooledLog* log,
               chrel::ChrelPooled** kindList = nullptr)
      : ChrelPooled(context, kindList), size_(size), log_(log) {}
  ~LoggedObject() override { ++log_->deleted; }

  static LoggedObject* Make(chrel::ChrelGlobals* context, uint32_t size,
                            PooledLog* log,
                            chrel::ChrelPooled** kindList = nullptr) {
    return new (context->Allocator())
        LoggedObject(context, size, log, kindList);
  }

  void ReleaseChildren() override { ++log_->childrenReleased; }
  uint32_t PurgeableSize() override { return size_; }
  void Load() override {
    if (failLoad) chrel::ThrowChrelException(chrel::kChrelScratchFailure);
    ++log_->loads;
  }
  void Unload() override { ++log_->unloads; }

  bool failLoad = false;

 private:
  uint32_t size_;
  PooledLog* log_;
};

}  // namespace chreltest
