// What the process's tracking loop asks of a mouse tracker: the press that
// started it, one step per message, an idle step, and the finish when the
// button comes up.
#pragma once

#include <cstdint>

namespace Ormund {

class CMouseEvent;
class CMouseButtonEvent;

inline constexpr uint32_t kTrackerWantsIdle = 0x400;

class CTrackerLoop {
 public:
  virtual ~CTrackerLoop();
  virtual const CMouseButtonEvent& GetMouseDownEvent() const = 0;
  virtual bool TrackStep(const CMouseEvent& event) = 0;
  virtual void TrackIdle(double now) = 0;
  virtual bool Finish() = 0;
  // Tracking (0x1) and wanting idle steps (0x400).
  virtual uint32_t GetTrackerFlags() const = 0;
};

}  // namespace Ormund
