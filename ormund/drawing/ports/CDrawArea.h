// What a view's drawing receives: the port to draw through and the region
// to update, in that port's local coordinates. The area never owns the
// port; it frees only its region.
#pragma once

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/regions/CRegion.h"

namespace Ormund {

class CSystemPort;

class CDrawArea {
 public:
  CDrawArea() = default;
  CDrawArea(CSystemPort* port, const CRegion& region) : fPort(port), fRegion(region) {}
  // The other area's port with a new region.
  CDrawArea(const CDrawArea& other, const CRegion& region) : fPort(other.fPort), fRegion(region) {}
  CDrawArea(const CDrawArea& other) = default;
  CDrawArea& operator=(const CDrawArea& other) = default;
  ~CDrawArea() = default;

  CSystemPort* GetPort() const { return fPort; }
  const CRegion& GetRegion() const { return fRegion; }
  void SetRegion(const CRegion& region) { fRegion = region; }
  CRect GetBoundsRect() const { return fRegion.GetBoundsRect(); }

 private:
  CSystemPort* fPort = nullptr;
  CRegion fRegion;
};

}  // namespace Ormund
