// Drags a slider's thumb: a press on the track engages the drag (a press
// on the thumb keeps the thumb where it was grabbed), the value follows
// the pointer while it stays in the slider's tracking area and shows the
// start value again outside it, and each stage goes up the slider's chain
// as a value message (6 engaged, 7 changed, 2 ended with a new value, 8
// ended, 9 held, for sliders marked as slider parts). An abort restores
// the start value. A drag ends the click sequence, so the press of the
// next drag never completes a double click (which resets the slider).
#pragma once

#include <cstdint>

#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/tracking/CTracker.h"

namespace Ormund {

class CCustomSlider;

class CSliderTracker : public CTracker {
 public:
  // Track takes the press as the slider's press handler has it: in the
  // slider's coordinates, with the port focused on the slider.
  explicit CSliderTracker(CCustomSlider* slider);
  ~CSliderTracker() override;

  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  // The idle step of sliders that asked for them.
  bool HandleIdle(double time) override;
  void StopTracking(bool aborted) override;

  bool IsEngaged() const { return fEngaged; }
  bool IsInside() const { return fInside; }
  int32_t GetGrabOffset() const { return fGrabOffset; }

 private:
  int32_t Along(const CPoint& p) const;
  // Position and value for the pointer: followed inside the tracking
  // area, the saved ones outside.
  void Follow(const CPoint& pointer, int32_t& position, CNumber& value) const;
  static uint32_t WithFlag(uint32_t flags, uint32_t flag, bool on) {
    return on ? (flags | flag) : (flags & ~flag);
  }
  void Send(uint32_t code, const CMouseEvent& event, CNumber now, CNumber previous);

  CCustomSlider* fSlider;
  uint32_t fSavedFlags = 0;
  CNumber fSavedValue;
  int32_t fSavedPosition = 0;
  int32_t fGrabOffset = 0;
  bool fEngaged = false;
  bool fInside = false;
  // The pointer left the press's click reach: a drag, not a click.
  bool fDragged = false;
};

}  // namespace Ormund
