// The port of a window, for the tests of themed drawing: the only kind of
// port a themed part is drawn on. No window needs to exist (the recording
// visual styles accept any handle). It draws into pixels of its own, or
// into another port's DC, so that themed and unthemed drawing can share
// one picture.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "ormund/drawing/ports/CWindowPort.h"
#include "test_port.h"

namespace twtest {

class TestWindowPort : public Ormund::CWindowPort {
 public:
  // Over white pixels of its own.
  TestWindowPort(int32_t width, int32_t height)
      : fPixels(std::in_place, width, height), fDC(fPixels->GetDC()) {}
  // Over a DC the caller keeps.
  explicit TestWindowPort(platform::DcHandle dc) : fDC(dc) {}

  platform::DcHandle GetDC() override { return fDC; }
  platform::WindowHandle GetHWND() override { return platform::WindowHandle{7, 1}; }

  // Its own pixels (only for the first constructor).
  const TestPort& Pixels() const { return *fPixels; }
  TestPort& Pixels() { return *fPixels; }
  uint32_t Pixel(int32_t x, int32_t y) const { return fPixels->Pixel(x, y); }

 private:
  std::optional<TestPort> fPixels;
  platform::DcHandle fDC;
};

}  // namespace twtest
