// The two drags of a zoom pane, usable on any view that scrolls: the zoom
// marquee, a one-pixel frame with moving dashes drawn over the view's own
// drawing while the pointer spans it, and the hand, which moves the view's
// content with the pointer, on one axis when the directions or Shift say so.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CPattern.h"
#include "ormund/windows/tracking/CTracker.h"

namespace Ormund {

class CSystemPort;

class CZoomTracker : public CTracker {
 public:
  CZoomTracker(CView* view, uint32_t options);

  // ---- CTracker ----
  void ShiftPoints(int32_t dx, int32_t dy) override;
  void DrawViewTree(const CDrawArea& area) override;
  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  bool HandleIdle(double now) override;
  void StopTracking(bool aborted) override;

  // ---- Slots ----
  // The rectangle spanned by the press and the pointer, both inside.
  virtual void GetMarquee(CRect& out) const { out = fMarquee; }
  // Paints the dashed ring of the rectangle, limited to near the region.
  virtual void DrawMarquee(const CRect& rect, const CRegion& region);

  // The dashes of a phase 0-7: rows 0x87, 0xC3 ... 0x0F starting at row
  // `phase`, so that each phase moves them one pixel along.
  [[nodiscard]] static CPattern AntsPattern(int32_t phase);
  // The seconds between two phases while the pointer rests.
  static constexpr double kPhaseSeconds = 0.05;

  const CRect& GetDrawnMarquee() const { return fDrawnMarquee; }
  int32_t GetPhase() const { return fPhase; }

 private:
  // Redraws the view in the area through its tree entry, which comes back
  // to DrawViewTree while tracking: the view, then the current marquee.
  void RedrawThroughView(const CRect& area);

  CRect fMarquee;
  CRect fDrawnMarquee;
  double fPhaseTime = 0;
  int32_t fPhase = 0;
  CSystemPort* fDrawPort = nullptr;
};

// Directions of a panner.
inline constexpr uint32_t kPan_Horizontal = 1;
inline constexpr uint32_t kPan_Vertical = 2;

class CPanner : public CTracker {
 public:
  // Directions from bits 1 and 2; bits 4, 8 and 16 ask for keys, further
  // presses and idle calls as for any tracker. It never auto-scrolls.
  CPanner(CView* view, uint32_t options);

  // ---- CTracker ----
  bool TrackStep(const CMouseEvent& event) override;
  void Track(const CMouseButtonEvent& mouseDown) override;

  // ---- Slots ----
  // After each pan step; false ends the drag.
  virtual bool ContinuePanning() { return true; }

  uint32_t GetPanDirections() const { return fPanDirections; }

 private:
  uint32_t fPanDirections = 0;
  CPoint fStartOrigin;
  CPoint fStartPosition;
  CPoint fLastPosition;
  CPoint fTargetPosition;
};

}  // namespace Ormund
