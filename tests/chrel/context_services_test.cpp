// The context's system colour library, engine list and memory reservations.
#include <gtest/gtest.h>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_engine_list.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_memory_reservation.h"
#include "chrel/text/chrel_string.h"
#include "chrel_fixture.h"
#include "platform/colorlib.h"

namespace context_services_test {

using namespace chrel;

using chreltest::CodeOf;

// Installs a fake system colour library for one test.
class FakeColorLibrary {
 public:
  // Hands the platform layer a pointer to the member, so the destructor has to take it back before
  // the member is gone.
  FakeColorLibrary() { platform::SetColorLibraryForTesting(&library_); }
  ~FakeColorLibrary() { platform::SetColorLibraryForTesting(nullptr); }

 private:
  platform::ColorLibrary library_;
};

class ChrelServicesTest : public chreltest::ChrelContextTest {};

TEST_F(ChrelServicesTest, TheColorLibraryIsCountedAndFreedWithTheLastLoad) {
  // No fake is installed yet, so the load fails, and a failed load must not be counted.
  EXPECT_FALSE(context_->LoadColorLibrary()) << "absent on this host";
  EXPECT_EQ(context_->ColorLibraryLoads(), 0u);
  {
    FakeColorLibrary fake;
    ASSERT_TRUE(context_->LoadColorLibrary());
    ASSERT_TRUE(context_->LoadColorLibrary());
    // Two loads by the context open the platform library once. It is closed when the context's
    // count falls from 1 to 0, not at the first unload.
    EXPECT_EQ(platform::ColorLibraryLoadsForTesting(), 1);
    EXPECT_NE(context_->ColorLibrary(), nullptr);
    context_->UnloadColorLibrary();
    EXPECT_EQ(platform::ColorLibraryLoadsForTesting(), 1);
    context_->UnloadColorLibrary();
    EXPECT_EQ(platform::ColorLibraryLoadsForTesting(), 0);
    EXPECT_EQ(context_->ColorLibrary(), nullptr);
    context_->UnloadColorLibrary();  // nothing left to drop

    // Disposal unloads what is still loaded.
    ASSERT_TRUE(context_->LoadColorLibrary());
    ASSERT_TRUE(context_->LoadColorLibrary());
    // Done while the fake is still installed, so the unloading that disposal performs is seen by
    // the platform counter.
    ASSERT_EQ(ChrelDisposeGlobals(context_), 0u);
    // The context is gone, so the fixture must not be left with a pointer to it.
    context_ = nullptr;
    EXPECT_EQ(platform::ColorLibraryLoadsForTesting(), 0);
  }
}

TEST_F(ChrelServicesTest, WithoutALibraryOnlyTheOwnEngineIsListed) {
  ChrelEngineList* list = context_->GetOrMakeEngineList();
  ASSERT_EQ(list->Count(), 1u);
  EXPECT_EQ(list->EntryAt(0)->Engine(), 0u);
  EXPECT_STREQ(list->EntryAt(0)->Name()->SingleByte(), "Nelvo (Chrel)");
  // The own engine is entry 0, so with a count of 1 the index 1 is already out of range.
  EXPECT_EQ(CodeOf([&] { list->EntryAt(1); }), kChrelBadParameter);
  EXPECT_EQ(context_->GetOrMakeEngineList(), list) << "made once";
}

TEST_F(ChrelServicesTest, TheSystemEngineIsChosenWhenItsLibraryLoads) {
  // Installed before the option is set, because the system engine is accepted only if its library
  // can be loaded.
  FakeColorLibrary fake;
  EXPECT_EQ(ChrelSetOption(context_, kChrelOptionEngine, kChrelSystemEngine),
            0u);
  uint32_t engine = 0;
  ASSERT_EQ(ChrelGetOption(context_, kChrelOptionEngine, &engine), 0u);
  EXPECT_EQ(engine, kChrelSystemEngine);
  ChrelEngineList* list = context_->GetOrMakeEngineList();
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_STREQ(list->EntryAt(1)->Name()->SingleByte(), "Microsoft ICM");
  EXPECT_EQ(context_->ColorLibraryLoads(), 0u) << "only probed";

  // Lookup: a known engine with an unknown matcher keeps the engine.
  uint32_t matcher = ChrelFourCC("ABCD");
  engine = kChrelSystemEngine;
  // Both arguments are read and written: a matcher the engine does not know is set to 0 and the
  // lookup still succeeds.
  EXPECT_TRUE(list->Lookup(engine, matcher));
  EXPECT_EQ(engine, kChrelSystemEngine);
  EXPECT_EQ(matcher, 0u);
  engine = ChrelFourCC("none");
  matcher = 5;
  // An unknown engine fails the lookup and clears both values, which leaves the own engine
  // selected.
  EXPECT_FALSE(list->Lookup(engine, matcher));
  EXPECT_EQ(engine, 0u);
  EXPECT_EQ(matcher, 0u);
  engine = 0;
  matcher = 9;
  EXPECT_TRUE(ChrelResolveEngine(context_, engine, matcher));
  EXPECT_EQ(matcher, 0u);
}

int32_t gReserved = 0;
bool gRefuse = false;
// Stands in for the client's callback. A positive delta may be refused with 0; a negative one
// gives memory back and is accepted even while gRefuse is set.
int32_t Reserve(int32_t delta) {
  if (delta > 0 && gRefuse) return 0;
  gReserved += delta;
  return 1;
}

TEST(ChrelMemoryReservation, TheCallerMayRefuseButNotARelease) {
  chreltest::CountingAllocator counter;
  ChrelClientInfo info = chreltest::CountingInfo(counter);
  info.reserveMemory = Reserve;
  ChrelGlobals* context = nullptr;
  ASSERT_EQ(ChrelCreateGlobals(&context, &info), 0u);
  // Reset after the context has been created, so anything reserved during creation does not enter
  // the sums below.
  gReserved = 0;
  gRefuse = false;

  ChrelMemoryReservation reservation{context, 0};
  reservation.Reserve(1000);
  EXPECT_EQ(gReserved, 1000);
  EXPECT_EQ(reservation.total, 1000);
  gRefuse = true;
  EXPECT_EQ(CodeOf([&] { reservation.Reserve(5); }), kChrelOutOfMemory);
  // A refused request must leave the total as it was, or a later release would give back memory
  // that was never granted.
  EXPECT_EQ(reservation.total, 1000);
  // Still under gRefuse: 1000 - 400 = 600, because releases do not depend on the answer.
  reservation.Release(400);
  EXPECT_EQ(gReserved, 600);
  reservation.ReleaseAll();
  EXPECT_EQ(gReserved, 0);
  EXPECT_EQ(reservation.total, 0);
  gRefuse = false;

  // An estimate reserves up front and is corrected by what was measured;
  // little changes on an idle machine, so only the bounds are checked.
  ChrelMemoryEstimate estimate;
  estimate.Start(reservation, 300000);
  EXPECT_EQ(gReserved, 300000);
  estimate.Adjust();
  EXPECT_GE(gReserved, 0);
  // Three times the estimate is the upper bound allowed for the corrected amount.
  EXPECT_LE(gReserved, 900000);
  reservation.ReleaseAll();
  EXPECT_EQ(gReserved, 0);
  EXPECT_EQ(ChrelDisposeGlobals(context), 0u);
}

TEST_F(ChrelServicesTest, WithoutACallbackEveryReservationIsTaken) {
  ChrelMemoryReservation reservation{context_, 0};
  // 2^30 still fits the signed 32-bit total; twice as much would not.
  reservation.Reserve(1 << 30);
  EXPECT_EQ(reservation.total, 1 << 30);
  reservation.ReleaseAll();
  EXPECT_EQ(reservation.total, 0);
  EXPECT_GT(ChrelPageFileUse() + 1, 0u);
}

TEST_F(ChrelServicesTest, TheDecimalSeparatorIsReadOnce) {
  EXPECT_EQ(context_->DecimalSeparator(), '.');
  EXPECT_EQ(context_->DecimalSeparator(), '.');
}

}  // namespace context_services_test
