// A drawing-layer bitmap with its width and height, owned: copies
// duplicate the bitmap, so every record frees only its own. Inks and pens
// keep their pattern bitmaps in one; bitmaps also load from the program's
// resources.
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"

namespace Ormund {

class CBitmap {
 public:
  CBitmap() = default;
  // Takes ownership of the bitmap; its size is read from it.
  explicit CBitmap(platform::BitmapHandle bitmap);
  // The bitmap resource of that number at its own size; a missing or
  // damaged resource raises CSystemError with the last error (14 when none).
  explicit CBitmap(uint32_t resourceID);
  // A duplicate of the other's bitmap (null stays null); a refused copy
  // raises CSystemError.
  CBitmap(const CBitmap& other);
  CBitmap& operator=(const CBitmap& other);
  ~CBitmap() { Clear(); }

  // Deletes the bitmap; width and height become 0.
  void Clear();

  platform::BitmapHandle GetHandle() const { return fBitmap; }
  int32_t GetWidth() const { return fWidth; }
  int32_t GetHeight() const { return fHeight; }

 private:
  platform::BitmapHandle fBitmap;
  int32_t fWidth = 0;
  int32_t fHeight = 0;
};

// Raises CSystemError with the thread's last error, or 14 (out of memory)
// when the system left none: what a refused image load or copy reports.
[[noreturn]] void ThrowLastImageError();

}  // namespace Ormund
