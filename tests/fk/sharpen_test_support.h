// Helpers for the sharpening tests: rows padded as pipe buffers pad them
// (aligned start, spare groups on both sides), an image run through one
// stage on a threaded pipe, and small image fixtures.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "dng/image/dng_simple_image.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_stages.h"
#include "pipe_test_support.h"

namespace fktest {

// `rows` rows of `cols` signed-offset samples, each row starting on a
// 16-byte boundary plus `phase` samples, with a spare group of eight on
// each side.
class PaddedRows {
 public:
  PaddedRows(uint32_t rows, uint32_t cols, uint32_t phase = 0)
      : rows_(rows),
        step_(int32_t(((cols + phase + 7) / 8 + 2) * 8)),
        phase_(phase),
        data_(Allocate()) {}
  PaddedRows(const PaddedRows& other)
      : rows_(other.rows_),
        step_(other.step_),
        phase_(other.phase_),
        data_(Allocate()) {
    std::memcpy(data_.get(), other.data_.get(), Bytes());
  }
  PaddedRows& operator=(const PaddedRows& other) {
    if (this != &other && Bytes() == other.Bytes())
      std::memcpy(data_.get(), other.data_.get(), Bytes());
    return *this;
  }
  int16_t* Row(uint32_t r) {
    return data_.get() + 8 + phase_ + ptrdiff_t(r) * step_;
  }
  int16_t& At(uint32_t r, uint32_t c) { return Row(r)[c]; }
  int32_t Step() const { return step_; }

 private:
  struct Free {
    void operator()(int16_t* p) const { std::free(p); }
  };
  size_t Bytes() const { return size_t(step_) * rows_ * sizeof(int16_t); }
  std::unique_ptr<int16_t, Free> Allocate() const {
    void* p = nullptr;
    if (posix_memalign(&p, 16, Bytes()) != 0) std::abort();
    std::memset(p, 0, Bytes());
    return std::unique_ptr<int16_t, Free>(static_cast<int16_t*>(p));
  }

  uint32_t rows_;
  int32_t step_;
  uint32_t phase_;
  std::unique_ptr<int16_t, Free> data_;
};

inline std::unique_ptr<dng_simple_image> MakeImage(
    const dng_rect_int32& bounds, uint32_t planes,
    const std::function<uint16_t(int32_t, int32_t, uint32_t)>& f) {
  dng_host host;
  auto image = std::make_unique<dng_simple_image>(
      bounds, planes, kPixelType_uint16, host.Allocator());
  dng_pixel_buffer b = Pixels(*image);
  for (int32_t r = bounds.t; r < bounds.b; ++r)
    for (int32_t c = bounds.l; c < bounds.r; ++c)
      for (uint32_t p = 0; p < planes; ++p)
        *b.DirtyPixel_uint16(r, c, p) = f(r, c, p);
  return image;
}

// image -> stage -> image, on `threads` workers and tiles of `tile`.
inline std::unique_ptr<dng_simple_image> RunStage(const dng_simple_image& in,
                                                  fk_pipe_stage& stage,
                                                  uint32_t threads = 1,
                                                  int32_t tile = 64) {
  ThreadedHost host;
  auto out = std::make_unique<dng_simple_image>(
      in.Bounds(), in.Planes(), kPixelType_uint16, host.Allocator());
  TestPipe pipe(threads);
  pipe.fTileSize = tile;
  fk_stage_get_image get(in);
  fk_stage_put_image put(*out, false);
  pipe.Append(&get, false);
  pipe.Append(&stage, false);
  pipe.Append(&put, false);
  pipe.Run(host, in.Bounds());
  return out;
}

inline uint16_t At(const dng_simple_image& image, int32_t r, int32_t c,
                   uint32_t p) {
  return *Pixels(image).ConstPixel_uint16(r, c, p);
}

// Swaps the live kernel table for one form during a test.
class KernelForm {
 public:
  explicit KernelForm(bool sse2) : saved_(gFkKernels) {
    gFkKernels = sse2 ? SSE2KernelSuite() : PortableKernelSuite();
  }
  ~KernelForm() { gFkKernels = saved_; }

 private:
  fk_kernel_suite saved_;
};

}  // namespace fktest
