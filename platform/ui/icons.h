// Icons and bitmap resources. An icon is a 32-bit colour bitmap (alpha
// when any pixel has some) plus a 1-bit mask (set bits transparent); a
// monochrome icon has no colour bitmap and a mask twice as high (the AND
// half over the XOR half). Icons load from classic icon-directory
// resources (type "ICON"; PNG entries are skipped), the exact size if
// present, else the nearest larger entry area-averaged; bitmaps from BMP
// resources (type "BITMAP", with or without the file header). A null
// module stands for the system's own stock icons.
#pragma once

#include <cstdint>

#include "platform/resources.h"
#include "platform/ui/gdi.h"

namespace platform {

enum class ImageType : uint32_t { kBitmap = 0, kIcon = 1 };

inline constexpr uint32_t kLrDefaultColor = 0x0000;
inline constexpr uint32_t kLrDefaultSize = 0x0040;  // a zero size means the system icon size
inline constexpr uint32_t kLrShared = 0x8000;       // accepted; every load is the caller's own

// The stock icons of a null module.
inline constexpr uint32_t kIdiError = 32513;
inline constexpr uint32_t kIdiQuestion = 32514;
inline constexpr uint32_t kIdiWarning = 32515;
inline constexpr uint32_t kIdiInformation = 32516;

// An icon handle or a bitmap handle by type; null when the resource is
// missing (last error 1814) or damaged (13). A zero size is the resource's
// own (first entry), or with kLrDefaultSize the system icon size.
[[nodiscard]] AnyHandle LoadImage(const CResourceTable* module, const ResourceKey& name,
                                  ImageType type, int32_t cx, int32_t cy, uint32_t flags);

struct IconInfo {
  bool icon = true;
  uint32_t xHotspot = 0;
  uint32_t yHotspot = 0;
  BitmapHandle mask;
  BitmapHandle color;  // null for a monochrome icon
};
// Copies of the icon's bitmaps, which the caller deletes.
bool GetIconInfo(IconHandle icon, IconInfo& out);
// An icon from copies of the bitmaps: colour (any depth) and mask of one
// size, or a mask alone holding both halves.
[[nodiscard]] IconHandle CreateIconIndirect(const IconInfo& info);
bool DestroyIcon(IconHandle icon);
// An independent icon; a zero size keeps the icon's, another is
// area-averaged.
[[nodiscard]] IconHandle CopyImage(IconHandle icon, int32_t cx, int32_t cy);

inline constexpr uint32_t kDiMask = 0x0001;
inline constexpr uint32_t kDiImage = 0x0002;
inline constexpr uint32_t kDiNormal = 0x0003;
inline constexpr uint32_t kDiDefaultSize = 0x0008;
// Draws at (x, y) stretched to cx x cy (0: the icon's size, or the system
// size with kDiDefaultSize). An icon with alpha blends over the
// destination; others AND the mask, then XOR the colour. A flicker brush
// fills the area first. Frame index: 0 only.
bool DrawIconEx(DcHandle dc, int32_t x, int32_t y, IconHandle icon, int32_t cx, int32_t cy,
                uint32_t step, BrushHandle flickerBrush, uint32_t flags);

}  // namespace platform
