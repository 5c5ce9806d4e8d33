// What the framework core keeps of mouse trackers: the process-wide running
// tracker and each tracker's state bits. CTracker, the modal tracking loop,
// derives from CTrackerBase and calls the protected steps from its loop.
#pragma once

#include "ormund/core/CFlags.h"

namespace Ormund {

inline constexpr FlagWord kTrackerTrackingBit = 0x1;
inline constexpr FlagWord kTrackerStateBit200 = 0x200;
// The option bit that the option setter copies into state bit 0x200.
inline constexpr FlagWord kTrackerOptionBit8 = 0x8;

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
  bool TestState200() const { return TestAnyFlags(state_, kTrackerStateBit200); }
  FlagWord GetState() const { return state_; }

 protected:
  // The start of the tracking loop: this becomes the running tracker.
  void BeginTracking();
  // Clears the running tracker and the tracking bit.
  void EndTracking();
  // Sets or clears state bit 0x200 from option bit 0x8.
  void ApplyOptions(FlagWord options);

 private:
  FlagWord state_ = 0;
};

// Where the window layer sends a left-button press.
enum class LeftButtonRoute {
  Window,   // no tracker runs: the window handles the press itself
  Tracker,  // the running tracker has bits 0x200 and 0x1 set
  Nobody    // a tracker runs but does not take presses
};
LeftButtonRoute RouteLeftButtonDown();

}  // namespace Ormund
