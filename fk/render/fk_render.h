// One rendering of a negative: builds a pipe that reads the negative's
// image at a suitable level, runs the chain of stages its settings choose
// (AppendRenderStages), and ends in the caller's output stage; then runs
// it over the areas the caller asks for. The image window, previews and
// colour sampling all render through it.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/color/dng_matrix.h"

class dng_host;
class fk_negative;
class fk_output_sharpen_params;
class fk_params;
class fk_pipe;
class fk_pipe_stage;
struct fk_render_geometry;

namespace fk_render_flags {
// Append the crop-alpha stage at the end.
inline constexpr uint32_t kCropAlpha = 1;
}  // namespace fk_render_flags

// Below this output scale a render reads smaller image levels.
inline constexpr double kRenderSmallestScale = 1.0 / 64.0;

class fk_render {
 public:
  // The output stage is the caller's and must outlive the render.
  fk_render(const fk_negative& negative, fk_pipe_stage& output);
  ~fk_render();
  fk_render(const fk_render&) = delete;
  fk_render& operator=(const fk_render&) = delete;

  // BuildPipe over the whole output.
  void Initialize(dng_host& host, const fk_params& settings,
                  const dng_point_int32& transformSize,
                  const dng_point_int32& outputSize, uint32_t& level,
                  const dng_matrix_3by3* matrix = nullptr, uint32_t flags = 0);
  // `level` comes back as the level read. On an error no pipe is left.
  void BuildPipe(dng_host& host, const fk_params& settings,
                 const dng_point_int32& transformSize,
                 const dng_point_int32& outputSize,
                 const dng_rect_int32& outputArea, uint32_t& level,
                 const dng_matrix_3by3* matrix = nullptr, uint32_t flags = 0);
  // Runs the built pipe over an area inside the output area.
  void Perform(dng_host& host, const dng_rect_int32& area);

  // The built pipe; null before a build or after a failed one.
  fk_pipe* Pipe() const { return fPipe.get(); }

 private:
  const fk_negative& fNegative;
  fk_pipe_stage& fOutput;
  std::unique_ptr<fk_pipe> fPipe;
};

// The chain of processing stages between a render's source and output.
void AppendRenderStages(dng_host& host, fk_pipe& pipe,
                        const fk_negative& negative,
                        const dng_rect_int32& sourceArea,
                        const fk_params& settings,
                        const dng_point_int32& transformSize, uint32_t level,
                        fk_render_geometry& geometry, uint32_t flags);

// True for the gray colour-space codes (one-plane output).
bool IsGraySpace(uint32_t code);

// Output pixels per source pixel of post x pre x transform.
double RenderScale(const fk_render_geometry& geometry);

// The output sharpening a render applies: the settings' medium and
// strength at their output resolution when they switch it on, else the
// explicit record of the render options.
fk_output_sharpen_params RenderOutputSharpenParams(const fk_params& settings);
