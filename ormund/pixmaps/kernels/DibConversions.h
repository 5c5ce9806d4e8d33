// Conversions of planar 8-bit pixmaps into the bitmaps the drawing port
// hands to the system's alpha blend: 32-bit pixels of blue, green, red and
// alpha bytes with colour premultiplied through the blend table, or 8-bit
// inverted grey. Each describes the source rectangle and the bitmap
// rectangle (both clipped to their pixmaps) and converts their overlap:
// pixel (x, y) of one pairs with pixel (x, y) of the other.
#pragma once

#include "ormund/core/CGeometry.h"

namespace Ormund {
class CBasicPixmap;
}

namespace Ormund::kernels {

// 1 plane (grey) into an 8-bit bitmap: 255 - grey.
void PlanesToDibGray8(const CBasicPixmap& source, CBasicPixmap& bitmap, const CRect& sourceRect,
                      const CRect& bitmapRect);
// 2 planes (grey, alpha): blue = green = red = grey x alpha; alpha.
void PlanesToDibGrayAlpha8(const CBasicPixmap& source, CBasicPixmap& bitmap,
                           const CRect& sourceRect, const CRect& bitmapRect);
// 3 planes: colour copied, the alpha byte left alone.
void PlanesToDibRgb8(const CBasicPixmap& source, CBasicPixmap& bitmap, const CRect& sourceRect,
                     const CRect& bitmapRect);
// 4 planes: colour x alpha; alpha.
void PlanesToDibRgba8(const CBasicPixmap& source, CBasicPixmap& bitmap, const CRect& sourceRect,
                      const CRect& bitmapRect);
// 1 plane (mask) over a bitmap that already holds colour: colour x mask;
// alpha = mask.
void PremultiplyDib8(const CBasicPixmap& mask, CBasicPixmap& bitmap, const CRect& maskRect,
                     const CRect& bitmapRect);

}  // namespace Ormund::kernels
