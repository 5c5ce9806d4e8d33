// An icon of the drawing layer with its width and height, owned: the
// record destroys its icon. Icons come from the program's resources at a
// chosen size, or from an icon handle the record takes over; ports draw
// them (DrawIcon).
#pragma once

#include <cstdint>

#include "ormund/drawing/regions/CRegion.h"
#include "platform/ui/gdi.h"

namespace Ormund {

class CIcon {
 public:
  CIcon() = default;
  // The icon resource of that number at cx x cy; a missing or damaged
  // resource raises CSystemError with the last error (14 when none).
  CIcon(uint32_t resourceID, int32_t cx, int32_t cy);
  // Takes ownership of the icon; its size is read from it.
  explicit CIcon(platform::IconHandle icon);
  CIcon(const CIcon&) = delete;
  CIcon& operator=(const CIcon&) = delete;
  ~CIcon();

  platform::IconHandle GetHandle() const { return fIcon; }
  int32_t GetWidth() const { return fWidth; }
  int32_t GetHeight() const { return fHeight; }

  // (0, 0, width, height) with an icon, else empty.
  void GetIconRegion(CRegion& out) const;

 private:
  void ReadSize();

  platform::IconHandle fIcon;
  int32_t fWidth = 0;
  int32_t fHeight = 0;
};

}  // namespace Ormund
