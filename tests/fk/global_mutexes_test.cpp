// The engine's process-wide state takes the named mutexes of the DNG
// layer's table, not copies of its own: while one thread holds a mutex of
// the table, another thread that reaches the state it guards waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "dng/base/dng_global_mutexes.h"
#include "fk/host/fk_negative_cache.h"
#include "fk/host/fk_settings_database.h"
#include "fk/runtime/fk_scratch.h"
#include "fk/settings/fk_folder_lists.h"

namespace global_mutexes_test {

// Holds `mutex` while another thread runs `touch`. True when `touch` had
// not finished by the time the mutex was let go and finished after.
bool WaitsFor(dng_mutex& mutex, const std::function<void()>& touch) {
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  bool finishedWhileHeld = false;
  std::thread other;
  {
    dng_mutex_guard hold(mutex);
    other = std::thread([&] {
      started = true;
      try {
        touch();
      } catch (...) {
        // Only the waiting is asked about.
      }
      done = true;
    });
    while (!started) std::this_thread::yield();
    // Time for a touch that takes another lock to run to its end; a touch
    // that waits for this one cannot end however long this is.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    finishedWhileHeld = done;
  }
  other.join();
  return !finishedWhileHeld && done;
}

TEST(GlobalMutexes, EngineStateWaitsForTheMutexOfTheTable) {
  struct Case {
    const char* what;
    dng_mutex& mutex;
    std::function<void()> touch;
  };
  const Case cases[] = {
      {"tiles and scratch", gFKTileMutex, [] { fk_scratch_lock lock; }},
      {"tone-curve presets", gParsedCurveMutex,
       [] { (void)CurvePresetCount(true); }},
      {"external profiles", sExternalProfilesMutex,
       [] { (void)EnsureExternalProfileList(); }},
      {"settings presets", gSettingsPresetsMutex,
       [] { (void)GetSettingsPresetList(); }},
      {"local-correction presets", gLocalCorrectionPresetsMutex,
       [] { (void)GetLocalCorrectionPresetList(); }},
      {"settings database", gRawDatabaseMutex,
       [] { ResetSettingsDatabaseLookupForTesting(); }},
      {"negative cache", gFKNegativeCacheMutex,
       [] { (void)NegativeCacheExists(); }},
      {"negative-cache thread", gFKNegativeCacheThreadMutex,
       [] { WaitForNegativeCacheIdle(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(WaitsFor(c.mutex, c.touch));
  }
}

}  // namespace global_mutexes_test
