// Healing a retouch spot: the pixels inside the spot's ellipse take the
// texture of a source patch of the same image but the smooth colour and
// brightness of the destination's surroundings. Both patches are filled
// from their own rims with a smooth membrane (harmonic and biharmonic
// relaxation, coarse pyramid levels first); the source's detail, as a
// ratio to its membrane, is then carried onto the destination's membrane.
// The work runs on float copies of the spot's rectangle through pipes of
// stencil stages.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_image;
class fk_pipe_buffer_32;
class fk_shape;

inline constexpr uint32_t kMaxHealLevels = 6;

// Which sides of a heal rectangle lie on the image's own edges; the
// stencils replicate the edge outward there instead of reading beyond.
struct fk_heal_edges {
  bool top = false;
  bool left = false;
  bool bottom = false;
  bool right = false;
};

// An 8-bit mask over a level's area with zero bytes after every row and
// 16 before the first, so row kernels may look past the ends.
struct fk_heal_mask_buffer {
  std::unique_ptr<dng_memory_block> block;
  dng_pixel_buffer buffer;
};
[[nodiscard]] fk_heal_mask_buffer MakeHealMaskBuffer(dng_host& host,
                                                     const dng_image& mask);

// One plane of an image into the pipe (edges repeated) and back.
class fk_stage_get_image_plane : public fk_pipe_stage {
 public:
  fk_stage_get_image_plane(const dng_image& image, uint32_t plane);
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  const dng_image& fImage;
  uint32_t fPlane;
};

class fk_stage_put_image_plane : public fk_pipe_stage {
 public:
  // The image must hold floats.
  fk_stage_put_image_plane(dng_image& image, uint32_t plane);
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  dng_image& fImage;
  uint32_t fPlane;
};

// A stencil over the part of each tile inside `bounds`; the rest of the
// tile passes unchanged. Reads `border` samples around what it writes.
class fk_stage_heal_convolution : public fk_pipe_stage {
 public:
  fk_stage_heal_convolution(const dng_rect_int32& bounds, int32_t border,
                            const fk_heal_edges& edges);

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  void Process32Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst) override;

  virtual void ConvolveArea(fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst,
                            const dng_rect_int32& area) const = 0;

  const dng_rect_int32& Bounds() const { return fBounds; }

 private:
  void ReplicateEdges(fk_pipe_buffer_32& src) const;

  dng_rect_int32 fBounds;
  int32_t fBorder;
  fk_heal_edges fEdges;
};

// Biharmonic smoothing of every sample inside the bounds.
class fk_stage_biharmonic_no_mask : public fk_stage_heal_convolution {
 public:
  explicit fk_stage_biharmonic_no_mask(const dng_rect_int32& bounds);
  void ConvolveArea(fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst,
                    const dng_rect_int32& area) const override;
};

// Harmonic steps inside the mask.
class fk_stage_harmonic : public fk_stage_heal_convolution {
 public:
  fk_stage_harmonic(const dng_pixel_buffer& mask, const fk_heal_edges& edges);
  void ConvolveArea(fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst,
                    const dng_rect_int32& area) const override;

 private:
  const dng_pixel_buffer& fMask;
};

// Biharmonic steps inside the mask.
class fk_stage_biharmonic : public fk_stage_heal_convolution {
 public:
  fk_stage_biharmonic(const dng_pixel_buffer& mask, const fk_heal_edges& edges);
  void ConvolveArea(fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst,
                    const dng_rect_int32& area) const override;

 private:
  const dng_pixel_buffer& fMask;
};

// The spot's rectangle inside the image, cut to where its source lies
// inside `area`; empty when nothing is left.
[[nodiscard]] dng_rect_int32 RetouchSpotRect(const fk_shape& shape,
                                             const dng_image& image,
                                             const dng_rect_int32& area,
                                             const dng_point_int32& offset);

// Heals the spot in place. `area` bounds where source pixels may come
// from; `offset` leads from destination to source. Nothing happens at
// opacity 0 or below, or when no source pixel lies inside `area`.
void HealSpot(dng_host& host, dng_image& image, const dng_rect_int32& area,
              const fk_shape& shape, const dng_point_int32& offset,
              double opacity);

// Levels of `rect` (shifted by `offset` into the image) of at most
// `maxLevels`, each reduced straight from full resolution; stops after a
// level one pixel high or wide. Float levels carry a border of 6, 6, 2, 2,
// 1, 1 pixels with `withBorder`. Returns the count built.
uint32_t BuildHealPyramid(dng_rect_int32 areas[kMaxHealLevels], dng_host& host,
                          const dng_image& image, const dng_rect_int32& rect,
                          const dng_point_int32& offset, bool withBorder,
                          uint32_t pixelType, uint32_t maxLevels,
                          std::unique_ptr<dng_image> levels[kMaxHealLevels]);

// Solves both pyramids and leaves the healed result in the destination's
// level 0.
void HealPyramids(dng_host& host, std::unique_ptr<dng_image> srcPyramid[],
                  std::unique_ptr<dng_image> dstPyramid[],
                  std::unique_ptr<dng_image> maskPyramid[],
                  const dng_rect_int32 areas[], uint32_t levelCount,
                  const fk_heal_edges& edges);
void HealLevelsCoarseToFine(std::unique_ptr<dng_image> levels[],
                            std::unique_ptr<dng_image> masks[], dng_host& host,
                            const dng_rect_int32 areas[], uint32_t levelCount,
                            const fk_heal_edges& edges);
void HealLevel(dng_host& host, dng_image& levelImage,
               const dng_image& maskImage, uint32_t levelIndex,
               const fk_heal_edges& edges);

// Copies `src` (or a float buffer) into `dst` where the mask is non-zero,
// over the mask's bounds and every plane of `dst`. Float images.
void MaskedCopyImage(dng_host& host, const dng_image& src, dng_image& dst,
                     const dng_image& mask);
void MaskedCopyBuffer(dng_host& host, dng_image& dst,
                      const dng_pixel_buffer& src, const dng_image& mask);
// The shape's inside (255) and outside (0) over an 8-bit image.
void RenderShapeMask(dng_host& host, dng_image& maskImage,
                     const fk_shape& shape);
