// Opcodes and a host for the opcode-stage and opcode-list tests: an
// in-place opcode adding a constant in any work-buffer type, a filter
// reading outside its destination and past the image's edges, and a host
// that runs area tasks on the worker threads and notes each.
#pragma once

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcode_test_util.h"
#include "dng/opcodes/dng_opcodes.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/runtime/fk_area_task_runner.h"

namespace fktest {

// Runs area tasks on the worker threads and notes each: 'P' for a pipe
// (with its stage count), 'D' for any other task; counts new images.
class RecordingHost : public dng_host {
 public:
  void RunAreaTask(dng_area_task& task, const dng_rect_int32& area) override {
    if (auto* pipe = dynamic_cast<fk_pipe*>(&task)) {
      fTasks += 'P';
      fStageCounts.push_back(pipe->StageCount());
    } else {
      fTasks += 'D';
    }
    fAreas.push_back(area);
    PerformAreaTaskOnThreads(task, area, Allocator(), Sniffer(), nullptr);
  }
  std::unique_ptr<dng_image> MakeImage(const dng_rect_int32& bounds,
                                       uint32_t planes,
                                       uint32_t pixelType) override {
    ++fImagesMade;
    return dng_host::MakeImage(bounds, planes, pixelType);
  }

  std::string fTasks;
  std::vector<uint32_t> fStageCounts;
  std::vector<dng_rect_int32> fAreas;
  int fImagesMade = 0;
};

// Adds `delta` (in 16-bit codes) to every sample of its area, in a work
// buffer of the type it is made with; counts buffers of any other type.
class AddOpcode : public dng_inplace_opcode {
 public:
  AddOpcode(int32_t delta, uint32_t type = kPixelType_uint16,
            const dng_rect_int32& area = dng_rect_int32(),
            uint32_t flags = kFlag_None)
      : dng_inplace_opcode(dngOpcode_Private, dngVersion_1_3_0_0, flags),
        fDelta(delta),
        fType(type),
        fArea(area) {}

  uint32_t BufferPixelTypeFor(uint32_t) override { return fType; }
  dng_rect_int32 AffectedBounds(const dng_rect_int32& bounds) override {
    return fArea.IsEmpty() ? bounds : IntersectRects(fArea, bounds);
  }
  void ProcessArea(dng_negative&, uint32_t, dng_pixel_buffer& buffer,
                   const dng_rect_int32& tile, const dng_rect_int32&) override {
    if (buffer.fPixelType != fType) ++fWrongType;
    for (uint32_t p = 0; p < buffer.fPlanes; ++p)
      for (int32_t r = tile.t; r < tile.b; ++r)
        for (int32_t c = tile.l; c < tile.r; ++c) switch (fType) {
            case kPixelType_uint8:
              *buffer.DirtyPixel_uint8(r, c, p) += uint8_t(fDelta);
              break;
            case kPixelType_uint16:
              *buffer.DirtyPixel_uint16(r, c, p) += uint16_t(fDelta);
              break;
            case kPixelType_int16:
              *buffer.DirtyPixel_int16(r, c, p) += int16_t(fDelta);
              break;
            default:
              *buffer.DirtyPixel_real32(r, c, p) += float(fDelta) / 65535.0f;
              break;
          }
  }

  std::atomic<int> fWrongType{0};

 private:
  int32_t fDelta;
  uint32_t fType;
  dng_rect_int32 fArea;
};

// dst(r, c) = src(r - 1, c - 2) + src(r + 1, c) + 1 over its area: a
// filter that reads outside its destination and past the image's edges.
class SmearOpcode : public dng_filter_opcode {
 public:
  SmearOpcode(const dng_rect_int32& area, const dng_point_int32& repeat,
              uint32_t type = kPixelType_uint16)
      : dng_filter_opcode(dngOpcode_Private, dngVersion_1_3_0_0, kFlag_None),
        fArea(area),
        fRepeat(repeat),
        fType(type) {}

  uint32_t BufferPixelTypeFor(uint32_t) override { return fType; }
  dng_rect_int32 AffectedBounds(const dng_rect_int32& bounds) override {
    return fArea.IsEmpty() ? bounds : IntersectRects(fArea, bounds);
  }
  dng_point_int32 SourceRepeat() override { return fRepeat; }
  dng_rect_int32 SourceAreaFor(const dng_rect_int32& d,
                               const dng_rect_int32&) override {
    return dng_rect_int32(d.t - 1, d.l - 2, d.b + 1, d.r);
  }
  void PrepareBuffers(dng_negative&, uint32_t threads,
                      const dng_point_int32& tile, const dng_rect_int32&,
                      uint32_t, uint32_t type, dng_memory_allocator&) override {
    fPreparedThreads = threads;
    fPreparedTile = tile;
    fPreparedType = type;
  }
  void ProcessArea(dng_negative&, uint32_t, dng_pixel_buffer& src,
                   dng_pixel_buffer& dst, const dng_rect_int32& area,
                   const dng_rect_int32&) override {
    for (uint32_t p = 0; p < dst.fPlanes; ++p)
      for (int32_t r = area.t; r < area.b; ++r)
        for (int32_t c = area.l; c < area.r; ++c)
          if (fType == kPixelType_real32)
            *dst.DirtyPixel_real32(r, c, p) =
                *src.ConstPixel_real32(r - 1, c - 2, p) * 0.5f +
                *src.ConstPixel_real32(r + 1, c, p) * 0.25f;
          else
            *dst.DirtyPixel_uint16(r, c, p) =
                uint16_t(*src.ConstPixel_uint16(r - 1, c - 2, p) +
                         *src.ConstPixel_uint16(r + 1, c, p) + 1);
  }

  uint32_t fPreparedThreads = 0;
  dng_point_int32 fPreparedTile;
  uint32_t fPreparedType = 0;

 private:
  dng_rect_int32 fArea;
  dng_point_int32 fRepeat;
  uint32_t fType;
};

inline std::unique_ptr<dng_image> RandomImage(
    dng_host& host, const dng_rect_int32& bounds, uint32_t planes,
    uint32_t seed, uint32_t type = kPixelType_uint16) {
  std::unique_ptr<dng_image> image = host.MakeImage(bounds, planes, type);
  std::mt19937 rng(seed);
  if (type == kPixelType_real32)
    optest::FillWith<float>(*image, [&](int32_t, int32_t, uint32_t) {
      return float(rng() % 65536) / 65535.0f;
    });
  else if (type == kPixelType_uint8)
    optest::FillWith<uint8_t>(
        *image, [&](int32_t, int32_t, uint32_t) { return rng(); });
  else
    optest::FillWith<uint16_t>(
        *image, [&](int32_t, int32_t, uint32_t) { return rng(); });
  return image;
}

inline std::unique_ptr<dng_image> Copy(const dng_image& image) {
  return image.Clone();
}

inline bool SameSamples(const dng_image& a, const dng_image& b,
                        const dng_rect_int32& area) {
  return a.AreasEqual(b, area, 0, a.Planes());
}

struct Fixture {
  RecordingHost host;
  dng_host plainHost;
  std::unique_ptr<dng_negative> negative = plainHost.MakeNegative();
};

}  // namespace fktest
