/*
 * Exercises the life of a library context: filling a client record, creating a context from it,
 * setting and reading options, checking handles, and disposing of it. A counting allocator passed
 * in through the record shows which calls reach the caller's memory, whether each block comes
 * back, and what happens when it refuses. Failures show up in two ways: the outer calls return a
 * status, while the inner ones throw a ChrelException carrying the same kind of code. Most state
 * belongs to one context, but the kernel table is shared by contexts, so the test that switches it
 * depends on its order of steps.
 */
#include "chrel/core/chrel_globals.h"

#include <gtest/gtest.h>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/database/chrel_database.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/threads/chrel_mp_state.h"
#include "chrel_fixture.h"
#include "isolated_folders.h"
#include "platform/cpu.h"

namespace globals_test {

using namespace chrel;
using chreltest::ChrelContextTest;
using chreltest::CountingAllocator;
using chreltest::CountingInfo;
using chreltest::LoggedObject;
using chreltest::PooledLog;

TEST(ChrelClientInfoRecord, InitZeroesItsVersionsFieldsAndChecksArguments) {
  ChrelClientInfo info;
  // Both callbacks start out non-null so that a field that was zeroed can be told from one that
  // was not touched.
  info.reserveMemory = [](int32_t) -> int32_t { return 1; };
  info.localise = [](ChrelString**, const char*, uint32_t) -> uint32_t {
    return 0;
  };
  EXPECT_EQ(ChrelInitClientInfo(&info, 1), 0u);
  EXPECT_EQ(info.version, 1u);
  EXPECT_EQ(info.localise, nullptr);
  // Version 1 has ten fields: the eleventh is not the record's.
  EXPECT_NE(info.reserveMemory, nullptr);
  EXPECT_EQ(ChrelInitClientInfo(&info, 2), 0u);
  EXPECT_EQ(info.reserveMemory, nullptr);
  EXPECT_EQ(ChrelInitClientInfo(nullptr, 2), kChrelBadParameter);
  EXPECT_EQ(ChrelInitClientInfo(&info, 3), kChrelBadVersion);
}

TEST(ChrelCreation, RefusesANullOutPointerAndUnknownVersions) {
  EXPECT_EQ(ChrelCreateGlobals(nullptr, nullptr), kChrelBadParameter);
  EXPECT_EQ(ChrelCreateGlobalsNoCheck(nullptr, nullptr), kChrelBadParameter);

  CountingAllocator counter;
  ChrelClientInfo info = CountingInfo(counter);
  info.version = 3;
  // The out pointer starts as a non-null junk value, so the null check below proves that creation
  // clears it even when it refuses the record.
  ChrelGlobals* context = reinterpret_cast<ChrelGlobals*>(&info);
  EXPECT_EQ(ChrelCreateGlobals(&context, &info), kChrelBadVersion);
  EXPECT_EQ(context, nullptr);
  // A count of zero shows that the version is judged before the client's allocator is used.
  EXPECT_EQ(counter.allocations, 0);
}

TEST(ChrelCreation, DefaultsVersionOneAndVersionTwoAllMakeAContext) {
  ChrelGlobals* context = nullptr;
  ASSERT_EQ(ChrelCreateGlobals(&context, nullptr), 0u);
  EXPECT_EQ(ChrelValidateGlobals(context), 0u);
  EXPECT_EQ(ChrelDisposeGlobals(context), 0u);

  for (uint32_t version : {1u, 2u}) {
    CountingAllocator counter;
    ChrelClientInfo info = CountingInfo(counter, version);
    // Set for both versions on purpose: if the context then shows null for version 1, creation
    // must have dropped the field, not the caller.
    info.reserveMemory = [](int32_t) -> int32_t { return 0; };
    ASSERT_EQ(ChrelCreateGlobalsNoCheck(&context, &info), 0u);
    // Version 1 carries no reservation callback even when the field is set.
    EXPECT_EQ(context->Client().reserveMemory == nullptr, version == 1);
    EXPECT_GT(counter.allocations, 0);
    EXPECT_EQ(ChrelDisposeGlobals(context), 0u);
    // Equal counts and an empty live set are both needed: the first shows that as many blocks went
    // back as came out, the second that they were the same blocks.
    EXPECT_EQ(counter.allocations, counter.frees);
    EXPECT_TRUE(counter.live.empty());
  }
}

TEST(ChrelCreation, AnAllocatorThatGivesNothingFailsWithMemF) {
  CountingAllocator counter;
  counter.refuse = true;
  ChrelClientInfo info = CountingInfo(counter);
  ChrelGlobals* context = nullptr;
  EXPECT_EQ(ChrelCreateGlobals(&context, &info), kChrelOutOfMemory);
  EXPECT_EQ(context, nullptr);
}

TEST(ChrelCreation, AnAllocateCallbackWithoutFreeIsRefused) {
  CountingAllocator counter;
  ChrelClientInfo info = CountingInfo(counter);
  // A client that supplies one half of the allocator pair is refused up front, since blocks from
  // its allocate callback could never be returned to it. The zero allocation count below shows
  // that nothing was requested first.
  info.free = nullptr;
  ChrelGlobals* context = nullptr;
  EXPECT_EQ(ChrelCreateGlobals(&context, &info), kChrelBadParameter);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(counter.allocations, 0);
}

TEST(ChrelAllocation, ObjectBlocksCarryTheirFreeCallbackInAHeader) {
  CountingAllocator counter;
  const ChrelAllocator allocator{CountingAllocator::Allocate,
                                 CountingAllocator::Free, &counter};
  // The caller gets an address past the header, so the allocator's own live set does not know it.
  // ChrelObjectFree needs no allocator argument because it finds the free callback through that
  // header. A pointer from here must therefore not go to the client's free callback directly.
  void* block = ChrelObjectAlloc(24, allocator);
  EXPECT_EQ(counter.allocations, 1);
  EXPECT_EQ(counter.live.count(block), 0u) << "the header comes first";
  // The header's size has to be a multiple of the strictest alignment, or objects built behind it
  // would be misaligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
  ChrelObjectFree(block);
  // Freeing null does nothing, which is why the count below is 1 after two calls.
  ChrelObjectFree(nullptr);
  EXPECT_EQ(counter.frees, 1);
  EXPECT_TRUE(counter.live.empty());

  counter.refuse = true;
  try {
    (void)ChrelObjectAlloc(24, allocator);
    FAIL();
  } catch (const ChrelException& e) {
    EXPECT_EQ(e.Code(), kChrelOutOfMemory);
  }
}

TEST_F(ChrelContextTest, PlainBuffersComeFromTheCallerAndZeroAsksForOne) {
  // Creating the context has already used the allocator, so the test compares with a count taken
  // here instead of with zero.
  const int before = counter_.allocations;
  void* block = context_->Allocate(0);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(counter_.allocations, before + 1);
  // Unlike object blocks, this address is the very one the allocator handed out. The two kinds of
  // block must each go back through their own free function.
  EXPECT_EQ(counter_.live.count(block), 1u) << "plain buffers have no header";
  context_->Free(block);
  context_->Free(nullptr);
  counter_.refuse = true;
  try {
    (void)context_->Allocate(16);
    FAIL();
  } catch (const ChrelException& e) {
    EXPECT_EQ(e.Code(), kChrelOutOfMemory);
  }
  counter_.refuse = false;
}

TEST_F(ChrelContextTest, DisposalDeletesLiveObjectsAfterReleasingChildren) {
  PooledLog log;
  LoggedObject::Make(context_, 10, &log);
  LoggedObject* locked = LoggedObject::Make(context_, 10, &log);
  // Nothing here is released by the test, and this object is also locked. Disposal deletes it all
  // the same, so neither outstanding references nor locks keep an object alive past its context.
  locked->Lock();
  LoggedObject::Make(context_, 0, &log, &context_->fMemoryProfiles);
  ASSERT_EQ(ChrelDisposeGlobals(context_), 0u);
  // The handle is dead after a successful disposal, so the fixture's member must not keep it.
  context_ = nullptr;
  EXPECT_EQ(log.childrenReleased, 3);
  EXPECT_EQ(log.deleted, 3);
}

// The handle checks read nothing through a handle before it is known live:
// under the sanitizers a stale handle would otherwise be a use after free.
TEST_F(ChrelContextTest, ReleasedForeignAndBogusHandlesAreRefused) {
  PooledLog log;
  LoggedObject* object = LoggedObject::Make(context_, 0, &log);
  // The count runs 1, 2, 1, 0: making the object gives one reference, the retain adds the second,
  // and the second release deletes it. The two calls after that pass a dangling address, which
  // must be refused without being read.
  EXPECT_EQ(ChrelRetainPooled(context_, object), 0u);
  EXPECT_EQ(object->RefCount(), 2);
  EXPECT_EQ(ChrelReleasePooled(context_, object), 0u);
  EXPECT_EQ(ChrelReleasePooled(context_, object), 0u);
  EXPECT_EQ(log.deleted, 1);
  EXPECT_EQ(ChrelReleasePooled(context_, object), kChrelGeneralFailure);
  EXPECT_EQ(ChrelRetainPooled(context_, object), kChrelGeneralFailure);

  ChrelGlobals* other = nullptr;
  ASSERT_EQ(ChrelCreateGlobals(&other, nullptr), 0u);
  // This object is live, but in another context. Handles are looked up per context, so context_
  // refuses it and its count stays at 1.
  LoggedObject* foreign = LoggedObject::Make(other, 0, &log);
  EXPECT_EQ(ChrelRetainPooled(context_, foreign), kChrelGeneralFailure);
  EXPECT_EQ(foreign->RefCount(), 1);
  // An object where the context belongs, and made-up pointers.
  EXPECT_EQ(ChrelSetOption(reinterpret_cast<ChrelGlobals*>(foreign),
                           kChrelOptionDither8, 1),
            kChrelGeneralFailure);
  int notAnything = 0;
  EXPECT_EQ(ChrelValidateGlobals(&notAnything), kChrelGeneralFailure);
  EXPECT_EQ(
      ChrelRetainPooled(context_, reinterpret_cast<ChrelPooled*>(&notAnything)),
      kChrelGeneralFailure);
  EXPECT_EQ(ChrelRetainPooled(context_, nullptr), kChrelBadParameter);
  EXPECT_EQ(ChrelValidateGlobals(nullptr), kChrelBadParameter);
  EXPECT_EQ(ChrelSetOption(nullptr, kChrelOptionDither8, 1),
            kChrelBadParameter);

  // The foreign object goes away together with its context; it was never released by hand.
  ASSERT_EQ(ChrelDisposeGlobals(other), 0u);
  // A disposed context is no context.
  EXPECT_EQ(ChrelValidateGlobals(other), kChrelGeneralFailure);
  EXPECT_EQ(ChrelDisposeGlobals(other), kChrelGeneralFailure);
  EXPECT_EQ(ChrelSetOption(other, kChrelOptionDither8, 1),
            kChrelGeneralFailure);
}

TEST_F(ChrelContextTest, OptionsStartAtTheirDefaults) {
  struct Case {
    uint32_t code;
    uint32_t value;
  };
  const Case cases[] = {
      {kChrelOptionLanguage, 0x656E},
      {kChrelOptionCountry, 0x5553},
      {kChrelOptionRunLength, 1},
      {kChrelOptionDither8, 0},
      {kChrelOptionOptimizeLevel, 0},
      {kChrelOptionEngine, 0},
      {kChrelOptionCacheLimit, 524288},
      {kChrelOptionMinVersion, 2},
      {kChrelOptionMaxVersion, 4},
      {kChrelOptionValidateMonitor, 1},
      {kChrelOptionXCMM, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that is no option's default, so that a default of 0 cannot be mistaken for
    // an output that was never written.
    uint32_t value = 0xDEAD;
    EXPECT_EQ(ChrelGetOption(context_, c.code, &value), 0u) << c.code;
    EXPECT_EQ(value, c.value) << c.code;
  }
}

TEST_F(ChrelContextTest, OptionSettersCheckTheirValues) {
  struct Case {
    uint32_t code;
    uint32_t value;
    uint32_t status;
    uint32_t readBack;  // checked when the status is 0
  };
  // Rows run in order on one context, so later rows see what earlier ones stored. The lower-case
  // pair 0x6465 that the language option takes is refused as a country, which accepts 0x4445.
  // Switches are reduced to 0 or 1 from the full word: 0x100 reads back as 1, though its low byte
  // is zero.
  const Case cases[] = {
      {kChrelOptionLanguage, 0x456E, kChrelBadParameter, 0},  // "En"
      {kChrelOptionLanguage, 0x6465, 0, 0x6465},              // "de"
      {kChrelOptionCountry, 0x6465, kChrelBadParameter, 0},
      {kChrelOptionCountry, 0x4445, 0, 0x4445},
      {kChrelOptionOptimizeLevel, 50, kChrelBadParameter, 0},
      {kChrelOptionOptimizeLevel, 100, 0, 100},
      {kChrelOptionOptimizeLevel, 0, 0, 0},
      {kChrelOptionMinVersion, 1, kChrelBadParameter, 0},
      {kChrelOptionMaxVersion, 256, kChrelBadParameter, 0},
      {kChrelOptionMaxVersion, 255, 0, 255},
      {kChrelOptionDither8, 7, 0, 1},
      {kChrelOptionDither8, 0, 0, 0},
      {kChrelOptionRunLength, 0x100, 0, 1},
      {kChrelOptionCacheLimit, 12345, 0, 12345},
      {kChrelOptionMatcher, ChrelFourCC("Win "), 0, ChrelFourCC("Win ")},
      {kChrelOptionAccelerationLevel, 3, 0, 0},
      {ChrelFourCC("zzzz"), 1, kChrelUnknownOption, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChrelSetOption(context_, c.code, c.value), c.status) << c.code;
    // A refused value has nothing to read back, and the acceleration level is accepted without
    // being stored, so reading it would fail.
    if (c.status != 0 || c.code == kChrelOptionAccelerationLevel) continue;
    uint32_t value = 0;
    EXPECT_EQ(ChrelGetOption(context_, c.code, &value), 0u);
    EXPECT_EQ(value, c.readBack) << c.code;
  }
  uint32_t language = 0;
  ASSERT_EQ(ChrelGetOption(context_, kChrelOptionLanguage, &language), 0u);
  EXPECT_EQ(language, 0x6465u) << "a refused value keeps the old one";
}

TEST_F(ChrelContextTest, OptionsThatAreNotStoredCannotBeRead) {
  for (uint32_t code :
       {kChrelOptionMultiprocessing, kChrelOptionProcessorKernels,
        kChrelOptionAccelerationLevel, ChrelFourCC("zzzz")}) {
    uint32_t value = 5;
    EXPECT_EQ(ChrelGetOption(context_, code, &value), kChrelUnknownOption);
    // The output is set to 0 even when the code is unknown, so a caller that ignores the status
    // does not see its old contents.
    EXPECT_EQ(value, 0u);
  }
  EXPECT_EQ(ChrelGetOption(context_, kChrelOptionDither8, nullptr), 0u);
}

TEST_F(ChrelContextTest, AnEngineThatIsNotRegisteredKeepsTheOldValue) {
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionEngine, ChrelFourCC("icm2")),
            kChrelUnknownEngine)
      << "no system colour library on this host";
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionEngine, ChrelFourCC("abcd")),
            kChrelUnknownEngine);
  // Starts at 1 so that reading 0 proves the two refused engines above left the setting alone.
  uint32_t engine = 1;
  ASSERT_EQ(ChrelGetOption(context_, kChrelOptionEngine, &engine), 0u);
  EXPECT_EQ(engine, 0u);
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionEngine, 0), 0u);
}

TEST_F(ChrelContextTest, VersionBoundChangesDiscardTheDatabase) {
  chreltest::IsolatedFolders folders;
  ChrelDatabase* database = context_->GetOrMakeDatabase();
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionMinVersion, 2), 0u);
  EXPECT_EQ(context_->Database(), database) << "same value keeps it";
  // The change of value is what discards the database, not the call: setting 2 over the default of
  // 2 above kept the same pointer. Pointers from GetOrMakeDatabase must not be held across such a
  // change.
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionMinVersion, 3), 0u);
  EXPECT_EQ(context_->Database(), nullptr);

  context_->GetOrMakeDatabase();
  // Set by hand so that the check below can show the flag is cleared along with the database.
  context_->fIdentitiesRequired = true;
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionMaxVersion, 5), 0u);
  EXPECT_EQ(context_->Database(), nullptr);
  EXPECT_FALSE(context_->fIdentitiesRequired);
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionMaxVersion, 1),
            kChrelBadParameter);
}

TEST_F(ChrelContextTest, PerCallListsSkipUnknownCodesAndStopOnOtherFailures) {
  ChrelOptionBlock copy = context_->Options();
  // The unknown code comes first, so the two later options take effect only if the loop goes on
  // past it.
  const ChrelOptionPair good[] = {{ChrelFourCC("zzzz"), 1},
                                  {kChrelOptionBlackPointCompensation, 1},
                                  {kChrelOptionOptimizeLevel, 100}};
  const ChrelOptionList list{3, good};
  ChrelApplyOptions(copy, *context_, &list);
  EXPECT_TRUE(copy.blackPointCompensation);
  EXPECT_EQ(copy.optimizeLevel, 100);
  EXPECT_FALSE(context_->Options().blackPointCompensation) << "a copy";

  // The value is the one ChrelSetOption refuses with a status; here the same code arrives as an
  // exception.
  const ChrelOptionPair bad[] = {{kChrelOptionOptimizeLevel, 50}};
  const ChrelOptionList badList{1, bad};
  try {
    ChrelApplyOptions(copy, *context_, &badList);
    FAIL();
  } catch (const ChrelException& e) {
    EXPECT_EQ(e.Code(), kChrelBadParameter);
  }
  ChrelApplyOptions(copy, *context_, nullptr);
}

TEST_F(ChrelContextTest, MultiprocessingMakesAndDestroysTheWorkerState) {
  EXPECT_NE(context_->Workers(), nullptr) << "made at creation";
  EXPECT_GE(context_->Workers()->ThreadCount(), 1u);
  EXPECT_LE(context_->Workers()->ThreadCount(), 15u);
  // Turning the option off destroys the worker state, so a pointer from Workers() must be fetched
  // again after each switch.
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionMultiprocessing, 0), 0u);
  EXPECT_EQ(context_->Workers(), nullptr);
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionMultiprocessing, 1), 0u);
  EXPECT_NE(context_->Workers(), nullptr);
}

TEST_F(ChrelContextTest, KernelSwitchFollowsTheProcessorAndTheGuard) {
  EXPECT_NE(ChrelGetKernelSuiteState(), ChrelKernelSuiteState::kEmpty);

  // The processor answer is forced before each switch, so the result does not depend on the
  // machine running the test.
  platform::SetProcessorHasSSE2ForTesting(1);
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionProcessorKernels, 1), 0u);
  EXPECT_EQ(ChrelGetKernelSuiteState(), ChrelKernelSuiteState::kSSE2);
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionProcessorKernels, 0), 0u);
  EXPECT_EQ(ChrelGetKernelSuiteState(), ChrelKernelSuiteState::kPortable);

  // A second context does not refill the table.
  ChrelGlobals* second = nullptr;
  ASSERT_EQ(ChrelCreateGlobals(&second, nullptr), 0u);
  EXPECT_EQ(ChrelGetKernelSuiteState(), ChrelKernelSuiteState::kPortable);
  EXPECT_EQ(ChrelDisposeGlobals(second), 0u);

  platform::SetProcessorHasSSE2ForTesting(0);
  // Asking for processor kernels on a processor without SSE2 still succeeds; the table just stays
  // portable. The status alone does not tell which kernels are in use.
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionProcessorKernels, 1), 0u);
  EXPECT_EQ(ChrelGetKernelSuiteState(), ChrelKernelSuiteState::kPortable);

  platform::SetProcessorHasSSE2ForTesting(1);
  // With the guard non-zero the switch is refused even though the processor now qualifies, and the
  // table keeps its state. Clearing the guard lets the same request through.
  context_->fKernelSwitchGuard = 1;
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionProcessorKernels, 1),
            kChrelBadParameter);
  EXPECT_EQ(ChrelGetKernelSuiteState(), ChrelKernelSuiteState::kPortable);
  context_->fKernelSwitchGuard = 0;
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionProcessorKernels, 1), 0u);
  platform::SetProcessorHasSSE2ForTesting(-1);
}

TEST_F(ChrelContextTest, TheLockIsReentrant) {
  // The option is set on the thread that already holds this lock. A recursive mutex lets that
  // thread lock again, where a plain one could block forever.
  std::lock_guard<std::recursive_mutex> outer(context_->Lock());
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionDither8, 1), 0u);
}

TEST_F(ChrelContextTest, TheDatabaseIsMadeRefreshedAndDiscarded) {
  chreltest::IsolatedFolders folders;
  EXPECT_EQ(context_->Database(), nullptr);
  context_->RefreshDatabase(nullptr, nullptr);
  ChrelDatabase* made = context_->Database();
  EXPECT_NE(made, nullptr);
  context_->RefreshDatabase(nullptr, nullptr);
  // The refresh updates the existing object, so pointers taken before it stay valid; only a
  // discard ends them.
  EXPECT_EQ(context_->Database(), made) << "refreshed in place";
  EXPECT_EQ(context_->GetOrMakeDatabase(), made);
  context_->DiscardDatabase();
  EXPECT_EQ(context_->Database(), nullptr);
}

}  // namespace globals_test
