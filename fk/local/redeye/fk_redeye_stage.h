// Red-eye correction on a render: each spot of the settings' red-eye list
// darkens the pupil under its ellipse towards a grey taken from the
// darkest channel, limits red to 1.5 times green around it, then pulls
// each pixel's chromaticity towards the lower quartile of its
// neighbourhood. The stage works tile by tile on signed 16-bit RGB and
// touches only a box around each spot; the list also reports which image
// areas change between two lists.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_area_task.h"
#include "fk/local/fk_redeye_info.h"
#include "fk/pipe/fk_pipe_stage.h"

class fk_negative;
class fk_params;
class fk_pipe;
class fk_warp_transform;

// One spot ready for a render: its ellipse in pixels of the area, the
// pupil size, the darkening value (1 - pupilDarkenAmount) and the box it
// may change.
struct fk_redeye_work {
  fk_redeye_spot spot;
  double pupilSize = 0.0;
  double darken = 1.0;
  dng_rect_int32 bounds;
};

// The work record of a spot placed in `area` through `warp` (may be null);
// false for a spot that cannot be placed: a value that is not finite, a
// radius not above 0 or a tilt of 1 or more in size.
[[nodiscard]] bool MakeRedEyeWork(const fk_redeye_spot& spot,
                                  const fk_warp_transform* warp,
                                  const dng_rect_int32& area,
                                  fk_redeye_work& work);

// 1 / (1 + e^-t), t held to [-100, 100].
[[nodiscard]] double RedEyeLogistic(double t);
// 1 at the centre, 0 on the rim, negative outside.
[[nodiscard]] double RedEyeInside(const fk_redeye_ellipse& e, double x,
                                  double y);
// The pupil weight w1 and the eye weight w2 of pixel (x, y) for a spot
// placed as `work`, with the ellipse shifted by (-left, -top).
void RedEyeWeights(const fk_redeye_work& work, double x, double y, double& w1,
                   double& w2);
// The first pass's target of unsigned RGB `u` for pupil weight w1 and
// darkening value `darken`.
void RedEyeFirstPassTarget(const double u[3], double w1, double darken,
                           double target[3]);

// Corrects one spot in interleaved signed 16-bit RGB covering `area`
// (row step area width x 3). False, leaving the pixels as they were, when
// the scratch cannot be had.
bool CorrectRedEye(int16_t* rgb, const dng_rect_int32& area,
                   const fk_redeye_work& work, dng_memory_allocator& allocator);

class fk_stage_redeye : public fk_pipe_stage {
 public:
  // One work record per spot that can be placed, in list order.
  fk_stage_redeye(const fk_redeye_info& list, const fk_warp_transform* warp,
                  const dng_rect_int32& area);

  const std::vector<fk_redeye_work>& Work() const { return fWork; }

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  std::vector<fk_redeye_work> fWork;
  dng_memory_allocator* fAllocator = nullptr;
  std::unique_ptr<dng_memory_block> fScratch[kMaxDngThreads];
};

// Appends the stage when the settings have red-eye spots; spots follow the
// settings' warp (manual chromatic aberration aside).
void AppendRedEyeStage(fk_pipe& pipe, const fk_negative& negative,
                       const fk_params& settings, const dng_rect_int32& area);
