// A drawing port over the whole screen for feedback drawn across windows
// (drag outlines): port (0, 0) is the top-left of its bounds on the screen,
// and nothing reaches the screen outside the monitors' usable areas.
#pragma once

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/ports/CScreenPort.h"
#include "platform/ui/handles.h"

namespace Ormund {

class CDesktopPort : public CScreenPort {
 public:
  // The union of all monitors.
  CDesktopPort();
  explicit CDesktopPort(const CRect& bounds);
  ~CDesktopPort() override;

  platform::DcHandle GetDC() override { return fDC; }
  platform::DcHandle GetHDC() { return fDC; }
  void GetBounds(CRect& out) override;
  void GetLocalBounds(CRect& out) override;
  void GetScreenOffset(CPoint& out) override;
  void GetOrigin(CPoint& out) override;
  void SetOrigin(const CPoint& origin) override;
  void GetClip(CRegion& out) override;
  void SetClip(const CRegion& clip) override;
  void RestoreOriginAndClip(const CPoint& origin, const CRegion& clip) override;

  const CRect& GetScreenBoundsRect() const { return fBounds; }

 private:
  void Open();

  platform::DcHandle fDC;
  CRect fBounds;
};

}  // namespace Ormund
