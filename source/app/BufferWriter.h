// The image pane's output stage of a render: each finished 16-bit tile of
// the pipe is copied into the pane's own RGB buffer. The buffer view's
// steps (possibly negative or exchanged) turn the stored orientation into
// the displayed one, so the stage itself converts nothing. Worker threads
// call it at once, each for its own tile, so it takes no lock.
#pragma once

#include <cstdint>

#include "dng/base/dng_rect.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/pipe/fk_pipe_stage.h"

namespace Project {

class BufferWriter : public fk_pipe_stage {
 public:
  // `first` is the address of the area's top-left sample; steps count
  // 16-bit samples.
  BufferWriter(uint16_t* first, const dng_rect_int32& area, int32_t rowStep,
               int32_t colStep);
  ~BufferWriter() override;

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  dng_pixel_buffer fBuffer;
};

}  // namespace Project
