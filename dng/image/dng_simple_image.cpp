/*
 * Allocates one block in the constructor and from then on reaches it through fBuffer, whose data
 * pointer, area and steps describe the current view. The base class keeps its own bounds and pixel
 * type, so a method that changes either must update the buffer as well. Tiles are pointers into
 * the same block, so a write through a tile changes this image directly.
 */
#include "dng/image/dng_simple_image.h"

#include "dng/base/dng_exceptions.h"

dng_simple_image::dng_simple_image(const dng_rect_int32& bounds,
                                   uint32_t planes, uint32_t pixelType,
                                   dng_memory_allocator& allocator)
    : dng_image(bounds, planes, pixelType), fAllocator(allocator) {
  const uint32_t width = bounds.W();
  const uint32_t height = bounds.H();
  const uint32_t pixelSize = SampleByteSize();
  const uint32_t bytes =
      ComputeBlockByteCount(width, height, planes, pixelSize);
  // Steps are signed 32-bit sample counts.
  if (uint64_t(planes) * width > uint64_t(INT32_MAX)) ThrowOutOfMemory();
  fMemory = allocator.NewBlock(bytes);

  fBuffer.fArea = bounds;
  fBuffer.fPlane = 0;
  fBuffer.fPlanes = planes;
  // Steps count samples, not bytes: with 3 planes and 100 columns a row is 300 apart, a pixel 3
  // and a plane 1.
  fBuffer.fRowStep = int32_t(planes * width);
  fBuffer.fColStep = int32_t(planes);
  fBuffer.fPlaneStep = 1;
  fBuffer.fPixelType = pixelType;
  fBuffer.fPixelSize = pixelSize;
  fBuffer.fData = fMemory->Data();
}

dng_simple_image::~dng_simple_image() = default;

std::unique_ptr<dng_image> dng_simple_image::Clone() const {
  auto result = std::make_unique<dng_simple_image>(Bounds(), Planes(),
                                                   PixelType(), fAllocator);
  // Copies by coordinates, so a trimmed or rotated source arrives in the clone with plain packed
  // steps.
  result->fBuffer.CopyAreaFrom(fBuffer, Bounds(), 0, 0, Planes());
  return result;
}

void dng_simple_image::SetPixelType(uint32_t pixelType) {
  dng_image::SetPixelType(pixelType);
  fBuffer.fPixelType = pixelType;
}

void dng_simple_image::TrimTo(const dng_rect_int32& r) {
  // The new view must stay inside the pixels this image holds.
  if (r.IsEmpty() || IntersectRects(r, Bounds()) != r)
    ThrowProgramError("Trim outside the image");
  const dng_rect_int32 bounds(0, 0, int32_t(r.H()), int32_t(r.W()));
  // r is in the old coordinates, so the pointer must move before the area is reset to start at 0,
  // 0.
  fBuffer.fData = fBuffer.DirtyPixel(r.t, r.l, fBuffer.fPlane);
  fBuffer.fArea = bounds;
  SetBounds(bounds);
}

void dng_simple_image::RotateBy(const dng_image_orientation& orientation) {
  if (orientation.Code() == dng_image_orientation::kNormal) return;
  const bool flipH = orientation.FlipsHorizontally();
  const bool flipV = orientation.FlipsVertically();
  const dng_rect_int32 b = Bounds();

  int32_t colStep = flipH ? -fBuffer.fColStep : fBuffer.fColStep;
  int32_t rowStep = flipV ? -fBuffer.fRowStep : fBuffer.fRowStep;
  // The new first pixel is the old corner that the flips bring to the top left, found while the
  // old steps still hold.
  fBuffer.fData = fBuffer.DirtyPixel(flipV ? b.b - 1 : b.t,
                                     flipH ? b.r - 1 : b.l, fBuffer.fPlane);

  int32_t height = int32_t(b.H());
  int32_t width = int32_t(b.W());
  // With 3 planes, 100 x 50 pixels, a vertical flip and a swap, rows step by 3, columns by -300,
  // and the view becomes 50 wide and 100 high.
  if (orientation.SwapsAxes()) {
    const int32_t step = rowStep;
    rowStep = colStep;
    colStep = step;
    const int32_t size = height;
    height = width;
    width = size;
  }
  fBuffer.fRowStep = rowStep;
  fBuffer.fColStep = colStep;

  const dng_rect_int32 bounds(b.t, b.l, b.t + height, b.l + width);
  fBuffer.fArea = bounds;
  SetBounds(bounds);
}

void dng_simple_image::AcquireTile(dng_tile_buffer& tile,
                                   const dng_rect_int32& area,
                                   bool dirty) const {
  // A view outside the block would reach memory this image does not own.
  if (area.NotEmpty() && IntersectRects(area, Bounds()) != area)
    ThrowProgramError("Tile outside the image");
  tile.fArea = area;
  tile.fPlane = fBuffer.fPlane;
  tile.fPlanes = fBuffer.fPlanes;
  tile.fRowStep = fBuffer.fRowStep;
  tile.fColStep = fBuffer.fColStep;
  tile.fPlaneStep = fBuffer.fPlaneStep;
  tile.fPixelType = fBuffer.fPixelType;
  tile.fPixelSize = fBuffer.fPixelSize;
  tile.fData = fBuffer.PixelAddress(area.t, area.l, fBuffer.fPlane);
  tile.fDirty = dirty;
}
