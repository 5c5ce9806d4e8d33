// Transforms for tests: a transform of any kind and spaces whose per-pixel
// evaluation is a lambda, and one that records every block it evaluates
// (thread, origin, size) so tests can see how work was cut up.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/transforms/chrel_transform.h"

namespace chreltest {

constexpr uint32_t C(const char (&text)[5]) { return chrel::ChrelFourCC(text); }

// One call of EvaluateBuffers.
struct BlockCall {
  std::thread::id thread;
  int32_t originRow;
  int32_t originColumn;
  uint32_t rows;
  uint32_t columns;
  uint32_t sourceLayout;
  uint32_t destinationLayout;
};

class LambdaTransform : public chrel::ChrelTransform {
 public:
  using Pixels = std::function<void(const void*, void*, uint32_t)>;

  LambdaTransform(chrel::ChrelGlobals* context, uint32_t kind, int32_t from,
                  int32_t to, bool eightBit = false, bool flatFrom = false,
                  bool flatTo = false)
      : ChrelTransform(context, nullptr, kind, from, to, flatFrom, flatTo,
                       eightBit) {}

  static LambdaTransform* Make(chrel::ChrelGlobals* context, uint32_t kind,
                               int32_t from, int32_t to, bool eightBit = false,
                               bool flatFrom = false, bool flatTo = false) {
    return new (context->Allocator())
        LambdaTransform(context, kind, from, to, eightBit, flatFrom, flatTo);
  }

  void EvaluatePixels(const void* s, void* d, uint32_t n) override {
    if (pixels) pixels(s, d, n);
  }
  void EvaluateBuffers(const chrel::ChrelBufferDesc& s,
                       const chrel::ChrelBufferDesc& d, uint32_t rows,
                       uint32_t columns) override {
    {
      std::lock_guard<std::mutex> hold(lock);
      calls.push_back({std::this_thread::get_id(), d.originRow, d.originColumn,
                       rows, columns, s.layout, d.layout});
    }
    if (failOnThread && std::this_thread::get_id() != mainThread)
      chrel::ThrowChrelException(failOnThread);
    ChrelTransform::EvaluateBuffers(s, d, rows, columns);
  }
  bool IsIdentity() override { return identity; }
  bool CanRunInParallel() override { return parallel; }
  bool IsOverRange() override { return overRange || fOverRange; }
  bool IsContinuous() override {
    return continuous && ChrelTransform::IsContinuous();
  }

  void SetNative(uint32_t source, uint32_t destination) {
    fNativeSource[0] = source;
    fNativeDest[0] = destination;
  }

  Pixels pixels;
  bool identity = false;
  bool parallel = true;
  bool overRange = false;
  bool continuous = true;
  uint32_t failOnThread = 0;  // code thrown by blocks off the main thread
  std::thread::id mainThread = std::this_thread::get_id();
  std::mutex lock;
  std::vector<BlockCall> calls;
};

// 'PRGB' pixels whose R, G, B become 0x8000 - value (clamped): cheap and
// not its own inverse on values above 0x8000.
inline void InvertPRGB(const void* s, void* d, uint32_t n) {
  const uint16_t* in = static_cast<const uint16_t*>(s);
  uint16_t* out = static_cast<uint16_t*>(d);
  for (uint32_t i = 0; i < n; ++i) {
    out[4 * i] = in[4 * i];
    for (int k = 1; k < 4; ++k) {
      const uint16_t v = in[4 * i + k];
      out[4 * i + k] = uint16_t(v >= 0x8000 ? 0 : 0x8000 - v);
    }
  }
}

}  // namespace chreltest
