/*
 * Applies one curve per colour plane to signed 16-bit RGB in place, by table lookup.
 * AppendRampStage drops a neutral request or builds the stage, Initialize samples the curves into
 * tables, and Process16 then only reads them, so Initialize has to come before the first run.
 */
#include "fk/color/fk_stage_ramp.h"

#include <algorithm>
#include <utility>

#include "dng/negative/dng_render.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

fk_stage_ramp::fk_stage_ramp() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

fk_stage_ramp::~fk_stage_ramp() = default;

void fk_stage_ramp::Initialize(dng_host& host, const double offsets[3],
                               const double scales[3]) {
  // With equal pairs one table serves all planes, and Table sends planes 1 and 2 to entry 0.
  fShared = offsets[0] == offsets[1] && offsets[1] == offsets[2] &&
            scales[0] == scales[1] && scales[1] == scales[2];
  // Each channel's curve also receives the lowest of the three offsets, so changing one offset can
  // alter the other channels' tables too.
  const double lowest = std::min({offsets[0], offsets[1], offsets[2]});
  const uint32_t tables = fShared ? 1 : 3;
  for (uint32_t k = 0; k < tables; ++k) {
    const dng_function_exposure_ramp function(scales[k], offsets[k], lowest);
    fRamp[k] = {function.fSlope, function.fBlack, function.fRadius,
                function.fQScale};
    fTable[k].Build(host, function, false);
  }
}

const uint16_t* fk_stage_ramp::Table(uint32_t plane) const {
  return fTable[fShared ? 0 : plane].Data();
}

void fk_stage_ramp::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                              const dng_rect_int32& a) {
  for (uint32_t p = 0; p < 3; ++p)
    gFkKernels.RampTable16(b.Signed(a.t, a.l, p), a.H(), a.W(), b.RowStep(),
                           Table(p));
}

void AppendRampStage(dng_host& host, fk_pipe& pipe, const double offsets[3],
                     const double scales[3]) {
  bool neutral = true;
  for (uint32_t k = 0; k < 3; ++k)
    neutral = neutral && offsets[k] == 0.0 && scales[k] == 1.0;
  if (neutral) return;
  auto stage = std::make_unique<fk_stage_ramp>();
  stage->Initialize(host, offsets, scales);
  pipe.Append(std::move(stage));
}
