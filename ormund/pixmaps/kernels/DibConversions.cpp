/*
 * Turns planar 8-bit samples into interleaved bitmap bytes. Each public function supplies only the
 * rule for one pixel, while Convert fetches the buffers, limits the loops to the overlap and
 * passes in the plane rows and the output position. Rules that need a product look it up in the
 * shared blend table, which is fetched once before the loops.
 */
#include "ormund/pixmaps/kernels/DibConversions.h"

#include "ormund/core/CPixelBuffer.h"
#include "ormund/pixmaps/kernels/CBlendTable.h"
#include "ormund/pixmaps/raster/CPixmap.h"

namespace Ormund::kernels {

namespace {

// Runs put(source samples of plane 0..n-1 at x, bitmap pixel) over the
// overlap of the two described rectangles. The overlap, not the bitmap's
// size alone: a source rectangle cut at its pixmap's edge is smaller.
template <int kPlanes, int kPixelBytes, class Put>
void Convert(const CBasicPixmap& source, CBasicPixmap& bitmap, const CRect& sourceRect,
             const CRect& bitmapRect, Put put) {
  CPixelBuffer from;
  CPixelBuffer to;
  // A source that yields fewer planes than the rule reads leaves the bitmap untouched; extra
  // planes are ignored.
  if (source.GetPlaneForRect(from, sourceRect, 0, -1) < kPlanes) return;
  if (bitmap.GetPlaneForRect(to, bitmapRect, 0, -1) < 1) return;
  const int32_t width = from.GetWidth() < to.GetWidth() ? from.GetWidth() : to.GetWidth();
  const int32_t height = from.GetHeight() < to.GetHeight() ? from.GetHeight() : to.GetHeight();
  const uint8_t* planes[kPlanes];
  for (int32_t y = 0; y < height; ++y) {
    // Each row is found afresh from its plane's start, and the 64-bit product keeps y times the
    // row bytes from overflowing on large pixmaps.
    for (int p = 0; p < kPlanes; ++p)
      planes[p] = from.PlaneAddress(p) + int64_t{y} * from.GetRowBytes();
    uint8_t* out = to.PlaneAddress(0) + int64_t{y} * to.GetRowBytes();
    for (int32_t x = 0; x < width; ++x) put(planes, x, out + x * kPixelBytes);
  }
}

}  // namespace

void PlanesToDibGray8(const CBasicPixmap& source, CBasicPixmap& bitmap, const CRect& sourceRect,
                      const CRect& bitmapRect) {
  // The grey bitmap's palette runs from white down to black.
  Convert<1, 1>(
      source, bitmap, sourceRect, bitmapRect,
      [](const uint8_t* const* s, int32_t x, uint8_t* d) { d[0] = uint8_t(255 - s[0][x]); });
}

void PlanesToDibGrayAlpha8(const CBasicPixmap& source, CBasicPixmap& bitmap,
                           const CRect& sourceRect, const CRect& bitmapRect) {
  const CBlendTable& t = *GetBlendTable();
  Convert<2, 4>(source, bitmap, sourceRect, bitmapRect,
                [&t](const uint8_t* const* s, int32_t x, uint8_t* d) {
                  // Alpha picks the table row and grey the column: grey 200 under alpha 128 gives
                  // (128 x 200 + 127) / 255 = 100 in all three colour bytes.
                  const uint8_t a = s[1][x];
                  d[0] = d[1] = d[2] = t(a, s[0][x]);
                  d[3] = a;
                });
}

void PlanesToDibRgb8(const CBasicPixmap& source, CBasicPixmap& bitmap, const CRect& sourceRect,
                     const CRect& bitmapRect) {
  Convert<3, 4>(source, bitmap, sourceRect, bitmapRect,
                [](const uint8_t* const* s, int32_t x, uint8_t* d) {
                  // Planes run red, green, blue while the bitmap bytes run the other way, so plane
                  // 2 lands in byte 0.
                  d[0] = s[2][x];
                  d[1] = s[1][x];
                  d[2] = s[0][x];
                });
}

void PlanesToDibRgba8(const CBasicPixmap& source, CBasicPixmap& bitmap, const CRect& sourceRect,
                      const CRect& bitmapRect) {
  const CBlendTable& t = *GetBlendTable();
  Convert<4, 4>(source, bitmap, sourceRect, bitmapRect,
                [&t](const uint8_t* const* s, int32_t x, uint8_t* d) {
                  // The three colours share one alpha, so one row serves them all. Row 255 returns
                  // samples unchanged and row 0 returns 0.
                  const uint8_t* row = t.Row(s[3][x]);
                  d[0] = row[s[2][x]];
                  d[1] = row[s[1][x]];
                  d[2] = row[s[0][x]];
                  d[3] = s[3][x];
                });
}

void PremultiplyDib8(const CBasicPixmap& mask, CBasicPixmap& bitmap, const CRect& maskRect,
                     const CRect& bitmapRect) {
  const CBlendTable& t = *GetBlendTable();
  Convert<1, 4>(mask, bitmap, maskRect, bitmapRect,
                [&t](const uint8_t* const* s, int32_t x, uint8_t* d) {
                  // Colour is read from the bitmap and written back to it, so this must run once
                  // per fill of colour: 200 under mask 128 becomes 100, and a second pass would
                  // make it 50.
                  const uint8_t* row = t.Row(s[0][x]);
                  d[0] = row[d[0]];
                  d[1] = row[d[1]];
                  d[2] = row[d[2]];
                  d[3] = s[0][x];
                });
}

}  // namespace Ormund::kernels
