/*
 * Heals a spot by computing a smooth fill of its masked pixels twice, once in the destination and
 * once in the source patch, and combining both fills with the untouched source. The destination,
 * the shifted source and the mask are each reduced to a pyramid over the same areas. Solving runs
 * from the coarsest level to the finest, each level starting from the enlarged result of the one
 * before, with chains of stencil stages in a pipe. The finished level 0 is blended by opacity and
 * copied into the image as the last step, so until then the image is only read.
 */
#include "fk/local/retouch/fk_heal.h"

#include <algorithm>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "fk/local/retouch/fk_shape.h"
#include "fk/pipe/fk_image_io.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_resample_pipe.h"
#include "fk/pipe/fk_stage_pyramid.h"

namespace {

// Extra pixels around each level, matched to the stencils HealLevel runs there: two unmasked
// smoothing steps starting from a margin of 2 reach 6 on levels 0 and 1, the biharmonic step
// reaches 2 on levels 2 and 3, and the harmonic step reaches 1 above that. The table needs an
// entry for each level, because missing ones would become 0.
constexpr int32_t kLevelBorder[kMaxHealLevels] = {6, 6, 2, 2, 1, 1};
constexpr uint32_t kHarmonicStagesPerPass = 20;
constexpr uint32_t kBiharmonicStagesPerPass = 10;
constexpr uint32_t kBiharmonicPasses = 6;

// A planar area of one sample type in memory of its own.
struct OwnedArea {
  // The buffer points into this block, so the two have to be kept and moved together.
  std::unique_ptr<dng_memory_block> block;
  dng_pixel_buffer buffer;
};

OwnedArea MakeArea(dng_host& host, const dng_rect_int32& area, uint32_t planes,
                   uint32_t pixelType) {
  OwnedArea a;
  const uint32_t size = PixelTypeByteSize(pixelType);
  // Counted in 64 bits so that a large area cannot wrap before the limit check; the allocator
  // takes a 32-bit size. An area of 10 by 4 pixels with 3 planes gets row step 10 and plane step
  // 40, which is 480 bytes as 32-bit floats.
  const uint64_t samples = uint64_t(area.W()) * area.H();
  const uint64_t bytes = samples * planes * size;
  if (bytes > 0xFFFFFFF0u) ThrowOutOfMemory();
  a.block = host.Allocator().NewBlock(uint32_t(std::max<uint64_t>(bytes, 16)));
  dng_pixel_buffer& b = a.buffer;
  b.fArea = area;
  b.fPlane = 0;
  b.fPlanes = planes;
  b.fRowStep = int32_t(area.W());
  b.fColStep = 1;
  b.fPlaneStep = int32_t(samples);
  b.fPixelType = pixelType;
  b.fPixelSize = size;
  b.fData = a.block->Data();
  return a;
}

// Copies `area` of `src` into `dst` through a pipe, converting samples.
void CopyThroughPipe(dng_host& host, const dng_image& src, dng_image& dst,
                     const dng_rect_int32& area) {
  fk_pipe pipe;
  fk_stage_get_image get(src, dst.Planes());
  fk_stage_put_image put(dst, false);
  pipe.Append(&get, false);
  pipe.Append(&put, false);
  pipe.Run(host, area);
}

void CopyRow(float* d, const float* s, uint32_t count) {
  std::memcpy(d, s, size_t(count) * sizeof(float));
}

}  // namespace

// ---- mask buffer and plane stages ------------------------------------

fk_heal_mask_buffer MakeHealMaskBuffer(dng_host& host, const dng_image& mask) {
  const dng_rect_int32 area = mask.Bounds();
  // Rows are rounded up to 16 bytes and get 32 more, and the pixels start 16 bytes in, which
  // leaves at least 16 bytes on either side of a row. A width of 20 gives a step of 64, with 16
  // bytes before the pixels and 28 after.
  const uint32_t rowStep = ((area.W() + 15) & ~15u) + 32;
  const uint64_t bytes = uint64_t(area.H()) * rowStep;
  if (bytes > 0xFFFFFFF0u) ThrowOutOfMemory();
  fk_heal_mask_buffer m;
  m.block = host.Allocator().NewBlock(uint32_t(bytes));
  // The read below fills only the mask's own pixels; clearing first makes the padding count as
  // outside the mask.
  std::memset(m.block->Data(), 0, size_t(bytes));
  dng_pixel_buffer& b = m.buffer;
  b.fArea = area;
  b.fPlane = 0;
  b.fPlanes = 1;
  b.fRowStep = int32_t(rowStep);
  b.fColStep = 1;
  b.fPlaneStep = int32_t(rowStep);
  b.fPixelType = kPixelType_uint8;
  b.fPixelSize = 1;
  b.fData = m.block->Buffer_uint8() + 16;
  mask.ReadPixels(b);
  return m;
}

fk_stage_get_image_plane::fk_stage_get_image_plane(const dng_image& image,
                                                   uint32_t plane)
    : fImage(image), fPlane(plane) {
  fSupports32 = true;
  fInPlace = true;
  fDstPlanes = 1;
}

void fk_stage_get_image_plane::Process32(fk_pipe&, uint32_t,
                                         fk_pipe_buffer_32& buffer,
                                         const dng_rect_int32&) {
  // Outside the image the edges repeat, so no sample is left unwritten.
  GetImageFloat(fImage, buffer, 1, 1, fPlane);
}

fk_stage_put_image_plane::fk_stage_put_image_plane(dng_image& image,
                                                   uint32_t plane)
    : fImage(image), fPlane(plane) {
  // The pipe's float samples are handed to the image as they are, without a conversion stage, so
  // another pixel type is refused up front.
  if (image.PixelType() != kPixelType_real32) ThrowProgramError();
  fSupports32 = true;
  fInPlace = true;
  fDstPlanes = 1;
}

void fk_stage_put_image_plane::Process32(fk_pipe&, uint32_t,
                                         fk_pipe_buffer_32& buffer,
                                         const dng_rect_int32&) {
  // Only this copy of the descriptor is relabelled: the pipe carries a single plane numbered 0,
  // and the new number directs it to the wanted plane of the image.
  dng_pixel_buffer view = buffer.Buffer();
  view.fPlane = fPlane;
  view.fPlanes = 1;
  fImage.StorePixels(view);
}

// ---- stencil stages ----------------------------------------------------

fk_stage_heal_convolution::fk_stage_heal_convolution(
    const dng_rect_int32& bounds, int32_t border, const fk_heal_edges& edges)
    : fBounds(bounds), fBorder(border), fEdges(edges) {
  fSupports32 = true;
  // A stencil reads neighbours that an in-place pass would already have overwritten, so source and
  // destination are separate buffers.
  fInPlace = false;
  fDstPlanes = 1;
}

dng_rect_int32 fk_stage_heal_convolution::SrcArea(
    const dng_rect_int32& dstArea) const {
  // Only pixels inside the bounds are convolved, so only they need a border. This keeps a long
  // chain of stages from asking for ever larger areas: with bounds 10 to 20, border 1 and a
  // destination of 8 to 22, the source is again 8 to 22, however many stages follow each other.
  const dng_rect_int32 inside = IntersectRects(dstArea, fBounds);
  if (inside.IsEmpty()) return dstArea;
  return UnionRects(Grow(inside, fBorder), dstArea);
}

void fk_stage_heal_convolution::ForwardAreaList(
    fk_area_list& list, fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

dng_rect_int32 fk_stage_heal_convolution::MapArea(
    const dng_rect_int32& srcArea) const {
  return SrcArea(srcArea);
}

dng_point_int32 fk_stage_heal_convolution::SrcTileSize(
    const dng_point_int32& dstTileSize, const dng_rect_int32&) const {
  // The largest source a tile can need, wherever it lies: a tile of 128 with border 2 needs 132.
  return dng_point_int32(dstTileSize.v + 2 * fBorder,
                         dstTileSize.h + 2 * fBorder);
}

void fk_stage_heal_convolution::ReplicateEdges(fk_pipe_buffer_32& src) const {
  // Overwrites the samples beyond the bounds on the flagged sides with the nearest row or column
  // inside. Each side is handled only if that row or column is present in this tile. Rows go
  // first, so the column fills that follow also give the corners a value from inside the bounds.
  const dng_rect_int32 s = src.Area();
  const dng_rect_int32& b = fBounds;
  const uint32_t width = s.W();
  if (fEdges.top && s.t < b.t && b.t < s.b)
    for (int32_t r = s.t; r < b.t; ++r)
      CopyRow(src.Pixel(r, s.l), src.Pixel(b.t, s.l), width);
  if (fEdges.bottom && s.b > b.b && b.b - 1 >= s.t)
    for (int32_t r = b.b; r < s.b; ++r)
      CopyRow(src.Pixel(r, s.l), src.Pixel(b.b - 1, s.l), width);
  if (fEdges.left && s.l < b.l && b.l < s.r)
    for (int32_t r = s.t; r < s.b; ++r) {
      float* row = src.Pixel(r, s.l);
      // With the tile starting at column 8 and the bounds at column 10, columns 8 and 9 take the
      // value of row[2], which is column 10.
      std::fill(row, row + (b.l - s.l), row[b.l - s.l]);
    }
  if (fEdges.right && s.r > b.r && b.r - 1 >= s.l)
    for (int32_t r = s.t; r < s.b; ++r) {
      float* row = src.Pixel(r, s.l);
      // The right bound is exclusive: with the tile starting at column 8 and the bounds ending at
      // 20, the value comes from row[11], which is column 19.
      std::fill(row + (b.r - s.l), row + (s.r - s.l), row[b.r - 1 - s.l]);
    }
}

void fk_stage_heal_convolution::Process32Into(fk_pipe&, uint32_t,
                                              fk_pipe_buffer_32& src,
                                              fk_pipe_buffer_32& dst) {
  const dng_rect_int32 d = dst.Area();
  const dng_rect_int32 inside = IntersectRects(d, fBounds);
  if (inside.IsEmpty()) {
    dst.Buffer().CopyAreaFrom(src.Buffer(), d, 0, 0, 1);
    return;
  }
  // Must come before the convolution, which reads these border samples, and before the strips are
  // copied, so that the next stage receives the repeated edge too.
  ReplicateEdges(src);
  ConvolveArea(src, dst, inside);
  // The frame around the convolved part passes through unchanged, because the following stages
  // read it as their boundary. The strips do not overlap, and empty ones are skipped.
  const dng_rect_int32 parts[4] = {
      dng_rect_int32(d.t, d.l, inside.t, d.r),
      dng_rect_int32(inside.t, d.l, inside.b, inside.l),
      dng_rect_int32(inside.t, inside.r, inside.b, d.r),
      dng_rect_int32(inside.b, d.l, d.b, d.r)};
  for (const dng_rect_int32& part : parts)
    if (part.NotEmpty()) dst.Buffer().CopyAreaFrom(src.Buffer(), part, 0, 0, 1);
}

fk_stage_biharmonic_no_mask::fk_stage_biharmonic_no_mask(
    const dng_rect_int32& bounds)
    : fk_stage_heal_convolution(bounds, 2, fk_heal_edges()) {}

void fk_stage_biharmonic_no_mask::ConvolveArea(fk_pipe_buffer_32& src,
                                               fk_pipe_buffer_32& dst,
                                               const dng_rect_int32& a) const {
  gFkKernels.BiharmonicSmooth32(src.Pixel(a.t, a.l), src.RowStep(),
                                dst.Pixel(a.t, a.l), dst.RowStep(), a.H(),
                                a.W());
}

fk_stage_harmonic::fk_stage_harmonic(const dng_pixel_buffer& mask,
                                     const fk_heal_edges& edges)
    : fk_stage_heal_convolution(mask.fArea, 1, edges), fMask(mask) {}

void fk_stage_harmonic::ConvolveArea(fk_pipe_buffer_32& src,
                                     fk_pipe_buffer_32& dst,
                                     const dng_rect_int32& a) const {
  // The bounds of this stage are the mask's area and the area passed in is clipped to them, so the
  // mask address is valid for each tile. The mask's memory has to outlive the run.
  gFkKernels.HarmonicStep32(
      src.Pixel(a.t, a.l), src.RowStep(), dst.Pixel(a.t, a.l), dst.RowStep(),
      fMask.ConstPixel_uint8(a.t, a.l), fMask.fRowStep, a.H(), a.W());
}

fk_stage_biharmonic::fk_stage_biharmonic(const dng_pixel_buffer& mask,
                                         const fk_heal_edges& edges)
    : fk_stage_heal_convolution(mask.fArea, 2, edges), fMask(mask) {}

void fk_stage_biharmonic::ConvolveArea(fk_pipe_buffer_32& src,
                                       fk_pipe_buffer_32& dst,
                                       const dng_rect_int32& a) const {
  gFkKernels.BiharmonicStep32(
      src.Pixel(a.t, a.l), src.RowStep(), dst.Pixel(a.t, a.l), dst.RowStep(),
      fMask.ConstPixel_uint8(a.t, a.l), fMask.fRowStep, a.H(), a.W());
}

// ---- masked copies and the shape mask ----------------------------------

void MaskedCopyBuffer(dng_host& host, dng_image& dst,
                      const dng_pixel_buffer& src, const dng_image& mask) {
  const dng_rect_int32 area = mask.Bounds();
  OwnedArea m = MakeArea(host, area, 1, kPixelType_uint8);
  mask.ReadPixels(m.buffer);
  // The present pixels are read first because whole rectangles are written back; samples the
  // kernel does not replace return as they were. The source buffer must hold floats and cover the
  // mask's bounds.
  OwnedArea d = MakeArea(host, area, dst.Planes(), kPixelType_real32);
  dst.ReadPixels(d.buffer);
  for (uint32_t p = 0; p < dst.Planes(); ++p)
    gFkKernels.RetouchMaskedCopy32(
        src.ConstPixel_real32(area.t, area.l, p), src.fRowStep,
        d.buffer.DirtyPixel_real32(area.t, area.l, p), d.buffer.fRowStep,
        area.H(), area.W(), m.buffer.ConstPixel_uint8(area.t, area.l),
        m.buffer.fRowStep);
  dst.WritePixels(d.buffer);
}

void MaskedCopyImage(dng_host& host, const dng_image& src, dng_image& dst,
                     const dng_image& mask) {
  OwnedArea s = MakeArea(host, mask.Bounds(), dst.Planes(), kPixelType_real32);
  src.ReadPixels(s.buffer);
  MaskedCopyBuffer(host, dst, s.buffer, mask);
}

void RenderShapeMask(dng_host& host, dng_image& maskImage,
                     const fk_shape& shape) {
  const dng_rect_int32 area = maskImage.Bounds();
  OwnedArea m = MakeArea(host, area, 1, kPixelType_uint8);
  // The area's origin goes along with the pointer so that the shape is drawn in image coordinates.
  shape.RenderMaskBinary8(m.buffer.DirtyPixel_uint8(area.t, area.l), area.t,
                          area.l, area.H(), area.W(), m.buffer.fRowStep);
  maskImage.WritePixels(m.buffer);
}

// ---- the solver ---------------------------------------------------------

uint32_t BuildHealPyramid(dng_rect_int32 areas[kMaxHealLevels], dng_host& host,
                          const dng_image& image, const dng_rect_int32& rect,
                          const dng_point_int32& offset, bool withBorder,
                          uint32_t pixelType, uint32_t maxLevels,
                          std::unique_ptr<dng_image> levels[kMaxHealLevels]) {
  maxLevels = std::min(maxLevels, kMaxHealLevels);
  areas[0] = rect;
  uint32_t count = 0;
  for (uint32_t i = 0; i < maxLevels; ++i) {
    const dng_rect_int32 a = areas[i];
    // Image pyramids carry a border for the stencils, while mask pyramids do not. HealLevel relies
    // on this when it takes the mask's bounds as the area to solve.
    const dng_rect_int32 bounds = withBorder ? Grow(a, kLevelBorder[i]) : a;
    levels[i] = host.MakeImage(bounds, image.Planes(), pixelType);
    fk_pipe pipe;
    fk_stage_get_image get(image);
    // Moves the patch onto the spot's coordinates: with an offset of 40 columns, image column 140
    // arrives at column 100. Shifting before the reduction puts the source and destination levels
    // on the same pixel grid.
    fk_stage_offset shift(dng_point_int32(-offset.v, -offset.h),
                          image.Planes());
    fk_stage_pyramid reduce(dng_point_int32(1 << i, 1 << i), image.Planes());
    fk_stage_put_image put(*levels[i], false);
    pipe.Append(&get, false);
    pipe.Append(&shift, false);
    if (i > 0) pipe.Append(&reduce, false);
    pipe.Append(&put, false);
    pipe.Run(host, bounds);
    count = i + 1;
    // Leaving here also avoids writing an area beyond the last level.
    if (a.H() == 1 || a.W() == 1 || count == maxLevels) break;
    // The position is halved and the size is halved rounding up: rows 100 to 125, a height of 25,
    // become rows 50 to 63.
    areas[i + 1] =
        dng_rect_int32(a.t / 2, a.l / 2, a.t / 2 + int32_t(a.H() + 1) / 2,
                       a.l / 2 + int32_t(a.W() + 1) / 2);
  }
  return count;
}

void HealLevel(dng_host& host, dng_image& levelImage,
               const dng_image& maskImage, uint32_t levelIndex,
               const fk_heal_edges& edges) {
  const uint32_t k = levelIndex;
  const fk_heal_mask_buffer mask = MakeHealMaskBuffer(host, maskImage);
  const dng_rect_int32 levelArea = maskImage.Bounds();
  // A margin of 2 is the widest reach of a masked stencil, so each pass also hands on the
  // surroundings that the next one reads.
  const dng_rect_int32 runArea = Grow(levelArea, 2);
  std::unique_ptr<dng_image> scratch[2] = {
      host.MakeImage(levelImage.Bounds(), 1, kPixelType_real32),
      host.MakeImage(levelImage.Bounds(), 1, kPixelType_real32)};

  for (uint32_t p = 0; p < levelImage.Planes(); ++p) {
    // Each plane is solved alone. The first pass reads the level itself, and later passes
    // alternate between the two scratch images, so no pass reads the image it is writing.
    const dng_image* input = &levelImage;
    uint32_t inputPlane = p;
    uint32_t next = 1;
    auto runPass = [&](auto appendStages) {
      fk_pipe pipe;
      pipe.Append(
          std::make_unique<fk_stage_get_image_plane>(*input, inputPlane));
      appendStages(pipe);
      pipe.Append(
          std::make_unique<fk_stage_put_image_plane>(*scratch[next], 0));
      pipe.Run(host, runArea);
      // The image just written feeds the next pass and at the end holds the solution. It has one
      // plane, hence the plane number 0.
      input = scratch[next].get();
      inputPlane = 0;
      next ^= 1;
    };
    // Coarser levels get more harmonic steps: 20 on level 0, 40 on level 1 and 120 on level 5.
    for (uint32_t pass = 0; pass <= k; ++pass)
      runPass([&](fk_pipe& pipe) {
        // Smoothing without a mask happens once, at the start of the two finest levels. Its bounds
        // reach 4 pixels beyond the level area, so the two steps widen the area read from 2 to 4
        // and then to 6.
        if (pass == 0 && k < 2)
          for (int i = 0; i < 2; ++i)
            pipe.Append(std::make_unique<fk_stage_biharmonic_no_mask>(
                Grow(levelArea, 4)));
        for (uint32_t i = 0; i < kHarmonicStagesPerPass; ++i)
          pipe.Append(std::make_unique<fk_stage_harmonic>(mask.buffer, edges));
      });
    // Levels 0 to 3 continue from the harmonic result with 6 times 10 biharmonic steps.
    if (k < 4)
      for (uint32_t pass = 0; pass < kBiharmonicPasses; ++pass)
        runPass([&](fk_pipe& pipe) {
          for (uint32_t i = 0; i < kBiharmonicStagesPerPass; ++i)
            pipe.Append(
                std::make_unique<fk_stage_biharmonic>(mask.buffer, edges));
        });

    // Only samples inside the mask go back: the smoothing outside it only
    // shaped the boundary values the solver saw.
    OwnedArea solved = MakeArea(host, levelArea, 1, kPixelType_real32);
    input->ReadPixels(solved.buffer);
    OwnedArea plane = MakeArea(host, levelArea, 1, kPixelType_real32);
    // With the buffer labelled as plane p, the read, the pixel address and the write below all
    // refer to that plane of the level.
    plane.buffer.fPlane = p;
    levelImage.ReadPixels(plane.buffer);
    gFkKernels.RetouchMaskedCopy32(
        solved.buffer.ConstPixel_real32(levelArea.t, levelArea.l),
        solved.buffer.fRowStep,
        plane.buffer.DirtyPixel_real32(levelArea.t, levelArea.l, p),
        plane.buffer.fRowStep, levelArea.H(), levelArea.W(),
        mask.buffer.ConstPixel_uint8(levelArea.t, levelArea.l),
        mask.buffer.fRowStep);
    levelImage.WritePixels(plane.buffer);
  }
}

void HealLevelsCoarseToFine(std::unique_ptr<dng_image> levels[],
                            std::unique_ptr<dng_image> masks[], dng_host& host,
                            const dng_rect_int32 areas[], uint32_t levelCount,
                            const fk_heal_edges& edges) {
  // The decrement inside the test lets the unsigned counter run from levelCount - 1 down to 0 and
  // stop there. The coarsest level has no predecessor and starts from its own pixels.
  for (uint32_t n = levelCount; n-- > 0;) {
    dng_image& level = *levels[n];
    if (n + 1 < levelCount) {
      // The coarser solution becomes the starting value inside the mask.
      const dng_rect_int32& fine = areas[n];
      const dng_rect_int32& coarse = areas[n + 1];
      std::unique_ptr<dng_image> up =
          host.MakeImage(fine, level.Planes(), level.PixelType());
      fk_pipe pipe;
      // The coarse area is moved to the origin, resampled to the fine size and moved to the fine
      // position: rows 50 to 63 become 0 to 13, then 0 to 25, then 100 to 125.
      pipe.Append(std::make_unique<fk_stage_get_image>(*levels[n + 1]));
      pipe.Append(std::make_unique<fk_stage_offset>(
          dng_point_int32(-coarse.t, -coarse.l), level.Planes()));
      AppendResampleStages(host, pipe, coarse.Size(), fine.Size(),
                           level.Planes(), false, false);
      pipe.Append(
          std::make_unique<fk_stage_offset>(fine.TopLeft(), level.Planes()));
      pipe.Append(std::make_unique<fk_stage_put_image>(*up, false));
      pipe.Run(host, fine);
      MaskedCopyImage(host, *up, level, *masks[n]);
    }
    HealLevel(host, level, *masks[n], n, edges);
  }
}

void HealPyramids(dng_host& host, std::unique_ptr<dng_image> srcPyramid[],
                  std::unique_ptr<dng_image> dstPyramid[],
                  std::unique_ptr<dng_image> maskPyramid[],
                  const dng_rect_int32 areas[], uint32_t levelCount,
                  const fk_heal_edges& edges) {
  // Solving overwrites the masked pixels of source level 0, and the transfer below needs them as
  // they were.
  const std::unique_ptr<dng_image> untouched = srcPyramid[0]->Clone();
  HealLevelsCoarseToFine(srcPyramid, maskPyramid, host, areas, levelCount,
                         edges);
  HealLevelsCoarseToFine(dstPyramid, maskPyramid, host, areas, levelCount,
                         edges);

  const dng_rect_int32 a = maskPyramid[0]->Bounds();
  const uint32_t planes = dstPyramid[0]->Planes();
  OwnedArea dst = MakeArea(host, a, planes, kPixelType_real32);
  OwnedArea src = MakeArea(host, a, planes, kPixelType_real32);
  OwnedArea orig = MakeArea(host, a, planes, kPixelType_real32);
  dstPyramid[0]->ReadPixels(dst.buffer);
  srcPyramid[0]->ReadPixels(src.buffer);
  untouched->ReadPixels(orig.buffer);
  // The destination buffer goes in as the solved fill and comes out as the healed pixels. The
  // source pyramid is of no further use to the result afterwards.
  for (uint32_t p = 0; p < planes; ++p)
    gFkKernels.HealTransfer32(
        orig.buffer.ConstPixel_real32(a.t, a.l, p), orig.buffer.fRowStep,
        src.buffer.ConstPixel_real32(a.t, a.l, p), src.buffer.fRowStep,
        dst.buffer.DirtyPixel_real32(a.t, a.l, p), dst.buffer.fRowStep, a.H(),
        a.W());
  MaskedCopyBuffer(host, *dstPyramid[0], dst.buffer, *maskPyramid[0]);
}

dng_rect_int32 RetouchSpotRect(const fk_shape& shape, const dng_image& image,
                               const dng_rect_int32& area,
                               const dng_point_int32& offset) {
  const dng_rect_int32 rect =
      IntersectRects(shape.IntegerBounds(), image.Bounds());
  if (rect.IsEmpty()) return rect;
  // The rectangle is moved to the source, clipped there and moved back, so it keeps only pixels
  // whose source lies in the area. Columns 90 to 110 with an offset of 50 and an area ending at
  // column 150 leave columns 90 to 100. The result may be empty, which callers have to check.
  return OffsetRectByNegative(IntersectRects(OffsetRectBy(rect, offset), area),
                              offset);
}

void HealSpot(dng_host& host, dng_image& image, const dng_rect_int32& area,
              const fk_shape& shape, const dng_point_int32& offset,
              double opacity) {
  // The negated test also turns away an opacity that is NaN.
  if (!(opacity > 0.0)) return;
  const dng_rect_int32 rect = RetouchSpotRect(shape, image, area, offset);
  if (rect.IsEmpty()) return;

  dng_rect_int32 areas[kMaxHealLevels];
  std::unique_ptr<dng_image> dst[kMaxHealLevels];
  std::unique_ptr<dng_image> src[kMaxHealLevels];
  std::unique_ptr<dng_image> masks[kMaxHealLevels];
  // The number of levels and their areas follow from the rectangle and the level limit alone. The
  // two later builds use the same rectangle with this count as their limit, so they refill the
  // areas with equal values and all three pyramids match.
  const uint32_t n =
      BuildHealPyramid(areas, host, image, rect, dng_point_int32(0, 0), true,
                       kPixelType_real32, kMaxHealLevels, dst);
  (void)BuildHealPyramid(areas, host, image, rect, offset, true,
                         kPixelType_real32, n, src);
  std::unique_ptr<dng_image> mask = host.MakeImage(rect, 1, kPixelType_uint8);
  RenderShapeMask(host, *mask, shape);
  (void)BuildHealPyramid(areas, host, *mask, rect, dng_point_int32(0, 0), false,
                         kPixelType_uint8, n, masks);

  const dng_rect_int32& bounds = image.Bounds();
  fk_heal_edges edges;
  // Where the spot touches the image's edge there are no real pixels beyond it, so the solver is
  // told to repeat the edge there. The flags are taken from level 0 and used on each level.
  edges.top = areas[0].t == bounds.t;
  edges.left = areas[0].l == bounds.l;
  edges.bottom = areas[0].b == bounds.b;
  edges.right = areas[0].r == bounds.r;
  HealPyramids(host, src, dst, masks, areas, n, edges);

  // At full opacity the healed level is already the result. Otherwise the original pixels are
  // fetched again, since level 0 of the destination has been overwritten, and they take the same
  // pipe route as the levels did.
  if (opacity < 1.0) {
    // The source level serves as scratch for the pixels before the heal.
    CopyThroughPipe(host, image, *src[0], rect);
    const uint32_t planes = image.Planes();
    OwnedArea before = MakeArea(host, rect, planes, kPixelType_real32);
    OwnedArea healed = MakeArea(host, rect, planes, kPixelType_real32);
    src[0]->ReadPixels(before.buffer);
    dst[0]->ReadPixels(healed.buffer);
    const float o = float(opacity);
    for (uint32_t p = 0; p < planes; ++p)
      for (int32_t r = rect.t; r < rect.b; ++r) {
        const float* b = before.buffer.ConstPixel_real32(r, rect.l, p);
        float* h = healed.buffer.DirtyPixel_real32(r, rect.l, p);
        // An original of 0.2 and a healed value of 0.6 at opacity 0.25 give 0.2 + 0.4 * 0.25 =
        // 0.3.
        for (uint32_t c = 0; c < rect.W(); ++c) h[c] = b[c] + (h[c] - b[c]) * o;
      }
    dst[0]->WritePixels(healed.buffer);
  }
  CopyThroughPipe(host, *dst[0], image, rect);
}
