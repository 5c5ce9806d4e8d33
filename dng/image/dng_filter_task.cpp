/*
 * Moves pixels from a source image through per-thread buffers into a destination image, leaving
 * only the computation to the subclass. BeginTask allocates one source and one destination block
 * per worker, sized from the chosen tile. For each tile, ProcessTile lays pixel buffer views over
 * its worker's two blocks, fetches the source, calls ProcessArea and stores the result. Workers
 * with different indexes use different blocks, so the blocks need no locking.
 */
#include "dng/image/dng_filter_task.h"

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_reference.h"

dng_filter_task::dng_filter_task(const dng_image& srcImage, dng_image& dstImage)
    : fSrcImage(srcImage),
      fDstImage(dstImage),
      fSrcPlanes(srcImage.Planes()),
      fSrcPixelType(srcImage.PixelType()),
      fDstPlanes(dstImage.Planes()),
      fDstPixelType(dstImage.PixelType()) {}

dng_filter_task::~dng_filter_task() = default;

dng_rect_int32 dng_filter_task::SourceAreaFor(
    const dng_rect_int32& dstArea) const {
  return dstArea;
}

// Measures SourceAreaFor on a tile placed at the origin: an override that adds 2 pixels on each
// side turns 256 x 256 into 260 x 260. If the size of the source area depends on its position,
// override this too and return the largest, or SetUpBuffer throws.
dng_point_int32 dng_filter_task::SourceTileSizeFor(
    const dng_point_int32& dstTileSize) const {
  return SourceAreaFor(dng_rect_int32(0, 0, dstTileSize.v, dstTileSize.h))
      .Size();
}

// A subclass that overrides this must still call it, or the blocks stay null and the first tile
// throws.
void dng_filter_task::BeginTask(uint32_t threadCount,
                                const dng_point_int32& tileSize,
                                dng_memory_allocator& allocator,
                                dng_abort_sniffer*) {
  PrepareThreadBuffers(threadCount, tileSize, allocator);
}

namespace {

uint32_t BlockBytes(const dng_point_int32& size, uint32_t planes,
                    uint32_t pixelSize) {
  // Negative sizes count as 0; a plain cast would turn them into huge unsigned values.
  const uint32_t height = size.v > 0 ? uint32_t(size.v) : 0;
  const uint32_t width = size.h > 0 ? uint32_t(size.h) : 0;
  return ComputeBlockByteCount(RoundUpForPixelSize(width, pixelSize), height,
                               planes, pixelSize);
}

// A view over a thread's block: each row holds its planes one after
// another, each plane row padded to 16 bytes.
void SetUpBuffer(dng_pixel_buffer& buffer, const dng_rect_int32& area,
                 uint32_t plane, uint32_t planes, uint32_t pixelType,
                 dng_memory_block* block) {
  const uint32_t pixelSize = PixelTypeByteSize(pixelType);
  // Steps count samples, not bytes. A row of 250 two-byte samples takes 500 bytes, padded to 512,
  // so the plane step is 256 and three planes give a row step of 768. BlockBytes rounds the width
  // the same way, and the two must stay in agreement.
  const uint32_t planeStep = RoundUpForPixelSize(area.W(), pixelSize);
  const uint64_t rowStep = uint64_t(planeStep) * planes;
  // The row step is tested in 64 bits before it is narrowed to the buffer's signed 32-bit field. A
  // null block means this worker was not prepared.
  if (!block || rowStep > uint64_t(INT32_MAX) ||
      rowStep * area.H() * pixelSize > block->ByteCount())
    ThrowProgramError("Task buffer too small for its area");
  buffer.fArea = area;
  buffer.fPlane = plane;
  buffer.fPlanes = planes;
  buffer.fColStep = 1;
  buffer.fPlaneStep = int32_t(planeStep);
  buffer.fRowStep = int32_t(rowStep);
  buffer.fPixelType = pixelType;
  buffer.fPixelSize = pixelSize;
  buffer.fData = block->Data();
}

}  // namespace

void dng_filter_task::PrepareThreadBuffers(uint32_t threadCount,
                                           const dng_point_int32& tileSize,
                                           dng_memory_allocator& allocator) {
  // Workers beyond the per-thread slots would have no buffers.
  if (threadCount > kMaxDngThreads) threadCount = kMaxDngThreads;

  const dng_point_int32 srcTileSize = SourceTileSizeFor(tileSize);
  const uint32_t srcBytes =
      BlockBytes(srcTileSize, fSrcPlanes, PixelTypeByteSize(fSrcPixelType));
  const uint32_t dstBytes =
      BlockBytes(tileSize, fDstPlanes, PixelTypeByteSize(fDstPixelType));

  // All slots are emptied first, so blocks of an earlier run are released before new ones are
  // requested, and a worker index past threadCount finds null instead of an old block.
  for (uint32_t t = 0; t < kMaxDngThreads; ++t) {
    fSrcBuffer[t].reset();
    fDstBuffer[t].reset();
  }
  for (uint32_t t = 0; t < threadCount; ++t) {
    fSrcBuffer[t] = allocator.NewBlock(srcBytes);
    fDstBuffer[t] = allocator.NewBlock(dstBytes);
    gDngKernels.ZeroBytes(fSrcBuffer[t]->Data(), srcBytes);
    gDngKernels.ZeroBytes(fDstBuffer[t]->Data(), dstBytes);
  }
}

void dng_filter_task::ProcessTile(uint32_t threadIndex,
                                  const dng_rect_int32& tile,
                                  dng_abort_sniffer*) {
  if (threadIndex >= kMaxDngThreads) ThrowProgramError("Thread index");

  const dng_rect_int32 srcArea = SourceAreaFor(tile);

  dng_pixel_buffer srcBuffer;
  SetUpBuffer(srcBuffer, srcArea, fSrcPlane, fSrcPlanes, fSrcPixelType,
              fSrcBuffer[threadIndex].get());

  dng_pixel_buffer dstBuffer;
  SetUpBuffer(dstBuffer, tile, fDstPlane, fDstPlanes, fDstPixelType,
              fDstBuffer[threadIndex].get());

  // The source area may reach past the image, for example at a border tile of a filter with a
  // margin. Those pixels are filled by repeating an edge pattern of fSrcRepeat size, so
  // ProcessArea needs no border cases.
  fSrcImage.FetchPixels(srcBuffer, dng_image::edge_repeat,
                        uint32_t(fSrcRepeat.v), uint32_t(fSrcRepeat.h));

  ProcessArea(threadIndex, srcBuffer, dstBuffer);

  // StorePixels clips to the destination's bounds and planes, so surplus pixels in the buffer are
  // dropped.
  fDstImage.StorePixels(dstBuffer);
}
