// Small stages and a threaded host for the pipe tests: a source that
// writes a pattern of its coordinates, a sink that records what reaches
// it, and a few transforms of each buffer kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "dng/base/dng_host.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/runtime/fk_area_task_runner.h"

namespace fktest {

// Runs area tasks on the engine's worker threads.
class ThreadedHost : public dng_host {
 public:
  using dng_host::dng_host;
  void RunAreaTask(dng_area_task& task, const dng_rect_int32& area) override {
    PerformAreaTaskOnThreads(task, area, Allocator(), Sniffer(), nullptr);
  }
};

// A pipe whose machine offers `threads` workers and that splits small
// areas too.
class TestPipe : public fk_pipe {
 public:
  explicit TestPipe(uint32_t threads = 1) : fThreads(threads) {
    fMinTaskArea = 1;
  }
  uint32_t fThreads;

 protected:
  uint32_t MachineThreadCount() const override { return fThreads; }
};

// The pattern sample at (row, col, plane) as an unsigned 16-bit value.
inline uint16_t Pattern(int32_t r, int32_t c, uint32_t p) {
  return uint16_t((r * 977 + c * 131 + int32_t(p) * 7919) * 37);
}

class PatternSource : public fk_pipe_stage {
 public:
  PatternSource(uint32_t planes, bool s16, bool s32, bool acceptSigned = true,
                bool acceptUnsigned = true) {
    fSupports16 = s16;
    fSupports32 = s32;
    fAcceptsSigned16 = acceptSigned;
    fAcceptsUnsigned16 = acceptUnsigned;
    fDstPlanes = planes;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    const uint16_t flip = b.IsSigned() ? 0x8000 : 0;
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < fDstPlanes; ++p)
        for (int32_t c = a.l; c < a.r; ++c)
          *b.Unsigned(r, c, p) = Pattern(r, c, p) ^ flip;
  }
  void Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                 const dng_rect_int32& a) override {
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < fDstPlanes; ++p)
        for (int32_t c = a.l; c < a.r; ++c)
          *b.Pixel(r, c, p) = float(Pattern(r, c, p)) / 65535.0f;
  }
};

// Records every sample that reaches it as unsigned 16-bit.
class RecordingSink : public fk_pipe_stage {
 public:
  RecordingSink(uint32_t planes, bool s16, bool s32) : fPlanes(planes) {
    fSupports16 = s16;
    fSupports32 = s32;
    fAcceptsSigned16 = true;
    fDstPlanes = planes;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    const uint16_t flip = b.IsSigned() ? 0x8000 : 0;
    std::lock_guard<std::mutex> lock(fMutex);
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < fPlanes; ++p)
        for (int32_t c = a.l; c < a.r; ++c)
          fSamples[Key(r, c, p)] = *b.Unsigned(r, c, p) ^ flip;
    ++fTiles;
  }
  void Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                 const dng_rect_int32& a) override {
    std::lock_guard<std::mutex> lock(fMutex);
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < fPlanes; ++p)
        for (int32_t c = a.l; c < a.r; ++c) {
          const float v = *b.Pixel(r, c, p);
          fSamples[Key(r, c, p)] =
              uint16_t(v <= 0   ? 0
                       : v >= 1 ? 65535
                                : int(v * 65535.0f + 0.5f));
        }
    ++fTiles;
  }
  static uint64_t Key(int32_t r, int32_t c, uint32_t p) {
    return (uint64_t(uint32_t(r)) << 34) | (uint64_t(uint32_t(c)) << 4) | p;
  }
  uint32_t fPlanes;
  std::mutex fMutex;
  std::map<uint64_t, uint16_t> fSamples;
  uint32_t fTiles = 0;
};

// An in-place 16-bit stage: unsigned v -> 65535 - v, whatever the
// encoding it is given (it checks the sign it was promised).
class InvertStage16 : public fk_pipe_stage {
 public:
  InvertStage16(uint32_t planes, bool acceptSigned, bool acceptUnsigned) {
    fSupports16 = true;
    fAcceptsSigned16 = acceptSigned;
    fAcceptsUnsigned16 = acceptUnsigned;
    fDstPlanes = planes;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    if (b.IsSigned() ? !fAcceptsSigned16 : !fAcceptsUnsigned16) ++fWrongSign;
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < fDstPlanes; ++p)
        for (int32_t c = a.l; c < a.r; ++c) *b.Unsigned(r, c, p) ^= 0xFFFF;
  }
  std::atomic<int> fWrongSign{0};
};

// A float-only stage: v -> v * 0.5 + 0.25, in place.
class HalfStage32 : public fk_stage_simple_32 {
 public:
  explicit HalfStage32(uint32_t planes) { fDstPlanes = planes; }
  void Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                 const dng_rect_int32& a) override {
    std::lock_guard<std::mutex> lock(fMutex);
    fBands.push_back(a);
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < fDstPlanes; ++p)
        for (int32_t c = a.l; c < a.r; ++c) {
          float& v = *b.Pixel(r, c, p);
          v = v * 0.5f + 0.25f;
        }
  }
  void SetConvert16(bool convert) { fConvert16 = convert; }
  std::mutex fMutex;
  std::vector<dng_rect_int32> fBands;
};

// A 16-bit stage that is not in place: each destination sample is the
// mean of its source column's neighbours one row up and down.
class VerticalMean16 : public fk_pipe_stage {
 public:
  explicit VerticalMean16(uint32_t planes) {
    fSupports16 = true;
    fInPlace = false;
    fDstPlanes = planes;
  }
  dng_rect_int32 SrcArea(const dng_rect_int32& d) const override {
    return dng_rect_int32(d.t - 1, d.l, d.b + 1, d.r);
  }
  void Process16Into(fk_pipe&, uint32_t, fk_pipe_buffer_16& s,
                     fk_pipe_buffer_16& d) override {
    const dng_rect_int32 a = d.Area();
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < fDstPlanes; ++p)
        for (int32_t c = a.l; c < a.r; ++c)
          *d.Unsigned(r, c, p) = uint16_t(
              (uint32_t(*s.Unsigned(r - 1, c, p)) + *s.Unsigned(r + 1, c, p)) /
              2);
  }
};

}  // namespace fktest
