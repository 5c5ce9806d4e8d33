/*
 * Wraps a filter opcode or an in-place opcode as a pipe stage that works on tiles. The
 * constructors fix the sample format and the affected bounds; SrcArea and SrcTileSize tell how
 * much source a tile needs, Prepare has the opcode set up its buffers, and the Process methods run
 * it. Both stages call the opcode only for pixels inside the affected bounds. The filter stage has
 * to copy the remaining image pixels itself, while the in-place stage leaves them in the buffer.
 */
#include "fk/lens/fk_opcode_stages.h"

#include <algorithm>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/opcodes/dng_opcodes.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

int32_t NonNegative(int32_t v) { return std::max(v, 0); }

}  // namespace

// Accepts the same three types as the constructor's switch below, so asking here first avoids the
// program error there.
bool IsPipeOpcodeBufferType(uint32_t pixelType) {
  return pixelType == kPixelType_uint16 || pixelType == kPixelType_int16 ||
         pixelType == kPixelType_real32;
}

// ----------------------------------------------------------- fk_opcode_stage

fk_opcode_stage::fk_opcode_stage(dng_negative& negative,
                                 uint32_t bufferPixelType,
                                 const dng_rect_int32& imageBounds,
                                 const dng_rect_int32& affectedBounds,
                                 uint32_t planes, bool inPlace)
    : fNegative(negative),
      fBufferPixelType(bufferPixelType),
      fImageBounds(imageBounds),
      fAffectedBounds(affectedBounds) {
  // The stage offers exactly the opcode's buffer form.
  switch (bufferPixelType) {
    // A 16-bit stage takes either signed or unsigned samples, never both, because the same bits
    // mean different values in the two forms.
    case kPixelType_uint16:
      fSupports16 = true;
      fAcceptsUnsigned16 = true;
      fAcceptsSigned16 = false;
      break;
    case kPixelType_int16:
      fSupports16 = true;
      fAcceptsUnsigned16 = false;
      fAcceptsSigned16 = true;
      break;
    case kPixelType_real32:
      fSupports32 = true;
      break;
    default:
      ThrowProgramError("Opcode buffer type has no pipe form");
  }
  fInPlace = inPlace;
  fDstPlanes = planes;
}

// ---------------------------------------------------- fk_filter_opcode_stage

fk_filter_opcode_stage::fk_filter_opcode_stage(
    dng_filter_opcode& opcode, dng_negative& negative, uint32_t bufferPixelType,
    const dng_rect_int32& imageBounds, uint32_t planes)
    : fk_opcode_stage(negative, bufferPixelType, imageBounds,
                      opcode.AffectedBounds(imageBounds), planes, false),
      fOpcode(opcode) {
  // A repeat cell larger than the image could not be filled from it.
  const dng_point_int32 repeat = opcode.SourceRepeat();
  fSrcRepeat = dng_point_int32(std::min(repeat.v, int32_t(imageBounds.H())),
                               std::min(repeat.h, int32_t(imageBounds.W())));
}

dng_rect_int32 fk_filter_opcode_stage::SrcArea(
    const dng_rect_int32& dstArea) const {
  dng_rect_int32 a = IntersectRects(dstArea, fImageBounds);
  if (a.IsEmpty()) ThrowProgramError("dstArea does not overlap fImageBounds");

  // Pixels outside the affected bounds are copied from their own position, so the tile itself
  // stays in the area read and the opcode's source area is only added to it. A tile that misses
  // the affected bounds needs nothing more.
  if (fAffectedBounds != fImageBounds) {
    const dng_rect_int32 b = IntersectRects(a, fAffectedBounds);
    if (!b.IsEmpty()) a = UnionRects(a, fOpcode.SourceAreaFor(b, fImageBounds));
  } else {
    a = fOpcode.SourceAreaFor(a, fImageBounds);
  }

  if (IntersectRects(a, fImageBounds) == a) return a;

  // Past an edge of the image the source repeats its first cell of real
  // pixels there, so at least one whole cell must be read.
  const dng_rect_int32 c = IntersectRects(a, fImageBounds);
  if (c.IsEmpty()) ThrowProgramError("srcArea does not overlap fImageBounds");
  dng_rect_int32 result = a;
  // The area grows toward the inside of the image. With image rows 0 to 100, a repeat of 2 and an
  // area of rows -3 to 1, the bottom moves to 0 + 2, so the cell of rows 0 to 2 is complete.
  if (c.t == fImageBounds.t) result.b = std::max(result.b, c.t + fSrcRepeat.v);
  if (c.l == fImageBounds.l) result.r = std::max(result.r, c.l + fSrcRepeat.h);
  if (c.b == fImageBounds.b) result.t = std::min(result.t, c.b - fSrcRepeat.v);
  if (c.r == fImageBounds.r) result.l = std::min(result.l, c.r - fSrcRepeat.h);
  return result;
}

void fk_filter_opcode_stage::ForwardAreaList(fk_area_list& list,
                                             fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

// Changed areas are mapped by the same rule as reads, which treats the opcode's reach as alike in
// both directions. An area that misses the image is a program error here too.
dng_rect_int32 fk_filter_opcode_stage::MapArea(
    const dng_rect_int32& srcArea) const {
  return SrcArea(srcArea);
}

dng_point_int32 fk_filter_opcode_stage::SrcTileSize(
    const dng_point_int32& tile, const dng_rect_int32&) const {
  const dng_point_int32 whole(
      NonNegative(std::min(tile.v, int32_t(fImageBounds.H()))),
      NonNegative(std::min(tile.h, int32_t(fImageBounds.W()))));
  const dng_point_int32 affected(
      NonNegative(std::min(tile.v, int32_t(fAffectedBounds.H()))),
      NonNegative(std::min(tile.h, int32_t(fAffectedBounds.W()))));
  const dng_point_int32 s = fOpcode.SourceTileSizeFor(affected, fImageBounds);
  // The opcode's growth is measured on the affected size and added to the whole tile, plus repeat
  // - 1 for completing a cell at an edge. A tile of 256 in an image of 1000, with an affected
  // height of 100 that needs 104 and a repeat of 2, gives 256 + 104 - 100 + 2 - 1 = 261.
  return dng_point_int32(whole.v + s.v - affected.v + fSrcRepeat.v - 1,
                         whole.h + s.h - affected.h + fSrcRepeat.h - 1);
}

void fk_filter_opcode_stage::Prepare(fk_pipe&, uint32_t threadCount, uint32_t,
                                     const dng_point_int32& dstTileSize,
                                     const dng_rect_int32&,
                                     dng_memory_allocator& allocator,
                                     dng_abort_sniffer*) {
  // ProcessArea gets only the tile's overlap with the affected bounds, so the opcode is told of no
  // larger tile.
  const dng_point_int32 tile(
      std::min(dstTileSize.v, int32_t(fAffectedBounds.H())),
      std::min(dstTileSize.h, int32_t(fAffectedBounds.W())));
  fOpcode.PrepareBuffers(fNegative, threadCount, tile, fImageBounds, fDstPlanes,
                         fBufferPixelType, allocator);
}

void fk_filter_opcode_stage::Process16Into(fk_pipe&, uint32_t threadIndex,
                                           fk_pipe_buffer_16& src,
                                           fk_pipe_buffer_16& dst) {
  ProcessInto(threadIndex, src.Buffer(), dst.Buffer());
}

void fk_filter_opcode_stage::Process32Into(fk_pipe&, uint32_t threadIndex,
                                           fk_pipe_buffer_32& src,
                                           fk_pipe_buffer_32& dst) {
  ProcessInto(threadIndex, src.Buffer(), dst.Buffer());
}

void fk_filter_opcode_stage::ProcessInto(uint32_t threadIndex,
                                         dng_pixel_buffer& src,
                                         dng_pixel_buffer& dst) {
  const dng_rect_int32 a = IntersectRects(dst.fArea, fImageBounds);
  const dng_rect_int32 b = IntersectRects(a, fAffectedBounds);

  // Fills the source around the image by repetition, and so changes src. It must come before
  // ProcessArea, which may read past the image edge.
  src.PadAroundArea(fImageBounds, uint32_t(fSrcRepeat.v),
                    uint32_t(fSrcRepeat.h));

  const uint32_t planes = dst.fPlanes;
  if (b.IsEmpty()) {
    if (!a.IsEmpty()) dst.CopyAreaFrom(src, a, dst.fPlane, dst.fPlane, planes);
    return;
  }

  fOpcode.ProcessArea(fNegative, threadIndex, src, dst, b, fImageBounds);

  // What the opcode leaves alone passes through unchanged.
  auto copy = [&](const dng_rect_int32& r) {
    if (!r.IsEmpty()) dst.CopyAreaFrom(src, r, dst.fPlane, dst.fPlane, planes);
  };
  // The four strips surround b without overlap: left and right are as high as b, top and bottom
  // span the full width. For a of 100 by 100 and b of rows 10 to 90, columns 20 to 80, they hold
  // 1600 + 1600 + 1000 + 1000 pixels, which with b's 4800 makes 10000.
  copy(dng_rect_int32(b.t, a.l, b.b, b.l));
  copy(dng_rect_int32(b.t, b.r, b.b, a.r));
  copy(dng_rect_int32(a.t, a.l, b.t, a.r));
  copy(dng_rect_int32(b.b, a.l, a.b, a.r));
}

// --------------------------------------------------- fk_inplace_opcode_stage

fk_inplace_opcode_stage::fk_inplace_opcode_stage(
    dng_inplace_opcode& opcode, dng_negative& negative,
    uint32_t bufferPixelType, const dng_rect_int32& imageBounds,
    uint32_t planes)
    : fk_opcode_stage(negative, bufferPixelType, imageBounds,
                      opcode.AffectedBounds(imageBounds), planes, true),
      fOpcode(opcode) {}

dng_rect_int32 fk_inplace_opcode_stage::SrcArea(
    const dng_rect_int32& dstArea) const {
  dng_rect_int32 a = dstArea;
  const dng_rect_int32& bounds = fImageBounds;
  // An area past an edge is stretched until it holds one row or column of the image: with image
  // rows 0 to 100, rows 110 to 120 become 99 to 120.
  if (a.b < bounds.t) a.b = bounds.t + 1;
  if (a.r < bounds.l) a.r = bounds.l + 1;
  if (a.t > bounds.b) a.t = bounds.b - 1;
  if (a.l > bounds.r) a.l = bounds.r - 1;
  return a;
}

dng_point_int32 fk_inplace_opcode_stage::SrcTileSize(
    const dng_point_int32& tile, const dng_rect_int32& area) const {
  const dng_rect_int32& bounds = fImageBounds;
  // The second and third terms are the sizes SrcArea's stretching produces; for an area inside the
  // image they are at most 1, so the tile size wins. Rows 110 to 120 against image rows 0 to 100
  // give 120 - 100 + 1 = 21.
  return dng_point_int32(
      std::max({tile.v, bounds.t + 1 - area.t, area.b - bounds.b + 1}),
      std::max({tile.h, bounds.l + 1 - area.l, area.r - bounds.r + 1}));
}

void fk_inplace_opcode_stage::Prepare(fk_pipe&, uint32_t threadCount, uint32_t,
                                      const dng_point_int32& dstTileSize,
                                      const dng_rect_int32& dstArea,
                                      dng_memory_allocator& allocator,
                                      dng_abort_sniffer*) {
  // Sized with SrcTileSize because ProcessInPlace works on the stretched area, which can exceed
  // the tile.
  fOpcode.PrepareBuffers(fNegative, threadCount,
                         SrcTileSize(dstTileSize, dstArea), fImageBounds,
                         fDstPlanes, fBufferPixelType, allocator);
}

void fk_inplace_opcode_stage::Process16(fk_pipe&, uint32_t threadIndex,
                                        fk_pipe_buffer_16& buffer,
                                        const dng_rect_int32& dstArea) {
  ProcessInPlace(threadIndex, buffer.Buffer(), dstArea);
}

void fk_inplace_opcode_stage::Process32(fk_pipe&, uint32_t threadIndex,
                                        fk_pipe_buffer_32& buffer,
                                        const dng_rect_int32& dstArea) {
  ProcessInPlace(threadIndex, buffer.Buffer(), dstArea);
}

void fk_inplace_opcode_stage::ProcessInPlace(uint32_t threadIndex,
                                             dng_pixel_buffer& buffer,
                                             const dng_rect_int32& dstArea) {
  const dng_rect_int32 a = IntersectRects(SrcArea(dstArea), fAffectedBounds);
  // No copy is needed, since the buffer is both source and result.
  if (a.IsEmpty()) return;
  fOpcode.ProcessArea(fNegative, threadIndex, buffer, a, fImageBounds);
}
