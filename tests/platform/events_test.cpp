/*
 * Checks the event object and the wait for a whole group of events. The constructor's first
 * argument selects manual reset and the second the initial state. A successful wait clears an
 * auto-reset event, while a manual-reset one stays set until Reset.
 */
#include "platform/events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sync.h"

namespace events_test {

using platform::Event;
using platform::WaitResult;

TEST(Event, AutoResetLetsOneWaitThrough) {
  Event event(false, true);
  EXPECT_EQ(event.Wait(0), WaitResult::kSignalled);
  EXPECT_FALSE(event.IsSet()) << "the wait cleared it";
  EXPECT_EQ(event.Wait(10), WaitResult::kTimedOut);
  // Two sets with no wait between them leave one signal, so the second wait below times out.
  event.Set();
  event.Set();
  EXPECT_EQ(event.Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(event.Wait(0), WaitResult::kTimedOut) << "sets do not count";
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event event(true, false);
  EXPECT_EQ(event.Wait(0), WaitResult::kTimedOut);
  event.Set();
  EXPECT_EQ(event.Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(event.Wait(platform::kWaitInfinite), WaitResult::kSignalled);
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_EQ(event.Wait(0), WaitResult::kTimedOut);
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  Event event(true, false);
  std::atomic<int> through{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      if (event.Wait(platform::kWaitInfinite) == WaitResult::kSignalled) ++through;
    });
  // Some threads may reach their wait only after this call. They still get through because the
  // event stays set, so the count is 4 in either case.
  event.Set();
  for (auto& t : threads) t.join();
  EXPECT_EQ(through.load(), 4);
}

TEST(WaitForAllEvents, ReturnsOnceEveryEventWasSet) {
  // `owned` keeps the events alive at fixed addresses, and `events` is the array of plain pointers
  // the wait takes.
  std::vector<std::unique_ptr<Event>> owned;
  std::vector<Event*> events;
  for (int i = 0; i < 5; ++i) {
    owned.push_back(std::make_unique<Event>(false, false));
    events.push_back(owned.back().get());
  }
  EXPECT_EQ(platform::WaitForAllEvents(events.data(), events.size(), 20), WaitResult::kTimedOut);
  std::vector<std::thread> threads;
  // The threads start from the last event to the first, so the wait cannot rely on array order.
  for (int i = 4; i >= 0; --i) threads.emplace_back([&, i] { events[size_t(i)]->Set(); });
  EXPECT_EQ(platform::WaitForAllEvents(events.data(), events.size(), platform::kWaitInfinite),
            WaitResult::kSignalled);
  for (auto& t : threads) t.join();
  for (Event* e : events) EXPECT_FALSE(e->IsSet()) << "auto-reset events are taken";
  // A group of none is complete at once, even with a zero timeout.
  EXPECT_EQ(platform::WaitForAllEvents(events.data(), 0, 0), WaitResult::kSignalled);
}

TEST(WaitForAllEvents, OneMissingEventTimesOut) {
  Event a(true, true), b(false, false);
  Event* events[] = {&a, &b};
  EXPECT_EQ(platform::WaitForAllEvents(events, 2, 15), WaitResult::kTimedOut);
  EXPECT_TRUE(a.IsSet()) << "a manual-reset event stays set";
}

}  // namespace events_test
