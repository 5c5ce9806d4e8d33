/*
 * Clamps each sample of one to four signed 16-bit planes by the 3 by 3 window around it. The
 * constructor fixes one rank code per plane, SrcArea asks for the one-sample ring the window
 * needs, and Process16Into fills a separate destination plane by plane, row by row.
 */
#include "fk/noise/fk_stage_rank.h"

#include <algorithm>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

fk_stage_rank::fk_stage_rank(uint32_t planeCount, const double* values)
    : fPlaneCount(planeCount) {
  if (planeCount == 0 || planeCount > 4) ThrowProgramError();
  fSupports16 = true;
  fSupports32 = false;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = false;
  fDstPlanes = planeCount;
  // Codes count in 1/256 steps: 1.5 gives 384.5, truncated to 384, and 4 reaches the cap of 1024.
  // A tiny value such as 0.001 gives 0.756, hence code 0.
  for (uint32_t i = 0; i < planeCount; ++i)
    fRankCode[i] =
        std::min<uint32_t>(TruncateRealToUInt32(values[i] * 256.0 + 0.5), 1024);
}

dng_rect_int32 fk_stage_rank::SrcArea(const dng_rect_int32& a) const {
  return dng_rect_int32(a.t - 1, a.l - 1, a.b + 1, a.r + 1);
}

void fk_stage_rank::ForwardAreaList(fk_area_list& list,
                                    fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

dng_rect_int32 fk_stage_rank::MapArea(const dng_rect_int32& a) const {
  return SrcArea(a);
}

void fk_stage_rank::Process16Into(fk_pipe&, uint32_t, fk_pipe_buffer_16& src,
                                  fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  for (uint32_t p = 0; p < dst.Planes(); ++p) {
    // Source and destination are separate buffers, so a plane with code 0 still has to be copied
    // or its output would stay unwritten.
    if (fRankCode[p] == 0) {
      dst.Buffer().CopyAreaFrom(src.Buffer(), a, p, p, 1);
      continue;
    }
    for (int32_t y = a.t; y < a.b; ++y)
      gFkKernels.RankClamp3x3(src.Signed(y - 1, a.l, p), src.Signed(y, a.l, p),
                              src.Signed(y + 1, a.l, p), dst.Signed(y, a.l, p),
                              a.W(), fRankCode[p]);
  }
}

void AppendRankStage(dng_host&, fk_pipe& pipe, uint32_t planeCount,
                     const double* values) {
  pipe.Append(std::make_unique<fk_stage_rank>(planeCount, values));
}
