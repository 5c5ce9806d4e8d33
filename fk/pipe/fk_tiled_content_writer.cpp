/*
 * Receives decoded 8-bit bands and stores them into an image. Begin allocates one planar block,
 * GetContent points both fBuffer and the codec at it for one band, and PutContent stores that
 * band; GetContent fails without a block from Begin. Once the shared error code is nonzero these
 * three return false at once, so the first failure is the one kept.
 */
#include "fk/pipe/fk_tiled_content_writer.h"

#include <exception>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_image.h"

namespace {

constexpr int32_t kMemoryError = 100005;
constexpr int32_t kUnknownError = 100000;

}  // namespace

fk_TiledContentWriter::fk_TiledContentWriter(dng_image& image,
                                             const dng_rect_int32& area,
                                             uint32_t plane, uint32_t planes,
                                             int32_t* errorCode)
    : fImage(image), fArea(area), fErrorCode(errorCode) {
  fBuffer.fPlane = plane;
  fBuffer.fPlanes = planes;
  fBuffer.fPixelType = kPixelType_uint8;
  fBuffer.fPixelSize = 1;
  fBuffer.fColStep = 1;
  fBuffer.fArea = dng_rect_int32();
}

bool fk_TiledContentWriter::Begin(int32_t rows, int32_t columns) {
  if (Failed()) return false;
  try {
    if (rows < 0 || columns < 0) ThrowBadFormat("negative band");
    const uint32_t bytes = ComputeBlockByteCount(
        RowStep(uint32_t(columns)), uint32_t(rows), fBuffer.fPlanes, 1);
    // The old block is freed first so that two blocks are not held in memory at once.
    fBlock.reset();
    fBlock = DefaultMemoryAllocator().NewBlock(bytes);
    fBuffer.fData = fBlock->Data();
    return true;
  } catch (const dng_exception& e) {
    *fErrorCode = e.ErrorCode();
  } catch (...) {
    *fErrorCode = kMemoryError;
  }
  return false;
}

bool fk_TiledContentWriter::GetContent(MXJPEGRect rect,
                                       MXJPEGImageContent* out) {
  if (Failed()) return false;
  if (!fBlock || !out || fBuffer.fPlanes > 4) {
    *fErrorCode = kUnknownError;
    return false;
  }
  // A band 100 wide and 16 high has a step of 112 and planes 1792 bytes apart; three planes need
  // 5376 bytes.
  const uint32_t step = RowStep(rect.width);
  // The band must fit the block Begin made.
  if (uint64_t(step) * rect.height * fBuffer.fPlanes > fBlock->ByteCount()) {
    *fErrorCode = kUnknownError;
    return false;
  }
  const int32_t top = fArea.t + int32_t(rect.top);
  const int32_t left = fArea.l + int32_t(rect.left);
  fBuffer.fArea =
      dng_rect_int32(top, left, top + rect.height, left + rect.width);
  fBuffer.fRowStep = int32_t(step);
  fBuffer.fPlaneStep = int32_t(step * rect.height);

  *out = MXJPEGImageContent{};
  out->columnStep = 1;
  out->rowStep = int32_t(step);
  out->planeCount = uint8_t(fBuffer.fPlanes);
  for (uint32_t p = 0; p < fBuffer.fPlanes; ++p)
    out->planes[p] = fBlock->Buffer_uint8() + uint64_t(p) * fBuffer.fPlaneStep;
  return true;
}

// Both arguments are ignored: the codec has written into fBlock, and fBuffer still describes the
// band from GetContent.
bool fk_TiledContentWriter::PutContent(MXJPEGRect, MXJPEGImageContent) {
  if (Failed()) return false;
  try {
    if (!fBuffer.fArea.IsEmpty()) {
      fImage.StorePixels(fBuffer);
      // An empty area means no band is waiting, so a repeated call does not store the same one
      // twice.
      fBuffer.fArea = dng_rect_int32();
    }
    return true;
  } catch (const dng_exception& e) {
    *fErrorCode = e.ErrorCode();
  } catch (...) {
    *fErrorCode = kUnknownError;
  }
  return false;
}
