#include "fk/pipe/fk_downsample.h"

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_image.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_stage_pyramid.h"

void DownsampleImageArea(dng_host& host, const dng_image& srcImage,
                         dng_image& dstImage, const dng_point_int32& factors,
                         const dng_rect_int32& dstArea) {
  if (dstArea.IsEmpty()) return;
  // The pyramid reads as many planes as it writes: more than the source
  // has would read past the pipe's buffers.
  if (dstImage.Planes() > srcImage.Planes())
    ThrowProgramError("Downsampling into more planes than the source has");
  // The stages live on this frame and are appended unowned, so an error
  // from the pipe leaves nothing behind.
  fk_stage_get_image get(srcImage, 0);
  fk_stage_pyramid pyramid(factors, dstImage.Planes());
  fk_stage_put_image put(dstImage, true);
  fk_pipe pipe;
  pipe.Append(&get, false);
  pipe.Append(&pyramid, false);
  pipe.Append(&put, false);
  pipe.Run(host, dstArea, kPipeBufferKind16, 0);
}

void DownsampleImage(dng_host& host, const dng_image& srcImage,
                     dng_image& dstImage, const dng_point_int32& factors) {
  DownsampleImageArea(host, srcImage, dstImage, factors, dstImage.Bounds());
}
