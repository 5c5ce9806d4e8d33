// What the framework core keeps of mouse trackers: the process-wide running
// tracker and each tracker's state bits. CTracker, the modal tracking loop,
// derives from CTrackerBase and calls the protected steps from its loop.
#pragma once

#include "ormund/core/CFlags.h"

namespace Ormund {

// Set while the tracking loop runs, from its start to its finish or end
// (state bit 0x1): the one record of it that the loop and the press and key
// routes all read.
inline constexpr FlagWord kTrackerTrackingBit = 0x1;
// Set while the tracker takes further button presses (state bit 0x200).
inline constexpr FlagWord kTrackerTakesPresses = 0x200;
// The construction option the option setter copies into kTrackerTakesPresses.
inline constexpr FlagWord kTrackerOptionTakesPresses = 0x8;

class CTrackerBase {
 public:
  CTrackerBase() = default;
  // Clears the running tracker when it is still this one.
  virtual ~CTrackerBase();
  CTrackerBase(const CTrackerBase&) = delete;
  CTrackerBase& operator=(const CTrackerBase&) = delete;

  // The tracker whose tracking loop runs, or null. Used on the interface
  // thread only.
  static CTrackerBase* Current();

  bool IsTracking() const { return TestAnyFlags(state_, kTrackerTrackingBit); }
  bool TakesPresses() const { return TestAnyFlags(state_, kTrackerTakesPresses); }
  FlagWord GetState() const { return state_; }

 protected:
  // The start of the tracking loop: this becomes the running tracker.
  void BeginTracking();
  // Clears the tracking bit only: the loop ends after its pass, while this
  // stays the running tracker for the hooks that follow.
  void FinishTracking();
  // Clears the running tracker and the tracking bit.
  void EndTracking();
  // Sets or clears kTrackerTakesPresses from kTrackerOptionTakesPresses.
  void ApplyOptions(FlagWord options);

 private:
  FlagWord state_ = 0;
};

// Where the window layer sends a left-button press.
enum class LeftButtonRoute {
  Window,   // no tracker runs: the window handles the press itself
  Tracker,  // the running tracker tracks and takes presses
  Nobody    // a tracker runs but does not take presses
};
LeftButtonRoute RouteLeftButtonDown();

}  // namespace Ormund
