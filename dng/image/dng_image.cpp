/*
 * Gives images pixel access by rectangle on top of a tile interface that subclasses supply through
 * AcquireTile, ReleaseTile and RepeatTileArea. Reads, writes, fills, copies and comparisons walk
 * the area tile by tile and hold each tile through a scoped buffer object. FetchPixels and
 * StorePixels are the tolerant entry points: they clip to the image before calling ReadPixels or
 * WritePixels, and FetchPixels can also invent the pixels outside. ReadPixels and WritePixels do
 * not clip, so their area must lie inside the bounds.
 */
#include "dng/image/dng_image.h"

#include <algorithm>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_tile_iterator.h"

// Acquiring here and releasing in the destructor ties the tile to a scope, so it is also released
// when a copy throws. If AcquireTile itself throws, the destructor does not run and ReleaseTile is
// not called. The image is held by plain pointer and must outlive the buffer.
dng_tile_buffer::dng_tile_buffer(const dng_image& image,
                                 const dng_rect_int32& area, bool dirty)
    : fImage(&image) {
  image.AcquireTile(*this, area, dirty);
}

dng_tile_buffer::~dng_tile_buffer() { fImage->ReleaseTile(*this); }

dng_const_tile_buffer::dng_const_tile_buffer(const dng_image& image,
                                             const dng_rect_int32& area)
    : dng_tile_buffer(image, area, false) {}

dng_const_tile_buffer::~dng_const_tile_buffer() = default;

// Taking a non-const image keeps dirty tiles away from const images, although the base class
// accepts a const reference.
dng_dirty_tile_buffer::dng_dirty_tile_buffer(dng_image& image,
                                             const dng_rect_int32& area)
    : dng_tile_buffer(image, area, true) {}

dng_dirty_tile_buffer::~dng_dirty_tile_buffer() = default;

// ---------------------------------------------------------------------------

dng_image::dng_image(const dng_rect_int32& bounds, uint32_t planes,
                     uint32_t pixelType)
    : fBounds(bounds), fPlanes(planes), fPixelType(pixelType) {
  // Later code relies on this: a non-empty image always has an edge pixel to repeat and at least
  // one plane.
  if (bounds.IsEmpty() || planes == 0 || PixelTypeByteSize(pixelType) == 0)
    ThrowBadFormat();
}

dng_image::~dng_image() = default;

std::unique_ptr<dng_image> dng_image::Clone() const {
  ThrowProgramError("Clone is not supported by this dng_image subclass");
}

// Only the label changes; no sample is converted. The sizes must match because stored samples keep
// their place and are read as the new type from then on.
void dng_image::SetPixelType(uint32_t pixelType) {
  if (PixelTypeByteSize(pixelType) != SampleByteSize())
    ThrowProgramError("Cannot change pixel size for existing image");
  fPixelType = pixelType;
}

// By default the whole image is one tile. A subclass with smaller tiles returns one of them, and
// the walkers repeat it over the area.
dng_rect_int32 dng_image::RepeatTileArea() const { return fBounds; }

// The base class cannot change its storage, so only trimming to the present bounds succeeds, as a
// no-op. RotateBy treats the normal orientation the same way.
void dng_image::TrimTo(const dng_rect_int32& r) {
  if (r != fBounds)
    ThrowProgramError("Trim is not support by this dng_image subclass");
}

void dng_image::RotateBy(const dng_image_orientation& orientation) {
  if (orientation.Code() != dng_image_orientation::kNormal)
    ThrowProgramError("Rotate is not support by this dng_image subclass");
}

void dng_image::AcquireTile(dng_tile_buffer&, const dng_rect_int32&,
                            bool) const {
  // The base class owns no pixels, so a subclass must supply this before the tile-based methods
  // here can work.
  ThrowProgramError();
}

void dng_image::ReleaseTile(dng_tile_buffer&) const {}

namespace {

// A buffer's planes must exist in the image before any sample is touched.
void CheckPlanes(uint32_t plane, uint32_t planes, uint32_t imagePlanes) {
  // The sum is taken in 64 bits because plane 4294967295 plus 1 would wrap to 0 in 32 bits and
  // pass the test.
  if (uint64_t(plane) + planes > imagePlanes)
    ThrowProgramError("Planes outside the image");
}

void CheckPlanes(const dng_pixel_buffer& buffer, uint32_t imagePlanes) {
  CheckPlanes(buffer.fPlane, buffer.fPlanes, imagePlanes);
}

}  // namespace

void dng_image::ReadPixels(dng_pixel_buffer& buffer) const {
  CheckPlanes(buffer, fPlanes);
  dng_tile_walker walker(RepeatTileArea(), buffer.fArea);
  dng_rect_int32 tile;
  while (walker.NextTile(tile)) {
    dng_const_tile_buffer tileBuffer(*this, tile);
    // The same plane number is used on both sides, since a buffer's fPlane is already an image
    // plane number.
    buffer.CopyAreaFrom(tileBuffer, tile, buffer.fPlane, buffer.fPlane,
                        buffer.fPlanes);
  }
}

void dng_image::WritePixels(const dng_pixel_buffer& buffer) {
  CheckPlanes(buffer, fPlanes);
  dng_tile_walker walker(RepeatTileArea(), buffer.fArea);
  dng_rect_int32 tile;
  while (walker.NextTile(tile)) {
    dng_dirty_tile_buffer tileBuffer(*this, tile);
    tileBuffer.CopyAreaFrom(buffer, tile, buffer.fPlane, buffer.fPlane,
                            buffer.fPlanes);
  }
}

void dng_image::FillConstant(uint32_t value, const dng_rect_int32& area) {
  dng_tile_walker walker(RepeatTileArea(), area);
  dng_rect_int32 tile;
  while (walker.NextTile(tile)) {
    dng_dirty_tile_buffer tileBuffer(*this, tile);
    tileBuffer.FillConstant(tile, 0, fPlanes, value);
  }
}

void dng_image::FetchPixels(dng_pixel_buffer& buffer, uint32_t edgeOption,
                            uint32_t repeatV, uint32_t repeatH) const {
  const dng_rect_int32 a = buffer.fArea;
  const dng_rect_int32 i = fBounds;
  if (a.IsEmpty()) return;

  const dng_rect_int32 overlap = IntersectRects(a, i);
  if (overlap.NotEmpty()) {
    // This view shares the caller's memory: its area shrinks to the overlap and its data pointer
    // moves to the overlap's first pixel, while the steps stay the same. The read must come before
    // the edges are filled, because GetWithRepeatedEdges may take its pattern from these pixels.
    dng_pixel_buffer part(buffer);
    part.fArea = overlap;
    part.fData = buffer.DirtyPixel(overlap.t, overlap.l, buffer.fPlane);
    ReadPixels(part);
  }

  // With edge_none, pixels outside the image keep whatever the buffer held before.
  if (edgeOption == edge_none || overlap == a) return;

  const int32_t h = int32_t(repeatV);
  const int32_t w = int32_t(repeatH);

  // A side the buffer does not cross gives a rectangle whose end is not past its start, and the
  // piece built from it is skipped. For an image of rows 0 to 100 and a buffer of rows -2 to 102,
  // above is -2 to 0 and below is 100 to 102.
  const dng_rect_int32 above(a.t, a.l, std::min(a.b, i.t), a.r);
  const dng_rect_int32 left(a.t, a.l, a.b, std::min(a.r, i.l));
  const dng_rect_int32 below(std::max(a.t, i.b), a.l, a.b, a.r);
  const dng_rect_int32 right(a.t, std::max(a.l, i.r), a.b, a.r);
  const dng_rect_int32 innerCols(a.t, std::max(a.l, i.l), a.b,
                                 std::min(a.r, i.r));
  const dng_rect_int32 innerRows(std::max(a.t, i.t), a.l, std::min(a.b, i.b),
                                 a.r);

  struct Piece {
    dng_rect_int32 region;
    dng_rect_int32 pattern;
  };
  const dng_rect_int32 aboveLeft = IntersectRects(above, left);
  const dng_rect_int32 aboveInner = IntersectRects(above, innerCols);
  const dng_rect_int32 aboveRight = IntersectRects(above, right);
  const dng_rect_int32 leftInner = IntersectRects(left, innerRows);
  const dng_rect_int32 rightInner = IntersectRects(right, innerRows);
  const dng_rect_int32 belowLeft = IntersectRects(below, left);
  const dng_rect_int32 belowInner = IntersectRects(below, innerCols);
  const dng_rect_int32 belowRight = IntersectRects(below, right);
  // The eight regions do not overlap, and together with the part already read they cover the
  // buffer. Corners repeat an h by w block from the image's corner; sides repeat a strip h rows or
  // w columns deep along their whole length, so each row or column continues its own edge pixels.
  const Piece pieces[8] = {
      {aboveLeft, dng_rect_int32(i.t, i.l, i.t + h, i.l + w)},
      {aboveInner, dng_rect_int32(i.t, aboveInner.l, i.t + h, aboveInner.r)},
      {aboveRight, dng_rect_int32(i.t, i.r - w, i.t + h, i.r)},
      {leftInner, dng_rect_int32(leftInner.t, i.l, leftInner.b, i.l + w)},
      {rightInner, dng_rect_int32(rightInner.t, i.r - w, rightInner.b, i.r)},
      {belowLeft, dng_rect_int32(i.b - h, i.l, i.b, i.l + w)},
      {belowInner, dng_rect_int32(i.b - h, belowInner.l, i.b, belowInner.r)},
      {belowRight, dng_rect_int32(i.b - h, i.r - w, i.b, i.r)},
  };
  for (const Piece& piece : pieces)
    if (piece.region.NotEmpty())
      FillEdge(buffer, edgeOption, piece.pattern, piece.region);
}

void dng_image::FillEdge(dng_pixel_buffer& buffer, uint32_t edgeOption,
                         const dng_rect_int32& srcArea,
                         const dng_rect_int32& dstArea) const {
  switch (edgeOption) {
    case edge_zero:
      buffer.ZeroArea(dstArea, buffer.fPlane, buffer.fPlanes);
      break;
    case edge_repeat:
      GetWithRepeatedEdges(buffer, srcArea, dstArea);
      break;
    case edge_repeat_zero_last: {
      const uint32_t last = buffer.fPlane + buffer.fPlanes - 1;
      // With a single plane there is nothing to repeat, and only the zero fill below applies.
      if (buffer.fPlanes > 1) {
        dng_pixel_buffer most(buffer);
        most.fPlanes = buffer.fPlanes - 1;
        GetWithRepeatedEdges(most, srcArea, dstArea);
      }
      dng_pixel_buffer lastPlane(buffer);
      // The data pointer must move along with fPlane, because fData addresses the first plane the
      // buffer describes.
      lastPlane.fData = buffer.DirtyPixel(buffer.fArea.t, buffer.fArea.l, last);
      lastPlane.fPlane = last;
      lastPlane.fPlanes = 1;
      lastPlane.ZeroArea(dstArea, last, 1);
      break;
    }
    default:
      ThrowProgramError();
  }
}

void dng_image::GetWithRepeatedEdges(dng_pixel_buffer& buffer,
                                     const dng_rect_int32& srcArea,
                                     const dng_rect_int32& dstArea) const {
  if (srcArea.IsEmpty() || dstArea.IsEmpty()) return;

  // The pattern lies in the image, so when it is also inside the buffer FetchPixels has already
  // read it and no second read is needed. Otherwise, as when the buffer lies wholly outside the
  // image, it has to be fetched.
  if (IntersectRects(srcArea, buffer.fArea) == srcArea) {
    buffer.RepeatPattern(srcArea, dstArea);
    return;
  }

  // The pattern is read from the image into the destination's corner,
  // already turned to the phase the destination needs, then repeated.
  const int32_t h = int32_t(srcArea.H());
  const int32_t w = int32_t(srcArea.W());
  const int32_t pv = int32_t(RepeatPhase(srcArea.t, dstArea.t, uint32_t(h)));
  const int32_t ph = int32_t(RepeatPhase(srcArea.l, dstArea.l, uint32_t(w)));

  // Example for rows: the pattern is rows 0 to 2, the destination starts at -3 and the phase is 1.
  // The split falls at -2, the top shift is 4 and the bottom shift 2, so row -3 reads image row 1
  // and row -2 reads image row 0, which keeps odd and even rows apart.
  const dng_rect_int32 q(dstArea.t, dstArea.l, dstArea.t + h, dstArea.l + w);
  const int32_t splitV = q.t + h - pv;
  const int32_t splitH = q.l + w - ph;

  // Destination column x of the first part holds pattern column ph + (x -
  // left); of the part past the split, pattern column ph - w + (x - left).
  const int32_t topShift = srcArea.t + pv - dstArea.t;
  const int32_t bottomShift = srcArea.t + pv - h - dstArea.t;
  const int32_t leftShift = srcArea.l + ph - dstArea.l;
  const int32_t rightShift = srcArea.l + ph - w - dstArea.l;

  struct Quadrant {
    dng_rect_int32 area;
    dng_point_int32 shift;
  };
  const Quadrant quadrants[4] = {
      {dng_rect_int32(q.t, q.l, splitV, splitH),
       dng_point_int32(topShift, leftShift)},
      {dng_rect_int32(q.t, splitH, splitV, q.r),
       dng_point_int32(topShift, rightShift)},
      {dng_rect_int32(splitV, q.l, q.b, splitH),
       dng_point_int32(bottomShift, leftShift)},
      {dng_rect_int32(splitV, splitH, q.b, q.r),
       dng_point_int32(bottomShift, rightShift)},
  };
  for (const Quadrant& quadrant : quadrants) {
    // A destination smaller than the pattern crops the quadrants, so nothing is written outside
    // it. A phase of 0 leaves the quadrants past that split empty.
    const dng_rect_int32 piece = IntersectRects(quadrant.area, dstArea);
    if (piece.IsEmpty()) continue;
    dng_pixel_buffer view(buffer);
    // The view names image coordinates but points at the destination's memory, so ReadPixels puts
    // the shifted pixels straight into place.
    view.fArea = OffsetRectBy(piece, quadrant.shift);
    view.fData = buffer.DirtyPixel(piece.t, piece.l, buffer.fPlane);
    ReadPixels(view);
  }

  buffer.RepeatPattern(q, dstArea);
}

void dng_image::StorePixels(const dng_pixel_buffer& buffer) {
  const dng_rect_int32 overlap = IntersectRects(buffer.fArea, fBounds);
  // Leaving early when the first plane is past the image also keeps the subtraction below from
  // wrapping.
  if (overlap.IsEmpty() || buffer.fPlane >= fPlanes) return;
  dng_pixel_buffer part(buffer);
  part.fArea = overlap;
  part.fData = buffer.PixelAddress(overlap.t, overlap.l, buffer.fPlane);
  // Surplus planes are dropped here because WritePixels would throw on them: a buffer of 4 planes
  // starting at plane 1 of a 3-plane image stores 2.
  if (part.fPlanes > fPlanes - buffer.fPlane)
    part.fPlanes = fPlanes - buffer.fPlane;
  WritePixels(part);
}

void dng_image::CopyAreaFrom(const dng_image& src, const dng_rect_int32& area,
                             uint32_t srcPlane, uint32_t dstPlane,
                             uint32_t planes) {
  if (&src == this) return;
  // Both plane ranges are checked before the first tile, so a bad range throws with the
  // destination untouched.
  CheckPlanes(srcPlane, planes, src.Planes());
  CheckPlanes(dstPlane, planes, fPlanes);
  dng_tile_walker walker(RepeatTileArea(), area);
  dng_rect_int32 tile;
  while (walker.NextTile(tile)) {
    // The second walker splits each destination tile at the source's tile edges, so a piece lies
    // in one tile of each image. With tiles 128 wide here and 100 wide in the source, columns 0 to
    // 128 become 0 to 100 and 100 to 128.
    dng_tile_walker srcWalker(src.RepeatTileArea(), tile);
    dng_rect_int32 piece;
    while (srcWalker.NextTile(piece)) {
      dng_dirty_tile_buffer dstBuffer(*this, piece);
      dng_const_tile_buffer srcBuffer(src, piece);
      dstBuffer.CopyAreaFrom(srcBuffer, piece, srcPlane, dstPlane, planes);
    }
  }
}

bool dng_image::AreasEqual(const dng_image& other, const dng_rect_int32& area,
                           uint32_t plane, uint32_t planes) const {
  if (&other == this) return true;
  CheckPlanes(plane, planes, fPlanes);
  CheckPlanes(plane, planes, other.Planes());
  dng_tile_walker walker(RepeatTileArea(), area);
  dng_rect_int32 tile;
  while (walker.NextTile(tile)) {
    dng_tile_walker otherWalker(other.RepeatTileArea(), tile);
    dng_rect_int32 piece;
    while (otherWalker.NextTile(piece)) {
      dng_const_tile_buffer thisBuffer(*this, piece);
      dng_const_tile_buffer otherBuffer(other, piece);
      // The first difference ends the comparison, and both tiles are released by their destructors
      // on the way out.
      if (!thisBuffer.AreasEqual(otherBuffer, piece, plane, planes))
        return false;
    }
  }
  return true;
}
