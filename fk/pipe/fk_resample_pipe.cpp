/*
 * Builds a chain of pipe stages that reads an image, scales it and writes it to an image of
 * another size. ResampleImageThroughPipe adds the outer stages in mirrored order: move to the
 * origin and decode, then after the scaling encode and move to the destination's place.
 * AppendResampleStages supplies the middle part and follows the size the image has after each
 * stage, so that the last scale lands on the requested size.
 */
#include "fk/pipe/fk_resample_pipe.h"

#include <algorithm>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_rect.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_image.h"
#include "fk/color/fk_table_stages.h"
#include "fk/lens/fk_stage_skew.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_stage_pyramid.h"

namespace {

// The pyramid factor of one side: it leaves at least 1.8 times the
// destination for the filtered pass.
int32_t PyramidFactor(int32_t src, int32_t dst) {
  // The lower clamp matters for enlargements: 1000 to 2000 gives 0.28, which rounds to 0 and would
  // later be a divisor. 6000 to 1000 gives 3.33 and so a factor of 3.
  return std::clamp(RoundToNearestInt(double(src) / (double(dst) * 1.8)), 1,
                    64);
}

}  // namespace

void AppendResampleStages(dng_host& host, fk_pipe& pipe,
                          const dng_point_int32& srcSize,
                          const dng_point_int32& dstSize, uint32_t planes,
                          bool fast, bool pyramid) {
  if (srcSize.v <= 0 || srcSize.h <= 0 || dstSize.v <= 0 || dstSize.h <= 0)
    ThrowProgramError("Empty resample size");
  dng_point_int32 size = srcSize;
  if (fast && pyramid) {
    const int32_t fv = PyramidFactor(srcSize.v, dstSize.v);
    const int32_t fh = PyramidFactor(srcSize.h, dstSize.h);
    if (fv > 1 || fh > 1) {
      // Rounds to the nearest whole size: 1001 rows with factor 2 become 501.
      size.v = std::max(1, (srcSize.v + fv / 2) / fv);
      size.h = std::max(1, (srcSize.h + fh / 2) / fh);
      if (size != srcSize)
        pipe.Append(std::make_unique<fk_stage_pyramid>(dng_point_int32(fv, fh),
                                                       planes));
    }
  }
  if (size == dstSize) return;
  // The ratio starts from the reduced size, not the source size, so the pyramid's rounding does
  // not shift the result. For 1001 rows to 300 it is 300 / 501. Rows come first in the matrix,
  // columns second.
  const dng_matrix_3by3 scale(double(dstSize.v) / double(size.v),
                              double(dstSize.h) / double(size.h), 1.0);
  AppendAffineWarpStages(host, pipe, scale,
                         dng_rect_int32(0, 0, size.v, size.h), planes,
                         fast ? 1 : 0);
}

void ResampleImageThroughPipe(dng_host& host, const dng_image& source,
                              dng_image& destination, bool fast, bool pyramid,
                              const dng_1d_function* encoding) {
  const dng_rect_int32 sb = source.Bounds();
  const dng_rect_int32 db = destination.Bounds();
  // Without this return, an empty image would reach the program error in AppendResampleStages. The
  // destination stays as it was.
  if (sb.IsEmpty() || db.IsEmpty()) return;
  const uint32_t planes = destination.Planes();
  // The resampling stages read only the planes they write.
  if (planes > source.Planes()) ThrowProgramError("Resample plane count");

  // The pipe's stages refer to these two, so they outlive it.
  fk_stage_get_image get(source);
  fk_stage_put_image put(destination, true);
  fk_pipe pipe;
  pipe.Append(&get, false);
  // The resampling works on an area at the origin; images elsewhere are
  // moved there and back.
  if (sb.t != 0 || sb.l != 0)
    pipe.Append(std::make_unique<fk_stage_offset>(dng_point_int32(-sb.t, -sb.l),
                                                  source.Planes()));
  // The pipe still carries all source planes here, but only `planes` of them after the resampling,
  // so the decoding and encoding counts can differ.
  if (encoding)
    AppendInverse1DTableStage(host, pipe, *encoding, source.Planes());
  AppendResampleStages(host, pipe, dng_point_int32(sb.H(), sb.W()),
                       dng_point_int32(db.H(), db.W()), planes, fast, pyramid);
  if (encoding) Append1DTableStage(host, pipe, *encoding, planes);
  if (db.t != 0 || db.l != 0)
    pipe.Append(
        std::make_unique<fk_stage_offset>(dng_point_int32(db.t, db.l), planes));
  pipe.Append(&put, false);
  pipe.Run(host, db);
}
