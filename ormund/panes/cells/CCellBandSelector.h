// The mouse tracker that selects the cells of a cell sheet inside a
// dragged rectangle, adding to the selection there was when Shift or
// Control was held at the press. A sheet starts it from its press
// handling; none of the framework's panes does by itself.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/windows/tracking/CTracker.h"

namespace Ormund {

class CCellSheet;

class CCellBandSelector : public CTracker {
 public:
  explicit CCellBandSelector(CCellSheet* sheet);

  // The steps, in the sheet's coordinates.
  void Begin(const CMouseEvent& press);
  void MoveTo(const CPoint& point);
  void End();

  [[nodiscard]] const CRect& GetBand() const { return fBand; }

  // ---- CTracker ----
  void BeginTracking() override { Begin(GetStartEvent()); }
  bool ContinueTracking(bool moved, bool) override;
  void StopTracking(bool) override { End(); }
  void DrawViewTree(const CDrawArea& area) override;

 private:
  void ApplyBand(uint32_t notification);

  CCellSheet* fSheet;
  std::vector<uint8_t> fStart;
  std::vector<uint8_t> fBase;
  std::vector<uint8_t> fCurrent;
  CRect fBand;
  CPoint fPress;
};

}  // namespace Ormund
