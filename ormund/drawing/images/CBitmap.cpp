/*
 * Owns a bitmap handle along with its size, and turns failed loads and copies into CSystemError.
 * Every copy goes through Duplicate, so no two records made by copying share a handle, and Clear
 * is the one place that deletes it.
 */
#include "ormund/drawing/images/CBitmap.h"

#include "ormund/core/CException.h"
#include "ormund/core/CResourceFile.h"
#include "platform/syserror.h"
#include "platform/ui/icons.h"

namespace Ormund {

namespace {

platform::BitmapHandle Duplicate(platform::BitmapHandle bitmap) {
  if (!bitmap) return {};
  // Zero width and height keep the source's size.
  platform::BitmapHandle copy = platform::CopyImage(bitmap, 0, 0);
  if (!copy) ThrowLastImageError();
  return copy;
}

platform::BitmapHandle LoadBitmapResource(uint32_t resourceID) {
  const platform::AnyHandle loaded =
      platform::LoadImage(ResourceModule(), platform::NumericResourceKey(resourceID),
                          platform::ImageType::kBitmap, 0, 0, platform::kLrDefaultColor);
  const auto bitmap = platform::HandleCast<platform::HandleKind::kBitmap>(loaded);
  if (!bitmap) ThrowLastImageError();
  return bitmap;
}

}  // namespace

void ThrowLastImageError() {
  // Read at once, before another system call can replace the code.
  const uint32_t code = platform::GetLastError();
  throw CSystemError(code ? code : platform::kErrorOutOfMemory);
}

CBitmap::CBitmap(platform::BitmapHandle bitmap) : fBitmap(bitmap) {
  platform::BitmapDesc desc;
  // If the size can't be read it stays 0 by 0, yet the handle is still owned and deleted later.
  if (bitmap && platform::GetObject(bitmap, desc)) {
    fWidth = desc.width;
    fHeight = desc.height;
  }
}

CBitmap::CBitmap(uint32_t resourceID) : CBitmap(LoadBitmapResource(resourceID)) {}

CBitmap::CBitmap(const CBitmap& other)
    : fBitmap(Duplicate(other.fBitmap)), fWidth(other.fWidth), fHeight(other.fHeight) {}

CBitmap& CBitmap::operator=(const CBitmap& other) {
  // Needed for more than speed: on self-assignment Clear would zero the very width and height
  // copied afterwards.
  if (&other == this) return *this;
  // Duplicate first: a refused copy leaves this record as it was.
  platform::BitmapHandle copy = Duplicate(other.fBitmap);
  Clear();
  fBitmap = copy;
  fWidth = other.fWidth;
  fHeight = other.fHeight;
  return *this;
}

void CBitmap::Clear() {
  fWidth = 0;
  fHeight = 0;
  if (fBitmap) (void)platform::DeleteObject(fBitmap);
  // Reset so that the destructor, which also calls Clear, does not delete the bitmap twice.
  fBitmap = {};
}

}  // namespace Ormund
