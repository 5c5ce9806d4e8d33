// Icon, picture, bitmap and pixmap drawing of the port, its scrolling and
// its copies from other ports. Each starts from the neutral DC. Pixmaps
// reach the port through the theme service's scratch images, converted to
// the layout the alpha blend takes.
#include "ormund/drawing/ports/CSystemPort.h"

#include <algorithm>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/SystemGeometry.h"
#include "ormund/drawing/graphics/CGraphic.h"
#include "ormund/drawing/images/CBitmap.h"
#include "ormund/drawing/images/CIcon.h"
#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/pixmaps/kernels/DibConversions.h"
#include "ormund/pixmaps/kernels/PixelDrivers.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/pixmaps/scaling/CPixScaler.h"
#include "platform/ui/blit.h"
#include "platform/ui/icons.h"

namespace Ormund {

namespace {

// The rectangle of an object's own size whose point at fractions (fx, fy)
// lies on the anchor.
CRect AnchoredRect(const CPoint& anchor, int32_t w, int32_t h, double fx, double fy,
                   RoundingFunction round) {
  // For a width of 32, fx = 0.5 and an anchor at x = 100 the offset is 16, so the rectangle runs
  // from 84 to 116. The far edges are built from the rounded near ones, which keeps the size
  // exactly w by h, so rounding cannot stretch the image.
  const int32_t left = anchor.x - ApplyThenTruncateToInt(double(w) * fx, round);
  const int32_t top = anchor.y - ApplyThenTruncateToInt(double(h) * fy, round);
  return CRect(left, top, left + w, top + h);
}

platform::BlendFunction SourceOver(bool perPixelAlpha) {
  // A constant alpha of 255 leaves the source at full strength. With an alphaFormat of 0 the blend
  // is an opaque copy; with kBlendSourceAlpha each pixel's own alpha counts, and its colours must
  // already be multiplied by it.
  platform::BlendFunction blend;
  blend.op = platform::kBlendSourceOver;
  blend.flags = 0;
  blend.constantAlpha = 255;
  blend.alphaFormat = perPixelAlpha ? platform::kBlendSourceAlpha : 0;
  return blend;
}

}  // namespace

platform::StretchMode CSystemPort::StretchModeFor(const CRect& source, const CRect& destination) {
  // One smaller side is enough: 100 by 50 into 200 by 40 counts as shrinking although the width
  // grows. Equal sizes do not.
  const bool shrinks =
      destination.Width() < source.Width() || destination.Height() < source.Height();
  return shrinks ? platform::StretchMode::kHalftone : platform::StretchMode::kBlackOnWhite;
}

// ---- Icons, pictures, bitmaps ----

void CSystemPort::DrawIcon(const CIcon& icon, const CRect& rect) {
  if (!icon.GetHandle()) return;
  const platform::DcHandle dc = PrepareDC();
  (void)platform::DrawIconEx(dc, rect.left, rect.top, icon.GetHandle(), rect.Width(), rect.Height(),
                             0, {}, platform::kDiNormal);
}

void CSystemPort::DrawIconAt(const CIcon& icon, const CPoint& anchor, double fx, double fy,
                             RoundingFunction round) {
  // The rectangle has the icon's own size, so the icon is placed by its anchor and not scaled.
  DrawIcon(icon, AnchoredRect(anchor, icon.GetWidth(), icon.GetHeight(), fx, fy, round));
}

void CSystemPort::DrawPicture(const CPicture& picture, const CRect& rect) {
  const CMemoryPixmap* pixmap = picture.GetPixmap();
  // A picture without a pixmap draws nothing. The whole pixmap is the source, so rect alone
  // decides the scale.
  if (pixmap) DrawPixmap(*pixmap, pixmap->GetBounds(), rect);
}

void CSystemPort::DrawPictureAt(const CPicture& picture, const CPoint& anchor, double fx, double fy,
                                RoundingFunction round) {
  DrawPicture(picture,
              AnchoredRect(anchor, picture.GetWidth(), picture.GetHeight(), fx, fy, round));
}

void CSystemPort::DrawPictureWithInk(const CPicture& picture, const CRect& rect, const CInk& ink,
                                     bool invert) {
  const CMemoryPixmap* pixmap = picture.GetPixmap();
  if (pixmap) DrawPixmapWithInk(*pixmap, pixmap->GetBounds(), rect, ink, invert);
}

void CSystemPort::DrawPictureWithInkAt(const CPicture& picture, const CPoint& anchor, double fx,
                                       double fy, RoundingFunction round, const CInk& ink,
                                       bool invert) {
  DrawPictureWithInk(picture,
                     AnchoredRect(anchor, picture.GetWidth(), picture.GetHeight(), fx, fy, round),
                     ink, invert);
}

void CSystemPort::DrawBitmap(const CBitmap& bitmap, const CRect& rect) {
  if (!bitmap.GetHandle()) return;
  const platform::DcHandle dc = PrepareDC();
  platform::BitmapDesc desc;
  // The size is read before the memory DC is created, so this early return has nothing to release.
  if (!platform::GetObject(bitmap.GetHandle(), desc)) return;
  const platform::DcHandle memory = platform::CreateCompatibleDC(dc);
  if (!memory) return;
  (void)platform::SetStretchBltMode(dc, StretchModeFor(CRect(0, 0, desc.width, desc.height), rect));
  // A bitmap can be a blit source only while selected into a memory DC. The earlier object goes
  // back in before the DC is deleted, because GDI does not let a bitmap be selected into a second
  // DC while it is still held by this one.
  const platform::AnyHandle previous = platform::SelectObject(memory, bitmap.GetHandle());
  (void)platform::StretchBlt(dc, rect.left, rect.top, rect.Width(), rect.Height(), memory, 0, 0,
                             desc.width, desc.height, platform::RasterOp::kSrcCopy);
  if (previous) (void)platform::SelectObject(memory, previous);
  (void)platform::DeleteDC(memory);
}

void CSystemPort::DrawBitmapAt(const CBitmap& bitmap, const CPoint& anchor, double fx, double fy,
                               RoundingFunction round) {
  DrawBitmap(bitmap, AnchoredRect(anchor, bitmap.GetWidth(), bitmap.GetHeight(), fx, fy, round));
}

// ---- Pixmaps ----

void CSystemPort::DrawPixmap(const CPixmap& pixmap, const CRect& source, const CRect& destination) {
  // The band arithmetic below relies on this test: the row size is a divisor, and the clamp needs
  // a height of at least 1.
  if (!source.HasArea() || !destination.HasArea()) return;
  const int32_t planes = pixmap.GetPlaneCount();
  // The plane count alone picks the layout: 1 is grey, 2 grey with alpha, 3 colour, 4 colour with
  // alpha. Any other count draws nothing.
  if (planes < 1 || planes > 4) return;
  CDrawTools* tools = CDrawTools::Instance(true);
  // The scratch area starts at (0, 0) and has the source's unscaled size; the blend at the end
  // does the scaling.
  const CRect area(0, 0, source.Width(), source.Height());
  CImage* image = planes == 1 ? tools->GetGrayScratchImage(area) : tools->GetScratchImage(area);
  CBasicPixmap& bitmap = image->GetImagePixmap();
  // Serves both routes below, the whole raster at once and one band at a time. The target
  // rectangle is in the scratch image's coordinates.
  const auto convert = [&](const CBasicPixmap& from, const CRect& fromRect, const CRect& to) {
    switch (planes) {
      case 1:
        kernels::PlanesToDibGray8(from, bitmap, fromRect, to);
        break;
      case 2:
        kernels::PlanesToDibGrayAlpha8(from, bitmap, fromRect, to);
        break;
      case 3:
        kernels::PlanesToDibRgb8(from, bitmap, fromRect, to);
        break;
      default:
        kernels::PlanesToDibRgba8(from, bitmap, fromRect, to);
        break;
    }
  };
  if (const auto* raster = dynamic_cast<const CBasicPixmap*>(&pixmap)) {
    convert(*raster, source, area);
  } else {
    // Tiled and virtual pixmaps: the conversions read one-block rasters, so
    // the source comes through one band of rows at a time.
    const CRect bounds = pixmap.GetBounds();
    if (source.left < bounds.left || source.top < bounds.top || source.right > bounds.right ||
        source.bottom > bounds.bottom)
      return;
    constexpr int64_t kBandBytes = int64_t{1} << 20;
    // Computed in 64 bits so that a wide row cannot overflow. The minimum of 1 keeps the divisor
    // nonzero for depths under 8 bits. A source 1024 wide with four planes of 8 bits takes 4096
    // bytes a row.
    const int64_t rowBytes =
        int64_t{source.Width()} * planes * std::max<int32_t>(1, pixmap.GetDepth() / 8);
    // 1048576 / 4096 gives 256 rows in that example. The lower limit of 1 lets a row larger than
    // the whole band budget through, and the upper one avoids a band taller than the source.
    const int32_t bandRows =
        int32_t(std::clamp<int64_t>(kBandBytes / rowBytes, 1, source.Height()));
    CMemoryPixmap band(pixmap.GetDepth(), source.Width(), bandRows, planes, 4, 0);
    for (int32_t top = source.top; top < source.bottom; top += bandRows) {
      // The last band may be shorter: 600 rows in bands of 256 go as 256, 256 and 88. The band
      // pixmap is reused, so only its first rows hold current data, which is why the copy and the
      // conversion are both limited to them.
      const int32_t rows = std::min(bandRows, source.bottom - top);
      const CRect from(source.left, top, source.right, top + rows);
      const CRect in(0, 0, source.Width(), rows);
      kernels::CopyPlanes(band, const_cast<CPixmap&>(pixmap), in, from, 0, planes, 0, planes);
      // Subtracting source.top turns a pixmap row into a scratch row: with source.top at 40 the
      // second band starts at row 296 and lands on scratch row 256.
      convert(band, in, CRect(0, top - source.top, area.right, top - source.top + rows));
    }
  }
  const bool alpha = planes == 2 || planes == 4;
  const platform::DcHandle dc = PrepareDC();
  (void)platform::SetStretchBltMode(dc, StretchModeFor(source, destination));
  (void)platform::AlphaBlend(dc, destination.left, destination.top, destination.Width(),
                             destination.Height(), image->GetDC(), 0, 0, area.right, area.bottom,
                             SourceOver(alpha));
}

void CSystemPort::DrawPixmapWithInk(const CPixmap& pixmap, const CRect& source,
                                    const CRect& destination, const CInk& ink, bool invert) {
  if (!source.HasArea() || !destination.HasArea()) return;
  const int32_t planes = pixmap.GetPlaneCount();
  if (planes < 1) return;
  // The scratch image is requested in destination coordinates, so the ink, the coverage and the
  // final blend all use the same rectangle without offsets.
  CImage* image = CDrawTools::Instance(true)->GetScratchImage(destination);
  // The ink covers the whole rectangle; the shape comes from the coverage alone.
  image->PaintRect(destination, ink);
  // The pixmap's last plane, scaled to the destination, is the coverage.
  CMemoryPixmap coverage(destination, 8, 4, 4, 0);
  const CRect bounds = pixmap.GetBounds();
  if (source.left < bounds.left || source.top < bounds.top || source.right > bounds.right ||
      source.bottom > bounds.bottom) {
    // The scaler refuses such an area: nothing is covered.
    const uint8_t none = 0;
    kernels::FillPlanes(coverage, destination, &none, 0, 1);
  }
  // Plane planes - 1 is the fourth plane of a four-plane pixmap and the only plane of a
  // single-plane mask. All scaling happens here, so the blend below copies one to one.
  ScalePlanes(coverage, const_cast<CPixmap&>(pixmap), destination, source, kScaleDepth8, 0, 1,
              planes - 1, 1);
  if (invert) kernels::InvertPlanes(coverage, destination, 0, 1);
  // This has to follow the scaling and the inversion, because the blend expects colours already
  // multiplied by the final alpha. Changing the coverage afterwards would have no effect on the
  // image.
  kernels::PremultiplyDib8(coverage, image->GetImagePixmap(), destination, destination);
  const platform::DcHandle dc = PrepareDC();
  (void)platform::SetStretchBltMode(dc, platform::StretchMode::kBlackOnWhite);
  (void)platform::AlphaBlend(dc, destination.left, destination.top, destination.Width(),
                             destination.Height(), image->GetDC(), destination.left,
                             destination.top, destination.Width(), destination.Height(),
                             SourceOver(true));
}

// ---- Graphics, scrolling, copying ----

bool CSystemPort::DrawObject(const CGraphic& graphic) { return graphic.Draw(*this); }

void CSystemPort::Scroll(const CRect& rect, int32_t dx, int32_t dy, CRegion& update) {
  const platform::DcHandle dc = PrepareDC();
  // The same rectangle is both the area scrolled and the clip, so pixels moved beyond its edges
  // are not drawn. ScrollDC writes the uncovered area into the region behind the handle, so update
  // must already hold one.
  const platform::Rect r = ToSystemRect(rect);
  platform::Rect discarded;
  (void)platform::ScrollDC(dc, dx, dy, &r, &r, update.GetHandle(), &discarded);
  // The system answers in device coordinates.
  update.OffsetByPoint(GetOriginPoint());
}

void CSystemPort::CopyFromPort(CSystemPort& source, const CRect& sourceRect,
                               const CRect& destinationRect) {
  // Only the destination is brought to the neutral state; the source DC is used as it stands, and
  // sourceRect is read in the source's own coordinates.
  const platform::DcHandle from = source.GetDC();
  const platform::DcHandle dc = PrepareDC();
  (void)platform::SetStretchBltMode(dc, StretchModeFor(sourceRect, destinationRect));
  (void)platform::StretchBlt(dc, destinationRect.left, destinationRect.top, destinationRect.Width(),
                             destinationRect.Height(), from, sourceRect.left, sourceRect.top,
                             sourceRect.Width(), sourceRect.Height(), platform::RasterOp::kSrcCopy);
}

void CSystemPort::CopyFromPortBuffered(CSystemPort& source, const CRect& sourceRect,
                                       const CRect& destinationRect) {
  // Any scaling happens in the first copy, into the scratch image; the second is the same size on
  // both sides. The source is read in full before the destination is written, so overlapping areas
  // of one surface do not disturb each other.
  CImage* image = CDrawTools::Instance(true)->GetCopyScratchImage(destinationRect);
  image->CopyFromPort(source, sourceRect, destinationRect);
  CopyFromPort(*image, destinationRect, destinationRect);
}

// The operations here go straight to the DC and none is held back, so the base version has nothing
// to do.
void CSystemPort::Flush() {}

}  // namespace Ormund
