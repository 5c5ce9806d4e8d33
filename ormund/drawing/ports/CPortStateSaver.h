// Saves a port's origin and clip for a scope and puts them back at its end.
#pragma once

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/regions/CRegion.h"

namespace Ormund {

class CSystemPort;

class CPortStateSaver {
 public:
  explicit CPortStateSaver(CSystemPort& port);
  ~CPortStateSaver();
  CPortStateSaver(const CPortStateSaver&) = delete;
  CPortStateSaver& operator=(const CPortStateSaver&) = delete;

  const CPoint& GetOrigin() const { return fOrigin; }
  const CRegion& GetClip() const { return fClip; }

 private:
  CSystemPort& fPort;
  CPoint fOrigin;
  CRegion fClip;
};

}  // namespace Ormund
