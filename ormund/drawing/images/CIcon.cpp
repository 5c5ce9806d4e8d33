/*
 * Owns an icon handle, loaded from the resources or taken over, and destroys it at the end. Both
 * constructors finish in ReadSize, whose result also shapes the region GetIconRegion gives.
 */
#include "ormund/drawing/images/CIcon.h"

#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/images/CBitmap.h"
#include "platform/ui/icons.h"

namespace Ormund {

CIcon::CIcon(uint32_t resourceID, int32_t cx, int32_t cy) {
  const platform::AnyHandle loaded =
      platform::LoadImage(ResourceModule(), platform::NumericResourceKey(resourceID),
                          platform::ImageType::kIcon, cx, cy, platform::kLrDefaultColor);
  fIcon = platform::HandleCast<platform::HandleKind::kIcon>(loaded);
  if (!fIcon) ThrowLastImageError();
  ReadSize();
}

CIcon::CIcon(platform::IconHandle icon) : fIcon(icon) { ReadSize(); }

CIcon::~CIcon() {
  if (fIcon) (void)platform::DestroyIcon(fIcon);
  fIcon = {};
}

void CIcon::GetIconRegion(CRegion& out) const {
  if (fIcon)
    out.SetRectCoords(0, 0, fWidth, fHeight);
  else
    out.SetEmpty();
}

void CIcon::ReadSize() {
  // The size stays 0 by 0 when there is no icon or its details can't be read.
  fWidth = 0;
  fHeight = 0;
  platform::IconInfo info;
  if (!fIcon || !platform::GetIconInfo(fIcon, info)) return;
  platform::BitmapDesc desc;
  if (info.color) {
    if (platform::GetObject(info.color, desc)) {
      fWidth = desc.width;
      fHeight = desc.height;
    }
  } else if (platform::GetObject(info.mask, desc)) {
    // A monochrome icon stacks its two masks.
    fWidth = desc.width;
    // A 32 by 32 monochrome icon has a mask 64 high, which halves to 32.
    fHeight = desc.height / 2;
  }
  // GetIconInfo makes new bitmaps that the caller must delete; without this every icon constructed
  // would leak them.
  if (info.color) (void)platform::DeleteObject(info.color);
  if (info.mask) (void)platform::DeleteObject(info.mask);
}

}  // namespace Ormund
