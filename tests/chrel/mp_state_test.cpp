/*
 * Checks how pixel work is divided among a pool of worker threads and the calling thread. The
 * fixture makes pools of a chosen size and transforms that log their calls, so a test can see how
 * many stripes ran, on which threads and with what context. The calling thread takes a stripe of
 * its own, which is why a pool of three workers makes up to four jobs. Direct runs of the pool are
 * made with the transform's lock held, whereas the ordinary entry points are called without it.
 */
#include "chrel/threads/chrel_mp_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "chrel/core/chrel_pooled.h"
#include "chrel_fixture.h"
#include "platform/cpu.h"
#include "platform/threads.h"
#include "transform_test_util.h"

namespace mp_state_test {

using namespace chrel;
using chreltest::C;
using chreltest::CodeOf;
using chreltest::LambdaTransform;

// Without hyper-threading the count is one fewer than the processors, up to 15. With it, 2, 3 and
// 4 processors give 1, 1 and 2, which is half rounded down. Yet 17 gives the full 15 and not the 8
// that halving would.
TEST(ChrelWorkers, CountsForMachines) {
  struct Case {
    uint32_t processors;
    bool hyperThreading;
    int32_t workers;
  } cases[] = {{1, false, 0},   {1, true, 0},   {2, true, 1},  {2, false, 1},
               {3, true, 1},    {4, true, 2},   {8, false, 7}, {16, false, 15},
               {32, false, 15}, {32, true, 15}, {17, true, 15}};
  for (const Case& c : cases)
    EXPECT_EQ(ChrelWorkerCountFor(c.processors, c.hyperThreading), c.workers)
        << c.processors << (c.hyperThreading ? " with" : " without");
}

class PoolTest : public chreltest::ChrelContextTest {
 protected:
  // Transforms and pool come from the context's allocator, so they must go before the base class
  // tears the context down. The processor and hyper-threading overrides reach beyond this fixture
  // and are reset so that later tests don't inherit them.
  void TearDown() override {
    for (auto* t : transforms_) t->Release();
    transforms_.clear();
    pool_.reset();
    platform::SetProcessorCountForTesting(0);
    platform::SetHyperThreadingForTesting(-1);
    ChrelContextTest::TearDown();
  }
  struct PoolDeleter {
    void operator()(ChrelMPState* p) const { delete p; }
  };
  // The fixture owns the pool, and a second call destroys the first one, so a pointer from an
  // earlier call must not be used after it.
  ChrelMPState* MakePool(uint32_t workers) {
    pool_.reset(new (context_->Allocator()) ChrelMPState(context_, workers));
    return pool_.get();
  }
  // The fixture releases the transform at the end of the test, so callers must not do so
  // themselves.
  LambdaTransform* Make() {
    transforms_.push_back(LambdaTransform::Make(context_, 0, int32_t(C("RGB ")),
                                                int32_t(C("RGB "))));
    transforms_.back()->pixels = chreltest::InvertPRGB;
    return transforms_.back();
  }
  std::unique_ptr<ChrelMPState, PoolDeleter> pool_;
  std::vector<LambdaTransform*> transforms_;
};

TEST_F(PoolTest, MachinesMakeTheirPools) {
  platform::SetHyperThreadingForTesting(0);
  platform::SetProcessorCountForTesting(1);
  // One processor gives zero workers, and that is expressed as a null pool, not as a pool without
  // threads.
  EXPECT_EQ(ChrelMakeMPState(context_), nullptr) << "one processor: no pool";
  platform::SetHyperThreadingForTesting(1);
  platform::SetProcessorCountForTesting(2);
  pool_.reset(ChrelMakeMPState(context_));
  ASSERT_NE(pool_, nullptr);
  EXPECT_EQ(pool_->WorkerCount(), 1u);
  platform::SetHyperThreadingForTesting(0);
  platform::SetProcessorCountForTesting(32);
  pool_.reset(ChrelMakeMPState(context_));
  ASSERT_NE(pool_, nullptr);
  EXPECT_EQ(pool_->WorkerCount(), 15u);
  EXPECT_EQ(pool_->MinimumPixels(), 1024u);
}

// The number of jobs is workers + 1, but no more than there are rows, or columns for a single row.
// Jobs get the rounded-down share and the last takes the rest: 10 rows over 3 jobs are 3, 3 and 4.
TEST_F(PoolTest, SplitsIntoEqualStripesRemainderLast) {
  struct Case {
    uint32_t workers, rows, columns;
    std::vector<uint32_t> shares;  // rows, or columns for a single row
  } cases[] = {
      {4, 1, 3, {1, 1, 1}},    {3, 1, 4000, {1000, 1000, 1000, 1000}},
      {3, 5, 7, {1, 1, 1, 2}}, {2, 10, 3, {3, 3, 4}},
      {1, 1, 1, {1}},
  };
  for (const Case& c : cases) {
    ChrelMPState* pool = MakePool(c.workers);
    LambdaTransform* t = Make();
    std::vector<uint16_t> in(4 * size_t(c.rows) * c.columns, 0x100);
    std::vector<uint16_t> out(in.size());
    // The origin of row 5 and column 7 is nonzero so that a stripe restarting at zero would be
    // noticed.
    ChrelBufferDesc s =
        ChrelBufferDesc::Interleaved(C("PRGB"), in.data(), 5, 7);
    ChrelBufferDesc d = ChrelBufferDesc::Interleaved(C("PRGB"), out.data());
    {
      // The lock is needed for the run alone, and the block ends it before the results are read.
      ChrelLockGuard lock(t);
      ASSERT_TRUE(pool->Run(*t, s, d, c.rows, c.columns, false));
    }
    ASSERT_EQ(pool->LastJobCount(), c.shares.size());
    uint32_t taken = 0;
    for (uint32_t j = 0; j < pool->LastJobCount(); ++j) {
      const bool byColumns = c.rows < 2;
      EXPECT_EQ(byColumns ? pool->JobColumns(j) : pool->JobRows(j),
                c.shares[j]);
      EXPECT_EQ(byColumns ? pool->JobRows(j) : pool->JobColumns(j),
                byColumns ? c.rows : c.columns);
      // Stripes keep their absolute origin.
      EXPECT_EQ(pool->JobSource(j).originRow,
                5 + int32_t(byColumns ? 0 : taken));
      EXPECT_EQ(pool->JobSource(j).originColumn,
                7 + int32_t(byColumns ? taken : 0));
      taken += c.shares[j];
    }
    EXPECT_EQ(t->calls.size(), c.shares.size());
    // The pixel function inverts against 0x8000, so 0x100 becomes 0x7F00. The first and last
    // stripes are checked here.
    EXPECT_EQ(out[1], 0x7F00) << "every stripe evaluated";
    EXPECT_EQ(out.back(), 0x7F00);
  }
}

TEST_F(PoolTest, AWorkersFailureIsTheApplicationsAfterAllJobsEnd) {
  ChrelMPState* pool = MakePool(3);
  LambdaTransform* t = Make();
  t->failOnThread = kChrelUnsupportedLayout;
  std::vector<uint16_t> buffer(4 * 4000, 0x100);
  const ChrelBufferDesc b =
      ChrelBufferDesc::Interleaved(C("PRGB"), buffer.data());
  ChrelLockGuard lock(t);
  // The error is raised on a worker but must surface on the calling thread, and not before the
  // other jobs have ended, since they still use the buffers.
  EXPECT_EQ(CodeOf([&] { pool->Run(*t, b, b, 1, 4000, false); }),
            kChrelUnsupportedLayout);
  EXPECT_EQ(t->calls.size(), 4u) << "every job ran";
  EXPECT_FALSE(pool->Busy());
  // Pixel 3999 is in the last stripe, which is the one the calling thread runs itself.
  EXPECT_EQ(buffer[4 * 3999 + 1], 0x7F00)
      << "the caller's stripe stays written";
  t->failOnThread = 0;
  EXPECT_TRUE(pool->Run(*t, b, b, 1, 4000, false)) << "usable again";
  // Cleared so that the empty log below speaks for the run with zero rows alone.
  t->calls.clear();
  EXPECT_TRUE(pool->Run(*t, b, b, 0, 4000, false)) << "nothing to split";
  EXPECT_TRUE(t->calls.empty());
}

TEST_F(PoolTest, ABusyPoolLeavesTheWorkToTheCaller) {
  ChrelMPState* pool = MakePool(2);
  LambdaTransform* t = Make();
  std::vector<uint16_t> inner(4 * 10);
  int refused = 0;
  t->pixels = [&](const void* s, void* d, uint32_t n) {
    chreltest::InvertPRGB(s, d, n);
    // Just the calling thread tries the nested run, so the counter needs no lock and ends at one.
    if (std::this_thread::get_id() != t->mainThread) return;
    const ChrelBufferDesc b =
        ChrelBufferDesc::Interleaved(C("PRGB"), inner.data());
    // The pool is still working on the outer run, so it must return false at once. Waiting here
    // would never end, because the outer run cannot finish before this call returns.
    if (!pool->Run(*t, b, b, 1, 10, false)) ++refused;
  };
  std::vector<uint16_t> buffer(4 * 3000);
  const ChrelBufferDesc b =
      ChrelBufferDesc::Interleaved(C("PRGB"), buffer.data());
  ChrelLockGuard lock(t);
  EXPECT_TRUE(pool->Run(*t, b, b, 1, 3000, false));
  EXPECT_EQ(refused, 1);
}

TEST_F(PoolTest, RoutingSkipsThePoolForSmallOrLoneWork) {
  // Uses the context's own pool, the one that ordinary calls are routed to, and not one made by
  // the fixture.
  ASSERT_NE(context_->Workers(), nullptr);
  if (context_->Workers()->WorkerCount() < 1) GTEST_SKIP();
  struct Case {
    uint32_t rows, columns;
    bool parallel;
    // 1023 pixels fall one short of the minimum of 1024 and stay whole, while 32 * 32 reaches it
    // exactly and is split. A transform that is not parallel stays whole at any size.
    bool split;
  } cases[] = {{1, 1023, true, false},
               {32, 32, true, true},
               {100, 100, false, false},
               {100, 100, true, true}};
  for (const Case& c : cases) {
    LambdaTransform* t = Make();
    t->parallel = c.parallel;
    std::vector<uint16_t> buffer(4 * size_t(c.rows) * c.columns);
    t->ApplyToBuffers(buffer.data(), buffer.data(), c.rows * c.columns,
                      C("PRGB"), C("PRGB"), false);
    std::set<std::thread::id> threads;
    for (const auto& call : t->calls) threads.insert(call.thread);
    EXPECT_EQ(threads.size() > 1, c.split) << c.rows << "x" << c.columns;
    EXPECT_EQ(t->calls.size() > 1, c.split);
  }
}

TEST_F(PoolTest, ThreadedResultEqualsOnePiece) {
  std::mt19937 random(3);
  for (const auto& [rows, columns] :
       std::vector<std::pair<uint32_t, uint32_t>>{{1, 24000}, {300, 301}}) {
    std::vector<uint16_t> original(4 * size_t(rows) * columns);
    for (auto& v : original) v = uint16_t(random());
    LambdaTransform* t = Make();
    std::vector<uint16_t> threaded = original, single = original;
    const ChrelBufferDesc a =
        ChrelBufferDesc::Interleaved(C("XRGB"), threaded.data());
    // Goes through the normal routing, which may use the pool. The other copy below is evaluated
    // directly, in one call on this thread.
    t->Apply(a, a, rows, columns, false);
    {
      ChrelLockGuard lock(t);
      const ChrelBufferDesc b =
          ChrelBufferDesc::Interleaved(C("XRGB"), single.data());
      t->TransformBuffers(b, b, rows, columns, false, context_->fEvalContext);
    }
    EXPECT_EQ(threaded, single) << rows << "x" << columns;
  }
}

// Records the evaluation context each stripe runs with.
class ContextProbe : public LambdaTransform {
 public:
  using LambdaTransform::LambdaTransform;
  struct Seen {
    std::thread::id thread;
    bool stackCheck;
    size_t stackSize;
    uint32_t ditherState;
    uint32_t overBudget;  // code of a check asking for more than the budget
  };
  void TransformBuffers(const ChrelBufferDesc& s, const ChrelBufferDesc& d,
                        uint32_t rows, uint32_t columns, bool dither,
                        ChrelEvalContext& ctx) override {
    // Asks for one byte more than the whole budget, which has to fail wherever the check is
    // switched on.
    const uint32_t code =
        CodeOf([&] { ChrelCheckStack(ctx, ctx.stackSize + 1); });
    {
      // Stripes run at the same time and share the log. The lock covers the entry alone, so the
      // pixel work below still runs in parallel.
      std::lock_guard<std::mutex> hold(lock);
      seen.push_back({std::this_thread::get_id(), ctx.stackCheck, ctx.stackSize,
                      ctx.ditherState, code});
    }
    ChrelTransform::TransformBuffers(s, d, rows, columns, dither, ctx);
  }
  std::vector<Seen> seen;
};

TEST_F(PoolTest, WorkersHaveTheirOwnCheckedContexts) {
  ChrelMPState* pool = MakePool(3);
  auto* t = new (context_->Allocator())
      ContextProbe(context_, 0, int32_t(C("RGB ")), int32_t(C("RGB ")));
  // Declared before the lock guard, so the lock is given up before this reference lets go of the
  // transform.
  ChrelRef<ContextProbe> hold(t);
  t->pixels = chreltest::InvertPRGB;
  std::vector<uint16_t> buffer(4 * 4000);
  const ChrelBufferDesc b =
      ChrelBufferDesc::Interleaved(C("XRGB"), buffer.data());
  ChrelLockGuard lock(t);
  ASSERT_TRUE(pool->Run(*t, b, b, 1, 4000, false));
  ASSERT_EQ(t->seen.size(), 4u);
  std::set<uint32_t> dither;
  for (const auto& s : t->seen) {
    // The calling thread runs with the context's own evaluation state, so the limits below apply
    // to the workers alone.
    if (s.thread == t->mainThread) {
      EXPECT_FALSE(s.stackCheck) << "the caller's context checks nothing";
      continue;
    }
    EXPECT_TRUE(s.stackCheck);
    EXPECT_GT(s.stackSize, 64000u) << "room for the chunk buffers";
    // The budget must stay below the real stack size by the reserve, so that a check fails before
    // the stack itself runs out.
    EXPECT_LE(s.stackSize,
              platform::ThreadStackSizeFor(kChrelWorkerStackBytes) -
                  kChrelWorkerStackReserve);
    EXPECT_EQ(s.overBudget, kChrelStackExhausted);
    dither.insert(s.ditherState);
  }
  // Three different values from three worker stripes also show that no two workers shared a dither
  // state.
  EXPECT_EQ(dither, (std::set<uint32_t>{2, 3, 4})) << "index + 2";
}

}  // namespace mp_state_test
