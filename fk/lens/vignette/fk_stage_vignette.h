// The lens-vignetting stage: corrects the settings' manual vignette and
// the lens profile's vignetting in float buffers, evaluating each gain at
// the pixel's source position under the settings' geometric warp, so that
// the correction stays where the lens put the darkening when the image is
// straightened or undistorted.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"
#include "fk/lens/vignette/fk_vignette_calculator.h"
#include "fk/lens/warp/fk_warp_transform.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_negative;
class fk_params;
class fk_pipe;

class fk_stage_warp_aware_vignette : public fk_pipe_stage {
 public:
  // `first` is required, `second` may be null; the warp is the settings'
  // combined warp without manual aberration, prepared here for imageArea
  // and refArea.
  fk_stage_warp_aware_vignette(dng_host& host,
                               std::unique_ptr<fk_vignette_calculator> first,
                               std::unique_ptr<fk_vignette_calculator> second,
                               const fk_negative& negative,
                               const fk_params& settings,
                               const dng_rect_int32& imageArea,
                               const dng_rect_int32& refArea);
  ~fk_stage_warp_aware_vignette() override;

  // Reserves a float tile of 3 planes (4 with a second calculator).
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

  const fk_vignette_calculator& First() const { return *fFirst; }
  const fk_vignette_calculator* Second() const { return fSecond.get(); }
  const fk_warp_transform* Warp() const { return fWarp.get(); }

 private:
  std::unique_ptr<fk_vignette_calculator> fFirst;
  std::unique_ptr<fk_vignette_calculator> fSecond;
  std::unique_ptr<fk_warp_transform> fWarp;
  uint32_t fTempPlanes = 3;
  uint32_t fTempSize = 0;
};

// Appends the stage, owned by the pipe, when the settings ask for a manual
// vignette ("VignetteAmount" not 0) or lens-profile vignetting that has a
// usable profile; the manual calculator (about refArea) comes first, the
// profile's (about imageArea) second. Nothing otherwise.
void AddVignetteStages(dng_host& host, fk_pipe& pipe,
                       const fk_negative& negative, const fk_params& settings,
                       const dng_rect_int32& imageArea,
                       const dng_rect_int32& refArea);
